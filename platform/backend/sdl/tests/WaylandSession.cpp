// Starting and driving a private sway for tests.
#include "WaylandSession.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <regex>
#include <unistd.h>

namespace platform::testing {

namespace fs = std::filesystem;

namespace {

// Used only when the tests run as root. It is made on demand and stays on the system afterwards.
constexpr const char* kUser = "majlecteur-wl";

// As the session's user runs them: its output in a file the test can read, in a group
// of its own so that what it starts stops with it.
ProgramOptions asSessionUser(const std::string& outFile) {
    ProgramOptions options;
    options.output = outFile;
    options.errorsWithOutput = true;
    options.outputMode = 0644;
    options.ownGroup = true;
    return options;
}

std::string tail(const std::string& file) {
    // A file that cannot be opened gives an empty text; otherwise at most the last 600 bytes are
    // kept.
    std::ifstream in(file);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

} // namespace

// Each failure puts its reason in m_why and returns. The steps build on one another: the user must
// exist before the folder is given to it, and the folder must hold the configuration before sway
// starts.
WaylandSession::WaylandSession() {
    if (std::string missing = firstMissing({"sway", "swaymsg", "grim"}); !missing.empty()) {
        m_why = missing + " is not installed: no Wayland compositor to test with";
        return;
    }
    uid_t uid = ::getuid();
    if (uid == 0) {
        // A non-empty m_user makes command() switch to that user. For anyone but root it stays
        // empty and programs run as the current user.
        m_user = kUser;
        if (!::getpwnam(kUser)) {
            // Another test may make it at the same moment: what counts is that it exists.
            if (pid_t pid = spawnProgram(
                    {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kUser});
                pid > 0)
                waitForExit(pid);
            if (!::getpwnam(kUser)) {
                m_why = "the unprivileged user for sway cannot be made (useradd failed)";
                return;
            }
        }
    }
    // mkdtemp() writes the final name over the X's, so this must be a writable array. The folder
    // is open to its owner alone, which is why it is handed to the session's user below.
    char pattern[] = "/tmp/wayland-session.XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_why = "no runtime folder";
        return;
    }
    // Set only once the folder exists, since the destructor deletes whatever this names.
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
    // No socket is known yet, so command() leaves out WAYLAND_DISPLAY and SWAYSOCK here. The
    // headless backend and the pixman renderer let sway run without a screen or a GPU.
    m_sway = HelperProgram(command({"sway", "-c", m_folder + "/config"}, {{"WLR_BACKENDS", "headless"},
                                                                          {"WLR_RENDERER", "pixman"},
                                                                          {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                                          {"WLR_HEADLESS_OUTPUTS", "1"}}),
                           asSessionUser(log));
    if (!m_sway.started()) {
        m_why = "sway cannot be started";
        return;
    }
    const bool up = m_sway.awaitReady(
        [&] {
            // Sway picks its own socket names, so the folder is searched until both have appeared.
            for (const auto& entry : fs::directory_iterator(m_folder)) {
                std::string name = entry.path().filename().string();
                // The socket test matters: a lock file such as wayland-1.lock begins the same way.
                // The bare name is enough here, as clients look for it in XDG_RUNTIME_DIR, while
                // the IPC socket is kept as a full path.
                if (entry.is_socket() && name.rfind("wayland-", 0) == 0)
                    m_display = name;
                if (entry.is_socket() && name.rfind("sway-ipc.", 0) == 0)
                    m_ipc = entry.path().string();
            }
            return !m_display.empty() && !m_ipc.empty();
        },
        std::chrono::seconds(10));
    if (up)
        return;
    // An early exit is told apart from a timeout, where sway is still running and must be stopped
    // first.
    if (m_sway.ended()) {
        m_why = "sway stopped at once: " + tail(log);
        return;
    }
    m_sway.stop();
    m_why = "sway did not come up within 10 s: " + tail(log);
}

WaylandSession::~WaylandSession() {
    // Sway is stopped before its folder is removed, so that it cannot go on using or adding files
    // there. The error code keeps a failed removal from throwing out of the destructor.
    m_sway.stop();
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
    // env -i clears the inherited environment, so the tester's own display or session settings do
    // not reach the program.
    full.insert(full.end(), {"env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + m_folder,
                             "XDG_RUNTIME_DIR=" + m_folder});
    if (!m_display.empty())
        full.push_back("WAYLAND_DISPLAY=" + m_display);
    if (!m_ipc.empty())
        full.push_back("SWAYSOCK=" + m_ipc);
    // These come after the fixed settings, so a name given again here wins. The program must
    // follow them all, because env takes the first word without an equals sign as the command.
    for (const auto& [name, value] : extraEnv)
        full.push_back(name + "=" + value);
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

pid_t WaylandSession::start(const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& extraEnv,
                            const std::string& outFile) const {
    return spawnProgram(command(argv, extraEnv), asSessionUser(outFile));
}

int WaylandSession::run(const std::vector<std::string>& argv, std::string* out,
                        const std::map<std::string, std::string>& extraEnv) const {
    // The thread id in the name keeps runs on different threads from sharing files; later runs on
    // one thread reuse the same name.
    ProgramOutcome outcome = runProgram(command(argv, extraEnv),
                                        m_folder + "/run-" + std::to_string(::gettid()), asSessionUser(""));
    if (out)
        *out = outcome.out;
    return outcome.code;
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
    // The exit code is not looked at, so a failed call returns whatever was printed.
    run({"swaymsg", "-r", "-t", "get_tree"}, &out);
    return out;
}

std::vector<WaylandWindow> waylandWindows(const std::string& json, const std::string& appId) {
    // Each view's node lists its "rect" and "name" before its "app_id"; sway prints
    // one key a line with -r off, so the compact form is matched as it comes.
    std::vector<WaylandWindow> found;
    // The quotes on both sides make the whole id match, so "foo" does not find "foobar". Spaces
    // are stripped from the JSON below, so an id containing one would never match.
    std::string key = "\"app_id\":\"" + appId + "\"";
    std::string compact;
    for (char c : json)
        if (c != '\n' && c != ' ')
            compact += c;
    // Built once, as compiling a regex is slow. Only x and y may carry a minus sign, for a window
    // reaching past the left or top edge.
    static const std::regex rect(
        R"re("type":"(floating_con|con)".*?"rect":\{"x":(-?\d+),"y":(-?\d+),"width":(\d+),"height":(\d+)\})re");
    for (std::size_t at = compact.find(key); at != std::string::npos; at = compact.find(key, at + 1)) {
        // The node opens at the last "type" of a container before its app id.
        std::size_t open = compact.rfind("\"type\":\"", at);
        // The lengths 12 and 21 are those of the two quoted patterns. Other node types are stepped
        // over backwards. At position 0 the search ends explicitly, because open - 1 would wrap
        // round and start again from the end.
        while (open != std::string::npos && compact.compare(open, 12, "\"type\":\"con\"") != 0 &&
               compact.compare(open, 21, "\"type\":\"floating_con\"") != 0)
            open = open == 0 ? std::string::npos : compact.rfind("\"type\":\"", open - 1);
        if (open == std::string::npos)
            continue;
        std::smatch m;
        // The match holds iterators into this string, so it needs a name and must outlive m.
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
