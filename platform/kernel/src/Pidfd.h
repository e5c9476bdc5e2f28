// Process file descriptors, called through the system call itself (the C library's
// header for them cannot be used from C++ on every system we build on).
#pragma once

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

inline int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

inline int pidfdSignal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

} // namespace platform
