// The window-event hook and the snapshots it feeds, read as the accessibility thread
// reads them: each window event, and what the accessible tree says after it.
#include "accessibility/AccessibleTree.h"
#include "accessibility/SnapshotFeed.h"
#include "automation/Automation.h"
#include "backend/HeadlessBackend.h"
#include "controls/ControlStyles.h"
#include "draw/Gdi.h"
#include "window/Dialog.h"
#include "window/Display.h"
#include "window/MessageBox.h"
#include "window/Paint.h"
#include "window/WinEvents.h"
#include "window/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::accessibility {
namespace {

LRESULT frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A small window like the tool's: a log, a button, an owner-drawn button, a step image,
// a label and a picture.
struct Window {
    HWND frame, log, quit, start, step, clock, picture;
};

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh backend goes in before the first window call, so no test draws on what an
        // earlier one left in it.
        installBackend(std::make_unique<HeadlessBackend>());
        WNDCLASS wc{};
        wc.lpfnWndProc = frameProc;
        wc.lpszClassName = "SnapshotFrame";
        WNDCLASS existing{};
        // Window classes belong to the process, not to one test: SetUp runs again for each test,
        // and only the first run finds the class missing and registers it.
        if (!GetClassInfo(nullptr, wc.lpszClassName, &existing))
            RegisterClass(&wc);
        // Made before the first window, so the creation of the frame and its children already
        // passes through the feed into the store.
        feed = std::make_unique<SnapshotFeed>(store);
        w.frame = CreateWindowEx(0, "SnapshotFrame", "Mise à jour", WS_POPUP | WS_CAPTION, 10, 10, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
        w.log = child("Edit", "Début\r\n", ES_MULTILINE | ES_READONLY | WS_TABSTOP, 1010);
        w.quit = child("Button", "Quitter", BS_PUSHBUTTON | WS_TABSTOP, 1002);
        w.start = child("Button", "miseAjour", BS_OWNERDRAW | WS_TABSTOP, 101);
        w.step = child("Static", "", SS_BITMAP, 1014);
        w.clock = child("Static", "00:00", SS_CENTER, 1011);
        w.picture = child("Static", "", 0, 1007);
        // These names stand in where the window's own text would not serve: the log's text is its
        // content, the start button's is "miseAjour" and the step image's is empty.
        SetHwndPropStr(w.log, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, "Journal");
        SetHwndPropStr(w.start, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, "Mise à jour 3.00");
        SetHwndPropStr(w.step, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, "Détection du lecteur");
        SetHwndProp(w.picture, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_ROLE, ROLE_SYSTEM_ANIMATION);
        ShowWindow(w.frame, SW_SHOWNORMAL);
        // Takes the changes of building the window out of the store and fills the tree, so the
        // first settle() in a test reports only what that test did.
        settle();
    }

