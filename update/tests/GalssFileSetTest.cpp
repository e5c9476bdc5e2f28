// The GALSS file set through its states: installed, saved, replaced, restored; and the
// guarantees that no file of the PC is ever lost on the way.
#include "ToolFixture.h"

#include "kernel/testing/KernelSeams.h"

using namespace tooltest;

namespace {

// One starting state of the Windows directory. `pcFiles` holds indexes into GalssFileSet and
// `missing` is the count SurveyGalssFiles must return, so the two add up to the seven files of the
// set: {2, 3} leaves 5.
struct SetCase {
    const char* name;
    std::vector<int> pcFiles;
    int missing;
};

// The survey writes its findings to the global g_galssPresent, which outlives a dialog. Each test
// that makes a backup therefore surveys first, or the backup would work from another test's
// findings.
class GalssFileSetTest : public TempWindowsTest {};

TEST_F(GalssFileSetTest, SurveyBackupInstallRestoreRoundTrip) {
    const SetCase cases[] = {
        {"all seven", {0, 1, 2, 3, 4, 5, 6}, 0},
        {"none", {}, 7},
        {"galss.ini missing", {0, 1, 2, 3, 4, 5}, 1},
        {"server and one library", {2, 3}, 5},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, and a restore leaves the PC's files in it. Without this,
        // the seven files of the first case would still be there for "none", which expects 7
        // missing.
        for (int i = 0; i < GALSS_FILE_COUNT; ++i)
            fs::remove(m_win / GalssFileSet[i]);
        InstallPcFiles(c.pcFiles);
        FakeDialog dlg;

        EXPECT_EQ(SurveyGalssFiles(), c.missing);
        // Checked against the case's own list here, so the loops further down can take
        // g_galssPresent as the truth about what the PC had.
        for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
            bool pc = std::find(c.pcFiles.begin(), c.pcFiles.end(), i) != c.pcFiles.end();
            EXPECT_EQ(g_galssPresent[i], pc ? 1 : 0) << GalssFileSet[i];
        }

        dlg.BackupGalssFiles();
        // Holds for "none" too: the flag and the folder say that the set was taken over, even when
        // there was no file to save.
        EXPECT_TRUE(dlg.m_bGalssReplaced);
        EXPECT_TRUE(fs::is_directory(Backup()));
        // Saving moves the files rather than copying them: every name is gone from the Windows
        // directory, and the folder holds just those the survey found.
        for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
            bool pc = g_galssPresent[i] == 1;
            EXPECT_EQ(Win(i), "<absent>") << GalssFileSet[i];
            EXPECT_EQ(fs::exists(Backup() / GalssFileSet[i]), pc) << GalssFileSet[i];
        }

        dlg.InstallDefaultGalssFiles();
        for (int i = 0; i < GALSS_FILE_COUNT; ++i)
            EXPECT_EQ(Win(i), std::string("default ") + GalssFileSet[i]);

        dlg.RestoreGalssFiles();
        // The default set filled all seven names, so the restore must also delete the ones the PC
        // never had: "server and one library" ends with indexes 2 and 3 alone.
        for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
            bool pc = g_galssPresent[i] == 1;
            EXPECT_EQ(Win(i), pc ? std::string("pc ") + GalssFileSet[i] : std::string("<absent>"));
        }
        EXPECT_FALSE(fs::exists(Backup()));
        EXPECT_TRUE(dlg.m_bGalssReplaced) << "the restore leaves the flag to its caller";
        EXPECT_EQ(dlg.log, "");
        // Each operation holds the buttons off while it works and gives them back after.
        EXPECT_EQ(dlg.events, (std::vector<std::string>{"buttons 000", "buttons 111", "buttons 000",
                                                        "buttons 111", "buttons 000", "buttons 111"}));
    }
}

