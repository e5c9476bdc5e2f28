// Socket handling of the automation server: one thread accepts, one thread per
// connection reads requests and writes replies.
#include "automation/remote/RemoteServer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform::remote {

namespace {

std::string errnoText(int error) {
    return std::strerror(error);
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Whether something answers at `address`: a live server, not a stale file.
bool someoneListens(const sockaddr_un& address) {
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return probe.get() >= 0 &&
           ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

struct RemoteServer::State {
    std::string path;
    RequestHandler handler;
    uid_t allowedUid = 0;
    std::chrono::milliseconds idleLimit = kIdleLimit;
    Fd listener;
    Fd stopEvent;
    dev_t device = 0;
    ino_t inode = 0;
    std::stop_source stop;

    struct Connection {
        Fd fd;
        std::thread thread;
        bool done = false;
    };
    std::mutex mutex;
    std::list<Connection> connections;
    std::thread acceptor;

    void acceptLoop();
    void serve(Connection& connection);
    void reapFinished();
};

void RemoteServer::State::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener.get(), POLLIN, 0}, {stopEvent.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents || stop.stop_requested())
            return;
        Fd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (peer.get() < 0)
            continue;
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
            credentials.uid != allowedUid) {
            Reply refusal = Reply::failure("refused: this program is driven only by its own user");
            writeAll(peer.get(), formatReplyHead(refusal) + refusal.body);
            continue;
        }
        // A peer that stops reading cannot hold a connection thread for ever.
        timeval limit{5, 0};
        ::setsockopt(peer.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        reapFinished();
        std::lock_guard lock(mutex);
        auto& connection = connections.emplace_back();
        connection.fd = std::move(peer);
        connection.thread = std::thread([this, &connection] { serve(connection); });
    }
}

void RemoteServer::State::serve(Connection& connection) {
    int fd = connection.fd.get();
    std::string line;
    while (!stop.stop_requested() &&
           readLine(fd, line, kMaxRequestLine, std::chrono::steady_clock::now() + idleLimit)) {
        Reply reply;
        auto request = parseRequest(line);
        if (!request)
            reply = Reply::failure("empty request");
        else if (auto problem = checkRequest(*request); !problem.empty())
            reply = Reply::failure(problem);
        else
            reply = handler(*request, stop.get_token());
        if (!writeAll(fd, formatReplyHead(reply) + reply.body))
            break;
    }
    // The peer learns now that it was dropped; the descriptor itself is closed when the
    // connection is reaped, so that no other thread can meet its number reused.
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard lock(mutex);
    connection.done = true;
}

void RemoteServer::State::reapFinished() {
    std::list<Connection> finished;
    {
        std::lock_guard lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            auto next = std::next(it);
            if (it->done)
                finished.splice(finished.end(), connections, it);
            it = next;
        }
    }
    for (auto& c : finished)
        c.thread.join();
}

std::variant<std::unique_ptr<RemoteServer>, std::string>
RemoteServer::listen(const std::string& path, RequestHandler handler, uid_t allowedUid,
                     std::chrono::milliseconds idleLimit) {
    auto state = std::make_unique<State>();
    state->path = path;
    state->handler = std::move(handler);
    state->allowedUid = allowedUid;
    state->idleLimit = idleLimit;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return "the socket path '" + path + "' is empty or too long";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return "'" + path + "' exists and is not a socket; not replacing it";
        if (someoneListens(address))
            return "another program already listens at '" + path + "'";
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return "cannot remove the stale socket '" + path + "': " + errnoText(errno);
    }

    state->listener = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (state->listener.get() < 0)
        return "cannot make a socket: " + errnoText(errno);
    // The file bind creates takes this mode (less the umask): never readable by others.
    if (::fchmod(state->listener.get(), S_IRUSR | S_IWUSR) != 0)
        return "cannot restrict the socket: " + errnoText(errno);
    if (::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return "cannot listen at '" + path + "': " + errnoText(errno);
    // The mode given with fchmod() above is the file's: check it, without following a
    // link someone may have put at the path meanwhile.
    struct stat made {};
    if (::lstat(path.c_str(), &made) != 0 || !S_ISSOCK(made.st_mode))
        return "the socket at '" + path + "' was replaced while it was made";
    if ((made.st_mode & 077) != 0) {
        ::unlink(path.c_str());
        return "cannot make '" + path + "' private to its owner";
    }
    state->device = made.st_dev;
    state->inode = made.st_ino;
    if (::listen(state->listener.get(), 8) != 0) {
        ::unlink(path.c_str());
        return "cannot listen at '" + path + "': " + errnoText(errno);
    }
    state->stopEvent = Fd(::eventfd(0, EFD_CLOEXEC));
    if (state->stopEvent.get() < 0) {
        ::unlink(path.c_str());
        return "cannot make an event: " + errnoText(errno);
    }
    state->acceptor = std::thread([s = state.get()] { s->acceptLoop(); });
    return std::unique_ptr<RemoteServer>(new RemoteServer(std::move(state)));
}

RemoteServer::RemoteServer(std::unique_ptr<State> state) : m_state(std::move(state)) {}

RemoteServer::~RemoteServer() {
    auto& s = *m_state;
    s.stop.request_stop();
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(s.stopEvent.get(), &one, sizeof one);
    s.acceptor.join();
    {
        // Reading ends; a reply being made is still written, so a request that ends the
        // program (Esc on its dialog) is answered before the program goes.
        std::lock_guard lock(s.mutex);
        for (auto& c : s.connections)
            ::shutdown(c.fd.get(), SHUT_RD);
    }
    for (auto& c : s.connections)
        c.thread.join();
    // Only our own socket: someone may have put another in its place meanwhile.
    struct stat now {};
    if (::lstat(s.path.c_str(), &now) == 0 && now.st_dev == s.device && now.st_ino == s.inode)
        ::unlink(s.path.c_str());
}

const std::string& RemoteServer::path() const {
    return m_state->path;
}

} // namespace platform::remote
