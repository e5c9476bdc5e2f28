// Beep, through whatever handler the display backend installed.
#include "kernel/Sound.h"
#include "kernel/BeepHandler.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_beepMutex;
BeepHandler g_beepHandler;
} // namespace

BeepHandler setBeepHandler(BeepHandler handler) {
    std::lock_guard lock(g_beepMutex);
    std::swap(g_beepHandler, handler);
    return handler;
}

} // namespace platform

BOOL Beep(DWORD dwFreq, DWORD dwDuration) {
    platform::BeepHandler handler;
    {
        std::lock_guard lock(platform::g_beepMutex);
        handler = platform::g_beepHandler;
    }
    if (handler) {
        try {
            handler(dwFreq, dwDuration);
        } catch (...) {
            // A sound that cannot be played is no failure of the caller's.
        }
    }
    return TRUE;
}
