// Outcomes of the channel layer, shared by its pieces and by the libraries that use it.
#pragma once

#include <cstdint>

namespace galss {

enum class Status : std::uint16_t {
    Ok = 0,
    ChannelBusy = 1,     // another client holds the channel
    PortBusy = 2,        // another process holds the serial port
    PortUnavailable = 3, // the port's device cannot be opened or is not a serial line
    BadSettings = 4,     // galss.ini is missing a key or holds a value out of range
    LayerIncomplete = 5, // a file of the layer is missing or unusable
    NoServer = 6,        // the server could not be started or reached
    LinkLost = 7,        // the server went away during a session
    LineLost = 8,        // the serial line went away during a session
    Timeout = 9,         // the server did not answer in time
    PortDenied = 10,     // the port's device is there but this user may not open it
    FolderRefused = 11,  // the layer's runtime folder, or a file there, is not this user's own
};

const char* statusText(Status status);

} // namespace galss
