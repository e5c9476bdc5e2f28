// What needs painting: update regions and the order windows are painted in.
#pragma once

#include "window/src/ThreadQueue.h"
#include "window/src/WindowObject.h"

namespace platform::win {

// Adds `rect` (client coordinates; null = all) to the update region of the window and
// of the children it covers.
void invalidateWindow(WindowObject& window, const RECT* rect, bool erase);
// The first window of the thread, parents before children, that needs painting.
HWND findWindowToPaint(ThreadQueue& queue, HWND filter);

} // namespace platform::win
