// MajLecteur --unattended where the PC or its session fails it: a disk that fills during
// the search, a set that cannot be saved, a report that cannot be written, a closed
// terminal or standard output, a stop at the first instant. Each ends with its own code
// and its report, the PC's set as it began.
#include "SilentBus.h"
#include "Stage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace scenario {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

bool waitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (slurp(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A small disk of the test's own, seen by the test and what it starts alone.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& where) : m_where(where) {
        fs::create_directories(where);
        m_mounted = ::unshare(CLONE_NEWNS) == 0 &&
                    ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=160m") == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_where.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Fills what is left with a file beside the Windows directory.
    void fill() const {
        std::FILE* filler = std::fopen((m_where / "filler").c_str(), "ab");
        const std::string chunk(4096, 'f');
        while (filler && std::fwrite(chunk.data(), 1, chunk.size(), filler) == chunk.size())
            ;
        if (filler)
            std::fclose(filler);
    }
    void makeRoom() const { fs::remove(m_where / "filler"); }

private:
    fs::path m_where;
    bool m_mounted = false;
};

// The disk fills once the search has begun: the next try cannot write its channel.
TEST(UnattendedFailure, ADiskThatFillsDuringTheSearchEndsWithChannelNotWritten) {
    Stage stage("unattended-disk-fills");
    const SmallDisk disk(stage.root / "disk");
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs in a mount namespace needs root";
    stage.windows = stage.root / "disk" / "windows";
    stage.backup = stage.windows / "TMPSVTMP";
    fs::create_directories(stage.windows);
    stage.installProgram();
    stage.installGalssSet(1, 1);
    stage.addSilentPorts(5); // each try lasts its whole answer wait
    const FolderImage before = stage.windowsImage();
    const fs::path report = stage.root / "report.json";
    const pid_t pid = stage.startUnattended({"--report", report.string()});
    ASSERT_TRUE(waitForText(stage.root / "unattended.out", "Essai de connexion sur le port 1", 30s));
    disk.fill();
    const auto ended = waitFor(pid, 60s);
    ASSERT_TRUE(ended) << "the run did not end";
    const std::string out = slurp(stage.root / "unattended.out");
    EXPECT_TRUE(ended->exited && ended->code == 14) << ended->describe() << "\n" << out;
    EXPECT_NE(out.find("galss.ini : disque plein"), std::string::npos) << out;
    EXPECT_EQ(out.find("Essai de connexion sur le port 2"), std::string::npos)
        << "a try on a channel not written";
    ASSERT_TRUE(fs::exists(report));
    const json written = json::parse(slurp(report));
    EXPECT_EQ(written["outcome"], "channel-not-written");
    EXPECT_EQ(written["exit_code"], 14);
    // The restore frees the default set's room before it puts each file back.
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    EXPECT_FALSE(fs::exists(stage.backup)) << "TMPSVTMP left behind";
    const auto left = stage.leftovers();
    EXPECT_TRUE(left.empty()) << "left running:\n" << describe(left);
    if (HasFailure())
        std::printf("stdout:\n%s\n%s", out.c_str(), stage.diagnostics().c_str());
}

// The PC's set cannot be saved (a backup folder another user made): refused before the
// swap, with its own code, not as a stop.
TEST(UnattendedFailure, ASetThatCannotBeSavedEndsWithSetNotSaved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user needs root to make it";
    Stage stage("unattended-not-saved");
    stage.installProgram();
    stage.installGalssSet(1, 1); // and no reader: the set would have to be replaced
    fs::create_directory(stage.backup);
    ASSERT_EQ(::chown(stage.backup.c_str(), 65534, 65534), 0);
    const FolderImage before = stage.windowsImage();
    const fs::path report = stage.root / "report.json";
    const pid_t pid = stage.startUnattended({"--report", report.string()});
    const auto ended = waitFor(pid, 60s);
    ASSERT_TRUE(ended);
    const std::string out = slurp(stage.root / "unattended.out");
    EXPECT_TRUE(ended->exited && ended->code == 15) << ended->describe() << "\n" << out;
    EXPECT_NE(out.find("MajLecteur: set-not-saved, exit code 15"), std::string::npos) << out;
    ASSERT_TRUE(fs::exists(report));
    EXPECT_EQ(json::parse(slurp(report))["outcome"], "set-not-saved");
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    EXPECT_TRUE(fs::is_empty(stage.backup));
}

// An unattended run started through `shell` (bash -c, "$0" the program, "$1" the report).
pid_t startThroughShell(Stage& stage, const std::string& shell, const std::string& name) {
    SpawnRequest request;
    request.argv = {"/bin/bash", "-c", shell, (stage.program / "MajLecteur").string(),
                    (stage.root / "report.json").string()};
    request.extraEnv = {"WINDIR=" + stage.windows.string(), "UI_BACKEND=headless",
                        "GALSS_PERIPHERIQUES=" + stage.devices.string()};
    request.stdoutFile = (stage.root / (name + ".out")).string();
    request.stderrFile = (stage.root / (name + ".err")).string();
    return spawn(request).pid;
}

// A closed ssh session or terminal (SIGHUP) stops the run as SIGTERM does.
TEST(UnattendedFailure, SighupStopsTheRunAsSigtermDoes) {
    Stage stage("unattended-hangup");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    stage.addSilentPorts(5);
    const FolderImage before = stage.windowsImage();
    const fs::path report = stage.root / "report.json";
    const pid_t pid = stage.startUnattended({"--report", report.string()});
    ASSERT_TRUE(waitForText(stage.root / "unattended.out", "Essai de connexion sur le port 2", 60s));
    ::kill(pid, SIGHUP);
    const auto ended = waitFor(pid, 60s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited && ended->code == 13) << ended->describe();
    ASSERT_TRUE(fs::exists(report)) << "no report";
    EXPECT_EQ(json::parse(slurp(report))["outcome"], "cancelled");
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    EXPECT_FALSE(fs::exists(stage.backup)) << "TMPSVTMP left behind";
    const auto left = stage.leftovers();
    EXPECT_TRUE(left.empty()) << "left running:\n" << describe(left);
}

// Standard output whose reader went away, or closed from the start: the run goes on to
// its end, with its report, and nothing it writes lands in another file.
TEST(UnattendedFailure, AClosedStandardOutputNeverEndsTheRun) {
    struct Way {
        const char* name;
        const char* shell;
    };
    for (const Way& way :
         {Way{"a pipe nobody reads", "\"$0\" --unattended --report \"$1\" | true; exit ${PIPESTATUS[0]}"},
          Way{"closed", "exec \"$0\" --unattended --report \"$1\" >&-"}}) {
        SCOPED_TRACE(way.name);
        Stage stage("unattended-no-stdout");
        stage.installProgram();
        stage.installGalssSet(1, 1);
        const FolderImage before = stage.windowsImage();
        stage.startReader({3, 2}); // found by the search: the set is replaced and comes back
        const pid_t pid = startThroughShell(stage, way.shell, "unattended");
        const auto ended = waitFor(pid, 120s);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(ended->exited && ended->code == 0)
            << ended->describe() << "\n"
            << slurp(stage.root / "unattended.err") << stage.diagnostics();
        const fs::path report = stage.root / "report.json";
        ASSERT_TRUE(fs::exists(report));
        const json written = json::parse(slurp(report));
        EXPECT_EQ(written["outcome"], "updated");
        EXPECT_EQ(differences(before, stage.windowsImage()), "");
        EXPECT_FALSE(fs::exists(stage.backup));
        stage.stopReader();
        EXPECT_EQ(stage.flash()["version"], "3.00");
    }
}

// A stop asked while the program is still starting is held until its handler is ready:
// never the bare end of a signal, always the report and the stop's code.
TEST(UnattendedFailure, AStopAtTheFirstInstantIsHonoured) {
    for (const int afterMs : {0, 1, 2, 3, 5, 7, 10, 20, 40}) {
        SCOPED_TRACE("SIGTERM after " + std::to_string(afterMs) + " ms");
        Stage stage("unattended-early-stop");
        stage.installProgram();
        stage.installGalssSet(1, 1);
        const FolderImage before = stage.windowsImage();
        const fs::path report = stage.root / "report.json";
        const pid_t pid = stage.startUnattended({"--report", report.string()});
        // From the program's first instant: the moment its own code holds SIGTERM back
        // (before that the dynamic loader runs, about a millisecond, where no program
        // can catch anything).
        const auto holdsStopsBack = [&] {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigCgt:", 0) == 0)
                    if (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1)))
                        return true;
            return false;
        };
        for (int i = 0; i < 200000 && !holdsStopsBack(); ++i)
            std::this_thread::yield();
        ASSERT_TRUE(holdsStopsBack());
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        ::kill(pid, SIGTERM);
        const auto ended = waitFor(pid, 60s);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(ended->exited && ended->code == 13) << ended->describe();
        ASSERT_TRUE(fs::exists(report)) << "no report";
        EXPECT_EQ(json::parse(slurp(report))["exit_code"], 13);
        EXPECT_EQ(differences(before, stage.windowsImage()), "");
        EXPECT_FALSE(fs::exists(stage.backup));
    }
}

