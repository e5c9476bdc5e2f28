// One real window on a private X server: the sample dialog runs with the SDL display,
// the X server's own mouse clicks its button, and uiauto reads, answers and closes it
// from outside, as a support person would from a shell.
#include "XvfbSession.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::testing::XvfbSession;

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_x.available())
            GTEST_SKIP() << m_x.why();
        // A folder of this run's own: runs at the same time never share a socket or a picture.
        std::string pattern = ::testing::TempDir() + "uiauto-real-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        m_dir = pattern;
        m_socket = (m_dir / "ui.sock").string();
        ::setenv("UI_BACKEND", "sdl", 1);
        ::setenv("UI_AUTOMATION", m_socket.c_str(), 1);
        char* argv[] = {const_cast<char*>(SAMPLE_PROGRAM), nullptr};
        ASSERT_EQ(::posix_spawn(&m_sample, SAMPLE_PROGRAM, nullptr, nullptr, argv, environ), 0);
        ::unsetenv("UI_BACKEND");
        ::unsetenv("UI_AUTOMATION");
    }
    void TearDown() override {
        if (m_sample > 0) {
            ::kill(m_sample, SIGKILL);
            ::waitpid(m_sample, nullptr, 0);
        }
        if (m_dir.empty())
            return;
        // The pictures show what went wrong; kept when something did.
        if (HasFailure())
            std::printf("pictures of this run: %s\n", m_dir.c_str());
        else
            fs::remove_all(m_dir);
    }

    // uiauto's exit code; its output in `out`.
    int uiauto(std::vector<std::string> words, std::string* out = nullptr) {
        words.insert(words.begin(), {UIAUTO_PROGRAM, m_socket});
        return m_x.run(words, out);
    }
    // Asks until the answer holds `expected` or ten seconds pass.
    std::string awaitAnswer(const std::vector<std::string>& words, const std::string& expected) {
        std::string out;
        for (int i = 0; i < 200; ++i) {
            if (uiauto(words, &out) == 0 && out.find(expected) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return out;
    }
    std::string value(const std::string& reply, const std::string& key) {
        auto at = reply.find(key + "=");
        return at == std::string::npos
                   ? ""
                   : reply.substr(at + key.size() + 1, reply.find('\n', at) - at - key.size() - 1);
    }

    XvfbSession m_x;
    fs::path m_dir;
    std::string m_socket;
    pid_t m_sample = -1;
};

TEST_F(RealWindow, ClickedThroughTheXServerAndDrivenByUiauto) {
    std::string windows = awaitAnswer({"windows"}, "Exemple à piloter");
    ASSERT_NE(windows.find("title=Exemple à piloter"), std::string::npos) << windows;

    // Where the button lies on screen: the native window's origin plus its place inside.
    const auto window = m_x.findWindow("Exemple");
    ASSERT_TRUE(window) << "the sample's window is not on the X screen";
    int originX = window->x, originY = window->y;
    std::string button;
    ASSERT_EQ(uiauto({"get", "100"}, &button), 0);
    int l, t, r, b;
    ASSERT_EQ(std::sscanf(value(button, "rect").c_str(), "%d,%d,%d,%d", &l, &t, &r, &b), 4) << button;
    std::string x = std::to_string(originX + (l + r) / 2), y = std::to_string(originY + (t + b) / 2);

    ASSERT_EQ(m_x.run({"xdotool", "mousemove", "--sync", x, y, "click", "1"}), 0);
    EXPECT_EQ(value(awaitAnswer({"get", "101"}, "clics: 1"), "text"), "clics: 1");
    m_x.screenshot((m_dir / "window.png").string());

    // The question box, from outside: open, read, picture, answer.
    ASSERT_EQ(uiauto({"click", "102"}), 0);
    std::string box;
    ASSERT_EQ(uiauto({"wait-box", "5"}, &box), 0);
    EXPECT_EQ(value(box, "text"), "Continuer ?\\nLa suite est à vous.");
    EXPECT_EQ(value(box, "icon"), "question");
    EXPECT_EQ(value(box, "buttons"), "YES,NO");
    // On screen, the box stands above the window it disables.
    // The display shows it a moment after the program made it.
    std::string boxId, topmost;
    for (int i = 0; i < 100 && (boxId.empty() || topmost != boxId); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_x.run({"xdotool", "search", "--onlyvisible", "--name", "uiauto_sample"}, &boxId);
        boxId = boxId.substr(0, boxId.find('\n'));
        topmost = m_x.topmostWindow();
    }
    EXPECT_FALSE(boxId.empty());
    EXPECT_EQ(topmost, boxId);
    std::string shot = (m_dir / "box.png").string();
    EXPECT_EQ(uiauto({"shot", shot, "box"}), 0);
    EXPECT_GT(fs::file_size(shot), 100u);
    m_x.screenshot((m_dir / "screen-box.png").string());
    ASSERT_EQ(uiauto({"answer", "YES"}), 0);
    EXPECT_NE(awaitAnswer({"log"}, "Réponse: oui").find("Prêt.\r\nClic 1\r\nRéponse: oui\r\n"),
              std::string::npos);
    EXPECT_NE(uiauto({"box"}), 0);

    // Esc ends the dialog; the program's exit code is its count of clicks.
    ASSERT_EQ(uiauto({"key", "Esc"}), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(m_sample, &status, 0), m_sample);
    m_sample = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(m_socket));
}

