// galss-ports: pointing the layer's ports at the PC's devices (pseudo-terminals stand for them)
// and the advice a user who may not open a device gets.
#include "LayerSandbox.h"
#include "PortLinks.h"
#include "SharedObject.h"
#include "galss/Client.h"
#include "galss/LayerFiles.h"
#include "galss/Pieces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using galss::testing::LayerSandbox;
using galss::testing::PseudoTerminal;

namespace {

// Gives the file's exact bytes, carriage returns included, so that an ini file can be compared as
// a whole. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& file) {
    std::stringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

TEST(GalssPorts, SettingThePortsFolderChangesThatKeyAloneWhateverTheFileLooksLike) {
    // Each row is a whole ini file before and after the change. An existing key keeps its spelling
    // and whatever stands before the equals sign: "peripheriques = /old" becomes "peripheriques
    // =/dev/ports". A missing key goes directly under the [GALSS] line and a missing section goes
    // at the top. Added lines take the line ending the file already uses, and a last line without
    // one stays so.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"key present, CRLF, other case",
         "; PC set\r\n[galss]\r\nperipheriques = /old\r\nArretInactif=0\r\n[CANAL1]\r\nIndex=2\r\n",
         "; PC set\r\n[galss]\r\nperipheriques =/dev/ports\r\nArretInactif=0\r\n[CANAL1]\r\nIndex=2\r\n"},
        {"key absent", "[GALSS]\nArretInactif=0\n[CANAL1]\nIndex=1",
         "[GALSS]\nPeripheriques=/dev/ports\nArretInactif=0\n[CANAL1]\nIndex=1"},
        {"section absent", "[CANAL1]\r\nIndex=1\r\n",
         "[GALSS]\r\nPeripheriques=/dev/ports\r\n[CANAL1]\r\nIndex=1\r\n"},
        {"key in another section only", "[CANAL1]\nPeripheriques=/x\n[GALSS]\n",
         "[CANAL1]\nPeripheriques=/x\n[GALSS]\nPeripheriques=/dev/ports\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(galss::ports::withPortsFolder(c.before, "/dev/ports"), c.after) << c.name;
    }
}

// Runs a shell command line and gives back its exit code, with what it wrote on both streams.
int shell(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[512];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, count);
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quote(const std::string& text) {
    return "'" + text + "'";
}

// What galss-ports link finds: the value of Peripheriques as the layer reads it (quotes, a
// byte order mark), and the key alone changed, the mark kept.
TEST(GalssPorts, ThePortsFolderIsReadAsTheLayerReadsIt) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string text;
        std::string folder;
        std::string after;
    } cases[] = {
        {"quoted", "[GALSS]\r\nPeripheriques=\"/srv/my ports\"\r\n", "/srv/my ports",
         "[GALSS]\r\nPeripheriques=/dev/ports\r\n"},
        {"single quotes", "[GALSS]\nPeripheriques = '/srv/p'\n[CANAL1]\nIndex=1\n", "/srv/p",
         "[GALSS]\nPeripheriques =/dev/ports\n[CANAL1]\nIndex=1\n"},
        {"byte order mark", bom + "[GALSS]\r\nPeripheriques=/srv/p\r\n[CANAL1]\r\nIndex=1\r\n", "/srv/p",
         bom + "[GALSS]\r\nPeripheriques=/dev/ports\r\n[CANAL1]\r\nIndex=1\r\n"},
        {"byte order mark, no key", bom + "[GALSS]\nArretInactif=0\n", "",
         bom + "[GALSS]\nPeripheriques=/dev/ports\nArretInactif=0\n"},
        {"byte order mark, no section", bom + "[CANAL1]\nIndex=1\n", "",
         bom + "[GALSS]\nPeripheriques=/dev/ports\n[CANAL1]\nIndex=1\n"},
    };
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/someone", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(galss::ports::portsFolder(c.text),
                  c.folder.empty() ? "/home/someone/.local/share/galss/ports" : c.folder);
        const std::string after = galss::ports::withPortsFolder(c.text, "/dev/ports");
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(galss::ports::portsFolder(after), "/dev/ports") << "the key written is the key read";
    }
    // No default under /tmp: without a home and a key there is no ports folder.
    ::unsetenv("HOME");
    EXPECT_EQ(galss::ports::portsFolder("[GALSS]\n"), "");
    if (!home.empty()) {
        ::setenv("HOME", home.c_str(), 1);
    }
}

