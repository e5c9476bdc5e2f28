// Message boxes: their loop, their answers, their title and size, and boxes asked for
// by worker threads.
#include "window/tests/WindowFixture.h"

#include "automation/Automation.h"
#include "draw/Gdi.h"
#include "kernel/testing/KernelSeams.h"
#include "window/BoxButtons.h"
#include "window/Dialog.h"
#include "window/Input.h"
#include "window/MessageBox.h"
#include "window/Screenshot.h"
#include "window/Timers.h"
#include "window/src/Geometry.h"

#include <atomic>
#include <thread>

using namespace wintest;
namespace automation = platform::automation;

namespace {

constexpr UINT kPing = WM_USER + 2;

class MessageBoxTest : public WindowTest {};

int g_fallback = 0;
UINT_PTR g_fallbackTimer = 0;
bool g_openAfterClose = false;

SIZE boxSize(HWND box) {
    RECT r;
    GetWindowRect(box, &r);
    return {r.right - r.left, r.bottom - r.top};
}

} // namespace

TEST_F(MessageBoxTest, LoopDispatchesTimersAndPostsWhileTheOwnerIsDisabled) {
    HWND owner = makeWindow();
    SetTimer(owner, 1, 1000, nullptr);
    bool ownerEnabled = true;
    automation::runInLoop([&] {
        ownerEnabled = IsWindowEnabled(owner);
        PostMessage(owner, kPing, 0, 0);
        // Clicks on the disabled owner go nowhere.
        automation::click(owner);
        // Answered by a timer due with the owner's, so after it.
        SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            automation::answerBox(IDYES);
        });
        m_clock->advance(1000);
    });
    int answer = MessageBox(owner, "Continuer ?", "Question", MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(answer, IDYES);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(count(owner, kPing), 1);
    EXPECT_EQ(count(owner, WM_TIMER), 1);
    EXPECT_EQ(count(owner, WM_LBUTTONDOWN), 0);
}

