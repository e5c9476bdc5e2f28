// Channel settings in galss.ini and the search over ports and speeds.
#include "ToolFixture.h"

using namespace tooltest;

namespace {

// Runs SetChannel and SearchReaderPorts on a galss.ini written into the temporary Windows
// directory. Results are read back from the file with GetPrivateProfileStringA, so the tests see
// what was stored and not what the dialog believes. In the search test the fake reader's answer is
// worked out from that same file: a setting can answer only if it was written before its probe
// ran.
class PortSearchTest : public TempWindowsTest {
protected:
    void SetUp() override {
        TempWindowsTest::SetUp();
        ResetIni();
    }
    void ResetIni() {
        WriteText(m_win / "galss.ini",
                  "; channel layer\r\n[CANAL1]\r\nCaracteristiques=old\r\nIndex=old\r\nType=COM\r\n");
    }
    static std::string Key(const char* key) {
        char value[64] = {};
        GetPrivateProfileStringA("CANAL1", key, "<none>", value, sizeof value, "galss.ini");
        return value;
    }
};

TEST_F(PortSearchTest, ChannelCodes) {
    struct Case {
        int speed, port;
        const char* line;
        const char* index;
    } cases[] = {
        {1, 0, "9600,1,8,0,0", "old"}, {0, 3, "old", "3"},           {0, 0, "old", "old"},
        {2, 5, "19200,1,8,0,0", "5"},  {3, 1, "9600,1,8,0,0", "1"},  {-1, 2, "9600,1,8,0,0", "2"},
        {2, 6, "19200,1,8,0,0", "1"},  {1, -1, "9600,1,8,0,0", "1"}, {2, 4, "19200,1,8,0,0", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + "," + std::to_string(c.port));
        ResetIni();
        platform::ScopedProcessTable table({{90, (m_win / "galsvw32.exe").string()}});
        FakeDialog dlg;
        dlg.SetChannel(c.speed, c.port);
        EXPECT_EQ(Key("Caracteristiques"), c.line);
        EXPECT_EQ(Key("Index"), c.index);
        EXPECT_EQ(Key("Type"), "COM");
        EXPECT_EQ(table.terminations().size(), 1u) << "the server is stopped every time";
    }
}

TEST_F(PortSearchTest, SearchStopsAtTheFirstSettingThatAnswers) {
    struct Case {
        const char* reader; // "port,speed" of the reader, or "" for none
        bool found;
        int tries;
        const char* index;
        const char* line;
    } cases[] = {
        {"1,9600,1,8,0,0", true, 1, "1", "9600,1,8,0,0"},
        {"3,19200,1,8,0,0", true, 6, "3", "19200,1,8,0,0"},
        {"", false, 10, "5", "19200,1,8,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        FakeDialog dlg;
        dlg.onProbe = [&](ProbeMode mode) {
            EXPECT_EQ(mode, PROBE_DETECTION);
            // Port first, then the line: "3,19200,1,8,0,0" means Index 3 at 19200.
            bool answers = Key("Index") + "," + Key("Caracteristiques") == c.reader;
            dlg.probes.push_back(answers ? READER_OK : READER_NO_ANSWER);
        };
        EXPECT_EQ(dlg.SearchReaderPorts(), c.found);
        EXPECT_EQ(static_cast<int>(dlg.probeModes.size()), c.tries);
        EXPECT_EQ(Key("Index"), c.index);
        EXPECT_EQ(Key("Caracteristiques"), c.line);

        std::string expected;
        // Both speeds of a port are tried before the next port, so t = 5 is port 3, speed 2.
        // Without a reader the ten tries end on port 5, speed 2, and that setting stays in the
        // file.
        for (int t = 0; t < c.tries; ++t) {
            expected += "Essai de connexion sur le port " + std::to_string(t / 2 + 1) + " (Vitesse " +
                        std::to_string(t % 2 + 1) + "): ";
            expected += (c.found && t == c.tries - 1) ? "Succès\r\n" : "Echec\r\n";
        }
        EXPECT_EQ(dlg.log, expected);
    }
}

// Each try's server is slow to end once terminated: the next try probes only once it is
// gone, so that every probe reaches a server started with that try's settings.
TEST_F(PortSearchTest, EveryTryWaitsForThePreviousServerToEnd) {
    platform::ScopedProcessTable table({});
    FakeDialog dlg;
    DWORD nextPid = 500;
    std::vector<std::string> reached;
    dlg.onProbe = [&](ProbeMode) {
        for (DWORD pid = 500; pid < nextPid; ++pid)
            EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, pid), nullptr) << "server " << pid << " still there";
        // The probe starts a server of its own, with the settings of now.
        table.add({nextPid++, (m_win / "galsvw32.exe").string(), true, 300});
        reached.push_back(Key("Index") + "," + Key("Caracteristiques"));
    };
    EXPECT_FALSE(dlg.SearchReaderPorts());
    std::vector<std::string> expected;
    for (int port = 1; port <= 5; ++port)
        for (const char* line : {"9600,1,8,0,0", "19200,1,8,0,0"})
            expected.push_back(std::to_string(port) + "," + line);
    EXPECT_EQ(reached, expected);
    EXPECT_EQ(table.terminations().size(), 9u) << "the first try found no server";
    EXPECT_EQ(table.waits(), std::vector<DWORD>(9, 5000)) << "one bounded wait per terminated server";
}

// A server that outlives its termination would answer the next try with its own
// settings: the search stops there and says so, and the procedure ends with its box.
TEST_F(PortSearchTest, AServerThatWillNotEndStopsTheSearchAndIsToldAsSuch) {
    platform::ScopedProcessTable table({{612, (m_win / "galsvw32.exe").string(), true, INFINITE}});
    FakeDialog dlg;
    EXPECT_FALSE(dlg.SearchReaderPorts());
    EXPECT_TRUE(dlg.probeModes.empty()) << "no try was made";
    EXPECT_EQ(
        dlg.log,
        "Le serveur GALSS (processus 612) ne s'arrête pas : la recherche du lecteur est interrompue\r\n");
}

} // namespace
