// What differs between SDL's video drivers for us: how a window gets its pixels, and
// the name a desktop matches a window to its menu entry (and icon) by.
#pragma once

#include <string>
#include <string_view>

namespace platform::sdl {

// SDL's framebuffer acceleration hint for a driver. X11 gives a window a shared-memory
// image with no GPU context ("0", the smallest footprint); Wayland has no such surface
// and gives none at all under "0", so there SDL draws through its renderer ("1").
const char* framebufferAccelerationFor(std::string_view driver);

// The application id (Wayland's app id, X11's WM_CLASS): the program's file name without
// its extension, in lower case, as desktop entries are named.
std::string applicationIdFor(std::string_view programName);

// Whether libdbus finds a session bus without starting one: named in
// DBUS_SESSION_BUS_ADDRESS, or the socket "bus" in XDG_RUNTIME_DIR. Otherwise it would
// autolaunch a bus on the X display through dbus-launch when SDL's input-method support
// asks for one: a daemon that outlives the program, and a connection SDL closes at once.
bool sessionBusNamed(const char* address, const char* runtimeDir);

// An address no D-Bus library connects to: asking for the session bus fails at once.
inline constexpr const char* kNoSessionBus = "disabled:";

} // namespace platform::sdl