// The ports the PC has linked stay in force while the default set stands in, and the
// PC's galss.ini comes back as it was.
TEST_F(GalssFileSetTest, DefaultSetTakesThePcsPortFolder) {
    // The first case fills an empty key in place; the second finds the PC's key despite case and
    // blanks, and appends the section the default file lacks. In the other three there is no
    // folder to carry, and the default text must come through byte for byte.
    const struct {
        const char* name;
        const char* pcIni; // nullptr: the PC has none
        const char* defaultIni;
        const char* installed; // the default set's galss.ini once in place
    } cases[] = {
        {"a linked folder",
         "; PC\r\n[GALSS]\r\nPeripheriques=/home/u/.local/share/galss/ports\r\n[CANAL1]\r\nIndex=2\r\n",
         "[GALSS]\r\nPeripheriques=\r\nArretInactif=0\r\n[CANAL1]\r\nIndex=1\r\n",
         "[GALSS]\r\nPeripheriques=/home/u/.local/share/galss/"
         "ports\r\nArretInactif=0\r\n[CANAL1]\r\nIndex=1\r\n"},
        {"other case and blanks", "[galss]\nperipheriques = /dev/ports \n", "[CANAL1]\r\nIndex=1\r\n",
         "[CANAL1]\r\nIndex=1\r\n[GALSS]\r\nPeripheriques=/dev/ports\r\n"},
        {"no folder named", "[GALSS]\r\nPeripheriques=\r\n", "default galss.ini", "default galss.ini"},
        {"key only in another section", "[CANAL1]\r\nPeripheriques=/x\r\n", "default galss.ini",
         "default galss.ini"},
        {"no galss.ini on the PC", nullptr, "default galss.ini", "default galss.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < GALSS_FILE_COUNT; ++i)
            fs::remove(m_win / GalssFileSet[i]);
        // Index 6, galss.ini, is left out: the case writes its own text there, or none when
        // `pcIni` is null.
        InstallPcFiles({0, 1, 2, 3, 4, 5});
        if (c.pcIni)
            WriteText(m_win / "galss.ini", c.pcIni);
        WriteText(m_prog / "defaultgalss" / "galss.ini", c.defaultIni);
        FakeDialog dlg;
        SurveyGalssFiles();
        ASSERT_TRUE(dlg.BackupGalssFiles());
        dlg.InstallDefaultGalssFiles();
        EXPECT_EQ(Win(6), c.installed);
        // The folder goes into the installed copy only. Written into the program's own default
        // file, one PC's port folder would turn up in later installations.
        EXPECT_EQ(ReadText(m_prog / "defaultgalss" / "galss.ini"), c.defaultIni);
        if (c.pcIni) {
            EXPECT_EQ(ReadText(Backup() / "galss.ini"), c.pcIni);
        }
        dlg.RestoreGalssFiles();
        EXPECT_EQ(Win(6), c.pcIni ? c.pcIni : "<absent>");
        EXPECT_EQ(dlg.log, "");
    }
}

TEST_F(GalssFileSetTest, SavedCopyFromAnEarlierRunIsNeverOverwritten) {
    InstallAllPcFiles();
    WriteText(Backup() / "galssw32.dll", "older pc galssw32.dll");
    // A backup folder that other users may write to is refused as a whole. Owner-only rights make
    // sure the failure comes from the name already taken, whatever the umask.
    fs::permissions(Backup(), fs::perms::owner_all);
    FakeDialog dlg;
    SurveyGalssFiles();

    EXPECT_FALSE(dlg.BackupGalssFiles()) << "the set is not replaced around a file it could not save";
    EXPECT_EQ(ReadText(Backup() / "galssw32.dll"), "older pc galssw32.dll");
    EXPECT_EQ(Win(2), "pc galssw32.dll") << "a file that could not be saved stays where it is";
    EXPECT_EQ(dlg.log, "Impossible de sauvegarder le fichier galssw32.dll du dossier Windows : un fichier de "
                       "ce nom existe déjà.\r\n");
    ASSERT_EQ(dlg.boxes.size(), 1u);
    EXPECT_EQ(dlg.boxes[0].type, MB_ICONERROR);

    // What the exit path does next: the two files already moved come back.
    dlg.RestoreGalssFiles();
    for (int i = 0; i < GALSS_FILE_COUNT; ++i)
        EXPECT_EQ(Win(i), std::string("pc ") + GalssFileSet[i]);
    // The restore must not take this copy for one of its own: index 2 never left the Windows
    // directory, and the older content would replace the current file.
    EXPECT_EQ(ReadText(Backup() / "galssw32.dll"), "older pc galssw32.dll");
}

TEST_F(GalssFileSetTest, FailedBackupCopyLeavesTheFileInPlace) {
    InstallAllPcFiles();
    FakeDialog dlg;
    SurveyGalssFiles();
    {
        // Limited to the saved copy of galss.ini, the last of the set, so the six files before it
        // have already moved when the backup fails. The fault ends with the block, leaving the
        // restore free to write.
        platform::ScopedWriteFault diskFull(ENOSPC, 0, "TMPSVTMP/galss.ini");
        EXPECT_FALSE(dlg.BackupGalssFiles());
    }
    EXPECT_EQ(Win(6), "pc galss.ini");
    // A partial copy left here would look like a saved file to a later recovery, which would put
    // it over the good one.
    EXPECT_FALSE(fs::exists(Backup() / "galss.ini"));
    EXPECT_EQ(dlg.log,
              "Impossible de sauvegarder le fichier galss.ini du dossier Windows : disque plein.\r\n");

    dlg.RestoreGalssFiles();
    for (int i = 0; i < GALSS_FILE_COUNT; ++i)
        EXPECT_EQ(Win(i), std::string("pc ") + GalssFileSet[i]);
    EXPECT_FALSE(fs::exists(Backup()));
}

TEST_F(GalssFileSetTest, FailedRestoreKeepsTheSavedCopyUntilTheNextStart) {
    InstallAllPcFiles();
    FakeDialog dlg;
    SurveyGalssFiles();
    dlg.BackupGalssFiles();
    dlg.InstallDefaultGalssFiles();
    {
        // Matches galss.ini directly under the Windows directory; the saved copy's path has
        // TMPSVTMP in between and is not hit.
        platform::ScopedWriteFault diskFull(ENOSPC, 0, "windows/galss.ini");
        dlg.RestoreGalssFiles();
    }
    EXPECT_EQ(ReadText(Backup() / "galss.ini"), "pc galss.ini");
    EXPECT_EQ(dlg.log, "Impossible de remettre en place le fichier galss.ini\r\n");
    ASSERT_EQ(dlg.boxes.size(), 1u) << "a failed restore is shown, not only logged";
    EXPECT_NE(dlg.boxes[0].text.find("galss.ini : disque plein"), std::string::npos) << dlg.boxes[0].text;
    // One file that fails does not stop the others from coming back.
    EXPECT_EQ(Win(0), "pc galclw32.dll");

    // The failed restore has already logged the name galss.ini; with that line still there, the
    // last check would pass without the recovery logging anything.
    dlg.log.clear();
    dlg.RecoverInterruptedBackup();
    EXPECT_EQ(Win(6), "pc galss.ini");
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_NE(dlg.log.find("galss.ini"), std::string::npos);
}

TEST_F(GalssFileSetTest, InterruptedRunIsRecoveredFromTheBackupFolder) {
    // Power cut while the default set was in place: the PC's files wait in TMPSVTMP.
    for (int i = 0; i < GALSS_FILE_COUNT; ++i)
        WriteText(m_win / GalssFileSet[i], std::string("default ") + GalssFileSet[i]);
    WriteText(Backup() / "galclw32.dll", "pc galclw32.dll");
    WriteText(Backup() / "galss.ini", "pc galss.ini");
    FakeDialog dlg;

    // No survey comes first: the saved copies themselves decide what is put back, here indexes 0
    // and 6.
    dlg.RecoverInterruptedBackup();
    EXPECT_EQ(Win(0), "pc galclw32.dll");
    EXPECT_EQ(Win(6), "pc galss.ini");
    EXPECT_EQ(Win(3), "default galsvw32.exe") << "a file without a saved copy is left alone";
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_EQ(dlg.log,
              "Fichier galclw32.dll remis en place depuis la sauvegarde d'une mise à jour interrompue\r\n"
              "Fichier galss.ini remis en place depuis la sauvegarde d'une mise à jour interrompue\r\n");

    // Plays the following start, when the backup folder is gone; not even the buttons may be
    // switched.
    FakeDialog quiet;
    quiet.RecoverInterruptedBackup();
    EXPECT_TRUE(quiet.events.empty()) << "nothing to recover, nothing done";
    EXPECT_EQ(quiet.log, "");
}

TEST_F(GalssFileSetTest, UnopenableFileCountsAsMissing) {
    InstallPcFiles({0, 1, 2, 3, 4, 5});
    // A dangling link exists as a name but does not open.
    fs::create_symlink(m_win / "nowhere", m_win / "galss.ini");
    // Six files open and the link does not, so the count is 1 although all seven names exist.
    EXPECT_EQ(SurveyGalssFiles(), 1);
    EXPECT_EQ(g_galssPresent[6], 0);
}

} // namespace

