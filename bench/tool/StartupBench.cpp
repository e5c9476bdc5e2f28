// Start-up: time from the launch of a process until the main dialog stands idle on
// screen (its modal loop running), and the resident memory it then holds. The
// benchmark launches itself as the tool would be launched, headless, on a throw-away
// Windows directory; the child reports and ends.
#include "ui/UpdaterDlg.h"
#include "window/ThreadCalls.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// One executable plays both parts, and main chooses by BENCH_LAUNCHED_AT. Without it the benchmark
// runs: it stores the current clock reading in that variable and spawns its own binary with
// standard output turned into a pipe. With it the process becomes the child, which opens the
// dialog, prints milliseconds and kilobytes on one line and exits. The parent parses that line and
// hands the time over as the iteration's manual time.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The parent's reading is subtracted in the child, which works because the steady clock on Linux
// counts from the same origin in both processes.
long long NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// atol skips the blanks and stops at the unit, so "VmRSS:   5120 kB" gives 5120; -1 means no such
// line was found.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

class CBenchApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
};
// RunChild writes through AfxGetApp(), so an application object has to exist before main starts.
CBenchApp theBenchApp;

// The child: opens the dialog and reports once its loop first runs.
[[noreturn]] void RunChild(long long launchedAt) {
    CUpdaterDlg dialog;
    AfxGetApp()->m_pMainWnd = &dialog;
    platform::callOnWindowThread(nullptr, [&] {
        const double ms = (NowNanoseconds() - launchedAt) / 1e6;
        std::printf("%f %ld\n", ms, ResidentKilobytes());
        std::fflush(stdout);
        // _Exit neither flushes stdio nor runs destructors, so the report would be lost without
        // the fflush before it.
        std::_Exit(0);
    });
    dialog.DoModal();
    std::_Exit(1);
}

void BM_StartToIdleWindow(benchmark::State& state) {
    const fs::path scratch = fs::temp_directory_path() / ("majlecteur-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    setenv("WINDIR", scratch.c_str(), 1);
    setenv("UI_BACKEND", "headless", 1);
    const std::string self = fs::canonical("/proc/self/exe").string();
    double total = 0;
    long rss = 0;
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        setenv("BENCH_LAUNCHED_AT", std::to_string(NowNanoseconds()).c_str(), 1);
        char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
        pid_t pid = 0;
        posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's own write end must go before the read: while it is open, a child that dies
        // silently would leave read waiting instead of returning 0.
        close(out[1]);
        char report[128] = {};
        ssize_t got = read(out[0], report, sizeof report - 1);
        close(out[0]);
        waitpid(pid, nullptr, 0);
        double ms = 0;
        long kb = 0;
        if (got <= 0 || std::sscanf(report, "%lf %ld", &ms, &kb) != 2) {
            state.SkipWithError("the child did not report");
            break;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        rss = std::max(rss, kb);
    }
    unsetenv("BENCH_LAUNCHED_AT");
    state.counters["start_ms"] = total / static_cast<double>(state.iterations());
    state.counters["resident_MB"] = rss / 1024.0;
    fs::remove_all(scratch);
}
BENCHMARK(BM_StartToIdleWindow)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // This test comes before the benchmarks run, otherwise a child would launch children of its
    // own.
    if (const char* launched = std::getenv("BENCH_LAUNCHED_AT"))
        RunChild(std::atoll(launched));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
