// What galss.ini says about channel 1, as the settings piece reads it.
#pragma once

#include <string>

namespace galss {

// The "Caracteristiques" of a channel: baud, stop bits, data bits, parity, flow control.
struct LineSettings {
    int baud = 9600;
    int stopBits = 1;
    int dataBits = 8;
    int parity = 0; // 0 none, 1 odd, 2 even
    int flow = 0;   // 0 none, 1 XON/XOFF, 2 RTS/CTS

    std::string text() const;
    bool operator==(const LineSettings&) const = default;
};

struct LayerSettings {
    int port = 1; // "Index": port 1 to 5
    LineSettings line;
    std::string deviceFolder; // folder of COM1..COM5 links; empty for the machine's own ports
    int idleStopSeconds = 0;  // 0: the server stays until stopped
};

} // namespace galss
