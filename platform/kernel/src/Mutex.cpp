// Named mutexes over flock(2): every handle holds a shared lock on the name's file, and
// the creator is the one that could take it exclusively first. The kernel drops a
// process's locks when it ends, so a killed holder never leaves the name behind.
#include "kernel/Sync.h"

#include "kernel/Handles.h"
#include "kernel/LastError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kMaxNameLength = 260;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&&) = delete;
    int get() const { return m_fd; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

class NamedMutex : public KernelObject {
public:
    explicit NamedMutex(Fd fd) : m_fd(std::move(fd)) {}

private:
    Fd m_fd; // closing it drops this handle's share of the lock
};

class LocalMutex : public KernelObject {};

// A folder only this user can change, reached without following a link at its last
// component.
bool isPrivateFolder(const std::string& path, bool allowLink) {
    struct stat st {};
    if ((allowLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// Creates `path` 0700 when missing, then insists that it is private.
bool ensurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return failWithErrno(errno);
    if (!isPrivateFolder(path, false)) {
        std::fprintf(stderr, "%s is not a private folder of this user: not used\n", path.c_str());
        return failWith(ERROR_ACCESS_DENIED);
    }
    return TRUE;
}

// A file name for any mutex name: plain characters kept, the others as %XX.
std::string fileNameOf(std::string_view name) {
    static const char* const HEX = "0123456789ABCDEF";
    std::string file = "mutex.";
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        if (plain) {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += HEX[c >> 4];
            file += HEX[c & 15];
        }
    }
    return file;
}

// A regular file of ours in the objects folder, never through a link planted there.
Fd openObjectFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (fd.get() < 0) {
        failWithErrno(errno == ELOOP ? EACCES : errno);
        return Fd();
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        failWith(ERROR_ACCESS_DENIED);
        return Fd();
    }
    return fd;
}

int lockRetryingSignals(int fd, int operation) {
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

std::string userRuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && isPrivateFolder(xdg, true))
        return xdg;
    const std::string fallback = "/tmp/winkernel-" + std::to_string(::geteuid());
    if (!ensurePrivateFolder(fallback))
        return {};
    return fallback;
}

} // namespace platform

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR lpName) {
    using namespace platform;
    if (!lpName || !*lpName) {
        HANDLE handle = openHandle(std::make_shared<LocalMutex>());
        SetLastError(ERROR_SUCCESS);
        return handle;
    }
    std::string_view name = lpName;
    if (name.size() > kMaxNameLength) {
        failWith(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    for (std::string_view prefix : {"Global\\", "Local\\"})
        if (name.starts_with(prefix))
            name.remove_prefix(prefix.size());
    if (name.find('\\') != std::string_view::npos) {
        failWith(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }

    const std::string runtime = userRuntimeFolder();
    if (runtime.empty())
        return nullptr;
    const std::string folder = runtime + "/kernel-objects";
    if (!ensurePrivateFolder(folder))
        return nullptr;

    // Creation and opening are made one at a time, so that between the exclusive try and
    // the shared lock that follows nobody else can look.
    Fd guard = openObjectFile(folder + "/.guard");
    if (guard.get() < 0 || lockRetryingSignals(guard.get(), LOCK_EX) != 0)
        return nullptr;
    Fd object = openObjectFile(folder + "/" + fileNameOf(name));
    if (object.get() < 0)
        return nullptr;
    bool existed = false;
    if (::flock(object.get(), LOCK_EX | LOCK_NB) == 0) {
        if (lockRetryingSignals(object.get(), LOCK_SH) != 0) {
            failWithErrno(errno);
            return nullptr;
        }
    } else if (errno == EWOULDBLOCK) {
        existed = true;
        if (lockRetryingSignals(object.get(), LOCK_SH) != 0) {
            failWithErrno(errno);
            return nullptr;
        }
    } else {
        failWithErrno(errno);
        return nullptr;
    }
    HANDLE handle = openHandle(std::make_shared<NamedMutex>(std::move(object)));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}
