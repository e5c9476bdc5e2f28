// The preparation image pushed the way the tool pushes it: atlw32.dll, the layer's server
// and a pseudo-terminal, to the emulated reader on port 1, after a probe has started the
// server. The benchmarks of the line share this set-up and differ in the reader's line.
#pragma once

#include "LayerSandbox.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {

class LayerPush {
public:
    // The sandbox's channel set to the speed (1 = 9600, 2 = 19200 baud).
    LayerPush(int speedCode, int timeScale);

    unsigned baud() const { return m_baud; }
    const galss::testing::LayerSandbox& sandbox() const { return m_sandbox; }
    // Payload bytes / whole call time / (baud / 10 * time scale) of the last push.
    double efficiency() const { return m_efficiency; }

    // One timed push, to a reader started with `emulatorExtras` added to its arguments;
    // the server is stopped after it, out of the timing. False when the benchmark has been
    // stopped with the reason.
    bool pushOnce(benchmark::State& state, const std::vector<std::string>& emulatorExtras = {});

private:
    int m_speedCode;
    int m_timeScale;
    unsigned m_baud;
    galss::testing::LayerSandbox m_sandbox;
    std::string m_image;
    double m_payload = 0;
    double m_efficiency = 0;
};

} // namespace bench
