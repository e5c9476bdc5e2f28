// Version information. This platform reports itself as the NT family
// (VER_PLATFORM_WIN32_NT); tests can make it report another family or fail
// (kernel/testing/VersionOverride.h).
#pragma once

#include "kernel/Types.h"

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

// The platform's 148-byte version record.
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
using OSVERSIONINFO = OSVERSIONINFOA;
using LPOSVERSIONINFO = OSVERSIONINFOA*;

// The caller sets dwOSVersionInfoSize to sizeof(OSVERSIONINFOA) (148); a smaller size
// fails with ERROR_INSUFFICIENT_BUFFER. Reports version 6.2, build 9200.
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
#define GetVersionEx GetVersionExA
