// How long bytes take on an asynchronous serial line: one start bit, the data bits, an
// optional parity bit and the stop bits per byte. 8N1 at 9600 baud carries 960 bytes/s.
#pragma once

#include <chrono>
#include <cstddef>

namespace readerside::protocol {

struct LineSettings {
    unsigned baud = 9600;
    unsigned dataBits = 8;
    bool parity = false;
    unsigned stopBits = 1;

    unsigned bitsPerByte() const { return 1 + dataBits + (parity ? 1 : 0) + stopBits; }
    double bytesPerSecond() const { return static_cast<double>(baud) / bitsPerByte(); }
};

inline std::chrono::microseconds lineTime(std::size_t bytes, const LineSettings& line) {
    const double seconds = static_cast<double>(bytes) / line.bytesPerSecond();
    return std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

} // namespace readerside::protocol
