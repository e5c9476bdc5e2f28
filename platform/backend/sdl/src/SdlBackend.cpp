// The SDL thread: it owns SDL and every native window. Window threads queue commands
// for it and wake it. On X11 it blocks in poll() on the X connection and a wake
// descriptor; elsewhere in SDL_WaitEvent (woken by an SDL user event) while windows are
// on screen, and on a condition variable while none are. It never polls on a timer.
#include "backend/sdl/SdlBackend.h"

#include "backend/sdl/src/SdlBeep.h"
#include "backend/sdl/src/SdlDriver.h"
#include "backend/sdl/src/SdlFrames.h"
#include "backend/sdl/src/SdlKeys.h"
#include "backend/sdl/src/SdlX11.h"

#include <SDL.h>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct NativeWindow {
    SDL_Window* window = nullptr;
    HWND owner = nullptr;
    RECT client{};
    // The surface the last frame went to: a new one starts blank and needs it all.
    SDL_Surface* surface = nullptr;
    int scale = 1;
    bool shown = false;
    bool enabled = true;
    // A window that cannot show its pixels says so once, on stderr.
    bool reported = false;
};

bool displayNamed() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

struct SdlBackend::Engine {
    SdlBackend& owner;
    std::atomic<InputSink*> sink{nullptr};

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> commands;
    // The newest pixels of each window, written by window threads, drawn from here.
    std::map<HWND, sdl::Shadow> shadows;
    bool framesPending = false;
    bool wakePending = false;
    bool stopping = false;

    // Written by any thread to wake the SDL thread while it waits on the X connection.
    int wakeFd = -1;
    // Set once the SDL thread waits on the X connection and the wake descriptor itself.
    std::atomic<bool> directWait{false};

    // SDL thread only.
    Uint32 wakeEvent = 0;
    bool x11Driver = false;
    sdl::X11Connection x11;
    std::map<HWND, NativeWindow> windows;
    std::map<Uint32, HWND> byId;
    sdl::BeepPlayer beeper;
    std::thread thread;

    explicit Engine(SdlBackend& backend) : owner(backend) {}
    ~Engine() {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    void post(std::function<void()> command) {
        bool wake;
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
            wake = !wakePending;
            wakePending = true;
        }
        if (!wake)
            return;
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
        arrived.notify_one();
        if (!directWait && wakeEvent) {
            SDL_Event event{};
            event.type = wakeEvent;
            // A full SDL queue would leave the SDL thread asleep with work waiting.
            if (SDL_PushEvent(&event) < 0)
                std::fprintf(stderr, "%s: the display thread cannot be woken: %s\n",
                             program_invocation_short_name, SDL_GetError());
        }
    }

    // Runs on the SDL thread until stopped. Reports on `started` whether SDL came up.
    void run(std::promise<std::string>& started);
    bool runCommands();
    void anyShownWait(SDL_Event& event);
    void waitOnX11();
    void handle(const SDL_Event& event);
    // Handles the events SDL already holds. Each SDL_PollEvent would ask the display
    // server again, several system calls a time; one pump per wake is enough.
    void drainEvents() {
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            handle(event);
    }
    // Draws what changed in every window since it was last drawn.
    void drawChanged();
    // Draws a window's whole frame again (shown, exposed, resized).
    void drawWhole(NativeWindow& native, HWND hwnd);
    // Copies an area of a frame to the window's surface (with the lock held); returns
    // the screen rectangle to update.
    std::optional<SDL_Rect> blit(NativeWindow& native, const sdl::Shadow& frame, sdl::Area area);
    NativeWindow* find(HWND hwnd) {
        auto it = windows.find(hwnd);
        return it == windows.end() ? nullptr : &it->second;
    }
    HWND hwndOf(Uint32 windowId) {
        auto it = byId.find(windowId);
        return it == byId.end() ? nullptr : it->second;
    }
    bool anyShown() const {
        for (const auto& [hwnd, native] : windows)
            if (native.shown)
                return true;
        return false;
    }
    // Says on stderr, once per window, why it cannot be seen: never a silent blank.
    void report(NativeWindow& native, const char* what);
    // Sets a window's size in screen pixels and holds it there: every window here has a
    // fixed size, and a tiling compositor floats a window whose least and greatest sizes
    // are one, as it should a dialog.
    void setFixedSize(NativeWindow& native, int width, int height);
    void create(HWND hwnd, const TopLevelInfo& info);
    void destroy(HWND hwnd);
    void show(HWND hwnd, bool visible);
    void move(HWND hwnd, const RECT& client);
    void raiseOwnedBox(HWND hwnd);
};

