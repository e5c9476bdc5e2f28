// Handle to window look-up for every thread. A handle is never given twice, so a stale
// handle is always recognised as such.
#pragma once

#include "window/src/WindowObject.h"

#include <memory>
#include <vector>

namespace platform::win {

// The window of a handle, whichever thread owns it, or null. Takes a lock: for other
// threads' windows.
std::shared_ptr<WindowObject> findWindow(HWND hwnd);
// The window of a handle when it belongs to the calling thread, or null. No lock, no
// reference count: the window lives until this thread destroys it.
WindowObject* localWindow(HWND hwnd);
// The same, with the last error set when there is none.
WindowObject* ownWindow(HWND hwnd);
// Whether the handle names a live window of any thread.
bool windowExists(HWND hwnd);
// Keeps one of the calling thread's windows alive across calls that may destroy it.
std::shared_ptr<WindowObject> holdWindow(WindowObject& window);
// Fixed for the window's life: whether it is a child, and its thread. Null when the
// table is full.
std::shared_ptr<WindowObject> addWindow(bool child, std::shared_ptr<ThreadQueue> queue);
void removeWindow(HWND hwnd);
// Top-level windows of every thread, oldest first.
std::vector<HWND> topLevelWindows();

} // namespace platform::win
