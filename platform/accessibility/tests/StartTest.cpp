// When the bridge starts: without a session bus the program gets no thread, no hook and
// no word on its output.
#include "accessibility/Accessibility.h"
#include "backend/HeadlessBackend.h"
#include "window/Display.h"
#include "window/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace platform::accessibility {
namespace {

// On Linux this directory holds one entry for each thread of the process, so counting entries
// counts threads.
std::size_t threadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST(AccessibilityStart, WithoutASessionBusNothingStartsAndNothingIsSaid) {
    // The session bus can be found through its address or through the runtime directory, so both
    // are unset. NO_AT_BRIDGE goes too, so that the missing bus is what keeps the bridge off.
    installBackend(std::make_unique<HeadlessBackend>());
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("NO_AT_BRIDGE");
    // Counted after the backend is in place, so threads it may have started are not blamed on the
    // bridge.
    const std::size_t before = threadCount();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    startFromEnvironment();
    // Creating, showing and destroying a window gives a hook, had one been installed, something to
    // react to while the output is captured.
    HWND window = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ShowWindow(window, SW_SHOW);
    DestroyWindow(window);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(threadCount(), before);
    EXPECT_FALSE(bridgeRunning());
}

} // namespace
} // namespace platform::accessibility
