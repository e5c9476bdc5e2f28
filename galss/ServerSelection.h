// Which running process is the GALSS server to stop. The server is known by its file
// name alone, never by a text found somewhere in its path; run as root, the tool reaches
// every user's processes, so only a server started from this Windows directory is its own.
#pragma once

#include <string>

// True when `path` (a process's main-module path, or its bare name when the path cannot be
// read) names a file called galsvw32.exe, in any case, and, when `asRoot`, that file lies
// in `windowsDir` once both are resolved.
bool IsGalssServerToStop(const std::string& path, const std::string& windowsDir, bool asRoot);
