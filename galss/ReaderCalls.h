// The reader service calls made by the worker threads: the probe (does the reader
// answer?) and the firmware push, each with its retries, over a loaded atlw32.dll.
#pragma once

#include "galss/FirmwareTarget.h"
#include "galss/ReaderService.h"

#include <string>

// Written by every probe, read by nobody: the reader's kernel version.
extern BYTE g_kernelVersion[12];

// The library functions a probe needs, all found, or none usable.
struct ProbeFunctions {
    PFN_usConsulterEtatLecteur consult = nullptr;
    PFN_pvCreerEtatLecteur create = nullptr;
    PFN_usLibererEtatLecteur release = nullptr;
    PFN_usLecteurGetVersionNoyau kernelVersion = nullptr;
};

struct PushFunctions {
    PFN_usMettreAJourApplication update = nullptr;
    PFN_pvCreerRefus create = nullptr;
    PFN_usLibererRefus release = nullptr;
};

// Look the functions up by name; false (last error 127) when any one is missing, so a
// library without them is treated like one that cannot be loaded.
bool BindProbeFunctions(HMODULE library, ProbeFunctions& functions);
bool BindPushFunctions(HMODULE library, PushFunctions& functions);

// Program directory + the image's file name.
std::string FirmwareImagePath(FirmwareTarget target);

// One probe: up to three state queries, the version query, 0xF022 taken as success.
ReaderResult ProbeReader(const ProbeFunctions& functions);

// One push of the target's image: up to three calls.
ReaderResult PushFirmware(const PushFunctions& functions, FirmwareTarget target);

// The text of the box a probe shows when the library cannot be used.
std::string LoadErrorText(DWORD error);
