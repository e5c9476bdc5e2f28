// "Quitter" at a random moment of the search for the reader or of the waits for it: the
// exit path may meet a probe at any point of its calls, and still leaves no server of
// ours running, the PC's GALSS set byte for byte and no backup folder.
#include "Stage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <thread>

namespace scenario {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kQuitQuestion = "Mise à jour 3.00";

// Answers every box with OK until `until`, then clicks "Quitter" as soon as it takes
// clicks (it does not during a push) and answers Yes. False when the tool ended first.
bool quitAt(Stage& stage, Clock::time_point until) {
    const Operator& op = stage.op();
    while (Clock::now() < until) {
        if (op.waitBox(0.02))
            op.answer("OK");
    }
    const auto giveUp = Clock::now() + 120s;
    while (Clock::now() < giveUp) {
        if (const auto box = op.box()) {
            op.answer(box->title == kQuitQuestion ? "YES" : "OK");
            if (box->title == kQuitQuestion)
                return true;
            continue;
        }
        if (!op.ask("click", {std::to_string(kQuit)}).ok) {
            if (!op.windowShown(kDialogTitle))
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }
    return false;
}

class QuitAtRandom : public ::testing::TestWithParam<int> {};

TEST_P(QuitAtRandom, LeavesNoServerAndTheSetWhole) {
    Stage stage("quit-random" + std::to_string(GetParam()));
    stage.installProgram();
    stage.installGalssSet(1, 1); // not where the reader is: the search finds it on try 6
    // Lines that never answer on ports 1 and 2: a probe there lasts its every call, so the
    // click often comes in the middle of one.
    stage.addSilentPorts(2);
    const FolderImage before = stage.windowsImage();
    stage.startReader({3, 2});
    const unsigned seed = scenarioSeed(GetParam());
    std::mt19937 random(seed);
    // Every other round within the tries of the PC's own set, where nothing delays the
    // exit; the others anywhere up to the waits after the preparation push.
    const int quitAfter = std::uniform_int_distribution<int>(0, GetParam() % 2 ? 9000 : 1500)(random);
    std::printf("seed %u: Quitter after %d ms\n", seed, quitAfter);
    stage.startTool();
    ASSERT_TRUE(stage.op().click(kStart));
    const bool quit = quitAt(stage, Clock::now() + std::chrono::milliseconds(quitAfter));
    std::printf("%s\n", quit ? "quit asked" : "the run ended first");
    const Outcome outcome = stage.playToEnd(answerOk);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();
    const auto left = stage.leftovers();
    EXPECT_TRUE(left.empty()) << "left running:\n" << describe(left);
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    EXPECT_FALSE(fs::exists(stage.backup)) << "TMPSVTMP left behind";
    if (HasFailure())
        std::printf("log pane:\n%s\n%s", outcome.log.c_str(), stage.diagnostics().c_str());
}

INSTANTIATE_TEST_SUITE_P(TenTimes, QuitAtRandom, ::testing::Range(0, 10));

} // namespace
} // namespace scenario