void SdlBackend::Engine::run(std::promise<std::string>& started) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        started.set_value(std::string("SDL video: ") + SDL_GetError());
        return;
    }
    // These drivers show nothing and poll all the time: headless is the way to show nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen") ||
        !std::strcmp(driver, "evdev")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        started.set_value(std::string("SDL offers no display, only '") + (driver ? driver : "?") + "'");
        return;
    }
    x11Driver = !std::strcmp(driver, "x11");
    // Read when a window first asks for its surface, so the driver can choose it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, sdl::framebufferAccelerationFor(driver));
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0)
        owner.m_scale = sdl::scaleForDpi(dpi);
    // Characters come from the keys, as on the platform; SDL's text events would double them.
    SDL_StopTextInput();
    wakeEvent = SDL_RegisterEvents(1);
    if (wakeEvent == static_cast<Uint32>(-1)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        started.set_value("SDL has no event left to wake its thread with");
        return;
    }
    started.set_value({});

    for (;;) {
        if (!runCommands())
            break;
        beeper.closeIfDone();
        if (x11.fd >= 0) {
            waitOnX11();
            continue;
        }
        SDL_Event event;
        if (anyShown()) {
            anyShownWait(event);
            continue;
        }
        // Nothing on screen: SDL could only wait by polling, so wait for work here.
        std::unique_lock lock(mutex);
        auto ready = [&] { return !commands.empty() || stopping; };
        if (auto due = beeper.closeDue())
            arrived.wait_until(lock, *due, ready);
        else
            arrived.wait(lock, ready);
        lock.unlock();
        SDL_PumpEvents();
        drainEvents();
    }

    windows.clear();
    beeper.close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

// On X11 the thread waits on the X connection and its own wake descriptor at once:
// a wake then costs one write, not a message through the X server and SDL's loop.
void SdlBackend::Engine::waitOnX11() {
    SDL_PumpEvents();
    drainEvents();
    // Handling may have drawn, and Xlib may have read events meanwhile: take them first.
    if (sdl::x11EventsQueued(x11))
        return;
    int timeout = -1;
    if (auto due = beeper.closeDue())
        timeout = static_cast<int>(std::max<long long>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count()));
    pollfd fds[2] = {{x11.fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, timeout) > 0 && fds[1].revents) {
        std::uint64_t count;
        [[maybe_unused]] auto got = ::read(wakeFd, &count, sizeof count);
    }
}

void SdlBackend::Engine::anyShownWait(SDL_Event& event) {
    int got;
    if (auto due = beeper.closeDue()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
        got = SDL_WaitEventTimeout(&event, static_cast<int>(std::max<long long>(left, 1)));
    } else {
        got = SDL_WaitEvent(&event);
    }
    if (!got)
        return;
    handle(event);
    drainEvents();
}

bool SdlBackend::Engine::runCommands() {
    std::deque<std::function<void()>> batch;
    bool stop;
    bool frames;
    {
        std::lock_guard lock(mutex);
        batch.swap(commands);
        wakePending = false;
        frames = std::exchange(framesPending, false);
        stop = stopping;
    }
    for (auto& command : batch)
        command();
    if (frames)
        drawChanged();
    if (stop) {
        for (auto& [hwnd, native] : windows)
            SDL_DestroyWindow(native.window);
    }
    return !stop;
}

