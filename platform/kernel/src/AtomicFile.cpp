// Atomic file replacement and whole-file reads.
#include "AtomicFile.h"

#include "kernel/LastError.h"
#include "kernel/testing/FileFaults.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<unsigned> g_tempCounter{0};

std::string temporaryNameFor(const std::string& target) {
    auto slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".tmp" + std::to_string(getpid()) + "." + std::to_string(++g_tempCounter);
}

// A writer killed half-way leaves its temporary file behind. A temporary of the same
// target that nobody holds locked and that has not changed for a while is such a
// leftover: remove it, so the folder does not fill with them.
void removeLeftoverTemporaries(const std::string& target) {
    auto slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    std::string prefix = "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string path = folder + "/" + name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > 5 &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

AtomicFile::AtomicFile(std::string target) : m_target(std::move(target)) {}

AtomicFile::~AtomicFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
}

DWORD AtomicFile::open() {
    removeLeftoverTemporaries(m_target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = temporaryNameFor(m_target);
        // 0666 lets the umask decide a new file's mode; commit() sets the final one.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            // Held while we write: the lock tells a later writer this file is not a leftover.
            ::flock(fd, LOCK_EX | LOCK_NB);
            m_fd = fd;
            m_temp = std::move(temp);
            return ERROR_SUCCESS;
        }
        if (errno != EEXIST)
            return errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno);
    }
    return ERROR_ALREADY_EXISTS;
}

DWORD AtomicFile::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        auto allowance = detail::allowWrite(m_target, size);
        if (allowance.bytes == 0)
            return errorFromErrno(allowance.error);
        ssize_t n = ::write(m_fd, bytes, allowance.bytes);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errorFromErrno(errno);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return ERROR_SUCCESS;
}

DWORD AtomicFile::commit(std::optional<mode_t> mode, const struct timespec* mtime, bool failIfExists) {
    if (mode && ::fchmod(m_fd, *mode & 07777) != 0)
        return errorFromErrno(errno);
    if (mtime) {
        struct timespec times[2] = {{0, UTIME_OMIT}, *mtime};
        ::futimens(m_fd, times);
    }
    if (::fsync(m_fd) != 0)
        return errorFromErrno(errno);
    if (::close(m_fd) != 0) {
        m_fd = -1;
        return errorFromErrno(errno);
    }
    m_fd = -1;
    if (failIfExists) {
        // Atomic with respect to anything appearing at the target meanwhile.
        if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS)
                return errno == EEXIST ? ERROR_FILE_EXISTS : errorFromErrno(errno);
            // A file system without that rename: a hard link fails the same way.
            if (::link(m_temp.c_str(), m_target.c_str()) != 0)
                return errno == EEXIST ? ERROR_FILE_EXISTS : errorFromErrno(errno);
            ::unlink(m_temp.c_str());
        }
    } else if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        return errorFromErrno(errno);
    }
    m_temp.clear();
    return ERROR_SUCCESS;
}

FileRead readWholeFile(const std::string& path) {
    FileRead result;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    char chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = errno;
            result.contents.clear();
            break;
        }
        if (n == 0)
            break;
        result.contents.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return result;
}

} // namespace platform
