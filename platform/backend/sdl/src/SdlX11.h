// What the SDL thread needs of X11 to wait for the display server itself: the
// connection's descriptor, and whether Xlib already holds events. Kept apart because
// the X11 headers define names that clash with the platform's.
#pragma once

#include <SDL.h>

namespace platform::sdl {

struct X11Connection {
    void* display = nullptr; // Display*
    int fd = -1;
};

// The X11 connection SDL uses for `window`, or an empty one under another display.
X11Connection x11ConnectionOf(SDL_Window* window);
// Whether Xlib has read events that SDL has not taken yet.
bool x11EventsQueued(const X11Connection& connection);

} // namespace platform::sdl
