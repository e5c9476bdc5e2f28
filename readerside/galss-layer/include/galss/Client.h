// The client library of the layer (galssw32.dll): opens channel 1 through the server,
// starting the server when none runs, and carries bytes to and from the line.
#pragma once

#include "galss/Status.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace galss {

constexpr int kClientVersion = 1;

struct Channel;

struct ClientInterface {
    int version;
    // The whole open, a server start included, takes at most timeoutMs. On failure returns
    // null with the status and a detail for the caller's own trace; on success the detail
    // names the port and its settings.
    Channel* (*open)(const std::string& windowsDir, const std::string& clientName, int timeoutMs,
                     Status& status, std::string& detail);
    Status (*write)(Channel* channel, const std::uint8_t* data, std::size_t length);
    // Waits up to timeoutMs for bytes from the line: the count taken, 0 when none came in
    // time, -1 on failure with the status set.
    long (*read)(Channel* channel, std::uint8_t* data, std::size_t capacity, int timeoutMs, Status& status);
    void (*close)(Channel* channel);
    // The line speed the channel's port runs at.
    int (*lineBaud)(const Channel* channel);
};

} // namespace galss

extern "C" __attribute__((visibility("default"))) const galss::ClientInterface* galssClientInterface();
