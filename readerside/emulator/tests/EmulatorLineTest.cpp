// The emulator as a process, over a real pseudo-terminal, with the direct serial client.
#include "EmulatorProcess.h"
#include "TestImages.h"
#include "client/LineClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

using namespace readerside;
using client::LineClient;
using client::PushResult;
using protocol::LineSettings;
using protocol::ReaderState;
using namespace std::chrono_literals;

namespace {

// Starts the emulator as a child process and talks to it through LineClient, checking settings,
// updates, flash kept between runs, stalls and injected faults. Most tests run fifty times faster
// than a real reader, so the emulator's options and the client's scale have to agree. Screen lines
// mark progress on the reader's side, while status queries show what it answers on the line. Tests
// that span two runs end the first process before starting the second on the same flash file.
constexpr double kScale = 50; // 9600 baud moves 48,000 bytes/s; reboots of 2 s take 40 ms

std::vector<std::string> fastTiming() {
    return {"--time-scale", "50", "--reboot-time", "2", "--install-time", "3"};
}

// Joins argument lists. The left side has to be a real vector, because a braced list cannot be an
// operand; that is why callers spell out the type before adding the common timing.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The client gets the same factor as the emulator's --time-scale, otherwise its waits would not
// fit the faster line. A failed open is already recorded as a test failure here, but callers still
// have to check for an empty result before using it.
std::optional<LineClient> connect(const emutest::EmulatorProcess& emulator, LineSettings line = {9600}) {
    std::string error;
    auto c = LineClient::open(emulator.port(), line, error);
    EXPECT_TRUE(c) << error;
    if (c)
        c->setTimeScale(kScale);
    return c;
}

// Opens a new client for each query and closes it on return, so attempts at different speeds do
// not share a port setting. Empty means either that the port did not open or that no answer came.
std::optional<protocol::StatusReply> statusAt(const emutest::EmulatorProcess& emulator, LineSettings line) {
    auto c = connect(emulator, line);
    return c ? c->status() : std::nullopt;
}

// Asks until the reader answers (it may still be rebooting), for at most `limit`.
std::optional<protocol::StatusReply> awaitReader(const emutest::EmulatorProcess& emulator, LineSettings line,
                                                 std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The limit is checked between attempts only, so the last query may run past it.
    while (std::chrono::steady_clock::now() < until) {
        if (auto s = statusAt(emulator, line))
            return s;
    }
    return std::nullopt;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes a traffic record shows going one way ("<" from the reader, ">" to it), in
// order, as " XX" each: a frame may be recorded over several lines, as it went out or
// came in.
std::string oneWay(const std::string& traffic, const std::string& mark) {
    std::istringstream lines(traffic);
    std::string line, bytes;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string time, way, word;
        // Notes carry "#" as their mark and are skipped here along with the other direction.
        if (!(words >> time >> way) || way != mark)
            continue;
        // Reading stops at the first word that is not two characters long, which drops the "noise"
        // suffix: "1.5 > A5 10 noise" adds " A5 10".
        while (words >> word && word.size() == 2)
            bytes += " " + word;
    }
    return bytes;
}

} // namespace

// The cases of one reader share a process and run in order. In the first list the query at 19200
// comes between two at 9600, so the last one shows that noise does not leave the reader deaf to
// its own speed.
TEST(EmulatorLine, AnswersOnlyAtItsOwnSettings) {
    struct Case {
        const char* name;
        LineSettings line;
        bool answers;
    };
    struct Reader {
        const char* speedCode;
        std::vector<Case> cases;
    };
    const std::vector<Reader> readers{
        {"1",
         {{"9600 8N1", {9600}, true}, {"19200", {19200}, false}, {"9600 again after noise", {9600}, true}}},
        {"2", {{"19200 8N1", {19200}, true}, {"9600", {9600}, false}, {"38400", {38400}, false}}},
    };
    for (const auto& r : readers) {
        emutest::TempFolder folder;
        emutest::EmulatorProcess emulator(folder.path(), 1,
                                          std::vector<std::string>{"--speed", r.speedCode} + fastTiming());
        ASSERT_TRUE(emulator.started());
        for (const auto& c : r.cases) {
            const auto s = statusAt(emulator, c.line);
            EXPECT_EQ(s.has_value(), c.answers) << "speed code " << r.speedCode << ", " << c.name;
        }
    }
}