// A report the tool cannot write fails the run (30), whatever the run did, and says why
// on standard error; a report that can be written gets the mode the user's umask gives.
TEST(UnattendedFailure, AReportThatCannotBeWrittenFailsTheRun) {
    Stage stage("unattended-report");
    stage.installProgram();
    fs::remove_all(stage.windows); // the quickest end: no usable Windows directory (20)
    const SmallDisk disk(stage.root / "disk");
    struct Way {
        const char* name;
        std::function<fs::path()> arrange;
    };
    std::vector<Way> ways = {
        {"a folder made at its path by another user",
         [&] {
             const fs::path report = stage.root / "taken.json";
             fs::create_directory(report);
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(report.c_str(), 65534, 65534), 0);
             }
             return report;
         }},
    };
    if (disk.mounted())
        ways.push_back({"a full disk", [&] {
                            disk.fill();
                            return stage.root / "disk" / "report.json";
                        }});
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const fs::path report = way.arrange();
        SpawnRequest request;
        request.argv = {(stage.program / "MajLecteur").string(), "--unattended", "--report", report.string()};
        request.extraEnv = {"WINDIR=" + stage.windows.string(), "UI_BACKEND=headless"};
        request.stdoutFile = (stage.root / "report.out").string();
        request.stderrFile = (stage.root / "report.err").string();
        const auto ended = waitFor(spawn(request).pid, 30s);
        ASSERT_TRUE(ended);
        const std::string out = slurp(stage.root / "report.out");
        const std::string err = slurp(stage.root / "report.err");
        EXPECT_TRUE(ended->exited && ended->code == 30) << ended->describe() << "\n" << out << err;
        EXPECT_NE(err.find("cannot write " + report.string()), std::string::npos) << err;
        EXPECT_NE(err.find("the run ended as cannot-run, exit code 20"), std::string::npos) << err;
        EXPECT_NE(out.find("MajLecteur: report-not-written, exit code 30"), std::string::npos) << out;
        for (const auto& entry : fs::directory_iterator(report.parent_path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".majlecteur-report", 0), std::string::npos)
                << "temporary report left";
        disk.makeRoom();
    }
    for (const char* mask : {"022", "027", "077"}) {
        SCOPED_TRACE(std::string("umask ") + mask);
        fs::remove(stage.root / "report.json");
        const auto ended = waitFor(
            startThroughShell(
                stage, std::string("umask ") + mask + "; exec \"$0\" --unattended --report \"$1\"", "umask"),
            30s);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(ended->exited && ended->code == 20) << ended->describe();
        struct stat st {};
        ASSERT_EQ(::stat((stage.root / "report.json").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~std::stoul(mask, nullptr, 8));
    }
}

