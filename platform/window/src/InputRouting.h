// Raw input from the display turned into window messages.
#pragma once

#include "window/src/ThreadQueue.h"

namespace platform::win {

// Turns raw input into the message it gives now (hit-testing, focus, capture).
bool inputToMessage(const InputEvent& event, MSG& msg);

} // namespace platform::win
