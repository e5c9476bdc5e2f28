// One walk of all running processes with their paths, through the PSAPI form and the
// Toolhelp form, with 300 processes of its own running besides whatever else runs: the
// benchmark starts them as sleeping children and ends them afterwards.
#include "ProcessWalk.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kProcessesWanted = 300;

void walkPsapi(benchmark::State& state) {
    std::size_t seen = 0;
    for (auto _ : state) {
        auto walked = kerneltest::walkWithPsapi();
        seen = walked.size();
        benchmark::DoNotOptimize(walked);
    }
    state.counters["processes"] = static_cast<double>(seen);
}
BENCHMARK(walkPsapi)->Unit(benchmark::kMillisecond);

void walkToolhelp(benchmark::State& state) {
    std::size_t seen = 0;
    for (auto _ : state) {
        auto walked = kerneltest::walkWithToolhelp();
        seen = walked.size();
        benchmark::DoNotOptimize(walked);
    }
    state.counters["processes"] = static_cast<double>(seen);
}
BENCHMARK(walkToolhelp)->Unit(benchmark::kMillisecond);

// Sleeping children that die with the benchmark, however it ends.
std::vector<pid_t> startSleepers(std::size_t count) {
    std::vector<pid_t> children;
    pid_t parent = getpid();
    for (std::size_t i = 0; i < count; ++i) {
        pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(0);
            execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (child > 0)
            children.push_back(child);
    }
    return children;
}

void stopSleepers(const std::vector<pid_t>& children) {
    for (pid_t child : children)
        kill(child, SIGKILL);
    for (pid_t child : children)
        waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto children = startSleepers(kProcessesWanted);
    benchmark::RunSpecifiedBenchmarks();
    stopSleepers(children);
    benchmark::Shutdown();
    return 0;
}