// The settings piece reads a galss.ini that begins with a byte order mark as galss-ports does.
TEST(GalssPorts, TheLayerFindsTheFolderGalssPortsSetInAMarkedQuotedFile) {
    LayerSandbox sandbox;
    PseudoTerminal device(sandbox.root(), 3);
    sandbox.writeIni("\xEF\xBB\xBF[GALSS]\r\nPeripheriques=\"" + sandbox.deviceFolder().string() +
                     "\"\r\n[CANAL1]\r\nIndex=3\r\nCaracteristiques=9600,1,8,0,0\r\n");
    ::setenv("WINDIR", sandbox.windowsDir().c_str(), 1);
    const std::string program = (galss::testing::binDirectory() / "galss-ports").string();
    std::string said;
    ASSERT_EQ(shell(quote(program) + " link 3 " + quote(device.slavePath()), said), 0) << said;
    EXPECT_EQ(fs::read_symlink(sandbox.deviceFolder() / "COM3"), device.slavePath());
    EXPECT_EQ(slurp(sandbox.windowsDir() / galss::kIniFile),
              "\xEF\xBB\xBF[GALSS]\r\nPeripheriques=" + sandbox.deviceFolder().string() +
                  "\r\n[CANAL1]\r\nIndex=3\r\nCaracteristiques=9600,1,8,0,0\r\n");

    std::string error;
    const galss::SharedObject piece =
        galss::SharedObject::load((sandbox.windowsDir() / galss::kSettingsFile).string(), error);
    const auto entry =
        reinterpret_cast<const galss::SettingsInterface* (*)()>(piece.symbol("galssSettingsInterface"));
    ASSERT_NE(entry, nullptr) << error;
    galss::LayerSettings settings;
    ::unsetenv(galss::kDeviceFolderVariable);
    ASSERT_EQ(entry()->read(sandbox.windowsDir().string(), settings, error), galss::Status::Ok) << error;
    EXPECT_EQ(settings.deviceFolder, sandbox.deviceFolder().string());
    EXPECT_EQ(settings.port, 3);
}

