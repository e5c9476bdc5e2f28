// The display for people: every top-level window becomes a native SDL2 window showing
// the window's pixels from a software framebuffer. SDL runs on a thread of its own;
// window threads hand it work and never wait for it, and input goes back through the
// window system's input sink.
#pragma once

#include "backend/Backend.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace platform {

class SdlBackend final : public Backend {
public:
    // Null when no display can be reached (no DISPLAY or WAYLAND_DISPLAY, SDL video
    // fails, or SDL would only offer a driver that shows nothing).
    static std::unique_ptr<SdlBackend> open();
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    std::string name() const override { return "sdl"; }
    void attach(InputSink& sink) override;
    void windowCreated(HWND topLevel, const TopLevelInfo& info) override;
    void windowDestroyed(HWND topLevel) override;
    void windowShown(HWND topLevel, bool visible) override;
    void windowEnabled(HWND topLevel, bool enabled) override;
    void windowMoved(HWND topLevel, const RECT& clientOnScreen) override;
    void windowTitled(HWND topLevel, const std::string& utf8) override;
    void windowIcon(HWND topLevel, const IconImage& icon) override;
    void present(HWND topLevel, const std::uint32_t* pixels, int width, int height) override;
    void presentPart(HWND topLevel, const std::uint32_t* pixels, int width, int height,
                     const RECT& changed) override;
    // Plays a square wave and returns at once; silent when there is no sound device.
    void beep(DWORD frequency, DWORD milliseconds) override;
    void setClipboardText(const std::string& utf8) override;

    // Frames put on screen so far, for tests and measurements that wait for a picture.
    int framesShown() const { return m_framesShown.load(); }
    // Screen pixels per platform pixel of a window made now (2 on a dense screen).
    int scale() const { return m_scale.load(); }

    struct Engine;

private:
    SdlBackend();
    std::unique_ptr<Engine> m_engine;
    std::atomic<int> m_framesShown{0};
    std::atomic<int> m_scale{1};
};

} // namespace platform
