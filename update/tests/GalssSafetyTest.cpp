// The PC's GALSS set on an unlucky or hostile PC: files that cannot be saved, a backup
// folder somebody else controls, FIFOs and devices in the set's place, a nearly full
// disk. Each case plays the whole procedure and shows the Windows directory as it began.
#include "ToolFixture.h"

#include "kernel/testing/KernelSeams.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sched.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace tooltest;

namespace {

const std::string PC_INI = "[CANAL1]\r\nIndex=1\r\nCaracteristiques=9600,1,8,0,0\r\n";

class GalssSafetyTest : public TempWindowsTest {
protected:
    void InstallPcSet() {
        InstallPcFiles({0, 1, 2, 3, 4, 5});
        WriteText(m_win / "galss.ini", PC_INI);
    }
    static std::string BoxTexts(const FakeDialog& dlg) {
        std::string all;
        for (const BoxShown& box : dlg.boxes)
            all += box.text + "\n--\n";
        return all;
    }
    // The whole procedure with a reader that never answers; fails the test instead of
    // hanging should anything block on a FIFO.
    bool RunWithoutReader(FakeDialog& dlg, const std::vector<fs::path>& fifos = {}) {
        auto run = std::async(std::launch::async, [&] { return dlg.Run(TARGET_VERSION_300); });
        if (run.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
            for (const fs::path& fifo : fifos) // lets a blocked open return
                ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the procedure blocked";
        }
        return run.get();
    }
};

// A present file that cannot be saved: nothing of the set is replaced, galss.ini keeps
// the PC's own channel, the box names the file and the reason, the program ends.
TEST_F(GalssSafetyTest, FileThatCannotBeSavedStopsBeforeTheSetChanges) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& win)> arrange;
        const char* faultPath; // a write fault on targets holding this, or null
        std::string expected;
    };
    const Case cases[] = {
        {"backup folder refuses writes", [](const fs::path&) {}, "TMPSVTMP/",
         "Impossible de sauvegarder le fichier galclw32.dll du dossier Windows : accès refusé."},
        {"a folder in place of a set file",
         [](const fs::path& win) {
             fs::remove(win / "galssw32.dll");
             fs::create_directory(win / "galssw32.dll");
         },
         nullptr,
         "Le fichier galssw32.dll du dossier Windows ne peut pas être sauvegardé : ce n'est pas un fichier "
         "ordinaire."},
        {"a folder in place of the saved copy",
         [](const fs::path& win) {
             fs::create_directories(win / "TMPSVTMP" / "galss.ini");
             fs::permissions(win / "TMPSVTMP", fs::perms::owner_all);
         },
         nullptr,
         "Impossible de sauvegarder le fichier galss.ini du dossier Windows : un fichier de ce nom existe"},
        {"a dangling link in place of a set file",
         [](const fs::path& win) {
             fs::remove(win / "pssinw32.dll");
             fs::create_symlink(win / "gone.dll", win / "pssinw32.dll");
         },
         nullptr,
         "Le fichier pssinw32.dll du dossier Windows ne peut pas être sauvegardé : c'est un lien vers un "
         "fichier qui n'existe pas."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_win);
        fs::create_directories(m_win);
        InstallPcSet();
        c.arrange(m_win);
        const auto before = FolderSnapshot(m_win);
        FakeDialog dlg;
        std::optional<platform::ScopedWriteFault> fault;
        if (c.faultPath)
            fault.emplace(EACCES, 0, c.faultPath);

        EXPECT_TRUE(RunWithoutReader(dlg));
        fault.reset();
        ASSERT_FALSE(dlg.boxes.empty());
        const std::string& first = dlg.boxes[1].text; // after the no-reader advice
        EXPECT_EQ(first.rfind(c.expected, 0), 0u) << BoxTexts(dlg);
        EXPECT_NE(first.find("n'a pas été modifiée"), std::string::npos);
        EXPECT_NE(dlg.log.find(c.expected), std::string::npos) << dlg.log;
        EXPECT_EQ(dlg.probeModes.size(), 2u) << "no port search on a set that is not saved";
        EXPECT_EQ(dlg.events.back(), "end");
        EXPECT_EQ(FolderSnapshot(m_win), before);
        EXPECT_EQ(ReadText(m_win / "galss.ini"), PC_INI);
    }
}