// How each box answers the keys and what it returns.
TEST_F(MessageBoxTest, AnswersFromButtonsAndKeys) {
    struct Case {
        const char* name;
        UINT type;
        std::vector<UINT> keys; // pressed in turn until the box closes
        int answer;
        UINT modifiers = 0; // held with each key
    };
    const Case cases[] = {
        {"enter on OK", MB_OK, {VK_RETURN}, IDOK},
        {"esc on a lone OK", MB_OK | MB_ICONERROR, {VK_ESCAPE}, IDOK},
        {"enter on yes/no takes the default", MB_YESNO, {VK_RETURN}, IDYES},
        {"second button as default", MB_YESNO | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
        {"esc does nothing to a question", MB_YESNO, {VK_ESCAPE, VK_TAB, VK_SPACE}, IDNO},
        {"alt and the marked letter of \"&Non\"", MB_YESNO, {'N'}, IDNO, platform::kModAlt},
        {"the marked letter alone, the focus on a button", MB_YESNO | MB_DEFBUTTON2, {'O'}, IDYES},
        {"a letter that marks nothing", MB_YESNOCANCEL, {'X', VK_RETURN}, IDYES},
        {"retry by its letter", MB_RETRYCANCEL, {'R'}, IDRETRY, platform::kModAlt},
    };
    for (const auto& c : cases) {
        automation::runInLoop([&] {
            for (UINT key : c.keys)
                automation::pressKey(key, c.modifiers);
        });
        EXPECT_EQ(MessageBox(nullptr, "Texte", "Titre", c.type), c.answer) << c.name;
    }
}

// Each type of box shows its buttons in order, Enter presses the one MB_DEFBUTTONn names
// (the first where it names none), and the table that answers unattended runs says the same.
TEST_F(MessageBoxTest, ButtonsAndDefaultOfEachType) {
    struct Case {
        UINT type;
        std::vector<std::string> labels;
        int enter;
        const char* defaultText;
    };
    const Case cases[] = {
        {MB_OK, {"OK"}, IDOK, "OK"},
        {MB_OK | MB_DEFBUTTON2, {"OK"}, IDOK, "OK"},
        {MB_OKCANCEL | MB_DEFBUTTON2, {"OK", "Annuler"}, IDCANCEL, "Annuler"},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {"&Abandonner", "&Réessayer", "&Ignorer"}, IDIGNORE, "Ignorer"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {"&Oui", "&Non", "Annuler"}, IDCANCEL, "Annuler"},
        {MB_YESNO | MB_ICONQUESTION, {"&Oui", "&Non"}, IDYES, "Oui"},
        {MB_YESNO | MB_DEFBUTTON3, {"&Oui", "&Non"}, IDYES, "Oui"},
        {MB_RETRYCANCEL, {"&Réessayer", "Annuler"}, IDRETRY, "Réessayer"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        automation::runInLoop([&] {
            shown = automation::openBox()->buttons;
            automation::pressKey(VK_RETURN);
        });
        EXPECT_EQ(MessageBox(nullptr, "Texte", "Titre", c.type), c.enter) << c.type;
        EXPECT_EQ(shown, c.labels) << c.type;
        const platform::BoxButton& byTable = platform::boxButtons(c.type).defaultButton();
        EXPECT_EQ(byTable.id, c.enter) << c.type;
        EXPECT_EQ(byTable.text(), c.defaultText) << c.type;
    }
}

// Where closing the box is no answer (a question without "Annuler"), its close box is
// greyed and a close from the caption does nothing.
TEST_F(MessageBoxTest, CloseBoxIsGreyedWhereClosingIsNoAnswer) {
    struct Case {
        UINT type;
        bool greyed;
        int answer; // to a close from the caption; else the box is answered with `fallback`
        int fallback;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONINFORMATION, false, IDOK, 0}, {MB_OKCANCEL, false, IDCANCEL, 0},
        {MB_YESNOCANCEL, false, IDCANCEL, 0},         {MB_RETRYCANCEL, false, IDCANCEL, 0},
        {MB_YESNO | MB_ICONQUESTION, true, 0, IDNO},  {MB_ABORTRETRYIGNORE, true, 0, IDIGNORE},
    };
    for (const auto& c : cases) {
        int black = -1, etched = -1;
        g_openAfterClose = false;
        automation::runInLoop([&] {
            HWND box = automation::openBox()->box;
            auto picture = platform::windowImage(box);
            ASSERT_TRUE(picture);
            RECT frame =
                platform::win::topLevelFrame(GetWindowLong(box, GWL_STYLE), GetWindowLong(box, GWL_EXSTYLE));
            // Inside the close box's raised edge, at the right end of the caption bar.
            int right = picture->width() - frame.right, top = frame.left, bottom = frame.top - 1;
            black = etched = 0;
            for (int y = top + 4; y < bottom - 4; ++y)
                for (int x = right - 16; x < right - 4; ++x) {
                    auto colour = platform::draw::colorFromPixel(picture->at(x, y));
                    black += colour == GetSysColor(COLOR_BTNTEXT);
                    etched += colour == GetSysColor(COLOR_3DSHADOW);
                }
            platform::windowInputSink().closeRequested(box);
            // Answered by a timer, which comes once the close is handled, if the box is still open.
            g_fallback = c.fallback;
            g_fallbackTimer = SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR id, DWORD) {
                KillTimer(nullptr, id);
                g_fallbackTimer = 0;
                g_openAfterClose = automation::openBox().has_value();
                automation::answerBox(g_fallback);
            });
            m_clock->advance(1000);
        });
        int answer = MessageBox(nullptr, "Texte", "Titre", c.type);
        if (g_fallbackTimer)
            KillTimer(nullptr, g_fallbackTimer);
        g_fallbackTimer = 0;
        EXPECT_EQ(answer, c.greyed ? c.fallback : c.answer) << std::hex << c.type;
        EXPECT_EQ(g_openAfterClose, c.greyed) << std::hex << c.type;
        if (c.greyed) {
            EXPECT_EQ(black, 0) << std::hex << c.type;
            EXPECT_GT(etched, 10) << std::hex << c.type;
        } else {
            EXPECT_GT(black, 10) << std::hex << c.type;
        }
    }
}

