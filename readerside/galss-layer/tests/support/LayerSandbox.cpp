// Test Windows directories, pseudo-terminal ports and a process holding the channel.
#include "LayerSandbox.h"

#include "galss/LayerFiles.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Gives a test its own layer installation, serial ports and competing process. LayerSandbox lays
// out the directories and sets XDG_RUNTIME_DIR before anything looks for the runtime folder;
// programs started here receive environ, so they see that value too. Stopping the server rests on
// serverPid(), which asks the lock file who is running; setChannel() and the destructor both go
// through it. PseudoTerminal adds COM links to the folder that galss.ini names, and ChannelHolder
// keeps a helper process alive through a pipe.
extern char** environ;

namespace galss::testing {

fs::path binDirectory() {
    return READERSIDE_BIN_DIR;
}

LayerSandbox::LayerSandbox(const std::string& windowsName) {
    std::string pattern = (fs::temp_directory_path() / "galss-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_root = pattern;
    m_windowsDir = m_root / windowsName;
    m_deviceFolder = m_root / "devices";
    // The session's runtime folder, inherited by the servers the test starts.
    const fs::path runtime = m_root / "run";
    fs::create_directory(runtime);
    // The umask shapes the mode create_directory gives, while a runtime directory must be open to
    // its owner alone.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // windowsName may hold several levels, so missing parents are created too.
    fs::create_directories(m_windowsDir);
    fs::create_directories(m_deviceFolder);
    for (const char* file : kLayerFiles) {
        if (std::string(file) != kServerFile) {
            fs::copy_file(binDirectory() / "defaultgalss" / file, m_windowsDir / file);
        }
    }
    // Other programs on this machine may run the update tool, which terminates the first
    // process whose program path holds the server's name. The sandbox's server runs from a
    // file of another name, reached through a link of the right one, so that no such run
    // stops it behind a test's back.
    fs::copy_file(binDirectory() / "defaultgalss" / kServerFile, m_root / "sandbox-channel-server");
    fs::create_symlink(m_root / "sandbox-channel-server", m_windowsDir / kServerFile);
    // Writes the first galss.ini; no server has been started yet for the kill inside it to find.
    setChannel("1", "9600,1,8,0,0");
}

// Asks the server to stop, then kills one that is still running. Both steps come before the
// removal, since they need the program link and the lock file. The error code keeps a failed
// removal from throwing out of a destructor.
LayerSandbox::~LayerSandbox() {
    stopCommand();
    killServer();
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

fs::path LayerSandbox::runtimeFolder() const {
    return galss::runtimeFolder(m_windowsDir.string());
}

void LayerSandbox::setChannel(const std::string& index, const std::string& characteristics) const {
    killServer(); // as the update tool does: the server reads galss.ini when it starts
    // The whole file is replaced, so text a test put there with writeIni() is lost.
    writeIni("[GALSS]\nPeripheriques=" + m_deviceFolder.string() +
             "\nArretInactif=60\n[CANAL1]\nIndex=" + index + "\nCaracteristiques=" + characteristics + "\n");
}

void LayerSandbox::writeIni(const std::string& text) const {
    std::ofstream(m_windowsDir / kIniFile) << text;
}

// Gives an empty string when no trace has been written yet.
std::string LayerSandbox::trace() const {
    std::ifstream file(runtimeFolder() / kTraceFile);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int LayerSandbox::serverPid() const {
    const std::string lockPath = (runtimeFolder() / kLockFile).string();
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    int pid = 0;
    // A running server is recognised by its lock, not by the file: if the shared lock is granted,
    // nobody holds it exclusively and a pid left in the file is ignored. Being shared, two probes
    // do not take each other for a server.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        char text[32] = {};
        // One byte is left unread so that the text stays zero-terminated for atoi.
        if (::pread(fd, text, sizeof text - 1, 0) > 0) {
            pid = std::atoi(text);
        }
    }
    ::close(fd);
    return pid;
}

int LayerSandbox::stopCommand() const {
    const std::string program = (m_windowsDir / kServerFile).string();
    // exists() follows the link, so a missing copy behind it also counts as nothing to stop.
    if (!fs::exists(program)) {
        return 0;
    }
    ::setenv("WINDIR", m_windowsDir.c_str(), 1);
    return runProgram(program, {"-k"});
}

void LayerSandbox::killServer() const {
    const int pid = serverPid();
    if (pid <= 0) {
        return;
    }
    // Gone means gone: a server still ending keeps its socket, and the next client would
    // reach it. On a busy machine that can take more than a moment.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ::kill(pid, SIGKILL);
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        const bool gone = ::poll(&ended, 1, 30000) == 1;
        ::close(process);
        if (!gone) {
            std::fprintf(stderr, "the layer's server %d did not end within 30 s of SIGKILL\n", pid);
        }
    }
    for (int i = 0; i < 2000 && serverPid() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

PseudoTerminal::PseudoTerminal(const fs::path& deviceFolder, int port) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave cannot be opened until grantpt and unlockpt have succeeded.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    ::ptsname_r(m_master, name, sizeof name);
    m_slavePath = name;
    m_link = deviceFolder / ("COM" + std::to_string(port));
    // Throws if the name exists, so a folder holds one terminal per port: port 1 gives COM1.
    fs::create_symlink(m_slavePath, m_link);
}

PseudoTerminal::~PseudoTerminal() {
    std::error_code ignored;
    // The link goes before the master closes, so COM<port> never leads to a slave number the
    // system has given to another terminal.
    fs::remove(m_link, ignored);
    ::close(m_master);
}

std::string PseudoTerminal::readFor(int timeoutMs) const {
    std::string text;
    // Fixed once, so bytes trickling in do not extend the wait; a call normally lasts the full
    // timeout even when data came early.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd wait{m_master, POLLIN, 0};
        // left is tested first because a negative timeout would make poll wait forever.
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) {
            return text;
        }
        char buffer[256];
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    copies.insert(copies.begin(), program);
    std::vector<char*> argv;
    // argv points into copies, which must not change from here until the spawn. For {"-k"} it
    // holds the program, "-k" and the closing null.
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal gives -1, as one that could not be started does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChannelHolder::ChannelHolder(const fs::path& windowsDir) {
    int input[2];
    int output[2];
    // Close-on-exec leaves the helper only the two duplicated ends. If it inherited the write end
    // of its own input, it would never see that input close and the destructor would wait forever.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = (fs::path(READERSIDE_TESTS_DIR) / "galss-channel-holder").string();
    std::string dir = windowsDir.string();
    char* argv[] = {program.data(), dir.data(), nullptr};
    const int spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    if (spawned != 0) {
        ::close(output[0]);
        throw std::runtime_error("cannot run " + program);
    }
    char answer[64] = {};
    pollfd wait{output[0], POLLIN, 0};
    // The helper prints one line, "held" or "failed: ...". A failure, an early exit or ten seconds
    // of silence all leave m_holding false without throwing.
    if (::poll(&wait, 1, 10000) > 0) {
        [[maybe_unused]] const ssize_t count = ::read(output[0], answer, sizeof answer - 1);
    }
    ::close(output[0]);
    m_holding = std::string(answer).starts_with("held");
}

// Closing the pipe ends the helper's read loop, and it then closes the channel. This must precede
// waitpid, whose return means the helper has exited.
ChannelHolder::~ChannelHolder() {
    ::close(m_input);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

} // namespace galss::testing
