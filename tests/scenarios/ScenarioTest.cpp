// The tool against the emulated reader, played as a person would: what the window said,
// the reader's version, and the GALSS files of the PC byte for byte.
#include "Stage.h"
#include "galss/LayerFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <unistd.h>

namespace scenario {
namespace {

using namespace std::chrono_literals;

constexpr const char* kApp = "MajLecteur"; // title of boxes that pass none
constexpr const char* kNoReader = "Lecteur SESAM-Vitale non détecté:";
constexpr const char* kFinal = "Fin de la procédure de mise à jour";
constexpr const char* kNotice = "Configuration PC";
constexpr const char* kWarning = "Avertissement";
constexpr const char* kQuitQuestion = "Mise à jour 3.00";
constexpr const char* kReturnWarning = "Avertissement:";
// The images of the five step indicators, as the window reports them.
std::string stepImages(std::initializer_list<int> images) {
    std::string out;
    for (int image : images)
        out += (out.empty() ? "" : " ") + std::to_string(image);
    return out;
}
const std::string kAllDone =
    stepImages({IDB_STEP_DONE, IDB_STEP_DONE, IDB_STEP_DONE, IDB_STEP_DONE, IDB_STEP_DONE});
const std::string kFirstActive =
    stepImages({IDB_STEP_ACTIVE, IDB_STEP_PENDING, IDB_STEP_PENDING, IDB_STEP_PENDING, IDB_STEP_PENDING});

std::vector<std::string> titles(const Outcome& outcome) {
    std::vector<std::string> out;
    for (const auto& box : outcome.boxes)
        out.push_back(box.title);
    return out;
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class Scenario : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        stage = std::make_unique<Stage>(info->name());
        stage->installProgram();
    }

    // The end every run shares: the tool gone with exit 0, nothing of ours left but the
    // reader, and no backup folder left behind.
    void expectCleanEnd(const Outcome& outcome) {
        EXPECT_FALSE(outcome.timedOut) << "boxes: " << ::testing::PrintToString(titles(outcome));
        EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();
        EXPECT_TRUE(outcome.zombies.empty()) << "unreaped children of the tool:\n"
                                             << describe(outcome.zombies);
        const auto left = stage->leftovers();
        EXPECT_TRUE(left.empty()) << "left running:\n" << describe(left);
        EXPECT_FALSE(fs::exists(stage->backup)) << "TMPSVTMP left behind";
        if (::testing::Test::HasFailure())
            std::printf("log pane:\n%s\n%s", outcome.log.c_str(), stage->diagnostics().c_str());
    }

    void expectReaderAt(const std::string& version) {
        stage->stopReader(); // it writes its flash as it goes
        const auto flash = stage->flash();
        EXPECT_EQ(flash.at("state"), "application");
        EXPECT_EQ(flash.at("version"), version);
    }