// galss-ports link takes only a serial device, by its resolved path, and never waits on a
// FIFO, whether in the device's place or in galss.ini's; what it refuses leaves galss.ini
// and the ports folder byte for byte as they were.
TEST(GalssPorts, LinkTakesOnlyASerialDeviceByItsResolvedPathAndNeverWaits) {
    LayerSandbox sandbox;
    const std::string ini = "[GALSS]\r\nPeripheriques=" + sandbox.deviceFolder().string() +
                            "\r\n[CANAL1]\r\nIndex=1\r\nCaracteristiques=9600,1,8,0,0\r\n";
    sandbox.writeIni(ini);
    ::setenv("WINDIR", sandbox.windowsDir().c_str(), 1);
    const std::string program =
        "timeout 10 " + quote((galss::testing::binDirectory() / "galss-ports").string());
    const fs::path fifo = sandbox.root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path toNull = sandbox.root() / "looks-like-a-port";
    fs::create_symlink("/dev/null", toNull);
    const struct {
        const char* device;
        const char* said;
    } refused[] = {
        {"/dev/null", "/dev/null is not a serial device"},
        {"/dev/zero", "/dev/zero is not a serial device"},
        {toNull.c_str(), "looks-like-a-port (/dev/null) is not a serial device"},
        {fifo.c_str(), "is not a device"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.device);
        std::string said;
        EXPECT_EQ(shell(program + " link 1 " + quote(r.device), said), 1) << said;
        EXPECT_NE(said.find(r.said), std::string::npos) << said;
        EXPECT_EQ(slurp(sandbox.windowsDir() / galss::kIniFile), ini);
        EXPECT_TRUE(fs::is_empty(sandbox.deviceFolder()));
    }

    // A device reached through a link in another user's folder: the port points at the device
    // itself, so that the folder's owner cannot re-point it later.
    PseudoTerminal device(sandbox.root(), 7);
    const fs::path theirs = sandbox.root() / "theirs";
    fs::create_directory(theirs);
    fs::create_symlink(device.slavePath(), theirs / "reader");
    ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
    std::string said;
    ASSERT_EQ(shell(program + " link 2 " + quote((theirs / "reader").string()), said), 0) << said;
    EXPECT_EQ(fs::read_symlink(sandbox.deviceFolder() / "COM2"), device.slavePath());

    // A FIFO in galss.ini's place is refused at once, and the port left alone.
    fs::remove(sandbox.windowsDir() / galss::kIniFile);
    ASSERT_EQ(::mkfifo((sandbox.windowsDir() / galss::kIniFile).c_str(), 0600), 0);
    EXPECT_EQ(shell(program + " link 1 " + quote(device.slavePath()), said), 1) << said;
    EXPECT_NE(said.find("galss.ini is not a regular file"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox.deviceFolder() / "COM1")));
}

// Without WINDIR and HOME no program of the layer falls back on a folder under /tmp that
// anyone could make first: each says why and stops. A library planted in /tmp/windows (in a
// /tmp of the test's own) is never loaded.
TEST(GalssPorts, WithoutWindirOrHomeNoProgramOfTheLayerUsesAFolderUnderTmp) {
    std::string said;
    if (::geteuid() != 0 || shell("unshare --mount true", said) != 0) {
        GTEST_SKIP() << "needs root and mount namespaces";
    }
    const fs::path bin = galss::testing::binDirectory();
    const struct {
        std::string command;
        const char* program;
    } runs[] = {
        {quote((bin / "atlw32-probe").string()), "atlw32-probe"},
        {quote((bin / "atlw32-probe").string()) + " search", "atlw32-probe"},
        {quote((bin / "galsvw32.exe").string()), "galsvw32.exe"},
        {quote((bin / "galsvw32.exe").string()) + " -k", "galsvw32.exe"},
        {quote((bin / "galss-ports").string()) + " link 1 /dev/ptmx", "galss-ports"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.command);
        const std::string script =
            "mount -t tmpfs none /tmp && mkdir /tmp/windows && cp " + quote((bin / "atlw32.dll").string()) +
            " " + quote((bin / "defaultgalss").string()) + "/* /tmp/windows/ && env -i timeout 20 " +
            run.command + "; echo \"exit $?\"; ls -A /tmp/windows | wc -l";
        ASSERT_EQ(shell("unshare --mount sh -c " + quote(script), said), 0) << said;
        EXPECT_NE(
            said.find(std::string(run.program) + ": no Windows directory: neither WINDIR nor HOME is set"),
            std::string::npos)
            << said;
        EXPECT_NE(said.find("exit 1\n8\n"), std::string::npos) << "nothing run or made there:\n" << said;
        EXPECT_EQ(said.find("\nprobe:"), std::string::npos) << said;
        EXPECT_NE(said.rfind("probe:", 0), 0u) << said;
    }
}

