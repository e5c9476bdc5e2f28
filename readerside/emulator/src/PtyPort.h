// The reader's end of the serial line: a pseudo-terminal whose slave side is the port the
// host opens, reachable as a COM<N> link in a device folder. The line settings the host
// puts on the port are read back from the master side.
#pragma once

#include "protocol/LineTiming.h"

#include <cstddef>
#include <optional>
#include <string>

namespace readerside::emulator {

struct PortSettings {
    protocol::LineSettings line;
    bool known = true; // false for a speed no real port has
};

class PtyPort {
public:
    // Makes the pseudo-terminal and the link `folder/COM<port>`; nothing on failure, with
    // the reason in `error`.
    static std::optional<PtyPort> open(const std::string& folder, int port, std::string& error);
    PtyPort(PtyPort&& other) noexcept;
    PtyPort& operator=(PtyPort&&) = delete;
    ~PtyPort();

    int masterFd() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }
    const std::string& linkPath() const { return m_linkPath; }
    // What the host has set on its end now.
    PortSettings settings() const;
    // Bytes the host has written that the reader has not read yet.
    std::size_t waiting() const;

private:
    PtyPort(int master, int slave, std::string slavePath, std::string linkPath);

    int m_master = -1;
    int m_slave = -1; // held open so the master never sees a hang-up between host sessions
    std::string m_slavePath;
    std::string m_linkPath;
};

} // namespace readerside::emulator
