// The Ansible rollout over a simulated fleet on this machine: each host has its own
// Windows directory, port folder and emulated reader, owned by an operator account of
// its own, and the tool unpacked from the built package. The real ansible-playbook plays
// the role as root, which runs the tool as each directory's owner; the summary, each
// report, each Windows directory and each reader are checked.
//
// The accounts and their runtime folders (/run/user/<uid>) exist only in this program's
// own mount namespace (tests/scenarios/run-isolated): an overlay on /etc holds them
// there, and nothing outside sees it.
#include "Stage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace scenario {
namespace {

using namespace std::chrono_literals;

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// What the built tool knows: the fleet features are checked only once it has them.
bool toolKnows(const std::string& word) {
    return slurp(fs::path(SCENARIO_BIN_DIR) / "MajLecteur").find(word) != std::string::npos;
}

// Operator accounts of this mount namespace: uid 64200 on, one per host.
class Accounts {
public:
    Accounts() {
        // Only pid 1 of a namespace of our own may bend /etc for itself.
        if (::getpid() != 1)
            return;
        std::string pattern = (fs::temp_directory_path() / "fleet-accounts-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        m_folder = pattern;
        fs::create_directory(m_folder / "upper");
        fs::create_directory(m_folder / "work");
        // An overlay on the whole of /etc: a file bound alone would be lost the moment
        // someone on the machine replaces the real /etc/passwd.
        const std::string options = "lowerdir=/etc,upperdir=" + (m_folder / "upper").string() +
                                    ",workdir=" + (m_folder / "work").string();
        m_etcMounted = ::mount("overlay", "/etc", "overlay", 0, options.c_str()) == 0;
        if (!m_etcMounted)
            return;
        // Root's logins over SSH start plain sh: this machine's own start-up files for bash
        // are no part of a PC, and would cost a good part of a second a command.
        std::istringstream accounts(slurp("/etc/passwd"));
        std::ostringstream edited;
        for (std::string line; std::getline(accounts, line);) {
            if (line.rfind("root:", 0) == 0)
                line = line.substr(0, line.rfind(':') + 1) + "/bin/sh";
            edited << line << "\n";
        }
        std::ofstream("/etc/passwd", std::ios::trunc) << edited.str();
        // su looks the accounts up in shadow too: one with them alone (no password), and
        // root's with no password either (sshd lets in only an account not locked).
        fs::remove("/etc/shadow");
        std::ofstream("/etc/shadow") << "root:*:19000:0:99999:7:::\n";
        fs::permissions("/etc/shadow", fs::perms::owner_read | fs::perms::owner_write);
        fs::create_directories("/run/user");
        m_runtimeMounted = ::mount("tmpfs", "/run/user", "tmpfs", 0, "mode=0755") == 0;
        m_ready = m_runtimeMounted;
    }
    ~Accounts() {
        if (m_runtimeMounted)
            ::umount2("/run/user", MNT_DETACH);
        if (m_etcMounted)
            ::umount2("/etc", MNT_DETACH);
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }
    bool ready() const { return m_ready; }

    // A new account whose home is `home`, with its runtime folder; its uid.
    uid_t add(const std::string& name, const fs::path& home) {
        const uid_t uid = 64200 + m_count++;
        std::ofstream("/etc/passwd", std::ios::app)
            << name << ":x:" << uid << ":" << uid << ":fleet operator:" << home.string() << ":/bin/sh\n";
        std::ofstream("/etc/shadow", std::ios::app) << name << ":!:19000::::::\n";
        const fs::path runtime = "/run/user/" + std::to_string(uid);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        EXPECT_EQ(::chown(runtime.c_str(), uid, uid), 0);
        EXPECT_EQ(run("getent passwd " + name + " > /dev/null"), 0) << "no account " << name;
        return uid;
    }

private:
    fs::path m_folder;
    bool m_etcMounted = false, m_runtimeMounted = false, m_ready = false;
    int m_count = 0;
};

void chownTree(const fs::path& top, uid_t uid) {
    EXPECT_EQ(::lchown(top.c_str(), uid, uid), 0) << top;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        EXPECT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
}

struct HostSpec {
    HostSpec(std::string hostName, int port = 1, std::optional<ReaderSetup> withReader = std::nullopt,
             std::string moreVars = "", bool off = false)
        : name(std::move(hostName)), setPort(port), reader(std::move(withReader)),
          hostVars(std::move(moreVars)), switchedOff(off) {}
    std::string name;
    int setPort;                       // the port the PC's set names
    std::optional<ReaderSetup> reader; // none: no reader at all
    std::string hostVars;              // more inventory lines, each "      key: value\n"
    bool switchedOff;                  // the connection finds nobody
    // How the inventory names the Windows directory: by its path; by its user alone (it
    // lies where the tool looks by default, <home>/.local/share/windows); not at all.
    enum class Windir { Path, UserOnly, Neither } windir = Windir::Path;
};

struct Host {
    explicit Host(HostSpec hostPlan) : plan(std::move(hostPlan)) {}
    HostSpec plan;
    std::unique_ptr<Stage> stage;
    std::string user;
    uid_t uid = 0;
    FolderImage before;
    std::string inventory;
};

// A TCP port on the loopback nobody listens on: a PC that is switched off.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

struct Play {
    int status = -1;
    std::string log;
    fs::path folder; // this rollout's folder of results
    std::string summary;
    nlohmann::json rows; // host name to row of summary.json

