// Where Beep sends its sound: a display backend that can play sound installs a handler
// while it runs; tests install one to hear what was played. With none installed, Beep
// is silent.
#pragma once

#include "kernel/Types.h"

#include <functional>

namespace platform {

// Called on the beeping thread with the frequency (Hz) and duration (ms). It should not
// block for long; an exception it throws is swallowed.
using BeepHandler = std::function<void(DWORD frequency, DWORD durationMs)>;

// Installs `handler` (empty: none) and returns the one it replaces. Thread-safe.
BeepHandler setBeepHandler(BeepHandler handler);

// Installs a handler for the life of the object, then restores the previous one.
class ScopedBeepHandler {
public:
    explicit ScopedBeepHandler(BeepHandler handler) : m_previous(setBeepHandler(std::move(handler))) {}
    ~ScopedBeepHandler() { setBeepHandler(std::move(m_previous)); }
    ScopedBeepHandler(const ScopedBeepHandler&) = delete;
    ScopedBeepHandler& operator=(const ScopedBeepHandler&) = delete;

private:
    BeepHandler m_previous;
};

} // namespace platform
