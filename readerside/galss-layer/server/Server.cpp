// The server's loop: one poll over the listening socket, the clients and the serial port.
#include "Server.h"

#include "LocalSocket.h"
#include "MessageFields.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace galss {
namespace {

// How long a connection may stay without a session: before its first open, or between
// one session and the next.
constexpr auto kNoSessionWait = std::chrono::seconds(1);
// Reached by counting connections with and without a session; a further client is closed without
// an answer.
constexpr std::size_t kMaxConnections = 16;
// A soft limit: at this size run stops reading from clients, but messages already received are
// still queued.
constexpr std::size_t kMaxLineBacklog = 64 * 1024; // client bytes waiting for the line
// Tested by send before it adds a message, so the queue can pass it by one message before the
// client is dropped.
constexpr std::size_t kMaxClientBacklog = 256 * 1024;

} // namespace

Server::Server(Trace trace, ServerPieces& pieces, LayerSettings settings, int listenFd, int signalFd)
    : m_trace(std::move(trace)), m_pieces(pieces), m_settings(std::move(settings)), m_listenFd(listenFd),
      m_signalFd(signalFd), m_startTicks(processStartTicks()), m_idleSince(Clock::now()) {}

Server::~Server() {
    for (Connection& connection : m_connections) {
        ::close(connection.fd);
    }
    closePort();
}

// A failure is traced and goes no further: handleOpen calls reopenIfChanged again, so the next
// client to open the channel retries the port.
void Server::openPort() {
    Status status = Status::Ok;
    int holder = 0;
    std::string error;
    if (!reopenIfChanged(error, status, holder)) {
        m_trace.line(error + (holder != 0 ? ", held by " + m_pieces.sessions.api->describe(holder) : ""));
    }
}

// Opens the port named by the settings, unless it is already open with the same settings.
bool Server::reopenIfChanged(std::string& error, Status& status, int& holder) {
    const PortInterface& port = *m_pieces.port.api;
    const std::string path = port.devicePath(m_settings);
    if (m_portFd >= 0 && path == m_portPath && m_settings.line == m_portLine) {
        return true;
    }
    // Same device, different line settings: they are applied to the open descriptor, so the lock
    // on the port is never given up in between.
    if (m_portFd >= 0 && path == m_portPath) {
        if (!port.apply(m_portFd, m_settings.line, error)) {
            status = Status::PortUnavailable;
            return false;
        }
        m_trace.line("port " + std::to_string(m_settings.port) + " (" + path + ") now at " +
                     m_settings.line.text());
        m_portLine = m_settings.line;
        return true;
    }
    closePort();
    PortHolder portHolder;
    const int fd = port.open(path, m_settings.line, status, portHolder, error);
    holder = portHolder.pid;
    if (fd < 0) {
        return false;
    }
    m_portFd = fd;
    m_portPath = path;
    m_portLine = m_settings.line;
    m_trace.line("opened port " + std::to_string(m_settings.port) + " (" + path + ") at " +
                 m_settings.line.text());
    return true;
}

void Server::closePort() {
    if (m_portFd >= 0) {
        m_pieces.port.api->close(m_portFd);
        m_trace.line("closed port " + m_portPath);
    }
    // The path is emptied so that reopenIfChanged cannot take the port for an open one, and bytes
    // queued for the old line are dropped so that they do not go out on the next.
    m_portFd = -1;
    m_portPath.clear();
    m_lineOut.clear();
}

// The description is fetched once and kept, so later trace lines can still name a client whose
// process has ended.
const std::string& Server::who(Connection& connection) {
    if (connection.who.empty()) {
        connection.who = m_pieces.sessions.api->describe(connection.pid);
    }
    return connection.who;
}

// handleOpen refuses an open while the session piece reports a holder, so the first session found
// is the one to serve. Null means nobody has the channel.
Server::Connection* Server::sessionConnection() {
    for (Connection& connection : m_connections) {
        if (connection.session) {
            return &connection;
        }
    }
    return nullptr;
}