void SdlBackend::Engine::drawChanged() {
    std::vector<std::pair<HWND, SDL_Rect>> updates;
    {
        std::lock_guard lock(mutex);
        for (auto& [hwnd, shadow] : shadows) {
            auto dirty = std::exchange(shadow.dirty, std::nullopt);
            auto* native = find(hwnd);
            if (!dirty || !native)
                continue;
            if (auto rect = blit(*native, shadow, *dirty))
                updates.emplace_back(hwnd, *rect);
        }
    }
    // Outside the lock: this waits for the display server.
    for (auto& [hwnd, rect] : updates) {
        auto* native = find(hwnd);
        if (!native)
            continue;
        if (SDL_UpdateWindowSurfaceRects(native->window, &rect, 1) == 0)
            ++owner.m_framesShown;
        else
            report(*native, "its pixels cannot be put on screen");
    }
}

void SdlBackend::Engine::drawWhole(NativeWindow& native, HWND hwnd) {
    std::optional<SDL_Rect> rect;
    {
        std::lock_guard lock(mutex);
        auto it = shadows.find(hwnd);
        if (it == shadows.end())
            return;
        it->second.dirty.reset();
        rect = blit(native, it->second, {0, 0, it->second.width, it->second.height});
    }
    if (!rect)
        return;
    if (SDL_UpdateWindowSurfaceRects(native.window, &*rect, 1) == 0)
        ++owner.m_framesShown;
    else
        report(native, "its pixels cannot be put on screen");
}

std::optional<SDL_Rect> SdlBackend::Engine::blit(NativeWindow& native, const sdl::Shadow& frame,
                                                 sdl::Area a) {
    if (!native.shown || frame.pixels.empty())
        return std::nullopt;
    int s = native.scale;
    int w = frame.width * s, h = frame.height * s;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(native.window, &cw, &ch);
    bool whole = false;
    if (cw != w || ch != h) {
        setFixedSize(native, w, h);
        whole = true;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(native.window);
    if (!surface) {
        report(native, "SDL gives it no surface to draw on");
        return std::nullopt;
    }
    // A new surface starts blank.
    whole = whole || surface != native.surface;
    native.surface = surface;
    if (whole)
        a = {0, 0, frame.width, frame.height};
    if (a.empty())
        return std::nullopt;
    // In screen pixels, clipped to what the surface holds (it follows a resize late).
    SDL_Rect rect{a.x * s, a.y * s, std::min(a.width * s, surface->w - a.x * s),
                  std::min(a.height * s, surface->h - a.y * s)};
    if (rect.w <= 0 || rect.h <= 0)
        return std::nullopt;
    // Whole-pixel scaling into rows of the screen's size, then SDL converts the format.
    std::vector<std::uint32_t> scaled;
    const std::uint32_t* source = frame.pixels.data() + static_cast<std::size_t>(a.y) * frame.width + a.x;
    int pitch = frame.width * 4;
    if (s > 1) {
        scaled.resize(static_cast<std::size_t>(rect.w) * static_cast<std::size_t>(rect.h));
        for (int y = 0; y < rect.h; ++y)
            for (int x = 0; x < rect.w; ++x)
                scaled[static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.w) +
                       static_cast<std::size_t>(x)] =
                    frame.pixels[static_cast<std::size_t>((rect.y + y) / s) *
                                     static_cast<std::size_t>(frame.width) +
                                 static_cast<std::size_t>((rect.x + x) / s)];
        source = scaled.data();
        pitch = rect.w * 4;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        report(native, "its surface cannot be locked");
        return std::nullopt;
    }
    auto* target = static_cast<std::uint8_t*>(surface->pixels) + rect.y * surface->pitch +
                   rect.x * surface->format->BytesPerPixel;
    SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_RGB888, source, pitch, surface->format->format, target,
                      surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return rect;
}

