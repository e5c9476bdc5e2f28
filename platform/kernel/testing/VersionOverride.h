// Test seam: makes GetVersionExA report another platform family, or fail, for the life
// of the object (then restores what was in force). Thread-safe.
#pragma once

#include "kernel/Types.h"

#include <optional>

namespace platform {

class ScopedVersion {
public:
    // The platform id to report (VER_PLATFORM_WIN32_WINDOWS, VER_PLATFORM_WIN32_NT or
    // any other value); std::nullopt makes GetVersionExA fail with ERROR_NOT_SUPPORTED.
    explicit ScopedVersion(std::optional<DWORD> platformId);
    ~ScopedVersion();
    ScopedVersion(const ScopedVersion&) = delete;
    ScopedVersion& operator=(const ScopedVersion&) = delete;

private:
    std::optional<std::optional<DWORD>> m_previous;
};

} // namespace platform
