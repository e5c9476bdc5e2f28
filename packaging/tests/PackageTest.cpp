// The two Debian packages, made by cpack from this build, installed into a throw-away
// root with dpkg, and the tool run from there against the installed reader side.
#include "Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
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

TEST(Package, InstallsIntoAFreshRootAndRuns) {
    std::string pattern = (fs::temp_directory_path() / "pkg-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path work = pattern;
    const fs::path out = work / "out", root = work / "root";
    fs::create_directories(out);
    ASSERT_EQ(run("cpack --config " + quoted(fs::path(PACKAGE_BUILD_DIR) / "CPackConfig.cmake") + " -B " +
                  quoted(out) + " > " + quoted(work / "cpack.log") + " 2>&1"),
              0)
        << slurp(work / "cpack.log");
    std::vector<std::string> debs;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb")
            debs.push_back(entry.path().filename().string());
    std::sort(debs.begin(), debs.end());
    ASSERT_EQ(debs.size(), 2u) << ::testing::PrintToString(debs);
    EXPECT_EQ(debs[0].rfind("majlecteur_", 0), 0u);
    EXPECT_EQ(debs[1].rfind("vorlan-galss_", 0), 0u);

    // A root of its own with an empty package database: dpkg records both packages there
    // and would refuse files that two packages both claim.
    fs::create_directories(root / "var/lib/dpkg/info");
    fs::create_directories(root / "var/lib/dpkg/updates");
    for (const char* file : {"var/lib/dpkg/status", "var/lib/dpkg/available"})
        std::ofstream(root / file).flush();
    ASSERT_EQ(run("dpkg --root=" + quoted(root) +
                  " --force-depends --force-script-chrootless --log=/dev/null -i " + quoted(out / debs[0]) +
                  " " + quoted(out / debs[1]) + " > " + quoted(work / "dpkg.log") + " 2>&1"),
              0)
        << slurp(work / "dpkg.log");
    for (const char* file :
         {"opt/majlecteur/MajLecteur", "opt/majlecteur/KOTA0301.TRS", "opt/majlecteur/defaultgalss/galss.ini",
          "usr/share/applications/majlecteur.desktop", "usr/share/icons/hicolor/32x32/apps/majlecteur.png",
          "usr/share/man/man1/MajLecteur.1.gz", "opt/vorlan-galss/windows/galsvw32.exe",
          "opt/vorlan-galss/windows/atlw32.dll", "opt/vorlan-galss/bin/reader-emulator"})
        EXPECT_TRUE(fs::exists(root / file)) << file;
    EXPECT_EQ(fs::read_symlink(root / "usr/bin/MajLecteur"), "/opt/majlecteur/MajLecteur");

    {
        Stage stage("package", {root / "opt/majlecteur", root / "opt/vorlan-galss/windows",
                                root / "opt/vorlan-galss/windows/atlw32.dll",
                                root / "opt/vorlan-galss/bin/reader-emulator"});
        stage.useProgramInPlace();
        stage.installGalssSet(2, 1); // the reader is on port 1 at 19200
        const FolderImage before = stage.windowsImage();
        stage.startReader({1, 2});
        stage.startTool();
        ASSERT_TRUE(stage.op().click(kStart));
        const Outcome outcome = stage.playToEnd(answerOk);
        EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();
        ASSERT_FALSE(outcome.boxes.empty());
        EXPECT_EQ(outcome.boxes.back().title, "Configuration PC");
        EXPECT_EQ(differences(before, stage.windowsImage()), "");
        stage.stopReader();
        EXPECT_EQ(stage.flash()["version"], "3.00");
        if (HasFailure())
            std::printf("%s\n%s", outcome.log.c_str(), stage.diagnostics().c_str());
    }
    if (!HasFailure())
        fs::remove_all(work);
}

} // namespace
} // namespace scenario
