// galsvw32.exe: the layer's server. Without arguments it starts serving in the background
// (the client library starts it so); "-k" stops a running server; "-f" serves in the foreground.
#include "Startup.h"
#include "WindowsDirectory.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// $WINDIR, or else the folder this program lives in, which is the Windows directory.
std::string layerDirectory() {
    if (const auto dir = galss::windowsDirectory()) {
        return *dir;
    }
    std::string self(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0) {
        return ".";
    }
    self.resize(static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/'));
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir = layerDirectory();
    if (argc == 1) {
        return galss::startServer(dir);
    }
    if (argc == 2 && std::strcmp(argv[1], "-k") == 0) {
        return galss::stopServer(dir);
    }
    if (argc == 2 && std::strcmp(argv[1], "-f") == 0) {
        return galss::runServerInForeground(dir);
    }
    std::fprintf(stderr, "usage: galsvw32.exe [-k | -f]\n");
    return 2;
}
