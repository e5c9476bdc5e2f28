// A system bus that takes connections and never answers them: a socket listened on and
// never accepted, at a path of the test's own.
#pragma once

#include <filesystem>
#include <string>

namespace scenario {

class SilentBus {
public:
    explicit SilentBus(const std::filesystem::path& socketPath);
    ~SilentBus() { close(); }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool listening() const { return m_fd >= 0; }
    // What DBUS_SYSTEM_BUS_ADDRESS takes.
    std::string address() const { return "unix:path=" + m_path.string(); }
    void close();

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

} // namespace scenario