namespace {

TEST_F(GalssFileSetTest, LongFoldersAreUsedWhole) {
    // Windows directory and program folder both well past 256 characters.
    fs::path deepWin = m_root;
    fs::path deepProg = m_root;
    // Each level adds 32 characters with its separator, so eight add 256 and the root takes the
    // path past the limit. Both name prefixes have 30 characters, so checking the Windows path
    // alone covers the program folder too.
    for (int i = 0; i < 8; ++i) {
        deepWin /= "windows-folder-of-a-long-name-" + std::to_string(i);
        deepProg /= "program-folder-of-a-long-name-" + std::to_string(i);
    }
    ASSERT_GT(deepWin.string().size(), 256u);
    fs::create_directories(deepWin);
    setenv("WINDIR", deepWin.c_str(), 1);
    platform::ScopedProgramPath program((deepProg / "MajLecteur").string());
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        WriteText(deepWin / GalssFileSet[i], std::string("pc ") + GalssFileSet[i]);
        WriteText(deepProg / "defaultgalss" / GalssFileSet[i], std::string("default ") + GalssFileSet[i]);
    }
    FakeDialog dlg;
    // A path cut at 256 characters would end before the file name, and the survey would not find
    // the files.
    EXPECT_EQ(SurveyGalssFiles(), 0);
    dlg.BackupGalssFiles();
    EXPECT_EQ(ReadText(deepWin / "TMPSVTMP" / "galss.ini"), "pc galss.ini");
    dlg.InstallDefaultGalssFiles();
    EXPECT_EQ(ReadText(deepWin / "galss.ini"), "default galss.ini");
    dlg.RestoreGalssFiles();
    EXPECT_EQ(ReadText(deepWin / "galss.ini"), "pc galss.ini");
    EXPECT_FALSE(fs::exists(deepWin / "TMPSVTMP"));
}

} // namespace
