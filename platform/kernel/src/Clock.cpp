// The replaceable clock and the waiters that sleep on it.
#include "kernel/Clock.h"

#include <map>

namespace platform {

namespace {

std::mutex g_clockMutex;
// Built on first use, so code that runs before main can already ask for the clock. Callers hold
// g_clockMutex while they use the reference.
std::shared_ptr<Clock>& clockSlot() {
    static std::shared_ptr<Clock> slot = std::make_shared<SteadyClock>();
    return slot;
}

// Listeners are called under this mutex, so removing one waits for a call in progress.
std::mutex g_listenerMutex;
std::map<std::uint64_t, std::function<void()>>& listeners() {
    static std::map<std::uint64_t, std::function<void()>> map;
    return map;
}
std::uint64_t g_nextListenerId = 1;

} // namespace

SteadyClock::SteadyClock() : m_start(std::chrono::steady_clock::now()) {}

Millis SteadyClock::now() const {
    auto elapsed = std::chrono::steady_clock::now() - m_start;
    return static_cast<Millis>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// The inverse of now(): for 250 it gives the moment 250 ms after m_start. now() drops fractions of
// a millisecond, so it reads at least 250 once that moment has come.
std::optional<std::chrono::steady_clock::time_point> SteadyClock::realTimeAt(Millis at) const {
    return m_start + std::chrono::milliseconds(at);
}

Millis ManualClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualClock::advance(Millis delta) {
    {
        std::lock_guard lock(m_mutex);
        m_now += delta;
    }
    // Called with m_mutex released: a waiter reads now() while holding its own mutex, and wake()
    // needs that mutex, so notifying under the lock could deadlock.
    notifyClockChanged();
}

void ManualClock::set(Millis at) {
    {
        std::lock_guard lock(m_mutex);
        m_now = at;
    }
    notifyClockChanged();
}

// The caller shares ownership, so a clock replaced meanwhile lives on until the caller lets go of
// it.
std::shared_ptr<Clock> currentClock() {
    std::lock_guard lock(g_clockMutex);
    return clockSlot();
}

void installClock(std::shared_ptr<Clock> clock) {
    {
        std::lock_guard lock(g_clockMutex);
        // A null clock puts in a fresh SteadyClock, which counts from zero again.
        clockSlot() = clock ? std::move(clock) : std::make_shared<SteadyClock>();
    }
    notifyClockChanged();
}

ScopedClock::ScopedClock(std::shared_ptr<Clock> clock) : m_previous(currentClock()) {
    installClock(std::move(clock));
}

ScopedClock::~ScopedClock() {
    installClock(std::move(m_previous));
}

void notifyClockChanged() {
    // This mutex is not recursive, so a listener must not add or remove listeners or change the
    // clock.
    std::lock_guard lock(g_listenerMutex);
    for (auto& [id, listener] : listeners())
        listener();
}

std::uint64_t addClockListener(std::function<void()> listener) {
    std::lock_guard lock(g_listenerMutex);
    std::uint64_t id = g_nextListenerId++;
    listeners().emplace(id, std::move(listener));
    return id;
}

void removeClockListener(std::uint64_t id) {
    std::lock_guard lock(g_listenerMutex);
    listeners().erase(id);
}

ClockWaiter::ClockWaiter() : m_listenerId(addClockListener([this] { wake(); })) {}

ClockWaiter::~ClockWaiter() {
    removeClockListener(m_listenerId);
}

void ClockWaiter::wake() {
    // Taking the mutex orders this wake-up after any check a waiter is making.
    { std::lock_guard lock(m_mutex); }
    m_cv.notify_all();
}

// ready() is asked before the deadline is checked, so a condition met just in time still gives
// true. With a ManualClock at 100 and a deadline of 150, advance(30) wakes the loop, which sees
// 130 and waits again; advance(20) then makes it return false.
bool ClockWaiter::waitUntil(std::unique_lock<std::mutex>& lock, std::optional<Millis> deadline,
                            const std::function<bool()>& ready) {
    for (;;) {
        if (ready())
            return true;
        auto clock = currentClock();
        if (deadline && clock->now() >= *deadline)
            return false;
        std::optional<std::chrono::steady_clock::time_point> realDeadline;
        if (deadline)
            realDeadline = clock->realTimeAt(*deadline);
        if (realDeadline)
            m_cv.wait_until(lock, *realDeadline);
        else
            m_cv.wait(lock);
    }
}

} // namespace platform
