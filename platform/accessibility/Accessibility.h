// The program's windows served to assistive technology (AT-SPI, through at-spi2-atk),
// from a thread of its own. Started from the program's entry point; it runs when the
// session has a bus and NO_AT_BRIDGE is not 1 (checked again at the first window, so
// that a mode without a person can turn it off first). Without a bus it does nothing
// at all and says nothing.
#pragma once

namespace platform::accessibility {

// On the window thread, before the first window.
void startFromEnvironment();
// Whether this build carries the bridge.
bool bridgeBuilt();
// Whether the accessibility thread reached the accessibility bus (for tests and
// benchmarks; false while it is still starting).
bool bridgeRunning();

} // namespace platform::accessibility
