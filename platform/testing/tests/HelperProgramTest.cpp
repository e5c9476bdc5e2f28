// Stopping the programs tests start beside themselves.
#include "testing/HelperProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace platform::testing {
namespace {

namespace fs = std::filesystem;

// A server that misses its first stop signal, as one does whose signal lands between
// its last look and its sleep, still ends when it is told to stop again.
TEST(HelperProgram, StopsAProgramThatMissedTheFirstSignal) {
    const fs::path ready = fs::temp_directory_path() / ("helper-ready-" + std::to_string(::getpid()));
    fs::remove(ready);
    ProgramOptions options;
    options.stopAgainEvery = std::chrono::milliseconds(50);
    HelperProgram deaf(
        {"sh", "-c", "trap 'trap - TERM' TERM; : > \"$0\"; while :; do sleep 0.02; done", ready.string()},
        options);
    ASSERT_TRUE(deaf.awaitReady([&] { return fs::exists(ready); }, std::chrono::seconds(30)));
    const pid_t pid = deaf.pid();
    deaf.stop(); // without the second signal, this waits for ever
    EXPECT_FALSE(deaf.started());
    EXPECT_NE(::kill(pid, 0), 0); // waited for: gone from the process table
    fs::remove(ready);
}

} // namespace
} // namespace platform::testing