TEST(GalssPorts, LinkPointsAPortAtTheDeviceAndTheLayerReachesItThere) {
    LayerSandbox sandbox;
    fs::create_directory(sandbox.root() / "devices-elsewhere");
    // The terminal sits outside the folder that the ini names, so the layer can reach it only
    // through the link made below.
    PseudoTerminal device(sandbox.root() / "devices-elsewhere", 9);
    // Channel 1 has Index=2, so opening it needs port 2, which is COM2 in the device folder.
    // Peripheriques already names that folder, so the link command must leave the file byte for
    // byte as it is.
    const std::string ini = "; kept\r\n[GALSS]\r\nPeripheriques=" + sandbox.deviceFolder().string() +
                            "\r\n[CANAL1]\r\nIndex=2\r\n" + "Caracteristiques=9600,1,8,0,0\r\n";
    sandbox.writeIni(ini);
    ::setenv("WINDIR", sandbox.windowsDir().c_str(), 1);
    const std::string program = (galss::testing::binDirectory() / "galss-ports").string();
    ASSERT_EQ(galss::testing::runProgram(program, {"link", "2", device.slavePath()}), 0);
    EXPECT_EQ(fs::read_symlink(sandbox.deviceFolder() / "COM2"), device.slavePath());
    EXPECT_EQ(slurp(sandbox.windowsDir() / galss::kIniFile), ini);
    EXPECT_NE(sandbox.trace().find("port 2 is now " + device.slavePath()), std::string::npos);

    std::string error;
    const galss::SharedObject library =
        galss::SharedObject::load((sandbox.windowsDir() / galss::kClientFile).string(), error);
    const auto entry =
        reinterpret_cast<const galss::ClientInterface* (*)()>(library.symbol("galssClientInterface"));
    ASSERT_NE(entry, nullptr) << error;
    galss::Status status = galss::Status::Ok;
    // A successful open fills error too: the text must name COM2, which shows that the channel
    // went through the new link.
    galss::Channel* channel = entry()->open(sandbox.windowsDir().string(), "test", 5000, status, error);
    ASSERT_NE(channel, nullptr) << error;
    EXPECT_NE(error.find("COM2"), std::string::npos) << error;
    entry()->close(channel);

    // Two refusals: a port number that is not accepted, and a target that is a folder instead of a
    // device. Neither may touch the ini file, which is compared once more afterwards.
    EXPECT_NE(galss::testing::runProgram(program, {"link", "6", device.slavePath()}), 0);
    EXPECT_NE(galss::testing::runProgram(program, {"link", "1", sandbox.windowsDir().string()}), 0);
    EXPECT_EQ(slurp(sandbox.windowsDir() / galss::kIniFile), ini);
}

// What a program prints (both streams), and its exit code.
std::pair<std::string, int> output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return {"", -1};
    }
    char buffer[512];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, count);
    }
    const int status = ::pclose(pipe);
    return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A device that is gone (an adapter unplugged, a name that no longer exists) is said as such
