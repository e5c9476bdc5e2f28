// The preparation image pushed the way the tool pushes it (atlw32.dll, the layer's server, a
// pseudo-terminal) to the emulated reader, which flips a bit in every Nth byte each way.
// efficiency = payload bytes / whole call time / (baud / 10 * time scale), the handshake and
// the reader's final check included. Goals: >= 0.97 clean, >= 0.93 at 1/20,000,
// >= 0.85 at 1/4,000; the push completes (in one call) at 1/1,000.
#include "EmulatorProcess.h"
#include "LayerSandbox.h"
#include "ToolCalls.h"
#include "firmware/Image.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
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
    const double scale = speedCode == 2 ? 10 : 20;
    const unsigned baud = speedCode == 2 ? 19200 : 9600;
    galss::testing::LayerSandbox sandbox;
    ::setenv("WINDIR", sandbox.windowsDir().c_str(), 1);
    sandbox.setChannel("1", std::to_string(baud) + ",1,8,0,0");
    const auto image = galss::testing::binDirectory() / "KOTA0298.TRS";
    const auto file = readerside::firmware::readImageFile(image.string());
    const double payload = static_cast<double>(file.value.size() - readerside::firmware::kImageHeaderSize);
    double efficiency = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> arguments{"--speed", std::to_string(speedCode), "--time-scale",
                                           std::to_string(static_cast<int>(scale))};
        if (every > 0) {
            arguments.insert(arguments.end(), {"--garble", std::to_string(every)});
        }
        readerside::emutest::EmulatorProcess reader(sandbox.deviceFolder(), 1, arguments);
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
            state.SkipWithError(("the push failed: " + sandbox.trace()).c_str());
            return;
        }
        efficiency = payload / seconds / (baud / 10.0 * scale);
        state.SetLabel(lastPushFigures(sandbox));
        state.PauseTiming();
        sandbox.killServer();
        state.ResumeTiming();
    }
    state.counters["efficiency"] = efficiency;
    state.counters["baud"] = baud;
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
