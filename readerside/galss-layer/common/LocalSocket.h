// The server's local socket: where it is, and connecting to it.
#pragma once

#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace galss {

// galsvw32.sock in the Windows directory; a name of the abstract namespace derived from the
// directory when the path is too long for a socket address.
sockaddr_un serverAddress(const std::string& windowsDir, socklen_t& length);
bool addressIsFile(const sockaddr_un& address);

// When this process started, in clock ticks since the machine booted: the same for a
// process before and after it runs a program, and comparable between processes.
unsigned long long processStartTicks();

} // namespace galss
