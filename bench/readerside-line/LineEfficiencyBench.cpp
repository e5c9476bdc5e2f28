// How close an image transfer comes to the 8N1 limit of the line (baud / 10 bytes a second),
// on the emulated reader with real pacing, time-scaled so that both runs take about a minute.
//   efficiency = payload bytes / transfer time / (baud / 10 * time scale)        goal >= 0.97
#include "EmulatorProcess.h"
#include "client/LineClient.h"
#include "firmware/Image.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace readerside;

namespace {

struct Run {
    unsigned baud;
    const char* speedCode;
    const char* state;
    const char* image;
    double scale;
};

void transfer(benchmark::State& state, const Run& run) {
    const auto image = firmware::readImageFile(std::string(IMAGE_DIR) + "/" + run.image);
    if (!image) {
        state.SkipWithError("image missing");
        return;
    }
    for (auto _ : state) {
        emutest::TempFolder folder;
        emutest::EmulatorProcess emulator(
            folder.path(), 1,
            {"--speed", run.speedCode, "--state", run.state, "--time-scale", std::to_string(run.scale)});
        std::string error;
        auto client = client::LineClient::open(emulator.port(), protocol::LineSettings{run.baud}, error);
        if (!client) {
            state.SkipWithError(error.c_str());
            return;
        }
        client->setTimeScale(run.scale);
        const auto result = client->push(image.value);
        if (result.outcome != client::PushResult::Outcome::Taken) {
            state.SkipWithError("push failed");
            return;
        }
        state.SetIterationTime(result.transferSeconds);
        const double limit = run.baud / 10.0 * run.scale;
        state.counters["efficiency"] = result.payloadBytes / result.transferSeconds / limit;
        state.counters["real_bytes_per_s"] = result.payloadBytes / result.transferSeconds / run.scale;
        state.counters["resent"] = static_cast<double>(result.resentBytes);
        state.counters["payload"] = static_cast<double>(result.payloadBytes);
    }
}

// 3.00 to a prepared reader at 9600 (880 KiB: 16 min real, about 29 s at 32x); the
// preparation image to a 2.10 reader at 19200 (360 KiB: 3.3 min real, about 25 s at 8x).
const Run k9600{9600, "1", "prepared", "KOTA0301.TRS", 32};
const Run k19200{19200, "2", "application", "KOTA0298.TRS", 8};

} // namespace

BENCHMARK_CAPTURE(transfer, 9600_baud, k9600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(transfer, 19200_baud, k19200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
