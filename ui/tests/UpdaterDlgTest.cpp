// The main dialog on its own, headless: how it opens, its small operations, and the
// window manager's close button. Screenshots of the idle window land in the build.
#include "ui/UpdaterDlg.h"

#include "FakeReaderLibrary.h"
#include "ToolFixture.h"
#include "automation/Automation.h"
#include "window/Screenshot.h"
#include "window/ThreadCalls.h"
#include "window/tests/TextFit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tooltest;

namespace {

class UpdaterDlgTest : public TempWindowsTest {
protected:
    void SetUp() override {
        setenv("UI_BACKEND", "headless", 1);
        TempWindowsTest::SetUp();
        m_clock = std::make_shared<platform::ManualClock>();
        m_scoped = std::make_unique<platform::ScopedClock>(m_clock);
    }
    void TearDown() override {
        m_scoped.reset();
        TempWindowsTest::TearDown();
    }
    // Runs `body` inside the open dialog's modal loop, then cancels the dialog.
    void WithDialog(const std::function<void(CUpdaterDlg&)>& body, bool mainWindow = true) {
        CUpdaterDlg dialog;
        AfxGetApp()->m_pMainWnd = mainWindow ? &dialog : nullptr;
        // Handed over once the dialog has opened and its own loop runs: a call that finds
        // the dialog still opening tries again at the next look at the queue.
        std::function<void()> start = [&] {
            if (!dialog.m_btnStart.GetSafeHwnd() || !dialog.IsWindowVisible()) {
                platform::callOnWindowThread(nullptr, start);
                return;
            }
            body(dialog);
            dialog.EndDialog(IDCANCEL);
        };
        platform::callOnWindowThread(nullptr, start);
        dialog.DoModal();
        AfxGetApp()->m_pMainWnd = nullptr;
    }
    std::string Text(CUpdaterDlg& dialog, int id) {
        return platform::automation::text(dialog.GetDlgItem(id)->GetSafeHwnd());
    }
    // The start button as the operator sees it: its pixels in the dialog's picture.
    std::vector<platform::draw::Pixel> StartButtonFace(CUpdaterDlg& dialog) {
        const HWND button = dialog.m_btnStart.GetSafeHwnd();
        RECT area;
        ::GetWindowRect(button, &area);
        POINT corner{area.left, area.top};
        ::ScreenToClient(dialog.GetSafeHwnd(), &corner);
        const auto picture = platform::windowImage(dialog.GetSafeHwnd(), false);
        std::vector<platform::draw::Pixel> face;
        if (!picture)
            return face;
        for (int y = corner.y; y < corner.y + (area.bottom - area.top); ++y)
            for (int x = corner.x; x < corner.x + (area.right - area.left); ++x)
                face.push_back(picture->at(x, y));
        return face;
    }
    void Tick(DWORD ms) {
        m_clock->advance(ms);
        platform::automation::pump();
    }
    std::shared_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::ScopedClock> m_scoped;
};

TEST_F(UpdaterDlgTest, OpensIdle) {
    WithDialog([&](CUpdaterDlg& dlg) {
        EXPECT_EQ(Text(dlg, IDC_LOG), "Cliquer sur \"Mise à jour 3.00\" pour commencer.\r\n");
        EXPECT_EQ(Text(dlg, IDC_CLOCK), "00:00");
        EXPECT_EQ(platform::automation::text(dlg.GetSafeHwnd()), "Mise à jour du logiciel lecteur en v3.00");
        EXPECT_TRUE(dlg.m_animStrip.IsPlaying());
        EXPECT_EQ(dlg.m_animStrip.GetInterval(), 200u);
        EXPECT_EQ(dlg.m_animStrip.FrameCount(), 2);
        EXPECT_TRUE(dlg.m_bStartEnabled);
        EXPECT_FALSE(dlg.m_procedure.m_bGalssReplaced);
        for (int id : {IDC_START, IDC_QUIT, IDC_RETURN})
            EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
        // The blink: the start button changes face after a second and is back after the next.
        const auto first = StartButtonFace(dlg);
        ASSERT_FALSE(first.empty());
        Tick(1000);
        EXPECT_NE(StartButtonFace(dlg), first);
        Tick(1000);
        EXPECT_EQ(StartButtonFace(dlg), first);
        const fs::path shots = fs::path(TOOL_SCREENSHOT_DIR);
        fs::create_directories(shots);
        EXPECT_TRUE(platform::automation::savePng(dlg.GetSafeHwnd(), (shots / "idle.png").string()));
    });
}

TEST_F(UpdaterDlgTest, EveryLabelFitsItsControl) {
    WithDialog([&](CUpdaterDlg& dlg) {
        // The step names, the clock and the buttons, in the dialog's own font.
        EXPECT_EQ(wintest::clippedTexts(dlg.GetSafeHwnd()), std::vector<std::string>{});
    });
}

TEST_F(UpdaterDlgTest, SmallOperations) {
    WithDialog([&](CUpdaterDlg& dlg) {
        auto shown = [&](int id) { return platform::automation::image(dlg.GetDlgItem(id)->GetSafeHwnd()); };
        auto handle = [](CBitmap& b) { return static_cast<HBITMAP>(b.GetSafeHandle()); };
        const struct {
            StepState state;
            CBitmap* image;
        } states[] = {{STEP_ACTIVE, &dlg.m_bmpStepActive},
                      {STEP_DONE, &dlg.m_bmpStepDone},
                      {STEP_PENDING, &dlg.m_bmpStepPending},
                      {3, &dlg.m_bmpStepPending},
                      {-1, &dlg.m_bmpStepPending}};
        for (const auto& s : states) {
            dlg.SetStepState(IDC_STEP3, s.state);
            EXPECT_EQ(shown(IDC_STEP3), handle(*s.image)) << s.state;
        }

        dlg.SelectAnimation(ANIM_WAITING);
        EXPECT_EQ(dlg.m_animStrip.FrameCount(), 15);
        EXPECT_EQ(dlg.m_animStrip.GetInterval(), 75u);
        dlg.SelectAnimation(6);
        EXPECT_EQ(dlg.m_animStrip.GetInterval(), 200u);
        EXPECT_EQ(dlg.m_animStrip.FrameCount(), 15) << "an unknown phase keeps the strip";
        Tick(600);
        dlg.SelectAnimation(ANIM_CONNECTED);
        EXPECT_EQ(dlg.m_animStrip.FrameCount(), 2);
        EXPECT_EQ(dlg.m_animStrip.GetCurrentFrame(), 0);
        EXPECT_TRUE(dlg.m_animStrip.IsPlaying());

        dlg.LogText("Essai: ");
        dlg.LogText("Succès\r\n");
        EXPECT_EQ(Text(dlg, IDC_LOG),
                  "Cliquer sur \"Mise à jour 3.00\" pour commencer.\r\nEssai: Succès\r\n");

        dlg.SetButtonStates(false, true, false);
        EXPECT_FALSE(dlg.m_bStartEnabled);
        EXPECT_TRUE(dlg.GetDlgItem(IDC_START)->IsWindowEnabled()) << "the start button always takes clicks";
        EXPECT_TRUE(dlg.GetDlgItem(IDC_QUIT)->IsWindowEnabled());
        EXPECT_FALSE(dlg.GetDlgItem(IDC_RETURN)->IsWindowEnabled());
        platform::automation::click(dlg.GetDlgItem(IDC_START)->GetSafeHwnd());
        platform::automation::pump();
        EXPECT_EQ(Text(dlg, IDC_LOG).find("origine"), std::string::npos) << "a click while off does nothing";
    });
}

// Workers, the clock and the timers post to the window they were handed: a dialog that is
// not the application's main window still blinks, counts and gets its results.
TEST_F(UpdaterDlgTest, WorksWithoutBeingTheMainWindow) {
    WriteText(m_prog / "KOTA0298.TRS", "KOTA0298.TRS");
    FakeReader::Get().Script({{READER_OK, 0}, {0x0400, 0}}, {{READER_OK, 2000}});
    platform::ScopedModule reader("atlw32.dll", FakeReaderExports());
    WithDialog(
        [&](CUpdaterDlg& dlg) {
            const auto face = StartButtonFace(dlg);
            Tick(1000);
            EXPECT_NE(StartButtonFace(dlg), face) << "the start button blinks";
            EXPECT_EQ(dlg.RunProbe(PROBE_DETECTION), READER_OK);
            EXPECT_EQ(dlg.RunProbe(PROBE_DETECTION), 0x0400);
            // The push's wait runs the clock, whose timer moves time along.
            std::thread ticker([&] {
                while (m_clock->now() < 3000) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    m_clock->advance(100);
                }
            });
            EXPECT_EQ(dlg.RunPush(TARGET_PREPARATION), READER_OK);
            ticker.join();
            platform::automation::pump();
            EXPECT_NE(Text(dlg, IDC_CLOCK), "00:00") << "the clock ticked in its control";
            dlg.StopClock();
        },
        false);
}

TEST_F(UpdaterDlgTest, CloseButtonStandsForQuit) {
    WithDialog([&](CUpdaterDlg& dlg) {
        bool asked = false;
        // Answers the box once it is open, from inside its loop.
        std::function<void()> answer = [&] {
            auto box = platform::automation::openBox();
            if (!box) {
                platform::callOnWindowThread(nullptr, answer);
                return;
            }
            asked = box->title == "Mise à jour 3.00";
            platform::automation::answerBox(IDNO);
        };
        platform::callOnWindowThread(nullptr, answer);
        dlg.SendMessage(WM_CLOSE);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd()));

        dlg.SetButtonStates(false, false, false);
        dlg.SendMessage(WM_CLOSE);
        EXPECT_FALSE(platform::automation::openBox()) << "ignored while Quitter is off";
    });
}

} // namespace
