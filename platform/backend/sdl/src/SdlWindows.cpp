// The native windows: made, shown, moved, titled and given icons on the SDL thread at
// the window system's request.

#include "backend/sdl/src/SdlEngine.h"

namespace platform {

using sdl::Clock;
using sdl::NativeWindow;

// The engine keeps only the address, so the sink must stay alive for as long as the engine may
// hand input to it.
void SdlBackend::attach(InputSink& sink) {
    m_engine->sink = &sink;
}

void SdlBackend::windowCreated(HWND hwnd, const TopLevelInfo& info) {
    // hwnd and info are captured by value because the caller's info need not outlive this call.
    // The engine is captured as a bare pointer, so it must outlast the posted work.
    m_engine->post([e = m_engine.get(), hwnd, info] { e->create(hwnd, info); });
}

void SdlBackend::windowDestroyed(HWND hwnd) {
    {
        // The mutex guards shadows, which are dropped at once on the calling thread; the native
        // window goes later, in the posted destroy(). The inner block ends the lock before post()
        // is called.
        std::lock_guard lock(m_engine->mutex);
        m_engine->shadows.erase(hwnd);
    }
    m_engine->post([e = m_engine.get(), hwnd] { e->destroy(hwnd); });
}

void SdlBackend::windowShown(HWND hwnd, bool visible) {
    m_engine->post([e = m_engine.get(), hwnd, visible] { e->show(hwnd, visible); });
}

void SdlBackend::windowEnabled(HWND hwnd, bool enabled) {
    // This only sets a flag on the entry and makes no SDL call. The window is looked up when the
    // work runs, not now, since it may have failed to open or be gone by then.
    m_engine->post([e = m_engine.get(), hwnd, enabled] {
        if (auto* native = e->find(hwnd))
            native->enabled = enabled;
    });
}

void SdlBackend::windowMoved(HWND hwnd, const RECT& client) {
    m_engine->post([e = m_engine.get(), hwnd, client] { e->move(hwnd, client); });
}

void SdlBackend::windowTitled(HWND hwnd, const std::string& utf8) {
    m_engine->post([e = m_engine.get(), hwnd, utf8] {
        if (auto* native = e->find(hwnd))
            SDL_SetWindowTitle(native->window, utf8.c_str());
    });
}

void SdlBackend::windowIcon(HWND hwnd, const IconImage& icon) {
    // SDL will read width times height pixels from the buffer, so any other count is refused here:
    // a 16 x 16 icon must bring exactly 256. The product is taken in size_t so that large sides
    // cannot overflow int.
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.argb.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height))
        return;
    m_engine->post([e = m_engine.get(), hwnd, icon] {
        auto* native = e->find(hwnd);
        if (!native)
            return;
        // The surface borrows the pixels instead of copying them; the lambda's own copy of icon
        // keeps them alive until the surface is freed. The pitch is in bytes, four a pixel, so 64
        // for a width of 16.
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.argb.data()), icon.width,
                                               icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            SDL_SetWindowIcon(native->window, surface);
            SDL_FreeSurface(surface);
        }
    });
}

void SdlBackend::Engine::create(HWND hwnd, const TopLevelInfo& info) {
    int s = owner.m_scale;
    // Platform pixels become screen pixels: at scale 2 a client area of {20, 10, 80, 50} opens at
    // (40, 20), 120 x 80 large. An empty or inverted rectangle still gives a window one platform
    // pixel wide or high.
    int w = std::max<int>(1, info.clientOnScreen.right - info.clientOnScreen.left) * s;
    int h = std::max<int>(1, info.clientOnScreen.bottom - info.clientOnScreen.top) * s;
    SDL_Window* window = SDL_CreateWindow(info.title.c_str(), info.clientOnScreen.left * s,
                                          info.clientOnScreen.top * s, w, h, SDL_WINDOW_HIDDEN);
    // A failed window is entered in neither windows nor byId, so later requests for it must cope
    // with find() giving null.
    if (!window) {
        std::fprintf(stderr, "%s: the window \"%s\" cannot be made on the '%s' display: %s\n",
                     program_invocation_short_name, info.title.c_str(), SDL_GetCurrentVideoDriver(),
                     SDL_GetError());
        return;
    }
    NativeWindow native;
    native.window = window;
    native.owner = info.owner;
    native.client = info.clientOnScreen;
    native.scale = s;
    byId[SDL_GetWindowID(window)] = hwnd;
    // An fd below zero means no X11 connection is known yet. The first window that yields one
    // settles it for all; under another driver each new window asks again and directWait is not
    // set here.
    if (x11.fd < 0) {
        x11 = sdl::x11ConnectionOf(window);
        if (x11.fd >= 0)
            directWait = true;
    }
    // native is moved from here, so everything after this uses the stored entry. report() must
    // mark that entry, or its once-only flag would be lost.
    auto& made = windows[hwnd] = std::move(native);
    // Asked now, so a display that cannot give one says so at once, not at the first frame.
    if (!SDL_GetWindowSurface(window))
        report(made, "SDL gives it no surface to draw on");
    // The owner must have been created earlier for this to take effect. A refusal is only printed,
    // and the window stays usable.
    if (auto* ownerWindow = find(info.owner))
        if (SDL_SetWindowModalFor(window, ownerWindow->window) != 0)
            std::fprintf(stderr, "%s: the window \"%s\" is not kept above its owner: %s\n",
                         program_invocation_short_name, info.title.c_str(), SDL_GetError());
    // This comes last because show() looks the window up in windows.
    if (info.visible)
        show(hwnd, true);
}

