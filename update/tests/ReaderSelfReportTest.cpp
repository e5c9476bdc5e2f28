// What the reader says of itself, read from the version query's area; and the outcome of
// an image refused as not newer, by what the reader said when it was found.
#include "ToolFixture.h"

#include "galss/ReaderCalls.h"
#include "update/ReaderSelfReport.h"

#include <cstring>

using namespace tooltest;

namespace {

// The version query's area as the library leaves it: the text, NUL-padded to 12 bytes.
void SayKernel(const std::string& text) {
    std::memset(g_kernelVersion, 0, sizeof g_kernelVersion);
    std::memcpy(g_kernelVersion, text.data(), std::min(text.size(), sizeof g_kernelVersion));
}

TEST(ReaderSelfReport, KernelTextsReadAsVersionAndState) {
    struct Case {
        std::string area;
        const char* kernel;
        const char* version;
        const char* state;
        int number;
    } cases[] = {
        {"VORLAN 2.10", "VORLAN 2.10", "2.10", "application", 210},
        {"VORLAN 3.00", "VORLAN 3.00", "3.00", "application", 300},
        {"VORLAN 2.98", "VORLAN 2.98", "2.98", "prepared", 298},
        {"VORLAN BOOT", "VORLAN BOOT", "", "interrupted", -1},
        {"VORLAN 10.05", "VORLAN 10.05", "10.05", "application", 1005}, // all 12 bytes, no NUL
        {"3.10", "3.10", "3.10", "application", 310},
        {"", "", "", "unknown", -1}, // answered, but said no version
        {"VORLAN 3.0", "VORLAN 3.0", "", "unknown", -1},
        {"VORLAN x.yz", "VORLAN x.yz", "", "unknown", -1},
        {"VORLAN 3.00 ", "VORLAN 3.00", "3.00", "application", 300},
        {std::string("\x01VORLAN\xff\"3", 10), "?VORLAN?\"3", "", "unknown", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        SayKernel(c.area);
        const ReaderSelfReport said = ReadKernelVersion(g_kernelVersion);
        EXPECT_TRUE(said.m_bAnswered);
        EXPECT_EQ(said.m_strKernel, c.kernel);
        EXPECT_EQ(said.m_strVersion, c.version);
        EXPECT_EQ(said.m_strState, c.state);
        EXPECT_EQ(said.m_nVersion, c.number);
    }
}

class NotNewerOutcomeTest : public TempWindowsTest {};

// A refusal as not newer is "already at the target" only when the reader is at it: one
// that runs a newer version (a return to 2.10 on a 3.00 reader) is told apart.
TEST_F(NotNewerOutcomeTest, ByWhatTheReaderSaidWhenFound) {
    struct Case {
        const char* name;
        const char* kernel; // at detection
        FirmwareTarget target;
        bool preparationRefused; // else the version push is refused
        ReaderResult result;
        RunOutcome outcome;
    } cases[] = {
        {"3.00 asked on 3.00", "VORLAN 3.00", TARGET_VERSION_300, true, 0xF093, OUTCOME_ALREADY_AT_TARGET},
        {"2.10 asked on 3.00", "VORLAN 3.00", TARGET_VERSION_210, true, 0xF093, OUTCOME_NEWER_THAN_TARGET},
        {"3.00 asked on 3.10", "VORLAN 3.10", TARGET_VERSION_300, true, 0xF093, OUTCOME_NEWER_THAN_TARGET},
        {"2.10 asked on 2.10, same", "VORLAN 2.10", TARGET_VERSION_210, false, 0xF033,
         OUTCOME_ALREADY_AT_TARGET},
        {"2.10 asked, no version said", "", TARGET_VERSION_210, true, 0xF093, OUTCOME_NEWER_THAN_TARGET},
        {"3.00 asked, no version said", "", TARGET_VERSION_300, true, 0xF093, OUTCOME_ALREADY_AT_TARGET},
        {"2.10 asked on a prepared reader, version push refused", "VORLAN 2.98", TARGET_VERSION_210, false,
         0xF033, OUTCOME_ALREADY_AT_TARGET},
        {"2.10 asked on an interrupted reader, version push refused", "VORLAN BOOT", TARGET_VERSION_210,
         false, 0xF033, OUTCOME_ALREADY_AT_TARGET},
        {"2.10 asked on 3.00, other failure", "VORLAN 3.00", TARGET_VERSION_210, true, 0xF0A3,
         OUTCOME_PUSH_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallAllPcFiles();
        FakeDialog dlg;
        dlg.probes = {0, 0};
        dlg.onProbe = [&](ProbeMode mode) { SayKernel(mode == PROBE_DETECTION ? c.kernel : "VORLAN 2.98"); };
        dlg.pushes =
            c.preparationRefused ? std::deque<ReaderResult>{c.result} : std::deque<ReaderResult>{0, c.result};
        dlg.Run(c.target);
        EXPECT_EQ(dlg.outcome, c.outcome);
        EXPECT_EQ(dlg.m_readerBefore.m_strKernel, c.kernel);
        // After a refused preparation no probe came after a push; after a refused version
        // push, the prepared reader's answer is the last.
        EXPECT_EQ(dlg.m_readerAfter.m_bAnswered, !c.preparationRefused);
        if (!c.preparationRefused) {
            EXPECT_EQ(dlg.m_readerAfter.m_strState, "prepared");
        }
    }
}

TEST_F(NotNewerOutcomeTest, BeforeIsTheDetectionAndAfterTheLastProbe) {
    InstallAllPcFiles();
    {
        FakeDialog dlg;
        dlg.probes = {0x0400, 0, 0x0400, 0, 0};
        const char* said[] = {"", "VORLAN 2.10", "", "VORLAN 2.98", "VORLAN 3.00"};
        int probe = 0;
        dlg.onProbe = [&](ProbeMode) { SayKernel(said[probe++]); };
        EXPECT_TRUE(dlg.Run(TARGET_VERSION_300));
        EXPECT_EQ(dlg.outcome, OUTCOME_UPDATED);
        EXPECT_EQ(dlg.m_readerBefore.m_strVersion, "2.10");
        EXPECT_EQ(dlg.m_readerBefore.m_strState, "application");
        EXPECT_EQ(dlg.m_readerAfter.m_strVersion, "3.00");
        EXPECT_EQ(dlg.m_readerAfter.m_strState, "application");
    }

    // A new start after a failed push forgets what the reader said before.
    InstallAllPcFiles();
    FakeDialog again;
    again.probes = {0};
    again.onProbe = [](ProbeMode) { SayKernel("VORLAN 2.10"); };
    again.pushes = {0x1234};
    EXPECT_FALSE(again.Run(TARGET_VERSION_300));
    EXPECT_TRUE(again.m_readerBefore.m_bAnswered);
    EXPECT_EQ(again.procedureStarts, 1);
    EXPECT_EQ(again.runEnds, 1) << "back at the idle window";
    again.onProbe = nullptr;
    again.unscripted = READER_NO_ANSWER;
    EXPECT_TRUE(again.Run(TARGET_VERSION_300));
    EXPECT_EQ(again.outcome, OUTCOME_NO_READER);
    EXPECT_EQ(again.procedureStarts, 2);
    EXPECT_EQ(again.runEnds, 2) << "each procedure ends its run once, this one as the program ends";
    EXPECT_FALSE(again.m_readerBefore.m_bAnswered);
    EXPECT_FALSE(again.m_readerAfter.m_bAnswered);
}

} // namespace
