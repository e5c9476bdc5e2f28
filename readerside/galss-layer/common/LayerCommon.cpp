// Texts of the layer's shared types.
#include "galss/Settings.h"
#include "galss/Status.h"

namespace galss {

// There is no default case, so a compiler that warns about unhandled enumerators can point at a
// Status added without a text. A value outside the list leaves the switch and gives "unknown". The
// results are string literals: callers may keep the pointer and must not free it.
const char* statusText(Status status) {
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::ChannelBusy:
        return "the channel is held by another application";
    case Status::PortBusy:
        return "the serial port is held by another application";
    case Status::PortUnavailable:
        return "the serial port cannot be opened";
    case Status::PortDenied:
        return "the serial port may not be opened by this user";
    case Status::BadSettings:
        return "galss.ini holds unusable settings";
    case Status::LayerIncomplete:
        return "a file of the layer is missing or unusable";
    case Status::NoServer:
        return "the server cannot be started or reached";
    case Status::LinkLost:
        return "the server went away";
    case Status::LineLost:
        return "the serial line went away";
    case Status::Timeout:
        return "the server did not answer in time";
    case Status::FolderRefused:
        return "the layer's runtime folder is not this user's own";
    }
    return "unknown";
}

// Stop bits come before data bits: 9600 baud with 1 stop bit and 8 data bits begins "9600,1,8".
std::string LineSettings::text() const {
    return std::to_string(baud) + "," + std::to_string(stopBits) + "," + std::to_string(dataBits) + "," +
           std::to_string(parity) + "," + std::to_string(flow);
}

} // namespace galss
