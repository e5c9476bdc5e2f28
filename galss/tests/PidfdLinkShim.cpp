// Temporary link shim: this glibc's <sys/pidfd.h> declares its two functions without C
// linkage, so the kernel library's calls look for C++ names that libc does not have.
// Gone as soon as the kernel library stops relying on that header.
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

int pidfd_open(int pid, unsigned int flags) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, flags));
}

int pidfd_send_signal(int pidfd, int sig, siginfo_t* info, unsigned int flags) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, info, flags));
}
