// The program may end with exit() from inside a message loop while worker threads
// still post to its windows: the process must end cleanly, with the code it gave.
#include "window/tests/WindowFixture.h"

#include "window/MessageBox.h"
#include "window/Timers.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace wintest;

namespace {

[[noreturn]] void exitFromInsideTheLoop() {
    platform::installClock(nullptr);
    platform::installBackend(std::make_unique<platform::HeadlessBackend>());
    HWND window = CreateWindowEx(0, recorderClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    // Workers that never stop posting, and one that asks for a box of its own.
    for (int i = 0; i < 4; ++i)
        std::thread([window] {
            for (;;) {
                PostMessage(window, WM_USER, 0, 0);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }).detach();
    std::thread([] { MessageBox(nullptr, "Rappel", "Avertissement:", MB_OK); }).detach();
    SetTimer(window, 1, 50, [](HWND, UINT, UINT_PTR, DWORD) { std::exit(0); });
    MessageBox(window, "Quitter ?", "Mise à jour 3.00", MB_YESNO);
    std::exit(3);
}

} // namespace

TEST(ExitTest, ExitInsideAModalLoopWithWorkersStillPostingEndsWithItsCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < 10; ++run)
        EXPECT_EXIT(exitFromInsideTheLoop(), ::testing::ExitedWithCode(0), "");
}
