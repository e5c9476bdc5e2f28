// The application's name: the program file's name without its extension.
#include "window/Window.h"

#include <filesystem>

namespace platform {

std::string applicationName() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "Application";
    return path.stem().string();
}

} // namespace platform
