// Power requests over logind: setting PowerRequestSystemRequired takes a "block"
// inhibitor lock on sleep, shutdown and idle, named for the program and the request's
// reason; clearing it as many times as it was set releases it.
#include "power/Power.h"

#include "kernel/Handles.h"
#include "power/PowerStandIn.h"
#include "power/src/LogindInhibitor.h"

#include <atomic>
#include <memory>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

// Shared by the ScopedPowerStandIn that made it and the requests counted in it. `held` goes up and
// down while `taken` only grows. Both are atomic because requests change them under their own
// separate mutexes and a test reads them under none.
struct PowerStandInState : std::enable_shared_from_this<PowerStandInState> {
    bool available = true;
    std::atomic<int> held{0};
    std::atomic<int> taken{0};
};

} // namespace platform

namespace {

using platform::power::InhibitorLock;

using StandIn = platform::PowerStandInState;
// Both trivially destroyed: a stand-in living in a test's static object may go after them.
std::mutex g_standInMutex;
StandIn* g_standIn = nullptr;

std::shared_ptr<StandIn> currentStandIn() {
    std::lock_guard lock(g_standInMutex);
    return g_standIn ? g_standIn->shared_from_this() : nullptr;
}

class PowerRequest final : public platform::KernelObject {
public:
    explicit PowerRequest(std::string reason) : m_reason(std::move(reason)) {}

    BOOL set() {
        std::lock_guard lock(m_mutex);
        if (m_count == 0 && (m_standIn = currentStandIn())) {
            if (!m_standIn->available) {
                SetLastError(ERROR_SERVICE_NOT_ACTIVE);
                return FALSE;
            }
            ++m_standIn->held;
            ++m_standIn->taken;
        } else if (m_count == 0) {
            std::string problem;
            // The mutex stays locked during the bus call, so two threads setting the same request
            // can't both take a lock.
            m_lock = InhibitorLock::take("sleep:shutdown:idle", program_invocation_short_name, m_reason,
                                         "block", problem);
            // The count is still zero on failure, so a later set tries again.
            if (!m_lock.held()) {
                std::fprintf(stderr, "%s: the PC may sleep: no inhibitor lock (%s)\n",
                             program_invocation_short_name, problem.c_str());
                SetLastError(ERROR_SERVICE_NOT_ACTIVE);
                return FALSE;
            }
        }
        ++m_count;
        return TRUE;
    }
    BOOL clear() {
        std::lock_guard lock(m_mutex);
        // Refusing a surplus clear keeps the count from going negative, which would make later
        // sets skip taking the lock.
        if (m_count == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (--m_count == 0) {
            m_lock.release();
            if (m_standIn)
                --std::exchange(m_standIn, nullptr)->held;
        }
        return TRUE;
    }

private:
    std::mutex m_mutex;
    std::string m_reason;
    int m_count = 0;
    InhibitorLock m_lock;
    // Kept while held, so a release after the stand-in went is still counted safely.
    std::shared_ptr<StandIn> m_standIn;
};

// The reason as UTF-8, from the platform's wide characters (code points here).
std::string utf8Of(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) {
        auto c = static_cast<std::uint32_t>(*text);
        // Surrogates and values beyond the Unicode range have no UTF-8 form and become the
        // replacement character.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the upper bits give 3, the lower six 29 hex.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC, from the parts 2, 2 and 2C hex.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

namespace platform {

ScopedPowerStandIn::ScopedPowerStandIn(bool available) : m_state(std::make_shared<PowerStandInState>()) {
    // Set before the state is published below and not changed later, so requests can read it
    // without the mutex.
    m_state->available = available;
    std::lock_guard lock(g_standInMutex);
    if (g_standIn)
        m_previous = g_standIn->shared_from_this();
    g_standIn = m_state.get();
}

ScopedPowerStandIn::~ScopedPowerStandIn() {
    std::lock_guard lock(g_standInMutex);
    g_standIn = m_previous.get();
}

int ScopedPowerStandIn::held() const {
    return m_state->held;
}
int ScopedPowerStandIn::taken() const {
    return m_state->taken;
}

} // namespace platform

HANDLE PowerCreateRequest(PREASON_CONTEXT Context) {
    // The order matters: the pointer is tested before anything is read through it, and the flags
    // before the union is read as a simple string.
    if (!Context || Context->Version != POWER_REQUEST_CONTEXT_VERSION ||
        Context->Flags != POWER_REQUEST_CONTEXT_SIMPLE_STRING || !Context->Reason.SimpleReasonString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The request keeps its own converted copy, so the caller's text need not outlive this call.
    return platform::openHandle(std::make_shared<PowerRequest>(utf8Of(Context->Reason.SimpleReasonString)));
}

namespace {

// The request behind a handle, for the one kind offered; null with the error set otherwise.
std::shared_ptr<PowerRequest> requestFor(HANDLE handle, POWER_REQUEST_TYPE type, DWORD otherKindError) {
    // A bad handle is reported ahead of a wrong kind. The returned pointer shares ownership,
    // keeping the request alive during the call.
    auto request = platform::objectAs<PowerRequest>(handle);
    if (!request)
        SetLastError(ERROR_INVALID_HANDLE);
    else if (type != PowerRequestSystemRequired)
        SetLastError(otherKindError);
    return request && type == PowerRequestSystemRequired ? request : nullptr;
}

} // namespace

BOOL PowerSetRequest(HANDLE PowerRequestHandle, POWER_REQUEST_TYPE RequestType) {
    auto request = requestFor(PowerRequestHandle, RequestType, ERROR_NOT_SUPPORTED);
    return request ? request->set() : FALSE;
}

BOOL PowerClearRequest(HANDLE PowerRequestHandle, POWER_REQUEST_TYPE RequestType) {
    // Other kinds can never have been set, so clearing one gets the error for "not set" rather
    // than ERROR_NOT_SUPPORTED.
    auto request = requestFor(PowerRequestHandle, RequestType, ERROR_INVALID_PARAMETER);
    return request ? request->clear() : FALSE;
}
