// galsvw32.exe as a busy machine runs it: the same server, but its stop command waits
// GALSS_SLOW_STOP_MS (default 700) before it does anything, so that it is still running
// when whoever started it goes on.
#include "Startup.h"
#include "WindowsDirectory.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const std::string dir = galss::windowsDirectory();
    if (argc == 2 && std::strcmp(argv[1], "-k") == 0) {
        const char* delay = std::getenv("GALSS_SLOW_STOP_MS");
        std::this_thread::sleep_for(std::chrono::milliseconds(delay ? std::atoi(delay) : 700));
        return galss::stopServer(dir);
    }
    if (argc == 2 && std::strcmp(argv[1], "-f") == 0)
        return galss::runServerInForeground(dir);
    return galss::startServer(dir);
}
