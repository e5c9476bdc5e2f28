// The layer as a client sees it: a real server started on demand, real pseudo-terminals.
#include "LayerSandbox.h"
#include "LocalSocket.h"
#include "SharedObject.h"
#include "Trace.h"
#include "galss/Client.h"
#include "galss/LayerFiles.h"
#include "galss/Pieces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using galss::Status;
using galss::testing::ChannelHolder;
using galss::testing::kOpenTimeoutMs;
using galss::testing::LayerSandbox;
using galss::testing::PseudoTerminal;

namespace {

// galssw32.dll as loaded from the sandbox's Windows directory.
class ClientLibrary {
public:
    // Loads the library from the sandbox and asks its exported entry for the function table.
    // Without that entry m_api is null and the object tests false; operator-> must not be used
    // then.
    explicit ClientLibrary(const fs::path& windowsDir) {
        std::string error;
        m_object = galss::SharedObject::load((windowsDir / galss::kClientFile).string(), error);
        const auto entry =
            reinterpret_cast<const galss::ClientInterface* (*)()>(m_object.symbol("galssClientInterface"));
        m_api = entry != nullptr ? entry() : nullptr;
    }
    const galss::ClientInterface* operator->() const { return m_api; }
    explicit operator bool() const { return m_api != nullptr; }

private:
    // Kept as a member because the table m_api points to lives in the loaded library.
    galss::SharedObject m_object;
    const galss::ClientInterface* m_api = nullptr;
};

// The start time of a process in clock ticks since boot, as /proc gives it; 0 when unknown.
std::uint64_t startTicksOf(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The program name in parentheses may itself hold spaces or a ")", so counting starts after
    // the last one: in "12 (a) b) S 1" the next field is S.
    const auto fields = text.rfind(')');
    if (fields == std::string::npos) {
        return 0;
    }
    // The first word read here is field 3, so the loop's twentieth word is field 22, which is left
    // in field when it ends.
    std::istringstream in(text.substr(fields + 1));
    std::string field;
    // The state is the 3rd field, the start time the 22nd.
    for (int i = 3; i <= 22 && in >> field; ++i) {
    }
    return std::strtoull(field.c_str(), nullptr, 10);
}

// What one open gave: a channel to be closed by the test, or null with the status and a text such
// as the name of the holder.
struct OpenResult {
    galss::Channel* channel = nullptr;
    Status status = Status::Ok;
    std::string detail;
};

// GoogleTest builds a new fixture for each test, so each starts with its own sandbox. Client
// libraries are locals of the tests and go before it.
class GalssLayer : public ::testing::Test {
protected:
    // Asserts nothing itself, so that tests expecting a refusal can look at the status and detail.
    OpenResult open(const ClientLibrary& client) {
        OpenResult result;
        result.channel =
            client->open(sandbox.windowsDir().string(), "test", kOpenTimeoutMs, result.status, result.detail);
        return result;
    }

