// The two Debian packages, made by cpack from this build, installed into a throw-away
// root with dpkg, and the tool run from there against the installed reader side.
#include "Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace scenario {
namespace {

using namespace std::chrono_literals;

// Builds the packages in a temporary folder, installs them into a root below it, then exercises
// what was installed. Shell steps go through run, which gives the exit code, or -1 when the
// command did not exit normally; their output goes to log files that failed checks print. Later
// steps rely on earlier ones: the tool, the probe and the README commands all use the installed
// root, so the steps they cannot do without are ASSERTs, which end the test.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and shell characters literal; the path itself must not contain a
// single quote.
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
          "usr/share/applications/majlecteur.desktop", "usr/share/icons/hicolor/16x16/apps/majlecteur.png",
          "usr/share/icons/hicolor/32x32/apps/majlecteur.png",
          "usr/share/icons/hicolor/48x48/apps/majlecteur.png",
          "usr/share/icons/hicolor/256x256/apps/majlecteur.png", "usr/share/doc/majlecteur/copyright",
          "usr/share/doc/vorlan-galss/copyright", "usr/share/man/man1/MajLecteur.1.gz",
          "opt/vorlan-galss/windows/galsvw32.exe", "opt/vorlan-galss/windows/atlw32.dll",
          "opt/vorlan-galss/bin/reader-emulator", "opt/vorlan-galss/bin/galss-ports",
          "usr/share/man/man1/galss-ports.1.gz", "usr/share/man/man1/atlw32-probe.1.gz"})
        EXPECT_TRUE(fs::exists(root / file)) << file;
    EXPECT_EQ(fs::read_symlink(root / "usr/bin/MajLecteur"), "/opt/majlecteur/MajLecteur");
    EXPECT_EQ(fs::read_symlink(root / "usr/bin/galss-ports"), "/opt/vorlan-galss/bin/galss-ports");
    EXPECT_EQ(fs::read_symlink(root / "usr/bin/atlw32-probe"), "/opt/vorlan-galss/bin/atlw32-probe");

    // --version says the packages' version, --help the usage; both end with 0 and no display.
    const std::string version =
        debs[0].substr(debs[0].find('_') + 1, debs[0].rfind('_') - debs[0].find('_') - 1);
    const std::string tool = quoted(root / "opt/majlecteur/MajLecteur");
    ASSERT_EQ(run("env -u DISPLAY -u WAYLAND_DISPLAY " + tool + " --version > " +
                  quoted(work / "version.out") + " 2>&1"),
              0)
        << slurp(work / "version.out");
    EXPECT_EQ(slurp(work / "version.out"), "MajLecteur " + version + "\n");
    ASSERT_EQ(
        run("env -u DISPLAY -u WAYLAND_DISPLAY " + tool + " --help > " + quoted(work / "help.out") + " 2>&1"),
        0);
    EXPECT_EQ(slurp(work / "help.out").rfind("usage: MajLecteur", 0), 0u) << slurp(work / "help.out");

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
    // Each package's changelog opens with an entry of the packages' version.
    for (const char* package : {"majlecteur", "vorlan-galss"}) {
        const fs::path changelog = work / (std::string(package) + ".changelog");
        ASSERT_EQ(run("gzip -dc " + quoted(root / "usr/share/doc" / package / "changelog.gz") + " > " +
                      quoted(changelog)),
                  0);
        const std::string entry = slurp(changelog);
        EXPECT_EQ(entry.rfind(std::string(package) + " (" + version + ") ", 0), 0u) << entry;
    }
    // The man page names the settings of the program.
    ASSERT_EQ(run("gzip -dc " + quoted(root / "usr/share/man/man1/MajLecteur.1.gz") + " > " +
                  quoted(work / "MajLecteur.1")),
              0);
    const std::string manPage = slurp(work / "MajLecteur.1");
    for (const char* setting : {"WINDIR", "UI_BACKEND", "UI_AUTOMATION"})
        EXPECT_NE(manPage.find(setting), std::string::npos) << setting;
    // Each program on PATH has its man page, whose SEE ALSO names only programs on PATH.
    for (const char* program : {"MajLecteur", "galss-ports", "atlw32-probe"}) {
        SCOPED_TRACE(program);
        const fs::path text = work / (std::string(program) + ".man");
        ASSERT_EQ(run("gzip -dc " + quoted(root / "usr/share/man/man1" / (std::string(program) + ".1.gz")) +
                      " > " + quoted(text)),
                  0);
        const std::string page = slurp(text);
        // Its header names the package's version, as the changelog's last entry does.
        const std::string source = std::string(program) == "MajLecteur" ? "MajLecteur " : "vorlan-galss ";
        EXPECT_NE(page.substr(0, page.find('\n')).find("\"" + source + version + "\""), std::string::npos)
            << page.substr(0, page.find('\n'));
        const auto seeAlso = page.find(".SH SEE ALSO\n");
        ASSERT_NE(seeAlso, std::string::npos);
        std::istringstream lines(page.substr(seeAlso + 13));
        int named = 0;
        for (std::string line; std::getline(lines, line) && line.rfind(".SH", 0) != 0;) {
            if (line.rfind(".BR ", 0) != 0)
                continue;
            std::string name = line.substr(4, line.find(' ', 4) - 4);
            for (std::size_t at; (at = name.find("\\-")) != std::string::npos;)
                name.replace(at, 2, "-");
            EXPECT_TRUE(fs::is_symlink(root / "usr/bin" / name)) << name << " is not installed";
            ++named;
        }
        EXPECT_GT(named, 0);
    }

    // lintian, pedantic and with information, has nothing to say but that the programs keep
    // their compilers' .comment sections; and, of a build that is not the release build
    // (the sanitizers'), that it is not hardened.
    const int lintianStatus = run("lintian --pedantic -I " + quoted(out / debs[0]) + " " +
                                  quoted(out / debs[1]) + " > " + quoted(work / "lintian.log") + " 2>&1");
    const std::string lintian = slurp(work / "lintian.log");
    EXPECT_EQ(lintianStatus, 0) << lintian;
    std::istringstream tags(lintian);
    for (std::string line; std::getline(tags, line);) {
        if (line.size() < 3 || line[1] != ':' || line[0] == 'N')
            continue; // not a tag: lintian's own notes
        const bool info = line.rfind("I: ", 0) == 0;
        const bool sectionInfo =
            info && line.find(": binary-has-unneeded-section .comment ") != std::string::npos;
        // (Its code differs, so an override written for the release build may go unused.)
        const bool notHardened = !PACKAGE_HARDENED && info &&
                                 (line.find(": hardening-no-") != std::string::npos ||
                                  line.find(": unused-override ") != std::string::npos);
        EXPECT_TRUE(sectionInfo || notHardened) << line;
    }

    // The installed probe finds the library in the Windows directory, as the tool does.
    {
        Stage stage("probe", {root / "opt/majlecteur", root / "opt/vorlan-galss/windows",
                              root / "opt/vorlan-galss/windows/atlw32.dll",
                              root / "opt/vorlan-galss/bin/reader-emulator"});
        stage.installGalssSet(1, 2);
        stage.startReader({1, 2});
        const fs::path probeOut = work / "probe.out";
        const int status = run(
            "cd / && WINDIR=" + quoted(stage.windows) + " GALSS_PERIPHERIQUES=" + quoted(stage.devices) +
            " " + quoted(root / "opt/vorlan-galss/bin/atlw32-probe") + " > " + quoted(probeOut) + " 2>&1");
        EXPECT_EQ(status, 0) << slurp(probeOut);
        EXPECT_EQ(slurp(probeOut).rfind("probe: 0x0000", 0), 0u) << slurp(probeOut);
        stage.stopReader();
    }

    // The README's step 2, as written, makes the default Windows directory in a home
    // that has no ~/.local/share yet.
    const std::string readme = slurp(fs::path(PROJECT_SOURCE_DIR) / "README.md");
    const auto step2 = readme.find("2. Make a Windows directory");
    const auto step3 = readme.find("\n3. ", step2);
    ASSERT_NE(step2, std::string::npos);
    ASSERT_NE(step3, std::string::npos);
    std::string commands;
    std::istringstream lines(readme.substr(step2, step3 - step2));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("        ", 0) == 0)
            commands += line.substr(8) + "\n";
    ASSERT_FALSE(commands.empty());
    // The packages' files lie under the throw-away root.
    for (std::size_t at = commands.find(" /opt/"); at != std::string::npos;
         at = commands.find(" /opt/", at + 1))
        commands.replace(at + 1, 0, root.string());
    const fs::path home = work / "home";
    fs::create_directories(home);
    std::ofstream(work / "step2.sh") << "set -e\n" << commands;
    EXPECT_EQ(run("HOME=" + quoted(home) + " bash " + quoted(work / "step2.sh") + " > " +
                  quoted(work / "step2.log") + " 2>&1"),
              0)
        << commands << slurp(work / "step2.log");
    for (const char* file : {"galss.ini", "galsvw32.exe", "atlw32.dll"})
        EXPECT_TRUE(fs::exists(home / ".local/share/windows" / file)) << file << " after\n" << commands;

    if (!HasFailure())
        fs::remove_all(work);
}

} // namespace
} // namespace scenario
