// What waiting costs: CPU of the whole process during a probe wait and a push wait of
// the main dialog (picture and clock running, real time, headless), and the elapsed
// clock's drift against wall time over a long push. BENCH_WAIT_SECONDS and
// BENCH_DRIFT_SECONDS shorten the runs (defaults 60 and 600).
#include "kernel/testing/KernelSeams.h"
#include "ui/UpdaterDlg.h"
#include "ui/ElapsedClock.h"
#include "window/ThreadCalls.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <thread>

namespace {

DWORD g_callMilliseconds = 0;
int g_handle;

extern "C" void* Creer() {
    return &g_handle;
}
extern "C" ReaderResult Liberer(void*) {
    return 0;
}
extern "C" ReaderResult Version(void*, void*) {
    return 0;
}
extern "C" ReaderResult Consulter(const char*, const char*, void*) {
    Sleep(g_callMilliseconds);
    return 0;
}
extern "C" ReaderResult MettreAJour(const char*, const char*, BYTE*, const char*, const char*, void*) {
    Sleep(g_callMilliseconds);
    return 0;
}

double Seconds(const char* variable, double fallback) {
    const char* value = std::getenv(variable);
    return value ? std::atof(value) : fallback;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class CBenchApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
};
CBenchApp theBenchApp;

// Runs `work` on the window thread inside the open dialog, then closes it.
void WithDialog(const std::function<void(CUpdaterDlg&)>& work) {
    setenv("UI_BACKEND", "headless", 0);
    platform::ScopedModule reader("atlw32.dll",
                                  {{"pvCreerEtatLecteur", platform::exportOf(&Creer)},
                                   {"usConsulterEtatLecteur", platform::exportOf(&Consulter)},
                                   {"usLecteurGetVersionNoyau", platform::exportOf(&Version)},
                                   {"usLibererEtatLecteur", platform::exportOf(&Liberer)},
                                   {"pvCreerRefus", platform::exportOf(&Creer)},
                                   {"usMettreAJourApplication", platform::exportOf(&MettreAJour)},
                                   {"usLibererRefus", platform::exportOf(&Liberer)}});
    CUpdaterDlg dialog;
    AfxGetApp()->m_pMainWnd = &dialog;
    // Handed over once the dialog has opened and its own loop runs: a call that finds
    // the dialog still opening tries again at the next look at the queue.
    std::function<void()> start = [&] {
        if (!dialog.m_btnStart.GetSafeHwnd() || !dialog.IsWindowVisible()) {
            platform::callOnWindowThread(nullptr, start);
            return;
        }
        work(dialog);
        dialog.EndDialog(IDCANCEL);
        // The modal loop notices the end at its next message.
        dialog.PostMessage(WM_NULL);
    };
    platform::callOnWindowThread(nullptr, start);
    dialog.DoModal();
}

// CPU the process spends while the dialog waits out one reader call of `seconds`.
void MeasureWaitCpu(benchmark::State& state, const std::function<void(CUpdaterDlg&)>& wait) {
    const double seconds = Seconds("BENCH_WAIT_SECONDS", 60);
    g_callMilliseconds = static_cast<DWORD>(seconds * 1000);
    for (auto _ : state) {
        double cpu = 0;
        WithDialog([&](CUpdaterDlg& dialog) {
            const double before = ProcessCpuSeconds();
            wait(dialog);
            cpu = ProcessCpuSeconds() - before;
        });
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / seconds;
    }
}

void BM_ProbeWaitCpu(benchmark::State& state) {
    MeasureWaitCpu(state, [](CUpdaterDlg& dialog) { dialog.RunProbe(PROBE_DETECTION); });
}
BENCHMARK(BM_ProbeWaitCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PushWaitCpu(benchmark::State& state) {
    MeasureWaitCpu(state, [](CUpdaterDlg& dialog) { dialog.RunPush(TARGET_PREPARATION); });
}
BENCHMARK(BM_PushWaitCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ClockDrift(benchmark::State& state) {
    const double seconds = Seconds("BENCH_DRIFT_SECONDS", 600);
    g_callMilliseconds = static_cast<DWORD>(seconds * 1000);
    for (auto _ : state) {
        double drift = 0;
        WithDialog([&](CUpdaterDlg& dialog) {
            const auto start = std::chrono::steady_clock::now();
            dialog.RunPush(TARGET_VERSION_300);
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double shown = g_elapsedClock.m_nMinutes * 60.0 + g_elapsedClock.m_nSeconds;
            // On time, the clock shows the whole seconds gone: the difference stays under 1.
            drift = wall - shown;
        });
        state.counters["drift_seconds"] = drift;
    }
}
BENCHMARK(BM_ClockDrift)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
