// The running processes, read from /proc.
#include "ProcessSource.h"

#include "kernel/LastError.h"
#include "kernel/Processes.h"

#include "Pidfd.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// The executable's path, or the errno that kept it from us.
struct ExeLink {
    std::string path;
    int error = 0;
};

// Returns either a path with error 0 or an empty path with the errno of the failed readlink.
ExeLink readExeLink(DWORD pid) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return {{}, errno};
        // readlink cuts a long target without an error, so a completely filled buffer may be
        // incomplete. A result of exactly 256 bytes is therefore read again with room for 512.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return {buffer, 0};
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Parent, thread count and name from /proc/<pid>/stat.
bool readStat(DWORD pid, ProcessRecord& record, std::string& name) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[1024];
    // One byte is held back for the terminator that sscanf needs.
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    std::string_view text(buffer, static_cast<std::size_t>(n));
    auto open = text.find('(');
    // The name may itself contain parentheses, so it ends at the last ')': "42 (a) b) S 1" gives
    // the name "a) b".
    auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    name = std::string(text.substr(open + 1, close - open - 1));
    // After ") ": state, ppid, 15 fields we skip, num_threads.
    unsigned parent = 0;
    unsigned threads = 0;
    // Skipped fields do not count in sscanf's result, so 2 means that both the parent and the
    // thread count were read. The record is changed only after that.
    if (std::sscanf(buffer + close + 2,
                    "%*c %u %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %u", &parent,
                    &threads) != 2)
        return false;
    record.parentPid = parent;
    record.threads = threads;
    return true;
}

class SystemProcesses final : public ProcessSource {
public:
    // The size hint is ignored and the full list is returned. It is empty if /proc cannot be
    // opened.
    std::vector<DWORD> processIds(DWORD) override {
        std::vector<DWORD> ids;
        DIR* proc = ::opendir("/proc");
        if (!proc)
            return ids;
        while (dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            unsigned long pid = std::strtoul(entry->d_name, &end, 10);
            // Only entries made up entirely of digits are processes; "self" has no digits to
            // convert and is passed over.
            if (end != entry->d_name && *end == '\0')
                ids.push_back(static_cast<DWORD>(pid));
        }
        ::closedir(proc);
        return ids;
    }

    // Processes are read one by one, so the result is not a picture of a single instant, and one
    // that ends between listing and reading is left out.
    std::vector<ProcessRecord> snapshot() override {
        std::vector<ProcessRecord> records;
        for (DWORD pid : processIds(0)) {
            ProcessRecord record;
            record.pid = pid;
            std::string name;
            if (!readStat(pid, record, name))
                continue; // gone meanwhile
            ExeLink exe = readExeLink(pid);
            // Where the link cannot be read, as for kernel threads or other users' processes, the
            // name from stat stands in, without a folder.
            record.exeFile = exe.error ? name : exe.path;
            records.push_back(std::move(record));
        }
        return records;
    }

    DWORD open(DWORD pid, DWORD rights, ProcessObject& process) override {
        if (pid == 0)
            return ERROR_INVALID_PARAMETER;
        int pidfd = static_cast<int>(pidfdOpen(static_cast<pid_t>(pid)));
        // A pid that does not exist is reported as an invalid parameter; other errors are
        // translated from errno.
        if (pidfd < 0)
            return errno == ESRCH ? ERROR_INVALID_PARAMETER : errorFromErrno(errno);
        process.pid = pid;
        process.rights = rights;
        // Stored before the rights are checked, so that on a refusal below the descriptor is still
        // closed by the destructor of ProcessObject.
        process.pidfd = pidfd;
        // Signal 0 delivers nothing and only tests for permission. Failures other than EPERM, such
        // as a process that has just ended, do not refuse the open.
        if ((rights & PROCESS_TERMINATE) && pidfdSignal(pidfd, 0) != 0 && errno == EPERM)
            return ERROR_ACCESS_DENIED;
        if (rights & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ)) {
            ExeLink exe = readExeLink(pid);
            // Only a permission error refuses the open. Other errors leave the path empty, which
            // the module functions report as ERROR_PARTIAL_COPY.
            if (exe.error == EACCES || exe.error == EPERM)
                return ERROR_ACCESS_DENIED;
            process.exePath = std::move(exe.path); // empty for kernel threads and the ended
        }
        return ERROR_SUCCESS;
    }

    // The signal goes through the pidfd, so it cannot hit another process that has since been
    // given the same pid. A process already gone yields ERROR_ACCESS_DENIED.
    DWORD terminate(ProcessObject& process, UINT) override {
        // The exit code cannot be handed over: the process dies of SIGKILL.
        if (pidfdSignal(process.pidfd, SIGKILL) != 0)
            return errno == ESRCH ? ERROR_ACCESS_DENIED : errorFromErrno(errno);
        return ERROR_SUCCESS;
    }

    DWORD wait(ProcessObject& process, DWORD milliseconds, DWORD& error) override {
        // A pidfd reads as ready once the process has ended, child of ours or not.
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            int timeout = -1;
            if (milliseconds != INFINITE) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
                timeout = left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
            }
            pollfd ready{process.pidfd, POLLIN, 0};
            const int n = ::poll(&ready, 1, timeout);
            if (n > 0)
                return WAIT_OBJECT_0;
            if (n == 0)
                return WAIT_TIMEOUT;
            if (errno != EINTR) {
                error = errorFromErrno(errno);
                return WAIT_FAILED;
            }
        }
    }
};

} // namespace

// The object owns its pidfd; a negative value means there is none to close.
ProcessObject::~ProcessObject() {
    if (pidfd >= 0)
        ::close(pidfd);
}

// Created on the first call and shared by all later ones.
std::shared_ptr<ProcessSource> systemProcessSource() {
    static auto source = std::make_shared<SystemProcesses>();
    return source;
}

} // namespace platform
