// pssinw32.dll: the serial port of channel 1: which device a port number names, opening it
// for this layer alone, its line settings, and who holds it when it is taken.
#include "PortAccess.h"
#include "galss/Pieces.h"
#include "protocol/LineSpeed.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace galss {
namespace {

// Turns a port number into a configured, locked descriptor and hands these functions out through
// one table. Port 1 is /dev/ttyS0 without a device folder and COM1 inside the folder with one.
// open checks that the device is a terminal, takes an advisory lock and applies the line settings,
// in that order, so a port locked by another process is not reconfigured. When the port is taken,
// lockHolder or deviceOpener looks through /proc for the process to name. The descriptor returned
// belongs to the caller, who gives it back through close, which also drops the lock.
std::string devicePath(const LayerSettings& settings) {
    if (settings.deviceFolder.empty()) {
        return "/dev/ttyS" + std::to_string(settings.port - 1);
    }
    return settings.deviceFolder + "/COM" + std::to_string(settings.port);
}

// A value other than 5, 6 or 7 gives 8 data bits.
tcflag_t sizeFlag(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    }
    return CS8;
}

// Starts from the device's current settings and changes them in memory; tcsetattr comes last, so
// an unsupported speed leaves the device as it was. Works on a port already in use, which lets the
// server change speed without reopening.
bool apply(int fd, const LineSettings& line, std::string& error) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        error = std::string("cannot read the line settings: ") + std::strerror(errno);
        return false;
    }
    ::cfmakeraw(&settings);
    // The fields are cleared first because the flags below are only added: a second stop bit or
    // parity from earlier use would otherwise remain.
    settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD turns
    // the receiver on.
    settings.c_cflag |= CLOCAL | CREAD | sizeFlag(line.dataBits);
    if (line.stopBits == 2) {
        settings.c_cflag |= CSTOPB;
    }
    if (line.parity != 0) {
        // Parity 1 sets PARENB and PARODD; 2 sets PARENB alone, which is even.
        settings.c_cflag |= PARENB | (line.parity == 1 ? PARODD : 0);
        settings.c_iflag |= INPCK;
    }
    settings.c_iflag &= ~(IXON | IXOFF);
    if (line.flow == 1) {
        settings.c_iflag |= IXON | IXOFF;
    } else if (line.flow == 2) {
        settings.c_cflag |= CRTSCTS;
    }
    // With both at 0 a read returns at once, giving 0 bytes when nothing has arrived.
    // Server::readLine depends on this to tell a quiet line from a lost one.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    const auto speed = readerside::protocol::termiosSpeed(line.baud);
    if (!speed) {
        error = "cannot set the line to " + line.text() + ": unsupported speed";
        return false;
    }
    if (::cfsetispeed(&settings, *speed) != 0 || ::cfsetospeed(&settings, *speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        error = "cannot set the line to " + line.text() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The process holding an advisory lock on the device, as /proc/locks lists it.
int lockHolder(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return 0;
    }
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos) {
            continue; // a waiter, not a holder
        }
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, device;
        fields >> number >> kind >> mode >> access >> pid >> device;
        // The field looks like 00:05:1234: major and minor in hexadecimal, inode in decimal. They
        // identify the file system and the node on it, hence st_dev and st_ino here and not the
        // terminal's own device number.
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%lu", &major, &minor, &inode) == 3 &&
            major == ::major(info.st_dev) && minor == ::minor(info.st_dev) && inode == info.st_ino) {
            return std::atoi(pid.c_str());
        }
    }
    return 0;
}

// A process other than this one with the device open, for a port opened exclusively.
int deviceOpener(const std::string& path) {
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0) {
        return 0;
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    int found = 0;
    while (dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        // Names that are not process ids, such as "self", turn into 0 and are skipped.
        if (pid <= 0 || pid == ::getpid()) {
            continue;
        }
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        // The descriptors of another user's process may not be readable, so such a holder is
        // passed over and the result can be 0.
        if (fds == nullptr) {
            continue;
        }
        while (dirent* fdEntry = ::readdir(fds)) {
            struct stat target {};
            // stat follows the descriptor's link to the open file. Comparing st_rdev finds the
            // device under whatever name it was opened.
            if (fdEntry->d_name[0] != '.' && ::stat((fdDir + "/" + fdEntry->d_name).c_str(), &target) == 0 &&
                S_ISCHR(target.st_mode) && target.st_rdev == device.st_rdev) {
                found = pid;
                break;
            }
        }
        ::closedir(fds);
        if (found != 0) {
            break;
        }
    }
    ::closedir(proc);
    return found;
}

int open(const std::string& path, const LineSettings& line, Status& status, PortHolder& holder,
         std::string& error) {
    // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK keeps open from
    // waiting for carrier and stays in force, so a full output queue gives EAGAIN instead of
    // stopping the server's loop.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once because building the message and asking for advice may change
        // it.
        const int cause = errno;
        error = "cannot open " + path + ": " + std::strerror(cause);
        if (cause == EACCES || cause == EPERM) {
            if (const std::string advice = portAccessAdvice(path); !advice.empty()) {
                error += "; " + advice;
            }
        }
        if (cause == EBUSY) {
            status = Status::PortBusy;
            holder.pid = deviceOpener(path);
        } else if (cause == EACCES || cause == EPERM) {
            status = Status::PortDenied;
        } else {
            status = Status::PortUnavailable;
        }
        return -1;
    }
    if (::isatty(fd) == 0) {
        error = path + " is not a serial line";
        status = Status::PortUnavailable;
        ::close(fd);
        return -1;
    }
    // The lock is advisory: it keeps out programs that lock the device too. LOCK_NB makes a taken
    // lock fail immediately instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = path + " is locked by another application";
        status = Status::PortBusy;
        holder.pid = lockHolder(fd);
        ::close(fd);
        return -1;
    }
    if (!apply(fd, line, error)) {
        status = Status::PortUnavailable;
        ::close(fd);
        return -1;
    }
    status = Status::Ok;
    return fd;
}

void discardInput(int fd) {
    ::tcflush(fd, TCIFLUSH);
}

void close(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

// The values are positional and must follow the order of the fields in PortInterface.
constexpr PortInterface kInterface{kPieceVersion, devicePath, open, apply, discardInput, close};

} // namespace
} // namespace galss

extern "C" const galss::PortInterface* galssPortInterface() {
    return &galss::kInterface;
}
