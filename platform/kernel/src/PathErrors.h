// The platform's error for a failed call on a path: a missing entry is
// ERROR_FILE_NOT_FOUND when its folder exists and ERROR_PATH_NOT_FOUND when it does not.
#pragma once

#include "kernel/Types.h"

#include <string>

namespace platform {

DWORD pathError(const std::string& nativePath, int err);

} // namespace platform
