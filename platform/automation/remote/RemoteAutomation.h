// The automation socket of a program: when UI_AUTOMATION names a socket path, uiauto
// can drive the program's windows through it. Requests are carried out on the window
// thread, inside whatever message loop it runs, and answered when done.
#pragma once

#include "automation/remote/RemoteServer.h"

#include <memory>
#include <string>
#include <variant>

namespace platform::remote {

class RemoteAutomation {
public:
    // Call on the thread that owns the windows. Nothing listens when UI_AUTOMATION is
    // unset or empty; a path that cannot be used is reported on stderr and ignored.
    static std::unique_ptr<RemoteAutomation> startFromEnvironment();
    static std::variant<std::unique_ptr<RemoteAutomation>, std::string> start(const std::string& path);
    // On the window thread: stops listening and removes the socket.
    ~RemoteAutomation();
    RemoteAutomation(const RemoteAutomation&) = delete;
    RemoteAutomation& operator=(const RemoteAutomation&) = delete;

    const std::string& path() const { return m_server->path(); }

    struct Port;

private:
    RemoteAutomation() = default;
    std::shared_ptr<Port> m_port;
    std::unique_ptr<RemoteServer> m_server;
};

} // namespace platform::remote
