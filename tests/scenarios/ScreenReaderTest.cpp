// A whole update driven only through AT-SPI, as a screen-reader user drives it: the tool
// headless under a session bus of its own, no automation socket, the emulated reader on
// another port than the PC's set names, so the search and its boxes come.
#include "Stage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace scenario {
namespace {

using namespace std::chrono_literals;

// The sanitizers' reports in what the tool wrote that involve the bridge: its own code,
// ATK, at-spi, GLib or D-Bus. (Reports elsewhere belong to the suites of their houses.)
std::string bridgeReports(const std::string& err) {
    std::string found;
    for (std::size_t at = err.find("Sanitizer"); at != std::string::npos;
         at = err.find("Sanitizer", at + 1)) {
        const std::size_t end = err.find("==================", at + 1);
        const std::string report = err.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (const char* part : {"accessibility", "libatk", "libatspi", "libglib", "libgobject", "libdbus"})
            if (report.find(part) != std::string::npos) {
                found += report.substr(0, 2000) + "\n";
                break;
            }
    }
    return found;
}

TEST(ScreenReader, AWholeUpdateDrivenThroughAtSpiAlone) {
    Stage stage("ScreenReader");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    const FolderImage before = stage.windowsImage();
    stage.startReader({3, 2});
    const fs::path heard = stage.root / "heard.txt";
    SpawnRequest request;
    request.argv = {DBUS_RUN_SESSION,
                    "--",
                    SCREEN_READER_SCRIPT,
                    "--tool",
                    (stage.program / "MajLecteur").string(),
                    "--heard",
                    heard.string()};
    request.extraEnv = {"WINDIR=" + stage.windows.string(), "UI_BACKEND=headless",
                        "GALSS_PERIPHERIQUES=" + stage.devices.string(), "UI_AUTOMATION="};
    request.stdoutFile = (stage.root / "reader-session.out").string();
    request.stderrFile = (stage.root / "reader-session.err").string();
    const pid_t session = spawn(request).pid;
    ASSERT_GT(session, 0);
    const auto ending = waitFor(session, 200s);
    ASSERT_TRUE(ending) << "the screen reader's session did not end";
    const std::string said = fs::exists(heard) ? slurp(heard) : std::string("(nothing heard)");
    EXPECT_TRUE(ending->exited && ending->code == 0) << ending->describe() << "\n"
                                                     << slurp(request.stderrFile) << "\n"
                                                     << said << stage.diagnostics();
    // The three boxes of a search that finds the reader, each read and answered.
    EXPECT_NE(said.find("box\tLecteur SESAM-Vitale non détecté:"), std::string::npos) << said;
    EXPECT_NE(said.find("box\tFin de la procédure de mise à jour"), std::string::npos) << said;
    EXPECT_NE(said.find("box\tConfiguration PC"), std::string::npos) << said;
    EXPECT_EQ(bridgeReports(slurp(request.stderrFile)), "");
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    stage.stopReader();
    EXPECT_EQ(stage.flash().at("version"), "3.00");
    if (::testing::Test::HasFailure() || std::getenv("SCENARIO_KEEP"))
        std::printf("heard:\n%s\n", said.c_str());
}

// Where no screen reader is to be served, the tool never comes on the bus: turned off by
// NO_AT_BRIDGE=1, as the desktop's toolkits are, and in the unattended mode.
TEST(ScreenReader, TurnedOffOrUnattendedTheToolStaysOffTheBus) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"NO_AT_BRIDGE=1", {"NO_AT_BRIDGE=1"}, {}},
        {"unattended", {}, {"--unattended"}},
    };
    for (const Case& c : cases) {
        Stage stage(std::string("ScreenReaderOff") + (c.args.empty() ? "Env" : "Unattended"));
        stage.installProgram();
        stage.installGalssSet(1, 1);
        SpawnRequest request;
        request.argv = {
            DBUS_RUN_SESSION, "--", SCREEN_READER_SCRIPT, "--tool", (stage.program / "MajLecteur").string(),
            "--absent",       "--"};
        request.argv.insert(request.argv.end(), c.args.begin(), c.args.end());
        request.extraEnv = {"WINDIR=" + stage.windows.string(), "UI_BACKEND=headless",
                            "GALSS_PERIPHERIQUES=" + stage.devices.string(), "UI_AUTOMATION="};
        request.extraEnv.insert(request.extraEnv.end(), c.env.begin(), c.env.end());
        request.stderrFile = (stage.root / "reader-session.err").string();
        const pid_t session = spawn(request).pid;
        ASSERT_GT(session, 0);
        const auto ending = waitFor(session, 60s);
        ASSERT_TRUE(ending) << c.what;
        EXPECT_TRUE(ending->exited && ending->code == 0) << c.what << ": " << slurp(request.stderrFile);
    }
}

// Orca itself, headless (an X server of its own, its debug output for ears): the window is
// spoken as it opens, however late the tool comes on the registry's desktop, and so is the
// box that "Retour à la version 2.10" opens, its title and its text.
TEST(ScreenReader, OrcaSpeaksTheWindowAndTheTextOfABox) {
    if (std::string(ORCA).empty() || std::string(XVFB_RUN).empty())
        GTEST_SKIP() << "orca or xvfb-run is not installed";
    Stage stage("OrcaHearsABox");
    stage.installProgram();
    stage.installGalssSet(1, 1);
    const fs::path debug = stage.root / "orca-debug.out";
    SpawnRequest request;
    request.argv = {DBUS_RUN_SESSION,
                    "--",
                    XVFB_RUN,
                    "-a",
                    ORCA_HEARS_A_BOX,
                    debug.string(),
                    (stage.program / "MajLecteur").string()};
    request.extraEnv = {"WINDIR=" + stage.windows.string(), "UI_BACKEND=headless",
                        "GALSS_PERIPHERIQUES=" + stage.devices.string(),
                        "UI_AUTOMATION=", "HOME=" + stage.root.string()};
    request.stderrFile = (stage.root / "orca-session.err").string();
    const pid_t session = spawn(request).pid;
    ASSERT_GT(session, 0);
    const auto ending = waitFor(session, 90s);
    ASSERT_TRUE(ending) << "the session with Orca did not end";
    EXPECT_TRUE(ending->exited && ending->code == 0) << slurp(request.stderrFile);
    std::string spoken;
    std::istringstream lines(fs::exists(debug) ? slurp(debug) : std::string());
    for (std::string line; std::getline(lines, line);)
        if (line.find("SPEECH OUTPUT:") != std::string::npos)
            spoken += line + "\n";
    EXPECT_NE(spoken.find("Mise à jour du logiciel lecteur en v3.00 dialog"), std::string::npos) << spoken;
    EXPECT_NE(spoken.find("Avertissement:"), std::string::npos) << spoken;
    EXPECT_NE(spoken.find("annulez-la d'abord avec la touche"), std::string::npos) << spoken;
    if (::testing::Test::HasFailure() || std::getenv("SCENARIO_KEEP"))
        std::printf("Orca said:\n%s\n", spoken.c_str());
}

} // namespace
} // namespace scenario
