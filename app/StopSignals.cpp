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

void OnStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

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

} // namespace

void WatchStopSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    std::thread(HandOverStops).detach();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void SetStopSignalTarget(HWND window) {
    g_stopTarget.store(window);
}
