// Calling a window's procedure, always on the thread that owns the window.
#pragma once

#include "window/src/WindowObject.h"

namespace platform::win {

// Calls the window procedure on the owning thread.
LRESULT callProc(WindowObject& window, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace platform::win
