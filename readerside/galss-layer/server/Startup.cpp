// Starting the server behind its lock, in the background, and asking a running one to stop.
#include "Startup.h"

#include "LocalSocket.h"
#include "MessageFields.h"
#include "RuntimeFolder.h"
#include "Server.h"
#include "galss/LayerFiles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace galss {
namespace {

// Bounds how long takeLock retries before it concludes that another server is staying.
constexpr auto kLockWait = std::chrono::milliseconds(500); // a server just terminated may still hold it
// Longest wait of startServer for its child's one-byte report; after it the start counts as
// failed.
constexpr int kReadyWaitMs = 5000;
constexpr auto kStopWait = std::chrono::seconds(2);

// Owns one descriptor and closes it at scope end; copying is barred because two owners would close
// the same number twice. In serve the lock is declared first, so it is closed, and thereby
// released, after the sockets.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Passes a start code to the waiting parent as a single byte, so the code has to fit a char. A
// negative readyFd means nobody waits, as in the foreground mode.
void report(int readyFd, int code) {
    if (readyFd >= 0) {
        const char byte = static_cast<char>(code);
        [[maybe_unused]] const ssize_t written = ::write(readyFd, &byte, 1);
    }
}

// Takes the server's lock, waiting briefly for a server that is going away.
bool takeLock(int lockFd) {
    // The steady clock keeps the deadline right when the system time is changed. Any flock failure
    // is retried every 10 ms until then.
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Call it only with the server's lock held: it removes the socket file before binding, which would
// cut off a server still listening there. Returns -1 after tracing the reason.
int listenSocket(const std::string& windowsDir, const Trace& trace) {
    socklen_t length = 0;
    const sockaddr_un address = serverAddress(windowsDir, length);
    ::unlink(address.sun_path); // left by a server that was terminated; we hold the lock
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, 16) != 0) {
        trace.line(std::string("cannot listen on ") + kSocketFile + ": " + std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

// Runs the server; reports on readyFd once it serves or cannot.
int serve(const std::string& windowsDir, int readyFd) {
    const Trace trace(windowsDir, "galsvw32");
    std::string refused;
    if (!prepareRuntimeFolder(windowsDir, refused)) {
        trace.line("cannot start: " + refused);
        // Seen only in the foreground mode; a background server has its stderr on /dev/null, so
        // the trace line above carries the reason there.
        std::fprintf(stderr, "galsvw32.exe: %s\n", refused.c_str());
        report(readyFd, kStartFailed);
        return kStartFailed;
    }
    // Held until serve returns, which makes it the mark of a living server for takeLock and
    // stopServer.
    const FileDescriptor lock(openOwnFile(runtimeFile(windowsDir, kLockFile), O_RDWR | O_CREAT, refused));
    if (lock.get() < 0) {
        trace.line("cannot start: " + refused);
        report(readyFd, kStartFailed);
        return kStartFailed;
    }
    if (!takeLock(lock.get())) {
        // Losing the lock counts as success, so two clients starting a server at once both go on
        // to the one that won.
        report(readyFd, kStartReady); // another server serves
        return kStartReady;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first because a shorter pid would leave old digits: "987\n" written over "12345\n"
    // would read "987\n5\n".
    if (::ftruncate(lock.get(), 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(lock.get(), pid.data(), pid.size(), 0);
    }

    ServerPieces pieces = ServerPieces::load(trace);
    if (!pieces.complete()) {
        trace.line("cannot start: the layer is incomplete");
        report(readyFd, kStartIncomplete);
        return kStartIncomplete;
    }
    LayerSettings settings;
    std::string error;
    const Status read = pieces.settings.api->read(windowsDir, settings, error);
    if (read != Status::Ok) {
        trace.line("cannot start: " + error);
        // Settings that cannot be read for want of a file are told apart from settings that were
        // read and rejected.
        const int code = read == Status::LayerIncomplete ? kStartIncomplete : kStartBadSettings;
        report(readyFd, code);
        return code;
    }

    // Blocked before signalfd takes them over; unblocked, they would end the process by default
    // and the socket file would stay behind.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&signals, signal);
    }
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    const FileDescriptor signalFd(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
    const FileDescriptor listenFd(listenSocket(windowsDir, trace));
    if (listenFd.get() < 0 || signalFd.get() < 0) {
        report(readyFd, kStartFailed);
        return kStartFailed;
    }
    trace.line("started in " + windowsDir + ": channel 1 on port " + std::to_string(settings.port) + " (" +
               pieces.port.api->devicePath(settings) + ") at " + settings.line.text());
    {
        // The inner scope destroys the server before its socket is unlinked and while the pieces
        // and descriptors it refers to still exist.
        Server server(trace, pieces, settings, listenFd.get(), signalFd.get());
        server.openPort();
        // Sent after openPort whether or not the port opened, since a later client makes the port
        // be tried again.
        report(readyFd, kStartReady);
        server.run();
    }
    socklen_t length = 0;
    // Removed while the lock is still held; once it is free, a new server may have bound the same
    // path and would lose its socket.
    const sockaddr_un address = serverAddress(windowsDir, length);
    ::unlink(address.sun_path);
    trace.line("stopped");
    return 0;
}

// A new session keeps the caller's terminal signals away, and /dev/null on the standard streams
// keeps the server from holding the caller's terminal or pipes open.
void detachFromCaller() {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}

} // namespace

int startServer(const std::string& windowsDir) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return kStartFailed;
    }
    // The child serves and the parent only waits for its report. The parent must close its own
    // write end, or a child that dies silently would not show up as end of file.
    const pid_t child = ::fork();
    if (child < 0) {
        return kStartFailed;
    }
    if (child == 0) {
        ::close(ready[0]);
        detachFromCaller();
        // Ends with _exit so that the caller's exit handlers and copied stdio buffers do not run a
        // second time in the child.
        const int code = serve(windowsDir, ready[1]);
        ::_exit(code);
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char code = kStartFailed;
    // A timeout, a poll error and a pipe closed without a byte all become kStartFailed.
    if (::poll(&wait, 1, kReadyWaitMs) <= 0 || ::read(ready[0], &code, 1) != 1) {
        code = kStartFailed;
    }
    ::close(ready[0]);
    return code;
}

int runServerInForeground(const std::string& windowsDir) {
    return serve(windowsDir, -1);
}

// Connects, sends a Stop request with this process's start time, awaits the Stopping answer, then
// waits for the lock to come free. Every outcome returns 0; the trace tells some of them apart.
int stopServer(const std::string& windowsDir) {
    const Trace trace(windowsDir, "galsvw32 -k");
    const unsigned long long startTicks = processStartTicks();
    socklen_t length = 0;
    const sockaddr_un address = serverAddress(windowsDir, length);
    std::string refused;
    if (!prepareRuntimeFolder(windowsDir, refused)) {
        std::fprintf(stderr, "galsvw32.exe -k: %s\n", refused.c_str());
        return 0;
    }
    const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        trace.line("no server is running");
        return 0;
    }
    ucred peer{};
    if (!peerIsTrusted(fd.get(), peer)) {
        trace.line("the server answering runs as user " + std::to_string(peer.uid) + ": not asked to stop");
        return 0;
    }
    // The request is framed as galclw32.dll frames it: type, length, payload.
    std::vector<std::uint8_t> request = {static_cast<std::uint8_t>(MessageType::Stop), 8, 0};
    // The payload is 8 bytes, as the header's length 8, 0 says, so the request is 11 bytes in all.
    // The start time lets the server refuse a command older than itself.
    putU64(request, startTicks);
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return 0;
    }
    pollfd answer{fd.get(), POLLIN, 0};
    std::uint8_t reply[512];
    if (::poll(&answer, 1, 1000) <= 0 || ::recv(fd.get(), reply, sizeof reply, 0) <= 0 ||
        reply[0] != static_cast<std::uint8_t>(MessageType::Stopping)) {
        return 0;
    }
    // Gone once its lock is free.
    const FileDescriptor lock(openOwnFile(runtimeFile(windowsDir, kLockFile), O_RDONLY, refused));
    // A shared lock is refused while the server holds its exclusive one. Since serve unlinks the
    // socket before letting go, success here means the socket file is already dealt with.
    const auto until = std::chrono::steady_clock::now() + kStopWait;
    while (lock.get() >= 0 && ::flock(lock.get(), LOCK_SH | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() > until) {
            trace.line("the server has not stopped yet");
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

} // namespace galss
