// What the reader says of itself: the kernel version text its last answered probe left
// in g_kernelVersion, read as a version and a state for the reports and the outcome.
#pragma once

#include "galss/FirmwareTarget.h"
#include "kernel/Types.h"

#include <string>

struct ReaderSelfReport {
    bool m_bAnswered = false; // false: the reader said nothing (yet)
    std::string m_strKernel;  // the text as the reader gave it ("VORLAN 3.00")
    std::string m_strVersion; // "3.00"; empty when the text names none
    std::string m_strState;   // "application", "prepared", "interrupted" or "unknown"
    int m_nVersion = -1;      // 300 for "3.00"; -1 when unknown
};

// Reads the 12-byte area the version query fills (NUL-padded text).
ReaderSelfReport ReadKernelVersion(const BYTE (&area)[12]);

// The version a target installs, as ReaderSelfReport::m_nVersion counts it.
int VersionOfTarget(FirmwareTarget target);