    std::string row(const std::string& host) const {
        std::istringstream lines(summary);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(host + " ", 0) == 0)
                return line;
        return {};
    }
    // What a task did on a host: "ok", "changed", "skipping", "fatal" ("" when not found).
    std::string taskResult(const std::string& task, const std::string& host) const {
        // The task is shown once per batch.
        const std::string header = "TASK [majlecteur_update : " + task + "]";
        const std::regex line("\n(ok|changed|skipping|fatal): \\[" + host + "\\]");
        for (auto at = log.find(header); at != std::string::npos; at = log.find(header, at + 1)) {
            const auto end = log.find("\nTASK [", at + 1);
            const std::string part = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
            std::smatch match;
            if (std::regex_search(part, match, line))
                return match[1].str();
        }
        return {};
    }
    // The "changed=N" of a host in the play's recap.
    int changed(const std::string& host) const {
        const std::regex recap("\\n" + host + "\\s+:\\s+ok=\\d+\\s+changed=(\\d+)");
        std::smatch match;
        std::string::const_iterator from = log.begin();
        int last = -1;
        while (std::regex_search(from, log.end(), match, recap)) {
            last = std::stoi(match[1]);
            from = match[0].second;
        }
        return last;
    }
};

class Fleet : public ::testing::Test {
protected:
    void SetUp() override {
        if (run("command -v ansible-playbook > /dev/null") != 0)
            GTEST_SKIP() << "ansible-playbook is not installed (scripts/setup installs ansible-core)";
        if (!m_accounts.ready())
            GTEST_SKIP() << "needs a mount namespace of its own (tests/scenarios/run-isolated) for the "
                            "operator accounts";
        m_controller = std::make_unique<Stage>("fleet");
        // Ansible's temporary files for the operators lie in /tmp; its own here.
        fs::permissions(m_controller->root,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // The package made once for every fleet test (ctest's fleet_package), else here.
        fs::path packages;
        if (const char* made = std::getenv("FLEET_PACKAGES"); made != nullptr && *made != '\0') {
            packages = made;
        } else {
            packages = m_controller->root / "packages";
            fs::create_directories(packages);
            ASSERT_EQ(run("cpack -G DEB --config " +
                          quoted(fs::path(PACKAGE_BUILD_DIR) / "CPackConfig.cmake") + " -B " +
                          quoted(packages) + " > " + quoted(m_controller->root / "cpack.log") + " 2>&1"),
                      0)
                << slurp(m_controller->root / "cpack.log");
        }
        for (const auto& entry : fs::directory_iterator(packages))
            if (entry.path().filename().string().rfind("majlecteur_", 0) == 0 &&
                entry.path().extension() == ".deb")
                m_deb = entry.path();
        ASSERT_FALSE(m_deb.empty());
        // Each PC an SSH host in a network and PID namespace of its own, when sshd is there
        // (Debian's openssh-server); else local connections.
        m_ssh = fs::exists("/usr/sbin/sshd") && std::getenv("FLEET_LOCAL") == nullptr;
        if (m_ssh) {
            fs::create_directories(m_controller->root / "ssh");
            ASSERT_EQ(run("ssh-keygen -q -t ed25519 -N '' -f " + quoted(m_controller->root / "ssh" / "id")),
                      0);
            // sshd's own empty folder, as the package's service makes it.
            fs::create_directories("/run/sshd");
        } else {
            std::printf("fleet over local connections (no /usr/sbin/sshd, or FLEET_LOCAL set)\n");
        }
    }

    void TearDown() override {
        if (HasFailure())
            for (const auto& [name, log] : m_logs)
                std::printf("--- %s\n%s\n", name.c_str(), log.c_str());
    }

    Host& addHost(HostSpec plan) {
        Host& host = *m_hosts.emplace_back(std::make_unique<Host>(std::move(plan)));
        host.stage = std::make_unique<Stage>("fleet-" + host.plan.name);
        Stage& stage = *host.stage;
        host.user = "op-" + host.plan.name;
        host.uid = m_accounts.add(host.user, stage.root / "home");
        fs::create_directories(stage.root / "home");
        if (host.plan.windir == HostSpec::Windir::UserOnly) {
            stage.windows = stage.root / "home" / ".local" / "share" / "windows";
            stage.backup = stage.windows / "TMPSVTMP";
            fs::create_directories(stage.windows);
        }
        stage.installGalssSet(host.plan.setPort, 1);
        fs::permissions(stage.root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        for (const fs::path& mine : {stage.windows, stage.devices, stage.root / "home"})
            chownTree(mine, host.uid);
        host.before = stage.windowsImage();
        if (host.plan.reader) {
            stage.startReader(*host.plan.reader);
            // The operator's serial port, as the dialout group would give it.
            const fs::path device =
                fs::read_symlink(stage.devices / ("COM" + std::to_string(host.plan.reader->port)));
            EXPECT_EQ(::chown(device.c_str(), host.uid, host.uid), 0);
        }
        std::ostringstream out;
        out << "    " << host.plan.name << ":\n";
        if (m_ssh) {
            out << connectOverSsh(host);
        } else if (host.plan.switchedOff) {
            out << "      ansible_host: 127.0.0.1\n"
                << "      ansible_port: " << closedPort() << "\n"
                << "      ansible_ssh_common_args: -o ConnectTimeout=5 -o BatchMode=yes\n";
        } else {
            out << "      ansible_connection: local\n";
        }
        out << "      ansible_python_interpreter: /usr/bin/python3\n"
            << "      ansible_become_method: su\n"
            << "      majlecteur_install: unpack\n"
            << "      majlecteur_package: " << m_deb.string() << "\n"
            << "      majlecteur_package_dir: " << (stage.root / "cache").string() << "\n"
            << "      majlecteur_root: " << (stage.root / "host").string() << "\n"
            << "      majlecteur_windir: "
            << (host.plan.windir == HostSpec::Windir::Path ? stage.windows.string() : "\"\"") << "\n"
            << "      majlecteur_user: "
            << (host.plan.windir == HostSpec::Windir::UserOnly ? host.user : "\"\"") << "\n"
            << "      majlecteur_poll: 1\n"
            << "      majlecteur_environment:\n"
            << "        GALSS_PERIPHERIQUES: " << stage.devices.string() << "\n"
            << host.plan.hostVars;
        host.inventory = out.str();
        return host;
    }

    // Starts the host's sshd on 127.0.0.1:22 of a network namespace of its own (with its
    // own PID namespace), or, for a switched-off PC, the namespace with nothing in it; the
    // controller reaches it through a proxy command that enters that namespace.
    std::string connectOverSsh(Host& host) {
        Stage& stage = *host.stage;
        const fs::path folder = stage.root / "sshd";
        fs::create_directories(folder);
        SpawnRequest request;
        request.stderrFile = (folder / "sshd.err").string();
        if (host.plan.switchedOff) {
            request.argv = {"/usr/bin/unshare", "--net", "/bin/sh", "-c",
                            "ip link set lo up && exec sleep 3600"};
        } else {
            EXPECT_EQ(run("ssh-keygen -q -t ed25519 -N '' -f " + quoted(folder / "host_key")), 0);
            std::ofstream(folder / "sshd_config")
                << "ListenAddress 127.0.0.1:22\nHostKey " << (folder / "host_key").string()
                << "\nAuthorizedKeysFile " << (m_controller->root / "ssh" / "id.pub").string()
                << "\nPermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\nPidFile none\n"
                << "Subsystem sftp internal-sftp\n";
            request.argv = {"/usr/bin/unshare",
                            "--net",
                            "--pid",
                            "--fork",
                            "--mount-proc",
                            "/bin/sh",
                            "-c",
                            "ip link set lo up && exec /usr/sbin/sshd -D -e -f " +
                                (folder / "sshd_config").string()};
        }
        const pid_t namespaceHolder = spawn(request).pid;
        const fs::path connect = folder / "connect";
        std::ofstream(connect)
            << "#!/bin/sh\nexec nsenter --net=/proc/" << namespaceHolder
            << "/ns/net bash -c 'exec 3<>/dev/tcp/127.0.0.1/22 && { cat <&3 & exec cat >&3; }'\n";
        fs::permissions(connect, fs::perms::owner_all);
        if (!host.plan.switchedOff) {
            bool listening = false;
            for (int i = 0; i < 250 && !listening; ++i) {
                listening = run("nsenter --net=/proc/" + std::to_string(namespaceHolder) +
                                "/ns/net bash -c 'exec 3<>/dev/tcp/127.0.0.1/22' 2> /dev/null") == 0;
                if (!listening)
                    std::this_thread::sleep_for(20ms);
            }
            EXPECT_TRUE(listening) << host.plan.name << ": sshd\n" << slurp(folder / "sshd.err");
        }
        std::ostringstream out;
        out << "      ansible_connection: ssh\n"
            << "      ansible_user: root\n"
            << "      ansible_ssh_private_key_file: " << (m_controller->root / "ssh" / "id").string() << "\n"
            << "      ansible_ssh_common_args: -o ProxyCommand=" << connect.string()
            << " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o ConnectTimeout=10\n";
        return out.str();
    }

    Host& host(const std::string& name) {
        for (auto& host : m_hosts)
            if (host->plan.name == name)
                return *host;
        throw std::runtime_error("no host " + name);
    }

    // Plays update-readers.yml over the hosts in this order, with these batches.
    Play play(const std::vector<std::string>& order, const std::string& batches, const std::string& options,
              const std::string& name) {
        std::ofstream inventory(m_controller->root / (name + ".yml"));
        inventory << "readers:\n  hosts:\n";
        for (const auto& host : order)
            inventory << this->host(host).inventory;
        inventory.close();
        Play play;
        // Every rollout's results go to one place, each in a folder of its own.
        const fs::path reports = m_controller->root / "reports";
        std::set<fs::path> earlier;
        if (fs::exists(reports))
            for (const auto& entry : fs::directory_iterator(reports))
                earlier.insert(entry.path());
        const auto began = std::chrono::steady_clock::now();
        play.status =
            run("cd " + quoted(m_controller->root) +
                " && ANSIBLE_LOCAL_TEMP=" + quoted(m_controller->root / "ansible-tmp") +
                " ANSIBLE_NOCOLOR=1" + " ANSIBLE_CONFIG=" + quoted(fs::path(ANSIBLE_DIR) / "ansible.cfg") +
                // SSH's shared connections of this test alone: another run's PC of
                // the same name is another PC.
                " ANSIBLE_SSH_CONTROL_PATH_DIR=" + quoted(m_controller->root / "cp") +
                " ansible-playbook -i " + quoted(m_controller->root / (name + ".yml")) + " " +
                quoted(fs::path(ANSIBLE_DIR) / "update-readers.yml") +
                " -e majlecteur_fetch_dir=" + quoted(reports) + " -e '{\"majlecteur_batches\": " + batches +
                "}' " + options + " > " + quoted(m_controller->root / (name + ".log")) + " 2>&1");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("%s: %zu hosts, batches %s, %s, %s: %.1f s\n", name.c_str(), order.size(),
                    batches.c_str(), options.rfind("-f ", 0) == 0 ? options.c_str() : "forks 25",
                    m_ssh ? "ssh" : "local", seconds);
        play.log = slurp(m_controller->root / (name + ".log"));
        for (const auto& host : order)
            EXPECT_EQ(run("getent passwd op-" + host + " > /dev/null"), 0) << "account lost: " << host << "\n"
                                                                           << slurp("/etc/passwd");
        m_logs.emplace_back(name, play.log);
        std::vector<fs::path> folders;
        if (fs::exists(reports))
            for (const auto& entry : fs::directory_iterator(reports))
                if (!earlier.contains(entry.path()))
                    folders.push_back(entry.path());
        if (folders.size() != 1)
            return play;
        play.folder = folders.front();
        play.summary = slurp(play.folder / "summary.txt");
        const auto json = nlohmann::json::parse(slurp(play.folder / "summary.json"), nullptr, false);
        if (json.is_object())
            for (const auto& row : json["hosts"])
                play.rows[row["host"].get<std::string>()] = row;
        EXPECT_TRUE(json.is_object()) << slurp(play.folder / "summary.json");
        EXPECT_NE(slurp(play.folder / "summary.csv").find("host,mode,user,outcome"), std::string::npos);
        return play;
    }

    // The reader's version, read once its emulator has stopped.
    std::string readerVersion(Host& host) {
        host.stage->stopReader();
        return host.stage->flash()["version"];
    }

    // Everything the tool may touch is as it was: the set, the backup, the reader.
    void expectUntouched(Host& host, const std::string& version) {
        SCOPED_TRACE(host.plan.name);
        EXPECT_EQ(differences(host.before, host.stage->windowsImage()), "");
        EXPECT_FALSE(fs::exists(host.stage->backup));
        if (host.plan.reader) {
            EXPECT_EQ(host.stage->flash()["version"], version);
        }
    }

    // The files of the Windows directory still belong to its operator.
    void expectOwnedByOperator(const Host& host) {
        for (const auto& entry : fs::directory_iterator(host.stage->windows)) {
            struct stat st {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, host.uid) << entry.path();
        }
    }

    Accounts m_accounts;
    std::unique_ptr<Stage> m_controller;
    fs::path m_deb;
    bool m_ssh = false;
    std::vector<std::unique_ptr<Host>> m_hosts;
    std::vector<std::pair<std::string, std::string>> m_logs;
};

// The operator's own copy of the tool, open on the host's Windows directory, as the
// operator runs it: their account, their runtime folder.
struct OperatorCopy {
    Spawned spawned;
    bool shown = false;
};

OperatorCopy openOperatorCopy(const Host& host) {
    const Stage& stage = *host.stage;
    const fs::path socket = stage.root / "home" / "ui.sock";
    SpawnRequest request;
    request.argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(host.uid),
                    "--regid=" + std::to_string(host.uid), "--clear-groups",
                    (fs::path(SCENARIO_BIN_DIR) / "MajLecteur").string()};
    request.extraEnv = {"WINDIR=" + stage.windows.string(),
                        "HOME=" + (stage.root / "home").string(),
                        "XDG_RUNTIME_DIR=/run/user/" + std::to_string(host.uid),
                        "UI_BACKEND=headless",
                        "UI_AUTOMATION=" + socket.string(),
                        "GALSS_PERIPHERIQUES=" + stage.devices.string()};
    request.stdoutFile = (stage.root / "operator.out").string();
    request.stderrFile = (stage.root / "operator.err").string();
    OperatorCopy copy{spawn(request)};
    // Its automation socket answers its own user alone: the mark it puts on the directory
    // in its runtime folder says it is up (or, wherever the mark lies, a few seconds alive).
    const fs::path objects = "/run/user/" + std::to_string(host.uid) + "/kernel-objects";
    bool marked = false;
    for (int i = 0; i < 250 && !marked; ++i) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(objects, error))
            marked = marked || entry.path().filename().string().find("MajLecteur") != std::string::npos;
        if (!marked)
            std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(500ms);
    copy.shown = copy.spawned.pid > 0 && !waitFor(copy.spawned.pid, 0ms).has_value();
    return copy;
}

TEST_F(Fleet, AFailingCanaryStopsTheRollout) {
    addHost({"pc-no-reader", 4});
    addHost({"pc-reaches", 1, ReaderSetup{1, 1}});
    const Play play = this->play({"pc-no-reader", "pc-reaches"}, "[1, 1]", "", "canary");
    EXPECT_NE(play.status, 0);
    EXPECT_EQ(play.rows["pc-no-reader"].value("outcome", ""), "no-reader") << play.summary;
    EXPECT_EQ(play.rows["pc-reaches"].value("outcome", ""), "not run") << play.summary;
    EXPECT_FALSE(fs::exists(play.folder / "pc-reaches.json"));
    expectUntouched(host("pc-reaches"), "2.10");
}

// Root plays the role; the tool runs as each directory's owner, and where the operator's
// copy is open it finds it and leaves the PC alone. A switched-off PC and one without a
// reader do not stop the others of their batch, and each row says why. A second rollout
// changes nothing.
TEST_F(Fleet, RolloutAsEachOwnerLeavesTheOperatorAlone) {
    addHost({"pc-reaches", 1, ReaderSetup{1, 1}});
    addHost({"pc-wrong-port", 1, ReaderSetup{3, 2}});
    addHost({"pc-at-300", 1, ReaderSetup{1, 1, "3.00"}});
    addHost({"pc-no-reader", 4});
    addHost({"pc-operator", 1, ReaderSetup{1, 1}});
    addHost({"pc-switched-off", 1, std::nullopt, "", true});
    const OperatorCopy copy = openOperatorCopy(host("pc-operator"));
    ASSERT_TRUE(copy.shown) << slurp(host("pc-operator").stage->root / "operator.err");
    const std::vector<std::string> order = {"pc-reaches",   "pc-wrong-port", "pc-at-300",
                                            "pc-no-reader", "pc-operator",   "pc-switched-off"};

    const Play first = play(order, "[1, 5]", "", "first");
    EXPECT_NE(first.status, 0) << "three hosts failed";
    struct Expected {
        const char* host;
        const char* outcome;
        const char* reasonWords;
        const char* versionAfter; // "" for no reader
    };
    const Expected expected[] = {
        {"pc-reaches", "updated", "updated to 3.00", "3.00"},
        {"pc-wrong-port", "updated", "updated to 3.00", "3.00"},
        {"pc-at-300", "already-at-target", "already at 3.00", "3.00"},
        {"pc-no-reader", "no-reader", "no reader answered", ""},
        {"pc-operator", "another-instance", "left alone", "2.10"},
        {"pc-switched-off", "unreachable", "switched off", ""},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.host);
        const auto& row = first.rows[e.host];
        EXPECT_EQ(row.value("outcome", ""), e.outcome) << first.summary;
        EXPECT_NE(row.value("reason", "").find(e.reasonWords), std::string::npos) << first.summary;
        EXPECT_NE(first.row(e.host).find(e.outcome), std::string::npos) << first.summary;
        Host& host = this->host(e.host);
        if (e.outcome != std::string("unreachable")) {
            EXPECT_EQ(row.value("user", ""), host.user);
            EXPECT_TRUE(fs::is_regular_file(first.folder / (std::string(e.host) + ".json"))) << first.log;
            expectOwnedByOperator(host);
        }
        EXPECT_EQ(differences(host.before, host.stage->windowsImage()), "");
        EXPECT_FALSE(fs::exists(host.stage->backup));
    }
    for (const Expected& e : expected) {
        const bool updated = e.outcome == std::string("updated");
        EXPECT_EQ(first.taskResult("Run the unattended update", e.host),
                  updated                                   ? "changed"
                  : e.outcome == std::string("unreachable") ? "skipping"
                                                            : "ok")
            << e.host;
    }
    // The operator's copy is still open, and its reader untouched.
    EXPECT_FALSE(waitFor(copy.spawned.pid, 0ms).has_value());
    EXPECT_EQ(host("pc-operator").stage->flash()["version"], "2.10");
    EXPECT_EQ(first.log.find("ASYNC FAILED"), std::string::npos) << "fine outcomes are not failures";

