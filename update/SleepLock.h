// Keeps the PC from sleeping or shutting down from the first firmware push until the
// reader answers after the last: a reader cut off in the middle of an image is left
// without software.
#pragma once

// Holds the PC awake (again holding is harmless). When the system will not hold it,
// returns the warning for the log pane, the first time only; otherwise null.
const char* HoldSleepLock();
// Lets the PC sleep again; nothing when not held.
void ReleaseSleepLock();
