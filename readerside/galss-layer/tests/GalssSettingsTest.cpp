// galinw32.dll read directly: galss.ini as people and the private-profile functions write it.
#include "SharedObject.h"
#include "galss/LayerFiles.h"
#include "galss/Pieces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test writes a galss.ini into a fresh temporary directory and has the settings library,
// loaded at run time, parse it into a LayerSettings. SetUp makes the directory and fetches the
// library's function table, and read() joins writing and parsing in one step. The device folder
// variable is cleared in both SetUp and TearDown, because it overrides the file and belongs to the
// whole process.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "galin-XXXXXX").string();
        // mkdtemp fills in the X's inside pattern itself, so dir can take the finished name only
        // after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::string error;
        library =
            galss::SharedObject::load((fs::path(READERSIDE_BIN_DIR) / galss::kSettingsFile).string(), error);
        const auto entry =
            reinterpret_cast<const galss::SettingsInterface* (*)()>(library.symbol("galssSettingsInterface"));
        ASSERT_NE(entry, nullptr) << error;
        api = entry();
        ::unsetenv(galss::kDeviceFolderVariable);
    }
    void TearDown() override {
        ::unsetenv(galss::kDeviceFolderVariable);
        fs::remove_all(dir);
    }

    galss::Status read(const std::string& text, galss::LayerSettings& settings, std::string& error) {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the library opens it. Binary mode keeps the \r\n of a case as given, and a second call
        // replaces the first text.
        std::ofstream(fs::path(dir) / galss::kIniFile, std::ios::binary) << text;
        return api->read(dir, settings, error);
    }

    std::string dir;
    // api's functions live in this library, so it is held for as long as the fixture.
    galss::SharedObject library;
    const galss::SettingsInterface* api = nullptr;
};

TEST_F(SettingsFile, ReadsTheChannelWhateverTheCaseLineEndsAndCommentsOfTheFile) {
    const struct {
        const char* text;
        int port;
        int baud;
        const char* folder;
    } cases[] = {
        {"[CANAL1]\nIndex=3\nCaracteristiques=19200,1,8,0,0\n", 3, 19200, ""},
        {"; comment\r\n[canal1]\r\nindex = 2\r\nCARACTERISTIQUES = 9600,1,8,0,0\r\n", 2, 9600, ""},
        {"[CANAL1]\nIndex=\"5\"\nCaracteristiques=9600, 2, 7, 2, 1\n[GALSS]\nPeripheriques=/tmp/ports\n", 5,
         9600, "/tmp/ports"},
        // The first of a key wins, as with the private-profile functions.
        {"[CANAL1]\nIndex=1\nIndex=4\nCaracteristiques=4800,1,8,0,0\n[CANAL2]\nIndex=2\n", 1, 4800, ""},
    };
    for (const auto& c : cases) {
        // Fresh for each case: the "/tmp/ports" of the third must not stand in for the empty
        // folder expected of the fourth.
        galss::LayerSettings settings;
        std::string error;
        ASSERT_EQ(read(c.text, settings, error), galss::Status::Ok) << c.text << error;
        EXPECT_EQ(settings.port, c.port) << c.text;
        EXPECT_EQ(settings.line.baud, c.baud) << c.text;
        EXPECT_EQ(settings.deviceFolder, c.folder) << c.text;
    }
}

TEST_F(SettingsFile, TheEnvironmentPointsPortsAtAFolderOverTheFile) {
    ::setenv(galss::kDeviceFolderVariable, "/run/emulated", 1);
    galss::LayerSettings settings;
    std::string error;
    ASSERT_EQ(read("[GALSS]\nPeripheriques=/tmp/ports\n[CANAL1]\nIndex=1\nCaracteristiques=9600,1,8,0,0\n",
                   settings, error),
              galss::Status::Ok);
    EXPECT_EQ(settings.deviceFolder, "/run/emulated");
}

TEST_F(SettingsFile, AMissingFileIsAnIncompleteLayerAndAMissingKeyBadSettings) {
    galss::LayerSettings settings;
    std::string error;
    // Calls the library directly, before read() has created any galss.ini in dir.
    EXPECT_EQ(api->read(dir, settings, error), galss::Status::LayerIncomplete);
    EXPECT_EQ(read("[CANAL1]\nIndex=1\n", settings, error), galss::Status::BadSettings);
    EXPECT_NE(error.find("Caracteristiques"), std::string::npos);
    // Both channel keys are present here, so only the negative ArretInactif can cause the refusal.
    EXPECT_EQ(
        read("[GALSS]\nArretInactif=-1\n[CANAL1]\nIndex=1\nCaracteristiques=9600,1,8,0,0\n", settings, error),
        galss::Status::BadSettings);
}

} // namespace
