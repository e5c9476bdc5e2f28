// Pictures of windows: a top-level window's pixels with its classic frame and caption
// drawn around them, as a person would see it.
#pragma once

#include "draw/Surface.h"
#include "kernel/Types.h"

#include <memory>

namespace platform {

// Paints what is pending first. With `withFrame`, the picture has the window's
// border and caption; otherwise it is the client area alone. Null for a window that
// is not a top-level window of the calling thread.
std::shared_ptr<draw::Surface> windowImage(HWND topLevel, bool withFrame = true);

} // namespace platform