// A system bus that accepts and never answers costs the sleep lock, said once, and
// nothing else: the update goes on to its end.
TEST(UnattendedFailure, ASystemBusThatNeverAnswersCostsOnlyTheSleepLock) {
    Stage stage("unattended-hung-bus");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    const FolderImage before = stage.windowsImage();
    stage.startReader({1, 1});
    const fs::path socketPath = stage.root / "bus.sock";
    SilentBus bus(socketPath);
    ASSERT_TRUE(bus.listening());
    SpawnRequest request;
    request.argv = {(stage.program / "MajLecteur").string(), "--unattended", "--report",
                    (stage.root / "report.json").string()};
    request.extraEnv = {"WINDIR=" + stage.windows.string(), "UI_BACKEND=headless",
                        "GALSS_PERIPHERIQUES=" + stage.devices.string(),
                        "DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()};
    request.stdoutFile = (stage.root / "bus.out").string();
    request.stderrFile = (stage.root / "bus.err").string();
    const auto ended = waitFor(spawn(request).pid, 120s);
    bus.close();
    ASSERT_TRUE(ended);
    const std::string out = slurp(stage.root / "bus.out");
    const std::string err = slurp(stage.root / "bus.err");
    EXPECT_TRUE(ended->exited && ended->code == 0) << ended->describe() << "\n" << out << err;
    const std::string warning = "Attention: la mise en veille de ce PC ne peut pas être empêchée.";
    ASSERT_NE(out.find(warning), std::string::npos) << out;
    EXPECT_EQ(out.find(warning, out.find(warning) + 1), std::string::npos) << "said more than once";
    EXPECT_NE(err.find("no inhibitor lock (system bus: no answer within a second)"), std::string::npos)
        << err;
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    stage.stopReader();
    EXPECT_EQ(stage.flash()["version"], "3.00");
}

} // namespace
} // namespace scenario
