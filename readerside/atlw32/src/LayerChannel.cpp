// Loading galssw32.dll and opening channel 1, with the layer's refusals as library codes.
#include "LayerChannel.h"

#include "LoadedState.h"
#include "ReaderService.h"
#include "WindowsDirectory.h"
#include "galss/LayerFiles.h"

#include <cstdio>
#include <sys/stat.h>

namespace atlw32 {

using galss::Status;

// One loaded copy of the client library together with the identity of the file it came from. The
// interface pointer comes out of the loaded object, so it is used only while this struct is held.
struct LayerChannel::ClientLibrary {
    galss::SharedObject object;
    const galss::ClientInterface* api = nullptr;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};

    // A file renamed over the old one has another inode, and one rewritten in place keeps its
    // inode but gets a new modification time; either makes the comparison fail, even though the
    // path is the same.
    bool isFile(const std::string& other, const struct stat& info) const {
        return path == other && device == info.st_dev && inode == info.st_ino &&
               modified.tv_sec == info.st_mtim.tv_sec && modified.tv_nsec == info.st_mtim.tv_nsec;
    }
};

namespace {

// galssw32.dll stays loaded while this library is, rather than being loaded for every call; it
// is loaded anew when the file in the Windows directory is another one (a replaced set). An
// open channel keeps its own copy alive.
galss::LoadedState<std::shared_ptr<const LayerChannel::ClientLibrary>> g_client;

// Gives null when no usable interface of the expected version is found. A version mismatch adds
// nothing to `error`, which is how open() tells it from a load that left a reason.
std::shared_ptr<const LayerChannel::ClientLibrary>
clientLibrary(const std::string& path, const struct stat& info, std::string& error) {
    return g_client.with([&](std::shared_ptr<const LayerChannel::ClientLibrary>& client)
                             -> std::shared_ptr<const LayerChannel::ClientLibrary> {
        if (client != nullptr && client->isFile(path, info)) {
            return client;
        }
        // The dynamic loader hands back a mapping still open under the same path: the old file
        // must be let go before the new one is loaded.
        client.reset();
        auto loaded = std::make_shared<LayerChannel::ClientLibrary>();
        loaded->object = galss::SharedObject::load(path, error);
        const auto entry = reinterpret_cast<const galss::ClientInterface* (*)()>(
            loaded->object.symbol("galssClientInterface"));
        loaded->api = entry != nullptr ? entry() : nullptr;
        if (loaded->api == nullptr || loaded->api->version != galss::kClientVersion) {
            // The cached pointer was already reset and is set only after this check, so a failed
            // load leaves the cache empty and the next call tries again.
            return nullptr;
        }
        loaded->path = path;
        // These values were read before the load. If the file is swapped in between, the next
        // call's stat differs from them and the library is loaded again.
        loaded->device = info.st_dev;
        loaded->inode = info.st_ino;
        loaded->modified = info.st_mtim;
        client = loaded;
        return loaded;
    });
}

} // namespace

// The body runs before the members are destroyed, so m_library still holds the code that close()
// runs. The channel is null when open() gave up early.
LayerChannel::~LayerChannel() {
    if (m_channel != nullptr) {
        m_client->close(m_channel);
    }
}

std::unique_ptr<LayerChannel> LayerChannel::open(const galss::Trace& trace, const std::string& application,
                                                 unsigned short& result) {
    auto link = std::make_unique<LayerChannel>();
    if (trace.windowsDir().empty()) {
        std::fprintf(stderr, "atlw32: %s\n", galss::kNoWindowsDirectory);
        result = READER_LAYER_UNAVAILABLE;
        return nullptr;
    }
    const std::string path = galss::inDirectory(trace.windowsDir(), galss::kClientFile);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        trace.line(std::string(galss::kClientFile) + " is missing from " + trace.windowsDir() +
                   ": the layer is incomplete");
        result = READER_LAYER_UNAVAILABLE;
        return nullptr;
    }
    std::string error;
    link->m_library = clientLibrary(path, info, error);
    link->m_client = link->m_library != nullptr ? link->m_library->api : nullptr;
    if (link->m_client == nullptr) {
        trace.line(std::string(galss::kClientFile) +
                   " cannot be used: " + (error.empty() ? "another version" : error));
        result = READER_LAYER_UNAVAILABLE;
        return nullptr;
    }
    Status status = Status::Ok;
    link->m_channel = link->m_client->open(trace.windowsDir(), application, kOpenTimeoutMs, status, error);
    if (link->m_channel == nullptr) {
        // Callers get only the library's code: a busy channel and a busy port look alike, and a
        // timeout counts as a silent reader. A status without its own case becomes
        // READER_LAYER_UNAVAILABLE.
        switch (status) {
        case Status::ChannelBusy:
        case Status::PortBusy:
            result = READER_OSM_ACTIVE;
            break;
        case Status::PortUnavailable:
        case Status::Timeout:
            result = READER_NO_ANSWER;
            break;
        case Status::PortDenied:
            result = READER_PORT_DENIED;
            break;
        case Status::FolderRefused:
            result = READER_LAYER_REFUSED;
            break;
        default:
            result = READER_LAYER_UNAVAILABLE;
            break;
        }
        trace.line(application + ": channel 1 not available: " + error);
        return nullptr;
    }
    // On success the same string holds the channel's description, which pushImage writes to the
    // trace.
    link->m_description = error;
    result = READER_OK;
    return link;
}

// Needs a channel obtained from open(); a default-constructed object has no client to call.
Status LayerChannel::write(std::span<const std::uint8_t> bytes) {
    return m_client->write(m_channel, bytes.data(), bytes.size());
}

// ReaderLink::nextFrame looks at `status` only when the count is negative; zero just means it
// waits on until its deadline.
long LayerChannel::read(std::span<std::uint8_t> into, int timeoutMs, Status& status) {
    return m_client->read(m_channel, into.data(), into.size(), timeoutMs, status);
}

// May be zero or less, in which case sendPayload reckons with 9600.
int LayerChannel::baud() const {
    return m_client->lineBaud(m_channel);
}

} // namespace atlw32