    // The frame goes while the feed still exists, then the feed. The message queue belongs to the
    // thread and outlives the fixture, so what is left in it is drained before the next test.
    void TearDown() override {
        if (IsWindow(w.frame))
            DestroyWindow(w.frame);
        feed.reset();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    HWND child(const char* cls, const char* text, DWORD style, int id) {
        // For a child window the menu argument carries the control's identifier. Its last two
        // digits also set the top edge: 1014 gives 10 + 14 = 24.
        return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10 + id % 100, 100, 20,
                              w.frame, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    }

    // What the accessibility thread would say of everything published since the last look.
    std::vector<std::string> settle() {
        std::vector<Change> changes;
        // Everything published since the last take is applied as one batch on the test's own
        // thread, so the order of the strings is the order in which apply() lists the changes.
        tree.apply(store.take(), changes);
        std::vector<std::string> said;
        for (const Change& change : changes)
            said.push_back(who(change.hwnd) + " " + describe(change));
        return said;
    }

    // Called after the batch is applied. The fixture's controls are matched by handle first, so a
    // destroyed one such as the picture keeps its name; other windows read like "push
    // button(Oui)", and a handle the tree cannot find gives "?".
    std::string who(HWND hwnd) const {
        const std::pair<HWND, const char*> names[] = {
            {w.frame, "frame"}, {w.log, "log"},     {w.quit, "quit"},      {w.start, "start"},
            {w.step, "step"},   {w.clock, "clock"}, {w.picture, "picture"}};
        for (const auto& [h, name] : names)
            if (h == hwnd)
                return name;
        const Node* node = tree.find(hwnd);
        return node ? std::string(roleName(node->role)) + "(" + node->name + ")" : "?";
    }

    // An unknown window fails the test but still yields an empty node, so the checks after it can
    // run. That node is static because a reference to it is returned.
    const Node& node(HWND hwnd) const {
        const Node* found = tree.find(hwnd);
        EXPECT_NE(found, nullptr);
        static const Node none;
        return found ? *found : none;
    }

    // Declared before the feed that is built on it, so it is destroyed after it.
    SnapshotStore store;
    std::unique_ptr<SnapshotFeed> feed;
    AccessibleTree tree;
    Window w{};
};

TEST_F(SnapshotTest, TheWindowAsTheTreeShowsIt) {
    ASSERT_EQ(tree.topLevels(), std::vector<HWND>{w.frame});
    EXPECT_EQ(tree.children(w.frame).size(), 6u);
    struct Expect {
        // A pointer to member, so a row names a control and the loop picks its handle out of w.
        HWND Window::*control;
        Role role;
        const char* name;
        const char* states;
    };
    // The log keeps its content as text beside its given name, while the clock takes its name from
    // its window text. The owner-drawn button is still a push button, and the picture is an
    // animation only through its role property. The controls made with WS_TABSTOP are the
    // focusable ones.
    const Expect table[] = {
        {&Window::frame, Role::Frame, "Mise à jour", "enabled visible showing active"},
        {&Window::log, Role::Text, "Journal", "enabled visible showing focusable read-only multi-line"},
        {&Window::quit, Role::PushButton, "Quitter", "enabled visible showing focusable"},
        {&Window::start, Role::PushButton, "Mise à jour 3.00", "enabled visible showing focusable"},
        {&Window::step, Role::Image, "Détection du lecteur", "enabled visible showing"},
        {&Window::clock, Role::Label, "00:00", "enabled visible showing"},
        {&Window::picture, Role::Animation, "", "enabled visible showing"},
    };
    for (const Expect& e : table) {
        const Node& n = node(w.*e.control);
        EXPECT_EQ(n.role, e.role) << e.name;
        EXPECT_EQ(n.name, e.name);
        EXPECT_EQ(stateNames(n.states), e.states) << e.name;
    }
    EXPECT_EQ(node(w.log).text, "Début\r\n");
}

// Each window event, and what assistive technology is told after it.
TEST_F(SnapshotTest, EachWindowEventAndWhatTheTreeSays) {
    struct Case {
        const char* event;
        std::function<void(Window&)> act;
        std::vector<std::string> said;
    };
    // The cases run in order on one window, each starting from what the last one left: the focus
    // can move on only after the start button has it, and the final replacement removes the text
    // set by the first case. Child numbers follow creation order from 0, so the clock is #4 and
    // the picture #5.
    const Case cases[] = {
        {"text appended to the log, caret to the end",
         [](Window& w) {
             // The whole text is set again, yet only the new tail is told: "Début\r\n" is 7
             // characters, so the insertion is at 7.
             SetWindowText(w.log, "Début\r\nÉtape 1\r\n");
             // Each accented letter takes two bytes: 8 + 10 = 18 bytes are 7 + 9 = 16 characters,
             // hence the caret at 16.
             SendMessage(w.log, EM_SETSEL, 18, 18); // bytes: the caret is told in characters
         },
         {"log text-inserted @7 \"Étape 1\r\n\"", "log caret-moved @16"}},
        {"the clock's text set",
         [](Window& w) { SetWindowText(w.clock, "00:01"); },
         {"clock name-changed \"00:01\"", "clock text-removed @0 \"00:00\"",
          "clock text-inserted @0 \"00:01\""}},
        {"a button disabled",
         [](Window& w) { EnableWindow(w.quit, FALSE); },
         {"quit state-changed enabled off"}},
        {"the focus given to a button",
         [](Window& w) { SetFocus(w.start); },
         {"start state-changed focused on", "start focus"}},
        {"the focus moved on",
         [](Window& w) { SetFocus(w.log); },
         {"start state-changed focused off", "log state-changed focused on", "log focus"}},
        {"a step image described",
         [](Window& w) {
             SetHwndPropStr(w.step, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_DESCRIPTION, "en cours");
         },
         {"step description-changed \"en cours\""}},
        {"a step image set", [](Window& w) { SendMessage(w.step, STM_SETIMAGE, IMAGE_BITMAP, 0); }, {}},
        {"the start button blinks: restyled and repainted",
         [](Window& w) {
             // The style is the one the button already has, and repainting alters nothing the tree
             // holds, so nothing may be said.
             SendMessage(w.start, BM_SETSTYLE, BS_OWNERDRAW, TRUE);
             InvalidateRect(w.picture, nullptr, TRUE);
             UpdateWindow(w.frame);
         },
         {}},
        {"the picture's phase described",
         [](Window& w) {
             SetHwndPropStr(w.picture, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_DESCRIPTION, "envoi");
         },
         {"picture description-changed \"envoi\""}},
        {"a control hidden", [](Window& w) { ShowWindow(w.clock, SW_HIDE); }, {"clock child-removed #4"}},
        {"a control shown again", [](Window& w) { ShowWindow(w.clock, SW_SHOW); }, {"clock child-added #4"}},
        {"a control destroyed", [](Window& w) { DestroyWindow(w.picture); }, {"picture child-removed #5"}},
        {"the log's whole text replaced",
         [](Window& w) { SetWindowText(w.log, "Autre"); },
         {"log text-removed @0 \"Début\r\nÉtape 1\r\n\"", "log text-inserted @0 \"Autre\"",
          "log caret-moved @0"}},
    };
    for (const Case& c : cases) {
        c.act(w);
        // Settling after each act keeps the changes of one case out of the next, and a mismatch
        // does not stop the later cases.
        EXPECT_EQ(settle(), c.said) << c.event;
    }
}

// A message box: an alert named by its title, its text a label, its buttons pressable,
// the default one focused; the window it belongs to insensitive until it goes.
TEST_F(SnapshotTest, AMessageBoxIsAnAlertWithItsTextAndButtons) {
    std::vector<std::string> opened, closed;
    HWND box = nullptr;
    // MessageBox() below blocks until the box is answered, so the steps are handed over beforehand
    // and run inside its loop. The locals captured by reference live on until it returns.
    automation::runInLoop([&] {
        // Comes before the reads below, since the tree learns of the box only when the store is
        // applied to it.
        opened = settle();
        box = automation::openBox()->box;
        const auto children = tree.children(box);
        ASSERT_EQ(children.size(), 4u); // icon, text, two buttons
        EXPECT_EQ(node(box).role, Role::Alert);
        EXPECT_EQ(node(box).name, "Avertissement");
        EXPECT_EQ(node(children[1]).role, Role::Label);
        EXPECT_EQ(node(children[1]).text, "Le lecteur est-il branché ?");
        EXPECT_EQ(node(children[2]).name, "Oui");
        EXPECT_EQ(node(children[2]).keyBinding, "<Alt>o");
        // MB_YESNO without a default-button flag makes the first button the default, and it has
        // the focus too.
        EXPECT_EQ(stateNames(node(children[2]).states), "enabled visible showing focusable focused default");
        EXPECT_EQ(node(children[3]).name, "Non");
        // Ends the box's loop. The answer is the button that is not the default, so IDNO cannot
        // come from the default being pressed.
        automation::answerBox(IDNO);
    });
    EXPECT_EQ(MessageBox(w.frame, "Le lecteur est-il branché ?", "Avertissement", MB_YESNO | MB_ICONQUESTION),
              IDNO);
    closed = settle();
    // The box is #1 because the frame is top-level window #0. The whole order is checked: the box
    // is created, activated and focused before the frame is told to be disabled and inactive.
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "alert(Avertissement) window-created #1", "alert(Avertissement) window-activated",
                          "push button(Oui) state-changed focused on", "push button(Oui) focus",
                          "frame state-changed enabled off", "frame window-deactivated",
                          "frame state-changed active off"}));
    // On closing, only the first change and the frame's return to enabled are checked; the order
    // of the rest is left open.
    EXPECT_EQ(closed.front(), "alert(Avertissement) window-deactivated");
    EXPECT_NE(std::find(closed.begin(), closed.end(), "frame state-changed enabled on"), closed.end());
    EXPECT_EQ(tree.topLevels(), std::vector<HWND>{w.frame});
}

} // namespace
} // namespace platform::accessibility
