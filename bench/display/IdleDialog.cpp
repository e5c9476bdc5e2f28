// A dialog idle in its modal loop with the tool's two kinds of timer: a 75 ms one that
// repaints a picture, as the animation does, and a 1 s one that updates a clock. It
// measures itself and prints key=value lines:
//   first_frame_ms  from the parent's spawn (BENCH_SPAWNED_NS) to the first frame shown
//   idle_cpu_percent  CPU time over wall time while idle, after the first second
//   rss_kb, peak_rss_kb  resident memory at the end
// Usage: display_idle_dialog SECONDS
#include "backend/sdl/SdlBackend.h"
#include "draw/Resources.h"
#include "window/Dialog.h"
#include "window/Display.h"
#include "window/Timers.h"
#include "window/Window.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <time.h>

namespace {

// The size of the tool's window, with its clock and picture where the tool has them.
const char* const kTemplate = R"(300 DIALOG 0, 0, 313, 185
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Attente"
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "00:00", 1011, "Static", SS_CENTER, 189, 7, 29, 60
    CONTROL "", 1007, "Static", WS_BORDER, 95, 7, 66, 59
    CONTROL "", 1010, "Edit", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER, 93, 74, 209, 66
END
)";

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT_PTR kClockTimer = 2;
constexpr UINT_PTR kEndTimer = 3;
constexpr UINT_PTR kStartIdleTimer = 4;

int g_seconds = 30;
int g_frame = 0;
int g_clock = 0;
double g_idleStartCpu = 0;
std::chrono::steady_clock::time_point g_idleStart;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long statusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string word;
    while (in >> word)
        if (word == key + ":") {
            long kb = 0;
            in >> kb;
            return kb;
        }
    return -1;
}

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

INT_PTR procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        if (const char* spawned = std::getenv("BENCH_SPAWNED_NS"))
            std::printf("dialog_made_ms=%.1f\n", (monotonicNs() - std::atoll(spawned)) / 1e6);
        SetTimer(dialog, kFrameTimer, 75, nullptr);
        SetTimer(dialog, kClockTimer, 1000, nullptr);
        SetTimer(dialog, kStartIdleTimer, 1000, nullptr);
        return TRUE;
    }
    if (message != WM_TIMER)
        return FALSE;
    switch (wParam) {
    case kFrameTimer:
        // A new picture every tick, as the animated strip shows.
        SetDlgItemText(dialog, 1007, std::to_string(++g_frame % 15).c_str());
        break;
    case kClockTimer: {
        char text[16];
        ++g_clock;
        std::snprintf(text, sizeof text, "%02d:%02d", g_clock / 60, g_clock % 60);
        SetDlgItemText(dialog, 1011, text);
        break;
    }
    case kStartIdleTimer:
        KillTimer(dialog, kStartIdleTimer);
        g_idleStart = std::chrono::steady_clock::now();
        g_idleStartCpu = cpuSeconds();
        SetTimer(dialog, kEndTimer, static_cast<UINT>(g_seconds * 1000), nullptr);
        break;
    case kEndTimer: {
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_idleStart).count();
        std::printf("idle_seconds=%.1f\nidle_cpu_percent=%.3f\nrss_kb=%ld\npeak_rss_kb=%ld\n", wall,
                    100.0 * (cpuSeconds() - g_idleStartCpu) / wall, statusKb("VmRSS"), statusKb("VmHWM"));
        EndDialog(dialog, 0);
        break;
    }
    }
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        g_seconds = std::max(1, std::atoi(argv[1]));
    auto& backend = platform::currentBackend();
    std::printf("backend=%s\n", backend.name().c_str());
    if (const char* spawned = std::getenv("BENCH_SPAWNED_NS"))
        std::printf("backend_open_ms=%.1f\n", (monotonicNs() - std::atoll(spawned)) / 1e6);
    // Watches for the first frame on screen; it only runs until then.
    std::atomic<bool> done{false};
    std::thread watch;
    const char* spawned = std::getenv("BENCH_SPAWNED_NS");
    if (auto* sdl = dynamic_cast<platform::SdlBackend*>(&backend); sdl && spawned) {
        watch = std::thread([sdl, spawned, &done] {
            while (!done && sdl->framesShown() == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (!done)
                std::printf("first_frame_ms=%.1f\n", (monotonicNs() - std::atoll(spawned)) / 1e6);
        });
    }
    platform::addDialogResource(300, kTemplate);
    DialogBoxParam(nullptr, MAKEINTRESOURCE(300), nullptr, procedure, 0);
    done = true;
    if (watch.joinable())
        watch.join();
    return 0;
}