// Each round builds the poll list anew, handles signals, then clients, then the serial line, then
// one new connection, and finally removes finished connections. Handlers do not remove connections
// themselves; they mark them through closeSoon, and the end of the round closes them. The loop
// ends on a signal, a stop command, a failed poll or the idle limit.
void Server::run() {
    while (!m_stopping) {
        std::vector<pollfd> fds;
        fds.push_back({m_listenFd, POLLIN, 0});
        fds.push_back({m_signalFd, POLLIN, 0});
        // Remembered for the whole round, because a handler may close or open the port after the
        // list is built, and fds[2] is the port's entry only if it was open here.
        const bool lineReadable = m_portFd >= 0;
        if (lineReadable) {
            // Output is polled for only when bytes are waiting; an idle line is writable nearly
            // all the time and would wake the loop without end.
            fds.push_back({m_portFd, static_cast<short>(POLLIN | (m_lineOut.empty() ? 0 : POLLOUT)), 0});
        }
        const std::size_t firstConnection = fds.size();
        for (const Connection& connection : m_connections) {
            short events = connection.out.empty() ? 0 : POLLOUT;
            // When the line falls behind, reading from clients pauses, so their data waits in the
            // sockets and the senders are slowed.
            if (!connection.closing && m_lineOut.size() < kMaxLineBacklog) {
                events |= POLLIN;
            }
            fds.push_back({connection.fd, events, 0});
        }
        // An interrupted poll leaves revents at the zeros set above, so that round handles no
        // events and goes on to the deadlines.
        if (::poll(fds.data(), fds.size(), pollTimeoutMs()) < 0 && errno != EINTR) {
            m_trace.line(std::string("stopping: poll failed: ") + std::strerror(errno));
            break;
        }
        if (fds[1].revents != 0) {
            signalfd_siginfo info{};
            if (::read(m_signalFd, &info, sizeof info) == sizeof info) {
                m_trace.line("stopping on signal " + std::to_string(info.ssi_signo));
                break;
            }
        }
        // Clients gone first: a channel they leave is free for an open that came with them.
        std::size_t index = firstConnection;
        for (Connection& connection : m_connections) {
            if ((fds[index++].revents & (POLLHUP | POLLERR)) != 0) {
                receive(connection);
            }
        }
        index = firstConnection;
        for (Connection& connection : m_connections) {
            const short revents = fds[index++].revents;
            // Connections with a hang-up or error were read in the pass before and are skipped
            // here.
            if ((revents & POLLIN) != 0 && (revents & (POLLHUP | POLLERR)) == 0) {
                receive(connection);
            }
            if (connection.fd >= 0 && (revents & POLLOUT) != 0) {
                flush(connection);
            }
        }
        if (lineReadable && m_portFd >= 0) {
            const short revents = fds[2].revents;
            if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                readLine((revents & (POLLHUP | POLLERR)) != 0);
            }
            if (m_portFd >= 0 && (revents & POLLOUT) != 0) {
                writeLine();
            }
        }
        // Accepting waits until the passes above are done: it appends to m_connections, and those
        // passes match entries of fds to connections by position.
        if ((fds[0].revents & POLLIN) != 0) {
            accept();
        }
        const auto now = Clock::now();
        const bool hadClients = !m_connections.empty();
        m_connections.remove_if([&](Connection& connection) {
            // The deadline counts only without a session; a client holding the channel may stay
            // silent for as long as it likes.
            const bool expired = !connection.session && now > connection.deadline;
            const bool done = connection.fd < 0 || (connection.closing && connection.out.empty()) || expired;
            if (done && connection.fd >= 0) {
                // A connection can be marked closing with its session still on, as after an
                // unexpected message. Ending the session here frees the channel before the
                // connection disappears.
                if (connection.session) {
                    endSession(connection, "ended");
                }
                ::close(connection.fd);
            }
            return done;
        });
        // Idle from the moment the last client left: no tick keeps this fresh meanwhile.
        if (hadClients) {
            m_idleSince = now;
        } else if (m_settings.idleStopSeconds > 0 &&
                   now - m_idleSince > std::chrono::seconds(m_settings.idleStopSeconds)) {
            m_trace.line("stopping: no client for " + std::to_string(m_settings.idleStopSeconds) + " s");
            break;
        }
    }
    // A last attempt to send queued answers, such as Stopping. The sockets do not block, so what a
    // client has no room for is lost.
    for (Connection& connection : m_connections) {
        flush(connection);
    }
}