    // Again: every reader that could be updated was, so nothing changes anywhere.
    const Play second = play(order, "[1, 5]", "", "second");
    EXPECT_NE(second.status, 0);
    for (const std::string& name : order) {
        if (name != "pc-switched-off") {
            EXPECT_EQ(second.changed(name), 0) << name << "\n" << second.log;
        }
    }
    EXPECT_EQ(second.rows["pc-reaches"].value("outcome", ""), "already-at-target");
    EXPECT_EQ(second.rows["pc-operator"].value("outcome", ""), "another-instance");
    EXPECT_NE(first.folder, second.folder);
    EXPECT_TRUE(fs::exists(first.folder / "summary.txt")) << "the earlier summary is kept";

    for (const Expected& e : expected) {
        if (*e.versionAfter) {
            EXPECT_EQ(readerVersion(host(e.host)), e.versionAfter) << e.host;
        }
    }
}

// The tool runs as the user named, on that user's default Windows directory; a PC that
// names no user nor directory is refused rather than run on root's; a report that is a
// link (to a file its user may not read) is never brought home.
TEST_F(Fleet, EachPcsOwnUserAndItsFilesOnly) {
    HostSpec atHome("pc-home", 1, ReaderSetup{1, 1});
    atHome.windir = HostSpec::Windir::UserOnly;
    addHost(atHome);
    HostSpec nobody("pc-no-user", 1, ReaderSetup{1, 1});
    nobody.windir = HostSpec::Windir::Neither;
    addHost(nobody);
    // Instead of the tool, a program that leaves a link where the report goes.
    addHost({"pc-link-report", 1, ReaderSetup{1, 1},
             "      majlecteur_command_prefix: [sh, -c, 'for a; do last=$a; done; ln -s \"$0\" \"$last\"', " +
                 (m_controller->root / "secret").string() + "]\n"});
    std::ofstream(m_controller->root / "secret") << "{\"outcome\": \"updated\", \"secret\": true}\n";
    fs::permissions(m_controller->root / "secret", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);

    const Play play = this->play({"pc-home", "pc-no-user", "pc-link-report"}, "[3]", "", "users");
    EXPECT_NE(play.status, 0);
    const auto& home = play.rows["pc-home"];
    EXPECT_EQ(home.value("outcome", ""), "updated") << play.summary;
    EXPECT_EQ(home.value("user", ""), host("pc-home").user);
    expectOwnedByOperator(host("pc-home"));
    EXPECT_EQ(readerVersion(host("pc-home")), "3.00");

    const auto& nobodyRow = play.rows["pc-no-user"];
    EXPECT_EQ(nobodyRow.value("outcome", ""), "error") << play.summary;
    EXPECT_NE(nobodyRow.value("reason", "").find("root's Windows directory"), std::string::npos)
        << play.summary;
    expectUntouched(host("pc-no-user"), "2.10");

    const auto& linkRow = play.rows["pc-link-report"];
    EXPECT_EQ(linkRow.value("outcome", ""), "no report") << play.summary;
    EXPECT_FALSE(fs::exists(play.folder / "pc-link-report.json"));
    EXPECT_EQ(play.summary.find("secret"), std::string::npos);
}

