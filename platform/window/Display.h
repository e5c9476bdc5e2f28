// The display backend in force for the window system.
#pragma once

#include "backend/Backend.h"

#include <memory>

namespace platform {

// Chosen on first use (see openBackend), attached to the window system's input.
Backend& currentBackend();
// Puts a backend in place before windows are made (tests); nullptr chooses again.
void installBackend(std::unique_ptr<Backend> backend);
// Where backends and the automation deliver input.
InputSink& windowInputSink();

// Sends pending pixels of the calling thread's top-level windows to the backend.
// The queue does this by itself before it blocks.
void presentPendingFrames();

} // namespace platform