void SdlBackend::Engine::create(HWND hwnd, const TopLevelInfo& info) {
    int s = owner.m_scale;
    int w = std::max<int>(1, info.clientOnScreen.right - info.clientOnScreen.left) * s;
    int h = std::max<int>(1, info.clientOnScreen.bottom - info.clientOnScreen.top) * s;
    SDL_Window* window = SDL_CreateWindow(info.title.c_str(), info.clientOnScreen.left * s,
                                          info.clientOnScreen.top * s, w, h, SDL_WINDOW_HIDDEN);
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
    if (x11.fd < 0) {
        x11 = sdl::x11ConnectionOf(window);
        if (x11.fd >= 0)
            directWait = true;
    }
    auto& made = windows[hwnd] = std::move(native);
    // Asked now, so a display that cannot give one says so at once, not at the first frame.
    if (!SDL_GetWindowSurface(window))
        report(made, "SDL gives it no surface to draw on");
    if (auto* ownerWindow = find(info.owner))
        if (SDL_SetWindowModalFor(window, ownerWindow->window) != 0)
            std::fprintf(stderr, "%s: the window \"%s\" is not kept above its owner: %s\n",
                         program_invocation_short_name, info.title.c_str(), SDL_GetError());
    if (info.visible)
        show(hwnd, true);
}

void SdlBackend::Engine::setFixedSize(NativeWindow& native, int width, int height) {
    // Xlib fixes a window SDL made without SDL_WINDOW_RESIZABLE by itself. Under Wayland
    // the bounds reach the compositor only once the window is shown, so show() asks again.
    if (!x11Driver) {
        SDL_SetWindowMinimumSize(native.window, 1, 1);
        SDL_SetWindowMaximumSize(native.window, width, height);
        SDL_SetWindowMinimumSize(native.window, width, height);
    }
    SDL_SetWindowSize(native.window, width, height);
}

void SdlBackend::Engine::report(NativeWindow& native, const char* what) {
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

// A click on a window that a box disables brings the box forward, as people expect.
void SdlBackend::Engine::raiseOwnedBox(HWND hwnd) {
    for (auto& [other, native] : windows)
        if (native.owner == hwnd && native.shown)
            SDL_RaiseWindow(native.window);
}

void SdlBackend::Engine::handle(const SDL_Event& event) {
    InputSink* input = sink.load();
    auto target = [&](Uint32 windowId) -> std::pair<HWND, NativeWindow*> {
        HWND hwnd = hwndOf(windowId);
        return {hwnd, hwnd ? find(hwnd) : nullptr};
    };
    auto point = [](const NativeWindow& native, int x, int y) {
        return POINT{x / native.scale, y / native.scale};
    };
    auto modifiers = [] { return sdl::modifiersOf(static_cast<Uint16>(SDL_GetModState())); };

    switch (event.type) {
    case SDL_WINDOWEVENT: {
        auto [hwnd, native] = target(event.window.windowID);
        if (!native)
            return;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && input)
            input->closeRequested(hwnd);
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            drawWhole(*native, hwnd);
        return;
    }
    case SDL_MOUSEMOTION: {
        auto [hwnd, native] = target(event.motion.windowID);
        if (native && native->enabled && input)
            input->mouseMove(hwnd, point(*native, event.motion.x, event.motion.y), modifiers());
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        auto [hwnd, native] = target(event.button.windowID);
        if (!native || !input)
            return;
        if (!native->enabled) {
            if (event.type == SDL_MOUSEBUTTONDOWN)
                raiseOwnedBox(hwnd);
            return;
        }
        if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT)
            return;
        input->mouseButton(hwnd, point(*native, event.button.x, event.button.y),
                           event.button.button == SDL_BUTTON_LEFT ? MouseButton::Left : MouseButton::Right,
                           event.type == SDL_MOUSEBUTTONDOWN, modifiers());
        return;
    }
    case SDL_MOUSEWHEEL: {
        auto [hwnd, native] = target(event.wheel.windowID);
        if (!native || !native->enabled || !input)
            return;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches)
            input->mouseWheel(hwnd, point(*native, x, y), notches * 120, modifiers());
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        auto [hwnd, native] = target(event.key.windowID);
        UINT vk = sdl::virtualKeyOf(event.key.keysym.sym);
        if (!native || !native->enabled || !input || !vk)
            return;
        input->key(hwnd, vk, event.type == SDL_KEYDOWN, sdl::modifiersOf(event.key.keysym.mod));
        return;
    }
    default:
        return;
    }
}

