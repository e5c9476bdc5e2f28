// Starting and driving a private sway for tests.
#include "WaylandSession.h"

#include "XvfbSession.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUser = "majlecteur-wl";

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string tail(const std::string& file) {
    std::ifstream in(file);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

} // namespace

WaylandSession::WaylandSession() {
    for (const char* tool : {"sway", "swaymsg", "grim"})
        if (!programInPath(tool)) {
            m_why = std::string(tool) + " is not installed: no Wayland compositor to test with";
            return;
        }
    uid_t uid = ::getuid();
    if (uid == 0) {
        m_user = kUser;
        if (!::getpwnam(kUser)) {
            pid_t pid = -1;
            std::string name = kUser;
            char* argv[] = {const_cast<char*>("useradd"),
                            const_cast<char*>("--system"),
                            const_cast<char*>("--no-create-home"),
                            const_cast<char*>("--shell"),
                            const_cast<char*>("/usr/sbin/nologin"),
                            name.data(),
                            nullptr};
            // Another test may make it at the same moment: what counts is that it exists.
            if (::posix_spawnp(&pid, "useradd", nullptr, nullptr, argv, environ) == 0)
                waitFor(pid);
            if (!::getpwnam(kUser)) {
                m_why = "the unprivileged user for sway cannot be made (useradd failed)";
                return;
            }
        }
    }
    char pattern[] = "/tmp/wayland-session.XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_why = "no runtime folder";
        return;
    }
    m_folder = pattern;
    if (const passwd* user = m_user.empty() ? nullptr : ::getpwnam(m_user.c_str()))
        if (::chown(m_folder.c_str(), user->pw_uid, user->pw_gid) != 0) {
            m_why = "the runtime folder cannot be given to " + m_user;
            return;
        }
    {
        // Borders off, so a window's place in the tree is its pixels' place on screen.
        std::ofstream config(m_folder + "/config");
        config << "output HEADLESS-1 resolution 1024x768 bg #336699 solid_color\n"
                  "default_border none\ndefault_floating_border none\n";
    }
    std::string log = m_folder + "/sway.log";
    m_pid = start({"sway", "-c", m_folder + "/config"},
                  {{"WLR_BACKENDS", "headless"},
                   {"WLR_RENDERER", "pixman"},
                   {"WLR_LIBINPUT_NO_DEVICES", "1"},
                   {"WLR_HEADLESS_OUTPUTS", "1"}},
                  log);
    if (m_pid < 0) {
        m_why = "sway cannot be started";
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && (m_display.empty() || m_ipc.empty())) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_why = "sway stopped at once: " + tail(log);
            return;
        }
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            std::string name = entry.path().filename().string();
            if (entry.is_socket() && name.rfind("wayland-", 0) == 0)
                m_display = name;
            if (entry.is_socket() && name.rfind("sway-ipc.", 0) == 0)
                m_ipc = entry.path().string();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_display.empty() || m_ipc.empty()) {
        ::kill(-m_pid, SIGTERM);
        waitFor(m_pid);
        m_pid = -1;
        m_why = "sway did not come up within 10 s: " + tail(log);
    }
}

WaylandSession::~WaylandSession() {
    if (m_pid > 0) {
        ::kill(-m_pid, SIGTERM);
        waitFor(m_pid);
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

std::vector<std::string> WaylandSession::command(const std::vector<std::string>& argv,
                                                 const std::map<std::string, std::string>& extraEnv) const {
    std::vector<std::string> full;
    if (!m_user.empty())
        full = {"runuser", "-u", m_user, "--"};
    full.insert(full.end(), {"env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + m_folder,
                             "XDG_RUNTIME_DIR=" + m_folder});
    if (!m_display.empty())
        full.push_back("WAYLAND_DISPLAY=" + m_display);
    if (!m_ipc.empty())
        full.push_back("SWAYSOCK=" + m_ipc);
    for (const auto& [name, value] : extraEnv)
        full.push_back(name + "=" + value);
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

pid_t WaylandSession::start(const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& extraEnv,
                            const std::string& outFile) const {
    auto full = command(argv, extraEnv);
    std::vector<char*> args;
    for (auto& a : full)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaylandSession::run(const std::vector<std::string>& argv, std::string* out,
                        const std::map<std::string, std::string>& extraEnv) const {
    std::string file = m_folder + "/run-" + std::to_string(::gettid()) + ".out";
    pid_t pid = start(argv, extraEnv, file);
    int code = pid < 0 ? -1 : waitFor(pid);
    if (out) {
        std::ifstream in(file);
        *out = {std::istreambuf_iterator<char>(in), {}};
    }
    fs::remove(file);
    return code;
}

bool WaylandSession::screenshot(const std::string& pngPath) const {
    // grim writes as the session's user, into the session's folder, then it is copied out.
    std::string inside = m_folder + "/shot.png";
    if (run({"grim", inside}) != 0)
        return false;
    std::error_code failed;
    fs::copy_file(inside, pngPath, fs::copy_options::overwrite_existing, failed);
    return !failed;
}

std::string WaylandSession::tree() const {
    std::string out;
    run({"swaymsg", "-r", "-t", "get_tree"}, &out);
    return out;
}

std::vector<WaylandWindow> waylandWindows(const std::string& json, const std::string& appId) {
    // Each view's node lists its "rect" and "name" before its "app_id"; sway prints
    // one key a line with -r off, so the compact form is matched as it comes.
    std::vector<WaylandWindow> found;
    std::string key = "\"app_id\":\"" + appId + "\"";
    std::string compact;
    for (char c : json)
        if (c != '\n' && c != ' ')
            compact += c;
    static const std::regex rect(
        R"re("type":"(floating_con|con)".*?"rect":\{"x":(-?\d+),"y":(-?\d+),"width":(\d+),"height":(\d+)\})re");
    for (std::size_t at = compact.find(key); at != std::string::npos; at = compact.find(key, at + 1)) {
        // The node opens at the last "type" of a container before its app id.
        std::size_t open = compact.rfind("\"type\":\"", at);
        while (open != std::string::npos && compact.compare(open, 12, "\"type\":\"con\"") != 0 &&
               compact.compare(open, 21, "\"type\":\"floating_con\"") != 0)
            open = open == 0 ? std::string::npos : compact.rfind("\"type\":\"", open - 1);
        if (open == std::string::npos)
            continue;
        std::smatch m;
        std::string node = compact.substr(open, at - open);
        if (!std::regex_search(node, m, rect))
            continue;
        WaylandWindow w;
        w.found = true;
        w.floating = m[1] == "floating_con";
        w.x = std::stoi(m[2]);
        w.y = std::stoi(m[3]);
        w.width = std::stoi(m[4]);
        w.height = std::stoi(m[5]);
        found.push_back(w);
    }
    return found;
}

} // namespace platform::testing
