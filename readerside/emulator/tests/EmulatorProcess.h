// Runs reader-emulator as a child process for a test, and collects its screen lines.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace readerside::emutest {

// A fresh folder under /tmp, removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

class EmulatorProcess {
public:
    // Starts the emulator on COM1 of `folder` and waits until it shows its first screen.
    EmulatorProcess(const std::string& folder, std::vector<std::string> arguments);
    ~EmulatorProcess();

    std::string port() const { return m_folder + "/COM1"; }
    bool started() const { return m_started; }
    // Waits for the next screen line containing `text`: lines are taken in order, each once.
    bool waitForScreen(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<std::string> screens();
    // SIGTERM and wait; true when it ended by itself with exit code 0.
    bool stop();
    // Holds the process still for a while, as a busy machine may (SIGSTOP, then SIGCONT).
    void stall(std::chrono::milliseconds duration);

private:
    void readLines(int fd);

    std::string m_folder;
    int m_pid = -1;
    bool m_started = false;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::size_t m_seen = 0;
};

} // namespace readerside::emutest