// A rate the line cannot run at is refused by name: talking at some other rate instead would
// look like a reader that does not answer.
TEST(EmulatorLine, ClientRefusesARateTheLineCannotRunAt) {
    emutest::TempFolder folder;
    emutest::EmulatorProcess emulator(folder.path(), 1, fastTiming());
    ASSERT_TRUE(emulator.started());
    for (unsigned baud : {0u, 14400u, 12345u}) {
        std::string error;
        EXPECT_FALSE(LineClient::open(emulator.port(), LineSettings{baud}, error)) << baud;
        EXPECT_NE(error.find("unsupported speed " + std::to_string(baud)), std::string::npos) << error;
    }
    // The refused attempts must leave the port usable at a rate that is supported.
    EXPECT_TRUE(statusAt(emulator, {9600}));
}

// Walks one reader from its first application through preparation to 3.00, then restarts it from
// the flash file. The steps depend on each other: each push is accepted or refused because of the
// state the previous one left.
TEST(EmulatorLine, UpdateFlowAndFlashAcrossRuns) {
    emutest::TempFolder folder;
    const std::string flash = folder.path() + "/flash";
    const std::string record = folder.path() + "/traffic";
    {
        emutest::EmulatorProcess emulator(
            folder.path(), 1,
            std::vector<std::string>{"--speed", "2", "--flash", flash, "--record", record} + fastTiming());
        ASSERT_TRUE(emulator.started());
        auto fast = connect(emulator, {19200});
        ASSERT_TRUE(fast);
        EXPECT_EQ(fast->push(emutest::application({3, 0})).code, 0xF0A1); // not prepared yet

        const PushResult prep = fast->push(emutest::preparation());
        EXPECT_EQ(prep.outcome, PushResult::Outcome::Taken);
        // The 2 s reboot divided by the scale of 50.
        EXPECT_EQ(prep.rebootMilliseconds, 40u);
        // Screen lines are consumed in order, so these two waits also prove that the reboot
        // message came before the preparation screen.
        ASSERT_TRUE(emulator.waitForScreen("Redémarrage"));
        ASSERT_TRUE(emulator.waitForScreen("VORLAN 2.98"));
        EXPECT_FALSE(fast->status()); // prepared readers speak at 9600 only
        auto slow = connect(emulator, {9600});
        ASSERT_TRUE(slow);
        const auto prepared = slow->status();
        ASSERT_TRUE(prepared);
        EXPECT_EQ(prepared->state, ReaderState::Prepared);

        EXPECT_EQ(slow->push(emutest::application({3, 0}, 60000)).outcome, PushResult::Outcome::Taken);
        ASSERT_TRUE(emulator.waitForScreen("Installation de la version 3.00"));
        // The installation screen appears while the reader is still deaf, for 3 s / 50 = 60 ms, so
        // the status has to be asked for repeatedly.
        const auto updated = awaitReader(emulator, {9600});
        ASSERT_TRUE(updated);
        EXPECT_EQ(updated->state, ReaderState::Application);
        EXPECT_EQ(updated->major, 3);

        auto again = connect(emulator, {9600});
        // On 3.00 the preparation software, 2.98, counts as older, and 3.00 itself as the same
        // version; the two refusals have different codes.
        EXPECT_EQ(again->push(emutest::preparation()).code, 0xF093);
        EXPECT_EQ(again->push(emutest::application({3, 0})).code, 0xF033);
        // Stopping the process before reading its files means that nothing is still being written
        // to them.
        EXPECT_TRUE(emulator.stop());
    }
    EXPECT_NE(readFile(flash).find("version=3.00"), std::string::npos);
    const std::string traffic = readFile(record);
    // The bursts are joined first, so the pair is found even if its two bytes were recorded on
    // separate lines.
    EXPECT_NE(oneWay(traffic, ">").find(" A5 10"), std::string::npos); // a transfer start heard
    EXPECT_NE(oneWay(traffic, "<").find(" A5 92"), std::string::npos); // a transfer result told

    // No --speed this time: the option would override the flash, and the stored speed is part of
    // what is checked. The first run started at speed code 2, yet the reader now answers at 9600.
    emutest::EmulatorProcess restarted(folder.path(), 1,
                                       std::vector<std::string>{"--flash", flash} + fastTiming());
    ASSERT_TRUE(restarted.started());
    // Taking the front is valid because a started emulator has shown at least one line.
    EXPECT_EQ(restarted.screens().front(), "VORLAN 3.00 - Lecteur prêt");
    const auto s = statusAt(restarted, {9600});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->major, 3);
}

