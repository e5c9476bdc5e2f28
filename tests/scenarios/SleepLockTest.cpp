// The PC kept awake during an update, seen from logind's side: a logind stand-in on a
// private system bus lists the tool's inhibitor lock from the first push, and no longer
// once the wait after the last push ends, whichever way it ends.
#include "LogindStandIn.h"
#include "SilentBus.h"
#include "Stage.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace scenario {
namespace {

using namespace std::chrono_literals;
using platform::testing::LogindStandIn;

constexpr const char* kWho = "MajLecteur";
constexpr const char* kQuitQuestion = "Mise à jour 3.00";

class SleepLock : public ::testing::Test {
protected:
    void SetUp() override {
        if (!logind.available())
            GTEST_SKIP() << "no logind stand-in: " << logind.why();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        stage = std::make_unique<Stage>(info->name());
        stage->installProgram();
        stage->installGalssSet(1, 1);
    }
    void startTool() { stage->startTool({"DBUS_SYSTEM_BUS_ADDRESS=" + logind.address()}); }
    // Waits for the lock to be listed while the reader is being written to.
    void expectHeldDuringThePush() {
        ASSERT_TRUE(stage->waitForLog("PREPARATION DE LA MISE A JOUR", 60s));
        ASSERT_TRUE(logind.awaitListing(kWho)) << logind.listing();
        const std::string listed = logind.listing();
        EXPECT_NE(listed.find("sleep:shutdown:idle"), std::string::npos) << listed;
        EXPECT_NE(listed.find("Mise à jour du lecteur en cours"), std::string::npos) << listed;
        EXPECT_NE(listed.find("block"), std::string::npos) << listed;
    }
    bool quitTakesClicks() const {
        return fields(stage->op().ask("get", {std::to_string(kQuit)}).body)["enabled"] == "yes";
    }
    // What the listing said while each box was open.
    Answerer noteListing(std::vector<std::string>& heldAtBox) {
        return [this, &heldAtBox](const Box& box) {
            bool gone = logind.awaitListing(kWho, false);
            heldAtBox.push_back(box.title + (gone ? ": free" : ": held"));
            return std::string(box.title == kQuitQuestion ? "YES" : "OK");
        };
    }

    LogindStandIn logind;
    std::unique_ptr<Stage> stage;
};

TEST_F(SleepLock, TakenAtTheFirstPushReleasedAtTheEnd) {
    stage->startReader({1, 1});
    startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    expectHeldDuringThePush();
    std::vector<std::string> heldAtBox;
    const Outcome outcome = stage->playToEnd(noteListing(heldAtBox));
    EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();
    EXPECT_EQ(heldAtBox, std::vector<std::string>{"Fin de la procédure de mise à jour: free"});
    EXPECT_EQ(outcome.log.find("veille"), std::string::npos) << outcome.log;
}

TEST_F(SleepLock, FailedPushReleasesItBeforeItsBox) {
    stage->startReader({1, 1, "2.10", "application", {"--stop-at", "500000"}});
    startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    expectHeldDuringThePush();
    const auto box = stage->op().waitBox(120);
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find("pas de réponse du matériel distant"), std::string::npos) << box->text;
    EXPECT_TRUE(logind.awaitListing(kWho, false)) << logind.listing();
    stage->op().answer("OK");
    // Idle again, then "Quitter": the lock stays free. The window takes the click once
    // the box is gone and the window enabled again.
    ASSERT_TRUE(stage->op().clickWhenIdle(kQuit));
    std::vector<std::string> heldAtBox;
    const Outcome outcome = stage->playToEnd(noteListing(heldAtBox));
    EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();
    EXPECT_EQ(heldAtBox, std::vector<std::string>{"Mise à jour 3.00: free"});
}

TEST_F(SleepLock, QuitDuringTheWaitReleasesItWithTheProgram) {
    stage->startReader({1, 1, "2.10", "application", {"--no-return"}});
    startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    expectHeldDuringThePush();
    // The reader never comes back: the wait after the preparation push, "Quitter" on.
    for (int i = 0; i < 300 && !quitTakesClicks(); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(logind.awaitListing(kWho)) << "held through the wait";
    ASSERT_TRUE(stage->op().click(kQuit));
    const auto box = stage->op().waitBox(10);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, kQuitQuestion);
    stage->op().answer("YES");
    std::vector<std::string> heldAtBox;
    const Outcome outcome = stage->playToEnd(noteListing(heldAtBox));
    EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();
    EXPECT_TRUE(logind.awaitListing(kWho, false)) << logind.listing();
}

// A system bus that accepts and never answers: while the tool waits for it (up to its
// bound) the window still answers, showing the preparation heading before the warning,
// and the update goes on.
TEST(SleepLockHungBus, TheWindowGoesOnWhileTheBusIsAsked) {
    Stage stage("sleep-lock-hung-bus");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    stage.startReader({1, 1});
    const fs::path socketPath = stage.root / "bus.sock";
    SilentBus bus(socketPath);
    ASSERT_TRUE(bus.listening());
    stage.startTool({"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()});
    ASSERT_TRUE(stage.op().click(kStart));
    const std::string warning = "Attention: la mise en veille de ce PC ne peut pas être empêchée.";
    bool answeredWhileAsking = false;
    for (int i = 0; i < 3000; ++i) {
        const std::string log = stage.op().text(kLog);
        if (log.find(warning) != std::string::npos)
            break;
        if (log.find("PREPARATION DE LA MISE A JOUR") != std::string::npos)
            answeredWhileAsking = true;
        std::this_thread::sleep_for(10ms);
    }
    bus.close();
    EXPECT_TRUE(answeredWhileAsking) << "the window did not answer while the bus was asked";
    const Outcome outcome = stage.playToEnd(answerOk);
    EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();
    const auto first = outcome.log.find(warning);
    ASSERT_NE(first, std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find(warning, first + 1), std::string::npos) << "said more than once";
    stage.stopReader();
    EXPECT_EQ(stage.flash()["version"], "3.00");
}

} // namespace
} // namespace scenario
