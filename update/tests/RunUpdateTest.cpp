// The update procedure over a stand-in dialog: the five steps with their texts, boxes,
// indicators and picture, the failures by result code, and the exit path.
#include "ToolFixture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace tooltest;

namespace {

// Drives the update procedure through a FakeDialog and checks what the user and the disk are left
// with. A test lays out the PC's files, queues results for the probes and pushes or computes them
// in a callback, calls Run or ConfirmQuit, then compares the log, the events, the boxes and the
// files. Run returns true when the program ends and false when the window goes back to idle. The
// shared state is on disk: galss.ini and the backup folder tell the callbacks which set is in
// place at the time of a probe. The texts below are compared byte for byte, so spaces and line
// ends count.
const std::string DETECTION_TRY = "Essai de connexion avec votre configuration d'origine: ";
const std::string BANNER = "\r\n\r\n####################################\r\n";
const std::string PREPARATION_HEADING =
    "    PREPARATION DE LA MISE A JOUR\r\n####################################\r\n"
    " Cette étape dure environ 7 minutes\r\n";
// Starts with a line end and the closing rule because the version's title is inserted between
// BANNER and this text, while the preparation's title is already inside PREPARATION_HEADING.
const std::string UPDATE_HEADING =
    "\r\n####################################\r\nCette étape dure environ 17 minutes\r\n";
const std::string NO_READER_TITLE = "Lecteur SESAM-Vitale non détecté:";
const std::string FINAL_TITLE = "Fin de la procédure de mise à jour";

// Helpers to read the live galss.ini, place the reader on one port, filter the events and check
// the restored set. The files go through the temporary Windows directory of the fixture, so a test
// with no installed set starts from an empty one.
class RunUpdateTest : public TempWindowsTest {
protected:
    static std::string Key(const char* key) {
        char value[64] = {};
        GetPrivateProfileStringA("CANAL1", key, "<none>", value, sizeof value, "galss.ini");
        return value;
    }
    // The reader answers detection probes only on this port (any speed), and every
    // probe after a push.
    static void ReaderOnPort(FakeDialog& dlg, const std::string& port) {
        // The callback queues the result of the very probe that called it, so the dialog has to
        // call it before taking from the queue. The port is copied, but dlg is held by reference
        // and must outlive the callback.
        dlg.onProbe = [&dlg, port](ProbeMode mode) {
            dlg.probes.push_back(mode != PROBE_DETECTION || Key("Index") == port ? READER_OK
                                                                                 : READER_NO_ANSWER);
        };
    }
    // Keeps the order of the events. An event is added once for each prefix it starts with, so
    // overlapping prefixes such as "step" and "step 1" would list it twice.
    static std::vector<std::string> Only(const std::vector<std::string>& events,
                                         std::vector<std::string> prefixes) {
        std::vector<std::string> kept;
        for (const auto& e : events)
            for (const auto& p : prefixes)
                if (e.rfind(p, 0) == 0)
                    kept.push_back(e);
        return kept;
    }
    // The PC's own set; its galss.ini rewritten to 9600 baud when the procedure ran on it.
    void ExpectPcSetInPlace(bool speedReset = false) {
        // Stops before the last file, galss.ini, whose content depends on the run and is checked
        // apart as index 6.
        for (int i = 0; i < GALSS_FILE_COUNT - 1; ++i)
            EXPECT_EQ(Win(i), std::string("pc ") + GalssFileSet[i]);
        // A run on the PC's own set writes the line speed into its galss.ini, and the section is
        // appended because the original text has none. A run on the default set writes there
        // instead, and the PC's file comes back unchanged.
        EXPECT_EQ(Win(6), speedReset ? "pc galss.ini\r\n[CANAL1]\r\nCaracteristiques=9600,1,8,0,0\r\n"
                                     : "pc galss.ini");
        EXPECT_FALSE(fs::exists(Backup()));
    }
};

TEST_F(RunUpdateTest, ReaderAnswersAtTheFirstTry) {
    InstallAllPcFiles();
    FakeDialog dlg;
    // One result per stage: detection, after the preparation, after 3.00. No push is scripted, so
    // both succeed.
    dlg.probes = {0, 0, 0};
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));

    EXPECT_EQ(dlg.log, DETECTION_TRY + "Succès\r\n" + BANNER + PREPARATION_HEADING + BANNER +
                           "           MISE A JOUR 3.00 en cours" + UPDATE_HEADING);
    // The full order is fixed here, including the overlaps: step 4 turns active before step 3 is
    // done, and step 5 before step 4 is done, so a step is always lit during the change. The last
    // step is done and the picture idle before the final box opens, and the program ends only
    // after that box.
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"blink hold",
                                                    "step 1 active",
                                                    "anim detecting",
                                                    "probe detection",
                                                    "anim connected",
                                                    "step 1 done",
                                                    "step 2 active",
                                                    "anim sending",
                                                    "push preparation",
                                                    "step 2 done",
                                                    "step 3 active",
                                                    "anim waiting",
                                                    "probe after preparation",
                                                    "clock stop",
                                                    "step 4 active",
                                                    "step 3 done",
                                                    "anim sending",
                                                    "push 3.00",
                                                    "step 5 active",
                                                    "step 4 done",
                                                    "anim waiting",
                                                    "probe after 3.00",
                                                    "step 5 done",
                                                    "clock stop",
                                                    "anim idle",
                                                    "box " + FINAL_TITLE,
                                                    "end"}));
    EXPECT_EQ(dlg.boxes[0].type, MB_ICONINFORMATION);
    EXPECT_FALSE(dlg.m_bGalssReplaced);
    ExpectPcSetInPlace(true);
}