// Information and question are speech balloons with a tail to the lower left; error
// stays a disc and warning a triangle.
TEST_F(MessageBoxTest, InformationAndQuestionIconsAreSpeechBalloons) {
    struct Case {
        UINT icon;
        bool balloon;
    } cases[] = {
        {MB_ICONINFORMATION, true}, {MB_ICONQUESTION, true}, {MB_ICONERROR, false}, {MB_ICONWARNING, false}};
    for (const auto& c : cases) {
        COLORREF tail = 0, belowMiddle = 0, face = GetSysColor(COLOR_3DFACE);
        automation::runInLoop([&] {
            HWND icon = GetDlgItem(automation::openBox()->box, 20);
            auto picture = platform::windowImage(automation::openBox()->box, false);
            RECT r;
            GetWindowRect(icon, &r);
            POINT corner{r.left, r.top};
            ScreenToClient(GetParent(icon), &corner);
            auto at = [&](int x, int y) {
                return platform::draw::colorFromPixel(picture->at(corner.x + x, corner.y + y));
            };
            tail = at(5, 27);
            belowMiddle = at(16, 28);
            automation::answerBox(IDOK);
        });
        MessageBox(nullptr, "Texte", "Titre", MB_OK | c.icon);
        // The tail's tip lies outside the disc, and under the balloon's middle there is
        // nothing, where a disc or a triangle fills it.
        EXPECT_EQ(tail != face && belowMiddle == face, c.balloon) << std::hex << c.icon;
    }
}

TEST_F(MessageBoxTest, UntitledBoxShowsTheProgramNameAndReadsBack) {
    platform::ScopedProgramPath program("/opt/vorlan/MajLecteur.exe");
    std::optional<automation::BoxInfo> seen;
    automation::runInLoop([&] {
        seen = automation::openBox();
        automation::answerBox(IDOK);
    });
    MessageBox(nullptr, "Fin de la procédure", nullptr, MB_OK | MB_ICONINFORMATION);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->title, "MajLecteur");
    EXPECT_EQ(seen->text, "Fin de la procédure");
    EXPECT_EQ(seen->type & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(seen->buttons, std::vector<std::string>{"OK"});
}

TEST_F(MessageBoxTest, SizedToItsText) {
    auto sizeFor = [](const char* text) {
        SIZE size{};
        automation::runInLoop([&] {
            size = boxSize(automation::openBox()->box);
            automation::answerBox(IDOK);
        });
        MessageBox(nullptr, text, "T", MB_OK);
        return size;
    };
    SIZE shortText = sizeFor("Court");
    SIZE longLine = sizeFor("Une ligne nettement plus longue que la précédente, pour voir");
    SIZE threeLines = sizeFor("Un\nDeux\nTrois");
    std::string huge(2000, 'x');
    for (std::size_t i = 10; i < huge.size(); i += 11)
        huge[i] = ' ';
    SIZE wrapped = sizeFor(huge.c_str());
    EXPECT_GT(longLine.cx, shortText.cx);
    EXPECT_EQ(longLine.cy, shortText.cy);
    EXPECT_GT(threeLines.cy, shortText.cy);
    EXPECT_LT(wrapped.cx, 520) << "long texts wrap";
    EXPECT_GT(wrapped.cy, threeLines.cy);
}

TEST_F(MessageBoxTest, BoxFromAWorkerIsShownByTheWindowThreadWithoutOwner) {
    HWND dialog = makeWindow();
    std::atomic<int> workerAnswer{0};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        workerAnswer = MessageBox(nullptr, "Rappel", "Avertissement:", MB_OK | MB_ICONWARNING);
        workerDone = true;
    });
    // The window thread runs its own loop, with no dialog keys; the box appears in it.
    std::optional<automation::BoxInfo> box;
    MSG msg;
    while (!box) {
        GetMessage(&msg, nullptr, 0, 0);
        DispatchMessage(&msg);
        box = automation::openBox();
    }
    EXPECT_EQ(box->title, "Avertissement:");
    EXPECT_EQ(GetWindow(box->box, GW_OWNER), nullptr);
    EXPECT_TRUE(IsWindowEnabled(dialog)) << "the dialog stays usable";
    automation::click(dialog);
    // Enter reaches the box although this loop does no dialog keys of its own.
    automation::pressKey(VK_RETURN, 0, box->box);
    while (!workerDone) {
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        else
            std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(workerAnswer, IDOK);
    EXPECT_EQ(count(dialog, WM_LBUTTONDOWN), 1);
    EXPECT_FALSE(automation::openBox());
}
