// Programs that tests and benchmarks start beside themselves: a helper that runs until it
// is stopped (a bus, a display server, a compositor, the program under test), and a
// command run to its end with what it printed.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::testing {

struct ProgramOptions {
    // Set in the environment the program inherits, replacing what is there.
    std::map<std::string, std::string> env;
    // Where standard output goes; empty: nowhere.
    std::string output;
    // Where standard error goes; empty: nowhere. Ignored when it joins standard output.
    std::string errors;
    bool errorsWithOutput = false;
    // Mode of the files made for the output.
    mode_t outputMode = 0600;
    // Standard input from /dev/null rather than this process's.
    bool noInput = true;
    // A process group of its own, so that stopping it stops what it started too.
    bool ownGroup = false;
    // What stops a HelperProgram.
    int stopSignal = SIGTERM;
    // When set, the stop signal is sent again each time this passes without the program
    // ending: some servers check for it just before they go to sleep, and one that lands
    // in between leaves them asleep until their next timer, minutes later.
    std::chrono::milliseconds stopAgainEvery{0};
};

// Whether the program (a path, or a name looked up in PATH) may be run.
bool programInPath(const std::string& name);
// The first of the programs that cannot be run, or "" when all can.
std::string firstMissing(const std::vector<std::string>& programs);

// Starts argv[0], looked up in PATH; -1 when it cannot be started.
pid_t spawnProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});
// Waits for the process to end: its exit code, or -1 when a signal ended it.
int waitForExit(pid_t pid);
// The whole text of a file, empty when it cannot be read.
std::string fileText(const std::string& path);

struct ProgramOutcome {
    int code = -1;
    std::string out;
    std::string err;
};
// Runs a program to its end. What it prints is caught in `stem` + ".out" and, unless
// options send standard error elsewhere, `stem` + ".err"; both are removed afterwards.
ProgramOutcome runProgram(const std::vector<std::string>& argv, const std::string& stem,
                          ProgramOptions options = {});

// A started program, stopped when the object goes.
class HelperProgram {
public:
    HelperProgram() = default;
    HelperProgram(const std::vector<std::string>& argv, const ProgramOptions& options);
    // Takes over a program started otherwise; -1 takes over nothing.
    HelperProgram(pid_t pid, bool ownGroup, int stopSignal = SIGTERM,
                  std::chrono::milliseconds stopAgainEvery = std::chrono::milliseconds(0));
    ~HelperProgram() { stop(); }
    HelperProgram(HelperProgram&& other) noexcept;
    HelperProgram& operator=(HelperProgram&& other) noexcept;
    HelperProgram(const HelperProgram&) = delete;
    HelperProgram& operator=(const HelperProgram&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Asks `ready` every 20 ms until it holds (true), or until the program ends or `limit`
    // passes (false; ended() tells the two apart).
    bool awaitReady(const std::function<bool()>& ready, std::chrono::milliseconds limit);
    bool ended() const { return m_ended; }
    // Sends the stop signal (to the whole group when it has one of its own) and waits for
    // the end.
    void stop();

private:
    pid_t m_pid = -1;
    bool m_ownGroup = false;
    int m_stopSignal = SIGTERM;
    std::chrono::milliseconds m_stopAgainEvery{0};
    bool m_ended = false;
};

} // namespace platform::testing
