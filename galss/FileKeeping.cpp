// Owners and links, through lstat/lchown so that nothing is ever followed.
#include "galss/FileKeeping.h"

#include "kernel/Kernel.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

std::string LinkTarget(const std::string& path) {
    const std::string native = platform::nativePath(path);
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(native.c_str(), target.data(), target.size());
        if (length < 0)
            return std::string();
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// Only root may give a file to another owner: for anybody else it stays theirs, which is
// what it was when they made it.
static void GiveOwnerBack(const std::string& native, const struct stat& info) {
    const int result = ::lchown(native.c_str(), info.st_uid, info.st_gid);
    (void)result;
}

bool CopyLink(const std::string& from, const std::string& to) {
    const std::string target = LinkTarget(from);
    struct stat info {};
    if (target.empty() || ::lstat(platform::nativePath(from).c_str(), &info) != 0) {
        errno = EINVAL;
        return false;
    }
    const std::string native = platform::nativePath(to);
    if (::symlink(target.c_str(), native.c_str()) != 0)
        return false;
    if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
        GiveOwnerBack(native, info);
    return true;
}

void KeepOwnerAndMode(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::lstat(platform::nativePath(from).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const std::string native = platform::nativePath(to);
    struct stat now {};
    if (::lstat(native.c_str(), &now) != 0 || !S_ISREG(now.st_mode))
        return;
    // The owner first: a change of owner clears the set-id bits, which the mode then gives
    // back only to the file's own owner.
    if (now.st_uid != info.st_uid || now.st_gid != info.st_gid)
        GiveOwnerBack(native, info);
    (void)::chmod(native.c_str(), info.st_mode & 07777);
}
