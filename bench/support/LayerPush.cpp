// One push through the layer, timed from the call to its answer.
#include "LayerPush.h"

#include "EmulatorProcess.h"
#include "ToolCalls.h"
#include "firmware/Image.h"

#include <chrono>
#include <cstdlib>

namespace bench {

// The constructor prepares what successive pushes share: the sandbox with its channel line, the
// image path and the payload size. pushOnce then starts a new reader, probes, times a single push
// and stops the server. The result stays in m_efficiency, which a failed push leaves as it was.
// Building the object also sets WINDIR for the whole process.
LayerPush::LayerPush(int speedCode, int timeScale)
    : m_speedCode(speedCode), m_timeScale(timeScale), m_baud(speedCode == 2 ? 19200 : 9600) {
    ::setenv("WINDIR", m_sandbox.windowsDir().c_str(), 1);
    m_sandbox.setChannel("1", std::to_string(m_baud) + ",1,8,0,0");
    m_image = (galss::testing::binDirectory() / "KOTA0298.TRS").string();
    const auto file = readerside::firmware::readImageFile(m_image);
    m_payload = static_cast<double>(file.value.size() - readerside::firmware::kImageHeaderSize);
}

bool LayerPush::pushOnce(benchmark::State& state, const std::vector<std::string>& emulatorExtras) {
    state.PauseTiming();
    std::vector<std::string> arguments{"--speed", std::to_string(m_speedCode), "--time-scale",
                                       std::to_string(m_timeScale)};
    arguments.insert(arguments.end(), emulatorExtras.begin(), emulatorExtras.end());
    readerside::emutest::EmulatorProcess reader(m_sandbox.deviceFolder(), 1, arguments);
    if (!reader.started()) {
        state.SkipWithError("reader-emulator did not start");
        return false;
    }
    // As in the tool, a probe comes first: the server is up and the port open before the push.
    atlw32::probeAsTheToolDoes();
    state.ResumeTiming();
    const auto began = std::chrono::steady_clock::now();
    const atlw32::ProbeOutcome outcome = atlw32::pushAsTheToolDoes(m_image);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Result 0 is not enough: a push that took a second call counts as failed.
    if (outcome.result != 0 || outcome.calls != 1) {
        state.SkipWithError(("the push failed: " + m_sandbox.trace()).c_str());
        return false;
    }
    // At ten line bits per byte, 19200 baud and scale 10 allow 19,200 bytes/s, so 384,000 bytes in
    // 25 s give 15,360 / 19,200 = 0.8.
    m_efficiency = m_payload / seconds / (m_baud / 10.0 * m_timeScale);
    state.PauseTiming();
    m_sandbox.killServer();
    state.ResumeTiming();
    return true;
}

} // namespace bench
