/*
 * Runs waits through ClockWaiter against the clock in force, which ScopedClock swaps for a
 * ManualClock that the test moves by hand. One wait ends at its deadline, one by a wake once its
 * condition holds, and the last runs out on the default clock in real time. Waits start with the
 * waiter's own mutex held.
 */
#include "kernel/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;

TEST(Clock, ManualClockWakesAWaiterWhenItsDeadlineComes) {
    auto manual = std::make_shared<ManualClock>(1000);
    ScopedClock scoped(manual);
    ClockWaiter waiter;
    std::atomic<bool> done = false;
    std::thread sleeper([&] {
        std::unique_lock lock(waiter.mutex());
        bool ready = waiter.waitUntil(lock, 1500, [] { return false; });
        EXPECT_FALSE(ready);
        done = true;
    });
    // The deadline is absolute, so it does not matter whether the sleeper is already waiting: 1000
    // + 499 = 1499 is short of 1500 in both cases.
    manual->advance(499);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done);
    manual->advance(1);
    sleeper.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(manual->now(), 1500u);
}

TEST(Clock, WakeEndsAWaitWhoseConditionNowHolds) {
    ScopedClock scoped(std::make_shared<ManualClock>());
    ClockWaiter waiter;
    bool flag = false;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        {
            std::lock_guard lock(waiter.mutex());
            flag = true;
        }
        waiter.wake();
    });
    std::unique_lock lock(waiter.mutex());
    EXPECT_TRUE(waiter.waitUntil(lock, std::nullopt, [&] { return flag; }));
    // The setter may still be inside wake here, so the mutex is let go before the join.
    lock.unlock();
    setter.join();
}

TEST(Clock, ScopedClockRestoresThePreviousClock) {
    auto before = currentClock();
    {
        ScopedClock scoped(std::make_shared<ManualClock>(42));
        EXPECT_EQ(currentClock()->now(), 42u);
    }
    EXPECT_EQ(currentClock(), before);
}

TEST(Clock, SteadyClockWaitEndsOnRealTime) {
    ClockWaiter waiter;
    auto clock = currentClock();
    auto start = clock->now();
    std::unique_lock lock(waiter.mutex());
    EXPECT_FALSE(waiter.waitUntil(lock, start + 30, [] { return false; }));
    EXPECT_GE(clock->now(), start + 30);
}