// A target the tool does not know stops the rollout before any PC is touched.
TEST_F(Fleet, AnUnknownTargetIsRefusedBeforeAnyPc) {
    addHost({"pc-reaches", 1, ReaderSetup{1, 1}});
    const Play play = this->play({"pc-reaches"}, "[1]", "-e majlecteur_target=3.0", "bad-target");
    EXPECT_NE(play.status, 0);
    EXPECT_NE(play.log.find("majlecteur_target"), std::string::npos) << play.log;
    EXPECT_FALSE(fs::exists(host("pc-reaches").stage->root / "host")) << "the tool was installed";
    expectUntouched(host("pc-reaches"), "2.10");
}

// At the time limit the tool gets SIGTERM, ends after the push in hand by itself and
// puts the PC's set back; the PC still gets its row.
TEST_F(Fleet, TheTimeLimitStopsTheToolWithSigterm) {
    ReaderSetup slow{1, 1};
    slow.timeScale = 20;
    addHost({"pc-slow", 1, slow, "      majlecteur_timeout: 6\n"});
    const Play play = this->play({"pc-slow"}, "[1]", "", "timeout");
    EXPECT_NE(play.status, 0);
    const auto& row = play.rows["pc-slow"];
    EXPECT_EQ(row.value("outcome", ""), "timed-out") << play.summary;
    EXPECT_NE(row.value("reason", "").find("SIGTERM"), std::string::npos) << play.summary;
    EXPECT_EQ(row.value("exit_code", 0), 124);
    // A killed tool writes no report: this one ended by itself.
    const auto report = nlohmann::json::parse(slurp(play.folder / "pc-slow.json"), nullptr, false);
    ASSERT_TRUE(report.is_object()) << play.log;
    EXPECT_EQ(report.value("outcome", ""), "cancelled");
    Host& host = this->host("pc-slow");
    EXPECT_EQ(differences(host.before, host.stage->windowsImage()), "");
    EXPECT_FALSE(fs::exists(host.stage->backup));
}