    LayerSandbox sandbox;
};

// Each case rewrites galss.ini without stopping the server, so the next open must bring the port
// to the new settings. The line is then checked from the terminal's master side and bytes are sent
// in both directions.
TEST_F(GalssLayer, AppliesTheChannelSettingsOfGalssIniAndCarriesBytesBothWays) {
    // A pseudo-terminal keeps speed, stop bits and flow control; it forces 8 bits, no parity.
    struct Case {
        // Also picks the terminal to look at: Index "3" is ports[2].
        const char* index;
        const char* characteristics;
        speed_t speed;
        bool twoStopBits;
        bool rtsCts;
    };
    // The second number gives the stop bits and the fifth the flow control: "4800,2,7,2,0" must
    // set CSTOPB, and "115200,1,8,1,2" must set CRTSCTS. The 7 bits and the parity of the former
    // cannot be checked here.
    const Case cases[] = {
        {"1", "9600,1,8,0,0", B9600, false, false},
        {"3", "19200,1,8,0,0", B19200, false, false},
        {"5", "4800,2,7,2,0", B4800, true, false},
        {"2", "115200,1,8,1,2", B115200, false, true},
    };
    std::vector<std::unique_ptr<PseudoTerminal>> ports;
    // All five devices exist from the start, so opening the wrong one would show up as wrong line
    // settings, not as a missing device.
    for (int port = 1; port <= 5; ++port) {
        ports.push_back(std::make_unique<PseudoTerminal>(sandbox.deviceFolder(), port));
    }
    ClientLibrary client(sandbox.windowsDir());
    ASSERT_TRUE(client);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.characteristics);
        sandbox.setChannel(c.index, c.characteristics);
        OpenResult opened = open(client);
        ASSERT_NE(opened.channel, nullptr) << opened.detail;
        // atoi stops at the first comma, so "9600,1,8,0,0" gives 9600.
        EXPECT_EQ(client->lineBaud(opened.channel), std::atoi(c.characteristics));
        const PseudoTerminal& pty = *ports[static_cast<std::size_t>(std::atoi(c.index) - 1)];
        termios line{};
        // On Linux the master reports the line settings of the slave, which is the side the server
        // has opened.
        ASSERT_EQ(::tcgetattr(pty.master(), &line), 0);
        EXPECT_EQ(::cfgetospeed(&line), c.speed);
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, c.rtsCts);

        // The control byte 0x01 and the high byte 0xff show that the line is raw: all 6 bytes must
        // arrive unchanged.
        const std::string request = "ping\x01\xff";
        ASSERT_EQ(client->write(opened.channel, reinterpret_cast<const std::uint8_t*>(request.data()),
                                request.size()),
                  Status::Ok);
        EXPECT_EQ(pty.readFor(300), request);
        ASSERT_EQ(::write(pty.master(), "pong", 4), 4);
        std::string answer;
        std::uint8_t buffer[16];
        Status status = Status::Ok;
        // A serial read may return part of the answer, say "po" and then "ng", so pieces are
        // gathered. A timeout gives 0 and an error -1; the assertion then ends the test instead of
        // looping for ever.
        while (answer.size() < 4) {
            const long count = client->read(opened.channel, buffer, sizeof buffer, 2000, status);
            ASSERT_GT(count, 0) << galss::statusText(status);
            answer.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(count));
        }
        EXPECT_EQ(answer, "pong");
        client->close(opened.channel);
    }
    // Port 2 is the last case, so this also shows that the change of port was traced with its
    // device path and full characteristics.
    EXPECT_NE(sandbox.trace().find("opened port 2 (" + (sandbox.deviceFolder() / "COM2").string() +
                                   ") at 115200,1,8,1,2"),
              std::string::npos);
}

// No terminal is needed: the server reads its settings before it opens the port, and gives up
// there.
TEST_F(GalssLayer, ReadsUnusableSettingsAsSuchAndSaysWhichKey) {
    // In turn: a port number above those in use, one that is no number, three fields in place of
    // five, a speed that is not supported, and a parity code out of range.
    const struct {
        const char* index;
        const char* characteristics;
        const char* traced;
    } cases[] = {
        {"6", "9600,1,8,0,0", "Index \"6\""},
        {"x", "9600,1,8,0,0", "Index \"x\""},
        {"1", "9600,1,8", "Caracteristiques \"9600,1,8\""},
        {"1", "12345,1,8,0,0", "unsupported speed 12345"},
        {"1", "9600,1,8,3,0", "parity"},
    };
    ClientLibrary client(sandbox.windowsDir());
    for (const auto& c : cases) {
        sandbox.setChannel(c.index, c.characteristics);
        // Killed after the change so that the open has to start a new server, whose start then
        // fails on these settings.
        sandbox.killServer();
        const OpenResult opened = open(client);
        EXPECT_EQ(opened.channel, nullptr);
        EXPECT_EQ(opened.status, Status::BadSettings) << c.characteristics;
        // The status only says that the settings are bad; the trace has to name the key or value
        // at fault.
        EXPECT_NE(sandbox.trace().find(c.traced), std::string::npos) << c.traced;
    }
}

