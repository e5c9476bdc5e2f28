// Running reader-emulator for a test and collecting its screen lines.
#include "EmulatorRun.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the emulator with its standard output on a pipe and counts it as started once its COM
// link appears in the device folder. A thread running collect turns the pipe's bytes into lines
// under m_mutex and wakes sawScreen, which searches them from the test's own thread. The
// destructor ends the child before joining that thread, because collect returns only when the
// pipe's write end is closed.
extern char** environ;

namespace fs = std::filesystem;

namespace atlw32::testing {

fs::path emulatorProgram() {
    if (const char* path = std::getenv("READER_EMULATOR"); path != nullptr && *path != '\0') {
        return path;
    }
    return fs::path(READERSIDE_BIN_DIR) / "reader-emulator";
}

EmulatorRun::EmulatorRun(const fs::path& deviceFolder, int port, std::vector<std::string> arguments) {
    const fs::path program = emulatorProgram();
    if (!fs::exists(program)) {
        return;
    }
    arguments.insert(arguments.begin(),
                     {program.string(), "--dev-dir", deviceFolder.string(), "--port", std::to_string(port)});
    std::vector<char*> argv;
    // argv borrows the strings' own buffers, so arguments must not change between here and the
    // spawn.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int output[2];
    // Close-on-exec keeps both pipe ends out of other children; the copy that adddup2 makes on
    // standard output lacks the flag and survives the exec.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed next, since an open copy would keep read from ever
    // reporting the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(output[0]);
        m_pid = -1;
        return;
    }
    m_reader = std::thread([this, fd = output[0]] { collect(fd); });
    const fs::path link = deviceFolder / ("COM" + std::to_string(port));
    // Waits about ten seconds at most, 1000 turns of 10 ms.
    for (int i = 0; i < 1000 && !fs::is_symlink(link); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_started = fs::is_symlink(link);
}

EmulatorRun::~EmulatorRun() {
    // Guards against kill with -1, which would signal every process the user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

bool EmulatorRun::sawScreen(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        for (const std::string& line : m_lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    });
}

void EmulatorRun::collect(int fd) {
    std::string pending;
    char buffer[512];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t end = 0;
        // A line cut by a read stays in pending until its newline comes: "CAR" and then "D\n" give
        // one line, "CARD".
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::lock_guard lock(m_mutex);
            m_lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            m_changed.notify_all();
        }
    }
    ::close(fd);
}

} // namespace atlw32::testing
