// The state of one window. Only the thread that created a window touches it; other
// threads reach it through its queue (PostMessage, SendMessage).
#pragma once

#include "draw/Surface.h"
#include "kernel/Types.h"
#include "window/Messages.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::win {

class ThreadQueue;

struct DialogState {
    LONG_PTR dlgProc = 0;
    LONG_PTR msgResult = 0;
    LONG_PTR user = 0;
    INT_PTR result = 0;
    bool ended = false;
    int defId = 1; // IDOK
    HWND lastFocus = nullptr;
    // Set for a box shown on behalf of another thread: it gets its dialog keys from
    // DispatchMessage, since it has no loop of its own.
    bool keysFromDispatch = false;
};

struct WindowObject {
    HWND handle = nullptr;
    bool childWindow = false;
    std::shared_ptr<ThreadQueue> queue;
    std::string className;
    WNDPROC proc = nullptr;
    HBRUSH classBackground = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    HWND parent = nullptr; // children only
    HWND owner = nullptr;  // top-level windows only
    std::vector<HWND> children;
    std::string text;
    RECT rect{}; // in the parent's client coordinates, or the screen's for top-level
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    HFONT font = nullptr;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    // The caption's close box is shown greyed: closing is not an answer here.
    bool closeGreyed = false;
    bool destroying = false;
    // What the program told assistive technology of the window (SetHwndPropStr).
    std::string accName;
    std::string accDescription;
    LONG accRole = 0;
    bool accHasName = false;

    // Update region, kept as one bounding rectangle in client coordinates.
    bool invalid = false;
    bool eraseNeeded = false;
    bool frameDirty = false;
    RECT invalidRect{};

    std::unique_ptr<DialogState> dialog;
    // State of the class that runs this window (a control's data).
    std::shared_ptr<void> classData;

    // Top-level windows: the pixels of the client area.
    std::shared_ptr<draw::Surface> surface;
    bool surfaceDirty = false;
    RECT surfaceChanged{}; // what changed since the last present, in surface pixels
    bool knownToBackend = false;

    bool isChild() const { return childWindow; }
};

} // namespace platform::win