// galss.ini is outside input: whatever it holds, each try adds one short, printable line.
TEST_F(GalssLayer, AHostileGalssIniLeavesShortPrintableLinesInTheTrace) {
    // A NUL, a bell and a carriage return sit at positions 5 to 7 of a 10000-byte value, testing
    // both the escaping and the length limit.
    std::string index(10000, 'A');
    index[5] = '\0';
    index[6] = '\a';
    index[7] = '\r';
    sandbox.writeIni("[GALSS]\nArretInactif=60\n[CANAL1]\nIndex=" + index +
                     "\nCaracteristiques=9600,1,8,0,0\n");
    ClientLibrary client(sandbox.windowsDir());
    for (int attempt = 0; attempt < 3; ++attempt) {
        const OpenResult opened = open(client);
        EXPECT_EQ(opened.status, Status::BadSettings);
    }
    const std::string trace = sandbox.trace();
    // Five letters come before the control bytes, and each control byte must appear as \x and two
    // hex digits.
    ASSERT_NE(trace.find("Index \"AAAAA\\x00\\x07\\x0DAAA"), std::string::npos) << trace;
    std::size_t lines = 0;
    std::size_t start = 0;
    // start moves to just after each newline found, so once the loop ends it is the length of the
    // text covered by complete lines.
    for (std::size_t end = trace.find('\n'); end != std::string::npos; end = trace.find('\n', start)) {
        const std::string line = trace.substr(start, end - start);
        EXPECT_LE(line.size(), 200u) << line;
        for (const char c : line) {
            // Compared as unsigned, because a byte above 0x7f would be negative where char is
            // signed and would fail the check wrongly.
            EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << line;
        }
        ++lines;
        start = end + 1;
    }
    // Equal only when the trace ends in a newline, with no line left unfinished.
    EXPECT_EQ(start, trace.size());
    // Allows two lines for each of the three tries, far from one line per piece of the long value.
    EXPECT_LE(lines, 6u);
}

// Calls traceable directly, with no server. Control bytes and invalid UTF-8 become \xHH, while
// valid UTF-8 passes unchanged. A backslash is doubled, so text that already holds "\x0A" cannot
// be taken for an escaped newline.
TEST(TraceText, EscapesWhatCouldBreakOrForgeALineAndBoundsIt) {
    // The first text with a NUL is built with its length, 6, since a plain literal would end at
    // the NUL. In the fifth, \xC3 lacks its second byte, \xFF occurs nowhere in UTF-8, and
    // \xED\xA0\x80 encodes a surrogate. The last keeps 10 of 5000 bytes and reports the other
    // 4990.
    const struct {
        std::string text;
        std::size_t limit;
        std::string traced;
    } cases[] = {
        {"port 3 at 9600", 100, "port 3 at 9600"},
        {std::string("a\0b\nc\x7f", 6), 100, "a\\x00b\\x0Ac\\x7F"},
        {"C:\\WINDOWS", 100, "C:\\\\WINDOWS"},
        {"Caract\xc3\xa9ristiques \xe2\x80\xa6", 100, "Caract\xc3\xa9ristiques \xe2\x80\xa6"},
        {"bad \xc3 \xff \xed\xa0\x80", 100, "bad \\xC3 \\xFF \\xED\\xA0\\x80"},
        {std::string(5000, 'x'), 10, "xxxxxxxxxx... (4990 more bytes)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(galss::traceable(c.text, c.limit), c.traced);
    }
}

// The trace records changes of state: a probe repeated with nothing changed adds a count, not lines.
TEST_F(GalssLayer, RepeatedSessionsOfOneClientAreCountedNotTracedEachTime) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    ClientLibrary client(sandbox.windowsDir());
    // Five equal sessions should give one full line for the first and a count of 4 for the rest.
    for (int session = 0; session < 5; ++session) {
        const OpenResult opened = open(client);
        ASSERT_NE(opened.channel, nullptr) << opened.detail;
        client->close(opened.channel);
    }
    // The server is stopped before the trace is read, so what it writes about the repeats by its
    // end is included.
    EXPECT_EQ(sandbox.stopCommand(), 0);
    const std::string trace = sandbox.trace();
    const auto given = trace.find("channel 1 given to");
    ASSERT_NE(given, std::string::npos) << trace;
    // Searching from one past the first match finds a second line if there is one.
    EXPECT_EQ(trace.find("channel 1 given to", given + 1), std::string::npos) << trace;
    EXPECT_NE(trace.find("\u2026 4 more times"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("released"), std::string::npos) << trace;
    EXPECT_NE(trace.find("stopping at the request of"), std::string::npos) << trace;
}

// A client keeps its connection once a session ends, for its next one. Meanwhile the channel
// is free for another application, and line bytes of the session before never reach the next.
TEST_F(GalssLayer, BetweenTwoSessionsTheChannelIsFreeAndOldLineBytesAreDropped) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    ClientLibrary client(sandbox.windowsDir());
    OpenResult opened = open(client);
    ASSERT_NE(opened.channel, nullptr) << opened.detail;
    // Bytes the reader sends after the last read of a session reach the client's connection.
    ASSERT_EQ(::write(pty.master(), "late", 4), 4);
    // Gives the bytes time to travel through the server to the client's connection. Closing sooner
    // could let them arrive after the session, which is a different case from the one meant here.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client->close(opened.channel);
    {
        // A holder with a process of its own takes the channel although the first client is still
        // connected. Its scope ends before the next open, which would otherwise be refused.
        ChannelHolder holder(sandbox.windowsDir());
        EXPECT_TRUE(holder.holding());
    }
    opened = open(client);
    ASSERT_NE(opened.channel, nullptr) << opened.detail;
    std::uint8_t buffer[16];
    Status status = Status::Ok;
    // A timeout with nothing read gives 0; had "late" survived the close, this would return 4.
    EXPECT_EQ(client->read(opened.channel, buffer, sizeof buffer, 300, status), 0);
    ASSERT_EQ(::write(pty.master(), "new", 3), 3);
    // Exactly the 3 bytes of "new", so nothing old was put in front of them either.
    EXPECT_EQ(client->read(opened.channel, buffer, sizeof buffer, 2000, status), 3)
        << galss::statusText(status);
    client->close(opened.channel);
}

