// Where the layer lives: the Windows directory, as the platform's GetWindowsDirectoryA gives it.
#pragma once

#include <string>

namespace galss {

// $WINDIR without trailing slashes; when it is unset, $HOME/.local/share/windows, and
// /tmp/windows without a home.
std::string windowsDirectory();

} // namespace galss
