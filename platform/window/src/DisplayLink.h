// What the display backend is told about top-level windows.
#pragma once

#include "window/src/WindowObject.h"

namespace platform::win {

// Tells the backend about a top-level window.
void backendCreated(WindowObject& window);
void backendStateChanged(WindowObject& window);

} // namespace platform::win
