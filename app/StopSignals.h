// SIGTERM, SIGINT and SIGHUP during an unattended run: caught, and handed to the dialog as
// a posted message, so the run stops the way the operator's "Quitter" would. The three
// are held back from the program's first instant (before main), so that a stop asked
// while the program is still starting waits for its handler instead of ending it bare.
#pragma once

#include "kernel/Types.h"

// Catches the three stop signals from now on, and lets through one held back since the
// start; a signal that comes before the dialog has a window is handed over once it has
// one. A reader gone from standard output (SIGPIPE) no longer ends the program.
void WatchStopSignals();
// The window mode: the stop signals act as they always did (they end the program).
void ReleaseStopSignals();
// The window the stop message goes to.
void SetStopSignalTarget(HWND window);
