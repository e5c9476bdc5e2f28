// The dialog keys (Tab, Enter, Escape, mnemonics) of boxes without a loop of their own.
#pragma once

#include "window/Messages.h"

namespace platform::win {

// Dialog keys of a box that runs without a loop of its own.
bool dialogKeysFromDispatch(const MSG& msg);

} // namespace platform::win
