// Inspection of the GALSS set's files and of the backup folder with lstat and
// non-blocking opens: a FIFO or a device in their place is reported, never waited on.
#include "galss/SetFileChecks.h"

#include "kernel/Kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Finds out what stands at a path and words the result, or an error code, in French.
// InspectSetFile narrows the case step by step, from lstat through stat to a non-blocking open and
// fstat, and SetFileProblem phrases the state it returns, with ErrnoText for unreadable files.
// CheckBackupFolder reports the first test that fails, and BackupFolderProblem phrases that. The
// functions taking a path convert it with platform::nativePath first, and no state is shared
// between calls.
bool OwnedByUserOrRoot(const struct stat& info) {
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

bool OthersMayWrite(const struct stat& info) {
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The folders above `path`, nearest first; `path` is absolute.
std::vector<std::string> FoldersAbove(std::string path) {
    std::vector<std::string> folders;
    while (path.size() > 1) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const std::size_t cut = path.rfind('/');
        if (cut == std::string::npos)
            break;
        path = cut == 0 ? std::string("/") : path.substr(0, cut);
        folders.push_back(path);
    }
    return folders;
}

} // namespace

std::string ErrnoText(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "accès refusé";
    case ENOSPC:
    case EDQUOT:
        return "disque plein";
    case EROFS:
        return "disque en lecture seule";
    case EIO:
        return "erreur de lecture ou d'écriture du disque";
    case ENOENT:
    case ENOTDIR:
        return "dossier introuvable";
    default: {
        char text[48];
        std::snprintf(text, sizeof text, "erreur système %d", error);
        return text;
    }
    }
}

SetFileState InspectSetFile(const std::string& path, bool followLinks) {
    const std::string native = platform::nativePath(path);
    SetFileState state;
    struct stat info {};
    // Any lstat failure ends here, so a folder that may not be searched also reads as absent, with
    // error left at 0.
    if (::lstat(native.c_str(), &info) != 0)
        return state; // absent (or its folder is)
    if (S_ISLNK(info.st_mode)) {
        if (!followLinks) {
            state.kind = SETFILE_LINK;
            return state;
        }
        // Overwrites the link's own details with its target's, so the regular-file test below
        // judges the target.
        if (::stat(native.c_str(), &info) != 0) {
            state.kind = SETFILE_DANGLING_LINK;
            return state;
        }
    }
    // Tested before the open because merely opening a device can have effects.
    if (!S_ISREG(info.st_mode)) {
        state.kind = SETFILE_NOT_REGULAR;
        return state;
    }
    // O_NONBLOCK: should a FIFO have taken the file's place since lstat, the open
    // still returns at once and fstat shows what it is.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    int fd = ::open(native.c_str(), flags);
    if (fd < 0) {
        // ENOENT means the file vanished after lstat. Other errors, such as EACCES, give
        // SETFILE_UNREADABLE.
        state.kind = errno == ELOOP ? SETFILE_LINK : errno == ENOENT ? SETFILE_ABSENT : SETFILE_UNREADABLE;
        state.error = errno;
        return state;
    }
    struct stat opened {};
    // fstat describes the object actually opened, so kind and size hold even if the name has since
    // been given to another file.
    bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(fd);
    state.kind = regular ? SETFILE_REGULAR : SETFILE_NOT_REGULAR;
    state.size = regular ? static_cast<std::uint64_t>(opened.st_size) : 0;
    return state;
}

std::string SetFileProblem(const SetFileState& state) {
    switch (state.kind) {
    case SETFILE_DANGLING_LINK:
        return "c'est un lien vers un fichier qui n'existe pas";
    case SETFILE_NOT_REGULAR:
        return "ce n'est pas un fichier ordinaire";
    case SETFILE_LINK:
        return "c'est un lien symbolique, pas un fichier ordinaire";
    case SETFILE_UNREADABLE:
        return "lecture impossible (" + ErrnoText(state.error) + ")";
    // Absent and regular both give an empty text, so the text alone does not prove that a file is
    // there.
    default:
        return std::string();
    }
}

