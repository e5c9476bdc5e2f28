// Drawing the window system does itself: the frames of children, default
// backgrounds, and the classic frame and caption around a top-level window's pixels.
#pragma once

#include "window/src/WindowObject.h"

namespace platform::win {

// A class brush: a brush, or a system colour index plus one.
HBRUSH brushOf(HBRUSH classBrush);
// Border or sunken edge of a child window, from its styles.
void paintChildFrame(WindowObject& window);
void showIconOnBackend(WindowObject& window);

} // namespace platform::win
