// What a wake-up of a window thread allocates once its caches are warm: nothing, for a
// timer tick, an invalidation, a paint and a window context taken and given back. Its
// own program, since it counts every operator new of the thread.
#include "backend/HeadlessBackend.h"
#include "kernel/Clock.h"
#include "window/Display.h"
#include "window/Messages.h"
#include "window/Paint.h"
#include "window/Timers.h"
#include "window/Window.h"

#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr UINT_PTR kTick = 1;

// On each tick: nothing, invalidate a part of the parent, or take a context of the child
// and give it back.
enum class TickWork { Nothing, Invalidate, Context };
TickWork g_work = TickWork::Nothing;
HWND g_child = nullptr;
int g_ticks = 0;
int g_paints = 0;

LRESULT parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kTick) {
        ++g_ticks;
        if (g_work == TickWork::Invalidate) {
            // A part of the parent, over the child: both repaint.
            RECT part{20, 20, 60, 60};
            InvalidateRect(hwnd, &part, TRUE);
        }
        if (g_work == TickWork::Context)
            ReleaseDC(g_child, GetDC(g_child));
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT childProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        ++g_paints;
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND)
        return 1;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void registerClasses() {
    static bool done = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = parentProc;
        wc.lpszClassName = "AllocParent";
        RegisterClass(&wc);
        wc.lpfnWndProc = childProc;
        wc.lpszClassName = "AllocChild";
        RegisterClass(&wc);
        return true;
    }();
    (void)done;
}

// One wake-up as a waiting loop makes it: sleep to the next timer, then take and
// dispatch everything there is.
void wakeUp(platform::ManualClock& clock) {
    clock.advance(75);
    WaitMessage();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

} // namespace

TEST(AllocationTest, AWarmWakeUpAllocatesNothing) {
    platform::installBackend(std::make_unique<platform::HeadlessBackend>());
    auto clock = std::make_shared<platform::ManualClock>(1000);
    platform::ScopedClock scoped(clock);
    registerClasses();
    HWND parent = CreateWindowEx(0, "AllocParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Siblings the invalidation must not walk into, and the child that is drawn.
    for (int i = 0; i < 4; ++i)
        CreateWindowEx(0, "AllocChild", "", WS_CHILD | WS_VISIBLE, 150, i * 40, 100, 30, parent, nullptr,
                       nullptr, nullptr);
    g_child = CreateWindowEx(0, "AllocChild", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 84, 100, parent,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(g_child, nullptr);
    SetTimer(parent, kTick, 75, nullptr);

    for (TickWork work : {TickWork::Nothing, TickWork::Invalidate, TickWork::Context}) {
        SCOPED_TRACE(static_cast<int>(work));
        g_work = work;
        for (int i = 0; i < 5; ++i) // caches warm
            wakeUp(*clock);
        const int ticks = g_ticks, paints = g_paints;
        platform::testing::startCountingAllocations();
        for (int i = 0; i < 20; ++i)
            wakeUp(*clock);
        const long allocations = platform::testing::stopCountingAllocations();
        EXPECT_EQ(g_ticks - ticks, 20);
        if (work == TickWork::Invalidate) {
            EXPECT_EQ(g_paints - paints, 20);
        }
        EXPECT_EQ(allocations, 0);
    }
    DestroyWindow(parent);
}
