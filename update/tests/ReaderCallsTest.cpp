// The reader service calls with their retries, against a scripted atlw32.dll.
#include "FakeReaderLibrary.h"
#include "ToolFixture.h"

#include "galss/ReaderCalls.h"

using namespace tooltest;

namespace {

// Runs ProbeReader and PushFirmware against a FakeReader that plays the exports of atlw32.dll. The
// fixture puts the fake module in place and loads it, then the bind functions fill a table of
// entry points from the handle, and the service calls go through that table. The FakeReader is one
// object shared by the tests, so each case scripts it before calling, then compares the recorded
// calls in order and checks that no handle is left open.
class ReaderCallsTest : public TempWindowsTest {
protected:
    void SetUp() override {
        TempWindowsTest::SetUp();
        m_module.emplace("atlw32.dll", FakeReaderExports());
        m_library = LoadLibraryA("atlw32.dll");
        ASSERT_NE(m_library, nullptr);
    }
    void TearDown() override {
        // The reverse of SetUp: the handle is released while the module it came from is still in
        // place.
        FreeLibrary(m_library);
        m_module.reset();
        TempWindowsTest::TearDown();
    }
    std::optional<platform::ScopedModule> m_module;
    HMODULE m_library = nullptr;
};

TEST_F(ReaderCallsTest, ProbeRetriesAndTheStateCode) {
    // A 0 ends the tries at once, otherwise there are three, and the last result decides. 0xF022
    // is retried but posted as 0 when it comes last: {0x0400, 0x0400, 0xF022} gives 0, while
    // {0xF022, 0xF022, 0x0400} gives 0x0400.
    struct Case {
        std::deque<ReaderResult> script;
        int calls;
        ReaderResult posted;
    } cases[] = {
        {{0}, 1, 0},
        {{0x0400, 0}, 2, 0},
        {{0x0400, 0x0400, 0x0400}, 3, 0x0400},
        {{0xF022, 0xF022, 0xF022}, 3, 0},
        {{0xF022, 0x0400, 0x0400}, 3, 0x0400},
        {{0xF022, 0xF022, 0x0400}, 3, 0x0400},
        {{0x0400, 0x0400, 0xF022}, 3, 0},
    };
    ProbeFunctions f;
    ASSERT_TRUE(BindProbeFunctions(m_library, f));
    for (const Case& c : cases) {
        FakeReader& s = FakeReader::Get();
        s.Script(InstantSteps(c.script), {{0, 0}});
        EXPECT_EQ(ProbeReader(f), c.posted);
        std::vector<std::string> expected{"pvCreerEtatLecteur"};
        for (int i = 0; i < c.calls; ++i)
            expected.push_back("usConsulterEtatLecteur Log_SV Vitale");
        expected.push_back("usLecteurGetVersionNoyau"); // also when the reader did not answer
        expected.push_back("usLibererEtatLecteur");
        EXPECT_EQ(s.Calls(), expected) << "first result " << c.script.front();
        EXPECT_EQ(s.StateHandles(), 0);
    }
    EXPECT_EQ(g_kernelVersion[11], 'v');
}

TEST_F(ReaderCallsTest, PushRetriesAndWhatItSends) {
    // The limit is again three calls: the 0 at the end of the last script is not reached. Unlike
    // in the probe, a final 0xF022 is posted as it is.
    struct Case {
        std::deque<ReaderResult> script;
        FirmwareTarget target;
        int calls;
        ReaderResult posted;
        const char* image;
    } cases[] = {
        {{0}, 2, 1, 0, "KOTA0298.TRS"},
        {{0x0400, 0}, 0, 2, 0, "KOTA0301.TRS"},
        {{0xF022, 0xF022, 0xF022}, 1, 3, 0xF022, "KOTA0211.TRS"},
        {{0x1234, 0x1234, 0x1234, 0}, 2, 3, 0x1234, "KOTA0298.TRS"},
    };
    PushFunctions f;
    ASSERT_TRUE(BindPushFunctions(m_library, f));
    for (const Case& c : cases) {
        FakeReader& s = FakeReader::Get();
        s.Script({{0, 0}}, InstantSteps(c.script));
        EXPECT_EQ(PushFirmware(f, c.target), c.posted);
        std::vector<std::string> expected{"pvCreerRefus"};
        for (int i = 0; i < c.calls; ++i)
            expected.push_back("usMettreAJourApplication Log_SV Vitale");
        expected.push_back("usLibererRefus");
        EXPECT_EQ(s.Calls(), expected);
        // An ASSERT, because the lines below index the first entry.
        ASSERT_EQ(s.Images().size(), static_cast<std::size_t>(c.calls));
        // The image beside the program, by its full path.
        EXPECT_EQ(s.Images()[0], (m_prog / c.image).string());
        EXPECT_EQ(s.Blocks()[0], (std::vector<BYTE>{0x01, 0xFF, 0xFF}));
        EXPECT_EQ(s.Codes()[0], "3517");
        EXPECT_EQ(s.RefusalHandles(), 0);
    }
}

TEST_F(ReaderCallsTest, LibraryLackingAFunctionIsUnusable) {
    const std::vector<std::string> probeNames{"usConsulterEtatLecteur", "pvCreerEtatLecteur",
                                              "usLibererEtatLecteur", "usLecteurGetVersionNoyau"};
    const std::vector<std::string> pushNames{"usMettreAJourApplication", "pvCreerRefus", "usLibererRefus"};
    // The two lists share no name, so removing one export must fail the binding that needs it and
    // leave the other working.
    for (const auto* names : {&probeNames, &pushNames}) {
        for (const std::string& missing : *names) {
            SCOPED_TRACE(missing);
            platform::ExportTable exports = FakeReaderExports();
            exports.erase(missing);
            platform::ScopedModule lacking("atlw32.dll", exports);
            HMODULE library = LoadLibraryA("atlw32.dll");
            ASSERT_NE(library, nullptr);
            ProbeFunctions probe;
            PushFunctions push;
            const bool probeMissing = names == &probeNames;
            // Cleared first, so that the code read below comes from this binding and not from an
            // earlier pass. It is read before the push binding runs, which could change it. 0x007F
            // is 127, the Windows code for a procedure not found.
            SetLastError(0);
            EXPECT_EQ(BindProbeFunctions(library, probe), !probeMissing);
            if (probeMissing) {
                EXPECT_EQ(LoadErrorText(GetLastError()), "error = 0x007F");
            }
            EXPECT_EQ(BindPushFunctions(library, push), probeMissing);
            FreeLibrary(library);
        }
    }
    // The code is padded to at least four hex digits, and a longer one is not cut.
    EXPECT_EQ(LoadErrorText(126), "error = 0x007E");
    EXPECT_EQ(LoadErrorText(0x12345), "error = 0x12345");
}

} // namespace