// A rollback asked of a reader that runs a newer version fails, and says so.
TEST_F(Fleet, ARollbackOnANewerReaderFails) {
    if (!toolKnows("newer-than-target"))
        GTEST_SKIP() << "the tool has no newer-than-target outcome yet";
    addHost({"pc-at-300", 1, ReaderSetup{1, 1, "3.00"}, "      majlecteur_target: \"2.10\"\n"});
    const Play play = this->play({"pc-at-300"}, "[1]", "", "rollback");
    EXPECT_NE(play.status, 0);
    const auto& row = play.rows["pc-at-300"];
    EXPECT_EQ(row.value("outcome", ""), "newer-than-target") << play.summary;
    EXPECT_EQ(row.value("exit_code", 0), 16);
    EXPECT_NE(row.value("reason", "").find("newer version than 2.10"), std::string::npos);
    EXPECT_NE(row.value("before", "").find("3.00"), std::string::npos) << play.summary;
    EXPECT_EQ(play.taskResult("Run the unattended update", "pc-at-300"), "ok") << play.log;
    expectUntouched(host("pc-at-300"), "3.00");
}

// --check surveys every PC, touching nothing, and the summary is the survey's table.
TEST_F(Fleet, CheckModeSurveysTouchingNothing) {
    if (!toolKnows("--survey"))
        GTEST_SKIP() << "the tool has no --survey yet";
    addHost({"pc-reaches", 1, ReaderSetup{1, 1}});
    addHost({"pc-wrong-port", 1, ReaderSetup{3, 2}});
    addHost({"pc-at-300", 1, ReaderSetup{1, 1, "3.00"}});
    addHost({"pc-operator", 1, ReaderSetup{1, 1}});
    addHost({"pc-switched-off", 1, std::nullopt, "", true});
    const std::vector<std::string> order = {"pc-reaches", "pc-wrong-port", "pc-at-300", "pc-operator",
                                            "pc-switched-off"};
    // The tool is on the PCs already: check mode installs nothing either.
    const Play install = play(order, "[5]", "--tags install", "install");
    for (const std::string& name : order) {
        Host& host = this->host(name);
        host.before = host.stage->windowsImage();
    }
    const OperatorCopy copy = openOperatorCopy(host("pc-operator"));
    ASSERT_TRUE(copy.shown);

    const Play check = play(order, "[1, 4]", "--check", "check");
    EXPECT_NE(check.summary.find("verdict"), std::string::npos) << check.summary;
    struct Expected {
        const char* host;
        const char* verdict;
        const char* version;
        const char* portSpeed;
    };
    for (const Expected& e : {Expected{"pc-reaches", "update", "2.10", "1/9600"},
                              Expected{"pc-wrong-port", "search-needed", "-", "-"},
                              Expected{"pc-at-300", "already-at-target", "3.00", "1/9600"},
                              Expected{"pc-operator", "another-instance", "-", "-"},
                              Expected{"pc-switched-off", "unreachable", "-", "-"}}) {
        SCOPED_TRACE(e.host);
        const auto& row = check.rows[e.host];
        EXPECT_EQ(row.value("mode", ""), "survey");
        EXPECT_EQ(row.value("outcome", ""), e.verdict) << check.summary;
        if (std::string(e.version) != "-") {
            EXPECT_EQ(row.value("version", ""), e.version) << check.summary;
            EXPECT_EQ(row.value("port_speed", ""), e.portSpeed) << check.summary;
        }
        EXPECT_EQ(check.changed(e.host), 0);
    }
    EXPECT_EQ(check.log.find("check mode and async"), std::string::npos);
    for (const auto& [name, version] :
         std::vector<std::pair<std::string, std::string>>{{"pc-reaches", "2.10"},
                                                          {"pc-wrong-port", "2.10"},
                                                          {"pc-at-300", "3.00"},
                                                          {"pc-operator", "2.10"}}) {
        Host& host = this->host(name);
        host.stage->stopReader();
        expectUntouched(host, version);
    }
}

