// The handle table: a handle names one window only, however often places in the table
// are used again, and other threads can post while windows come and go.
#include "window/tests/WindowFixture.h"

#include "kernel/LastError.h"

#include <atomic>
#include <set>
#include <thread>

using namespace wintest;

namespace {

class WindowTableTest : public WindowTest {};

} // namespace

// After many windows made and destroyed, every old handle is refused by each kind of
// call, and no new window got an old handle.
TEST_F(WindowTableTest, AHandleOfADestroyedWindowNeverNamesANewOne) {
    std::set<HWND> gone;
    for (int i = 0; i < 1200; ++i) {
        HWND parent = makeWindow();
        HWND child = makeWindow(WS_CHILD | WS_VISIBLE, parent, 7);
        ASSERT_TRUE(parent && child);
        EXPECT_FALSE(gone.count(parent) || gone.count(child)) << "handle given again at round " << i;
        ASSERT_TRUE(DestroyWindow(parent));
        gone.insert(parent);
        gone.insert(child);
    }
    HWND live = makeWindow();
    ASSERT_TRUE(IsWindow(live));
    for (HWND old : gone) {
        EXPECT_FALSE(IsWindow(old));
        SetLastError(0);
        EXPECT_FALSE(PostMessage(old, WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        EXPECT_EQ(SendMessage(old, WM_USER, 0, 0), 0);
        EXPECT_EQ(GetParent(old), nullptr);
        EXPECT_FALSE(ShowWindow(old, SW_SHOW));
    }
    // Values that were never handles are refused too.
    for (auto value : {std::uintptr_t{1}, std::uintptr_t{0x10010}, std::uintptr_t{0x10013},
                       std::uintptr_t{0xFFFFFFFFFFFFFFF0}})
        EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(value)));
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_NE(msg.message, static_cast<UINT>(WM_USER)) << "a post to a stale handle arrived";
        DispatchMessage(&msg);
    }
}

// A window of one thread is no window of another's for the calls that act on the
// caller's own windows, but it can be posted to from anywhere.
TEST_F(WindowTableTest, AnotherThreadsWindowIsPostedToButNotTouched) {
    HWND mine = makeWindow();
    std::atomic<bool> posted{false}, shown{true};
    std::thread other([&] {
        posted = PostMessage(mine, WM_USER + 1, 5, 6) != FALSE;
        shown = ShowWindow(mine, SW_HIDE) != FALSE || GetParent(mine) != nullptr;
    });
    other.join();
    EXPECT_TRUE(posted);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(IsWindowVisible(mine));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, mine, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
}

// Workers post without pause while the window thread makes and destroys windows: every
// post to the live window arrives exactly once.
TEST_F(WindowTableTest, PostsFromOtherThreadsMeetWindowsComingAndGoing) {
    HWND target = makeWindow();
    std::atomic<int> running{3};
    std::atomic<HWND> churn{nullptr};
    std::atomic<int> delivered{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (PostMessage(target, WM_USER + 2, 0, 0))
                    ++delivered;
                PostMessage(churn.load(), WM_USER + 3, 0, 0);
            }
            --running;
        });
    int taken = 0;
    auto drain = [&] {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_USER + 2)
                ++taken;
            DispatchMessage(&msg);
        }
    };
    while (running > 0) {
        HWND w = makeWindow();
        churn = w;
        DestroyWindow(w);
        drain();
    }
    for (auto& t : posters)
        t.join();
    drain();
    EXPECT_EQ(delivered.load(), 6000);
    EXPECT_EQ(taken, 6000);
}