// by galss-ports and atlw32-probe, the cause on the first line, not as a silent reader.
TEST(GalssPorts, AGoneDeviceIsSaidMissingOrUnplugged) {
    LayerSandbox sandbox;
    const std::string ini = "[GALSS]\r\nPeripheriques=" + sandbox.deviceFolder().string() +
                            "\r\n[CANAL1]\r\nIndex=1\r\nCaracteristiques=9600,1,8,0,0\r\n";
    sandbox.writeIni(ini);
    const std::string gone = (sandbox.root() / "ttyUSB7").string();
    const std::string com1 = (sandbox.deviceFolder() / "COM1").string();
    fs::create_symlink(gone, com1); // linked once, unplugged since
    const std::string env = "WINDIR='" + sandbox.windowsDir().string() + "' ";
    const std::string bin = galss::testing::binDirectory().string() + "/";
    const struct {
        const char* name;
        std::string command;
        std::string firstLine; // what it starts with
        std::string holds;     // and holds
    } cases[] = {
        {"link to a missing path", "galss-ports link 2 " + gone,
         "galss-ports: " + gone + ": device missing or unplugged\n", ""},
        {"list of a missing path", "galss-ports list " + gone, gone + ": device missing or unplugged\n", ""},
        {"probe through a link to it", "atlw32-probe", "probe: 0x",
         com1 + " (a link to " + gone + "): device missing or unplugged\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [text, code] = output(env + bin + c.command);
        EXPECT_EQ(code, 1) << text;
        const std::string first = text.substr(0, text.find('\n') + 1);
        EXPECT_EQ(first.rfind(c.firstLine, 0), 0u) << text;
        EXPECT_NE(first.find(c.holds), std::string::npos) << text;
        EXPECT_EQ(text.find("is not a device"), std::string::npos) << text;
    }
    EXPECT_EQ(slurp(sandbox.windowsDir() / galss::kIniFile), ini);
    EXPECT_FALSE(fs::exists(sandbox.deviceFolder() / "COM2"));
}

// A user made for the test, removed at its end.
class TestUser {
public:
    // Tests in PID namespaces of their own share pids: the name takes a random part too.
    TestUser()
        : m_name("galssport" + std::to_string(::getpid() % 100000) + "r" +
                 std::to_string(std::random_device{}() % 100000)) {
        const std::string command = "useradd -M -N -s /usr/sbin/nologin " + m_name + " 2>/dev/null";
        // Another test making its own user holds the password file's lock for a moment.
        bool made = false;
        for (int attempt = 0; attempt < 50 && !made; ++attempt) {
            made = std::system(command.c_str()) == 0;
            if (!made) {
                ::usleep(100 * 1000);
            }
        }
        if (made) {
            if (const passwd* entry = ::getpwnam(m_name.c_str())) {
                m_uid = entry->pw_uid;
                m_gid = entry->pw_gid;
            }
        }
    }
    ~TestUser() {
        if (m_uid != 0) {
            [[maybe_unused]] const int removed = std::system(("userdel " + m_name + " 2>/dev/null").c_str());
        }
    }
    bool made() const { return m_uid != 0; }
    const std::string& name() const { return m_name; }

    // Runs body as the user in a child process and returns what it wrote.
    template <typename Body> std::string run(Body body) const {
        // The child has its own copy of the memory, so nothing that body changes reaches the test.
        // Its returned text comes back through this pipe. An empty result can also mean that the
        // pipe, the fork or the change of user failed.
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            return {};
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            // The order matters: once the user id is given up, the process may no longer change
            // its groups. Root's extra groups go first, since one of them could open the device
            // for the user. Setting the real, effective and saved ids together leaves no way back
            // to root.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(m_gid, m_gid, m_gid) != 0 ||
                ::setresuid(m_uid, m_uid, m_uid) != 0) {
                ::_exit(2);
            }
            const std::string text = body();
            // The child has to end with _exit right after this. If it returned, it would carry on
            // the test as a second process and run destructors such as the one that deletes the
            // user.
            [[maybe_unused]] const ssize_t written = ::write(pipe[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(pipe[1]);
        std::string text;
        char buffer[512];
        // Reading ends when the last write end closes, which is why the parent closed its own copy
        // first. The wait for the child comes after the loop, because a child whose text overfills
        // the pipe could not end until someone reads it.
        for (ssize_t count; (count = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(pipe[0]);
        ::waitpid(child, nullptr, 0);
        return text;
    }

private:
    std::string m_name;
    // 0 is root's id and stands here for "no user made".
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

TEST(GalssPorts, AUserWhoMayNotOpenTheDeviceIsToldToJoinItsGroup) {
    const group* dialout = ::getgrnam("dialout");
    const TestUser user;
    // useradd works only with root's rights, which the chown below and the change of user in run()
    // need as well, so this one check covers them all.
    if (dialout == nullptr || !user.made()) {
        GTEST_SKIP() << "no dialout group or useradd here";
    }
    LayerSandbox sandbox;
    PseudoTerminal device(sandbox.deviceFolder(), 1);
    // Owner root, group dialout and mode 0660 shut out the test user, who runs with no extra
    // groups, while a member of dialout would get in.
    ASSERT_EQ(::chown(device.slavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(device.slavePath().c_str(), 0660), 0);
    const std::string advice = "user " + user.name() + " may not open " + device.slavePath() +
                               ": add the user to the group dialout (sudo adduser " + user.name() +
                               " dialout), then log in again";

    // What galss-ports list shows the user.
    const std::string listed = user.run([&] {
        // This has to run in the child: the advice depends on who asks, and root gets none, as the
        // end of the test checks.
        const galss::ports::SerialDevice described = galss::ports::describe(device.slavePath());
        return described.advice;
    });
    EXPECT_EQ(listed, advice);

    // What the server, run by the user, writes to galss.log when the port is refused.
    // The build tree may sit under a folder only root may enter: the user loads a copy.
    char shared[] = "/tmp/galss-ports-piece-XXXXXX";
    // mkdtemp fills in the name within shared and creates the folder with mode 0700, so the mode
    // is widened for the user to enter it.
    ASSERT_NE(::mkdtemp(shared), nullptr);
    ASSERT_EQ(::chmod(shared, 0755), 0);
    const fs::path pieces = fs::path(shared) / galss::kPortFile;
    fs::copy_file(galss::testing::binDirectory() / "defaultgalss" / galss::kPortFile, pieces);
    fs::permissions(pieces, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const std::string traced = user.run([&] {
        std::string error;
        const galss::SharedObject object = galss::SharedObject::load(pieces.string(), error);
        const auto entry =
            reinterpret_cast<const galss::PortInterface* (*)()>(object.symbol("galssPortInterface"));
        if (entry == nullptr) {
            // The reason for a failed load travels back as the text, so the expectation below
            // prints it.
            return "no piece: " + error;
        }
        galss::Status status = galss::Status::Ok;
        galss::PortHolder holder;
        const int fd = entry()->open(device.slavePath(), galss::LineSettings{}, status, holder, error);
        if (fd >= 0) {
            entry()->close(fd);
        }
        return error;
    });
    EXPECT_NE(traced.find("Permission denied; " + advice), std::string::npos) << traced;

    // Root may open it: nothing to advise.
    EXPECT_EQ(galss::ports::describe(device.slavePath()).advice, "");
    fs::remove_all(shared);
}

// The advice names the group that may really open the device: its own group, whatever that
// is called, and none when the group may not open it either.
TEST(GalssPorts, TheAdviceNamesTheGroupThatMayReallyOpenTheDevice) {
    const TestUser user;
    // getgrnam's answer lives until its next call: the ids are kept at once.
    const group* entry = ::getgrnam("dialout");
    const gid_t dialout = entry != nullptr ? entry->gr_gid : 0;
    entry = ::getgrnam("tty");
    const gid_t tty = entry != nullptr ? entry->gr_gid : 0;
    if (!user.made() || dialout == 0 || tty == 0) {
        GTEST_SKIP() << "no useradd, dialout or tty group here";
    }
    LayerSandbox sandbox;
    PseudoTerminal device(sandbox.root(), 1);
    const std::string name = user.name();
    const std::string path = device.slavePath();
    const struct {
        gid_t group;
        mode_t mode;
        std::string advice;
    } cases[] = {
        {dialout, 0660,
         "user " + name + " may not open " + path + ": add the user to the group dialout (sudo adduser " +
             name + " dialout), then log in again"},
        {tty, 0660,
         "user " + name + " may not open " + path + ": add the user to the group tty (sudo adduser " + name +
             " tty), then log in again"},
        {dialout, 0600,
         "user " + name + " may not open " + path +
             ": no group may open it (mode 0600), so only the administrator can give the user access to it"},
        {dialout, 0640,
         "user " + name + " may not open " + path +
             ": no group may open it (mode 0640), so only the administrator can give the user access to it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advice);
        ASSERT_EQ(::chown(path.c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(user.run([&] { return galss::ports::describe(path).advice; }), c.advice);
    }
}

} // namespace
