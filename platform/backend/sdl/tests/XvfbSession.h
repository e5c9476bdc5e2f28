// A private X server for real-window tests: Xvfb on the first free display from :93,
// reachable only through its local socket, and the X tools that drive it. Like a
// desktop's server it never resets, so a client's start is measured warm.
#pragma once

#include "testing/HelperProgram.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::testing {

class XvfbSession {
public:
    // Starts Xvfb and points DISPLAY at it. available() is false when Xvfb or the
    // tools are missing or no display could be started.
    explicit XvfbSession(int dpi = 96);
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool available() const { return m_xvfb.started(); }
    const std::string& why() const { return m_why; }
    const std::string& display() const { return m_display; }

    // Runs a program (looked up in PATH) with this display; returns its exit code and
    // what it printed on stdout.
    int run(const std::vector<std::string>& argv, std::string* out = nullptr) const;
    // The colour 0xRRGGBB at screen position (x, y), or -1.
    long pixelAt(int x, int y) const;
    // Saves the whole screen as a PNG.
    bool screenshot(const std::string& pngPath) const;
    // Sends the window what a window manager sends when its close button is pressed.
    bool askToClose(const std::string& windowId) const;
    // Width and height of the first image in a window's _NET_WM_ICON, or {0, 0}.
    std::pair<long, long> iconSize(const std::string& windowId) const;
    // The id (as xdotool prints it) of the topmost window on screen, or "".
    std::string topmostWindow() const;

    // Starts a window manager (openbox) on the display and waits until it manages it;
    // false, with why(), when it is not installed or does not come up.
    bool startWindowManager();
    // The window that has the keyboard (XGetInputFocus), as xdotool prints ids, or "".
    std::string focusWindow() const;
    // The managed windows from bottom to top, as the window manager says
    // (_NET_CLIENT_LIST_STACKING); empty without one.
    std::vector<std::string> managedStacking() const;

    struct WindowPlace {
        std::string id; // as xdotool prints it
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The first visible window whose name holds `name`, looked for during five seconds
    // (a window is asked for a moment before it shows), and where it lies on screen;
    // nothing when none shows or its place cannot be read.
    std::optional<WindowPlace> findWindow(const std::string& name) const;

private:
    HelperProgram m_xvfb;
    HelperProgram m_windowManager;
    std::string m_display;
    std::string m_why;
    std::string m_previousDisplay;
    bool m_hadDisplay = false;
};

} // namespace platform::testing
