// The signal handler only writes a byte to a pipe (all it may safely do); a thread of
// its own reads it and posts the stop message to the dialog.
#include "app/StopSignals.h"

#include "app/UnattendedDlg.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
std::atomic<HWND> g_stopTarget{nullptr};

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// Runs before main and before any static object of the program is made. A closed
// standard descriptor is given /dev/null, so that no file the program opens later
// (galss.ini, the report) can be taken for standard output and written over.
[[gnu::constructor(101)]] void HoldStopSignalsAtStart() {
    const sigset_t set = StopSignalSet();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
}

void OnStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// Caught rather than ignored: a caught signal is back to its default in the programs
// started later (the GALSS server), an ignored one would stay ignored there. A write to
// a closed pipe then fails with EPIPE, which standard output's writes disregard.
void OnBrokenPipe(int) {}

void HandOverStops() {
    char byte;
    for (;;) {
        const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        HWND target;
        while (!(target = g_stopTarget.load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::PostMessage(target, WM_STOP_ASKED, 0, 0);
    }
}

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void WatchStopSignals() {
    Catch(SIGPIPE, OnBrokenPipe);
    if (::pipe2(g_signalPipe, O_CLOEXEC) == 0) {
        std::thread(HandOverStops).detach();
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            Catch(signal, OnStopSignal);
    }
    // Whatever came meanwhile is delivered now, to the handler.
    const sigset_t set = StopSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void ReleaseStopSignals() {
    const sigset_t set = StopSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void SetStopSignalTarget(HWND window) {
    g_stopTarget.store(window);
}
