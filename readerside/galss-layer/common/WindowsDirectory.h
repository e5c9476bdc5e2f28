// Where the layer lives: the Windows directory, as the platform's GetWindowsDirectoryA gives it.
#pragma once

#include <string>

namespace galss {

// $WINDIR without trailing slashes; when it is unset, $HOME/.local/share/windows; empty
// without either, and every program of the layer then refuses with kNoWindowsDirectory.
std::string windowsDirectory();

// The line a program says when there is no Windows directory.
inline constexpr const char* kNoWindowsDirectory = "no Windows directory: neither WINDIR nor HOME is set; "
                                                   "set WINDIR to the folder that holds the GALSS files";

} // namespace galss