TEST_F(RunUpdateTest, SecondTryAfterTheNoReaderBox) {
    InstallAllPcFiles();
    FakeDialog dlg;
    // The first result fails the first detection try; the other three serve the second try and the
    // probes after the two pushes.
    dlg.probes = {0x0400, 0, 0, 0};
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
    // 16 is the length of the two endings in bytes: 7 for "Echec" with its line end, and 9 for
    // "Succès" with its own, as the accented letter takes two bytes in UTF-8.
    EXPECT_EQ(dlg.log.substr(0, 2 * DETECTION_TRY.size() + 16),
              DETECTION_TRY + "Echec\r\n" + DETECTION_TRY + "Succès\r\n");
    ASSERT_EQ(dlg.boxes.size(), 2u);
    EXPECT_EQ(dlg.boxes[0].title, NO_READER_TITLE);
    EXPECT_EQ(dlg.boxes[0].type, MB_ICONERROR);
    EXPECT_NE(dlg.boxes[0].text.find("Guide d'Installation page 4"), std::string::npos);
    EXPECT_FALSE(dlg.m_bGalssReplaced);
}

TEST_F(RunUpdateTest, PortSearchWithTheDefaultSetThenTheSavedSetComesBack) {
    InstallAllPcFiles();
    FakeDialog dlg;
    ReaderOnPort(dlg, "3");
    std::string indexAtEnd, lineAtEnd;
    dlg.onBox = [&](const BoxShown& box) {
        if (box.title == FINAL_TITLE) {
            indexAtEnd = Key("Index");
            lineAtEnd = Key("Caracteristiques");
        }
    };
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));

    // Two detection tries, five failed settings, then port 3 at speed 1.
    EXPECT_EQ(dlg.probeModes,
              (std::vector<ProbeMode>{PROBE_DETECTION, PROBE_DETECTION, PROBE_DETECTION, PROBE_DETECTION,
                                      PROBE_DETECTION, PROBE_DETECTION, PROBE_DETECTION,
                                      PROBE_AFTER_PREPARATION, PROBE_AFTER_300}));
    EXPECT_NE(dlg.log.find("Essai de connexion sur le port 3 (Vitesse 1): Succès\r\n"), std::string::npos);
    EXPECT_EQ(indexAtEnd, "3");
    EXPECT_EQ(lineAtEnd, "9600,1,8,0,0") << "speed 1 after the preparation push";
    ASSERT_EQ(dlg.boxes.size(), 3u);
    EXPECT_EQ(dlg.boxes[0].title, NO_READER_TITLE);
    EXPECT_EQ(dlg.boxes[1].title, FINAL_TITLE);
    EXPECT_EQ(dlg.boxes[2].title, "Configuration PC") << "the notice comes before the restore";
    // No speed reset is expected: the port and the speed were written to the default set's
    // galss.ini, which the restore replaced.
    ExpectPcSetInPlace();
}

