// The preparation image pushed the way the tool pushes it (atlw32.dll, the layer's server, a
// pseudo-terminal) to the emulated reader, which flips a bit in every Nth byte each way.
// efficiency = payload bytes / whole call time / (baud / 10 * time scale), the handshake and
// the reader's final check included. Goals: >= 0.97 clean, >= 0.93 at 1/20,000,
// >= 0.85 at 1/4,000; the push completes (in one call) at 1/1,000.
#include "LayerPush.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

// The library's own account of the push: resends, lost frames, chunk size.
std::string lastPushFigures(const galss::testing::LayerSandbox& sandbox) {
    std::istringstream trace(sandbox.trace());
    std::string line, found;
    while (std::getline(trace, line)) {
        if (const auto at = line.find(" took "); at != std::string::npos)
            found = line.substr(line.find('(', at));
    }
    return found;
}

void NoisyPush(benchmark::State& state) {
    const int speedCode = static_cast<int>(state.range(0));
    const long every = state.range(1);
    bench::LayerPush push(speedCode, speedCode == 2 ? 10 : 20);
    std::vector<std::string> garble;
    if (every > 0)
        garble = {"--garble", std::to_string(every)};
    for (auto _ : state) {
        if (!push.pushOnce(state, garble))
            return;
        state.SetLabel(lastPushFigures(push.sandbox()));
    }
    state.counters["efficiency"] = push.efficiency();
    state.counters["baud"] = push.baud();
    state.counters["flip_every"] = static_cast<double>(every);
}

// Bit flips: none, 1 in 100,000 bytes, 1 in 20,000, 1 in 4,000, 1 in 1,000; each way.
BENCHMARK(NoisyPush)
    ->ArgsProduct({{1, 2}, {0, 100000, 20000, 4000, 1000}})
    ->ArgNames({"speed", "flip_every"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
