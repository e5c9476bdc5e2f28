// galsvw32.exe: the layer's server. Without arguments it starts serving in the background
// (the client library starts it so); "-k" stops a running server; "-f" serves in the foreground.
#include "Startup.h"
#include "WindowsDirectory.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const std::string dir = galss::windowsDirectory();
    if (dir.empty()) {
        std::fprintf(stderr, "galsvw32.exe: %s\n", galss::kNoWindowsDirectory);
        return 1;
    }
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
