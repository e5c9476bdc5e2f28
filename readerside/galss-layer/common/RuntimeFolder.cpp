// A root run, another user or a planted link must never make the layer use or follow a file
// that is not the user's: everything is checked with lstat/fstat, never through a link.
#include "RuntimeFolder.h"

#include "galss/LayerFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace galss {
namespace {

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What is wrong with an existing entry, or an empty text when it is this user's and of its kind.
std::string ownership(const std::string& path, const struct stat& info, bool folder, mode_t closedTo) {
    // The effective id is compared, so even root is refused a folder of another user. Ownership
    // comes first, then kind, then mode, and the first failure is the one reported.
    if (info.st_uid != ::geteuid()) {
        return path + " belongs to user " + std::to_string(info.st_uid) + ", not to user " +
               std::to_string(::geteuid()) + ": refused";
    }
    if (folder && !S_ISDIR(info.st_mode)) {
        return path + " is not a folder" + (S_ISLNK(info.st_mode) ? " but a link" : "") + ": refused";
    }
    // With closedTo 077, mode 0755 leaves 055 and is refused, while 0700 leaves 0. With 022, 0755
    // passes and 0775 leaves 020.
    if (folder && (info.st_mode & closedTo) != 0) {
        return path + " is open to other users (mode " + modeText(info.st_mode) + "): refused";
    }
    return {};
}

FolderCheck privateFolder(const std::string& path, bool create, mode_t closedTo, std::string& error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // EEXIST is accepted because another process may have made the folder after the first
        // lstat. The second lstat then looks at whatever is there, and it must pass the same
        // ownership check as a folder found at the start.
        if (errno != ENOENT || !create || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ||
            ::lstat(path.c_str(), &info) != 0) {
            error = "cannot make the layer's folder " + path + ": " + std::strerror(errno);
            return FolderCheck::Unmade;
        }
    }
    error = ownership(path, info, true, closedTo);
    return error.empty() ? FolderCheck::Ready : FolderCheck::Refused;
}

} // namespace

bool prepareRuntimeFolder(const std::string& windowsDir, std::string& error) {
    return checkRuntimeFolder(windowsDir, error) == FolderCheck::Ready;
}

FolderCheck checkRuntimeFolder(const std::string& windowsDir, std::string& error) {
    const std::string folder = runtimeFolder(windowsDir);
    const std::string base = folder.substr(0, folder.rfind('/'));
    // $XDG_RUNTIME_DIR is the session's own and is not made here; the folder under /tmp is.
    const bool ownBase = base.starts_with("/tmp/");
    // The parent is checked before the folder, since whoever can write in the parent could swap
    // the folder. A base under /tmp must be closed to others entirely; any other base need only be
    // closed to their writing, and is not created.
    if (const FolderCheck check = privateFolder(base, ownBase, ownBase ? 077 : 022, error);
        check != FolderCheck::Ready) {
        return check;
    }
    if (const FolderCheck check = privateFolder(folder, true, 077, error); check != FolderCheck::Ready) {
        return check;
    }
    const struct {
        const char* name;
        mode_t type;
    } files[] = {
        {kLockFile, S_IFREG}, {kSocketFile, S_IFSOCK}, {kTraceFile, S_IFREG}, {"galss.log.old", S_IFREG}};
    for (const auto& file : files) {
        const std::string path = inDirectory(folder, file.name);
        struct stat info {};
        // An entry that is not there yet is no reason to refuse.
        if (::lstat(path.c_str(), &info) != 0) {
            continue;
        }
        // With folder false, ownership compares only the user. The kind is tested next, and the
        // mode is not looked at: the folder around these files has already been found closed to
        // others.
        error = ownership(path, info, false, 0);
        if (error.empty() && (info.st_mode & S_IFMT) != file.type) {
            error = path + " is not a " + (file.type == S_IFSOCK ? "socket" : "regular file") + ": refused";
        }
        if (!error.empty()) {
            return FolderCheck::Refused;
        }
    }
    return FolderCheck::Ready;
}

int openOwnFile(const std::string& path, int flags, std::string& error) {
    // O_NOFOLLOW makes the open fail on a link in the last part of the path, and O_NONBLOCK keeps
    // a FIFO there from holding the caller. The mode 0600 counts only when flags ask for creation.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        // Building the sentence may change errno, so it is kept and put back for callers that look
        // at the cause.
        const int cause = errno;
        error = "cannot open " + path + ": " + std::strerror(cause);
        errno = cause;
        return -1;
    }
    struct stat info {};
    // Checks the file actually opened, not the path, which could name another one by now.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        error = path + " is not a file of user " + std::to_string(::geteuid()) + ": refused";
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and must close it.
    return fd;
}

} // namespace galss
