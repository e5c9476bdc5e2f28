// The tool killed at a random moment of a run that had to replace the PC's GALSS set:
// the PC's files are never lost or half-written, and the next run puts them back.
#include "Stage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>

namespace scenario {
namespace {

using namespace std::chrono_literals;

// Long enough to cover a whole run of the search and both pushes at the test's time scale.
constexpr int kRunMilliseconds = 8000;

class KilledTool : public ::testing::TestWithParam<int> {};

TEST_P(KilledTool, PcSetSurvivesAndComesBack) {
    Stage stage("kill" + std::to_string(GetParam()));
    stage.installProgram();
    stage.installGalssSet(1, 1); // the reader is elsewhere: the set has to be replaced
    const FolderImage original = stage.windowsImage();
    stage.startReader({3, 2});

    const unsigned seed = scenarioSeed(GetParam());
    const int killAfter = [&] {
        std::mt19937 random(seed);
        return std::uniform_int_distribution<int>(0, kRunMilliseconds)(random);
    }();
    std::printf("seed %u: SIGKILL after %d ms\n", seed, killAfter);
    stage.startTool();
    ASSERT_TRUE(stage.op().click(kStart));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(killAfter);
    while (std::chrono::steady_clock::now() < deadline && !waitFor(stage.toolPid(), 0ms)) {
        const auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (stage.op().waitBox(std::min(0.2, std::max(left, 0.0))))
            stage.op().answer("OK");
    }
    ::kill(stage.toolPid(), SIGKILL);
    waitFor(stage.toolPid(), 5s);

    for (const auto& file : kGalssFiles) {
        const std::string& bytes = original.at(file);
        const fs::path placed = stage.windows / file;
        const fs::path saved = stage.backup / file;
        const bool inPlace = fs::exists(placed) && slurp(placed) == bytes;
        const bool wholeInBackup = fs::exists(saved) && slurp(saved) == bytes;
        EXPECT_TRUE(inPlace || wholeInBackup) << file << " lost or half-written";
    }

    // A new run, played to its end, leaves the PC's own set in place.
    stage.startTool();
    ASSERT_TRUE(stage.op().click(kStart));
    const Outcome outcome = stage.playToEnd(answerOk, std::chrono::seconds(150));
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();
    EXPECT_EQ(differences(original, stage.windowsImage()), "");
    EXPECT_FALSE(fs::exists(stage.backup));
    const auto left = stage.leftovers();
    EXPECT_TRUE(left.empty()) << "left running:\n" << describe(left);
    if (HasFailure())
        std::printf("log pane:\n%s\n%s", outcome.log.c_str(), stage.diagnostics().c_str());
}

INSTANTIATE_TEST_SUITE_P(TenTimes, KilledTool, ::testing::Range(0, 10));

} // namespace
} // namespace scenario