// Whatever became of the server between two sessions, the next open reaches a running one
// with the settings galss.ini holds now.
TEST_F(GalssLayer, AServerGoneBetweenTwoSessionsIsReachedAgain) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    // Each case holds something to do between two sessions and the speed expected afterwards. The
    // cases build on each other: the third writes 19200 to galss.ini, so the fourth expects it
    // too.
    const struct {
        const char* what;
        std::function<void()> between;
        speed_t speed;
    } cases[] = {
        {"stop command", [&] { EXPECT_EQ(sandbox.stopCommand(), 0); }, B9600},
        {"killed", [&] { sandbox.killServer(); }, B9600},
        {"settings rewritten", [&] { sandbox.setChannel("1", "19200,1,8,0,0"); }, B19200},
        // A connection left without a session is dropped by the server after a second.
        {"idle connection dropped", [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); },
         B19200},
    };
    // One library serves all the cases, since it is its kept connection that each of them breaks
    // or makes out of date.
    ClientLibrary client(sandbox.windowsDir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenResult opened = open(client);
        ASSERT_NE(opened.channel, nullptr) << opened.detail;
        client->close(opened.channel);
        c.between();
        opened = open(client);
        ASSERT_NE(opened.channel, nullptr) << opened.detail;
        termios line{};
        ASSERT_EQ(::tcgetattr(pty.master(), &line), 0);
        EXPECT_EQ(::cfgetospeed(&line), c.speed);
        // An open that succeeded on a dead connection would be found out here: the bytes must
        // really reach the terminal.
        ASSERT_EQ(client->write(opened.channel, reinterpret_cast<const std::uint8_t*>("ping"), 4),
                  Status::Ok);
        EXPECT_EQ(pty.readFor(2000), "ping");
        client->close(opened.channel);
    }
}

// How many times a process has been put on a CPU so far: its wake-ups.
long runsOf(int pid) {
    // The third number in schedstat counts the times the process was run; the first two are times
    // in nanoseconds.
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long runNs = 0, waitNs = 0;
    // Stays -1 when the file cannot be opened, for instance because the process is gone.
    long runs = -1;
    in >> runNs >> waitNs >> runs;
    return runs;
}

