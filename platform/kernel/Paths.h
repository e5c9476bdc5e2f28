// Where things are: the Windows directory, the program's own path and folder, and the
// one rule for path arguments. Every function that takes a path accepts `\` as a
// separator as well as `/`; every function that returns one returns the native form.
#pragma once

#include "kernel/Types.h"

#include <string>
#include <string_view>

// The Windows directory: $WINDIR, or, when that is unset or empty,
// $HOME/.local/share/windows. Written without a trailing separator. Without either
// there is none: 0, with ERROR_ENVVAR_NOT_FOUND. Returns its length when it fits in `uSize` characters with the
// terminating null; otherwise leaves the buffer alone and returns the size needed,
// null included, so a caller can ask again with a buffer that big.
UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
#define GetWindowsDirectory GetWindowsDirectoryA

namespace platform {

// `path` with every `\` turned into `/`.
std::string nativePath(std::string_view path);

// True when `path` names a file without any folder.
bool isBareName(std::string_view path);

// `folder` + separator + `name`, in native form.
std::string joinPath(std::string_view folder, std::string_view name);

// The whole Windows directory, however long; empty when neither WINDIR nor HOME is set.
std::string windowsDirectory();

// The program's own file (from /proc/self/exe unless a test set another) and the
// folder that holds it.
std::string programPath();
std::string programDirectory();

// Copies `text` into a caller's buffer of `size` characters the way the platform's
// name getters do: the length when it fits; otherwise the text cut to size - 1
// characters and a null, the result `size` and ERROR_INSUFFICIENT_BUFFER.
DWORD copyTruncating(const std::string& text, LPSTR buffer, DWORD size);

} // namespace platform
