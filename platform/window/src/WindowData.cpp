// Class data of windows, and the clipboard.
#include "window/WindowData.h"

#include "window/Clipboard.h"
#include "window/Display.h"
#include "window/src/WindowTable.h"

#include <mutex>

namespace platform {

// Replaces the previous data and drops its reference. A handle that is not the calling thread's is
// ignored.
void setWindowData(HWND hwnd, std::shared_ptr<void> data) {
    if (auto* w = win::ownWindow(hwnd))
        w->classData = std::move(data);
}

std::shared_ptr<void> windowData(HWND hwnd) {
    auto* w = win::ownWindow(hwnd);
    return w ? w->classData : nullptr;
}

// Takes no reference: the pointer lasts only while something, such as the window, still holds the
// data. Use windowData to keep it alive.
void* windowDataPointer(HWND hwnd) {
    auto* w = win::ownWindow(hwnd);
    return w ? w->classData.get() : nullptr;
}

namespace {
std::mutex g_clipboardMutex;
std::string g_clipboard;
} // namespace

void setClipboardText(const std::string& utf8) {
    {
        // The lock covers just the copy and is released before the backend is called.
        std::lock_guard lock(g_clipboardMutex);
        g_clipboard = utf8;
    }
    currentBackend().setClipboardText(utf8);
}

std::string clipboardText() {
    std::lock_guard lock(g_clipboardMutex);
    return g_clipboard;
}

} // namespace platform

#include "window/ThreadCalls.h"
#include "window/src/ThreadQueue.h"

namespace platform {

// A null window means the calling thread. Otherwise findWindow is used, as the window may belong
// to another thread; false means it no longer exists and the call is dropped.
bool callOnWindowThread(HWND window, std::function<void()> call) {
    if (!window) {
        win::ThreadQueue::current()->sendCall(std::move(call));
        return true;
    }
    auto w = win::findWindow(window);
    if (!w)
        return false;
    w->queue->sendCall(std::move(call));
    return true;
}

} // namespace platform
