// What stands at a path of the GALSS set, found without opening anything in a way that
// can block (a FIFO or a device), and whether the backup folder can be trusted with the
// PC's files. The reasons come as French phrases for the operator.
#pragma once

#include <cstdint>
#include <string>

enum SetFileKind {
    SETFILE_ABSENT,        // nothing of that name
    SETFILE_REGULAR,       // a regular file that opens for reading
    SETFILE_DANGLING_LINK, // a symbolic link to nothing
    SETFILE_NOT_REGULAR,   // a folder, FIFO, device, socket, or a link to one
    SETFILE_LINK,          // a symbolic link, where only a real file is accepted
    SETFILE_UNREADABLE,    // a regular file that cannot be opened for reading
};

struct SetFileState {
    SetFileKind kind = SETFILE_ABSENT;
    int error = 0;          // errno of the failed open, for SETFILE_UNREADABLE
    std::uint64_t size = 0; // bytes, for SETFILE_REGULAR
};

// Inspects `path` (platform form). With `followLinks` a link to a regular file counts as
// that file; without, any link is SETFILE_LINK.
SetFileState InspectSetFile(const std::string& path, bool followLinks);

// "n'est pas un fichier ordinaire" and the like; empty for the usable kinds.
std::string SetFileProblem(const SetFileState& state);

enum BackupFolderState {
    BACKUPDIR_ABSENT,
    BACKUPDIR_SAFE,          // a real folder of the user (or root), closed to others
    BACKUPDIR_LINK,          // a symbolic link
    BACKUPDIR_NOT_FOLDER,    // a file or anything else
    BACKUPDIR_FOREIGN_OWNER, // owned by another user
    BACKUPDIR_OPEN_TO_OTHERS // writable by its group or by everyone
};

BackupFolderState CheckBackupFolder(const std::string& path);
std::string BackupFolderProblem(BackupFolderState state);

// The folder through which other users could change the Windows directory's files: the
// directory itself when its group or others may write it, sticky or not (while a file of
// the set is moved out, anyone could put another of that name in its place); else the
// nearest folder above it that they may write and that is not sticky (they could put
// another directory in its place). Empty when there is none, or the directory is not there.
std::string FolderOthersMayChange(const std::string& windowsDir);

// Makes the backup folder, open to its owner only. False with errno when it fails.
bool MakePrivateFolder(const std::string& path);

// Bytes free for the user on the file system that holds `path`; false when unknown.
bool FreeBytes(const std::string& path, std::uint64_t& bytes);

// Bytes a file of `size` takes on a file system of `block` bytes a block.
std::uint64_t RoundToBlocks(std::uint64_t size, std::uint64_t block);

// A French phrase for an errno value.
std::string ErrnoText(int error);

// A French phrase for a failed file operation's platform error (GetLastError).
std::string FileErrorText(unsigned long error);
