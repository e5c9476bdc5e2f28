// uiauto driving a dialog that runs headless in this process: every request is
// carried out on the window thread while it sits in the dialog's or a box's loop.
#include "SampleDialog.h"

#include "automation/remote/RemoteAutomation.h"
#include "backend/HeadlessBackend.h"
#include "testing/HelperProgram.h"
#include "window/Display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Outcome = platform::testing::ProgramOutcome;
using platform::testing::fileText;

// Gives each test its own folder, socket path and headless backend, and the means to run the real
// uiauto program against them.
class HeadlessDrive : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of this run's own, even beside a run in another PID namespace.
        std::string pattern = ::testing::TempDir() + "uiauto-headless-XXXXXX";
        // mkdtemp replaces the X's in the string itself, so it needs a writable buffer. m_dir is
        // set only after it succeeds; TearDown takes an empty m_dir to mean that there is nothing
        // to delete.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_socket = (m_dir / "ui.sock").string();
        platform::installBackend(std::make_unique<platform::HeadlessBackend>());
    }
    void TearDown() override {
        platform::installBackend(nullptr);
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

    // Runs uiauto from a driver thread; its output goes to files of this thread's own.
    Outcome uiauto(std::vector<std::string> words) {
        // Numbers the runs, so that each has its own output name (`run0`, `run1` and so on). It is
        // atomic because the helper may be called from any thread.
        static std::atomic<int> serial{0};
        std::string tag = std::to_string(serial++);
        words.insert(words.begin(), {UIAUTO_PROGRAM, m_socket});
        platform::testing::ProgramOptions options;
        options.noInput = false;
        return platform::testing::runProgram(words, (m_dir / ("run" + tag)).string(), options);
    }

    // Asks until the answer holds `expected` or ten seconds pass.
    std::string awaitAnswer(const std::vector<std::string>& words, const std::string& expected) {
        Outcome outcome;
        // 200 rounds with a pause of 50 ms make the ten seconds; the time the uiauto runs take
        // comes on top. When time runs out the last output is returned as it is, so the caller's
        // check fails and can show it.
        for (int i = 0; i < 200; ++i) {
            outcome = uiauto(words);
            if (outcome.code == 0 && outcome.out.find(expected) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return outcome.out;
    }

    fs::path m_dir;
    std::string m_socket;
};

TEST_F(HeadlessDrive, EveryCommandRunsOnTheWindowThreadWhileItsLoopsRun) {
    auto started = platform::remote::RemoteAutomation::start(m_socket);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::remote::RemoteAutomation>>(started))
        << std::get<std::string>(started);

    // Filled by the driver thread alone and read after join, so it needs no lock. Failures are
    // collected instead of ending the driver, which must get as far as the Esc that closes the
    // dialog.
    std::vector<std::string> problems;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok)
            problems.push_back(what);
    };
    // The dialog blocks the thread that runs it, so the requests have to come from a second one.
    // The driver starts before the dialog exists; its first step polls until the window's title
    // turns up.
    std::thread driver([&] {
        std::string windows = awaitAnswer({"windows"}, "Exemple à piloter");
        check(windows.find("owner=-\tmodal=no\tenabled=yes") != std::string::npos, "windows: " + windows);
        Outcome none = uiauto({"box"});
        check(none.code == 1 && none.err == "uiauto: no message box is open\n",
              "box without one: " + none.err);
        Outcome missing = uiauto({"get", "999"});
        check(missing.code == 1 && missing.err == "uiauto: the main window has no control 999\n",
              "missing control: " + missing.err);

        check(uiauto({"click", "100"}).code == 0, "click 100");
        // Polls for the new counter text instead of expecting it right after the click command
        // returns.
        check(awaitAnswer({"get", "101"}, "clics: 1").find("text=clics: 1\n") != std::string::npos,
              "counter");

        // The box's own loop runs while the driver waits for it, then answers it.
        check(uiauto({"click", "102"}).code == 0, "click 102");
        Outcome box = uiauto({"wait-box", "10"});
        check(box.code == 0 &&
                  box.out.find("icon=question\nbuttons=YES,NO\ndefault=YES\n") != std::string::npos,
              "wait-box: " + box.out + box.err);
        // While the box is open the list must show both a disabled window and a modal one.
        std::string main = uiauto({"windows"}).out;
        check(main.find("enabled=no") != std::string::npos && main.find("modal=yes") != std::string::npos,
              "windows with a box: " + main);
        // Must be refused with code 1. The exact log text further down confirms that the click had
        // no effect, as it holds no second `Clic` line.
        Outcome blocked = uiauto({"click", "100"});
        check(blocked.code == 1, "click behind a box: " + blocked.err);
        std::string shot = (m_dir / "box.png").string();
        check(uiauto({"shot", shot, "box"}).code == 0 && fileText(shot).starts_with("\x89PNG"), "shot box");
        check(uiauto({"answer", "no"}).code == 0, "answer no");
        // The dialog writes this line only after its MessageBox call has returned, hence the
        // polling. The whole text is then compared, so an extra or missing entry fails too.
        std::string log = awaitAnswer({"log"}, "Réponse: non");
        check(log == "Prêt.\r\nClic 1\r\nRéponse: non\r\n", "log: " + log);
        // With the box answered, a short wait must run out and come back as an error from the
        // program (code 1), not as a lost connection (code 3).
        Outcome late = uiauto({"wait-box", "0.3"});
        check(late.code == 1 && late.err == "uiauto: no message box opened within 0.3 s\n",
              "late: " + late.err);

        // Ends the dialog's loop. Without it runSampleDialog wouldn't return and the join after it
        // would never be reached.
        check(uiauto({"key", "Esc"}).code == 0, "key Esc");
    });
    // The test's own thread is the window thread: it stays in this call until the driver sends
    // Esc, then gets the click count.
    int clicks = runSampleDialog();
    driver.join();
    EXPECT_EQ(clicks, 1);
    for (const auto& p : problems)
        ADD_FAILURE() << p;
}

// An unset variable and an empty one must both give no listener. The variable is unset again at
// the end so that it doesn't reach later tests in this process.
TEST_F(HeadlessDrive, NothingListensWithoutTheVariable) {
    ::unsetenv("UI_AUTOMATION");
    EXPECT_EQ(platform::remote::RemoteAutomation::startFromEnvironment(), nullptr);
    ::setenv("UI_AUTOMATION", "", 1);
    EXPECT_EQ(platform::remote::RemoteAutomation::startFromEnvironment(), nullptr);
    ::unsetenv("UI_AUTOMATION");
}

} // namespace
