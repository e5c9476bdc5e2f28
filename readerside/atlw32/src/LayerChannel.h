// Channel 1 of the GALSS layer, reached through galssw32.dll loaded from the Windows
// directory and kept loaded for as long as this library is.
#pragma once

#include "SharedObject.h"
#include "Trace.h"
#include "galss/Client.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace atlw32 {

// A server start included: a slow start must not pass for a silent reader.
constexpr int kOpenTimeoutMs = 3000;

class LayerChannel {
public:
    LayerChannel() = default;
    ~LayerChannel();
    LayerChannel(const LayerChannel&) = delete;
    LayerChannel& operator=(const LayerChannel&) = delete;

    // Opens the channel within kOpenTimeoutMs; on failure gives the library's result code and
    // leaves the reason in the trace.
    static std::unique_ptr<LayerChannel> open(const galss::Trace& trace, const std::string& application,
                                              unsigned short& result);

    galss::Status write(std::span<const std::uint8_t> bytes);
    // Bytes from the line within timeoutMs: the count (0 when none came), or -1 with status.
    long read(std::span<std::uint8_t> into, int timeoutMs, galss::Status& status);
    int baud() const;
    const std::string& description() const { return m_description; }

    struct ClientLibrary;

private:
    std::shared_ptr<const ClientLibrary> m_library; // kept while the channel is open
    const galss::ClientInterface* m_client = nullptr;
    galss::Channel* m_channel = nullptr;
    std::string m_description;
};

} // namespace atlw32
