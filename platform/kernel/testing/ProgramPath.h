// Test seam: makes the program's own path (GetModuleFileNameA with no module, and
// with it the program's folder that LoadLibraryA searches) read as another file.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Puts `path` (native or with `\`) in force for the life of the object, then restores
// what was there before. Thread-safe.
class ScopedProgramPath {
public:
    explicit ScopedProgramPath(const std::string& path);
    ~ScopedProgramPath();
    ScopedProgramPath(const ScopedProgramPath&) = delete;
    ScopedProgramPath& operator=(const ScopedProgramPath&) = delete;

private:
    std::optional<std::string> m_previous;
};

} // namespace platform
