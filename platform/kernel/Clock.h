// The one clock behind all of the platform's time: Sleep, GetTickCount and the window
// timers. Tests install a ManualClock and advance it; everything that waits on time
// wakes when the clock changes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

using Millis = std::uint64_t;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the clock started.
    virtual Millis now() const = 0;
    // The real instant at which this clock will read `at`, or nothing when only an
    // explicit change of the clock (a test advancing it) can get it there.
    virtual std::optional<std::chrono::steady_clock::time_point> realTimeAt(Millis at) const = 0;
};

// Real time, from the monotonic clock.
class SteadyClock final : public Clock {
public:
    SteadyClock();
    Millis now() const override;
    std::optional<std::chrono::steady_clock::time_point> realTimeAt(Millis at) const override;

private:
    std::chrono::steady_clock::time_point m_start;
};

// Time that moves only when a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Millis start = 0) : m_now(start) {}
    Millis now() const override;
    std::optional<std::chrono::steady_clock::time_point> realTimeAt(Millis) const override {
        return std::nullopt;
    }
    void advance(Millis delta);
    void set(Millis at);

private:
    mutable std::mutex m_mutex;
    Millis m_now;
};

// The clock in force. Never null: a SteadyClock until a test installs another.
std::shared_ptr<Clock> currentClock();
// Installs `clock` (nullptr puts a fresh SteadyClock back) and wakes every waiter.
void installClock(std::shared_ptr<Clock> clock);

// Installs a clock for the lifetime of a scope, then restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<Clock> m_previous;
};

// Tells every ClockWaiter that the time has changed. Called by ManualClock and by
// installClock; must not be called while holding a ClockWaiter's mutex.
void notifyClockChanged();

// For waits of their own: `listener` is called (on any thread, under a lock of the
// clock's) whenever the clock changes, until it is removed.
std::uint64_t addClockListener(std::function<void()> listener);
void removeClockListener(std::uint64_t id);

// Something that blocks until a condition holds or a time on the current clock has
// come, and wakes when the clock changes or when another thread calls wake().
// The condition is evaluated under mutex(); state it reads must change under that
// mutex too (or be followed by wake()), so no wake-up is lost.
class ClockWaiter {
public:
    ClockWaiter();
    ~ClockWaiter();
    ClockWaiter(const ClockWaiter&) = delete;
    ClockWaiter& operator=(const ClockWaiter&) = delete;

    std::mutex& mutex() { return m_mutex; }
    // Wakes a waiting thread so it checks its condition again.
    void wake();
    // Same, for a caller that already holds mutex().
    void wakeLocked() { m_cv.notify_all(); }

    // Blocks until `ready()` is true (returns true) or the clock reaches `deadline`
    // (returns false). `lock` must hold mutex().
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::optional<Millis> deadline,
                   const std::function<bool()>& ready);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_listenerId = 0;
};

} // namespace platform
