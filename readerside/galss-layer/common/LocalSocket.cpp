// The server's socket address, and process start times for stop requests.
#include "LocalSocket.h"

#include "galss/LayerFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace galss {

sockaddr_un serverAddress(const std::string& windowsDir, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = inDirectory(windowsDir, kSocketFile);
    if (path.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        return address;
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : path) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char name[40];
    const int size =
        std::snprintf(name, sizeof name, "galsvw32-%016llx", static_cast<unsigned long long>(hash));
    std::memcpy(address.sun_path + 1, name, static_cast<std::size_t>(size));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(size));
    return address;
}

bool addressIsFile(const sockaddr_un& address) {
    return address.sun_path[0] != '\0';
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
