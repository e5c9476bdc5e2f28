// Profile strings: the `[section]` / `key=value` files of the platform.
//
// A bare file name resolves in the Windows directory. Sections and keys match without
// regard to case; the first of duplicate sections or keys is the one used. Lines
// starting with `;` are comments. The writer changes only what it is asked to: an
// existing key's value is replaced where it stands; a missing key is added after the
// last non-blank line of its section; a missing section is added at the end of the
// file. New lines end the way the file's first line does (CRLF in a new file or a file
// with no line end). A NULL value deletes the key and a NULL key deletes the section
// with all its lines. Everything else is kept byte for byte. The file is created when
// absent and replaced atomically (temporary file, then rename; mode kept).
#pragma once

#include "kernel/Types.h"

// FALSE with ERROR_INVALID_PARAMETER for a NULL section or file, and for a section,
// key or value holding a line break (or a key holding `=`, a section holding `]`),
// which would change the file's structure rather than one value.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

// The value of a key, its surrounding blanks and one pair of enclosing quotes taken
// off; lpDefault (NULL reads as "") when the file, section or key is missing. With a
// NULL key: the section's key names; with a NULL section: the section names; each
// followed by a null, and one more null at the end. Returns the characters copied,
// the final null not counted; a value cut to fit gives nSize - 1 (a list nSize - 2).
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);

#define WritePrivateProfileString WritePrivateProfileStringA
#define GetPrivateProfileString GetPrivateProfileStringA