// A backup folder that is a link, another user's, or open to others is never used: what
// was planted there stays there, and the PC's set stays as it is.
TEST_F(GalssSafetyTest, BackupFolderSomebodyElseControlsIsNeverUsed) {
    struct Case {
        const char* name;
        std::function<bool(const fs::path& win, const fs::path& planted)> arrange;
        std::string reason;
    };
    const Case cases[] = {
        {"a symbolic link",
         [](const fs::path& win, const fs::path& planted) {
             fs::create_directory_symlink(planted, win / "TMPSVTMP");
             return true;
         },
         "c'est un lien symbolique, pas un vrai dossier"},
        {"another user's folder",
         [](const fs::path& win, const fs::path& planted) {
             fs::copy(planted, win / "TMPSVTMP");
             fs::permissions(win / "TMPSVTMP", fs::perms::owner_all);
             return ::chown((win / "TMPSVTMP").c_str(), 4242, 4242) == 0;
         },
         "il appartient à un autre utilisateur"},
        {"a folder everyone may write",
         [](const fs::path& win, const fs::path& planted) {
             fs::copy(planted, win / "TMPSVTMP");
             fs::permissions(win / "TMPSVTMP", fs::perms::all);
             return true;
         },
         "d'autres utilisateurs peuvent y écrire"},
        {"a file",
         [](const fs::path& win, const fs::path&) {
             WriteText(win / "TMPSVTMP", "not a folder");
             return true;
         },
         "ce n'est pas un dossier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_root / "scene");
        const fs::path win = m_root / "scene" / "windows";
        const fs::path planted = m_root / "scene" / "planted";
        setenv("WINDIR", win.c_str(), 1);
        WriteText(planted / "galsvw32.exe", "planted server");
        WriteText(planted / "galss.ini", "planted ini");
        for (int i = 0; i < GALSS_FILE_COUNT; ++i)
            WriteText(win / GalssFileSet[i], std::string("pc ") + GalssFileSet[i]);
        if (!c.arrange(win, planted)) {
            ADD_FAILURE() << "cannot give the folder to another user (needs root)";
            continue;
        }
        const auto before = FolderSnapshot(m_root / "scene");
        FakeDialog dlg;

        EXPECT_TRUE(RunWithoutReader(dlg));
        EXPECT_NE(dlg.log.find("n'est pas utilisé : " + c.reason), std::string::npos) << dlg.log;
        ASSERT_GE(dlg.boxes.size(), 2u);
        EXPECT_NE(dlg.boxes[1].text.find("n'est pas sûr : " + c.reason), std::string::npos) << BoxTexts(dlg);
        EXPECT_EQ(dlg.probeModes.size(), 2u);
        EXPECT_EQ(FolderSnapshot(m_root / "scene"), before);
    }
}

// In a folder of the user's own, only regular files are taken back: a link or a FIFO
// planted as a saved copy is left aside, and nothing waits on it.
TEST_F(GalssSafetyTest, OnlyRegularSavedFilesAreTakenBack) {
    InstallPcSet();
    fs::create_directory(Backup(), m_win);
    fs::permissions(Backup(), fs::perms::owner_all);
    WriteText(m_root / "planted.exe", "planted server");
    fs::create_symlink(m_root / "planted.exe", Backup() / "galsvw32.exe");
    ASSERT_EQ(::mkfifo((Backup() / "galss.ini").c_str(), 0600), 0);
    WriteText(Backup() / "galclw32.dll", "saved galclw32.dll");
    FakeDialog dlg;

    auto recovery = std::async(std::launch::async, [&] { dlg.RecoverInterruptedBackup(); });
    if (recovery.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
        ::close(::open((Backup() / "galss.ini").c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "the recovery blocked on a FIFO";
    }
    recovery.get();
    EXPECT_EQ(Win(0), "saved galclw32.dll");
    EXPECT_EQ(Win(3), "pc galsvw32.exe");
    EXPECT_EQ(ReadText(m_win / "galss.ini"), PC_INI);
    EXPECT_NE(dlg.log.find("galsvw32.exe du dossier de sauvegarde est laissé de côté : c'est un lien"),
              std::string::npos)
        << dlg.log;
    EXPECT_NE(dlg.log.find("galss.ini du dossier de sauvegarde est laissé de côté : ce n'est pas un fichier"),
              std::string::npos);
}

// A FIFO or a device where a set file should be is present but unusable: the survey
// says so at once, and the set is not replaced around it.
// A root run over the operator's folder: each file comes back with its owner, group and mode
// (set-id bits included), and a link comes back as the link it was, its target untouched.
// Put back at the next start instead, the files keep theirs too; a link is then left aside.
TEST_F(GalssSafetyTest, ARootRunPutsTheSetBackWithItsOwnersModesAndLinks) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give files to another user";
    for (const bool nextStart : {false, true}) {
        SCOPED_TRACE(nextStart ? "put back at the next start" : "put back by the same run");
        fs::remove_all(m_win);
        fs::create_directories(m_win);
        ASSERT_EQ(::chown(m_win.c_str(), 12345, 12345), 0);
        InstallAllPcFiles();
        const struct {
            int index;
            uid_t uid;
            gid_t gid;
            mode_t mode;
        } owned[] = {{0, 12345, 12345, 0640}, {2, 12345, 100, 0664},   {3, 12345, 12345, 04755},
                     {4, 0, 0, 0600},         {5, 12346, 12345, 0444}, {6, 12345, 12345, 0600}};
        for (const auto& o : owned) {
            const fs::path file = m_win / GalssFileSet[o.index];
            ASSERT_EQ(::chown(file.c_str(), o.uid, o.gid), 0);
            ASSERT_EQ(::chmod(file.c_str(), o.mode), 0);
        }
        fs::remove(m_win / GalssFileSet[1]);
        WriteText(m_root / "shared" / GalssFileSet[1], "pc galinw32.dll, shared");
        fs::create_symlink("../shared/galinw32.dll", m_win / GalssFileSet[1]);
        ASSERT_EQ(::lchown((m_win / GalssFileSet[1]).c_str(), 12345, 12345), 0);
        const auto before = FolderSnapshot(m_win);
        const auto shared = FolderSnapshot(m_root / "shared");

        FakeDialog dlg;
        EXPECT_EQ(SurveyGalssFiles(), 0);
        ASSERT_TRUE(dlg.BackupGalssFiles());
        dlg.InstallDefaultGalssFiles();
        EXPECT_EQ(Win(1), "default galinw32.dll");
        if (!nextStart) {
            dlg.RestoreGalssFiles();
            EXPECT_EQ(FolderSnapshot(m_win), before);
            EXPECT_TRUE(dlg.boxes.empty()) << dlg.boxes[0].text;
        } else {
            FakeDialog next;
            next.RecoverInterruptedBackup();
            auto after = FolderSnapshot(m_win);
            auto expected = before;
            expected.erase(GalssFileSet[1]);
            EXPECT_NE(after.erase(GalssFileSet[1]), 0u);
            EXPECT_TRUE(after.erase(std::string("TMPSVTMP/") + GalssFileSet[1]) && after.erase("TMPSVTMP"))
                << "the saved link stays in the backup folder";
            EXPECT_EQ(after, expected);
            EXPECT_NE(next.log.find("galinw32.dll du dossier de sauvegarde est laissé de côté"),
                      std::string::npos)
                << next.log;
        }
        EXPECT_EQ(FolderSnapshot(m_root / "shared"), shared);
    }
}

TEST_F(GalssSafetyTest, FifoOrDeviceInTheSetNeverBlocks) {
    InstallPcSet();
    fs::remove(m_win / "galss.ini");
    ASSERT_EQ(::mkfifo((m_win / "galss.ini").c_str(), 0600), 0);
    fs::remove(m_win / "pssinw32.dll");
    const bool device = ::mknod((m_win / "pssinw32.dll").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (!device)
        WriteText(m_win / "pssinw32.dll", "pc pssinw32.dll"); // no device without root
    const auto before = FolderSnapshot(m_win);
    FakeDialog dlg;

    EXPECT_TRUE(RunWithoutReader(dlg, {m_win / "galss.ini"}));
    EXPECT_EQ(g_galssSurveyed[6].kind, SETFILE_NOT_REGULAR);
    EXPECT_EQ(g_galssPresent[6], 0);
    EXPECT_NE(
        dlg.log.find("Le fichier galss.ini du dossier Windows est inutilisable : ce n'est pas un fichier "
                     "ordinaire.\r\n"),
        std::string::npos)
        << dlg.log;
    if (device) {
        EXPECT_NE(dlg.log.find("Le fichier pssinw32.dll du dossier Windows est inutilisable"),
                  std::string::npos);
    }
    ASSERT_GE(dlg.boxes.size(), 2u);
    EXPECT_NE(dlg.boxes[1].text.find("ne peut pas être sauvegardé : ce n'est pas un fichier ordinaire"),
              std::string::npos);
    EXPECT_EQ(FolderSnapshot(m_win), before);
}

// The Windows directory on a small disk of its own, in a mount namespace of the test's.
class SmallDiskTest : public GalssSafetyTest {
protected:
    void SetUp() override {
        GalssSafetyTest::SetUp();
        m_disk = m_root / "disk";
        fs::create_directories(m_disk);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", m_disk.c_str(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "a tmpfs in a mount namespace needs root";
        m_mounted = true;
        m_win = m_disk / "windows";
        fs::create_directories(m_win);
        setenv("WINDIR", m_win.c_str(), 1);
    }
    void TearDown() override {
        if (m_mounted)
            ::umount2(m_disk.c_str(), MNT_DETACH);
        GalssSafetyTest::TearDown();
    }
    // Fills the disk with a file outside the Windows directory, leaving about `left` bytes.
    void FillLeaving(std::uint64_t left) {
        std::uint64_t free = 0;
        ASSERT_TRUE(FreeBytes(m_disk.string(), free));
        std::ofstream filler(m_disk / "filler", std::ios::binary | std::ios::app);
        const std::string chunk(4096, 'f');
        for (std::uint64_t written = 0; written + left + chunk.size() <= free && filler;
             written += chunk.size())
            filler << chunk;
    }
    fs::path m_disk;
    bool m_mounted = false;
};

TEST_F(SmallDiskTest, DefaultSetThatDoesNotFitIsRefusedBeforeAnythingMoves) {
    // A default set of 2.1 MB against 1.8 MB free.
    for (int i = 0; i < GALSS_FILE_COUNT; ++i)
        WriteText(m_prog / "defaultgalss" / GalssFileSet[i], std::string(300 * 1024, 'd'));
    InstallPcSet();
    FillLeaving(1800 * 1024);
    const auto before = FolderSnapshot(m_win);
    FakeDialog dlg;

    EXPECT_TRUE(RunWithoutReader(dlg));
    ASSERT_GE(dlg.boxes.size(), 2u);
    EXPECT_EQ(dlg.boxes[1].text.rfind("Place insuffisante sur le disque du dossier Windows : ", 0), 0u)
        << BoxTexts(dlg);
    EXPECT_EQ(dlg.probeModes.size(), 2u);
    EXPECT_FALSE(dlg.m_bGalssReplaced);
    EXPECT_EQ(FolderSnapshot(m_win), before);
}

TEST_F(SmallDiskTest, RestoreOnAFullDiskKeepsEachCopyUntilItsFileIsBack) {
    InstallPcSet();
    WriteText(m_win / "galssw32.dll", std::string(600 * 1024, 'p')); // the PC's, larger than the default
    const auto before = FolderSnapshot(m_win);
    FakeDialog dlg;
    SurveyGalssFiles();
    ASSERT_TRUE(dlg.BackupGalssFiles());
    dlg.InstallDefaultGalssFiles();
    FillLeaving(100 * 1024);

    dlg.RestoreGalssFiles();
    EXPECT_EQ(ReadText(Backup() / "galssw32.dll"), std::string(600 * 1024, 'p'))
        << "the saved copy stays until its file is back";
    ASSERT_EQ(dlg.boxes.size(), 1u) << dlg.log;
    EXPECT_NE(dlg.boxes[0].text.find("galssw32.dll : disque plein"), std::string::npos) << dlg.boxes[0].text;
    for (int i : {0, 1, 3, 4, 5})
        EXPECT_EQ(Win(i), std::string("pc ") + GalssFileSet[i]);
    EXPECT_EQ(ReadText(m_win / "galss.ini"), PC_INI);

    // Room again: the next start puts it back.
    fs::remove(m_disk / "filler");
    dlg.RecoverInterruptedBackup();
    EXPECT_EQ(FolderSnapshot(m_win), before);
}

// The disk fills after the room check: the channel cannot be written, during the search
// or after the preparation push. The log and a box say so, no probe runs on settings
// other than the ones logged, and the exit path puts the PC's set back.
TEST_F(SmallDiskTest, AChannelThatCannotBeWrittenEndsTheRunWithTheSetBack) {
    struct Case {
        const char* name;
        std::deque<ReaderResult> probes; // the PC's set twice, then the search
        std::size_t fullAtProbe;         // the disk fills during this probe
        std::vector<FirmwareTarget> pushes;
    };
    const std::vector<Case> cases = {
        {"during the search", {READER_NO_ANSWER, READER_NO_ANSWER, READER_NO_ANSWER}, 3, {}},
        {"after the preparation push",
         {READER_NO_ANSWER, READER_NO_ANSWER, READER_NO_ANSWER, READER_OK},
         4,
         {TARGET_PREPARATION}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_win);
        fs::remove(m_disk / "filler");
        fs::create_directories(m_win);
        InstallPcSet();
        const auto before = FolderSnapshot(m_win);
        FakeDialog dlg;
        dlg.probes = c.probes;
        dlg.onProbe = [&](ProbeMode) {
            if (dlg.probeModes.size() == c.fullAtProbe)
                FillLeaving(0);
        };
        // Room again once the box is shown, as the operator would make it: the restore is
        // another promise (a restore on a full disk keeps its copies).
        dlg.onBox = [&](const BoxShown& box) {
            if (box.text.find("galss.ini") != std::string::npos)
                fs::remove(m_disk / "filler");
        };
        EXPECT_TRUE(RunWithoutReader(dlg));
        const std::string said =
            "Impossible d'écrire le port et la vitesse du lecteur dans galss.ini : disque plein.";
        EXPECT_NE(dlg.log.find(said + "\r\n"), std::string::npos) << dlg.log;
        ASSERT_GE(dlg.boxes.size(), 2u);
        const BoxShown& failure = dlg.boxes[dlg.boxes.size() - 2];
        EXPECT_EQ(failure.text.rfind(said, 0), 0u) << BoxTexts(dlg);
        EXPECT_EQ(failure.type, MB_ICONERROR);
        EXPECT_EQ(dlg.boxes.back().title, "Configuration PC") << "the exit path's notice";
        EXPECT_EQ(dlg.probeModes.size(), c.fullAtProbe) << "a probe ran on settings not written";
        EXPECT_EQ(dlg.pushTargets, c.pushes);
        EXPECT_EQ(dlg.outcome, OUTCOME_CHANNEL_NOT_WRITTEN);
        EXPECT_EQ(FolderSnapshot(m_win), before);
    }
}

} // namespace
