// The two folders the tool builds its paths from: the Windows directory, where the
// GALSS layer lives, and the program's own directory, where the firmware images and
// the default GALSS set lie. Both are returned whole, however long they are.
#pragma once

#include <string>

// The Windows directory, without a closing backslash.
std::string GetWindowsDir();

// The program's folder: its module path cut just before the last backslash (or
// slash, the platform's native separator).
std::string GetProgramDir();
