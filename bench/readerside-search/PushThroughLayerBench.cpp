// An image push the way the tool makes it, through atlw32.dll, the layer's server and a
// pseudo-terminal, to the emulated reader with real pacing time-scaled so that each run
// takes about 20 s. efficiency = payload bytes / whole call time / (baud / 10 * time scale),
// the handshake and the reader's final check included, after a probe has started the server;
// goal >= 0.97.
#include "LayerPush.h"

#include <benchmark/benchmark.h>

namespace {

void PushThroughTheLayer(benchmark::State& state) {
    bench::LayerPush push(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        if (!push.pushOnce(state))
            return;
    state.counters["efficiency"] = push.efficiency();
    state.counters["baud"] = push.baud();
}

BENCHMARK(PushThroughTheLayer)
    ->Args({1, 20})
    ->Args({2, 10})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