// Only deadlines wake the loop: a connection without a session that is due to be dropped,
// or the idle stop once no client is left. A held session waits on its sockets alone.
int Server::pollTimeoutMs() const {
    // -1 makes poll wait without limit, which is the result when only a session is left or when no
    // idle stop is set.
    int timeout = -1;
    const auto now = Clock::now();
    for (const Connection& connection : m_connections) {
        if (!connection.session) {
            // Rounded up, so that the loop never spins on a wait shorter than a millisecond.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(connection.deadline - now).count();
            // The upper bound is the shortest wait so far, so clamp picks the minimum: 701 ms and
            // then 300 ms gives 300. A deadline already past gives 0.
            timeout = static_cast<int>(std::clamp<long long>(left, 0, timeout < 0 ? 60000 : timeout));
        }
    }
    if (m_settings.idleStopSeconds > 0 && m_connections.empty()) {
        const auto until = m_idleSince + std::chrono::seconds(m_settings.idleStopSeconds);
        // The extra millisecond carries the wake-up past the limit, because run tests for strictly
        // more: with 499.2 ms left the wait is 501 ms. Longer waits are cut to a minute and worked
        // out again.
        timeout = static_cast<int>(std::clamp<long long>(
            std::chrono::ceil<std::chrono::milliseconds>(until - now).count() + 1, 1, 60000));
    }
    return timeout;
}

void Server::accept() {
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's process and user ids, so they do not depend on anything the
    // client says in its messages.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        ::close(fd);
        return;
    }
    // Clients must run as the server's effective user or as root.
    if (peer.uid != ::geteuid() && peer.uid != 0) {
        m_trace.line("refused a client of user " + std::to_string(peer.uid) + ": " +
                     m_pieces.sessions.api->describe(peer.pid));
        ::close(fd);
        return;
    }
    if (m_connections.size() >= kMaxConnections) {
        ::close(fd);
        return;
    }
    Connection connection;
    connection.fd = fd;
    connection.pid = peer.pid;
    connection.deadline = Clock::now() + kNoSessionWait;
    m_connections.push_back(std::move(connection));
    // A client sends its open right after connecting: it is often here already, and taking
    // it now spares a wake-up of its own.
    receive(m_connections.back());
}

void Server::receive(Connection& connection) {
    std::uint8_t buffer[4096];
    const ssize_t count = ::recv(connection.fd, buffer, sizeof buffer, 0);
    if (count <= 0) {
        // Zero means the client closed its end. EAGAIN is normal here, because accept calls this
        // before knowing whether anything has been sent.
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            if (connection.session) {
                endSession(connection, "released");
            }
            // Nobody is left to read the answers; emptying the queue lets run remove the
            // connection at the end of this round.
            connection.out.clear();
            closeSoon(connection);
        }
        return;
    }
    // Bytes stay in connection.in between calls, since a message may arrive in parts. A Write of 5
    // bytes takes 8 with its header; after 6 of them decode answers Incomplete and the rest is
    // awaited.
    connection.in.insert(connection.in.end(), buffer, buffer + count);
    Message message;
    for (;;) {
        const DecodeResult result = m_pieces.framing.api->decode(connection.in, message);
        if (result == DecodeResult::Incomplete) {
            break;
        }
        if (result == DecodeResult::Malformed) {
            m_trace.line("dropped " + who(connection) + ": malformed message");
            if (connection.session) {
                endSession(connection, "dropped");
            }
            connection.out.clear();
            closeSoon(connection);
            break;
        }
        handle(connection, message);
        // Messages behind a Close, a refused Open or an accepted Stop are not acted on in this
        // call.
        if (connection.closing || m_stopping) {
            break;
        }
    }
}