// The same under a window manager (openbox): a click on the window its box disables
// makes the manager activate that window; the activation passes to the box, which comes
// forward and keeps the keyboard, so Return answers it.
class RealWindowManaged : public RealWindow {
protected:
    void SetUp() override {
        if (!m_x.available())
            GTEST_SKIP() << m_x.why();
        if (!m_x.startWindowManager())
            GTEST_SKIP() << m_x.why();
        RealWindow::SetUp();
    }
    // Whether the box has the keyboard and stands above every other managed window.
    bool boxActive(const std::string& boxId) {
        const auto stacking = m_x.managedStacking();
        return m_x.focusWindow() == boxId && !stacking.empty() && stacking.back() == boxId;
    }
};

TEST_F(RealWindowManaged, AClickOnTheWindowABoxDisablesLeavesTheKeyboardWithTheBox) {
    ASSERT_NE(awaitAnswer({"windows"}, "Exemple à piloter").find("title=Exemple à piloter"),
              std::string::npos);
    const auto window = m_x.findWindow("Exemple");
    ASSERT_TRUE(window) << "the sample's window is not on the X screen";
    ASSERT_EQ(uiauto({"click", "102"}), 0);
    std::string box;
    ASSERT_EQ(uiauto({"wait-box", "5"}, &box), 0);
    const auto boxPlace = m_x.findWindow("uiauto_sample");
    ASSERT_TRUE(boxPlace) << "the box is not on the X screen";
    for (int i = 0; i < 100 && !boxActive(boxPlace->id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(boxActive(boxPlace->id)) << "the new box is not the active window";

    // A point of the window that the box does not cover.
    int x = window->x + 4, y = window->y + 4;
    if (x >= boxPlace->x && x < boxPlace->x + boxPlace->width && y >= boxPlace->y &&
        y < boxPlace->y + boxPlace->height)
        y = window->y + window->height - 4;
    ASSERT_EQ(m_x.run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}),
              0);
    // The manager acts on the click on its own time: let it, then look.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 100 && !boxActive(boxPlace->id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_x.screenshot((m_dir / "after-click.png").string());
    EXPECT_EQ(m_x.focusWindow(), boxPlace->id) << "the keyboard went to the disabled window";
    const auto stacking = m_x.managedStacking();
    EXPECT_FALSE(stacking.empty() || stacking.back() != boxPlace->id) << "the box is not in front";

    ASSERT_EQ(m_x.run({"xdotool", "key", "Return"}), 0);
    EXPECT_NE(awaitAnswer({"log"}, "Réponse: oui").find("Prêt.\r\nRéponse: oui\r\n"), std::string::npos)
        << "Return did not reach the box";
    EXPECT_NE(uiauto({"box"}), 0);
}

} // namespace
