// GetVersionExA and its override.
#include "kernel/Version.h"

#include "kernel/LastError.h"
#include "kernel/testing/VersionOverride.h"

#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::mutex g_versionMutex;
// Set while a test overrides: the platform id to report, or nothing to fail.
std::optional<std::optional<DWORD>> g_override;

} // namespace

ScopedVersion::ScopedVersion(std::optional<DWORD> platformId) {
    std::lock_guard lock(g_versionMutex);
    // The previous override is kept so that nested scopes restore it. They must end in reverse
    // order of creation.
    m_previous = g_override;
    // This sets the outer optional even when platformId is empty; that is how "fail" differs from
    // "no override".
    g_override = platformId;
}

ScopedVersion::~ScopedVersion() {
    std::lock_guard lock(g_versionMutex);
    g_override = m_previous;
}

} // namespace platform

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (!lpVersionInformation || lpVersionInformation->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA))
        return platform::failWith(ERROR_INSUFFICIENT_BUFFER);
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    {
        std::lock_guard lock(platform::g_versionMutex);
        // The outer optional tells whether an override is in force, the inner one whether it names
        // a platform id or asks for failure.
        if (platform::g_override) {
            if (!*platform::g_override)
                return platform::failWith(ERROR_NOT_SUPPORTED);
            platformId = **platform::g_override;
        }
    }
    // Saved because the clearing below would wipe the size the caller passed in.
    DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    std::memset(lpVersionInformation, 0, sizeof(OSVERSIONINFOA));
    lpVersionInformation->dwOSVersionInfoSize = size;
    // The version is fixed at 6.2, build 9200; an override changes only the platform id.
    lpVersionInformation->dwMajorVersion = 6;
    lpVersionInformation->dwMinorVersion = 2;
    lpVersionInformation->dwBuildNumber = 9200;
    lpVersionInformation->dwPlatformId = platformId;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