TEST_F(RunUpdateTest, NoGalssInstallationGoesStraightToTheSearch) {
    FakeDialog dlg;
    ReaderOnPort(dlg, "1");
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
    // The log must start with the search: with no set on the PC, the two tries of the original
    // configuration are skipped, and so is their box.
    EXPECT_EQ(dlg.log.rfind("Essai de connexion sur le port 1 (Vitesse 1): Succès\r\n", 0), 0u);
    for (int i = 0; i < GALSS_FILE_COUNT; ++i)
        EXPECT_EQ(Win(i), "<absent>") << "the PC had none, and has none again";
}

TEST_F(RunUpdateTest, ReaderNeverFoundEndsTheProgramWithTheSetRestored) {
    InstallAllPcFiles();
    FakeDialog dlg;
    // The queue stays empty, so this answer serves for each probe.
    dlg.unscripted = READER_NO_ANSWER;
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
    // The two tries of the PC's set, then twenty in the search.
    EXPECT_EQ(dlg.probeModes.size(), 22u);
    ASSERT_EQ(dlg.boxes.size(), 4u);
    EXPECT_EQ(dlg.boxes[0].title, NO_READER_TITLE);
    EXPECT_EQ(dlg.boxes[1].title, NO_READER_TITLE);
    EXPECT_EQ(dlg.boxes[2].title, "<none>");
    EXPECT_EQ(dlg.boxes[2].text,
              "Impossible de détecter le lecteur. La mise à jour ne peut être effectuée.\n\n"
              "Le programme va se terminer");
    EXPECT_EQ(dlg.boxes[3].title, "Configuration PC");
    EXPECT_EQ(dlg.boxes[3].type, MB_OK | MB_ICONINFORMATION);
    ExpectPcSetInPlace();
}

