// SIGTERM and SIGINT during an unattended run: caught, and handed to the dialog as a
// posted message, so the run stops the way the operator's "Quitter" would.
#pragma once

#include "kernel/Types.h"

// Catches both signals from now on. A signal that comes before the dialog has a window
// is handed over once it has one.
void WatchStopSignals();
// The window the stop message goes to.
void SetStopSignalTarget(HWND window);