    std::unique_ptr<Stage> stage;
};

// The set reaches the reader: five steps, the final box, the reader at 3.00, and the set
// as it was but for the speed the tool leaves at 9600 after the preparation push.
TEST_F(Scenario, InstalledSetReachesTheReader) {
    stage->installGalssSet(1, 1);
    const FolderImage before = stage->windowsImage();
    stage->startReader({1, 1});
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    const Outcome outcome = stage->playToEnd(answerOk);
    expectCleanEnd(outcome);
    EXPECT_EQ(titles(outcome), std::vector<std::string>{kFinal});
    EXPECT_EQ(outcome.stepsAtBox, std::vector<std::string>{kAllDone});
    EXPECT_EQ(count(outcome.log, "configuration d'origine: Succès"), 1) << outcome.log;
    EXPECT_NE(outcome.log.find("PREPARATION DE LA MISE A JOUR"), std::string::npos);
    EXPECT_NE(outcome.log.find("MISE A JOUR 3.00 en cours"), std::string::npos);
    EXPECT_EQ(count(outcome.log, "Essai de connexion sur le port"), 0);
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    EXPECT_EQ(stage->galssIniKey("Caracteristiques"), "9600,1,8,0,0");
    expectReaderAt("3.00");
}

// A line that flips a bit in every 4000th byte each way: probes, both pushes and the waits
// between them meet damage, and the update ends as on a clean line.
TEST_F(Scenario, NoisyLineStillUpdates) {
    stage->installGalssSet(1, 1);
    stage->startReader({1, 1, "2.10", "application", {"--garble", "4000"}});
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    const Outcome outcome = stage->playToEnd(answerOk);
    expectCleanEnd(outcome);
    EXPECT_EQ(titles(outcome), std::vector<std::string>{kFinal});
    EXPECT_EQ(outcome.stepsAtBox, std::vector<std::string>{kAllDone});
    EXPECT_EQ(count(outcome.log, "Essai de connexion sur le port"), 0) << outcome.log;
    std::ifstream file(galss::runtimeFile(stage->windows.string(), galss::kTraceFile));
    const std::string trace{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(count(trace, " took KOTA0"), 2) << trace; // each image in one call
    EXPECT_EQ(count(trace, "push failed"), 0) << trace;
    expectReaderAt("3.00");
}

// The set names port 1; the reader is on port 3 at 19200: two failed tries, the no-reader
// box, the default set and six port tries, the update, the notice, the PC's set back.
TEST_F(Scenario, WrongPortFoundBySearch) {
    stage->installGalssSet(1, 1);
    const FolderImage before = stage->windowsImage();
    stage->startReader({3, 2});
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    const Outcome outcome = stage->playToEnd(answerOk);
    expectCleanEnd(outcome);
    EXPECT_EQ(titles(outcome), (std::vector<std::string>{kNoReader, kFinal, kNotice}));
    EXPECT_EQ(outcome.stepsAtBox, (std::vector<std::string>{kFirstActive, kAllDone, kAllDone}));
    EXPECT_EQ(count(outcome.log, "configuration d'origine: Echec"), 2) << outcome.log;
    EXPECT_EQ(count(outcome.log, "Essai de connexion sur le port"), 6) << outcome.log;
    EXPECT_NE(outcome.log.find("Essai de connexion sur le port 3 (Vitesse 2): Succès"), std::string::npos);
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    expectReaderAt("3.00");
}

// A reader at 19200 behind a device the user linked with galss-ports, while the PC's set
// says 9600: nothing but galss.ini points the layer at the link, and the search of the
// default set still goes through it.
TEST_F(Scenario, SearchGoesThroughThePortTheUserLinked) {
    stage->installGalssSet(3, 1);
    stage->startReader({3, 2});
    stage->devicesByEnvironment = false;
    const fs::path home = stage->root / "home";
    fs::create_directories(home);
    SpawnRequest link;
    link.argv = {std::string(SCENARIO_BIN_DIR) + "/galss-ports", "link", "3",
                 fs::read_symlink(stage->devices / "COM3").string()};
    link.extraEnv = {"WINDIR=" + stage->windows.string(), "HOME=" + home.string()};
    link.stdoutFile = (stage->root / "galss-ports.out").string();
    link.stderrFile = (stage->root / "galss-ports.err").string();
    const auto linked = waitFor(spawn(link).pid, 10s);
    ASSERT_TRUE(linked && linked->exited && linked->code == 0) << slurp(stage->root / "galss-ports.err");
    const fs::path ports = home / ".local/share/galss/ports";
    ASSERT_EQ(stage->galssIniKey("Peripheriques"), ports.string());
    const FolderImage before = stage->windowsImage();

    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    const Outcome outcome = stage->playToEnd(answerOk);
    expectCleanEnd(outcome);
    EXPECT_EQ(titles(outcome), (std::vector<std::string>{kNoReader, kFinal, kNotice}));
    EXPECT_EQ(count(outcome.log, "configuration d'origine: Echec"), 2) << outcome.log;
    EXPECT_NE(outcome.log.find("Essai de connexion sur le port 3 (Vitesse 2): Succès"), std::string::npos)
        << outcome.log;
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    expectReaderAt("3.00");
}

// No set at all: straight to the default set and the search; none of the seven files
// stays behind.
TEST_F(Scenario, NoSetInstalled) {
    stage->installLibrary();
    const FolderImage before = stage->windowsImage();
    stage->startReader({2, 1});
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    const Outcome outcome = stage->playToEnd(answerOk);
    expectCleanEnd(outcome);
    EXPECT_EQ(titles(outcome), (std::vector<std::string>{kFinal, kNotice}));
    EXPECT_EQ(count(outcome.log, "configuration d'origine"), 0) << outcome.log;
    EXPECT_NE(outcome.log.find("Essai de connexion sur le port 2 (Vitesse 1): Succès"), std::string::npos);
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    expectReaderAt("3.00");
}

// The reader stops answering in the middle of the update push: the error box, the window
// idle again; the reader, switched off and on, asks for its software again, and a second
// start goes through.
TEST_F(Scenario, ReaderSilentMidPushThenSecondStart) {
    stage->installGalssSet(1, 1);
    const FolderImage before = stage->windowsImage();
    // Far enough to pass the preparation image whole, then silence for good.
    stage->startReader({1, 1, "2.10", "application", {"--stop-at", "500000"}});
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    const auto box = stage->op().waitBox(120);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, kApp);
    EXPECT_EQ(box->text, "Une erreur est survenue pendant la diffusion de la mise à jour: pas de réponse du "
                         "matériel distant");
    stage->op().answer("OK");
    // Idle: the three buttons take clicks again, the indicators are blank, the set is
    // the PC's own.
    for (int i = 0; i < 100 && stage->op().box(); ++i)
        std::this_thread::sleep_for(20ms);
    for (int id : {kStart, kReturn, kQuit})
        EXPECT_EQ(fields(stage->op().ask("get", {std::to_string(id)}).body)["enabled"], "yes") << id;
    for (int id = kStep1; id <= kStep5; ++id)
        EXPECT_EQ(fields(stage->op().ask("get", {std::to_string(id)}).body)["image"],
                  std::to_string(IDB_STEP_PENDING))
            << id;
    EXPECT_EQ(differences(before, stage->windowsImage()), "");

    stage->stopReader();
    stage->startReader({1, 1, ""});
    EXPECT_EQ(stage->flash()["state"], "interrupted");
    ASSERT_TRUE(stage->op().click(kStart));
    const Outcome outcome = stage->playToEnd(answerOk);
    expectCleanEnd(outcome);
    EXPECT_EQ(titles(outcome), std::vector<std::string>{kFinal});
    expectReaderAt("3.00");
}

// A reader already at 3.00 refuses the preparation image: the warning, exit 0, the
// reader unchanged, the set untouched.
TEST_F(Scenario, ReaderAlreadyUpdated) {
    stage->installGalssSet(1, 1);
    const FolderImage before = stage->windowsImage();
    stage->startReader({1, 1, "3.00"});
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    const Outcome outcome = stage->playToEnd(answerOk);
    expectCleanEnd(outcome);
    EXPECT_EQ(titles(outcome), std::vector<std::string>{kWarning});
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    expectReaderAt("3.00");
}

// A bit flipped in the 3.00 image beside the program: found before the preparation image
// goes, the box names the file in words, the reader and the set stay as they were.
TEST_F(Scenario, DamagedImageFoundBeforeTheReaderChanges) {
    {
        std::fstream image(stage->program / "KOTA0301.TRS", std::ios::in | std::ios::out | std::ios::binary);
        image.seekg(100000);
        const char byte = static_cast<char>(image.get() ^ 0x01);
        image.seekp(100000);
        image.put(byte);
    }
    stage->installGalssSet(1, 1);
    const FolderImage before = stage->windowsImage();
    stage->startReader({1, 1});
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    const auto box = stage->op().waitBox(120);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, kApp);
    EXPECT_NE(
        box->text.find("Le fichier KOTA0301.TRS (version 3.00), à côté du programme, est absent, illisible "
                       "ou endommagé. Le lecteur n'a pas été modifié"),
        std::string::npos)
        << box->text;
    stage->op().answer("OK");
    ASSERT_TRUE(stage->op().clickWhenIdle(kQuit));
    const Outcome outcome =
        stage->playToEnd([](const Box& b) { return b.title == kQuitQuestion ? "YES" : "OK"; });
    expectCleanEnd(outcome);
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    expectReaderAt("2.10");
}