TEST_F(RunUpdateTest, AServerThatWillNotEndIsToldAsSuchNotAsNoReader) {
    InstallAllPcFiles();
    FakeDialog dlg;
    dlg.unscripted = READER_NO_ANSWER;
    // It comes once the PC's set has failed: the search's first stop meets it.
    dlg.onProbe = [&](ProbeMode) {
        // The count already includes the current probe, so the server appears during the second
        // try, after the PC's set has had both its chances. Added earlier, it would be met at
        // another point of the run.
        if (dlg.probeModes.size() == 2)
            m_processes->add({733, (m_win / "galsvw32.exe").string(), true, INFINITE});
    };
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
    EXPECT_EQ(dlg.probeModes.size(), 2u) << "the two tries of the PC's set, no search";
    ASSERT_EQ(dlg.boxes.size(), 3u);
    EXPECT_EQ(dlg.boxes[0].title, NO_READER_TITLE);
    EXPECT_EQ(dlg.boxes[1].text,
              "Le serveur GALSS (galsvw32.exe, processus 733) ne s'arrête pas : les ports du lecteur ne "
              "peuvent pas être essayés.\n\nRedémarrez l'ordinateur, puis relancez la mise à jour.");
    EXPECT_EQ(dlg.boxes[1].type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(dlg.boxes[2].title, "Configuration PC");
    ExpectPcSetInPlace();
}

TEST_F(RunUpdateTest, FailedPushBoxesAndTheWayBackToIdle) {
    const std::string prep =
        "Une erreur est survenue pendant la diffusion de la préparation de la mise à jour";
    const std::string upd = "Une erreur est survenue pendant la diffusion de la mise à jour";
    const std::string osm =
        ".\nVérifiez qu'un outil de sécurisation de messagerie (OSM) n'est pas activé. Dans ce cas, "
        "fermez l'OSM et relancer la mise à jour.";
    const std::string notNewer = "La version du logiciel lecteur que vous essayez de charger est identique "
                                 "ou antérieure à celle de votre "
                                 "lecteur.\nIl est impossible d'effectuer cette mise à jour.\nCliquez sur "
                                 "\"OK\" pour terminer l'installation.";
    struct Case {
        bool preparation;
        ReaderResult result;
        std::string text;
        std::string title;
        bool ends;
    } cases[] = {
        {true, 0x1234, prep + " (0x1234)", "<none>", false},
        {false, 0x000A, upd + " (0x000A)", "<none>", false},
        {true, 0x0400, prep + ": pas de réponse du matériel distant", "<none>", false},
        {false, 0x0400, upd + ": pas de réponse du matériel distant", "<none>", false},
        {true, 0xF099, prep + osm, "<none>", false},
        {false, 0xF099, upd + osm, "<none>", false},
        {true, 0x0003, prep + " (0x0003)", "<none>", false},
        {false, 0xFFFF, upd + " (0xFFFF)", "<none>", false},
        {false, 0xF022, upd + " (0xF022)", "<none>", false},
        {true, 0xF033, notNewer, "Avertissement", true},
        {false, 0xF093, notNewer, "Avertissement", true},
        // An image file the library could not use is named in words.
        {true, 0xF0B4,
         prep + " (0xF0B4)\n\nLe fichier KOTA0301.TRS (version 3.00), à côté du programme, est absent, "
                "illisible "
                "ou endommagé. Le lecteur n'a pas été modifié : réinstallez le programme de mise à jour.",
         "<none>", false},
        {true, 0xF0B5,
         prep + " (0xF0B5)\n\nLe fichier KOTA0211.TRS (version 2.10), à côté du programme, est absent, "
                "illisible "
                "ou endommagé. Le lecteur n'a pas été modifié : réinstallez le programme de mise à jour.",
         "<none>", false},
        {true, 0xF0A3,
         prep + " (0xF0A3)\n\nLe fichier KOTA0298.TRS, à côté du programme, est endommagé : réinstallez le "
                "programme de mise à jour.",
         "<none>", false},
        {false, 0xF0B3,
         upd + " (0xF0B3)\n\nLe fichier KOTA0301.TRS, à côté du programme, est absent ou illisible : "
               "réinstallez "
               "le programme de mise à jour.",
         "<none>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        InstallAllPcFiles();
        // Found only with the default set, so the replaced set must come back.
        FakeDialog dlg;
        ReaderOnPort(dlg, "1");
        // A failure at the version push needs a leading 0, so that the preparation succeeds and
        // the second push meets the result.
        dlg.pushes =
            c.preparation ? std::deque<ReaderResult>{c.result} : std::deque<ReaderResult>{0, c.result};
        EXPECT_EQ(dlg.Run(TARGET_VERSION_300), c.ends);

        // The first box is the missing reader, since the PC's set cannot find port 1; the failed
        // push is the second. The assertion protects the indexing below.
        ASSERT_GE(dlg.boxes.size(), 2u);
        const BoxShown& failure = dlg.boxes[1];
        EXPECT_EQ(failure.text, c.text);
        EXPECT_EQ(failure.title, c.title);
        EXPECT_EQ(failure.type, c.ends ? MB_ICONINFORMATION : MB_ICONERROR);
        std::vector<std::string> resets = Only(dlg.events, {"step", "clock", "anim"});
        // Only steps that had started are set back: steps 1 and 2 after a failed preparation,
        // steps 1 to 4 after a failed version push. With the picture and the clock that makes 4 or
        // 6 events, and step 5 is not among them because it never started.
        std::vector<std::string> tail(resets.end() - (c.preparation ? 4 : 6), resets.end());
        if (c.preparation)
            EXPECT_EQ(tail, (std::vector<std::string>{"anim idle", "clock stop", "step 1 pending",
                                                      "step 2 pending"}));
        else
            EXPECT_EQ(tail, (std::vector<std::string>{"anim idle", "clock stop", "step 1 pending",
                                                      "step 2 pending", "step 3 pending", "step 4 pending"}));
        if (c.ends) {
            EXPECT_EQ(dlg.boxes.back().title, "Configuration PC");
        } else {
            EXPECT_EQ(dlg.boxes.size(), 2u) << "the restore after a failure shows no box";
            EXPECT_EQ(dlg.buttons, "111");
            EXPECT_EQ(Only(dlg.events, {"blink"}).back(), "blink resume");
            EXPECT_FALSE(dlg.m_bGalssReplaced);
            // Step 5 is included here although it has no reset event: it must still be pending.
            for (int id = IDC_STEP1; id <= IDC_STEP5; ++id)
                EXPECT_EQ(dlg.steps[id], STEP_PENDING);
            EXPECT_EQ(dlg.animation, ANIM_IDLE);
        }
        ExpectPcSetInPlace();
    }
}

// A port whose device the user may not open: its own cause in the log and in the boxes,
// in place of the cable advice, at detection and after the search alike.
TEST_F(RunUpdateTest, PortTheUserMayNotOpenIsToldAsSuch) {
    const std::string denied = "Le port série du lecteur ne peut pas être ouvert : accès refusé";
    struct DeniedCase {
        const char* name;
        bool searchMeetsIt; // the default set's tries reach the same port
    };
    for (const DeniedCase c : {DeniedCase{"on port 1, which the search tries too", true},
                               DeniedCase{"only through the PC's set", false}}) {
        SCOPED_TRACE(c.name);
        // The callback takes a missing backup folder to mean that the PC's set is in place, so a
        // folder left by the previous case would mislead it.
        fs::remove_all(Backup());
        InstallAllPcFiles();
        // Gives the PC's set a real port, so that its two detection tries reach port 1 and are
        // denied.
        WriteText(m_win / "galss.ini", "[CANAL1]\r\nIndex=1\r\n");
        FakeDialog dlg;
        dlg.onProbe = [&](ProbeMode) {
            // The backup exists while the default set stands in for the PC's. In the second case
            // port 1 is therefore denied to the PC's set but merely silent during the search.
            const bool pcSet = !fs::exists(Backup());
            dlg.probes.push_back(Key("Index") == "1" && (pcSet || c.searchMeetsIt) ? READER_PORT_DENIED
                                                                                   : READER_NO_ANSWER);
        };
        EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));

        EXPECT_EQ(dlg.log.rfind(DETECTION_TRY + "Echec\r\n" + denied + "\r\n" + DETECTION_TRY + "Echec\r\n" +
                                    denied + "\r\n",
                                0),
                  0u)
            << dlg.log;
        EXPECT_EQ(dlg.log.find("Le port 1 ne peut pas être ouvert : accès refusé\r\n") != std::string::npos,
                  c.searchMeetsIt)
            << dlg.log;
        ASSERT_EQ(dlg.boxes.size(), 4u); // detection, first search, fatal, notice
        // The remedy every time, and never the cable advice after it.
        for (int i : {0, 1}) {
            EXPECT_EQ(dlg.boxes[i].text.rfind(denied + ".\n\n", 0), 0u) << dlg.boxes[i].text;
            EXPECT_EQ(dlg.boxes[i].title, NO_READER_TITLE);
        }
        // Covers the last two boxes as well, which the loop above leaves out.
        for (const auto& box : dlg.boxes)
            EXPECT_EQ(box.text.find("branchements"), std::string::npos) << box.text;
    }
}

