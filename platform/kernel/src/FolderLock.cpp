// Folder locks over flock(2) on a descriptor of the folder itself: the lock follows the
// folder's inode, so every spelling of its path, every link to it and every user meet
// the same lock, and no file or shared folder is needed that somebody could make first.
#include "kernel/Sync.h"

#include "PathErrors.h"
#include "kernel/Handles.h"
#include "kernel/LastError.h"
#include "kernel/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

class FolderLock : public KernelObject {
public:
    explicit FolderLock(int fd) : m_fd(fd) {}
    ~FolderLock() override { ::close(m_fd); } // drops the lock
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

} // namespace
} // namespace platform

HANDLE LockFolderA(LPCSTR lpPathName) {
    using namespace platform;
    if (!lpPathName || !*lpPathName)
        return failWith(ERROR_INVALID_PARAMETER, nullptr);
    const std::string path = nativePath(lpPathName);
    // Close-on-exec: a server started later must not keep the folder marked after us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failWith(pathError(path, errno), nullptr);
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int err = errno;
        ::close(fd);
        return failWith(err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : errorFromErrno(err), nullptr);
    }
    HANDLE handle = openHandle(std::make_shared<FolderLock>(fd));
    SetLastError(ERROR_SUCCESS);
    return handle;
}
