/*
 * The kernel completes connections from the listen backlog, so clients connect and then wait for a
 * reply; a set-up step that fails leaves listening() false.
 */
#include "SilentBus.h"

#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace scenario {

SilentBus::SilentBus(const std::filesystem::path& socketPath) : m_path(socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf would cut a longer path, so m_fd stays -1 instead.
    if (m_path.string().size() >= sizeof address.sun_path)
        return;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd >= 0 &&
        (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 8) != 0))
        close();
}

void SilentBus::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace scenario
