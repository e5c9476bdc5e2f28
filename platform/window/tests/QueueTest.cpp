// Queue order, timers under the manual clock, blocking waits, and posting from many
// threads.
#include "window/tests/WindowFixture.h"

#include "draw/Gdi.h"
#include "window/Display.h"
#include "window/Paint.h"
#include "window/Timers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace wintest;

namespace {

constexpr UINT kPing = WM_USER + 1;

class QueueTest : public WindowTest {};

std::vector<UINT> drain() {
    std::vector<UINT> order;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        DispatchMessage(&msg);
    }
    return order;
}

} // namespace

TEST_F(QueueTest, PostedThenInputThenPaintThenTimer) {
    HWND w = makeWindow();
    drain();
    SetTimer(w, 7, 100, nullptr);
    m_clock->advance(100);
    InvalidateRect(w, nullptr, TRUE);
    platform::windowInputSink().mouseMove(w, {5, 5}, 0);
    PostMessage(w, kPing, 0, 0);

    std::vector<UINT> order = drain();
    EXPECT_EQ(order, (std::vector<UINT>{kPing, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}));
}

TEST_F(QueueTest, PeekWithoutRemovingLeavesTheMessage) {
    HWND w = makeWindow();
    drain();
    PostMessage(w, kPing, 1, 2);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kPing);
    EXPECT_EQ(msg.lParam, 2);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Ticks keep the phase of SetTimer however the clock moves: the k-th tick comes at
// the first moment the clock reaches start + k * period, for ten thousand ticks.
TEST_F(QueueTest, PeriodicTimerHasNoDrift) {
    HWND w = makeWindow();
    drain();
    const platform::Millis start = m_clock->now();
    const platform::Millis period = 75, step = 7;
    SetTimer(w, 1, static_cast<UINT>(period), nullptr);
    int ticks = 0;
    int late = 0;
    while (ticks < 10000) {
        m_clock->advance(step);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_TIMER)
                continue;
            ++ticks;
            platform::Millis due = start + static_cast<platform::Millis>(ticks) * period;
            if (m_clock->now() < due || m_clock->now() >= due + step)
                ++late;
        }
    }
    EXPECT_EQ(late, 0);
    EXPECT_LT(m_clock->now(), start + 10000 * period + step);
}

TEST_F(QueueTest, TimerThatFellBehindGivesOneMessage) {
    HWND w = makeWindow();
    drain();
    SetTimer(w, 3, 100, nullptr);
    m_clock->advance(1050); // ten periods missed
    auto order = drain();
    EXPECT_EQ(std::count(order.begin(), order.end(), WM_TIMER), 1);
    // The phase holds: the next tick is due at 1100 after start, not 100 after now.
    m_clock->advance(49);
    EXPECT_EQ(drain().size(), 0u);
    m_clock->advance(1);
    EXPECT_EQ(drain(), std::vector<UINT>{WM_TIMER});
}

namespace {
int g_callbackTicks = 0;
void countTick(HWND, UINT, UINT_PTR, DWORD) {
    ++g_callbackTicks;
}
} // namespace

TEST_F(QueueTest, TimersPerWindowAndIdentifierWithCallbacksAndRearm) {
    HWND a = makeWindow();
    HWND b = makeWindow();
    drain();
    g_callbackTicks = 0;
    SetTimer(a, 1, 100, &countTick);
    SetTimer(b, 1, 100, nullptr); // same identifier, other window: another timer
    m_clock->advance(60);
    SetTimer(a, 1, 100, &countTick); // re-armed: its phase starts again
    m_clock->advance(40);
    drain();
    EXPECT_EQ(g_callbackTicks, 0);
    EXPECT_EQ(count(b, WM_TIMER), 1);
    m_clock->advance(60);
    drain();
    EXPECT_EQ(g_callbackTicks, 1);
    EXPECT_EQ(count(a, WM_TIMER), 0) << "a callback timer does not reach the window procedure";

    EXPECT_TRUE(KillTimer(a, 1));
    EXPECT_FALSE(KillTimer(a, 1));
    m_clock->advance(500);
    drain();
    EXPECT_EQ(g_callbackTicks, 1);
}

