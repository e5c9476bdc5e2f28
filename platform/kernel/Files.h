// Files and folders by path. A failing call returns FALSE (or INVALID_FILE_ATTRIBUTES)
// and sets the last error; paths accept `\` as well as `/`.
#pragma once

#include "kernel/Types.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// Makes one folder (its parent must exist). ERROR_ALREADY_EXISTS when something of
// that name is there, ERROR_PATH_NOT_FOUND when the parent is missing. The security
// attributes are accepted and ignored.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Removes an empty folder; a trailing separator is fine. ERROR_DIR_NOT_EMPTY when it
// still holds something.
BOOL RemoveDirectoryA(LPCSTR lpPathName);
// Removes a file. A symbolic link is removed itself, never what it points at.
// ERROR_ACCESS_DENIED for a folder.
BOOL DeleteFileA(LPCSTR lpFileName);
// Copies a file. The target is replaced atomically: the copy is written to a
// temporary file in the target's folder and renamed over the target, so the target
// is either untouched or complete. The copy keeps the source's mode bits and
// modification time; a symbolic link at the target is replaced by the copy, never
// written through. With bFailIfExists, anything already at the target gives
// ERROR_FILE_EXISTS. On any failure (missing or unreadable source, full disk) the
// target is left as it was.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
// FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_READONLY for a file its owner
// cannot write, FILE_ATTRIBUTE_NORMAL for any other; INVALID_FILE_ATTRIBUTES when
// nothing is there.
DWORD GetFileAttributesA(LPCSTR lpFileName);

#define CreateDirectory CreateDirectoryA
#define RemoveDirectory RemoveDirectoryA
#define DeleteFile DeleteFileA
#define CopyFile CopyFileA
#define GetFileAttributes GetFileAttributesA
