// The listening end of the automation socket: accepts connections from the owner's
// processes only, reads request lines and answers each with what the handler returns.
// It knows nothing of windows; the handler decides where a request runs.
#pragma once

#include "automation/remote/Protocol.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <sys/types.h>
#include <variant>

namespace platform::remote {

// Runs one checked request on a connection thread. `stop` is requested when the
// server closes, so a long wait can give up.
using RequestHandler = std::function<Reply(const Request& request, std::stop_token stop)>;

// A connection that sends no request for this long is dropped.
constexpr std::chrono::milliseconds kIdleLimit = std::chrono::seconds(60);

class RemoteServer {
public:
    // Creates the socket at `path` (mode 0600) and starts listening. A stale socket left
    // there is replaced; a live one, or anything that is not a socket, is refused.
    // Only peers running as `allowedUid` are served.
    static std::variant<std::unique_ptr<RemoteServer>, std::string>
    listen(const std::string& path, RequestHandler handler, uid_t allowedUid,
           std::chrono::milliseconds idleLimit = kIdleLimit);
    // Stops accepting, ends every connection, waits for them and removes the socket.
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    const std::string& path() const;

    struct State;

private:
    explicit RemoteServer(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace platform::remote
