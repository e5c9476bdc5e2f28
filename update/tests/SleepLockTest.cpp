// The PC is kept awake from the first push until the reader answers after the last, and
// let go before any box that follows; without a session manager the update goes on and
// the log pane says so once.
#include "update/SleepLock.h"
#include "ToolFixture.h"
#include "power/PowerStandIn.h"

using namespace tooltest;

namespace {

// No test of this program depends on the machine's session manager: the procedure's
// logs stay as they are where none runs.
platform::ScopedPowerStandIn g_pcStaysAwake(true);

class SleepLockTest : public TempWindowsTest {
protected:
    // Records whether the PC was held awake at each push result, probe and box.
    void Watch(FakeDialog& dlg, const platform::ScopedPowerStandIn& power) {
        dlg.onProbe = [&dlg, &power](ProbeMode mode) {
            dlg.events.push_back("held " + std::to_string(power.held()) + " at " + ProbeEvent(mode));
        };
        dlg.onBox = [&dlg, &power](const BoxShown& box) {
            dlg.events.push_back("held " + std::to_string(power.held()) + " at box " + box.title);
        };
    }
    static std::vector<std::string> Held(const std::vector<std::string>& events) {
        std::vector<std::string> kept;
        for (const auto& e : events)
            if (e.rfind("held ", 0) == 0)
                kept.push_back(e);
        return kept;
    }
};

TEST_F(SleepLockTest, HeldThroughBothPushesAndWaitsThenLetGoBeforeTheFinalBox) {
    InstallAllPcFiles();
    platform::ScopedPowerStandIn power(true);
    FakeDialog dlg;
    Watch(dlg, power);
    dlg.probes = {READER_OK, READER_NO_ANSWER, READER_OK, READER_NO_ANSWER, READER_OK};
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
    EXPECT_EQ(Held(dlg.events),
              (std::vector<std::string>{"held 0 at probe detection", "held 1 at probe after preparation",
                                        "held 1 at probe after preparation", "held 1 at probe after 3.00",
                                        "held 1 at probe after 3.00",
                                        "held 0 at box Fin de la procédure de mise à jour"}));
    EXPECT_EQ(power.taken(), 1) << "one lock from the first push to the end";
    EXPECT_EQ(dlg.log.find("veille"), std::string::npos);
}

// Every failed push lets the PC sleep before its box, whether the window goes back to
// idle or the program ends; a new start takes the lock again.
TEST_F(SleepLockTest, FailedPushLetsGoBeforeItsBox) {
    struct Case {
        std::deque<ReaderResult> pushes;
        bool ends;
    };
    const Case cases[] = {
        {{0x1234}, false}, {{READER_OK, READER_NO_ANSWER}, false}, {{READER_NOT_NEWER}, true}};
    for (const auto& c : cases) {
        InstallAllPcFiles();
        platform::ScopedPowerStandIn power(true);
        FakeDialog dlg;
        Watch(dlg, power);
        dlg.probes = {READER_OK, READER_OK};
        dlg.pushes = c.pushes;
        EXPECT_EQ(dlg.Run(TARGET_VERSION_300), c.ends);
        auto held = Held(dlg.events);
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(held.back().rfind("held 0 at box", 0), 0u) << held.back();
        EXPECT_EQ(power.held(), 0);
        if (c.ends)
            continue;
        dlg.pushes.clear();
        dlg.probes = {READER_OK, READER_OK, READER_OK};
        EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
        EXPECT_EQ(power.taken(), 2);
        EXPECT_EQ(power.held(), 0);
    }
}

// A quit in the middle of an update ends it: the configuration notice may wait for the
// operator for hours, and the PC may sleep meanwhile.
TEST_F(SleepLockTest, QuitLetsGoBeforeTheConfigurationNotice) {
    InstallAllPcFiles();
    platform::ScopedPowerStandIn power(true);
    FakeDialog dlg;
    Watch(dlg, power);
    dlg.boxAnswer = IDYES;
    SurveyGalssFiles();
    ASSERT_TRUE(dlg.BackupGalssFiles());
    dlg.InstallDefaultGalssFiles();
    ASSERT_EQ(HoldSleepLock(), nullptr);
    EXPECT_THROW(dlg.ConfirmQuit(), ProcessEnded);
    EXPECT_EQ(Held(dlg.events),
              (std::vector<std::string>{"held 1 at box Mise à jour 3.00", "held 0 at box Configuration PC"}));
    EXPECT_EQ(power.held(), 0);
    EXPECT_EQ(Win(6), "pc galss.ini") << "the PC's set is back";
}

TEST_F(SleepLockTest, NoSessionManagerTheUpdateGoesOnAndTheLogSaysSoOnce) {
    InstallAllPcFiles();
    platform::ScopedPowerStandIn power(false);
    FakeDialog dlg;
    dlg.probes = {READER_OK};
    dlg.pushes = {READER_NO_ANSWER};
    EXPECT_FALSE(dlg.Run(TARGET_VERSION_300));
    dlg.probes = {READER_OK, READER_OK, READER_OK};
    EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
    EXPECT_EQ(dlg.pushTargets,
              (std::vector<int>{TARGET_PREPARATION, TARGET_PREPARATION, TARGET_VERSION_300}));
    const std::string warning = "Attention: la mise en veille de ce PC ne peut pas être empêchée.";
    auto at = dlg.log.find(warning);
    ASSERT_NE(at, std::string::npos) << dlg.log;
    EXPECT_EQ(dlg.log.find(warning, at + 1), std::string::npos) << "said once only:\n" << dlg.log;
    EXPECT_EQ(dlg.log.compare(at - 9, 9, "minutes\r\n"), 0) << "after the preparation heading";
}

} // namespace
