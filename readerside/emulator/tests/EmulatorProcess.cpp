// Child process handling for the emulator tests.
#include "EmulatorProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Spawns the emulator with its standard output on a pipe, and a thread cuts what arrives into
// lines kept in a list. The mutex guards that list, and the condition variable wakes the
// constructor and the screen waits when a line is added. Stopping goes in a fixed order: signal
// the child, reap it, then join the thread, which ends once the pipe closes.
extern char** environ;

namespace readerside::emutest {

TempFolder::TempFolder() {
    std::string pattern = "/tmp/reader-emulator-test-XXXXXX";
    // mkdtemp fills in the pattern in place. On failure the path stays empty and the destructor
    // removes nothing.
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

EmulatorProcess::EmulatorProcess(const std::string& folder, std::vector<std::string> arguments)
    : m_folder(folder) {
    std::vector<std::string> args{EMULATOR_PATH, "--dev-dir", folder, "--port", "1"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must not change until the spawn is done.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps the raw pipe ends out of the child; the copy made onto its standard
    // output stays open. The parent then closes its own write end, or the reading thread would
    // never see the end of the output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&m_pid, EMULATOR_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        m_pid = -1;
        ::close(pipeFds[0]);
        return;
    }
    m_reader = std::thread([this, fd = pipeFds[0]] { readLines(fd); });
    std::unique_lock lock(m_mutex);
    m_started = m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !m_lines.empty(); });
}

EmulatorProcess::~EmulatorProcess() {
    stop();
}

void EmulatorProcess::readLines(int fd) {
    std::string pending;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read may hold several lines or part of one; the unfinished rest waits in pending for
        // the next read.
        for (auto eol = pending.find('\n'); eol != std::string::npos; eol = pending.find('\n')) {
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
        // Lines passed over without a match are used up as well, so waiting for a later screen
        // first makes an earlier one unreachable.
        for (; m_seen < m_lines.size(); ++m_seen) {
            if (m_lines[m_seen].find(text) != std::string::npos) {
                ++m_seen;
                return true;
            }
        }
        return false;
    });
}

std::vector<std::string> EmulatorProcess::screens() {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool EmulatorProcess::stop() {
    // A second call, such as the destructor's after an explicit stop, does nothing and returns
    // false.
    if (m_pid < 0)
        return false;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    if (m_reader.joinable())
        m_reader.join();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void EmulatorProcess::stall(std::chrono::milliseconds duration) {
    ::kill(m_pid, SIGSTOP);
    std::this_thread::sleep_for(duration);
    ::kill(m_pid, SIGCONT);
}

} // namespace readerside::emutest