// The PC's history comes home: both rollouts, a run cut between them (as by a power
// cut: started, never ended), and the last success.
TEST_F(Fleet, TheSummaryShowsThePcsHistory) {
    if (!toolKnows("--history"))
        GTEST_SKIP() << "the tool keeps no history yet";
    Host& pc = addHost({"pc-reaches", 1, ReaderSetup{1, 1}});
    const Play first = play({"pc-reaches"}, "[1]", "", "first");
    EXPECT_EQ(first.status, 0) << first.log;
    const fs::path history = pc.stage->root / "home" / ".local" / "state" / "majlecteur" / "history.jsonl";
    ASSERT_TRUE(fs::exists(history)) << "the history is the operator's own";
    std::ofstream(history, std::ios::app)
        << "{\"record\": \"started\", \"run_id\": \"cut\", \"mode\": \"unattended\", \"target\": \"3.00\", "
           "\"tool_version\": \"3.0.0\", \"time\": \"2027-01-01T00:00:00.000Z\"}\n";

    const Play second = play({"pc-reaches"}, "[1]", "", "second");
    EXPECT_EQ(second.status, 0) << second.log;
    EXPECT_EQ(second.changed("pc-reaches"), 0);
    const auto runs = nlohmann::json::parse(slurp(second.folder / "pc-reaches.history.json"), nullptr, false);
    ASSERT_TRUE(runs.is_array()) << second.log;
    ASSERT_EQ(runs.size(), 3u) << runs.dump();
    EXPECT_EQ(runs[0].value("outcome", ""), "updated");
    EXPECT_EQ(runs[1].value("outcome", ""), "interrupted");
    EXPECT_EQ(runs[2].value("outcome", ""), "already-at-target");
    const auto& row = second.rows["pc-reaches"];
    EXPECT_EQ(row.value("last_success", "-"), runs[2].value("ended", "?")) << second.summary;
    EXPECT_EQ(row.value("interrupted", -1), 1) << second.summary;
    EXPECT_EQ(row.value("previous", ""), "interrupted") << second.summary;
}

// The time of a rollout over a bigger fleet, for the record: FLEET_TIMING_HOSTS PCs that
// all take the update, in one batch after the canary, with FLEET_FORKS forks (25).
TEST_F(Fleet, TimingsOfABiggerFleet) {
    const char* count = std::getenv("FLEET_TIMING_HOSTS");
    if (!count)
        GTEST_SKIP() << "set FLEET_TIMING_HOSTS (and FLEET_FORKS) to time a bigger fleet";
    const int hosts = std::atoi(count);
    const std::string forks = std::getenv("FLEET_FORKS") ? std::getenv("FLEET_FORKS") : "25";
    std::vector<std::string> order;
    for (int i = 1; i <= hosts; ++i) {
        order.push_back("pc-" + std::to_string(i));
        addHost({order.back(), 1, ReaderSetup{1, 1}});
    }
    const Play play = this->play(order, "[1, " + std::to_string(std::min(hosts - 1, std::stoi(forks))) + "]",
                                 "-f " + forks, "timing");
    EXPECT_EQ(play.status, 0) << play.summary;
    for (const auto& name : order)
        EXPECT_EQ(play.rows[name].value("outcome", ""), "updated") << name;
}

} // namespace
} // namespace scenario
