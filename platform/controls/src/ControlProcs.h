// Window procedures of the built-in controls.
#pragma once

#include "kernel/Types.h"

namespace platform::controls {

LRESULT staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace platform::controls
