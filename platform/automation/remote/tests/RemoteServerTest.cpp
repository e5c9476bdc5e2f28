// The automation socket played as it is used: the real uiauto program against a real
// server whose handler records what it was asked.
#include "automation/remote/RemoteServer.h"
#include "testing/HelperProgram.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform::remote {
namespace {

namespace fs = std::filesystem;

using Outcome = platform::testing::ProgramOutcome;
using platform::testing::fileText;

// Gives each test a directory and socket path of its own, at most one recorded server in m_server,
// and hand-made connections that are closed at the end.
class RemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/remote-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The path must stay short enough for sun_path, into which it is copied with strcpy.
        m_socket = (m_dir / "ui.sock").string();
    }
    void TearDown() override {
        // The server goes first: its handler uses m_mutex and m_seen, and its socket lies in the
        // directory removed below.
        m_server.reset();
        for (int fd : m_raw)
            ::close(fd);
        fs::remove_all(m_dir);
    }

    // Starts a server whose handler answers with `reply` and records each request.
    void serve(Reply reply, uid_t uid = ::geteuid(), std::chrono::milliseconds idleLimit = kIdleLimit) {
        auto made = RemoteServer::listen(
            m_socket,
            [this, reply](const Request& request, std::stop_token) {
                // The handler runs while the test thread is busy elsewhere, so m_seen is shared
                // under this lock with seen().
                std::lock_guard lock(m_mutex);
                m_seen.push_back(request);
                return reply;
            },
            uid, idleLimit);
        // The message is evaluated only when the assertion fails, which is when the variant holds
        // the error text. A failure leaves serve() but not the calling test.
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<RemoteServer>>(made))
            << std::get<std::string>(made);
        m_server = std::move(std::get<std::unique_ptr<RemoteServer>>(made));
    }

    // `args` starts with the socket path, as on a command line; the program's own path is put in
    // front here.
    Outcome uiauto(std::vector<std::string> args) {
        args.insert(args.begin(), UIAUTO_PROGRAM);
        platform::testing::ProgramOptions options;
        options.noInput = false;
        return platform::testing::runProgram(args, (m_dir / "run").string(), options);
    }

    // A connection of our own, written to by hand; closed with the fixture.
    int connectRaw() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, m_socket.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // EXPECT, not ASSERT, because the fatal form needs a function that returns void.
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        // Never wait for ever on a server that keeps a connection open.
        timeval limit{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        m_raw.push_back(fd);
        return fd;
    }
    // What the server sent before it closed the connection; "TIMEOUT" when it did not close.
    static std::string readToEnd(int fd) {
        std::string data;
        char buffer[256];
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // A reset counts as closed too: a server that closes while bytes such as a half-sent
            // line are still unread can cause one instead of a plain end.
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return data;
            // EAGAIN is how the receive limit set in connectRaw() shows up. Either text differs
            // from the "" that the tests expect, so a hang or an error fails the comparison.
            if (n < 0)
                return errno == EAGAIN ? "TIMEOUT" : std::strerror(errno);
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Returns a copy, so the caller can look at it without holding the lock.
    std::vector<Request> seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    fs::path m_dir;
    std::string m_socket;
    // Declared before the mutex and the list, so it would be destroyed after them. The reset in
    // TearDown() is what ends the handler while both still exist.
    std::unique_ptr<RemoteServer> m_server;
    std::mutex m_mutex;
    std::vector<Request> m_seen;
    std::vector<int> m_raw;
};

TEST_F(RemoteServerTest, UiautoSendsEachCommandAndPrintsTheAnswer) {
    // The body holds a backslash and an "n", not a line break there; the client must print that
    // escape unchanged.
    serve(Reply::success("title=Mise à jour\\nligne\n"));
    struct Case {
        std::vector<std::string> words;
        Request expected;
    };
    // "Enter" and "esc" are expected exactly as typed: the client passes the spelling on, and
    // pressNamedKey() is what ignores case.
    const Case cases[] = {
        {{"windows"}, {"windows", {}}},
        {{"get", "1010"}, {"get", {"1010"}}},
        {{"box"}, {"box", {}}},
        {{"click", "101"}, {"click", {"101"}}},
        {{"key", "Enter"}, {"key", {"Enter"}}},
        {{"key", "esc"}, {"key", {"esc"}}},
        {{"answer", "YES"}, {"answer", {"YES"}}},
        {{"wait-box", "0.5"}, {"wait-box", {"0.5"}}},
        {{"log"}, {"log", {}}},
    };
    for (const auto& c : cases) {
        auto words = c.words;
        words.insert(words.begin(), m_socket);
        Outcome run = uiauto(words);
        EXPECT_EQ(run.code, 0) << c.words[0] << ": " << run.err;
        EXPECT_EQ(run.out, "title=Mise à jour\\nligne\n") << c.words[0];
        // back() on an empty vector is undefined, so an unrecorded request must end the test here.
        ASSERT_FALSE(seen().empty());
        EXPECT_EQ(seen().back(), c.expected) << c.words[0];
    }
}

