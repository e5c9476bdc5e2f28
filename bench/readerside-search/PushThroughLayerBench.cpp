// An image push the way the tool makes it, through atlw32.dll, the layer's server and a
// pseudo-terminal, to the emulated reader with real pacing time-scaled so that each run
// takes about 20 s. efficiency = payload bytes / whole call time / (baud / 10 * time scale),
// the handshake and the reader's final check included, after a probe has started the server;
// goal >= 0.97.
#include "EmulatorProcess.h"
#include "LayerSandbox.h"
#include "ToolCalls.h"
#include "firmware/Image.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

void PushThroughTheLayer(benchmark::State& state) {
    const int speedCode = static_cast<int>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    const unsigned baud = speedCode == 2 ? 19200 : 9600;
    galss::testing::LayerSandbox sandbox;
    ::setenv("WINDIR", sandbox.windowsDir().c_str(), 1);
    sandbox.setChannel("1", std::to_string(baud) + ",1,8,0,0");
    const auto image = galss::testing::binDirectory() / "KOTA0298.TRS";
    const auto header = readerside::firmware::readImageFile(image.string());
    const double payload = static_cast<double>(header.value.size() - readerside::firmware::kImageHeaderSize);
    double efficiency = 0;
    for (auto _ : state) {
        state.PauseTiming();
        readerside::emutest::EmulatorProcess reader(
            sandbox.deviceFolder(), 1,
            {"--speed", std::to_string(speedCode), "--time-scale", std::to_string(static_cast<int>(scale))});
        if (!reader.started()) {
            state.SkipWithError("reader-emulator did not start");
            return;
        }
        // As in the tool, a probe comes first: the server is up and the port open before the push.
        atlw32::probeAsTheToolDoes();
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        const atlw32::ProbeOutcome outcome = atlw32::pushAsTheToolDoes(image.string());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (outcome.result != 0 || outcome.calls != 1) {
            state.SkipWithError("the push failed");
            return;
        }
        efficiency = payload / seconds / (baud / 10.0 * scale);
        state.PauseTiming();
        sandbox.killServer();
        state.ResumeTiming();
    }
    state.counters["efficiency"] = efficiency;
    state.counters["baud"] = baud;
}

BENCHMARK(PushThroughTheLayer)
    ->Args({1, 20})
    ->Args({2, 10})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