TEST_F(QueueTest, GetMessageSleepsUntilTheClockBringsATimer) {
    HWND w = makeWindow();
    drain();
    SetTimer(w, 1, 1000, nullptr);
    std::thread advancer([clock = m_clock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        clock->advance(1000);
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    advancer.join();
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, w);
}

TEST_F(QueueTest, GetMessageWakesForAPostFromAnotherThreadAndEndsOnQuit) {
    HWND w = makeWindow();
    drain();
    std::thread poster([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(w, kPing, 5, 0);
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    poster.join();
    EXPECT_EQ(msg.message, kPing);
    PostQuitMessage(3);
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(QueueTest, EightThreadsPostTenThousandMessagesEachAndNoneIsLost) {
    HWND w = makeWindow();
    drain();
    constexpr int kThreads = 8, kEach = 10000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([w, t] {
            for (int i = 0; i < kEach; ++i)
                PostMessage(w, kPing, static_cast<WPARAM>(t), i);
        });
    std::map<WPARAM, LPARAM> next;
    int got = 0, outOfOrder = 0;
    MSG msg;
    while (got < kThreads * kEach && GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message != kPing)
            continue;
        outOfOrder += msg.lParam == next[msg.wParam] ? 0 : 1;
        next[msg.wParam] = msg.lParam + 1;
        ++got;
    }
    for (auto& p : posters)
        p.join();
    EXPECT_EQ(got, kThreads * kEach);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, kPing, kPing, PM_REMOVE));
}

TEST_F(QueueTest, SendMessageFromAnotherThreadRunsOnTheWindowThread) {
    HWND w = makeWindow();
    drain();
    SetWindowText(w, "window thread");
    std::string seen;
    std::thread sender([w, &seen] {
        char buffer[64] = {};
        SendMessage(w, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
        seen = buffer;
        PostMessage(w, kPing, 0, 0);
    });
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) && msg.message != kPing)
        DispatchMessage(&msg);
    sender.join();
    EXPECT_EQ(seen, "window thread");
}

TEST_F(QueueTest, WaitMessageReturnsWhenSomethingArrives) {
    HWND w = makeWindow();
    drain();
    std::thread poster([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(w, kPing, 0, 0);
    });
    WaitMessage();
    poster.join();
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kPing);
}

// A wait that follows a look at an empty queue sleeps without looking again, so what the
// thread itself did in between must still end it or reach the display: an invalidation,
// a hidden invalid window shown through its style, a timer that came due, a message
// posted to itself, and pixels drawn. A helper thread ends a wait that would hang.
TEST_F(QueueTest, AWaitRightAfterAnEmptyLookStillSeesWhatTheThreadDidMeanwhile) {
    struct Case {
        const char* name;
        UINT expected; // the first message after the wait; 0 for the drawing case
    } cases[] = {{"invalidated", WM_PAINT},
                 {"shown through its style", WM_PAINT},
                 {"timer due", WM_TIMER},
                 {"posted to itself", kPing},
                 {"drawn on", 0}};
    auto* backend = new platform::HeadlessBackend;
    platform::installBackend(std::unique_ptr<platform::Backend>(backend));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = makeWindow();
        HWND hidden = makeWindow(WS_POPUP);
        drain();
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::atomic<int> presentsWhenEnded{-1};
        std::thread rescuer([&] {
            std::unique_lock lock(mutex);
            done.wait_for(lock, std::chrono::milliseconds(c.expected ? 3000 : 100), [&] { return finished; });
            presentsWhenEnded = backend->windows()[w].presents;
            if (!finished)
                PostMessage(w, kPing + 1, 0, 0);
        });
        const int presentsBefore = backend->windows()[w].presents;
        if (c.expected == WM_PAINT && std::string(c.name) == "invalidated") {
            InvalidateRect(w, nullptr, TRUE);
        } else if (c.expected == WM_PAINT) {
            InvalidateRect(hidden, nullptr, TRUE);
            drain(); // hidden: nothing to paint, the queue is found idle
            SetWindowLongPtr(hidden, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        } else if (c.expected == WM_TIMER) {
            SetTimer(w, 3, 50, nullptr);
            drain();
            m_clock->advance(50);
        } else if (c.expected == kPing) {
            PostMessage(w, kPing, 0, 0);
        } else {
            HDC dc = GetDC(w);
            RECT r{0, 0, 10, 10};
            FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            ReleaseDC(w, dc);
        }
        WaitMessage();
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
        rescuer.join();
        MSG msg{};
        if (c.expected) {
            ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
            EXPECT_EQ(msg.message, c.expected);
        } else {
            EXPECT_GT(presentsWhenEnded.load(), presentsBefore)
                << "drawn pixels shown before the wait sleeps";
        }
        KillTimer(w, 3);
        DestroyWindow(hidden);
        DestroyWindow(w);
        drain();
    }
}

// Two timers due a few milliseconds apart come on one wake-up: when the first is taken,
// the second is already due. (A machine slow to wake can only make both due sooner.)
TEST_F(QueueTest, TimersDueAFewMillisecondsApartComeOnOneWakeUp) {
    platform::ScopedClock realClock{std::make_shared<platform::SteadyClock>()};
    HWND w = makeWindow();
    drain();
    // Due 2 ms apart, give or take the time between the two calls, which must stay short.
    for (;;) {
        const platform::Millis before = platform::currentClock()->now();
        SetTimer(w, 1, 40, nullptr);
        SetTimer(w, 2, 42, nullptr);
        if (platform::currentClock()->now() - before <= 2)
            break;
    }
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        << "the second timer needed a wake-up of its own";
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 2u);
    KillTimer(w, 1);
    KillTimer(w, 2);
}
