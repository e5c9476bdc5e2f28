// Starting, watching and ending the processes of a scenario. The test process makes
// itself the reaper of every orphan below it, so a server that forks into the
// background or a stop command left running is still found, checked and ended here.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace scenario {

// How a process ended: an exit code, or the signal that ended it.
struct Ending {
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string describe() const;
};

// Orphans of our children come to us instead of init. Called once per test process.
void becomeSubreaper();

struct SpawnRequest {
    std::vector<std::string> argv;
    std::vector<std::string> extraEnv; // NAME=value, on top of ours
    std::string stdoutFile;            // empty: /dev/null
    std::string stderrFile;
    bool stdinPipe = false; // the child reads a pipe we keep (see Spawned::stdinFd)
};

struct Spawned {
    pid_t pid = -1;
    int stdinFd = -1;
};

// Fails the calling test (and returns pid -1) when the program cannot start.
Spawned spawn(const SpawnRequest& request);

// The ending of `pid` once it came within `limit`, else nothing.
std::optional<Ending> waitFor(pid_t pid, std::chrono::milliseconds limit);

struct ProcessInfo {
    pid_t pid;
    pid_t parent;
    char state; // 'Z' for a zombie
    std::string name;
    std::string commandLine;
};

// Every process below this one, zombies included.
std::vector<ProcessInfo> descendants();

// Waits up to `limit` until only `allowed` remain below us, reaping zombies of ours
// meanwhile; returns those left beyond `allowed`.
std::vector<ProcessInfo> leftoversAfter(std::chrono::milliseconds limit, const std::vector<pid_t>& allowed);

// SIGTERM (then SIGKILL after `grace`) to one process of ours, then reaps it.
void stop(pid_t pid, std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

// Kills and reaps everything below us. Safe to call more than once.
void killAll();

std::string describe(const std::vector<ProcessInfo>& processes);

} // namespace scenario
