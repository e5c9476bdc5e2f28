// Counting the calling thread's operator new calls, for tests that prove a path allocates
// nothing once warm. A program linking this replaces the global operator new and delete.
#pragma once

namespace platform::testing {

// Starts counting this thread's allocations from zero.
void startCountingAllocations();
// Stops counting; how many allocations the thread made since the start.
long stopCountingAllocations();

} // namespace platform::testing
