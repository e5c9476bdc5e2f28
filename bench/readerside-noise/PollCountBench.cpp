// Polls per answer wait: atlw32-probe asks a silent line (three calls, two status queries of
// 150 ms each per call) under strace, after a first run has started the layer's server, so
// that only the caller's own polls are counted. Goal: at most 5 polls per 150 ms wait.
#include "LayerSandbox.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

constexpr int kAnswerWaits = 3 * 2; // calls per probe run, status queries per call

long countedPolls(const std::string& summary) {
    // strace -c: "% time  seconds  usecs/call  calls  errors syscall"
    std::istringstream lines(summary);
    std::string line;
    long polls = 0;
    const std::regex row(R"(^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(poll|ppoll)\s*$)");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, row))
            polls += std::stol(m[1]);
    }
    return polls;
}

void PollsPerAnswerWait(benchmark::State& state) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        state.SkipWithError("strace is not installed");
        return;
    }
    galss::testing::LayerSandbox sandbox;
    galss::testing::PseudoTerminal silent(sandbox.deviceFolder(), 1);
    ::setenv("WINDIR", sandbox.windowsDir().c_str(), 1);
    const std::string probe = (galss::testing::binDirectory() / "atlw32-probe").string();
    const std::string summary = (sandbox.windowsDir() / "strace.txt").string();
    double perWait = 0;
    for (auto _ : state) {
        // The first run starts the server, which then outlives it.
        if (std::system((probe + " probe >/dev/null 2>&1").c_str()) == -1) {
            state.SkipWithError("atlw32-probe did not run");
            return;
        }
        const std::string command =
            "strace -f -c -e trace=poll,ppoll -o " + summary + " " + probe + " probe >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1) {
            state.SkipWithError("strace did not run");
            return;
        }
        std::ifstream file(summary);
        std::stringstream text;
        text << file.rdbuf();
        perWait = static_cast<double>(countedPolls(text.str())) / kAnswerWaits;
    }
    sandbox.killServer();
    state.counters["polls_per_150ms_wait"] = perWait;
}

BENCHMARK(PollsPerAnswerWait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
