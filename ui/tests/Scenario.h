// The whole tool in this process, headless, with the operator played by a script: a
// throw-away Windows directory and program folder, a scripted reader library, and a
// manual clock that the script moves one second at a time while it waits, so a
// procedure of 24 minutes runs in seconds. Each scenario runs in a child process (the
// tool ends its process when it is done) and prints its verdict for the parent.
#pragma once

#include "FakeReaderLibrary.h"
#include "ToolFixture.h"

#include "automation/Automation.h"
#include "ui/UpdaterDlg.h"
#include "window/ThreadCalls.h"
#include "window/tests/TextFit.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <thread>

namespace tooltest {

constexpr const char* DIALOG_TITLE = "Mise à jour du logiciel lecteur en v3.00";

class Script;

// The dialog of a scenario: the process ends through the real exit path, after the
// verdict is printed.
class CScenarioDlg : public CUpdaterDlg {
public:
    explicit CScenarioDlg(Script& script) : m_script(script) {}
    [[noreturn]] void EndProcess() override;

private:
    Script& m_script;
};

// One step of the operator: waits until `ready` holds, then acts once.
struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
};

class Script {
public:
    Script() : m_clock(std::make_shared<platform::ManualClock>()) {}

    // What the operator does, in order.
    void Then(std::string name, std::function<bool()> ready, std::function<void()> act) {
        m_steps.push_back({std::move(name), std::move(ready), std::move(act)});
    }
    // Waits for a box with this title, records it and answers it.
    void AnswerBox(const std::string& title, int answer = IDOK) {
        Then(
            "box " + title, [this, title] { return BoxTitle() == title; },
            [answer] { platform::automation::answerBox(answer); });
    }
    void ClickWhenEnabled(int id) {
        Then(
            "click " + std::to_string(id),
            [this, id] { return Enabled(id) && !platform::automation::openBox(); },
            [this, id] { platform::automation::click(Control(id)); });
    }
    // Waits for a box whose text begins so, records it and answers it.
    void AnswerBoxSaying(const std::string& start, int answer = IDOK) {
        Then(
            "box saying " + start,
            [start] {
                auto box = platform::automation::openBox();
                return box && box->text.rfind(start, 0) == 0;
            },
            [answer] { platform::automation::answerBox(answer); });
    }
    // Runs when the process ends, before the verdict.
    std::function<void()> m_atEnd;
    // Something that must hold at this point of the story.
    void Check(const std::string& what, bool holds) {
        if (!holds)
            m_failures.push_back(what);
    }

    // Reading the window.
    HWND Dialog() const { return m_dialog ? m_dialog->GetSafeHwnd() : nullptr; }
    HWND Control(int id) const { return Dialog() ? platform::automation::control(Dialog(), id) : nullptr; }
    std::string Text(int id) const {
        return Control(id) ? platform::automation::text(Control(id)) : std::string();
    }
    bool Enabled(int id) const { return Control(id) && platform::automation::isEnabled(Control(id)); }
    bool Visible(int id) const { return Control(id) && platform::automation::isVisible(Control(id)); }
    std::string BoxTitle() const {
        auto box = platform::automation::openBox();
        return box ? box->title : std::string();
    }
    std::string Log() const { return Text(IDC_LOG); }
    CUpdaterDlg* Dlg() const { return m_dialog; }
    platform::ManualClock& Clock() { return *m_clock; }

    // Every box the operator saw, "title|text".
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_failures;

    // Runs the tool until its process ends, or until the dialog ends (cancel).
    void Run(CScenarioDlg& dialog);
    [[noreturn]] void Finish(const char* how);

private:
    // Plays the next step when it is due; true when time should move on instead.
    bool Pass();

    std::shared_ptr<platform::ManualClock> m_clock;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    CUpdaterDlg* m_dialog = nullptr;
    std::string m_lastClockText;
    int m_stalls = 0;
    std::string m_lastBox;
    std::atomic<bool> m_stop{false};
};

inline bool Script::Pass() {
    if (!Dialog())
        return false;
    // Record each box once, as the operator sees it.
    if (auto box = platform::automation::openBox()) {
        std::string seen = box->title + "|" + box->text;
        if (seen != m_lastBox) {
            m_boxes.push_back(seen);
            for (const auto& clipped : wintest::clippedTexts(box->box))
                m_failures.push_back("box " + box->title + ": text clipped: " + clipped);
        }
        m_lastBox = seen;
    } else {
        m_lastBox.clear();
    }
    if (m_next < m_steps.size() && m_steps[m_next].ready()) {
        m_steps[m_next++].act();
        return false;
    }
    // Nothing to do yet: time flows, one clock tick at a time. While the elapsed clock
    // runs, the next second comes only once the last one is on screen.
    const std::string clock = Text(IDC_CLOCK);
    if (Visible(IDC_CLOCK) && clock == m_lastClockText && ++m_stalls < 20)
        return false;
    m_stalls = 0;
    m_lastClockText = clock;
    return true;
}

inline void Script::Run(CScenarioDlg& dialog) {
    m_dialog = &dialog;
    platform::ScopedClock clock(m_clock);
    std::thread driver([this] {
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            HWND target = Dialog();
            if (!target)
                continue;
            auto done = std::make_shared<std::promise<bool>>();
            auto ran = done->get_future();
            if (!platform::callOnWindowThread(target, [this, done] { done->set_value(Pass()); }))
                continue;
            // The window thread may itself wait on the clock (a pause in a GALSS
            // operation): then time moves on in small steps until it comes back.
            bool blocked = false;
            while (ran.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
                m_clock->advance(50);
                blocked = true;
            }
            if (ran.get() && !blocked)
                m_clock->advance(1000);
        }
    });
    driver.detach();
    AfxGetApp()->m_pMainWnd = &dialog;
    dialog.DoModal();
    Finish("dialog ended");
}

inline void Script::Finish(const char* how) {
    if (m_atEnd)
        m_atEnd();
    std::fprintf(stderr, "ended: %s\nlog:\n%s\n", how, Log().c_str());
    for (const auto& box : m_boxes)
        std::fprintf(stderr, "box: %s\n", box.c_str());
    if (m_next < m_steps.size())
        m_failures.push_back("operator step never reached: " + m_steps[m_next].name);
    for (const auto& failure : m_failures)
        std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
    std::fprintf(stderr, m_failures.empty() ? "SCENARIO PASSED\n" : "SCENARIO FAILED\n");
    std::fflush(nullptr);
    std::quick_exit(m_failures.empty() ? 0 : 1);
}

inline void CScenarioDlg::EndProcess() {
    m_script.Finish("exit path");
}

} // namespace tooltest
