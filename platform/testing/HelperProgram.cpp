// Starting, watching and stopping the programs of tests with posix_spawn.
#include "testing/HelperProgram.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform::testing {

namespace {

// Copies this process's entries except the overridden names, then adds the overrides, so no
// overridden name appears twice in the result.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The name ends at the first '=', so "A=b=c" is compared as "A".
        if (!overrides.count(entry.substr(0, entry.find('='))))
            entries.push_back(std::move(entry));
    }
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the strings themselves, so the vector must outlive them and stay
// unchanged. The closing null marks the end of the list for posix_spawnp.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

const char* orNowhere(const std::string& path) {
    return path.empty() ? "/dev/null" : path.c_str();
}

} // namespace

bool programInPath(const std::string& name) {
    // A name with a slash is taken as a path and not looked up in PATH, as posix_spawnp does too.
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // For "/usr/bin:/bin", 13 characters long, start goes 0, 9, 14: the last step passes the end
    // and stops the loop.
    for (std::size_t start = 0; start <= dirs.size();) {
        auto end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (::access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string firstMissing(const std::vector<std::string>& programs) {
    for (const auto& program : programs)
        if (!programInPath(program))
            return program;
    return {};
}

// The caller owns the returned process and has to wait for it, through waitForExit or a
// HelperProgram. The argument and environment copies live until the spawn is done, since args and
// envp point into them.
pid_t spawnProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
    if (argv.empty())
        return -1;
    std::vector<std::string> words = argv;
    std::vector<char*> args = pointersTo(words);
    std::vector<std::string> entries = environmentWith(options.env);
    std::vector<char*> envp = pointersTo(entries);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.noInput)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The child carries out these actions in the order they are added, so output must be opened
    // before errors are joined to it below.
    posix_spawn_file_actions_addopen(&actions, 1, orNowhere(options.output), O_WRONLY | O_CREAT | O_TRUNC,
                                     options.outputMode);
    if (options.errorsWithOutput)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, orNowhere(options.errors), O_WRONLY | O_CREAT | O_TRUNC,
                                         options.outputMode);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownGroup) {
        // Group 0 means a new group numbered like the child's own pid, which is why stop() can
        // reach the group as -m_pid.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    // posix_spawnp returns an error number rather than setting errno, and pid is not to be relied
    // on after a failure.
    if (::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitForExit(pid_t pid) {
    int status = 0;
    // A signal handled by this process can interrupt the wait, which is then taken up again. Other
    // errors, such as no such child, give -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

ProgramOutcome runProgram(const std::vector<std::string>& argv, const std::string& stem,
                          ProgramOptions options) {
    options.output = stem + ".out";
    // Decided before options.errors is filled in below, because afterwards the caller's own file
    // could not be told from ours, and only ours is read and removed.
    const bool catchErrors = !options.errorsWithOutput && options.errors.empty();
    if (catchErrors)
        options.errors = stem + ".err";
    ProgramOutcome outcome;
    // When the program cannot be started, code keeps its initial -1.
    if (pid_t pid = spawnProgram(argv, options); pid > 0)
        outcome.code = waitForExit(pid);
    outcome.out = fileText(options.output);
    std::error_code ignored;
    std::filesystem::remove(options.output, ignored);
    if (catchErrors) {
        outcome.err = fileText(options.errors);
        std::filesystem::remove(options.errors, ignored);
    }
    return outcome;
}

// A failed spawn hands on -1, so the object is simply not started.
HelperProgram::HelperProgram(const std::vector<std::string>& argv, const ProgramOptions& options)
    : HelperProgram(spawnProgram(argv, options), options.ownGroup, options.stopSignal,
                    options.stopAgainEvery) {}

HelperProgram::HelperProgram(pid_t pid, bool ownGroup, int stopSignal,
                             std::chrono::milliseconds stopAgainEvery)
    : m_pid(pid), m_ownGroup(ownGroup), m_stopSignal(stopSignal), m_stopAgainEvery(stopAgainEvery) {}

// The source is left with -1, so its destructor does not stop the program that has moved here.
HelperProgram::HelperProgram(HelperProgram&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_ownGroup(other.m_ownGroup), m_stopSignal(other.m_stopSignal),
      m_stopAgainEvery(other.m_stopAgainEvery), m_ended(other.m_ended) {}

HelperProgram& HelperProgram::operator=(HelperProgram&& other) noexcept {
    if (this != &other) {
        // The program held so far is ended first; overwriting m_pid would leave it running with
        // nobody to wait for it.
        stop();
        m_pid = std::exchange(other.m_pid, -1);
        m_ownGroup = other.m_ownGroup;
        m_stopSignal = other.m_stopSignal;
        m_stopAgainEvery = other.m_stopAgainEvery;
        m_ended = other.m_ended;
    }
    return *this;
}

bool HelperProgram::awaitReady(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0) {
        // Asked before the end and the deadline are looked at, so a running program gets at least
        // one check even with a limit of zero.
        if (ready())
            return true;
        int status = 0;
        // This wait collects the ended process, after which its number may be reused. Clearing
        // m_pid keeps stop() from signalling a stranger.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_ended = true;
            return false;
        }
        // Running out of time leaves the program running; stopping it is up to the caller or the
        // destructor.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void HelperProgram::stop() {
    if (m_pid <= 0)
        return;
    // A negative number makes kill address the whole process group.
    const pid_t target = m_ownGroup ? -m_pid : m_pid;
    ::kill(target, m_stopSignal);
    if (m_stopAgainEvery.count() > 0) {
        // The process is ours and not yet waited for, so its number cannot be reused.
        if (int ended = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)); ended >= 0) {
            // The descriptor becomes readable when the process ends, so poll wakes at once rather
            // than at the end of the interval. With 50 ms, a program that ends after 120 ms gets
            // signals at about 0, 50 and 100 ms.
            pollfd watch{ended, POLLIN, 0};
            for (;;) {
                int ready = ::poll(&watch, 1, static_cast<int>(m_stopAgainEvery.count()));
                // Zero means the interval passed with the program still running. An interrupted
                // poll starts a new interval without a signal, and other errors leave the rest to
                // the wait below.
                if (ready == 0)
                    ::kill(target, m_stopSignal);
                else if (ready > 0 || errno != EINTR)
                    break;
            }
            ::close(ended);
        }
    }
    // Collects the process, with no time limit. With a group, only the program itself is waited
    // for, not what it started.
    waitForExit(m_pid);
    m_pid = -1;
}

} // namespace platform::testing
