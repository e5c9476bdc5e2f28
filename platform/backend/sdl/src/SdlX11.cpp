// X11 details behind SDL.
#include "backend/sdl/src/SdlX11.h"

#include <SDL_syswm.h>

namespace platform::sdl {

X11Connection x11ConnectionOf(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL needs the caller's version filled in before it will answer.
    SDL_VERSION(&info.version);
    // The subsystem is tested first because info.info is a union.
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        return {info.info.x11.display, ConnectionNumber(info.info.x11.display)};
#endif
    (void)window;
    return {};
}

bool x11EventsQueued(const X11Connection& connection) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // QueuedAlready counts only events Xlib already holds, which waiting on the descriptor would
    // miss.
    return connection.display && XEventsQueued(static_cast<Display*>(connection.display), QueuedAlready) > 0;
#else
    (void)connection;
    return false;
#endif
}

} // namespace platform::sdl
