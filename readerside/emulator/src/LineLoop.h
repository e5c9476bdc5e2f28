// The emulator's line: moves bytes between the pseudo-terminal and the reader at the pace
// of a real serial line (scaled), turns what is sent at the wrong settings into noise,
// damages bytes on demand, and hands whole frames to the reader.
#pragma once

#include "emulator/src/PtyPort.h"
#include "emulator/src/ReaderDevice.h"
#include "emulator/src/TrafficRecord.h"

#include <csignal>

namespace readerside::emulator {

struct LineOptions {
    double timeScale = 1.0;
    unsigned garbleEvery = 0; // flip a bit in every Nth byte each way; 0 = clean line
};

class LineLoop {
public:
    LineLoop(PtyPort& port, ReaderDevice& device, TrafficRecord& record, LineOptions options);
    // Runs until `stop` becomes non-zero (set from a signal handler).
    void run(const volatile std::sig_atomic_t& stop);

private:
    PtyPort& m_port;
    ReaderDevice& m_device;
    TrafficRecord& m_record;
    LineOptions m_options;
};

} // namespace readerside::emulator
