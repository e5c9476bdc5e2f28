// Before a procedure touches the Windows directory: no directory named, another copy of
// the tool working on it, a missing or read-only one. Each gets its own box naming the
// folder, the window stays idle, and nothing of the directory changes.
#include "ToolFixture.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace tooltest;

namespace {

// One way to make a start fail: `arrange` spoils a freshly built directory, `textPart` is the
// fragment the box must contain, and `namesFolder` is false only where no directory is known to
// name.
struct Refusal {
    const char* name;
    std::function<void(TempWindowsTest&, const fs::path& win)> arrange;
    const char* textPart;
    bool namesFolder;
};

class StartRefusalTest : public TempWindowsTest {};

// Maps each path under the folder to its content. A folder that is missing or is a plain file
// gives one entry under its own path, so those cases can be compared too. Permissions are not
// recorded.
std::map<std::string, std::string> Image(const fs::path& folder) {
    std::map<std::string, std::string> image;
    if (!fs::is_directory(folder))
        return {{folder.string(), fs::exists(folder) ? ReadText(folder) : "<absent>"}};
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        image[entry.path().string()] = entry.is_regular_file() ? ReadText(entry.path()) : "<folder>";
    return image;
}

TEST_F(StartRefusalTest, EachCauseHasItsBoxAndNothingIsTouched) {
    HANDLE other = nullptr;
    const std::vector<Refusal> cases = {
        {"another copy holds the directory",
         [&](TempWindowsTest&, const fs::path& win) { other = LockFolderA(win.c_str()); },
         "MajLecteur est déjà en cours d'exécution sur le répertoire Windows", true},
        {"missing directory", [](TempWindowsTest&, const fs::path& win) { fs::remove_all(win); },
         "n'existe pas", true},
        {"a file, not a directory",
         [](TempWindowsTest&, const fs::path& win) {
             fs::remove_all(win);
             WriteText(win, "not a folder");
         },
         "n'est pas un répertoire", true},
        {"read-only directory", [](TempWindowsTest&, const fs::path& win) { ::chmod(win.c_str(), 0555); },
         "n'est pas accessible en écriture", true},
        {"no WINDIR and no HOME",
         [](TempWindowsTest&, const fs::path&) {
             unsetenv("WINDIR");
             unsetenv("HOME");
         },
         "ni la variable WINDIR ni la variable HOME", false},
    };
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        if (::geteuid() == 0 && std::string(refusal.name) == "read-only directory")
            continue; // root writes anyway
        fs::remove_all(m_win);
        fs::create_directories(m_win);
        setenv("WINDIR", m_win.c_str(), 1);
        InstallAllPcFiles();
        WriteText(Backup() / GalssFileSet[2], "left by an interrupted run");
        refusal.arrange(*this, m_win);
        const auto before = Image(m_win);

        FakeDialog dlg;
        dlg.probes = {0, 0, 0};
        EXPECT_FALSE(dlg.Run(TARGET_VERSION_300));
        ASSERT_EQ(dlg.boxes.size(), 1u);
        EXPECT_EQ(dlg.boxes[0].type, MB_ICONERROR);
        EXPECT_NE(dlg.boxes[0].text.find(refusal.textPart), std::string::npos) << dlg.boxes[0].text;
        if (refusal.namesFolder) {
            EXPECT_NE(dlg.boxes[0].text.find(m_win.string()), std::string::npos) << dlg.boxes[0].text;
        }
        // Idle again: nothing probed, no file operation, all buttons back.
        EXPECT_TRUE(dlg.probeModes.empty());
        EXPECT_EQ(dlg.buttons, "111");
        EXPECT_EQ(dlg.log, "");
        EXPECT_EQ(Image(m_win), before);

        ::chmod(m_win.c_str(), 0755);
        if (other)
            CloseHandle(other);
        other = nullptr;
        if (!home.empty())
            setenv("HOME", home.c_str(), 1);
    }
}

