// Per-driver choices of the SDL display.
#include "backend/sdl/src/SdlDriver.h"

#include <cctype>

namespace platform::sdl {

const char* framebufferAccelerationFor(std::string_view driver) {
    return driver == "x11" ? "0" : "1";
}

std::string applicationIdFor(std::string_view programName) {
    if (auto slash = programName.find_last_of("/\\"); slash != std::string_view::npos)
        programName.remove_prefix(slash + 1);
    if (auto dot = programName.rfind('.'); dot != std::string_view::npos && dot > 0)
        programName = programName.substr(0, dot);
    std::string id;
    for (char c : programName)
        id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

} // namespace platform::sdl