SdlBackend::SdlBackend() : m_engine(std::make_unique<Engine>(*this)) {}

std::unique_ptr<SdlBackend> SdlBackend::open() {
    if (!displayNamed())
        return nullptr;
    // Docks find the menu entry, and its icon, by this name. SDL reads it when video
    // starts; a name the user set wins.
    std::string id = sdl::applicationIdFor(program_invocation_short_name);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", id.c_str(), 0);
    ::setenv("SDL_VIDEO_X11_WMCLASS", id.c_str(), 0);
    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    std::promise<std::string> started;
    auto result = started.get_future();
    Engine* engine = backend->m_engine.get();
    engine->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (engine->wakeFd < 0)
        return nullptr;
    engine->thread = std::thread([engine, &started] { engine->run(started); });
    if (std::string problem = result.get(); !problem.empty()) {
        std::fprintf(stderr, "%s: no window can be shown on this display (%s)\n",
                     program_invocation_short_name, problem.c_str());
        engine->thread.join();
        backend->m_engine.reset();
        return nullptr;
    }
    return backend;
}

SdlBackend::~SdlBackend() {
    if (!m_engine)
        return;
    {
        std::lock_guard lock(m_engine->mutex);
        m_engine->stopping = true;
    }
    m_engine->post([] {});
    m_engine->thread.join();
}

void SdlBackend::attach(InputSink& sink) {
    m_engine->sink = &sink;
}

void SdlBackend::windowCreated(HWND hwnd, const TopLevelInfo& info) {
    m_engine->post([e = m_engine.get(), hwnd, info] { e->create(hwnd, info); });
}

void SdlBackend::windowDestroyed(HWND hwnd) {
    {
        std::lock_guard lock(m_engine->mutex);
        m_engine->shadows.erase(hwnd);
    }
    m_engine->post([e = m_engine.get(), hwnd] { e->destroy(hwnd); });
}

void SdlBackend::windowShown(HWND hwnd, bool visible) {
    m_engine->post([e = m_engine.get(), hwnd, visible] { e->show(hwnd, visible); });
}

void SdlBackend::windowEnabled(HWND hwnd, bool enabled) {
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
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.argb.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height))
        return;
    m_engine->post([e = m_engine.get(), hwnd, icon] {
        auto* native = e->find(hwnd);
        if (!native)
            return;
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.argb.data()), icon.width,
                                               icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            SDL_SetWindowIcon(native->window, surface);
            SDL_FreeSurface(surface);
        }
    });
}

void SdlBackend::present(HWND hwnd, const std::uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0)
        return;
    bool wake;
    {
        // Only what changed since the last frame is kept for drawing; frames not yet
        // drawn add up instead of queueing.
        std::lock_guard lock(m_engine->mutex);
        if (!m_engine->shadows[hwnd].take(pixels, width, height))
            return;
        wake = !std::exchange(m_engine->framesPending, true);
    }
    if (wake)
        m_engine->post([] {});
}

void SdlBackend::beep(DWORD frequency, DWORD milliseconds) {
    m_engine->post(
        [e = m_engine.get(), frequency, milliseconds] { e->beeper.play(frequency, milliseconds); });
}

void SdlBackend::setClipboardText(const std::string& utf8) {
    m_engine->post([utf8] {
        if (SDL_SetClipboardText(utf8.c_str()) != 0)
            std::fprintf(stderr, "%s: the clipboard refused the text: %s\n", program_invocation_short_name,
                         SDL_GetError());
    });
}

} // namespace platform
