// The SDL thread's loop and its events: it runs the queued commands, waits without
// polling (on X11 in poll() on the X connection and a wake descriptor; elsewhere in
// SDL_WaitEvent while windows are on screen, and on a condition variable while none
// are), and turns SDL's input into the window system's.

#include "backend/sdl/src/SdlEngine.h"

#include "backend/sdl/src/SdlKeys.h"

#include <cstring>
#include <poll.h>

namespace platform {

using sdl::Clock;
using sdl::NativeWindow;

void SdlBackend::Engine::loop() {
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
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && !native->enabled)
            activateOwnedBox(hwnd);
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
                activateOwnedBox(hwnd);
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
        // Keys that reach a disabled window all the same (its box not yet given the
        // keyboard) go on: the window system hands them to the box that disables it.
        auto [hwnd, native] = target(event.key.windowID);
        UINT vk = sdl::virtualKeyOf(event.key.keysym.sym);
        if (!native || !input || !vk)
            return;
        input->key(hwnd, vk, event.type == SDL_KEYDOWN, sdl::modifiersOf(event.key.keysym.mod));
        return;
    }
    default:
        return;
    }
}

} // namespace platform