TEST_F(RemoteServerTest, ShotIsSavedByTheClient) {
    // The length is given because the bytes include a zero: without it the string would end after
    // the first 8 of its 15 bytes.
    std::string png("\x89PNG\r\n\x1a\n\0binary", 15);
    serve(Reply::success(png));
    auto file = m_dir / "shot.png";
    Outcome run = uiauto({m_socket, "shot", file.string(), "box"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(fileText(file), png);
    // The file name is missing from the request, since the client does the saving and sends only
    // "box".
    EXPECT_EQ(seen().back(), (Request{"shot", {"box"}}));
}

TEST_F(RemoteServerTest, FailuresAreSentencesWithTheirExitCode) {
    serve(Reply::failure("no message box is open"));
    struct Case {
        std::vector<std::string> words;
        int code;
        std::string message;
    };
    // Exit code 1 is a failure answered by the program, 2 a command line the client rejects by
    // itself, and 3 a socket nobody answers at.
    const Case cases[] = {
        {{m_socket, "box"}, 1, "uiauto: no message box is open\n"},
        {{m_socket}, 2, "uiauto: missing command"},
        {{m_socket, "dance"}, 2, "uiauto: unknown command 'dance'\n"},
        {{m_socket, "key", "F5"}, 2, "uiauto: unknown key 'F5' (use Enter, Esc, Tab or Space)\n"},
        {{m_socket, "answer", "Maybe"}, 2, "uiauto: unknown answer 'Maybe' (use OK, YES or NO)\n"},
        {{m_socket, "click"}, 2, "uiauto: usage: click ID\n"},
        {{m_socket, "get", "x12"}, 2, "uiauto: 'x12' is not a control identifier"},
        {{m_socket, "wait-box", "-1"}, 2, "uiauto: '-1' is not a number of seconds"},
        {{m_socket, "shot"}, 2, "uiauto: usage: shot FILE.png [box]\n"},
        {{m_socket, "shot", "a.png", "window"}, 2, "uiauto: usage: shot FILE.png [box]\n"},
        {{(m_dir / "nobody.sock").string(), "windows"}, 3, "uiauto: cannot reach a program at"},
    };
    for (const auto& c : cases) {
        Outcome run = uiauto(c.words);
        EXPECT_EQ(run.code, c.code) << run.err;
        // rfind with position 0 tests for a prefix, so messages listed without a final newline may
        // be followed by more text.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Only the well-formed request reached the program.
    EXPECT_EQ(seen().size(), 1u);
}

TEST_F(RemoteServerTest, SocketIsPrivateAndGoneAfterwards) {
    // With an empty umask nothing is masked off, so mode 0600 has to come from the server itself.
    // The umask belongs to the whole process and is put back at once.
    mode_t old = ::umask(0);
    serve(Reply::success());
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(m_socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    m_server.reset();
    EXPECT_FALSE(fs::exists(m_socket));
}

TEST_F(RemoteServerTest, WhatLiesAtThePathDecides) {
    // A plain file is never replaced.
    std::ofstream(m_socket) << "keep me";
    // The empty handler is never called, because listen() is expected to fail before serving
    // anything.
    auto refused = RemoteServer::listen(m_socket, {}, ::geteuid());
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_NE(std::get<std::string>(refused).find("is not a socket"), std::string::npos);
    EXPECT_EQ(fileText(m_socket), "keep me");
    fs::remove(m_socket);

    // A socket left behind by a program that died is replaced.
    {
        int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, m_socket.c_str());
        // bind() creates the socket file and closing the descriptor does not remove it, which
        // leaves a path where nobody listens.
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    serve(Reply::success("alive"));
    // The client ends its output with a newline when the body lacks one: "alive" is printed as
    // "alive\n".
    EXPECT_EQ(uiauto({m_socket, "windows"}).out, "alive\n");

    // A live server is left alone.
    auto second = RemoteServer::listen(m_socket, {}, ::geteuid());
    ASSERT_TRUE(std::holds_alternative<std::string>(second));
    EXPECT_NE(std::get<std::string>(second).find("already listens"), std::string::npos);
    // Asked again to show that the refused second server took neither the path nor the connections
    // from the first.
    EXPECT_EQ(uiauto({m_socket, "windows"}).out, "alive\n");
}

TEST_F(RemoteServerTest, PeersOfAnotherUserAreRefused) {
    // The server is told to accept a different user identifier, so the test's own client plays the
    // stranger and no second account is needed.
    serve(Reply::success("secret"), ::geteuid() + 1);
    Outcome run = uiauto({m_socket, "log"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "uiauto: refused: this program is driven only by its own user\n");
    EXPECT_EQ(run.out, "");
    // The refusal comes before the handler: the request was never passed on.
    EXPECT_TRUE(seen().empty());
}

TEST_F(RemoteServerTest, ClosingEndsAWaitingRequest) {
    // Set on the server's side and polled by the test thread, hence atomic. It is captured by
    // reference, so it must outlive the server.
    std::atomic<bool> waiting{false};
    auto made = RemoteServer::listen(
        m_socket,
        [&](const Request&, std::stop_token stop) {
            waiting = true;
            while (!stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return Reply::failure("closing");
        },
        ::geteuid());
    auto server = std::move(std::get<std::unique_ptr<RemoteServer>>(made));
    // uiauto() blocks until it is answered, so it needs a thread of its own. This handler ignores
    // the 600 and ends only on the stop request.
    std::thread client([&] { uiauto({m_socket, "wait-box", "600"}); });
    // Without this wait the server could be closed before the request arrived, and nothing would
    // be tested.
    while (!waiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.reset(); // returns only once the connection is done
    client.join();
}

// A program that ends while uiauto connections stay open ends at once: it does not sit
// out the idle limit of each. The limit here is longer than any test may run.
TEST_F(RemoteServerTest, StoppingEndsOpenConnectionsWhateverTheyAreDoing) {
    serve(Reply::success("alive"), ::geteuid(), std::chrono::hours(1));
    // Three states are held open together: nothing sent, a request without its line end, and a
    // request already answered.
    int silent = connectRaw();
    int halfLine = connectRaw();
    ASSERT_TRUE(writeAll(halfLine, "wind"));
    int answered = connectRaw();
    ASSERT_TRUE(writeAll(answered, formatRequest({"windows", {}})));
    // Connections are taken in order: once this one is answered, all three are served.
    std::string error;
    auto reply = readReply(answered, std::chrono::steady_clock::now() + std::chrono::seconds(30), error);
    ASSERT_TRUE(reply) << error;
    EXPECT_EQ(reply->body, "alive");

    m_server.reset(); // a connection left waiting would hold this for an hour
    // The reply on `answered` has been read already, so "" on all three means closed with nothing
    // more sent.
    for (int fd : {silent, halfLine, answered})
        EXPECT_EQ(readToEnd(fd), "");
    EXPECT_EQ(seen().size(), 1u);
}

TEST_F(RemoteServerTest, AConnectionThatSendsNoRequestInTimeIsDropped) {
    // 100 ms is far below the 30 seconds that connectRaw() allows for reading, so the close must
    // come from the server's limit and not from the test's.
    serve(Reply::success("alive"), ::geteuid(), std::chrono::milliseconds(100));
    struct Case {
        const char* what;
        std::string sent;
    };
    const Case cases[] = {
        {"nothing", ""},
        {"half a line", "wind"},
    };
    for (const auto& c : cases) {
        int fd = connectRaw();
        ASSERT_TRUE(writeAll(fd, c.sent));
        EXPECT_EQ(readToEnd(fd), "") << c.what;
    }
    // The server itself goes on.
    EXPECT_EQ(uiauto({m_socket, "windows"}).out, "alive\n");
    // The one request is the client's; the half line never reached the handler.
    EXPECT_EQ(seen().size(), 1u);
}

} // namespace
} // namespace platform::remote
