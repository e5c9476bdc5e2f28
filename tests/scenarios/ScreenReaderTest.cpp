// A whole update driven only through AT-SPI, as a screen-reader user drives it: the tool
// headless under a session bus of its own, no automation socket, the emulated reader on
// another port than the PC's set names, so the search and its boxes come.
#include "Stage.h"

#include <gtest/gtest.h>

namespace scenario {
namespace {

using namespace std::chrono_literals;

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
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    stage.stopReader();
    EXPECT_EQ(stage.flash().at("version"), "3.00");
    if (::testing::Test::HasFailure() || std::getenv("SCENARIO_KEEP"))
        std::printf("heard:\n%s\n", said.c_str());
}

} // namespace
} // namespace scenario
