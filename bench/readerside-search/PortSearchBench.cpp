// The port search with no reader, made as the update tool makes it: for each of the ten
// port and speed settings, the server is terminated, the stop command started without
// waiting and galss.ini rewritten; then a probe run on a new thread loads atlw32.dll by name
// and calls it three times. Every port is a pseudo-terminal on which nothing answers.
#include "LayerSandbox.h"
#include "ToolCalls.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void PortSearchWithNoReader(benchmark::State& state) {
    galss::testing::LayerSandbox sandbox;
    std::vector<std::unique_ptr<galss::testing::PseudoTerminal>> silentPorts;
    for (int port = 1; port <= 5; ++port) {
        silentPorts.push_back(std::make_unique<galss::testing::PseudoTerminal>(sandbox.deviceFolder(), port));
    }
    ::setenv("WINDIR", sandbox.windowsDir().c_str(), 1);
    int tries = 0;
    int found = 0;
    for (auto _ : state) {
        const auto [port, speed] = atlw32::searchAsTheToolDoes(sandbox.windowsDir().string(),
                                                               [&](int, int, unsigned short) { ++tries; });
        found += port != 0 ? 1 : 0;
        atlw32::reapStopCommands();
    }
    state.counters["tries"] = tries;
    state.counters["found"] = found;
    state.counters["goal_s"] = 15;
}

BENCHMARK(PortSearchWithNoReader)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
