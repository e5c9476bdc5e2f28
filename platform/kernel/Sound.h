// The speaker beep. It plays through the display backend's beep handler when one is
// installed (BeepHandler.h) and is silent otherwise; it never fails the caller and
// does not wait for the sound to end.
#pragma once

#include "kernel/Types.h"

// Always TRUE.
BOOL Beep(DWORD dwFreq, DWORD dwDuration);
