// The emulated reader, run as a child process on a COM link of a test's device folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace atlw32::testing {

// Where reader-emulator is: $READER_EMULATOR, else beside the build's other programs.
std::filesystem::path emulatorProgram();

class EmulatorRun {
public:
    EmulatorRun(const std::filesystem::path& deviceFolder, int port, std::vector<std::string> arguments);
    ~EmulatorRun();
    EmulatorRun(const EmulatorRun&) = delete;
    EmulatorRun& operator=(const EmulatorRun&) = delete;

    bool started() const { return m_started; }
    // Waits for a screen line containing the text, looking at every line printed so far.
    bool sawScreen(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    void collect(int fd);

    int m_pid = -1;
    bool m_started = false;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

} // namespace atlw32::testing
