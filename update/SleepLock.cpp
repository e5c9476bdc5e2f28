// The sleep lock as a platform power request, made once and set around each update.
#include "update/SleepLock.h"

#include "power/Power.h"

#include <mutex>

namespace {

// A writable array, since the SimpleReasonString member of REASON_CONTEXT is a pointer to
// non-const wide characters.
wchar_t SLEEP_REASON[] = L"Mise à jour du lecteur en cours";
constexpr const char* SLEEP_NOT_HELD =
    "Attention: la mise en veille de ce PC ne peut pas être empêchée. Le PC risque de se mettre en veille "
    "pendant la mise à jour: ne l'éteignez pas et ne le laissez pas se mettre en veille avant la fin.\r\n";

HANDLE g_hSleepRequest = nullptr;
BOOL g_bSleepHeld = FALSE;
BOOL g_bSleepWarned = FALSE;
// Taken on a worker while the window goes on; a release asked meanwhile (the program
// ending) waits for the answer, then lets go.
std::mutex g_sleepMutex;

} // namespace

const char* HoldSleepLock() {
    std::lock_guard lock(g_sleepMutex);
    if (g_bSleepHeld)
        return nullptr;
    if (!g_hSleepRequest) {
        REASON_CONTEXT reason{};
        reason.Version = POWER_REQUEST_CONTEXT_VERSION;
        reason.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
        reason.Reason.SimpleReasonString = SLEEP_REASON;
        HANDLE request = PowerCreateRequest(&reason);
        if (request != INVALID_HANDLE_VALUE)
            g_hSleepRequest = request;
    }
    g_bSleepHeld = g_hSleepRequest && PowerSetRequest(g_hSleepRequest, PowerRequestSystemRequired);
    if (g_bSleepHeld || g_bSleepWarned)
        return nullptr;
    g_bSleepWarned = TRUE;
    return SLEEP_NOT_HELD;
}

void ReleaseSleepLock() {
    std::lock_guard lock(g_sleepMutex);
    if (!g_bSleepHeld)
        return;
    PowerClearRequest(g_hSleepRequest, PowerRequestSystemRequired);
    g_bSleepHeld = FALSE;
}
