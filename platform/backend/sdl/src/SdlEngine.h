// The SDL thread's state, shared by the files that make up the SDL display: start-up
// (SdlBackend.cpp), events (SdlEvents.cpp), windows (SdlWindows.cpp) and presenting
// (SdlPresent.cpp). Everything below the lock is the SDL thread's alone.
#pragma once

#include "backend/sdl/SdlBackend.h"

#include "backend/sdl/src/SdlBeep.h"
#include "backend/sdl/src/SdlFrames.h"
#include "backend/sdl/src/SdlX11.h"

#include <SDL.h>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace sdl {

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

} // namespace sdl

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
    std::map<HWND, sdl::NativeWindow> windows;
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
    bool start(std::promise<std::string>& started);
    // Runs commands and handles events until stopped.
    void loop();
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
    void drawWhole(sdl::NativeWindow& native, HWND hwnd);
    // Copies an area of a frame to the window's surface (with the lock held); returns
    // the screen rectangle to update.
    std::optional<SDL_Rect> blit(sdl::NativeWindow& native, const sdl::Shadow& frame, sdl::Area area);
    sdl::NativeWindow* find(HWND hwnd) {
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
    void report(sdl::NativeWindow& native, const char* what);
    // Sets a window's size in screen pixels and holds it there: every window here has a
    // fixed size, and a tiling compositor floats a window whose least and greatest sizes
    // are one, as it should a dialog.
    void setFixedSize(sdl::NativeWindow& native, int width, int height);
    void create(HWND hwnd, const TopLevelInfo& info);
    void destroy(HWND hwnd);
    void show(HWND hwnd, bool visible);
    void move(HWND hwnd, const RECT& client);
    void raiseOwnedBox(HWND hwnd);
    // A disabled window does not keep the activation: its box, the window that disables
    // it, comes forward and takes the keyboard.
    void activateOwnedBox(HWND hwnd);
};

} // namespace platform
