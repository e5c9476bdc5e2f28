// Whole-process figures of the display: runs the idle dialog under a private Xvfb with
// the SDL display, and headless, and prints what each measured.
// Usage: display_figures [SECONDS]   (30 by default)
#include "XvfbSession.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

int runIdle(const char* backend, const std::string& seconds) {
    ::setenv("UI_BACKEND", backend, 1);
    ::setenv("BENCH_SPAWNED_NS", std::to_string(monotonicNs()).c_str(), 1);
    char* argv[] = {const_cast<char*>(IDLE_PROGRAM), const_cast<char*>(seconds.c_str()), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, IDLE_PROGRAM, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fflush(stdout);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int main(int argc, char** argv) {
    std::string seconds = argc > 1 ? argv[1] : "30";
    std::printf("== headless\n");
    std::fflush(stdout);
    runIdle("headless", seconds);
    platform::testing::XvfbSession x;
    if (!x.available()) {
        std::printf("== sdl: skipped (%s)\n", x.why().c_str());
        return 0;
    }
    std::printf("== sdl under Xvfb %s\n", x.display().c_str());
    std::fflush(stdout);
    // A fresh X server compiles its keymap for its first client: a desktop's server is
    // long up, so a first short run warms it (and the disk cache), then the measured one.
    // Start-up varies with the machine's load: five short runs show its spread.
    for (int run = 1; run <= 6; ++run) {
        std::printf(run == 1 ? "-- warm-up run\n" : "-- start-up run %d\n", run - 1);
        std::fflush(stdout);
        runIdle("sdl", "1");
    }
    std::printf("-- measured idle run\n");
    std::fflush(stdout);
    runIdle("sdl", seconds);
    return 0;
}
