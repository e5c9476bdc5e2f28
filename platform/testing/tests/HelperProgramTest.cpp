// Stopping the programs tests start beside themselves.
#include "testing/HelperProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace platform::testing {
namespace {

namespace fs = std::filesystem;

// A server that misses its first stop signal, as one does whose signal lands between
// its last look and its sleep, still ends when it is told to stop again.
TEST(HelperProgram, StopsAProgramThatMissedTheFirstSignal) {
    std::string folder = (fs::temp_directory_path() / "helper-stop-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const fs::path ready = fs::path(folder) / "ready";
    ProgramOptions options;
    options.stopAgainEvery = std::chrono::milliseconds(50);
    HelperProgram deaf(
        {"sh", "-c", "trap 'trap - TERM' TERM; : > \"$0\"; while :; do sleep 0.02; done", ready.string()},
        options);
    ASSERT_TRUE(deaf.awaitReady([&] { return fs::exists(ready); }, std::chrono::seconds(30)));
    deaf.stop(); // without the second signal, this waits for ever
    EXPECT_FALSE(deaf.started());
    fs::remove_all(folder);
}

} // namespace
} // namespace platform::testing
