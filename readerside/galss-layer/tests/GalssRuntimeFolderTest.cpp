// Where the layer keeps its lock, socket and trace, and whom it trusts: a private folder per
// user and Windows directory, nothing of another user used, no server of another user spoken to.
#include "LayerSandbox.h"
#include "LocalSocket.h"
#include "RuntimeFolder.h"
#include "SharedObject.h"
#include "galss/Client.h"
#include "galss/LayerFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using galss::Status;
using galss::testing::kOpenTimeoutMs;
using galss::testing::LayerSandbox;
using galss::testing::PseudoTerminal;

namespace {

// A user id of nobody on this machine: another user for the layer.
uid_t otherUser() {
    // The search starts at an id that depends on the process, for example 61321 for process 4321,
    // and goes up until it finds one that has no account and is not the caller's own.
    for (uid_t uid = 61000 + static_cast<uid_t>(::getpid() % 1000);; ++uid) {
        if (::getpwuid(uid) == nullptr && uid != ::geteuid()) {
            return uid;
        }
    }
}

// The outcome of one open call. A null channel means that it failed; status and detail then say
// why.
struct Opened {
    galss::Channel* channel = nullptr;
    Status status = Status::Ok;
    std::string detail;
};

class Client {
public:
    // Loads the client library from the Windows directory itself, as a program using the layer
    // would. A failed load leaves m_api null, and operator bool reports that; open() and close()
    // need a client that tests true.
    explicit Client(const fs::path& windowsDir) : m_dir(windowsDir.string()) {
        std::string error;
        m_object = galss::SharedObject::load((windowsDir / galss::kClientFile).string(), error);
        const auto entry =
            reinterpret_cast<const galss::ClientInterface* (*)()>(m_object.symbol("galssClientInterface"));
        m_api = entry != nullptr ? entry() : nullptr;
    }
    Opened open() const {
        Opened result;
        result.channel = m_api->open(m_dir, "test", kOpenTimeoutMs, result.status, result.detail);
        return result;
    }
    void close(galss::Channel* channel) const { m_api->close(channel); }
    explicit operator bool() const { return m_api != nullptr; }

private:
    std::string m_dir;
    // m_api points into this library, so the object has to be kept for as long as the interface is
    // used.
    galss::SharedObject m_object;
    const galss::ClientInterface* m_api = nullptr;
};

// A set makes the comparison independent of the order in which the directory is read. Subfolders
// are listed by name but not entered.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Compared as a whole set, so a file the layer adds to the Windows directory fails a test just as
// a missing one does.
const std::set<std::string> kSevenFiles(galss::kLayerFiles.begin(), galss::kLayerFiles.end());

TEST(GalssRuntimeFolder, LockSocketAndTraceLiveInAPrivateFolderAndTheWindowsDirectoryStaysAsItWas) {
    // 94 bytes and more once went to the abstract socket namespace, where no permission applies.
    const struct {
        const char* name;
        // The long case adds 2 + 120 + 8 = 130 characters to the sandbox's own path, while a Unix
        // socket address on Linux holds 108 bytes.
        std::string windowsName;
        bool sessionFolder; // $XDG_RUNTIME_DIR set; otherwise the private folder under /tmp
    } cases[] = {
        {"short path", "windows", true},
        {"path too long for a socket address", "w/" + std::string(120, 'x') + "/windows", true},
        {"no session folder", "windows", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder under /tmp goes once the sandbox is gone: its last stop command
        // still writes the trace there.
        struct RemovedLast {
            // Locals are destroyed in reverse order, so this object has to be declared before the
            // sandbox to outlive it. folder stays empty in the cases with a session folder, and
            // then nothing is removed.
            fs::path folder;
            ~RemovedLast() {
                std::error_code ignored;
                if (!folder.empty())
                    fs::remove_all(folder, ignored);
            }
        } privateFolder;
        LayerSandbox sandbox(c.windowsName);
        // This has to come before runtimeFolder() is asked, because the expected folder depends on
        // the variable.
        if (!c.sessionFolder) {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        const fs::path folder = sandbox.runtimeFolder();
        if (!c.sessionFolder) {
            privateFolder.folder = folder;
        }
        // Comparing the two truth values checks both directions: for user 1000 the path starts
        // with "/tmp/galss-1000/" when there is no session folder, and must not when there is one.
        EXPECT_EQ(folder.string().starts_with("/tmp/galss-" + std::to_string(::geteuid()) + "/"),
                  !c.sessionFolder);
        PseudoTerminal pty(sandbox.deviceFolder(), 1);
        const Client client(sandbox.windowsDir());
        ASSERT_TRUE(client);
        const Opened opened = client.open();
        ASSERT_NE(opened.channel, nullptr) << opened.detail;
        struct stat info {};
        // lstat does not follow links, so a link to a suitable folder would fail the directory
        // check.
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
        ASSERT_EQ(::lstat((folder / galss::kSocketFile).c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_NE(sandbox.trace().find("channel 1 given to"), std::string::npos);
        client.close(opened.channel);
        // The server is stopped before the names are taken, so a file left behind at shutdown
        // would show too.
        EXPECT_EQ(sandbox.stopCommand(), 0);
        EXPECT_EQ(namesIn(sandbox.windowsDir()), kSevenFiles);
    }
}

// What may be found in the runtime folder after a run as root, by another user's hand or
// by accident: each is refused with a line that names it, and left as it was.
TEST(GalssRuntimeFolder, RefusesAFolderOrFileThatIsNotTheUsersOwnAndLeavesItAsItWas) {
    const uid_t other = otherUser();
    const std::string otherText = "belongs to user " + std::to_string(other);
    const struct {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& windowsDir)> plant;
        std::string refusal;
    } cases[] = {
        {"folder of another user",
         [&](const fs::path& folder, const fs::path&) {
             fs::create_directory(folder);
             EXPECT_EQ(::chown(folder.c_str(), other, other), 0);
         },
         otherText},
        {"folder open to others",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0755);
         },
         "open to other users (mode 0755)"},
        {"folder that is a link",
         [](const fs::path& folder, const fs::path& windowsDir) {
             fs::create_directory(windowsDir.parent_path() / "elsewhere");
             ::chmod((windowsDir.parent_path() / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(windowsDir.parent_path() / "elsewhere", folder);
         },
         "but a link"},
        {"trace of another user",
         [&](const fs::path& folder, const fs::path&) {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
             std::ofstream(folder / galss::kTraceFile) << "kept\n";
             EXPECT_EQ(::chown((folder / galss::kTraceFile).c_str(), other, other), 0);
         },
         "galss.log " + otherText},
        {"trace that is a link to a file of the PC",
         [](const fs::path& folder, const fs::path& windowsDir) {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
             fs::create_symlink(windowsDir / galss::kIniFile, folder / galss::kTraceFile);
         },
         "galss.log is not a regular file"},
        {"lock that is a FIFO",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
             ::mkfifo((folder / galss::kLockFile).c_str(), 0600);
         },
         "galsvw32.lck is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayerSandbox sandbox;
        PseudoTerminal pty(sandbox.deviceFolder(), 1);
        const fs::path folder = sandbox.runtimeFolder();
        c.plant(folder, sandbox.windowsDir());
        const std::string iniBefore = [&] {
            std::stringstream text;
            text << std::ifstream(sandbox.windowsDir() / galss::kIniFile).rdbuf();
            return text.str();
        }();
        struct stat before {};
        ASSERT_EQ(::lstat(folder.c_str(), &before), 0);
        const auto plantedBefore = namesIn(fs::is_symlink(folder) ? folder.parent_path() : folder);

        const Client client(sandbox.windowsDir());
        const Opened opened = client.open();
        EXPECT_EQ(opened.channel, nullptr);
        EXPECT_EQ(opened.status, Status::FolderRefused) << "a refusal, not a server that cannot start";
        EXPECT_NE(opened.detail.find(c.refusal), std::string::npos) << opened.detail;
        EXPECT_EQ(sandbox.serverPid(), 0);
        EXPECT_EQ(sandbox.stopCommand(), 0);

        struct stat after {};
        ASSERT_EQ(::lstat(folder.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(namesIn(fs::is_symlink(folder) ? folder.parent_path() : folder), plantedBefore);
        std::stringstream iniAfter;
        iniAfter << std::ifstream(sandbox.windowsDir() / galss::kIniFile).rdbuf();
        EXPECT_EQ(iniAfter.str(), iniBefore);
        EXPECT_EQ(namesIn(sandbox.windowsDir()), kSevenFiles);
    }
}

// Another user listening where the layer's server should be, and answering as the layer would:
// the client says nothing to it, and neither does the stop command.
TEST(GalssRuntimeFolder, TheClientSpeaksToNoServerOfAnotherUser) {
    LayerSandbox sandbox;
    std::string error;
    // The folder has to exist before the socket can be bound in it. The test does both under its
    // own id, so folder and socket file look right to the client, and only the credentials of the
    // listening process differ.
    ASSERT_TRUE(galss::prepareRuntimeFolder(sandbox.windowsDir().string(), error)) << error;
    socklen_t length = 0;
    const sockaddr_un address = galss::serverAddress(sandbox.windowsDir().string(), length);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), length), 0);
    // The poser sends two bytes through this pipe: 'L' once it listens, and at its end whether it
    // heard anything.
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const uid_t other = otherUser();
    const pid_t poser = ::fork();
    ASSERT_GE(poser, 0);
    if (poser == 0) {
        // The credentials a client sees are those of the process that listens.
        if (::setresgid(other, other, other) != 0 || ::setresuid(other, other, other) != 0 ||
            ::listen(listening, 4) != 0) {
            ::_exit(2);
        }
        const unsigned char listens = 'L';
        [[maybe_unused]] const ssize_t ready = ::write(report[1], &listens, 1);
        unsigned char heard = 0;
        // One connection is expected from the client and one from the stop command. The time limit
        // of ten seconds lets the poser end and report even when one of them never connects.
        for (int connections = 0; connections < 2; ++connections) {
            pollfd wait{listening, POLLIN, 0};
            if (::poll(&wait, 1, 10000) <= 0) {
                break;
            }
            const int fd = ::accept(listening, nullptr, nullptr);
            const unsigned char opened[] = {0x81, 4, 0, 0x80, 0x25, 0, 0};
            // The client may already have hung up. Without MSG_NOSIGNAL the resulting signal would
            // kill the poser before it could report.
            [[maybe_unused]] const ssize_t sent = ::send(fd, opened, sizeof opened, MSG_NOSIGNAL);
            pollfd words{fd, POLLIN, 0};
            unsigned char byte = 0;
            // poll also wakes when the other side closes, but recv then returns 0, so only a byte
            // that really arrived counts as heard.
            if (::poll(&words, 1, 500) > 0 && ::recv(fd, &byte, 1, 0) > 0) {
                heard = 1;
            }
            ::close(fd);
        }
        [[maybe_unused]] const ssize_t written = ::write(report[1], &heard, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(listening);
    unsigned char listens = 0;
    // Waits until the poser listens, so the client cannot connect too early. The parent has closed
    // its own write end: if the poser dies first, the read returns 0 and the test fails instead of
    // hanging.
    ASSERT_EQ(::read(report[0], &listens, 1), 1);
    ASSERT_EQ(listens, 'L');

    const Client client(sandbox.windowsDir());
    const Opened opened = client.open();
    EXPECT_EQ(opened.channel, nullptr);
    EXPECT_EQ(opened.status, Status::NoServer);
    EXPECT_NE(opened.detail.find("runs as user " + std::to_string(other)), std::string::npos)
        << opened.detail;
    // Declining to stop a server of another user is no error for the command: it ends with 0 and
    // leaves a line in the trace.
    EXPECT_EQ(sandbox.stopCommand(), 0);
    EXPECT_NE(sandbox.trace().find("not asked to stop"), std::string::npos) << sandbox.trace();

    // Starts at 1 so that a failed read cannot pass for silence. The read waits until the poser is
    // done with its connections.
    unsigned char heard = 1;
    EXPECT_EQ(::read(report[0], &heard, 1), 1);
    EXPECT_EQ(heard, 0) << "the client spoke to another user's server";
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(poser, &status, 0), poser);
    // The poser ends with 2 when it could not change its user or listen, so 0 confirms that the
    // other user really was the one listening.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
