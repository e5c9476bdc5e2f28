// How much the window system costs while it waits, and how fast a posted message
// reaches its window.
//
//   build/default/bench/window_bench                      (idle run: 30 s)
//   BENCH_IDLE_SECONDS=5 build/default/bench/window_bench
#include "backend/HeadlessBackend.h"
#include "window/Dialog.h"
#include "window/Display.h"
#include "window/Messages.h"
#include "window/Paint.h"
#include "window/Timers.h"
#include "window/Window.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// Two measurements run on a headless backend. In the first, a modal dialog counts its own timer
// ticks and closes itself after the set time, and process CPU is compared with wall time. In the
// second, a worker thread posts messages that carry their sending time; stampProc adds up the
// delays and raises g_arrived, which lets the worker post again. The procedures receive no
// benchmark state, so results pass through the statics of IdleRun and the two atomics.
constexpr const char* kDialog = R"TPL(900 DIALOG 0, 0, 100, 50
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Attente"
BEGIN
    CONTROL "00:00", 10, "Static", SS_CENTER, 10, 10, 80, 10
    CONTROL "Quitter", 2, "Button", BS_PUSHBUTTON | WS_TABSTOP, 10, 30, 50, 14
END
)TPL";

// Counts the CPU time of all threads of the process, not just the calling one; 3 s and 500,000,000
// ns give 3.5.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct IdleRun {
    static inline int fast = 0;
    static inline int slow = 0;
    static inline std::chrono::steady_clock::time_point end;
};

INT_PTR idleDialog(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        SetTimer(dlg, 1, 75, nullptr);
        SetTimer(dlg, 2, 1000, nullptr);
        return TRUE;
    case WM_TIMER:
        if (wParam == 1) {
            ++IdleRun::fast;
            // What an animation does on each tick: repaint a part of the window.
            InvalidateRect(GetDlgItem(dlg, 10), nullptr, TRUE);
        } else {
            ++IdleRun::slow;
            SetDlgItemText(dlg, 10, std::to_string(IdleRun::slow).c_str());
            // The deadline is looked at on the slow tick alone, so a run can overshoot it by about
            // a second. The caller therefore divides by measured wall time, not by the requested
            // seconds.
            if (std::chrono::steady_clock::now() >= IdleRun::end)
                EndDialog(dlg, IDOK);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// The modal loop of a dialog with a 75 ms and a 1 s timer, left alone.
void BM_IdleModalLoopWithTimers(benchmark::State& state) {
    platform::installBackend(std::make_unique<platform::HeadlessBackend>());
    platform::addDialogResource(900, kDialog);
    const char* env = std::getenv("BENCH_IDLE_SECONDS");
    int seconds = env ? std::atoi(env) : 30;
    // Fonts and classes are made once per program: leave that out of the idle figure.
    DestroyWindow(CreateDialogParam(nullptr, MAKEINTRESOURCE(900), nullptr, &idleDialog, 0));
    for (auto _ : state) {
        IdleRun::fast = IdleRun::slow = 0;
        IdleRun::end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        double cpuBefore = processCpuSeconds();
        auto wallBefore = std::chrono::steady_clock::now();
        DialogBoxParam(nullptr, MAKEINTRESOURCE(900), nullptr, &idleDialog, 0);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        double cpu = processCpuSeconds() - cpuBefore;
        // For example, 0.06 s of CPU over 30 s of wall time is 0.2 percent.
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
        // A 30 s run has room for about 400 ticks of 75 ms; a much lower count shows ticks that
        // came late or were dropped.
        state.counters["ticks_75ms"] = IdleRun::fast;
        state.counters["ticks_1s"] = IdleRun::slow;
        state.counters["wall_s"] = wall;
    }
}
BENCHMARK(BM_IdleModalLoopWithTimers)->Iterations(1)->Unit(benchmark::kSecond);

constexpr UINT kStamp = WM_USER + 5;
std::atomic<long long> g_latencyNs{0};
std::atomic<bool> g_arrived{false};

LRESULT stampProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kStamp) {
        // lParam holds the sender's steady clock reading in nanoseconds, so LPARAM must be 64 bits
        // wide to carry it whole.
        auto sent = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(lParam));
        g_latencyNs +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - sent)
                .count();
        // Raised after the sum is updated, since it releases the worker to send the next stamp.
        g_arrived = true;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A worker posts, the window thread sleeps in GetMessage, wakes and dispatches.
void BM_PostToDispatchLatency(benchmark::State& state) {
    platform::installBackend(std::make_unique<platform::HeadlessBackend>());
    WNDCLASS wc{};
    wc.lpfnWndProc = stampProc;
    wc.lpszClassName = "BenchStamp";
    RegisterClass(&wc);
    HWND window =
        CreateWindowEx(0, "BenchStamp", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread poster([&] {
        while (!stop) {
            // Lowered before the post: done afterwards, it could wipe out an arrival already
            // signalled, and the worker would wait for it in vain.
            g_arrived = false;
            auto now = std::chrono::steady_clock::now().time_since_epoch();
            PostMessage(window, kStamp, 0, static_cast<LPARAM>(std::chrono::nanoseconds(now).count()));
            ++posted;
            // Testing stop as well keeps join from hanging when the last stamp is posted after the
            // measuring loop has ended and is not dispatched.
            while (!g_arrived && !stop)
                std::this_thread::yield();
            // Let the window thread fall asleep again before the next post.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The worker is already posting, but stamps are dispatched by this thread in the loop below,
    // so no delay is lost here.
    g_latencyNs = 0;
    long long dispatched = 0;
    for (auto _ : state) {
        MSG msg;
        // GetMessage also sits through the worker's 200 microsecond pause, so the iteration time
        // is not the latency; the counter below is.
        GetMessage(&msg, nullptr, 0, 0);
        DispatchMessage(&msg);
        ++dispatched;
    }
    stop = true;
    PostMessage(window, WM_NULL, 0, 0);
    poster.join();
    // A sum of 30,000,000 ns over 2000 dispatches gives 30,000 / 2000 = 15 microseconds.
    state.counters["mean_latency_us"] =
        static_cast<double>(g_latencyNs.load()) / 1000.0 / static_cast<double>(dispatched);
    DestroyWindow(window);
    MSG msg;
    // Empties this thread's queue, so that leftover messages do not reach a later GetMessage.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}
BENCHMARK(BM_PostToDispatchLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
