// The flash file: what is saved comes back, and a damaged file is named, not guessed at.
#include "emulator/src/Flash.h"

#include "EmulatorProcess.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace readerside::emulator;
using readerside::protocol::ReaderState;

TEST(Flash, SavedStateComesBack) {
    readerside::emutest::TempFolder folder;
    const std::string path = folder.path() + "/flash";
    EXPECT_FALSE(loadFlash(path).flash);
    EXPECT_TRUE(loadFlash(path).error.empty()); // no file yet: a new reader, not an error
    const FlashState saved{ReaderState::Interrupted, {0, 0}, {2, 10}, 2};
    ASSERT_TRUE(saveFlash(path, saved));
    const auto loaded = loadFlash(path);
    ASSERT_TRUE(loaded.flash);
    EXPECT_EQ(*loaded.flash, saved);
}

TEST(Flash, DamagedFilesAreRefused) {
    readerside::emutest::TempFolder folder;
    const std::string path = folder.path() + "/flash";
    const std::vector<std::string> damaged{
        "",
        "state=prepared\nversion=2.98\nprevious=2.10\n",           // speed missing
        "state=asleep\nversion=2.98\nprevious=2.10\nspeed=1\n",    // unknown state
        "state=prepared\nversion=2.9x\nprevious=2.10\nspeed=1\n",  // bad version
        "state=prepared\nversion=2.98\nprevious=2.10\nspeed=3\n",  // unknown speed
        "state=prepared\nversion=2.100\nprevious=2.10\nspeed=1\n", // minor out of range
    };
    for (const auto& text : damaged) {
        std::ofstream(path, std::ios::trunc) << text;
        const auto loaded = loadFlash(path);
        EXPECT_FALSE(loaded.flash) << text;
        EXPECT_FALSE(loaded.error.empty()) << text;
    }
}
