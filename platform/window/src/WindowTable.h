// Handle to window look-up for every thread. Handles are never reused, so a stale
// handle is always recognised as such.
#pragma once

#include "window/src/WindowObject.h"

#include <memory>
#include <vector>

namespace platform::win {

// The window of a handle, whichever thread owns it, or null.
std::shared_ptr<WindowObject> findWindow(HWND hwnd);
// The window of a handle when it belongs to the calling thread, or null (with the
// last error set).
WindowObject* ownWindow(HWND hwnd);
// Fixed for the window's life: whether it is a child, and its thread.
std::shared_ptr<WindowObject> addWindow(bool child, std::shared_ptr<ThreadQueue> queue);
void removeWindow(HWND hwnd);
// Top-level windows of every thread, oldest first.
std::vector<HWND> topLevelWindows();

} // namespace platform::win
