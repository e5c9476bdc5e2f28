// The classic look: the sample dialog and each kind of message box, compared with
// reference pictures (UPDATE_REFERENCES=1 rewrites them on purpose).
#include "automation/Automation.h"
#include "backend/HeadlessBackend.h"
#include "controls/tests/ReferenceImage.h"
#include "controls/tests/SampleDialog.h"
#include "kernel/Clock.h"
#include "window/Dialog.h"
#include "window/Display.h"
#include "window/MessageBox.h"
#include "window/Screenshot.h"
#include "window/Window.h"
#include "window/tests/TextFit.h"

#include <gtest/gtest.h>

namespace automation = platform::automation;

namespace {

// Renders the sample dialog and several message boxes on a headless backend and compares each with
// a stored picture. The comparison returns an empty string for a match and an explanation
// otherwise, so a failed expectation prints its own reason. A manual clock starting at 0 replaces
// real time.
class LookTest : public ::testing::Test {
protected:
    void SetUp() override { platform::installBackend(std::make_unique<platform::HeadlessBackend>()); }
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(0);
    platform::ScopedClock m_scopedClock{m_clock};
};

} // namespace

TEST_F(LookTest, SampleDialogLooksClassic) {
    HWND dlg = sample::openSampleDialog();
    ASSERT_TRUE(dlg);
    // The focus is placed explicitly, because a focused button looks different and the picture
    // would depend on where it happened to be.
    SetFocus(GetDlgItem(dlg, IDOK));
    auto picture = platform::windowImage(dlg);
    ASSERT_TRUE(picture);
    EXPECT_EQ(looktest::compareWithReference(*picture, "sample_dialog"), "");
    DestroyWindow(dlg);
}

TEST_F(LookTest, EachKindOfBoxLooksClassic) {
    struct Case {
        const char* name;
        const char* text;
        const char* title;
        UINT type;
    };
    const Case cases[] = {
        {"box_question",
         "Etes-vous sûr de vouloir quitter le programme de mise à jour?\r\nVotre lecteur risque de ne plus "
         "être "
         "opérationnel.",
         "Mise à jour 3.00", MB_YESNO | MB_ICONQUESTION},
        {"box_information",
         "L'installation a détecté que la configuration de votre progiciel de santé ne permet pas de "
         "communiquer "
         "avec votre lecteur.\n\nSi nécessaire, reportez vous à la documentation de votre progiciel de "
         "santé.",
         "Configuration PC", MB_OK | MB_ICONINFORMATION},
        {"box_warning", "La préparation devrait être terminée.", "Avertissement:", MB_OK | MB_ICONWARNING},
        {"box_error", "Le lecteur n'a pas été détecté.", nullptr, MB_OK | MB_ICONERROR},
    };
    for (const auto& c : cases) {
        // Stays in place if the callback never gets as far as comparing, so a box that did not
        // open fails the test.
        std::string verdict = "not shown";
        std::vector<std::string> clipped;
        // MessageBox returns only once its box is answered, so the inspection is handed to the
        // loop beforehand. The captures by reference stay valid because the call below keeps this
        // scope alive.
        automation::runInLoop([&] {
            auto box = automation::openBox();
            // A failed assertion here leaves only the lambda, not the test.
            ASSERT_TRUE(box);
            auto picture = platform::windowImage(box->box);
            verdict = looktest::compareWithReference(*picture, c.name);
            clipped = wintest::clippedTexts(box->box);
            // Answering closes the box, so it comes after the picture and the text check. A yes/no
            // box has no OK button and is answered with No.
            automation::answerBox(box->type & MB_YESNO ? IDNO : IDOK);
        });
        // The last case has no title and gets a fixed one here, so its caption does not rest on
        // the MessageBox default.
        MessageBox(nullptr, c.text, c.title ? c.title : "MajLecteur", c.type);
        EXPECT_EQ(verdict, "") << c.name;
        EXPECT_EQ(clipped, std::vector<std::string>{}) << c.name;
    }
}
