// The serial line rates the reader side knows, with their termios codes: one table for the
// layer's serial port, its settings check, the emulated reader's pseudo-terminal and the
// direct client. A rate outside it is refused, never replaced by another.
#pragma once

#include <array>
#include <optional>
#include <termios.h>

namespace readerside::protocol {

struct LineSpeed {
    unsigned baud;
    speed_t code;
};

inline constexpr std::array<LineSpeed, 8> kLineSpeeds{{
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

inline std::optional<speed_t> termiosSpeed(long long baud) {
    for (const LineSpeed& speed : kLineSpeeds)
        if (speed.baud == baud)
            return speed.code;
    return std::nullopt;
}

inline std::optional<unsigned> baudOfTermiosSpeed(speed_t code) {
    for (const LineSpeed& speed : kLineSpeeds)
        if (speed.code == code)
            return speed.baud;
    return std::nullopt;
}

} // namespace readerside::protocol