// "Quitter" during the port search: No goes on, Yes ends with the notice and the PC's set
// back.
TEST_F(Scenario, QuitDuringPortSearch) {
    stage->installGalssSet(4, 2);
    // Silent lines rather than missing ones: each try lasts its answer wait, so a click
    // after a try's log line comes while that try runs, not after the search ended.
    stage->addSilentPorts(5);
    const FolderImage before = stage->windowsImage();
    stage->startTool(); // no reader anywhere
    ASSERT_TRUE(stage->op().click(kStart));
    auto box = stage->op().waitBox(30);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, kNoReader);
    stage->op().answer("OK");
    for (const char* answer : {"NO", "YES"}) {
        ASSERT_TRUE(stage->waitForLog(
            answer[0] == 'N' ? "sur le port 1 (Vitesse 2)" : "sur le port 2 (Vitesse 2)", 60s));
        // The box answered last time may still be closing: the click waits for it to go.
        ASSERT_TRUE(stage->op().clickWhenIdle(kQuit));
        box = stage->op().waitBox(10);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title, kQuitQuestion);
        EXPECT_NE(box->text.find("Votre lecteur risque de ne plus être opérationnel."), std::string::npos);
        stage->op().answer(answer);
    }
    const Outcome outcome = stage->playToEnd(answerOk);
    expectCleanEnd(outcome);
    EXPECT_EQ(titles(outcome), std::vector<std::string>{kNotice});
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
}