void SdlBackend::Engine::setFixedSize(NativeWindow& native, int width, int height) {
    // Xlib fixes a window SDL made without SDL_WINDOW_RESIZABLE by itself. Under Wayland
    // the bounds reach the compositor only once the window is shown, so show() asks again.
    if (!x11Driver) {
        // SDL refuses a maximum below the current minimum, so the minimum is first dropped to 1.
        // Going from 200 to 100 wide, the old minimum of 200 would otherwise block the new
        // maximum.
        SDL_SetWindowMinimumSize(native.window, 1, 1);
        SDL_SetWindowMaximumSize(native.window, width, height);
        SDL_SetWindowMinimumSize(native.window, width, height);
    }
    SDL_SetWindowSize(native.window, width, height);
}

void SdlBackend::Engine::report(NativeWindow& native, const char* what) {
    // exchange() sets the flag and returns its old value, so a window is reported once at most,
    // however often drawing fails.
    if (std::exchange(native.reported, true))
        return;
    const char* error = SDL_GetError();
    std::fprintf(stderr, "%s: the window \"%s\" cannot be seen on the '%s' display: %s%s%s\n",
                 program_invocation_short_name, SDL_GetWindowTitle(native.window),
                 SDL_GetCurrentVideoDriver(), what, *error ? ": " : "", error);
}

void SdlBackend::Engine::destroy(HWND hwnd) {
    auto* native = find(hwnd);
    if (!native)
        return;
    // The id has to be read while the SDL window still exists. The entry is erased last because
    // native points into it.
    byId.erase(SDL_GetWindowID(native->window));
    SDL_DestroyWindow(native->window);
    windows.erase(hwnd);
}

void SdlBackend::Engine::show(HWND hwnd, bool visible) {
    auto* native = find(hwnd);
    if (!native || native->shown == visible)
        return;
    native->shown = visible;
    if (visible) {
        SDL_ShowWindow(native->window);
        int w = 0, h = 0;
        // This size comes back from SDL already in screen pixels, so unlike in move() it is not
        // multiplied by the scale.
        SDL_GetWindowSize(native->window, &w, &h);
        setFixedSize(*native, w, h);
        SDL_RaiseWindow(native->window);
        drawWhole(*native, hwnd);
    } else {
        SDL_HideWindow(native->window);
    }
}

void SdlBackend::Engine::move(HWND hwnd, const RECT& client) {
    auto* native = find(hwnd);
    if (!native)
        return;
    // This is a reference to the stored rectangle, so both comparisons must be made before it is
    // overwritten. From {40, 30, 160, 110} to {50, 30, 170, 110} counts as moved but not sized.
    RECT& was = native->client;
    int s = native->scale;
    bool moved = client.left != was.left || client.top != was.top;
    bool sized = client.right - client.left != was.right - was.left ||
                 client.bottom - client.top != was.bottom - was.top;
    was = client;
    if (moved)
        SDL_SetWindowPosition(native->window, client.left * s, client.top * s);
    // SDL raises a fixed-size window it resizes, so only on a real change, and its boxes go back on top.
    if (sized) {
        setFixedSize(*native, std::max<int>(1, client.right - client.left) * s,
                     std::max<int>(1, client.bottom - client.top) * s);
        raiseOwnedBox(hwnd);
    }
}

// An owner resized: its boxes stay above it.
void SdlBackend::Engine::raiseOwnedBox(HWND hwnd) {
    // Only visible windows owned directly by hwnd are raised; a box owned by another box is not
    // followed.
    for (auto& [other, native] : windows)
        if (native.owner == hwnd && native.shown)
            SDL_RaiseWindow(native.window);
}

// A window manager activates the window clicked, even one that a box disables; on the
// platform the activation passes to the box, so a click brings it forward and Return
// still answers it.
void SdlBackend::Engine::activateOwnedBox(HWND hwnd) {
    for (auto& [other, native] : windows)
        if (native.owner == hwnd && native.shown) {
            SDL_RaiseWindow(native.window);
            SDL_SetWindowInputFocus(native.window);
        }
}

} // namespace platform
