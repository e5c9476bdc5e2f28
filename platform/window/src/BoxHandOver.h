// The thread a box asked for by a windowless thread is shown on.
#pragma once

#include "window/src/ThreadQueue.h"
#include <memory>

namespace platform::win {

// Owner thread of the box hand-over: the first thread that made a top-level window.
std::shared_ptr<ThreadQueue> windowThreadQueue();
void noteWindowThread(const std::shared_ptr<ThreadQueue>& queue);

} // namespace platform::win
