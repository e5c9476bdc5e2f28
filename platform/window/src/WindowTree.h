// Walking the window tree while procedures may change it.
#pragma once

#include "window/src/WindowObject.h"
#include <vector>

namespace platform::win {

// Handles of the children, in order, as a copy (procedures may change the tree).
std::vector<HWND> childrenOf(const WindowObject& window);

} // namespace platform::win
