// The SDL thread: it owns SDL and every native window. Window threads queue commands
// for it and wake it with an SDL user event; it blocks in SDL_WaitEvent while windows
// are on screen and on a condition variable while none are, so it never polls.
#include "backend/sdl/SdlBackend.h"

#include "backend/sdl/src/SdlBeep.h"
#include "backend/sdl/src/SdlKeys.h"
#include "kernel/BeepHandler.h"

#include <SDL.h>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Frame {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

struct NativeWindow {
    SDL_Window* window = nullptr;
    HWND owner = nullptr;
    RECT client{};
    int scale = 1;
    bool shown = false;
    bool enabled = true;
    Frame frame;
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
    std::map<HWND, Frame> pendingFrames;
    bool wakePending = false;
    bool stopping = false;

    // SDL thread only.
    Uint32 wakeEvent = 0;
    std::map<HWND, NativeWindow> windows;
    std::map<Uint32, HWND> byId;
    sdl::BeepPlayer beeper;
    std::thread thread;

    explicit Engine(SdlBackend& backend) : owner(backend) {}

    void post(std::function<void()> command) {
        bool wake;
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
            wake = !wakePending;
            wakePending = true;
        }
        arrived.notify_one();
        if (wake && wakeEvent) {
            SDL_Event event{};
            event.type = wakeEvent;
            SDL_PushEvent(&event);
        }
    }

    // Runs on the SDL thread until stopped. Reports on `started` whether SDL came up.
    void run(std::promise<std::string>& started);
    bool runCommands();
    void anyShownWait(SDL_Event& event);
    void handle(const SDL_Event& event);
    void draw(NativeWindow& native);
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
    void create(HWND hwnd, const TopLevelInfo& info);
    void destroy(HWND hwnd);
    void show(HWND hwnd, bool visible);
    void move(HWND hwnd, const RECT& client);
    void raiseOwnedBox(HWND hwnd);
};

void SdlBackend::Engine::run(std::promise<std::string>& started) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0)
        owner.m_scale = sdl::scaleForDpi(dpi);
    // Characters come from the keys, as on the platform; SDL's text events would double them.
    SDL_StopTextInput();
    wakeEvent = SDL_RegisterEvents(1);
    started.set_value({});

    for (;;) {
        if (!runCommands())
            break;
        beeper.closeIfDone();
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
        while (SDL_PollEvent(&event))
            handle(event);
    }

    windows.clear();
    beeper.close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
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
    while (SDL_PollEvent(&event))
        handle(event);
}

bool SdlBackend::Engine::runCommands() {
    std::deque<std::function<void()>> batch;
    std::map<HWND, Frame> frames;
    bool stop;
    {
        std::lock_guard lock(mutex);
        batch.swap(commands);
        frames.swap(pendingFrames);
        wakePending = false;
        stop = stopping;
    }
    for (auto& command : batch)
        command();
    for (auto& [hwnd, frame] : frames) {
        if (auto* native = find(hwnd)) {
            native->frame = std::move(frame);
            draw(*native);
        }
    }
    if (stop) {
        for (auto& [hwnd, native] : windows)
            SDL_DestroyWindow(native.window);
    }
    return !stop;
}

void SdlBackend::Engine::draw(NativeWindow& native) {
    const Frame& frame = native.frame;
    if (!native.shown || frame.pixels.empty())
        return;
    int s = native.scale;
    int w = frame.width * s, h = frame.height * s;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(native.window, &cw, &ch);
    if (cw != w || ch != h)
        SDL_SetWindowSize(native.window, w, h);
    SDL_Surface* surface = SDL_GetWindowSurface(native.window);
    if (!surface)
        return;
    int dw = std::min(w, surface->w), dh = std::min(h, surface->h);
    // Whole-pixel scaling into a row of the screen's size, then SDL converts the format.
    std::vector<std::uint32_t> scaled;
    const std::uint32_t* source = frame.pixels.data();
    int pitch = frame.width * 4;
    if (s > 1) {
        scaled.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                scaled[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                       static_cast<std::size_t>(x)] =
                    frame.pixels[static_cast<std::size_t>(y / s) * static_cast<std::size_t>(frame.width) +
                                 static_cast<std::size_t>(x / s)];
        source = scaled.data();
        pitch = w * 4;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    SDL_ConvertPixels(dw, dh, SDL_PIXELFORMAT_RGB888, source, pitch, surface->format->format, surface->pixels,
                      surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (SDL_UpdateWindowSurface(native.window) == 0)
        ++owner.m_framesShown;
}

void SdlBackend::Engine::create(HWND hwnd, const TopLevelInfo& info) {
    int s = owner.m_scale;
    int w = std::max<int>(1, info.clientOnScreen.right - info.clientOnScreen.left) * s;
    int h = std::max<int>(1, info.clientOnScreen.bottom - info.clientOnScreen.top) * s;
    SDL_Window* window = SDL_CreateWindow(info.title.c_str(), info.clientOnScreen.left * s,
                                          info.clientOnScreen.top * s, w, h, SDL_WINDOW_HIDDEN);
    if (!window)
        return;
    NativeWindow native;
    native.window = window;
    native.owner = info.owner;
    native.client = info.clientOnScreen;
    native.scale = s;
    byId[SDL_GetWindowID(window)] = hwnd;
    windows[hwnd] = std::move(native);
    if (auto* ownerWindow = find(info.owner))
        SDL_SetWindowModalFor(window, ownerWindow->window);
    if (info.visible)
        show(hwnd, true);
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
        SDL_RaiseWindow(native->window);
        draw(*native);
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
        SDL_SetWindowSize(native->window, std::max<int>(1, client.right - client.left) * s,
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
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            draw(*native);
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
    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    std::promise<std::string> started;
    auto result = started.get_future();
    Engine* engine = backend->m_engine.get();
    engine->thread = std::thread([engine, &started] { engine->run(started); });
    if (std::string problem = result.get(); !problem.empty()) {
        engine->thread.join();
        backend->m_engine.reset();
        return nullptr;
    }
    setBeepHandler([raw = backend.get()](DWORD frequency, DWORD ms) { raw->beep(frequency, ms); });
    return backend;
}

SdlBackend::~SdlBackend() {
    if (!m_engine)
        return;
    setBeepHandler({});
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
        m_engine->pendingFrames.erase(hwnd);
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
    Frame frame;
    frame.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    frame.width = width;
    frame.height = height;
    bool first;
    {
        // Only the newest frame of a window matters: one not yet drawn is replaced.
        std::lock_guard lock(m_engine->mutex);
        first = m_engine->pendingFrames.empty();
        m_engine->pendingFrames[hwnd] = std::move(frame);
    }
    if (first)
        m_engine->post([] {});
}

void SdlBackend::beep(DWORD frequency, DWORD milliseconds) {
    m_engine->post(
        [e = m_engine.get(), frequency, milliseconds] { e->beeper.play(frequency, milliseconds); });
}

void SdlBackend::setClipboardText(const std::string& utf8) {
    m_engine->post([utf8] { SDL_SetClipboardText(utf8.c_str()); });
}

} // namespace platform
