// Child process handling for the tests that run the emulated reader.
#include "EmulatorProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Spawns the emulator with its standard output on a pipe and turns that output into a list of
// lines that tests can wait for. A reader thread splits the bytes into lines, stores them under
// m_mutex and signals m_changed, on which the constructor and both waiting methods sleep. Stopping
// ends the child first, which closes its end of the pipe and lets the reader thread finish, and
// only then joins that thread.
extern char** environ;

namespace fs = std::filesystem;

namespace readerside::emutest {

fs::path emulatorProgram() {
    if (const char* path = std::getenv("READER_EMULATOR"); path != nullptr && *path != '\0')
        return path;
    return EMULATOR_PATH;
}

TempFolder::TempFolder() {
    // mkdtemp writes the final name over the X's in place; if it fails, m_path stays empty and the
    // destructor removes nothing.
    std::string pattern = "/tmp/reader-emulator-test-XXXXXX";
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!m_path.empty())
        fs::remove_all(m_path, ec);
}

EmulatorProcess::EmulatorProcess(const fs::path& deviceFolder, int port, std::vector<std::string> arguments,
                                 EmulatorSetup setup)
    : m_link(deviceFolder / ("COM" + std::to_string(port))) {
    std::vector<std::string> args{setup.program.string(), "--dev-dir", deviceFolder.string(), "--port",
                                  std::to_string(port)};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in args, which must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; the copy made by dup2
    // for the child's standard output does not carry the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (!setup.errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, setup.errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int rc = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's own write end has to go too: while it is open, the reader thread never sees the
    // end of the output and the join in stop would hang.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        m_pid = -1;
        ::close(pipeFds[0]);
        return;
    }
    std::ofstream copy;
    if (!setup.screenFile.empty())
        copy.open(setup.screenFile, std::ios::app);
    m_reader = std::thread(
        [this, fd = pipeFds[0], copy = std::move(copy)]() mutable { readLines(fd, std::move(copy)); });
    // A loaded machine may take a while to start it: the wait is generous, not a figure.
    std::unique_lock lock(m_mutex);
    // Success takes both a first line and the link; a child that prints nothing costs the full 20
    // seconds.
    m_started = m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return !m_lines.empty(); }) &&
                fs::is_symlink(m_link);
}

EmulatorProcess::~EmulatorProcess() {
    stop();
}

void EmulatorProcess::readLines(int fd, std::ofstream copy) {
    std::string pending;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read may bring several lines or part of one: "ab\ncd" stores "ab" and keeps "cd" for
        // the next read.
        for (auto eol = pending.find('\n'); eol != std::string::npos; eol = pending.find('\n')) {
            if (copy.is_open())
                copy << pending.substr(0, eol + 1) << std::flush;
            std::lock_guard lock(m_mutex);
            m_lines.push_back(pending.substr(0, eol));
            pending.erase(0, eol + 1);
            m_changed.notify_all();
        }
    }
    ::close(fd);
}

bool EmulatorProcess::waitForScreen(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        // m_seen outlives the call, so lines passed over are not looked at again, even after a
        // timeout. With lines A, B, C, waiting for B leaves it at 2, and a later wait for A can
        // only match a new line.
        for (; m_seen < m_lines.size(); ++m_seen) {
            if (m_lines[m_seen].find(text) != std::string::npos) {
                ++m_seen;
                return true;
            }
        }
        return false;
    });
}

bool EmulatorProcess::sawScreen(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        // Starts from the first line at each wake-up and leaves m_seen alone, so it does not
        // disturb waitForScreen.
        for (const std::string& line : m_lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    });
}

std::vector<std::string> EmulatorProcess::screens() {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool EmulatorProcess::stop() {
    bool clean = false;
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Stays 0 while the child runs; 500 polls 10 ms apart give it about 5 seconds.
        pid_t ended = 0;
        // It ends within a moment of SIGTERM; one that hangs is killed so the test goes on.
        for (int i = 0; i < 500 && (ended = ::waitpid(m_pid, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            ::kill(m_pid, SIGKILL);
            ended = ::waitpid(m_pid, &status, 0);
        }
        clean = ended == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // The child has been reaped and its number may be reused, so a second stop must not signal
        // it; that call returns false.
        m_pid = -1;
    }
    if (m_reader.joinable())
        m_reader.join();
    return clean;
}

void EmulatorProcess::stall(std::chrono::milliseconds duration) {
    ::kill(m_pid, SIGSTOP);
    std::this_thread::sleep_for(duration);
    ::kill(m_pid, SIGCONT);
}

} // namespace readerside::emutest
