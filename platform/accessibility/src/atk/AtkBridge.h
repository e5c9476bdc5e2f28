// The accessibility thread's work: ATK objects over the tree, served by at-spi2-atk on a
// GLib main loop of the thread's own.
#pragma once

#include "accessibility/SnapshotStore.h"

#include <functional>

namespace platform::accessibility::atk {

// Runs on the calling thread until stop(): takes the store's snapshots as they come and
// tells assistive technology what changed. `ready` is told whether the bridge reached
// the accessibility bus; when it did not, run returns at once.
void run(SnapshotStore& store, const std::function<void(bool)>& ready);
// Any thread: ends run() soon.
void stop();

} // namespace platform::accessibility::atk