// The layer refuses its runtime folder (another user made it first): said as such after the
// first try, with its own outcome, never as a reader not found after the whole search; the
// PC's set is as it was, put back when the search had replaced it.
TEST_F(RunUpdateTest, ARefusedLayerFolderIsToldAtOnceNotTakenForNoReader) {
    struct OutcomeDialog : FakeDialog {
        // Keeps a list in place of the last value, so that an outcome noted twice would show. The
        // call is not passed on to FakeDialog.
        void NoteOutcome(RunOutcome noted, ReaderResult result) override {
            outcomes.push_back({noted, result});
        }
        std::vector<std::pair<RunOutcome, ReaderResult>> outcomes;
    };
    // With a set installed, the single probe is the first try of the PC's configuration; without
    // one, it is the first try of the search. Both routes must stop there.
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "the PC's set tried first" : "no set: the search first");
        // Empties the directory so that the second pass really has no set; the snapshot below is
        // taken after the setup and serves both cases.
        fs::remove_all(m_win);
        fs::create_directories(m_win);
        if (installed)
            InstallAllPcFiles();
        const auto before = FolderSnapshot(m_win);
        OutcomeDialog dlg;
        dlg.unscripted = READER_LAYER_REFUSED;
        EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
        EXPECT_EQ(dlg.probeModes.size(), 1u) << "no further try";
        EXPECT_TRUE(dlg.pushTargets.empty());
        EXPECT_NE(dlg.log.find("La couche GALSS refuse son dossier d'exécution "), std::string::npos)
            << dlg.log;
        ASSERT_FALSE(dlg.boxes.empty());
        EXPECT_NE(dlg.boxes[0].text.find("refuse d'utiliser son dossier d'exécution"), std::string::npos)
            << dlg.boxes[0].text;
        EXPECT_NE(dlg.boxes[0].title, NO_READER_TITLE);
        for (const BoxShown& box : dlg.boxes)
            EXPECT_EQ(box.text.find("Impossible de détecter le lecteur"), std::string::npos) << box.text;
        ASSERT_EQ(dlg.outcomes.size(), 1u);
        EXPECT_EQ(dlg.outcomes[0].first, OUTCOME_LAYER_REFUSED);
        EXPECT_EQ(dlg.outcomes[0].second, READER_LAYER_REFUSED);
        EXPECT_EQ(FolderSnapshot(m_win), before);
    }
}

