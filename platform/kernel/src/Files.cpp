// Files and folders by path.
#include "kernel/Files.h"

#include "AtomicFile.h"
#include "PathErrors.h"
#include "kernel/LastError.h"
#include "kernel/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Splits ENOENT in two by looking at the parent folder: for /a/b/c.txt the result is
// ERROR_FILE_NOT_FOUND when /a/b is a folder, else ERROR_PATH_NOT_FOUND. `err` is passed in
// because the stat below may overwrite errno.
DWORD pathError(const std::string& nativePath, int err) {
    if (err != ENOENT)
        return errorFromErrno(err);
    std::string path = nativePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // A name without a slash lies in the current directory, so there is no parent to look up.
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ERROR_FILE_NOT_FOUND;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    bool folderThere = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return folderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

namespace {

BOOL failOn(const std::string& path, int err) {
    SetLastError(pathError(path, err));
    return FALSE;
}

BOOL succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Reads on until end of file, since one read may return less than a chunk. Opening and committing
// the target stay with the caller, so an error here leaves the target as it was.
DWORD copyContents(int source, AtomicFile& target) {
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(source, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errorFromErrno(errno);
        if (n == 0)
            return ERROR_SUCCESS;
        if (DWORD error = target.write(chunk, static_cast<std::size_t>(n)))
            return error;
    }
}

} // namespace

} // namespace platform

using platform::failOn;
using platform::nativePath;
using platform::succeed;

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    if (!lpPathName)
        return platform::failWith(ERROR_INVALID_PARAMETER);
    std::string path = nativePath(lpPathName);
    // mkdir gives ENOENT when a parent is missing, so the answer is the path error at once,
    // without pathError's lookup.
    if (::mkdir(path.c_str(), 0777) != 0)
        return errno == ENOENT ? platform::failWith(ERROR_PATH_NOT_FOUND) : failOn(path, errno);
    return succeed();
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    if (!lpPathName)
        return platform::failWith(ERROR_INVALID_PARAMETER);
    std::string path = nativePath(lpPathName);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // POSIX lets rmdir report a folder with entries as either EEXIST or ENOTEMPTY; both become one
    // error here.
    if (::rmdir(path.c_str()) != 0)
        return failOn(path, errno == EEXIST ? ENOTEMPTY : errno);
    return succeed();
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (!lpFileName)
        return platform::failWith(ERROR_INVALID_PARAMETER);
    std::string path = nativePath(lpFileName);
    // unlink never follows a link: the link goes, its target stays.
    if (::unlink(path.c_str()) != 0)
        return failOn(path, errno);
    return succeed();
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    if (!lpExistingFileName || !lpNewFileName)
        return platform::failWith(ERROR_INVALID_PARAMETER);
    std::string from = nativePath(lpExistingFileName);
    std::string to = nativePath(lpNewFileName);

    int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return failOn(from, errno);
    // Closes the source on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{source};
    struct stat sourceInfo {};
    if (::fstat(source, &sourceInfo) != 0)
        return failOn(from, errno);
    // A folder can be opened for reading too, so it has to be turned away here, before a temporary
    // file is made.
    if (!S_ISREG(sourceInfo.st_mode))
        return platform::failWith(ERROR_ACCESS_DENIED);

    struct stat targetInfo {};
    // lstat sees a link itself, so even a dangling link counts as an existing target. A failed
    // lstat is no error here: a missing target is the usual case, and target.open() reports a
    // missing folder.
    if (::lstat(to.c_str(), &targetInfo) == 0) {
        // Spares a useless copy; commit() checks again at the rename, in case a file appears in
        // between.
        if (bFailIfExists)
            return platform::failWith(ERROR_FILE_EXISTS);
        if (S_ISDIR(targetInfo.st_mode))
            return platform::failWith(ERROR_ACCESS_DENIED);
    }

    // Each step runs only while `error` is ERROR_SUCCESS, which is zero. On an early end the
    // destructor removes the temporary file. The copy takes on the source's mode and modification
    // time.
    platform::AtomicFile target(to);
    DWORD error = target.open();
    if (!error)
        error = platform::copyContents(source, target);
    if (!error)
        error = target.commit(sourceInfo.st_mode, &sourceInfo.st_mtim, bFailIfExists != FALSE);
    if (error)
        return platform::failWith(error);
    return succeed();
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string path = nativePath(lpFileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(platform::pathError(path, errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    SetLastError(ERROR_SUCCESS);
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    // The owner's write bit alone decides, whoever is asking: mode 0644 gives NORMAL, 0444 gives
    // READONLY. A folder has already returned above, so its write bits are not reported.
    return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}
