#include "WindowsDirectory.h"

#include <cstdlib>

namespace galss {

std::optional<std::string> windowsDirectory() {
    const char* value = std::getenv("WINDIR");
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    std::string dir = value;
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

} // namespace galss
