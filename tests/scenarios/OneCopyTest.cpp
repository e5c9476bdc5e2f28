// One copy of the tool per Windows directory: a second copy started on the directory a
// first one is working on refuses to start and touches nothing, and a copy that was
// killed never stands in the way of the next.
#include "Stage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace scenario {
namespace {

using namespace std::chrono_literals;

constexpr const char* kApp = "MajLecteur";
constexpr const char* kAlreadyRunning = "MajLecteur est déjà en cours d'exécution";

class OneCopy : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        stage = std::make_unique<Stage>(info->name());
        stage->installProgram();
    }
    std::unique_ptr<Stage> stage;
};

// A careless user: the first copy searches the ports with the default set in place (the
// PC's set in TMPSVTMP); a second copy on the same directory is started and its
// "Mise à jour 3.00" clicked; then both are quit, the second killed if it will not go.
TEST_F(OneCopy, SecondCopyRefusesAndThePcSetSurvives) {
    stage->installGalssSet(4, 2); // and no reader anywhere: the search runs long
    const FolderImage before = stage->windowsImage();
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    auto box = stage->op().waitBox(30);
    ASSERT_TRUE(box);
    stage->op().answer("OK"); // the no-reader box: on to the default set and the search
    ASSERT_TRUE(stage->waitForLog("Essai de connexion sur le port 1", 30s));
    const FolderImage saved = [&] {
        FolderImage image;
        for (const auto& entry : fs::directory_iterator(stage->backup))
            image[entry.path().filename().string()] = slurp(entry.path());
        return image;
    }();
    ASSERT_EQ(saved.size(), kGalssFiles.size()) << "the first copy has not saved the PC's set yet";

    Stage::Copy second = stage->startCopy("second");
    ASSERT_GT(second.pid, 0);
    ASSERT_TRUE(second.op.click(kStart));
    const auto refusal = second.op.waitBox(10);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->title, kApp);
    EXPECT_NE(refusal->text.find(kAlreadyRunning), std::string::npos) << refusal->text;
    EXPECT_NE(refusal->text.find(stage->windows.string()), std::string::npos) << refusal->text;
    second.op.answer("OK");
    // Back to idle, nothing tried, the first copy's backup as it was.
    for (int i = 0; i < 100 && !second.op.box() && second.op.text(kLog).empty(); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(second.op.text(kLog).find("Essai de connexion"), std::string::npos) << second.op.text(kLog);
    EXPECT_EQ(slurp(stage->root / "second.err").find(kAlreadyRunning) != std::string::npos, true)
        << "standard error says nothing";
    for (const auto& [name, bytes] : saved)
        EXPECT_EQ(slurp(stage->backup / name), bytes) << name << " in TMPSVTMP changed";

    // The second copy quits (or is killed), while the first goes on searching.
    if (second.op.click(kQuit)) {
        if (auto question = second.op.waitBox(10))
            second.op.answer("YES");
    }
    if (!waitFor(second.pid, 10s)) {
        ::kill(second.pid, SIGKILL);
        waitFor(second.pid, 5s);
    }
    // The first copy is still at work (searching, or at a box between two searches) and
    // is the one that puts the PC's set back: "Quitter" as soon as it takes the click.
    EXPECT_FALSE(waitFor(stage->toolPid(), 0ms)) << "the first copy ended with the second";
    const auto quitFirst = [](const Box& shown) {
        return shown.title == "Mise à jour 3.00" ? std::string("YES") : std::string("OK");
    };
    for (int i = 0; i < 200 && !stage->op().box() && !stage->op().click(kQuit); ++i)
        std::this_thread::sleep_for(50ms);
    const Outcome outcome = stage->playToEnd(quitFirst);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    EXPECT_FALSE(fs::exists(stage->backup)) << "TMPSVTMP left behind";
    if (HasFailure())
        std::printf("log pane:\n%s\n%s", outcome.log.c_str(), stage->diagnostics().c_str());
}

// A first copy killed while it held the directory: the next copy starts its procedure.
TEST_F(OneCopy, KilledCopyDoesNotBlockTheNext) {
    stage->installGalssSet(1, 1);
    stage->startReader({1, 1});
    stage->startTool();
    ::kill(stage->toolPid(), SIGKILL);
    ASSERT_TRUE(waitFor(stage->toolPid(), 5s));

    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    ASSERT_TRUE(stage->waitForLog("Essai de connexion avec votre configuration d'origine: Succès", 30s))
        << stage->op().text(kLog) << "\n"
        << stage->diagnostics();
    const auto open = stage->op().box();
    EXPECT_FALSE(open && open->text.find(kAlreadyRunning) != std::string::npos);
}

} // namespace
} // namespace scenario
