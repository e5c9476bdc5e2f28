// Loading galssw32.dll and opening channel 1, with the layer's refusals as library codes.
#include "LayerChannel.h"

#include "ReaderService.h"
#include "galss/LayerFiles.h"

#include <sys/stat.h>

namespace atlw32 {

using galss::Status;

LayerChannel::~LayerChannel() {
    if (m_channel != nullptr) {
        m_client->close(m_channel);
    }
}

std::unique_ptr<LayerChannel> LayerChannel::open(const galss::Trace& trace, const std::string& application,
                                                 int timeoutMs, unsigned short& result) {
    auto link = std::make_unique<LayerChannel>();
    const std::string path = galss::inDirectory(trace.windowsDir(), galss::kClientFile);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        trace.line(std::string(galss::kClientFile) + " is missing from " + trace.windowsDir() +
                   ": the layer is incomplete");
        result = kLayerUnavailable;
        return nullptr;
    }
    std::string error;
    link->m_library = galss::SharedObject::load(path, error);
    const auto entry =
        reinterpret_cast<const galss::ClientInterface* (*)()>(link->m_library.symbol("galssClientInterface"));
    link->m_client = entry != nullptr ? entry() : nullptr;
    if (link->m_client == nullptr || link->m_client->version != galss::kClientVersion) {
        trace.line(std::string(galss::kClientFile) +
                   " cannot be used: " + (error.empty() ? "another version" : error));
        result = kLayerUnavailable;
        return nullptr;
    }
    Status status = Status::Ok;
    link->m_channel = link->m_client->open(trace.windowsDir(), application, timeoutMs, status, error);
    if (link->m_channel == nullptr) {
        switch (status) {
        case Status::ChannelBusy:
        case Status::PortBusy:
            result = kChannelBusy;
            break;
        case Status::PortUnavailable:
        case Status::Timeout:
            result = kNoAnswer;
            break;
        case Status::PortDenied:
            result = kPortDenied;
            break;
        default:
            result = kLayerUnavailable;
            break;
        }
        trace.line(application + ": channel 1 not available: " + error);
        return nullptr;
    }
    link->m_description = error;
    result = kOk;
    return link;
}

Status LayerChannel::write(std::span<const std::uint8_t> bytes) {
    return m_client->write(m_channel, bytes.data(), bytes.size());
}

long LayerChannel::read(std::span<std::uint8_t> into, int timeoutMs, Status& status) {
    return m_client->read(m_channel, into.data(), into.size(), timeoutMs, status);
}

int LayerChannel::baud() const {
    return m_client->lineBaud(m_channel);
}

} // namespace atlw32
