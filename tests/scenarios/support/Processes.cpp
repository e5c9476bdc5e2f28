// Processes of a scenario: spawned with posix_spawn, found through /proc.
#include "Processes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts children with a chosen environment and output files, finds every process below the test
// by walking /proc, and waits for, stops or kills them. leftoversAfter() and killAll() both poll
// descendants(), one until nothing unexpected remains, the other until nothing remains or its
// rounds are used up. becomeSubreaper() has to come before orphans appear, or the kernel hands
// them to another process and the walk from our pid misses them. An exit status can be collected
// only once: after one function has reaped a pid, waitFor() on it returns an Ending with neither
// code nor signal.
extern char** environ;

namespace scenario {

namespace {

using namespace std::chrono_literals;

Ending endingOf(int status) {
    Ending e;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    return e;
}

// A /proc file read whole; empty when the process is gone, which may happen between two
// reads (a stream would throw on that read error).
std::string readProcFile(const std::string& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // 0 is the end of the file and -1 an error; both stop the loop and keep what was read so
        // far.
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::optional<ProcessInfo> readProcess(pid_t pid) {
    std::string line = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    if (line.empty())
        return std::nullopt;
    // The name sits in parentheses and may hold spaces: read from the last ')'.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    // The state letter stands two characters after the last ')' and the parent's pid four after
    // it. In "12 (a b) S 7" that parenthesis is at 7, the state at 9 and the parent at 11.
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
        return std::nullopt;
    ProcessInfo info{pid, 0, line[close + 2], line.substr(open + 1, close - open - 1), {}};
    info.parent = static_cast<pid_t>(std::atol(line.c_str() + close + 4));
    std::string raw = readProcFile("/proc/" + std::to_string(pid) + "/cmdline");
    // The arguments in cmdline are separated by zero bytes, which would not print as gaps.
    std::replace(raw.begin(), raw.end(), '\0', ' ');
    info.commandLine = raw;
    return info;
}

std::vector<ProcessInfo> allProcesses() {
    std::vector<ProcessInfo> all;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return all;
    while (dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        // Entries that are not processes, such as "self" or "..", become 0 in atol and are passed
        // over. A process that ended since the listing gives no info and is left out too.
        if (pid > 0)
            if (auto info = readProcess(pid))
                all.push_back(*info);
    }
    ::closedir(proc);
    return all;
}

} // namespace

std::string Ending::describe() const {
    if (exited)
        return "exit " + std::to_string(code);
    if (signal != 0)
        return std::string("signal ") + ::strsignal(signal);
    return "still running";
}

void becomeSubreaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

Spawned spawn(const SpawnRequest& request) {
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e)
        envText.emplace_back(*e);
    for (const auto& extra : request.extraEnv) {
        // The '=' stays part of the name, so "A=1" replaces "A=0" but leaves "AB=0" alone.
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(envText, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        envText.push_back(extra);
    }
    // These arrays only point into request.argv and envText, so neither may change before
    // posix_spawn has returned. Both lists must end in a null pointer.
    std::vector<char*> argv, env;
    for (const auto& a : request.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envText)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
    // open and never see its end. The copy made by dup2 does not carry the flag and survives the
    // exec. If the pipe cannot be made, the child reads /dev/null and stdinFd stays -1.
    if (request.stdinPipe && ::pipe2(pipeFds, O_CLOEXEC) == 0)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const auto out = [&](int fd, const std::string& file) {
        posix_spawn_file_actions_addopen(&actions, fd, file.empty() ? "/dev/null" : file.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    };
    out(STDOUT_FILENO, request.stdoutFile);
    out(STDERR_FILENO, request.stderrFile);
    Spawned spawned;
    const int error = ::posix_spawn(&spawned.pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the read end. With ours closed, a write after the child has
    // gone fails instead of filling the pipe.
    if (pipeFds[0] >= 0)
        ::close(pipeFds[0]);
    // posix_spawn returns the error number itself rather than setting errno.
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << request.argv[0] << ": " << std::strerror(error);
        spawned.pid = -1;
        if (pipeFds[1] >= 0)
            ::close(pipeFds[1]);
        return spawned;
    }
    spawned.stdinFd = pipeFds[1];
    return spawned;
}

std::optional<Ending> waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return endingOf(status);
        if (got < 0)
            return Ending{}; // not ours, or already reaped
        // Looked at after waitpid, so a limit of 0 is a single check that does not block.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

std::vector<ProcessInfo> descendants() {
    const auto all = allProcesses();
    std::set<pid_t> ours{::getpid()};
    std::vector<ProcessInfo> found;
    // Parents may have higher pids than their children: repeat until nothing is added.
    for (bool grew = true; grew;) {
        grew = false;
        // With 11 listed before its parent 12, and 12 a child of ours, the first pass adds 12, the
        // second 11, and the third adds nothing and ends the loop.
        for (const auto& p : all)
            if (!ours.contains(p.pid) && ours.contains(p.parent)) {
                ours.insert(p.pid);
                found.push_back(p);
                grew = true;
            }
    }
    return found;
}

std::vector<ProcessInfo> leftoversAfter(std::chrono::milliseconds limit, const std::vector<pid_t>& allowed) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::vector<ProcessInfo> left;
        for (const auto& p : descendants()) {
            if (std::find(allowed.begin(), allowed.end(), p.pid) != allowed.end())
                continue;
            // A finished orphan handed to us is reaped here; a zombie its own parent
            // forgot to reap is a fault of that parent.
            if (p.state == 'Z' && p.parent == ::getpid()) {
                ::waitpid(p.pid, nullptr, WNOHANG);
                continue;
            }
            left.push_back(p);
        }
        // Even a limit of 0 takes one full look. On timeout the caller gets the processes seen in
        // the last look.
        if (left.empty() || std::chrono::steady_clock::now() >= deadline)
            return left;
        std::this_thread::sleep_for(20ms);
    }
}

void stop(pid_t pid, std::chrono::milliseconds grace) {
    // To kill(), 0 means our whole process group and -1 every process we may signal, so neither
    // may get through.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // Nothing comes back only on timeout. A pid that is already reaped gives an Ending, so no
    // SIGKILL goes to a number that may be in use again.
    if (!waitFor(pid, grace)) {
        ::kill(pid, SIGKILL);
        waitFor(pid, 5s);
    }
}

void killAll() {
    for (int round = 0; round < 20; ++round) {
        // Looked up afresh each round, because a process may have forked between the listing and
        // the kill.
        const auto left = descendants();
        if (left.empty())
            return;
        for (const auto& p : left)
            ::kill(p.pid, SIGKILL);
        // Collects whatever has ended, orphans handed to us included. Zombies count as
        // descendants, so leaving them would keep the rounds going.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::string describe(const std::vector<ProcessInfo>& processes) {
    std::ostringstream out;
    for (const auto& p : processes)
        out << "  " << p.pid << " (" << p.name << ", state " << p.state << ", parent " << p.parent
            << "): " << p.commandLine << "\n";
    return out.str();
}

} // namespace scenario
