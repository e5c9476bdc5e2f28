// A private Wayland desktop for tests: sway with its headless backend and software
// renderer, run as an unprivileged user (sway refuses root; as root the session makes
// that user), with grim for the compositor's own screenshots and swaymsg for its tree.
#pragma once

#include "testing/HelperProgram.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::testing {

class WaylandSession {
public:
    // Starts sway; available() is false, and why() says why, when it cannot.
    WaylandSession();
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    bool available() const { return m_sway.started(); }
    const std::string& why() const { return m_why; }
    // The session's private runtime folder, the user's to write.
    const std::string& folder() const { return m_folder; }

    // Runs a program as the session's user, with its display and `extraEnv`; returns
    // its exit code and what it printed on stdout.
    int run(const std::vector<std::string>& argv, std::string* out = nullptr,
            const std::map<std::string, std::string>& extraEnv = {}) const;
    // Starts a program as the session's user, in a process group of its own.
    pid_t start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv,
                const std::string& outFile) const;
    // Saves the compositor's whole output as a PNG.
    bool screenshot(const std::string& pngPath) const;
    // The compositor's tree as swaymsg prints it (JSON).
    std::string tree() const;

private:
    std::vector<std::string> command(const std::vector<std::string>& argv,
                                     const std::map<std::string, std::string>& extraEnv) const;

    HelperProgram m_sway;
    std::string m_user;
    std::string m_folder;
    std::string m_display;
    std::string m_ipc;
    std::string m_why;
};

// A window of sway's tree, found by its app id.
struct WaylandWindow {
    bool found = false;
    bool floating = false;
    int x = 0, y = 0, width = 0, height = 0;
};
std::vector<WaylandWindow> waylandWindows(const std::string& treeJson, const std::string& appId);

} // namespace platform::testing
