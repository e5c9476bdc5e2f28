// galssw32.dll: reaches the server over its local socket, starting it when none runs, and
// carries the bytes of one session on channel 1.
#include "Framing.h"
#include "LoadedState.h"
#include "LocalSocket.h"
#include "MessageFields.h"
#include "RuntimeFolder.h"
#include "Trace.h"
#include "galss/Client.h"
#include "galss/LayerFiles.h"
#include "galss/Pieces.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace galss {

struct Channel {
    Trace trace;
    int fd = -1;
    std::vector<std::uint8_t> inbox; // socket bytes not yet decoded
    std::vector<std::uint8_t> line;  // line bytes not yet read
    Status failure = Status::Ok;
    int baud = 0;

    explicit Channel(Trace t) : trace(std::move(t)) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// Rounded up: a wait of 0.3 ms sleeps 1 ms rather than polling with 0 until the deadline.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, INT_MAX)) : 0;
}

int connectToServer(const std::string& windowsDir, int& untrustedUid) {
    socklen_t length = 0;
    const sockaddr_un address = serverAddress(windowsDir, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int cause = errno;
        ::close(fd);
        errno = cause;
        return -1;
    }
    // Nothing is said to a server that is not this user's (or root's): it could pose as the layer.
    ucred peer{};
    if (!peerIsTrusted(fd, peer)) {
        ::close(fd);
        untrustedUid = static_cast<int>(peer.uid);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Runs galsvw32.exe from the Windows directory and waits for its report.
Status startServer(const Trace& trace, std::string& detail) {
    const std::string& dir = trace.windowsDir();
    const std::string program = inDirectory(dir, kServerFile);
    if (::access(program.c_str(), X_OK) != 0) {
        detail = std::string(kServerFile) + " is missing from " + dir + ": the layer is incomplete";
        trace.line(detail);
        return Status::LayerIncomplete;
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "WINDIR=", 7) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("WINDIR=" + dir);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string name = kServerFile;
    char* argv[] = {name.data(), nullptr};
    // The server outlives the caller: it must not keep the caller's files, sockets or pipes open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        detail = std::string("cannot run ") + program + ": " + std::strerror(error);
        trace.line(detail);
        return Status::NoServer;
    }
    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        return Status::Ok; // children are reaped elsewhere; the connection tells
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    switch (code) {
    case kStartReady:
        return Status::Ok;
    case kStartIncomplete:
        detail = "the server found the layer incomplete (see galss.log)";
        return Status::LayerIncomplete;
    case kStartBadSettings:
        detail = "the server found galss.ini unusable (see galss.log)";
        return Status::BadSettings;
    default:
        detail = std::string(kServerFile) + " failed to start (see galss.log)";
        trace.line(detail);
        return Status::NoServer;
    }
}

int reachServer(const Trace& trace, Clock::time_point deadline, Status& status, std::string& detail) {
    bool started = false;
    for (;;) {
        int untrustedUid = -1;
        const int fd = connectToServer(trace.windowsDir(), untrustedUid);
        if (fd >= 0) {
            return fd;
        }
        if (untrustedUid >= 0) {
            detail = "the server at " + runtimeFile(trace.windowsDir(), kSocketFile) + " runs as user " +
                     std::to_string(untrustedUid) + ": refused";
            trace.line(detail);
            status = Status::NoServer;
            return -1;
        }
        if (errno != ENOENT && errno != ECONNREFUSED) {
            detail = std::string("cannot reach the server: ") + std::strerror(errno);
            trace.line(detail);
            status = Status::NoServer;
            return -1;
        }
        if (!started) {
            status = startServer(trace, detail);
            if (status != Status::Ok) {
                return -1;
            }
            started = true;
            continue;
        }
        if (Clock::now() >= deadline) {
            detail = "the server did not come up in time";
            trace.line(detail);
            status = Status::NoServer;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool sendAll(int fd, const std::vector<std::uint8_t>& bytes, int timeoutMs) {
    std::size_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (sent < bytes.size()) {
        const ssize_t count =
            ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, millisecondsLeft(deadline)) <= 0) {
            return false;
        }
    }
    return true;
}

void sendMessage(Channel& channel, MessageType type, const std::vector<std::uint8_t>& payload, bool& ok) {
    std::vector<std::uint8_t> bytes;
    encodeMessage(Message{type, payload}, bytes);
    ok = sendAll(channel.fd, bytes, 2000);
}

// Waits up to the deadline for one message from the server.
Status receiveMessage(Channel& channel, Message& message, Clock::time_point deadline) {
    for (;;) {
        const DecodeResult result = decodeMessage(channel.inbox, message);
        if (result == DecodeResult::Decoded) {
            return Status::Ok;
        }
        if (result == DecodeResult::Malformed) {
            return Status::LinkLost;
        }
        pollfd wait{channel.fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, millisecondsLeft(deadline));
        if (ready == 0) {
            return Status::Timeout;
        }
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        std::uint8_t buffer[8192];
        const ssize_t count = ::recv(channel.fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return Status::LinkLost;
        }
        channel.inbox.insert(channel.inbox.end(), buffer, buffer + count);
    }
}

// A connection whose session has ended is kept for the next open of this process: a probe's
// calls follow one another, and each would otherwise cost a connect and the server's checks
// of a new client. The server drops a connection left without
// a session for a second, and a stopped server drops them all; the next open then connects
// again.
LoadedState<std::unique_ptr<Channel>> g_kept;

std::unique_ptr<Channel> takeKept(const std::string& windowsDir) {
    return g_kept.with([&](std::unique_ptr<Channel>& kept) {
        if (kept != nullptr && kept->trace.windowsDir() != windowsDir) {
            kept.reset();
        }
        return std::move(kept);
    });
}

void keep(std::unique_ptr<Channel> channel) {
    g_kept.with([&](std::unique_ptr<Channel>& kept) { kept = std::move(channel); });
}

enum class Asked { Given, Refused, ConnectionLost };

// Asks for channel 1 on a connection with no session.
Asked askForChannel(Channel& channel, const std::string& clientName, Clock::time_point deadline,
                    Status& status, std::string& detail) {
    std::vector<std::uint8_t> name;
    putText(name, clientName);
    bool sent = false;
    sendMessage(channel, MessageType::Open, name, sent);
    Message reply;
    status = sent ? Status::Ok : Status::LinkLost;
    // Line bytes or an end that the server sent before the previous session ended are stale.
    while (status == Status::Ok) {
        status = receiveMessage(channel, reply, deadline);
        if (status != Status::Ok || (reply.type != MessageType::Data && reply.type != MessageType::Failed)) {
            break;
        }
    }
    if (status != Status::Ok) {
        detail = std::string("no answer from the server: ") + statusText(status);
        return status == Status::LinkLost ? Asked::ConnectionLost : Asked::Refused;
    }
    FieldReader fields(reply.payload);
    if (reply.type == MessageType::Opened) {
        channel.baud = static_cast<int>(fields.number(4));
        channel.failure = Status::Ok;
        detail = fields.rest();
        return Asked::Given;
    }
    status = static_cast<Status>(fields.number(2));
    fields.number(4);
    detail = fields.rest();
    if (reply.type != MessageType::Refused || status == Status::Ok) {
        status = Status::NoServer;
        detail = "unexpected answer from the server";
    }
    return Asked::Refused;
}

Channel* open(const std::string& windowsDir, const std::string& clientName, int timeoutMs, Status& status,
              std::string& detail) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (auto kept = takeKept(windowsDir); kept != nullptr) {
        // A server that went away in the meantime fails the send at once (the connection's
        // other end is closed), and is reached again below, as for a first open.
        switch (askForChannel(*kept, clientName, deadline, status, detail)) {
        case Asked::Given:
            return kept.release();
        case Asked::Refused:
            return nullptr;
        case Asked::ConnectionLost:
            break;
        }
    }
    auto channel = std::make_unique<Channel>(Trace(windowsDir, "galssw32"));
    if (const FolderCheck check = checkRuntimeFolder(windowsDir, detail); check != FolderCheck::Ready) {
        // The trace may be what is refused: the caller and the terminal hear it instead.
        std::fprintf(stderr, "galssw32: %s\n", detail.c_str());
        status = check == FolderCheck::Refused ? Status::FolderRefused : Status::NoServer;
        return nullptr;
    }
    channel->fd = reachServer(channel->trace, deadline, status, detail);
    if (channel->fd < 0) {
        return nullptr;
    }
    return askForChannel(*channel, clientName, deadline, status, detail) == Asked::Given ? channel.release()
                                                                                         : nullptr;
}

// A message that came during a session: line bytes, or the server's word that it ended it.
void take(Channel& channel, const Message& message) {
    if (message.type == MessageType::Data) {
        channel.line.insert(channel.line.end(), message.payload.begin(), message.payload.end());
    } else if (message.type == MessageType::Failed) {
        FieldReader fields(message.payload);
        channel.failure = static_cast<Status>(fields.number(2));
        channel.trace.line("channel 1 ended by the server: " + fields.rest());
    }
}

Status write(Channel* channel, const std::uint8_t* data, std::size_t length) {
    if (channel->failure != Status::Ok) {
        return channel->failure;
    }
    while (length > 0) {
        const std::size_t chunk = length < kMaxPayload ? length : kMaxPayload;
        bool ok = false;
        sendMessage(*channel, MessageType::Write, std::vector<std::uint8_t>(data, data + chunk), ok);
        if (!ok) {
            // The server closes a session whose line went away right after saying so: the
            // reason may be waiting unread, and a lost line is not a lost server.
            Message message;
            while (channel->failure == Status::Ok &&
                   receiveMessage(*channel, message, Clock::now()) == Status::Ok) {
                take(*channel, message);
            }
            if (channel->failure == Status::Ok) {
                channel->failure = Status::LinkLost;
            }
            return channel->failure;
        }
        data += chunk;
        length -= chunk;
    }
    return Status::Ok;
}

long read(Channel* channel, std::uint8_t* data, std::size_t capacity, int timeoutMs, Status& status) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    status = Status::Ok;
    while (channel->line.empty()) {
        if (channel->failure != Status::Ok) {
            status = channel->failure;
            return -1;
        }
        Message message;
        const Status received = receiveMessage(*channel, message, deadline);
        if (received == Status::Timeout) {
            return 0;
        }
        if (received != Status::Ok) {
            channel->failure = received;
            continue;
        }
        take(*channel, message);
    }
    const std::size_t count = channel->line.size() < capacity ? channel->line.size() : capacity;
    std::memcpy(data, channel->line.data(), count);
    channel->line.erase(channel->line.begin(), channel->line.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<long>(count);
}

void close(Channel* channel) {
    std::unique_ptr<Channel> owned(channel);
    if (owned == nullptr || owned->failure != Status::Ok) {
        return;
    }
    bool ok = false;
    sendMessage(*owned, MessageType::Release, {}, ok);
    if (ok) {
        owned->line.clear();
        keep(std::move(owned));
    }
}

int lineBaud(const Channel* channel) {
    return channel->baud;
}

constexpr ClientInterface kInterface{kClientVersion, open, write, read, close, lineBaud};

} // namespace
} // namespace galss

extern "C" const galss::ClientInterface* galssClientInterface() {
    return &galss::kInterface;
}
