// Clear words when the set-up is wrong, before anything is touched: no display and no
// backend asked for; a Windows directory that is missing or not a folder.
#include "Stage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace scenario {
namespace {

using namespace std::chrono_literals;

int lineCount(const std::string& text) {
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

TEST(SetupRefusal, NoDisplayAndNoBackendEndsWithOneLine) {
    Stage stage("nodisplay");
    stage.installProgram();
    SpawnRequest request;
    request.argv = {"/usr/bin/env",
                    "-u",
                    "DISPLAY",
                    "-u",
                    "WAYLAND_DISPLAY",
                    "-u",
                    "UI_BACKEND",
                    "WINDIR=" + stage.windows.string(),
                    (stage.program / "MajLecteur").string()};
    request.stdoutFile = (stage.root / "tool.out").string();
    request.stderrFile = (stage.root / "tool.err").string();
    const pid_t pid = spawn(request).pid;
    const auto ending = waitFor(pid, 20s);
    ASSERT_TRUE(ending) << "the tool ran on without a display";
    EXPECT_TRUE(ending->exited && ending->code != 0) << ending->describe();
    const std::string said = slurp(stage.root / "tool.err");
    EXPECT_EQ(lineCount(said), 1) << said;
    EXPECT_NE(said.find("no display found"), std::string::npos) << said;
    EXPECT_NE(said.find("UI_BACKEND=headless"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(stage.windows));
}

// WINDIR names a folder that is not there, or a file: a box naming it, standard error
// saying the same, no port tried, and nothing made in its place.
TEST(SetupRefusal, WindowsDirectoryMissingOrNotAFolder) {
    for (const bool asFile : {false, true}) {
        SCOPED_TRACE(asFile ? "a file" : "missing");
        Stage stage(asFile ? "windirfile" : "nowindir");
        stage.installProgram();
        fs::remove_all(stage.windows);
        if (asFile)
            std::ofstream(stage.windows) << "not a folder";
        stage.startTool();
        ASSERT_TRUE(stage.op().click(kStart));
        const auto box = stage.op().waitBox(10);
        ASSERT_TRUE(box);
        EXPECT_NE(box->text.find("\"" + stage.windows.string() + "\""), std::string::npos) << box->text;
        EXPECT_NE(box->text.find(asFile ? "n'est pas un répertoire" : "n'existe pas"), std::string::npos)
            << box->text;
        stage.op().answer("OK");
        for (int i = 0; i < 50 && slurp(stage.root / "tool.err").empty(); ++i)
            std::this_thread::sleep_for(20ms);
        EXPECT_NE(slurp(stage.root / "tool.err").find(asFile ? "n'est pas un répertoire" : "n'existe pas"),
                  std::string::npos);
        // Idle again, nothing tried, nothing made.
        EXPECT_EQ(stage.op().text(kLog).find("Essai"), std::string::npos);
        EXPECT_EQ(fs::exists(stage.windows), asFile);
        if (asFile) {
            EXPECT_EQ(slurp(stage.windows), "not a folder");
        }
        ASSERT_TRUE(stage.op().clickWhenIdle(kQuit)); // once the answered box has gone
        ASSERT_TRUE(stage.op().waitBox(10));
        stage.op().answer("YES");
        const auto ending = waitFor(stage.toolPid(), 10s);
        ASSERT_TRUE(ending);
        EXPECT_TRUE(ending->exited && ending->code == 0) << ending->describe();
        EXPECT_EQ(fs::exists(stage.windows), asFile);
    }
}

} // namespace
} // namespace scenario
