// Running code on a window's thread, inside whatever message loop it runs: the way
// other threads (and tests driving a modal loop) act on windows safely.
#pragma once

#include "kernel/Types.h"

#include <functional>

namespace platform {

// Queues `call` for the thread that owns `window` (null: the calling thread); it runs
// the next time that thread looks at its queue. False when the window is gone.
bool callOnWindowThread(HWND window, std::function<void()> call);

} // namespace platform
