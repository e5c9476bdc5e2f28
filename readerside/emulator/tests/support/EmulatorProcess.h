// Runs reader-emulator as a child process for a test or a benchmark, on a COM link of a
// device folder, and collects its screen lines. The emulator's own tests, the reader
// service library's tests, the scenarios and the benchmarks all start it through here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace readerside::emutest {

// Where reader-emulator is: $READER_EMULATOR, else the one this build made.
std::filesystem::path emulatorProgram();

// A fresh folder under /tmp, removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

struct EmulatorSetup {
    std::filesystem::path program = emulatorProgram();
    std::filesystem::path errorFile;  // its standard error; empty: the test's own
    std::filesystem::path screenFile; // a copy of its screen lines, kept for a failed test
};

class EmulatorProcess {
public:
    // Starts the emulator on COM<port> of `deviceFolder` and waits until it shows its first
    // screen, which it does once its link is there.
    EmulatorProcess(const std::filesystem::path& deviceFolder, int port, std::vector<std::string> arguments,
                    EmulatorSetup setup = {});
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    std::string port() const { return m_link.string(); }
    bool started() const { return m_started; }
    pid_t pid() const { return m_pid; }
    // Waits for the next screen line containing `text`: lines are taken in order, each once.
    bool waitForScreen(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for a screen line containing `text`, looking at every line shown so far.
    bool sawScreen(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::vector<std::string> screens();
    // SIGTERM and wait (SIGKILL if it lingers); true when it ended by itself with exit code 0.
    bool stop();
    // Holds the process still for a while, as a busy machine may (SIGSTOP, then SIGCONT).
    void stall(std::chrono::milliseconds duration);

private:
    void readLines(int fd, std::ofstream copy);

    std::filesystem::path m_link;
    pid_t m_pid = -1;
    bool m_started = false;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::size_t m_seen = 0;
};

} // namespace readerside::emutest
