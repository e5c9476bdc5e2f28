// Private state a window class keeps with each of its windows (a control's data),
// released with the window.
#pragma once

#include "kernel/Types.h"

#include <memory>

namespace platform {

void setWindowData(HWND hwnd, std::shared_ptr<void> data);
std::shared_ptr<void> windowData(HWND hwnd);
// The same without taking a reference: the data lives as long as the window.
void* windowDataPointer(HWND hwnd);

template <class T> T* windowDataAs(HWND hwnd) {
    return static_cast<T*>(windowDataPointer(hwnd));
}

} // namespace platform
