// The server's local socket: where it is, and connecting to it.
#pragma once

#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace galss {

// galsvw32.sock in the runtime folder of the Windows directory.
sockaddr_un serverAddress(const std::string& windowsDir, socklen_t& length);

// Whether the process at the other end of a connected socket runs as this user or as root;
// peer receives its credentials.
bool peerIsTrusted(int fd, ucred& peer);

// When this process started, in clock ticks since the machine booted: the same for a
// process before and after it runs a program, and comparable between processes.
unsigned long long processStartTicks();

} // namespace galss
