// _spawnl, and the reaper that collects every child started without waiting.
#include "kernel/Paths.h"
#include "kernel/Runtime.h"

#include "Pidfd.h"
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// One thread that waits on a pidfd per child and reaps each as it ends. It only ever
// waits for the children handed to it, so other code's waits are not disturbed.
class Reaper {
public:
    Reaper() : m_wake(::eventfd(0, EFD_CLOEXEC)), m_thread([this] { run(); }) {}

    ~Reaper() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        signal();
        m_thread.join();
        for (int fd : m_children)
            ::close(fd);
        ::close(m_wake);
    }

    void adopt(pid_t child) {
        int pidfd = pidfdOpen(child);
        if (pidfd < 0)
            return; // cannot happen for our own unreaped child
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(pidfd);
        }
        signal();
    }

private:
    void signal() {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
    }

    void run() {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
                m_children.insert(m_children.end(), m_incoming.begin(), m_incoming.end());
                m_incoming.clear();
            }
            std::vector<pollfd> fds{{m_wake, POLLIN, 0}};
            for (int fd : m_children)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] ssize_t n = ::read(m_wake, &count, sizeof count);
            }
            std::vector<int> running;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    siginfo_t info{};
                    ::waitid(P_PIDFD, static_cast<id_t>(fds[i].fd), &info, WEXITED);
                    ::close(fds[i].fd);
                } else {
                    running.push_back(fds[i].fd);
                }
            }
            m_children = std::move(running);
        }
    }

    int m_wake;
    std::mutex m_mutex;
    bool m_stopping = false;
    std::vector<int> m_incoming;
    std::vector<int> m_children; // touched by the reaper thread alone
    std::thread m_thread;
};

Reaper& reaper() {
    static Reaper instance;
    return instance;
}

} // namespace

} // namespace platform

std::intptr_t _spawnl(int mode, const char* cmdname, const char* arg0, ...) {
    if (!cmdname || !arg0 || (mode != _P_NOWAIT && mode != _P_WAIT)) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> argv{const_cast<char*>(arg0)};
    va_list args;
    va_start(args, arg0);
    while (const char* arg = va_arg(args, const char*))
        argv.push_back(const_cast<char*>(arg));
    va_end(args);
    argv.push_back(nullptr);

    // A name without a folder is taken from the current directory: posix_spawn (not
    // posix_spawnp) does no search.
    std::string program = platform::nativePath(cmdname);
    if (mode == _P_NOWAIT)
        platform::reaper(); // running before the child can end
    // The child starts with no signal held back, whatever this thread holds back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    int error = ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    if (mode == _P_NOWAIT) {
        platform::reaper().adopt(child);
        return child;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
