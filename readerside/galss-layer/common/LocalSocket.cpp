// The server's socket address, who is at the other end, and process start times for stop requests.
#include "LocalSocket.h"

#include "galss/LayerFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace galss {

sockaddr_un serverAddress(const std::string& windowsDir, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The runtime folder is chosen so that this always fits.
    const std::string path = runtimeFile(windowsDir, kSocketFile);
    const std::size_t size = std::min(path.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, path.c_str(), size);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size + 1);
    return address;
}

bool peerIsTrusted(int fd, ucred& peer) {
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return false;
    }
    return peer.uid == ::geteuid() || peer.uid == 0;
}

unsigned long long processStartTicks() {
    std::FILE* file = std::fopen("/proc/self/stat", "re");
    if (file == nullptr) {
        return 0;
    }
    char text[1024] = {};
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // Fields after the program name, which may hold blanks, start after its closing parenthesis.
    const char* fields = std::strrchr(text, ')');
    if (fields == nullptr || length == 0) {
        return 0;
    }
    unsigned long long ticks = 0;
    // The start time is the 22nd field; the 3rd follows the parenthesis.
    if (std::sscanf(fields + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &ticks) != 1) {
        return 0;
    }
    return ticks;
}

} // namespace galss