// A held session with nothing on the line costs the server no wake-up, and the idle stop
// counts from the moment the last client left, however long the session before it lasted.
TEST_F(GalssLayer, AnIdleSessionWakesNothingAndTheIdleStopCountsFromTheLastClient) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    // The idle stop is set to 2 seconds, shorter than the session held below, so a server that
    // ignored the open session would stop in the middle of it.
    sandbox.writeIni("[GALSS]\nPeripheriques=" + sandbox.deviceFolder().string() +
                     "\nArretInactif=2\n[CANAL1]\nIndex=1\nCaracteristiques=9600,1,8,0,0\n");
    {
        ClientLibrary client(sandbox.windowsDir());
        const OpenResult opened = open(client);
        ASSERT_NE(opened.channel, nullptr) << opened.detail;
        const int server = sandbox.serverPid();
        ASSERT_GT(server, 0);
        const long before = runsOf(server);
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        // A single run is allowed, for work left over from the open; a server polling on a timer
        // would show many more over 3 seconds.
        EXPECT_LE(runsOf(server) - before, 1) << "the server woke while the session was idle";
        client->close(opened.channel);
    } // the library goes, and its kept connection with it
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Half a second after the client left the server must still be there. Had idleness been
    // counted from before the 3-second session, the 2 seconds would be long over.
    EXPECT_NE(sandbox.serverPid(), 0) << sandbox.trace();
    // Looks every 10 ms for at most about 5 seconds, so the test goes on as soon as the server has
    // gone.
    for (int i = 0; i < 500 && sandbox.serverPid() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sandbox.serverPid(), 0);
    EXPECT_NE(sandbox.trace().find("stopping: no client for 2 s"), std::string::npos) << sandbox.trace();
}

// The holder is a separate process, because the session book knows holders by pid. The refusal
// must name it both to the client and in the trace.
TEST_F(GalssLayer, RefusesASecondClientAndNamesTheHolder) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    ChannelHolder holder(sandbox.windowsDir());
    ASSERT_TRUE(holder.holding());
    ClientLibrary client(sandbox.windowsDir());
    const OpenResult refused = open(client);
    EXPECT_EQ(refused.channel, nullptr);
    EXPECT_EQ(refused.status, Status::ChannelBusy);
    // The form that describe gives in Sessions.cpp: the pid, then the program's file name in
    // parentheses.
    const std::string named = "pid " + std::to_string(holder.pid()) + " (galss-channel-holder)";
    EXPECT_NE(refused.detail.find(named), std::string::npos) << refused.detail;
    // The client library runs inside the test, so the refused process is the test itself.
    EXPECT_NE(sandbox.trace().find("refused channel 1 to pid " + std::to_string(::getpid())),
              std::string::npos);
    EXPECT_NE(sandbox.trace().find("held by " + named), std::string::npos);
}

// Here the channel is free but its device is not, so the status must be PortBusy and not
// ChannelBusy.
TEST_F(GalssLayer, RefusesAPortLockedByAnotherApplication) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test.
    const int taken = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_EQ(::flock(taken, LOCK_EX | LOCK_NB), 0);
    ClientLibrary client(sandbox.windowsDir());
    const OpenResult refused = open(client);
    EXPECT_EQ(refused.status, Status::PortBusy);
    // The test took the lock itself, so its own pid has to be named.
    EXPECT_NE(refused.detail.find("held by pid " + std::to_string(::getpid())), std::string::npos)
        << refused.detail;
    ::close(taken);
    // Closing the descriptor gave up its flock, and this open must now get the port: one failed
    // try may not leave the server without it for good.
    const OpenResult opened = open(client);
    ASSERT_NE(opened.channel, nullptr) << opened.detail;
    client->close(opened.channel);
}

// Covers three stop requests: one with no server, one too old for the running server, and one that
// counts. The command returns 0 in both cases where it is used.
TEST_F(GalssLayer, StopCommandStopsARunningServerAndIsQuietWithoutOne) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    EXPECT_EQ(sandbox.stopCommand(), 0);
    EXPECT_NE(sandbox.trace().find("no server is running"), std::string::npos);

    ClientLibrary client(sandbox.windowsDir());
    const OpenResult opened = open(client);
    ASSERT_NE(opened.channel, nullptr) << opened.detail;
    ASSERT_NE(sandbox.serverPid(), 0);
    // A stop command older than the running server was meant for the one before it.
    const int server = sandbox.serverPid();
    ASSERT_NE(server, 0);
    {
        socklen_t length = 0;
        const sockaddr_un address = galss::serverAddress(sandbox.windowsDir().string(), length);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), length), 0);
        // Type, length 8 in two bytes, and a start time of 0 ticks, which is before that of any
        // server.
        const std::uint8_t stale[] = {
            static_cast<std::uint8_t>(galss::MessageType::Stop), 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(::send(fd, stale, sizeof stale, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof stale));
        std::uint8_t reply[256];
        EXPECT_GT(::recv(fd, reply, sizeof reply, 0), 0);
        EXPECT_EQ(reply[0], static_cast<std::uint8_t>(galss::MessageType::Refused));
        ::close(fd);
    }
    // The same pid shows that the server lived on, not that it was replaced by a new one.
    EXPECT_EQ(sandbox.serverPid(), server);
    EXPECT_NE(sandbox.trace().find("ignored a stop command"), std::string::npos);

    EXPECT_EQ(sandbox.stopCommand(), 0);
    // No waiting loop is needed, because the stop command itself waits for the server's lock to
    // come free.
    EXPECT_EQ(sandbox.serverPid(), 0) << sandbox.trace();
    // The server removes its socket before it gives up the lock, so the file must be gone by now.
    EXPECT_FALSE(fs::exists(sandbox.runtimeFolder() / galss::kSocketFile));
    std::uint8_t byte = 0;
    Status status = Status::Ok;
    // The client still had a session when the server stopped; its next read must fail as a lost
    // link, not time out with 0.
    EXPECT_EQ(client->read(opened.channel, &byte, 1, 2000, status), -1);
    EXPECT_EQ(status, Status::LinkLost);
    client->close(opened.channel);
    EXPECT_NE(sandbox.trace().find("stopping at the request of pid"), std::string::npos);
}