BackupFolderState CheckBackupFolder(const std::string& path) {
    struct stat info {};
    // lstat, not stat, so a link to a folder is seen as a link.
    if (::lstat(platform::nativePath(path).c_str(), &info) != 0)
        return BACKUPDIR_ABSENT;
    if (S_ISLNK(info.st_mode))
        return BACKUPDIR_LINK;
    if (!S_ISDIR(info.st_mode))
        return BACKUPDIR_NOT_FOLDER;
    if (!OwnedByUserOrRoot(info))
        return BACKUPDIR_FOREIGN_OWNER;
    // Either write bit is enough: mode 0775 is refused, 0755 passes.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return BACKUPDIR_OPEN_TO_OTHERS;
    return BACKUPDIR_SAFE;
}

std::string BackupFolderProblem(BackupFolderState state) {
    switch (state) {
    case BACKUPDIR_LINK:
        return "c'est un lien symbolique, pas un vrai dossier";
    case BACKUPDIR_NOT_FOLDER:
        return "ce n'est pas un dossier";
    case BACKUPDIR_FOREIGN_OWNER:
        return "il appartient à un autre utilisateur";
    case BACKUPDIR_OPEN_TO_OTHERS:
        return "d'autres utilisateurs peuvent y écrire";
    default:
        return std::string();
    }
}

std::string FolderOthersMayChange(const std::string& windowsDir) {
    std::string native = platform::nativePath(windowsDir);
    struct stat info {};
    if (native.empty() || ::stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::string();
    if (OthersMayWrite(info))
        return native;
    if (native.front() != '/') {
        std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        if (!cwd)
            return std::string();
        native = std::string(cwd.get()) + "/" + native;
    }
    // The folders of the path as written, then those of where its links lead.
    std::vector<std::string> above = FoldersAbove(native);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.c_str(), nullptr), &std::free);
    if (real) {
        const std::vector<std::string> resolved = FoldersAbove(real.get());
        above.insert(above.end(), resolved.begin(), resolved.end());
    }
    for (const std::string& folder : above) {
        struct stat parent {};
        if (::stat(folder.c_str(), &parent) == 0 && OthersMayWrite(parent) && !(parent.st_mode & S_ISVTX))
            return folder;
    }
    return std::string();
}

bool MakePrivateFolder(const std::string& path) {
    // mkdir fails if anything of that name exists and creates no parent folders.
    return ::mkdir(platform::nativePath(path).c_str(), 0700) == 0;
}

bool FreeBytes(const std::string& path, std::uint64_t& bytes) {
    struct statvfs info {};
    if (::statvfs(platform::nativePath(path).c_str(), &info) != 0)
        return false;
    // f_bavail leaves out blocks reserved for root and counts in f_frsize units. The cast comes
    // first so the product is computed in 64 bits.
    bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

std::uint64_t RoundToBlocks(std::uint64_t size, std::uint64_t block) {
    if (block == 0)
        return size;
    // Rounds up: with 4096-byte blocks, 4097 gives 8192, 4096 stays 4096 and 0 stays 0. The test
    // above avoids a division by zero.
    return (size + block - 1) / block * block;
}

// Takes platform error codes, not errno values, and the two must not be mixed: 5 is access denied
// here but EIO in ErrnoText.
std::string FileErrorText(unsigned long error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return "accès refusé";
    case ERROR_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
        return "disque plein";
    case ERROR_WRITE_PROTECT:
        return "disque en lecture seule";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "fichier introuvable";
    case ERROR_FILE_EXISTS:
        return "un fichier de ce nom existe déjà";
    default: {
        char text[48];
        std::snprintf(text, sizeof text, "erreur système %lu", error);
        return text;
    }
    }
}