void Server::handle(Connection& connection, const Message& message) {
    FieldReader fields(message.payload);
    switch (message.type) {
    case MessageType::Open:
        handleOpen(connection, fields.rest());
        break;
    case MessageType::Write:
        // Bytes from a client without the channel, or sent after the line was lost, are dropped
        // without an answer.
        if (connection.session && m_portFd >= 0) {
            m_lineOut.insert(m_lineOut.end(), message.payload.begin(), message.payload.end());
            // Written at once if the port has room; what is left over goes out when poll reports
            // the port writable.
            writeLine();
        }
        break;
    case MessageType::Close:
        if (connection.session) {
            endSession(connection, "released");
        }
        closeSoon(connection);
        break;
    case MessageType::Release:
        // The client may open again on this connection; one left without a session is dropped.
        if (connection.session) {
            endSession(connection, "released");
        }
        // Set even if there was no session, so a Release also gives a waiting connection a fresh
        // second to send its Open.
        connection.deadline = Clock::now() + kNoSessionWait;
        break;
    case MessageType::Stop:
        handleStop(connection, fields.number(8));
        break;
    // Catches unknown types and also the types meant for the other direction, such as Opened or
    // Data.
    default:
        m_trace.line("dropped " + who(connection) + ": unexpected message");
        closeSoon(connection);
        break;
    }
}

void Server::handleOpen(Connection& connection, const std::string& clientName) {
    const SessionInterface& sessions = *m_pieces.sessions.api;
    // A repeated Open from the client that already has the channel is ignored and gets no answer.
    if (connection.session) {
        return;
    }
    const std::string who = this->who(connection) + (clientName.empty() ? "" : " [" + clientName + "]");
    // The holder is checked before the port is touched, so a refused client cannot disturb a
    // running session.
    if (const int holder = sessions.holder(); holder != 0) {
        const std::string text = "channel 1 is held by " + sessions.describe(holder);
        m_trace.line("refused channel 1 to " + who + ": " + text);
        refuse(connection, Status::ChannelBusy, holder, text);
        return;
    }
    // galss.ini was read at start: whoever rewrites it stops the server first.
    std::string error;
    Status status = Status::Ok;
    int holder = 0;
    if (!reopenIfChanged(error, status, holder)) {
        if (holder != 0) {
            error += ", held by " + sessions.describe(holder);
        }
        m_trace.line("refused channel 1 to " + who + ": " + error);
        refuse(connection, status, holder, error);
        return;
    }
    sessions.admit(connection.pid);
    connection.session = true;
    // Input that arrived before this session is thrown away, so the client does not take old bytes
    // for an answer to its first write.
    m_pieces.port.api->discardInput(m_portFd);
    const std::string opened =
        "port " + std::to_string(m_settings.port) + " (" + m_portPath + ") at " + m_settings.line.text();
    m_trace.line("channel 1 given to " + who + ": " + opened);
    std::vector<std::uint8_t> payload;
    // The payload follows the order given for Opened: the speed first, for example 9600 as four
    // bytes, then the description.
    putU32(payload, static_cast<std::uint32_t>(m_settings.line.baud));
    putText(payload, opened);
    send(connection, MessageType::Opened, payload);
}

void Server::handleStop(Connection& connection, std::uint64_t requestTicks) {
    const std::string who = this->who(connection);
    // A stop command started before this server was meant for the one before it. Start times
    // count whole clock ticks; within one tick the process created later has the larger pid.
    const bool older = requestTicks < m_startTicks ||
                       (requestTicks == m_startTicks && (connection.pid <= 0 || connection.pid < ::getpid()));
    // For a server started at tick 5000 with pid 400, a stop from tick 4999 is ignored. At tick
    // 5000 one from pid 398 is ignored and one from pid 402 is obeyed.
    if (older) {
        m_trace.line("ignored a stop command from " + who + " that is older than this server");
        // Status Ok inside a Refused message tells the stop command that nothing went wrong,
        // although this server keeps running.
        refuse(connection, Status::Ok, 0, "this server started after the stop command");
        return;
    }
    m_trace.line("stopping at the request of " + who);
    // The answer is queued before m_stopping is set; whatever flush cannot send now gets one more
    // try after the loop.
    send(connection, MessageType::Stopping, {});
    closeSoon(connection);
    m_stopping = true;
}

void Server::send(Connection& connection, MessageType type, const std::vector<std::uint8_t>& payload) {
    if (connection.out.size() > kMaxClientBacklog) {
        m_trace.line("dropped " + who(connection) + ": it does not read");
        if (connection.session) {
            endSession(connection, "dropped");
        }
        // The queue is emptied because a client that does not read would otherwise hold the
        // connection until its deadline.
        connection.out.clear();
        closeSoon(connection);
        ::shutdown(connection.fd, SHUT_RDWR);
        return;
    }
    m_pieces.framing.api->encode(Message{type, payload}, connection.out);
    flush(connection);
}