// Start times count whole clock ticks: a stop command started in the server's own tick is
// told apart by which process was created first.
TEST_F(GalssLayer, AStopRequestFromTheServersOwnClockTickStopsItOnlyWhenNewer) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    ClientLibrary client(sandbox.windowsDir());
    const OpenResult opened = open(client);
    ASSERT_NE(opened.channel, nullptr) << opened.detail;
    const int server = sandbox.serverPid();
    // The tie is decided by pid, so the test needs a server with a higher pid than its own; it
    // stops here if the numbers have wrapped around.
    ASSERT_GT(server, ::getpid()); // created after this process
    const std::uint64_t serverTicks = startTicksOf(server);
    ASSERT_NE(serverTicks, 0u);
    socklen_t length = 0;
    const sockaddr_un address = galss::serverAddress(sandbox.windowsDir().string(), length);
    // Sends the request and returns the type of the answer, or 0.
    const auto requestStop = [&]() -> int {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            ::close(fd);
            return 0;
        }
        std::uint8_t request[11] = {static_cast<std::uint8_t>(galss::MessageType::Stop), 8, 0};
        for (int i = 0; i < 8; ++i) {
            // Lowest byte first: 0x1234 ticks are sent as 0x34, 0x12 and six zero bytes.
            request[3 + i] = static_cast<std::uint8_t>(serverTicks >> (8 * i));
        }
        std::uint8_t reply[256] = {};
        const bool answered = ::send(fd, request, sizeof request, MSG_NOSIGNAL) == sizeof request &&
                              ::recv(fd, reply, sizeof reply, 0) > 0;
        ::close(fd);
        return answered ? reply[0] : 0;
    };

    // Sent by the test process, which is older than the server, so the request must be refused.
    EXPECT_EQ(requestStop(), static_cast<int>(galss::MessageType::Refused));
    EXPECT_EQ(sandbox.serverPid(), server);

    // A child forked now is newer than the server, so the same request, byte for byte, must be
    // accepted from it.
    const pid_t newer = ::fork();
    ASSERT_GE(newer, 0);
    // The child tells its result by exit code and leaves with _exit, so it runs no destructors and
    // does not clean up the sandbox the parent still uses.
    if (newer == 0) {
        ::_exit(requestStop() == static_cast<int>(galss::MessageType::Stopping) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(newer, &status, 0), newer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sandbox.trace();
    std::uint8_t byte = 0;
    Status readStatus = Status::Ok;
    // Nothing here has waited for the server to finish, so the read gets up to 5 seconds to see
    // the connection close.
    EXPECT_EQ(client->read(opened.channel, &byte, 1, 5000, readStatus), -1);
    EXPECT_EQ(readStatus, Status::LinkLost);
    client->close(opened.channel);
}

// A killed server cannot clean up: its socket file stays while the kernel frees its lock. The next
// open has to get past the file and start a new server.
TEST_F(GalssLayer, AServerKilledAtAnyMomentIsReplacedByTheNextOpen) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    ClientLibrary client(sandbox.windowsDir());
    OpenResult opened = open(client);
    ASSERT_NE(opened.channel, nullptr) << opened.detail;
    sandbox.killServer();
    ASSERT_TRUE(fs::exists(sandbox.runtimeFolder() / galss::kSocketFile)); // left behind
    std::uint8_t byte = 0;
    Status status = Status::Ok;
    EXPECT_EQ(client->read(opened.channel, &byte, 1, 2000, status), -1);
    EXPECT_EQ(status, Status::LinkLost);
    client->close(opened.channel);

    // The new speed shows that the open reached a server that has read the settings again.
    sandbox.setChannel("1", "19200,1,8,0,0");
    opened = open(client);
    ASSERT_NE(opened.channel, nullptr) << opened.detail;
    termios line{};
    ::tcgetattr(pty.master(), &line);
    EXPECT_EQ(::cfgetospeed(&line), B19200);
    client->close(opened.channel);
}