// Played as another user: a Windows directory the operator may not write is said so
// before the procedure starts, without a line per file, a probe or a port search that
// cannot work, and the run returns to idle with nothing touched.
TEST_F(RunUpdateTest, WindowsDirectoryTheUserMayNotWriteIsToldAsSuch) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another user needs root";
    InstallAllPcFiles();
    // Mode 0755: the other user can pass through the root folder and read it, but not write in it.
    fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const auto before = FolderSnapshot(m_win);
    // The body runs in a child process, because giving up root cannot be undone and would spoil
    // the tests that follow. The child must end by itself with a code, and the parent then
    // compares the files on disk.
    EXPECT_EXIT(
        {
            if (::setresgid(4242, 4242, 4242) != 0 || ::setresuid(4242, 4242, 4242) != 0)
                std::_Exit(100);
            FakeDialog dlg;
            const bool ended = dlg.Run(TARGET_VERSION_300);
            const std::string expected =
                "Le répertoire Windows \"" + m_win.string() + "\" n'est pas accessible en écriture.";
            const bool right = !ended && dlg.boxes.size() == 1 && dlg.boxes[0].text.rfind(expected, 0) == 0 &&
                               dlg.log.find("Impossible de sauvegarder") == std::string::npos &&
                               dlg.probeModes.empty();
            if (!right)
                std::fprintf(stderr, "log:\n%s\nboxes: %zu\n", dlg.log.c_str(), dlg.boxes.size());
            std::fflush(stderr);
            std::_Exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(FolderSnapshot(m_win), before);
}

TEST_F(RunUpdateTest, NewStartAfterAFailureSurveysAgain) {
    InstallAllPcFiles();
    FakeDialog dlg;
    ReaderOnPort(dlg, "2");
    // The preparation passes and the version push fails, after the reader was found on port 2 with
    // the default set. The second run finds this queue empty, and its pushes succeed.
    dlg.pushes = {0, 0x1234};
    EXPECT_FALSE(dlg.Run(TARGET_VERSION_300));
    // Leaves only the second run's text, so that the prefix check below speaks of that run alone.
    dlg.log.clear();
    dlg.onProbe = nullptr;
    dlg.probes = {0, 0, 0};
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
    EXPECT_EQ(dlg.log.rfind(DETECTION_TRY + "Succès\r\n", 0), 0u) << "the PC's own set is tried first again";
    EXPECT_FALSE(dlg.m_bGalssReplaced);
}

TEST_F(RunUpdateTest, VersionTwoTen) {
    InstallAllPcFiles();
    FakeDialog dlg;
    dlg.probes = {0, 0, 0};
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_210));
    EXPECT_NE(dlg.log.find(BANNER + "           MISE A JOUR 2.10 en cours" + UPDATE_HEADING),
              std::string::npos);
    EXPECT_EQ(dlg.pushTargets, (std::vector<FirmwareTarget>{TARGET_PREPARATION, TARGET_VERSION_210}));
    EXPECT_EQ(dlg.probeModes,
              (std::vector<ProbeMode>{PROBE_DETECTION, PROBE_AFTER_PREPARATION, PROBE_AFTER_210}));
}

