// Where the layer lives: the Windows directory, given by $WINDIR.
#pragma once

#include <optional>
#include <string>

namespace galss {

// $WINDIR without trailing slashes; nothing when it is unset or empty.
std::optional<std::string> windowsDirectory();

} // namespace galss