// A Windows directory others may write, or a folder above it that they may write and that
// is not sticky: refused with its own outcome, naming the folder and the fix, and the
// program there never runs, not even as the stop command when the operator quits.
TEST_F(StartRefusalTest, AWindowsDirectoryOthersMayChangeIsRefusedAndItsProgramNeverRuns) {
    const fs::path above = m_root;
    struct Case {
        const char* name;
        mode_t windows;
        mode_t folderAbove;
        bool refused;
        bool namesWindows; // else the folder above
    } cases[] = {
        {"written by everyone", 0777, 0700, true, true},
        {"written by its group", 0775, 0700, true, true},
        {"sticky and ours", 01777, 0700, true, true},
        {"folder above written by everyone", 0755, 0777, true, false},
        {"folder above written by its group", 0755, 0770, true, false},
        {"folder above sticky", 0755, 01777, false, false},
        {"closed to others", 0755, 0755, false, false},
    };
    const fs::path ran = m_root.parent_path() / (m_root.filename().string() + "-planted-ran");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallAllPcFiles();
        if (c.refused) {
            WriteText(m_win / "galsvw32.exe", "#!/bin/sh\ntouch '" + ran.string() + "'\n");
            ASSERT_EQ(::chmod((m_win / "galsvw32.exe").c_str(), 0755), 0);
        }
        ASSERT_EQ(::chmod(m_win.c_str(), c.windows), 0);
        ASSERT_EQ(::chmod(above.c_str(), c.folderAbove), 0);
        const auto before = Image(m_win);

        FakeDialog dlg;
        dlg.probes = {0, 0, 0};
        dlg.pushes = {0x0400};
        testing::internal::CaptureStderr();
        dlg.Run(TARGET_VERSION_300);
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.refused) {
            const std::string folder = (c.namesWindows ? m_win : above).string();
            ASSERT_EQ(dlg.boxes.size(), 1u);
            EXPECT_NE(dlg.boxes[0].text.find("D'autres utilisateurs peuvent écrire dans"), std::string::npos)
                << dlg.boxes[0].text;
            EXPECT_NE(dlg.boxes[0].text.find("\"" + folder + "\""), std::string::npos) << dlg.boxes[0].text;
            EXPECT_NE(dlg.boxes[0].text.find("(chmod go-w " + folder + ")"), std::string::npos)
                << dlg.boxes[0].text;
            EXPECT_NE(said.find("chmod go-w " + folder), std::string::npos) << said;
            EXPECT_TRUE(dlg.probeModes.empty());
            EXPECT_EQ(dlg.log, "");
            // The operator quits: no stop command from there.
            dlg.boxAnswer = IDYES;
            EXPECT_THROW(dlg.ConfirmQuit(), ProcessEnded);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(fs::exists(ran)) << "the planted program ran";
            EXPECT_EQ(Image(m_win), before);
        } else {
            EXPECT_FALSE(dlg.probeModes.empty()) << "the procedure starts";
            EXPECT_EQ(said.find("D'autres utilisateurs"), std::string::npos) << said;
        }
        ::chmod(above.c_str(), 0700);
        ::chmod(m_win.c_str(), 0755);
        fs::remove(ran);
    }
}

TEST_F(StartRefusalTest, TheHolderStartsAndAnotherCopyLeavesItsServerAlone) {
    InstallAllPcFiles();
    FakeDialog first;
    ASSERT_EQ(first.ClaimWindowsDirectory(), CLAIM_HELD);
    FakeDialog second;
    EXPECT_EQ(second.ClaimWindowsDirectory(), CLAIM_ELSEWHERE);
    // The holder's live backup is not a leftover to recover.
    WriteText(Backup() / GalssFileSet[6], "the holder's saved galss.ini");
    const auto before = Image(m_win);
    second.RecoverInterruptedBackup();
    EXPECT_EQ(Image(m_win), before);
    EXPECT_TRUE(second.events.empty());
    fs::remove_all(Backup());
    // The second one's quit stops no server: the process table's stop is never asked.
    platform::ScopedProcessTable servers({platform::FakeProcess{4242, (m_win / "galsvw32.exe").string()}});
    second.boxAnswer = IDYES;
    try {
        second.ConfirmQuit();
    } catch (const ProcessEnded&) {
    }
    EXPECT_TRUE(servers.terminations().empty());
    // The holder's own procedure runs.
    first.probes = {0, 0, 0};
    EXPECT_TRUE(first.Run(TARGET_VERSION_300));
    EXPECT_EQ(first.probeModes.size(), 3u);
}

} // namespace
