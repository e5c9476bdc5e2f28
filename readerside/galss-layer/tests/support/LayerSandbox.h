// A Windows directory of its own for a test: the seven files of the layer copied from the
// build's default set (the server as a link to a copy of another name), a folder of COM
// links, and the server stopped at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace galss::testing {

// The build's bin folder, where the layer's files and the programs land.
std::filesystem::path binDirectory();

// How long a test's client waits to open channel 1: sanitizer builds start the server slowly.
inline constexpr int kOpenTimeoutMs = 5000;

class LayerSandbox {
public:
    // windowsName: the Windows directory's path inside the sandbox.
    explicit LayerSandbox(const std::string& windowsName = "windows");
    ~LayerSandbox();
    LayerSandbox(const LayerSandbox&) = delete;
    LayerSandbox& operator=(const LayerSandbox&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    const std::filesystem::path& windowsDir() const { return m_windowsDir; }
    const std::filesystem::path& deviceFolder() const { return m_deviceFolder; }
    // Where the layer keeps its lock, socket and trace for this Windows directory.
    std::filesystem::path runtimeFolder() const;

    // Stops the server and rewrites the two channel keys the way the tool does, keeping the
    // device folder.
    void setChannel(const std::string& index, const std::string& characteristics) const;
    void writeIni(const std::string& text) const;
    std::string trace() const;
    // Pid of the running server, 0 when none runs.
    int serverPid() const;
    // Runs "galsvw32.exe -k" and returns its exit code.
    int stopCommand() const;
    void killServer() const;

private:
    std::filesystem::path m_root;
    std::filesystem::path m_windowsDir;
    std::filesystem::path m_deviceFolder;
};

// A pseudo-terminal whose slave is linked as COM<port> in a device folder; the test holds the
// master side, as a reader would.
class PseudoTerminal {
public:
    PseudoTerminal(const std::filesystem::path& deviceFolder, int port);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }
    // Reads what arrives within the timeout.
    std::string readFor(int timeoutMs) const;

private:
    int m_master = -1;
    std::string m_slavePath;
    std::filesystem::path m_link;
};

// Runs a program and returns its exit code.
int runProgram(const std::string& program, const std::vector<std::string>& arguments);

// Another process holding channel 1 until this object goes.
class ChannelHolder {
public:
    explicit ChannelHolder(const std::filesystem::path& windowsDir);
    ~ChannelHolder();
    ChannelHolder(const ChannelHolder&) = delete;
    ChannelHolder& operator=(const ChannelHolder&) = delete;

    bool holding() const { return m_holding; }
    int pid() const { return m_pid; }

private:
    int m_pid = 0;
    int m_input = -1;
    bool m_holding = false;
};

} // namespace galss::testing