TEST_F(RunUpdateTest, WorkerThatCannotStartIsRetriedAtAPace) {
    InstallAllPcFiles();
    FakeDialog dlg;
    // Detection takes the first 0. After the preparation come 0xFFFF, 0x0400, 0xFFFF and 0, and
    // after 3.00 come 0xFFFF and 0. A pause of 1000 follows each 0xFFFF, while 0x0400 is retried
    // without one, which is why two preparation probes stand side by side below.
    dlg.probes = {0, 0xFFFF, 0x0400, 0xFFFF, 0, 0xFFFF, 0};
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
    EXPECT_EQ(
        Only(dlg.events, {"probe after", "keepalive"}),
        (std::vector<std::string>{"probe after preparation", "keepalive 1000", "probe after preparation",
                                  "probe after preparation", "keepalive 1000", "probe after preparation",
                                  "probe after 3.00", "keepalive 1000", "probe after 3.00"}));
}

TEST_F(RunUpdateTest, SetLeftByAnInterruptedRunIsPutBackFirst) {
    // The state of a run cut short: the default set in the Windows directory and the PC's own in
    // the backup.
    for (int i = 0; i < GALSS_FILE_COUNT; ++i)
        WriteText(m_win / GalssFileSet[i], std::string("default ") + GalssFileSet[i]);
    for (int i = 0; i < GALSS_FILE_COUNT; ++i)
        WriteText(Backup() / GalssFileSet[i], std::string("pc ") + GalssFileSet[i]);
    FakeDialog dlg;
    dlg.probes = {0, 0, 0};
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
    EXPECT_EQ(dlg.log.rfind("Fichier galclw32.dll remis en place", 0), 0u);
    // Joining the last restore line to the first detection try proves that nothing is logged
    // between them and that the whole set is back before any probe.
    EXPECT_NE(
        dlg.log.find("remis en place depuis la sauvegarde d'une mise à jour interrompue\r\n" + DETECTION_TRY),
        std::string::npos);
    ExpectPcSetInPlace(true);
}

TEST_F(RunUpdateTest, QuitAsksFirst) {
    InstallAllPcFiles();
    // No keeps the program open; yes ends it after the question alone, or after a second box, the
    // configuration notice, when the set had been replaced. The PC's files are installed once for
    // all three cases, since each one must leave them in place for the next.
    struct Case {
        int answer;
        bool replaced;
        bool ends;
        std::size_t boxes;
    } cases[] = {{IDNO, false, false, 1}, {IDYES, false, true, 1}, {IDYES, true, true, 2}};
    for (const Case& c : cases) {
        FakeDialog dlg;
        dlg.boxAnswer = c.answer;
        if (c.replaced) {
            // The same order as in a run: the survey, then the backup, then the default files,
            // which would otherwise overwrite the PC's set before it was saved.
            SurveyGalssFiles();
            dlg.BackupGalssFiles();
            dlg.InstallDefaultGalssFiles();
        }
        bool ended = false;
        try {
            dlg.ConfirmQuit();
        } catch (const ProcessEnded&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.ends);
        ASSERT_EQ(dlg.boxes.size(), c.boxes);
        EXPECT_EQ(dlg.boxes[0].title, "Mise à jour 3.00");
        EXPECT_EQ(dlg.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
        ExpectPcSetInPlace();
    }
}

} // namespace