// The server ends a session whose line went away, says why, and closes the connection at
// once: a client whose next call is a write must still learn that the line, not the server, went.
TEST_F(GalssLayer, AWriteAfterTheLineWentAwaySaysTheLineWent) {
    // Held by pointer so that the terminal can be destroyed while the session is open, which hangs
    // up the server's side of the line.
    auto pty = std::make_unique<PseudoTerminal>(sandbox.deviceFolder(), 1);
    ClientLibrary client(sandbox.windowsDir());
    const OpenResult opened = open(client);
    ASSERT_NE(opened.channel, nullptr) << opened.detail;
    pty.reset();
    // Waits up to about 5 seconds for the server to trace the end of the session, so the write
    // below surely comes after it.
    for (int i = 0; i < 500 && sandbox.trace().find("ended with the line") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the connection is closed by now
    const std::uint8_t bytes[16] = {};
    // LinkLost here would mean that the client saw only the closed connection and missed the
    // reason sent before it.
    EXPECT_EQ(client->write(opened.channel, bytes, sizeof bytes), Status::LineLost);
    client->close(opened.channel);
}

// Takes one file at a time out of the Windows directory and puts it back, so each failure can come
// from that file alone.
TEST_F(GalssLayer, ASetWithAFileMissingFailsAndTheTraceSaysWhich) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    // galssw32.dll itself is left to the libraries that load it.
    for (const char* file :
         {"galclw32.dll", "galinw32.dll", "galsvw32.exe", "pssinw32.dll", "ssvw32.dll", "galss.ini"}) {
        SCOPED_TRACE(file);
        // A running server has its pieces loaded already and would not miss the file.
        sandbox.killServer();
        const fs::path path = sandbox.windowsDir() / file;
        const fs::path aside = sandbox.windowsDir().parent_path() / file;
        fs::rename(path, aside);
        // A new library for each file, so no connection or state from the case before is carried
        // over.
        ClientLibrary client(sandbox.windowsDir());
        const OpenResult opened = open(client);
        EXPECT_EQ(opened.channel, nullptr);
        // Expectations, not assertions, are used up to the rename: an assertion would leave the
        // test with the file still moved aside.
        EXPECT_EQ(opened.status, Status::LayerIncomplete) << opened.detail;
        EXPECT_NE(sandbox.trace().find(std::string(file) + " is missing from"), std::string::npos);
        fs::rename(aside, path);
    }
}

// Both threads find no server and may each start one; the lock lets a single one serve, and both
// opens have to end up there.
TEST_F(GalssLayer, TwoClientsStartingTheServerAtOnceGetOneServer) {
    PseudoTerminal pty(sandbox.deviceFolder(), 1);
    ClientLibrary client(sandbox.windowsDir());
    OpenResult results[2];
    // Each thread writes its own element, and the results are read only after the join, so no lock
    // is needed.
    std::thread other([&] { results[1] = open(client); });
    results[0] = open(client);
    other.join();
    int opened = 0;
    for (OpenResult& result : results) {
        if (result.channel != nullptr) {
            ++opened;
            client->close(result.channel);
        } else {
            // The loser may only be told that the channel is taken; a failed start or a lost link
            // would mean that the two servers got in each other's way.
            EXPECT_EQ(result.status, Status::ChannelBusy) << result.detail;
        }
    }
    EXPECT_GE(opened, 1);
    // With every channel given back, a later open must work, so the race left no stale holder and
    // no broken socket.
    const OpenResult again = open(client);
    ASSERT_NE(again.channel, nullptr) << again.detail;
    client->close(again.channel);
}

} // namespace
