// Per-driver choices of the SDL display.
#include "backend/sdl/src/SdlDriver.h"

#include <cctype>
#include <string>
#include <sys/stat.h>

namespace platform::sdl {

// Settles what start-up tells SDL: the window's application name and whether a session bus is
// within reach before video starts, and the framebuffer hint once the driver is known.
const char* framebufferAccelerationFor(std::string_view driver) {
    return driver == "x11" ? "0" : "1";
}

std::string applicationIdFor(std::string_view programName) {
    if (auto slash = programName.find_last_of("/\\"); slash != std::string_view::npos)
        programName.remove_prefix(slash + 1);
    // The last dot alone cuts, so "Foo.Bar.exe" gives "foo.bar"; a leading dot stays, or ".tool"
    // would become empty.
    if (auto dot = programName.rfind('.'); dot != std::string_view::npos && dot > 0)
        programName = programName.substr(0, dot);
    std::string id;
    for (char c : programName)
        id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

bool sessionBusNamed(const char* address, const char* runtimeDir) {
    if (address && *address)
        return true;
    if (!runtimeDir || !*runtimeDir)
        return false;
    struct stat info {};
    return ::stat((std::string(runtimeDir) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace platform::sdl
