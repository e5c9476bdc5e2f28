// MajLecteur --unattended where the PC fails it: a disk that fills during the search, a
// set that cannot be saved, a report that cannot be written. Each ends with its own code,
// the PC's set as it began.
#include "Stage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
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

} // namespace
} // namespace scenario