void Server::refuse(Connection& connection, Status status, int holderPid, const std::string& text) {
    std::vector<std::uint8_t> payload;
    putU16(payload, static_cast<unsigned>(status));
    putU32(payload, static_cast<std::uint32_t>(holderPid));
    putText(payload, text);
    send(connection, MessageType::Refused, payload);
    closeSoon(connection);
}

// Ends a connection once its last answer is sent, or after a while if its client does not read.
void Server::closeSoon(Connection& connection) {
    connection.closing = true;
    connection.deadline = Clock::now() + kNoSessionWait;
}

void Server::flush(Connection& connection) {
    while (!connection.out.empty()) {
        const ssize_t sent =
            ::send(connection.fd, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            // The rest stays queued, and a non-empty queue makes run poll for room on this socket.
            if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            }
            // The connection is broken, so the unsent bytes are dropped and run can remove it
            // without waiting.
            connection.out.clear();
            closeSoon(connection);
            return;
        }
        connection.out.erase(connection.out.begin(), connection.out.begin() + sent);
    }
}

void Server::endSession(Connection& connection, const char* why) {
    m_pieces.sessions.api->release(connection.pid);
    connection.session = false;
    // Bytes the line has not taken yet go with the session, so they cannot be sent in the middle
    // of the next client's. The port itself stays open for that client.
    m_lineOut.clear();
    // A session its client ends is the usual course of a call, not a change worth a line.
    if (std::strcmp(why, "released") != 0) {
        m_trace.line(std::string("channel 1 ") + why + " by " + who(connection));
    }
}

void Server::readLine(bool hungUp) {
    // As large as the biggest payload, so whatever one read returns fits in a single Data message.
    std::uint8_t buffer[kMaxPayload];
    const ssize_t count = ::read(m_portFd, buffer, sizeof buffer);
    // A raw line answers 0 when it has nothing (the input poll saw may have been flushed by
    // a channel opened in the same round): only a hang-up makes 0 the end of the line.
    if ((count < 0 && (errno == EAGAIN || errno == EINTR)) || (count == 0 && !hungUp)) {
        return;
    }
    if (count <= 0) {
        lineLost(count == 0 ? std::string("end of line") : std::strerror(errno));
        return;
    }
    // Without a session the bytes are read and dropped; left in the port, they would make poll
    // return again at once.
    if (Connection* session = sessionConnection()) {
        send(*session, MessageType::Data, std::vector<std::uint8_t>(buffer, buffer + count));
    }
}

void Server::writeLine() {
    while (!m_lineOut.empty()) {
        const ssize_t written = ::write(m_portFd, m_lineOut.data(), m_lineOut.size());
        if (written < 0) {
            // A full output queue is no error: the bytes stay in m_lineOut and run polls for room.
            // Other errors mean the line is gone.
            if (errno != EAGAIN && errno != EINTR) {
                lineLost(std::strerror(errno));
            }
            return;
        }
        // write may take part of the data, so just the bytes it accepted are removed.
        m_lineOut.erase(m_lineOut.begin(), m_lineOut.begin() + written);
    }
}

void Server::lineLost(const std::string& why) {
    // Traced before closePort, which empties m_portPath.
    m_trace.line("lost the line on port " + std::to_string(m_settings.port) + " (" + m_portPath +
                 "): " + why);
    // The descriptor becomes -1, so writes that are still arriving are dropped and the next Open
    // tries the device again.
    closePort();
    if (Connection* session = sessionConnection()) {
        std::vector<std::uint8_t> payload;
        putU16(payload, static_cast<unsigned>(Status::LineLost));
        putText(payload, "the serial line went away: " + why);
        // Failed is sent ahead of closeSoon, which keeps the connection for up to a second so that
        // the client can still read why its session ended.
        send(*session, MessageType::Failed, payload);
        endSession(*session, "ended with the line");
        closeSoon(*session);
    }
}

} // namespace galss