TEST(EmulatorLine, StopsAnsweringMidPushThenComesBackInterrupted) {
    emutest::TempFolder folder;
    const std::string flash = folder.path() + "/flash";
    {
        // The stop point lies halfway through the 60000-byte image pushed below. Without a stop
        // duration the reader stays silent for good, so only a new process brings it back.
        emutest::EmulatorProcess emulator(
            folder.path(), 1,
            std::vector<std::string>{"--state", "prepared", "--flash", flash, "--stop-at", "30000"} +
                fastTiming());
        auto c = connect(emulator);
        ASSERT_TRUE(c);
        const PushResult r = c->push(emutest::application({3, 0}, 60000));
        EXPECT_EQ(r.outcome, PushResult::Outcome::NoAnswer);
        EXPECT_FALSE(c->status());
    } // powered off while hung
    emutest::EmulatorProcess emulator(folder.path(), 1,
                                      std::vector<std::string>{"--flash", flash} + fastTiming());
    // Neither run names a version, so 2.10 here is the previous application of a new flash state.
    ASSERT_TRUE(emulator.waitForScreen("Installation interrompue - Rechargez la version 2.10"));
    auto c = connect(emulator);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->status()->state, ReaderState::Interrupted);
    // Even the application the reader had before is refused until the preparation software is back
    // in place.
    EXPECT_EQ(c->push(emutest::application({2, 10})).code, 0xF0A1);
    EXPECT_EQ(c->push(emutest::preparation()).outcome, PushResult::Outcome::Taken);
    ASSERT_TRUE(awaitReader(emulator, {9600}));
    auto back = connect(emulator);
    EXPECT_EQ(back->push(emutest::application({2, 10})).outcome, PushResult::Outcome::Taken);
    ASSERT_TRUE(emulator.waitForScreen("VORLAN 2.10 - Lecteur prêt"));
}

// At the real line rate a transfer start takes about 90 ms to arrive; the emulator is held
// still in its middle for longer than a cut frame's silence. The rest of the frame waited in
// the terminal all along, so the reader must still take it whole and answer.
TEST(EmulatorLine, AFrameHeldUpByAStalledReaderIsStillAnswered) {
    emutest::TempFolder folder;
    // Neither side is speeded up here, because the test depends on the real duration of a frame.
    // The refusal code is given in hexadecimal digits and comes back as 0x1234.
    emutest::EmulatorProcess emulator(folder.path(), 1, {"--refuse", "1234"});
    ASSERT_TRUE(emulator.started());
    std::string error;
    auto client = LineClient::open(emulator.port(), {9600}, error);
    ASSERT_TRUE(client) << error;
    // Where the stall lands depends on the scheduler, so several attempts are made. A refusal
    // leaves the reader running, which lets the same image be pushed again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::thread stall([&] {
            std::this_thread::sleep_for(40ms);
            emulator.stall(300ms);
        });
        const PushResult r = client->push(emutest::preparation(4096));
        // Joined before the next attempt, so that two stalls cannot overlap.
        stall.join();
        EXPECT_EQ(r.outcome, PushResult::Outcome::Refused) << "attempt " << attempt;
        EXPECT_EQ(r.code, 0x1234) << "attempt " << attempt;
    }
}

// Each case gets its own emulator and folder, so a fault cannot carry over into the next one.
TEST(EmulatorLine, Faults) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        PushResult::Outcome outcome;
        std::uint16_t code;
        bool answersAfterReboot;
    };
    const std::vector<Case> cases{
        {"garbled line", {"--garble", "3000"}, PushResult::Outcome::Taken, 0, true},
        {"refusal", {"--refuse", "1234"}, PushResult::Outcome::Refused, 0x1234, true},
        {"no return", {"--no-return"}, PushResult::Outcome::Taken, 0, false},
    };
    for (const auto& c : cases) {
        emutest::TempFolder folder;
        emutest::EmulatorProcess emulator(folder.path(), 1, c.options + fastTiming());
        auto client = connect(emulator);
        ASSERT_TRUE(client) << c.name;
        const PushResult r = client->push(emutest::preparation(60000));
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
        if (c.options[0] == "--garble") {
            EXPECT_GT(r.resentBytes, 0u) << c.name; // damaged frames came again
        }
        std::this_thread::sleep_for(200ms); // well past the scaled reboot
        // The shorter limit matters for the reader that never returns, since that case waits it
        // out in full.
        EXPECT_EQ(awaitReader(emulator, {9600}, 1s).has_value(), c.answersAfterReboot) << c.name;
    }
}
