// Pseudo-terminal set-up and the COM<N> link.
#include "emulator/src/PtyPort.h"

#include "protocol/LineSpeed.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace readerside::emulator {

// Opens both ends, sets the line up, and makes the link last, so a host that finds the new link
// finds a port ready for use. A failure at any step closes the descriptors opened so far.
std::optional<PtyPort> PtyPort::open(const std::string& folder, int port, std::string& error) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        // The text is built before close(), which could overwrite errno.
        error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0)
            ::close(master);
        return std::nullopt;
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        error = "cannot name the pseudo-terminal";
        ::close(master);
        return std::nullopt;
    }
    // O_NOCTTY keeps the terminal from becoming the emulator's controlling terminal.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        ::close(master);
        return std::nullopt;
    }
    // A serial port as it comes up: raw, 8N1 at 9600, until the host sets its own.
    termios tio{};
    // Starts from the current settings, so that whatever the calls below don't touch keeps its
    // value.
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines and CREAD enables receiving.
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(slave, TCSANOW, &tio);
    // With a non-blocking master, a write that finds the terminal full fails with EAGAIN, which
    // the line loop counts as bytes lost on the wire; a blocking one would stall the loop.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    ::mkdir(folder.c_str(), 0755);
    const std::string link = folder + "/COM" + std::to_string(port);
    // symlink() can't replace an existing name, but rename() can, and in one step. Making the link
    // under a name with the process id and then renaming it means the host never finds COM<N>
    // missing while a stale link is replaced.
    const std::string temporary = link + ".new" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(name, temporary.c_str()) != 0 || ::rename(temporary.c_str(), link.c_str()) != 0) {
        error = "cannot make the link " + link + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        ::close(slave);
        ::close(master);
        return std::nullopt;
    }
    return PtyPort(master, slave, name, link);
}

PtyPort::PtyPort(int master, int slave, std::string slavePath, std::string linkPath)
    : m_master(master), m_slave(slave), m_slavePath(std::move(slavePath)), m_linkPath(std::move(linkPath)) {}

// Leaves -1 in the source, whose destructor then returns early. Without that, moving the port out
// of open() would close the descriptors and remove the link still in use.
PtyPort::PtyPort(PtyPort&& other) noexcept
    : m_master(std::exchange(other.m_master, -1)), m_slave(std::exchange(other.m_slave, -1)),
      m_slavePath(std::move(other.m_slavePath)), m_linkPath(std::move(other.m_linkPath)) {}

PtyPort::~PtyPort() {
    if (m_master < 0)
        return;
    // Remove the link only while it still names our terminal: a newer emulator may own it.
    char target[256];
    // readlink() doesn't end the text with a zero, so the comparison uses the length it returns.
    const ssize_t n = ::readlink(m_linkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == m_slavePath)
        ::unlink(m_linkPath.c_str());
    ::close(m_slave);
    ::close(m_master);
}

// Read afresh on each call, since the host may change its settings at any time. When the speed
// isn't in the table, known is false and the baud field keeps its default, so check known first.
PortSettings PtyPort::settings() const {
    termios tio{};
    if (tcgetattr(m_master, &tio) != 0)
        return {{}, false};
    PortSettings s;
    if (const auto baud = protocol::baudOfTermiosSpeed(cfgetospeed(&tio)))
        s.line.baud = *baud;
    else
        s.known = false;
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        s.line.dataBits = 5;
        break;
    case CS6:
        s.line.dataBits = 6;
        break;
    case CS7:
        s.line.dataBits = 7;
        break;
    default:
        s.line.dataBits = 8;
        break;
    }
    // Odd and even parity are not told apart.
    s.line.parity = (tio.c_cflag & PARENB) != 0;
    s.line.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    return s;
}

// A failed query counts as nothing waiting.
std::size_t PtyPort::waiting() const {
    int count = 0;
    if (::ioctl(m_master, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<std::size_t>(count);
}

} // namespace readerside::emulator
