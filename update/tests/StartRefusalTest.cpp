// Before a procedure touches the Windows directory: no directory named, another copy of
// the tool working on it, a missing or read-only one. Each gets its own box naming the
// folder, the window stays idle, and nothing of the directory changes.
#include "ToolFixture.h"

#include <sys/stat.h>

using namespace tooltest;

namespace {

struct Refusal {
    const char* name;
    std::function<void(TempWindowsTest&, const fs::path& win)> arrange;
    const char* textPart;
    bool namesFolder;
};

class StartRefusalTest : public TempWindowsTest {};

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