// The settings each server of the layer opened, in order, as "port,speed code", and the
// tries the log pane announced, the same way.
std::vector<std::string> serversOpened(const std::string& trace) {
    static const std::regex started(R"(channel 1 on port (\d) \(.*\) at (\d+),)");
    std::vector<std::string> opened;
    for (std::sregex_iterator it(trace.begin(), trace.end(), started), end; it != end; ++it)
        opened.push_back((*it)[1].str() + "," + ((*it)[2].str() == "19200" ? "2" : "1"));
    return opened;
}

std::vector<std::string> triesAnnounced(const std::string& log) {
    static const std::regex announced(R"(Essai de connexion sur le port (\d) \(Vitesse (\d)\): )");
    std::vector<std::string> tries;
    for (std::sregex_iterator it(log.begin(), log.end(), announced), end; it != end; ++it)
        tries.push_back((*it)[1].str() + "," + (*it)[2].str());
    return tries;
}

// A busy machine: each stop command is still running when the next try comes. Every try
// still reaches a server of its own, started with the port and speed it announces.
TEST_F(Scenario, EachTryOfTheSearchReachesItsOwnSetting) {
    stage->installGalssSet(4, 2);
    // No reader and no port: each try fails at once, before its stop command is done.
    fs::copy_file(fs::path(SCENARIO_TESTS_DIR) / "slow-stop" / "galsvw32.exe",
                  stage->program / "defaultgalss" / "galsvw32.exe", fs::copy_options::overwrite_existing);
    stage->startTool({"GALSS_SLOW_STOP_MS=700"});
    ASSERT_TRUE(stage->op().click(kStart));
    const Outcome outcome = stage->playToEnd(answerOk, 240s);
    expectCleanEnd(outcome);
    const std::vector<std::string> tries = triesAnnounced(outcome.log);
    ASSERT_EQ(tries.size(), 20u) << outcome.log;
    std::vector<std::string> expected{"4,2"}; // the PC's set, tried twice on one server
    expected.insert(expected.end(), tries.begin(), tries.end());
    const std::string trace = slurp(galss::runtimeFile(stage->windows.string(), galss::kTraceFile));
    EXPECT_EQ(serversOpened(trace), expected) << trace;
}

