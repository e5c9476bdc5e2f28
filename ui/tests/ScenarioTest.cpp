// The tool walked end to end, headless, by a scripted operator against a scripted
// reader: the five steps, the boxes, the reminders on the clock, quitting, failures.
#include "Scenario.h"

#include "backend/Backend.h"
#include "window/Input.h"

using namespace tooltest;

namespace {

// AnswerBox compares a box's whole title, so these must match the tool's wording to the character,
// down to the final colon that tells "Avertissement:" from the "Avertissement" of the not-newer
// case.
const std::string FINAL_TITLE = "Fin de la procédure de mise à jour";
const std::string NO_READER_TITLE = "Lecteur SESAM-Vitale non détecté:";
const std::string QUIT_TITLE = "Mise à jour 3.00";
const std::string REMINDER_TITLE = "Avertissement:";
// In milliseconds, the unit of the manual clock: 5 * MINUTE is 300000, which the script covers in
// 300 ticks of 1000.
constexpr DWORD MINUTE = 60 * 1000;

// The reminders as the operator reads them; the log pane breaks lines with "\r\n", the box with "\n".
const std::string PREPARATION_REMINDER =
    "La préparation devrait être terminée. Vérifiez qu'il n'y a pas de problème (alimentation ou "
    "branchement); le cas échéant, cliquez sur Quitter pour annuler la mise à jour.";
// Two breaks for three lines and none at the end, so the same wording can be searched for in the
// log and compared whole with the box.
std::string UpdateReminder(const std::string& lineBreak) {
    return "La mise à jour devrait maintenant être terminée." + lineBreak +
           "Vous pouvez revenir à la version 2.10 dès maintenant avec le bouton \"Retour à la version "
           "2.10\", ou plus tard en relançant l'installation depuis le groupe VORLAN du menu Démarrer." +
           lineBreak +
           "En cas de problème d'alimentation ou de branchement, cliquez sur Quitter pour annuler la mise à "
           "jour.";
}

// Each test queues a story of steps and plays it in a child process; the parent sees only the
// child's exit code and what it printed on stderr.
class ScenarioTest : public TempWindowsTest {
protected:
    void SetUp() override {
        // This style starts the test program anew for the child instead of only forking it, so
        // SetUp and the lines before EXPECT_SCENARIO run in the child too. The tool starts
        // threads, which a bare fork handles badly.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        setenv("UI_BACKEND", "headless", 1);
        TempWindowsTest::SetUp();
        // Each image holds its own name as its content; the test of the pushed images compares
        // paths, not bytes.
        for (const char* image : {"KOTA0298.TRS", "KOTA0211.TRS", "KOTA0301.TRS"})
            WriteText(m_prog / image, image);
    }
    // Plays the story in this (child) process; never returns.
    void Play(std::deque<ReaderStep> probe, std::deque<ReaderStep> push,
              const std::function<void(Script&)>& story) {
        // The answers must be in place before the dialog runs, since its worker threads take them
        // as they call the library.
        FakeReader::Get().Script(std::move(probe), std::move(push));
        platform::ScopedModule reader("atlw32.dll", FakeReaderExports());
        Script script;
        story(script);
        const fs::path root = m_root;
        auto checks = script.m_atEnd;
        // Wraps the story's own end check, copied just above because this assignment replaces it.
        // The checks read files under the root, so they run before it is removed. The child leaves
        // through quick_exit, which skips TearDown, so the removal has to happen here.
        script.m_atEnd = [checks, root] {
            if (checks)
                checks();
            // With an error code the removal does not throw, and a directory that cannot be
            // deleted leaves the verdict as it is.
            std::error_code ignored;
            fs::remove_all(root, ignored);
        };
        // Made after the story has run: the story only queues steps, and s.Dlg() stays null until
        // Run is given this dialog. Steps may therefore use it, but the story's own body may not.
        CScenarioDlg dialog(script);
        script.Run(dialog);
    }
    // True when all five step indicators show this very bitmap. Handles are compared, not pixels,
    // and the loop needs the five control ids to be consecutive.
    bool Indicators(Script& s, CBitmap& image) {
        for (int id = IDC_STEP1; id <= IDC_STEP5; ++id)
            if (platform::automation::image(s.Control(id)) != static_cast<HBITMAP>(image.GetSafeHandle()))
                return false;
        return true;
    }
    // Blank: neither the active nor the done image (the template's own image counts).
    bool AllBlank(Script& s) {
        // An indicator with no image at all fails the test as well: blank means some third image,
        // not a missing one.
        for (int id = IDC_STEP1; id <= IDC_STEP5; ++id) {
            HBITMAP shown = platform::automation::image(s.Control(id));
            if (!shown || shown == static_cast<HBITMAP>(s.Dlg()->m_bmpStepActive.GetSafeHandle()) ||
                shown == static_cast<HBITMAP>(s.Dlg()->m_bmpStepDone.GetSafeHandle()))
                return false;
        }
        return true;
    }
    // True when every file of the set but the last holds exactly its "pc " content and no backup
    // is left.
    bool PcSetInPlace() {
        for (int i = 0; i < GALSS_FILE_COUNT - 1; ++i)
            if (Win(i) != std::string("pc ") + GalssFileSet[i])
                return false;
        // The ini file is compared by its beginning only, because the tool may have changed the
        // speed in it.
        return Win(6).rfind("pc galss.ini", 0) == 0 && !fs::exists(Backup());
    }
};

// The way the process ended is part of the verdict: "exit path" comes from EndProcess, "dialog
// ended" from DoModal returning. The pattern then skips the log and box lines that Finish prints
// before its last line. The macro pastes the first argument between literals, so it must be a
// literal itself.
#define EXPECT_SCENARIO(how, body)                                                                           \
    EXPECT_EXIT(body, ::testing::ExitedWithCode(0), "ended: " how "(.|\n)*SCENARIO PASSED")

// The pushes last 5 and 15 minutes, under the 7 and 17 of the reminders, though their sum of 20 is
// over both. No reminder may come, which holds only if the two phases are timed apart.
TEST_F(ScenarioTest, ReaderAnswersAtOnceAndTheUpdateRunsToItsEnd) {
    InstallAllPcFiles();
    EXPECT_SCENARIO(
        "exit path", Play({{0, 0}}, {{0, 5 * MINUTE}, {0, 15 * MINUTE}}, [&](Script& s) {
            s.Then(
                "idle window",
                [&] { return s.Log() == "Cliquer sur \"Mise à jour 3.00\" pour commencer.\r\n"; },
                [&] {
                    s.Check("clock shows 00:00", s.Text(IDC_CLOCK) == "00:00");
                    s.Check("indicators blank", AllBlank(s));
                });
            s.ClickWhenEnabled(IDC_START);
            // Written out instead of using AnswerBox, because the window has to be examined while
            // the box is still open; the step must then answer the box itself.
            s.Then(
                "final box", [&] { return s.BoxTitle() == FINAL_TITLE; },
                [&] {
                    s.Check("every indicator done", Indicators(s, s.Dlg()->m_bmpStepDone));
                    s.Check("clock hidden", !s.Visible(IDC_CLOCK));
                    s.Check("log", s.Log().find("origine: Succès\r\n") != std::string::npos &&
                                       s.Log().find("MISE A JOUR 3.00 en cours") != std::string::npos);
                    // Pass records an open box before it asks whether a step is ready, so the
                    // final box is already counted here.
                    s.Check("no reminder", s.m_boxes.size() == 1);
                    platform::automation::answerBox(IDOK);
                });
            s.m_atEnd = [&] {
                // The whole list is compared: exactly two pushes, in this order, and KOTA0211.TRS
                // never sent.
                s.Check("images pushed", FakeReader::Get().Images() ==
                                             std::vector<std::string>{(m_prog / "KOTA0298.TRS").string(),
                                                                      (m_prog / "KOTA0301.TRS").string()});
                s.Check("the PC's set untouched but for the speed", PcSetInPlace());
            };
        }));
}

// The 9 minutes are the 6 of the first push plus the 3 of the first unanswered probe; the two
// probes after it fail at once and the last one succeeds.
TEST_F(ScenarioTest, RemindersComeOnceAtSevenAndSeventeenMinutes) {
    InstallAllPcFiles();
    // The prepared reader answers only after 9 minutes; the update takes 18.
    EXPECT_SCENARIO(
        "exit path",
        Play({{0, 0}, {READER_NO_ANSWER, 3 * MINUTE}, {READER_NO_ANSWER, 0}, {READER_NO_ANSWER, 0}, {0, 0}},
             {{0, 6 * MINUTE}, {0, 18 * MINUTE}}, [&](Script& s) {
                 s.ClickWhenEnabled(IDC_START);
                 // The log line comes with the clock's tick; the box from a thread of its own,
                 // which a loaded machine may start only after the clock has moved on.
                 s.Then(
                     "preparation reminder logged",
                     [&] {
                         return s.Log().find("La préparation devrait être terminée") != std::string::npos;
                     },
                     [&] {
                         // The prefix accepts 07:00 to 07:09, as the script may look a few ticks
                         // after the line was logged.
                         s.Check("in the 8th minute, clock " + s.Text(IDC_CLOCK),
                                 s.Text(IDC_CLOCK).rfind("07:0", 0) == 0);
                         s.Check("the preparation reminder's whole line in the log",
                                 s.Log().find(PREPARATION_REMINDER + "\r\n") != std::string::npos);
                     });
                 // Told apart by their text, since both reminders have the same title and waiting
                 // for that alone could match the first box twice.
                 s.AnswerBoxSaying("La préparation devrait être terminée");
                 s.Then(
                     "update reminder logged",
                     [&] { return s.Log().find("La mise à jour devrait maintenant") != std::string::npos; },
                     [&] {
                         s.Check("in the 18th minute, clock " + s.Text(IDC_CLOCK),
                                 s.Text(IDC_CLOCK).rfind("17:0", 0) == 0);
                         s.Check("the update reminder's three lines in the log",
                                 s.Log().find(UpdateReminder("\r\n")) != std::string::npos);
                     });
                 // The preparation box may still show for a moment after its answer.
                 s.AnswerBoxSaying("La mise à jour devrait maintenant");
                 s.AnswerBox(FINAL_TITLE);
                 s.m_atEnd = [&] {
                     const std::vector<std::string> reminders = {REMINDER_TITLE + "|" + PREPARATION_REMINDER,
                                                                 REMINDER_TITLE + "|" + UpdateReminder("\n")};
                     // The size is tested first, so that taking the first two entries never runs
                     // past the end of a shorter list.
                     s.Check("the two reminder boxes, word for word",
                             s.m_boxes.size() >= 2 &&
                                 std::vector<std::string>(s.m_boxes.begin(), s.m_boxes.begin() + 2) ==
                                     reminders);
                     // The third box is the final one; a repeated reminder would make it four.
                     s.Check("two reminders only", s.m_boxes.size() == 3);
                 };
             }));
}

// Quitting is refused once and then confirmed. Port 2 appearing in the log after the No shows that
// the search went on.
TEST_F(ScenarioTest, QuitDuringTheSearchRestoresTheSet) {
    InstallAllPcFiles();
    EXPECT_SCENARIO(
        "exit path", Play({{READER_NO_ANSWER, 2000}}, {{0, 0}}, [&](Script& s) {
            s.ClickWhenEnabled(IDC_START);
            s.AnswerBox(NO_READER_TITLE);
            s.Then(
                "searching", [&] { return s.Log().find("port 1 (Vitesse 1): ") != std::string::npos; },
                [&] { platform::automation::click(s.Control(IDC_QUIT)); });
            s.AnswerBox(QUIT_TITLE, IDNO);
            s.Then(
                "still searching", [&] { return s.Log().find("port 2 (Vitesse 1): ") != std::string::npos; },
                [&] { platform::automation::click(s.Control(IDC_QUIT)); });
            s.AnswerBox(QUIT_TITLE, IDYES);
            s.AnswerBox("Configuration PC");
            // Checked at the very end, once the last box has been answered and the tool has done
            // its restoring.
            s.m_atEnd = [&] { s.Check("the PC's own set is back", PcSetInPlace()); };
        }));
}

// Every action from the keyboard alone: Tab to the start button and Space; the boxes by
// Enter and by their buttons' letters; during the search, Tab on to "Quitter" and Space.
TEST_F(ScenarioTest, TheKeyboardAloneReachesEveryAction) {
    InstallAllPcFiles();
    using platform::automation::pressKey;
    // GetFocus answers for the calling thread only; it works here because Run has each step
    // evaluated on the window's thread.
    auto focusOn = [](Script& s, int id) { return ::GetFocus() == s.Control(id); };
    // Builds a step's action: the keys are pressed in order, each with the same modifiers.
    auto keys = [](std::vector<UINT> list, UINT modifiers = 0) {
        return [list, modifiers] {
            for (UINT key : list)
                pressKey(key, modifiers);
        };
    };
    EXPECT_SCENARIO(
        "exit path", Play({{READER_NO_ANSWER, 2000}}, {{0, 0}}, [&](Script& s) {
            s.Then(
                "idle, the focus on the first button",
                [&] { return focusOn(s, IDC_RETURN) && !platform::automation::openBox(); },
                keys({VK_TAB, VK_TAB, VK_TAB}));
            s.Then(
                "the start button focused", [&] { return focusOn(s, IDC_START); }, keys({VK_SPACE}));
            s.Then(
                "box " + NO_READER_TITLE, [&] { return s.BoxTitle() == NO_READER_TITLE; }, keys({VK_RETURN}));
            s.Then(
                "searching, the focus where it was",
                [&] {
                    return s.Log().find("port 1 (Vitesse 1): ") != std::string::npos &&
                           focusOn(s, IDC_START) && !platform::automation::openBox();
                },
                keys({VK_TAB, VK_TAB}));
            // Space waits for a step of its own, so it is pressed only after the Tabs are seen to
            // have landed on the button.
            s.Then(
                "quit focused", [&] { return focusOn(s, IDC_QUIT); }, keys({VK_SPACE}));
            s.Then(
                "the question, answered No by its letter", [&] { return s.BoxTitle() == QUIT_TITLE; },
                keys({'N'}));
            // The focus must be back on the quit button once the question closes, so Space alone
            // asks again. Requiring no open box also keeps the next step from matching the first
            // question.
            s.Then(
                "still searching",
                [&] {
                    return s.Log().find("port 2 (Vitesse 1): ") != std::string::npos &&
                           focusOn(s, IDC_QUIT) && !platform::automation::openBox();
                },
                keys({VK_SPACE}));
            s.Then(
                "the question, answered Yes by Alt and its letter",
                [&] { return s.BoxTitle() == QUIT_TITLE; }, keys({'O'}, platform::kModAlt));
            s.Then(
                "box Configuration PC", [&] { return s.BoxTitle() == "Configuration PC"; },
                keys({VK_RETURN}));
            s.m_atEnd = [&] { s.Check("the PC's own set is back", PcSetInPlace()); };
        }));
}

// A result posted while a modal box is open must not be lost, or the procedure would wait for it
// after the No.
TEST_F(ScenarioTest, ProbeResultWhileTheQuitBoxIsOpenStillEndsTheWait) {
    InstallAllPcFiles();
    EXPECT_SCENARIO("exit path", Play({{0, 3000}}, {{0, 0}}, [&](Script& s) {
                        s.ClickWhenEnabled(IDC_START);
                        s.Then(
                            "probing", [&] { return FakeReader::Get().ProbeCalls() == 1; },
                            [&] { platform::automation::click(s.Control(IDC_QUIT)); });
                        // The probe's answer comes while the box is open; "No" then lets the procedure go on.
                        s.Then(
                            "answer No once the probe is over",
                            [&] { return s.BoxTitle() == QUIT_TITLE && s.Clock().now() >= 5000; },
                            [] { platform::automation::answerBox(IDNO); });
                        s.AnswerBox(FINAL_TITLE);
                    }));
}

// Here the program does not end by itself: it goes back to idle and Esc closes the dialog, hence
// "dialog ended".
TEST_F(ScenarioTest, FailedPushReturnsToIdle) {
    InstallAllPcFiles();
    EXPECT_SCENARIO(
        "dialog ended", Play({{0, 0}}, {{0x1234, 1000}}, [&](Script& s) {
            s.ClickWhenEnabled(IDC_START);
            s.AnswerBoxSaying(
                "Une erreur est survenue pendant la diffusion de la préparation de la mise à jour (0x1234)");
            s.Then(
                // The answered box must be gone first: an Esc that reaches it is spent on it.
                "idle again",
                [&] {
                    return s.Enabled(IDC_RETURN) && s.Enabled(IDC_QUIT) && !platform::automation::openBox();
                },
                [&] {
                    // Check only notes a failure and carries on, so Esc is still pressed and the
                    // scenario can reach its verdict.
                    s.Check("indicators blank", AllBlank(s));
                    s.Check("clock hidden", !s.Visible(IDC_CLOCK));
                    s.Check("start takes clicks", s.Dlg()->m_bStartEnabled);
                    s.Check("set in place", PcSetInPlace());
                    platform::automation::pressKey(0x1B, 0, s.Dialog()); // Esc
                });
        }));
}

TEST_F(ScenarioTest, ImageNotNewerEndsTheProgram) {
    InstallAllPcFiles();
    EXPECT_SCENARIO("exit path", Play({{0, 0}}, {{READER_NOT_NEWER, 0}}, [&](Script& s) {
                        s.ClickWhenEnabled(IDC_START);
                        s.AnswerBox("Avertissement");
                    }));
}

// The way back's own boxes, each shown whole in the window (the script fails a clipped
// text); the reader it leaves at 2.10 is told end to end, the run's log over the procedure.
TEST_F(ScenarioTest, BackToVersionTwoTen) {
    InstallAllPcFiles();
    // The calls take no time, so no reminder can fall due: the "Avertissement:" box answered here
    // belongs to the way back itself.
    EXPECT_SCENARIO("exit path", Play({{0, 0}}, {{0, 0}}, [&](Script& s) {
                        s.ClickWhenEnabled(IDC_RETURN);
                        s.AnswerBox(REMINDER_TITLE);
                        s.AnswerBox(FINAL_TITLE);
                    }));
}

} // namespace

namespace {

// The push ends after 1 minute and the next probe lasts 20, so the reminder at 7 minutes opens
// with that call still running.
TEST_F(ScenarioTest, QuitWhileAReaderCallRunsAndAReminderIsOpen) {
    InstallAllPcFiles();
    // The prepared reader never answers: each probe call lasts 20 minutes.
    EXPECT_SCENARIO("exit path",
                    Play({{0, 0}, {READER_NO_ANSWER, 20 * MINUTE}}, {{0, MINUTE}}, [&](Script& s) {
                        s.ClickWhenEnabled(IDC_START);
                        // The reminder is deliberately not answered: its thread is still held by
                        // the box when the quit question comes up and the process ends.
                        s.Then(
                            "reminder left open", [&] { return s.BoxTitle() == REMINDER_TITLE; },
                            [&] { platform::automation::click(s.Control(IDC_QUIT)); });
                        s.AnswerBox(QUIT_TITLE, IDYES);
                    }));
}

} // namespace
