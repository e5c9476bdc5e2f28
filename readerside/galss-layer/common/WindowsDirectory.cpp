// The Windows directory, with the platform's default when WINDIR is unset.
#include "WindowsDirectory.h"

#include <cstdlib>

namespace galss {
namespace {

std::string withoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

} // namespace

std::string windowsDirectory() {
    if (const char* windir = std::getenv("WINDIR"); windir != nullptr && *windir != '\0') {
        return withoutTrailingSlashes(windir);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return withoutTrailingSlashes(home) + "/.local/share/windows";
    }
    // No shared fallback: a folder under /tmp could be made first by any other user.
    return {};
}

} // namespace galss