// The way back from a reader left prepared: the warning, the five steps, the reader at 2.10.
// The run's log and its pushes and probes in order are told over the procedure alone.
TEST_F(Scenario, ReturnToVersion210) {
    stage->installGalssSet(1, 1);
    const FolderImage before = stage->windowsImage();
    stage->startReader({1, 1, "2.10", "prepared"});
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kReturn));
    const Outcome outcome = stage->playToEnd(answerOk);
    expectCleanEnd(outcome);
    EXPECT_EQ(titles(outcome), (std::vector<std::string>{kReturnWarning, kFinal}));
    ASSERT_EQ(outcome.stepsAtBox.size(), 2u);
    EXPECT_EQ(outcome.stepsAtBox[1], kAllDone);
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    expectReaderAt("2.10");
}

// No reader service library anywhere: every probe says why, the search fails twice, the
// fatal box, and the PC's set back.
TEST_F(Scenario, NoReaderServiceLibrary) {
    stage->installGalssSet(1, 1);
    fs::remove(stage->windows / "atlw32.dll");
    const FolderImage before = stage->windowsImage();
    stage->startReader({1, 1});
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    const Outcome outcome = stage->playToEnd(answerOk);
    expectCleanEnd(outcome);
    // Each probe's worker says why in a box of its own: two tries with the PC's set and
    // twice ten on the search.
    std::vector<std::string> others;
    int loadErrors = 0;
    for (const auto& box : outcome.boxes) {
        if (box.text == "error = 0x007E")
            ++loadErrors;
        else
            others.push_back(box.title);
    }
    EXPECT_EQ(loadErrors, 22);
    EXPECT_EQ(others, (std::vector<std::string>{kNoReader, kNoReader, kApp, kNotice}));
    EXPECT_NE(outcome.boxes.back().text.find("configuration de votre progiciel de santé"), std::string::npos);
    EXPECT_TRUE(std::any_of(outcome.boxes.begin(), outcome.boxes.end(), [](const Box& b) {
        return b.title == kApp && b.text.find("Impossible de détecter le lecteur.") != std::string::npos;
    }));
    EXPECT_EQ(count(outcome.log, "Succès"), 0);
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
}

// Another program takes the channel between the detection and the push: the push is
// refused and the operator is told to close the secure messaging tool.
TEST_F(Scenario, ChannelHeldByAnotherProgram) {
    stage->installGalssSet(1, 2);
    const FolderImage before = stage->windowsImage();
    // With a card in it the reader answers the first call of the probe, so the probe
    // makes no second call for the other program to spoil.
    stage->startReader({1, 2, "2.10", "application", {"--card"}});
    SpawnRequest grab;
    grab.argv = {std::string(SCENARIO_TESTS_DIR) + "/galss-channel-holder", "--next",
                 stage->windows.string()};
    grab.extraEnv = {"WINDIR=" + stage->windows.string(), "GALSS_PERIPHERIQUES=" + stage->devices.string()};
    grab.stdoutFile = (stage->root / "grabber.out").string();
    grab.stdinPipe = true;
    const Spawned grabber = spawn(grab);
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    auto box = stage->op().waitBox(60);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, kApp);
    EXPECT_NE(box->text.find("Vérifiez qu'un outil de sécurisation de messagerie (OSM) n'est pas activé."),
              std::string::npos)
        << box->text;
    EXPECT_NE(box->text.find("préparation de la mise à jour"), std::string::npos) << box->text;
    stage->op().answer("OK");
    ::close(grabber.stdinFd);
    EXPECT_TRUE(waitFor(grabber.pid, 10s));
    ASSERT_TRUE(stage->op().clickWhenIdle(kQuit));
    const Outcome outcome =
        stage->playToEnd([](const Box& b) { return b.title == kQuitQuestion ? "YES" : "OK"; });
    expectCleanEnd(outcome);
    EXPECT_EQ(titles(outcome), std::vector<std::string>{kQuitQuestion});
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    expectReaderAt("2.10");
}

} // namespace
} // namespace scenario
