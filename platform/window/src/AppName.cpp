// The application's name: the program file's name without its folder and extension.
#include "kernel/Modules.h"
#include "window/Window.h"

#include <string>

namespace platform {

std::string applicationName() {
    std::string path(4096, '\0');
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name.empty() ? "Application" : name;
}

} // namespace platform
