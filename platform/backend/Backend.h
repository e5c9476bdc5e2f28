// The seam between the window system and a display. The window system owns every
// window, its pixels and its messages; a backend only shows top-level windows to a
// person (or to nobody) and feeds their input back.
//
// Contract for implementations:
// - Every method is called from a window thread (the thread that owns the window),
//   possibly from several threads: implementations are thread-safe. A backend that
//   needs a thread of its own (SDL2 pumps its events on the thread that opened the
//   video subsystem) forwards the calls to it and never calls back into windows.
// - Input goes back only through the InputSink given to attach(). The sink is
//   thread-safe, queues the input on the owning thread of the window and wakes a
//   GetMessage/WaitMessage blocked there: a backend never has to wake the window
//   thread in any other way, and the window thread never polls the backend.
// - Positions given to the sink are in the top-level window's client coordinates,
//   in platform pixels (a backend that scales for a dense screen divides first).
// - present() hands over the whole client area after it changed; `pixels` is only
//   valid during the call (copy what you keep). Pixels are 0x00RRGGBB, row after row.
//   presentPart() does the same and tells which part changed since the last call: a
//   display that keeps a copy need look nowhere else.
// - A backend keeps no reference to a window after windowDestroyed().
#pragma once

#include "kernel/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class MouseButton { Left, Right };

// Modifier bits that travel with input.
constexpr UINT kModShift = 1;
constexpr UINT kModControl = 2;
constexpr UINT kModAlt = 4;

class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void mouseMove(HWND topLevel, POINT client, UINT modifiers) = 0;
    virtual void mouseButton(HWND topLevel, POINT client, MouseButton button, bool down, UINT modifiers) = 0;
    // One notch is 120, positive away from the user.
    virtual void mouseWheel(HWND topLevel, POINT client, int delta, UINT modifiers) = 0;
    // Virtual-key codes (VK_RETURN, 'A', ...).
    virtual void key(HWND topLevel, UINT virtualKey, bool down, UINT modifiers) = 0;
    // Text typed, already composed by the keyboard layout (UTF-8).
    virtual void text(HWND topLevel, const std::string& utf8) = 0;
    // The window manager's close button.
    virtual void closeRequested(HWND topLevel) = 0;
    // The display lost the window's pixels: present() comes again.
    virtual void exposed(HWND topLevel) = 0;
};

struct TopLevelInfo {
    std::string title; // UTF-8
    RECT clientOnScreen{};
    HWND owner = nullptr;
    bool visible = false;
    bool hasCloseBox = false;
    bool modal = false;
};

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // 0xAARRGGBB, row after row
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string name() const = 0;
    // Called once, before any window, with the sink input goes to.
    virtual void attach(InputSink& sink) = 0;

    virtual void windowCreated(HWND topLevel, const TopLevelInfo& info) = 0;
    virtual void windowDestroyed(HWND topLevel) = 0;
    virtual void windowShown(HWND topLevel, bool visible) = 0;
    virtual void windowEnabled(HWND topLevel, bool enabled) = 0;
    virtual void windowMoved(HWND topLevel, const RECT& clientOnScreen) = 0;
    virtual void windowTitled(HWND topLevel, const std::string& utf8) = 0;
    virtual void windowIcon(HWND topLevel, const IconImage& icon) = 0;
    virtual void present(HWND topLevel, const std::uint32_t* pixels, int width, int height) = 0;
    // `changed` is in the window's pixels; by default the whole is taken as changed.
    virtual void presentPart(HWND topLevel, const std::uint32_t* pixels, int width, int height,
                             const RECT& changed) {
        (void)changed;
        present(topLevel, pixels, width, height);
    }
    virtual void beep(DWORD frequency, DWORD milliseconds) = 0;
    // Text copied by the operator, for the desktop's clipboard.
    virtual void setClipboardText(const std::string& utf8) = 0;
};

// Opens the backend to run: UI_BACKEND=headless|sdl forces one, otherwise a display
// backend that can reach a display. With neither, the program ends (exit code 1) with
// one line on standard error saying how to choose. The window system calls this once
// and attaches its sink.
std::unique_ptr<Backend> openBackend();

} // namespace platform
