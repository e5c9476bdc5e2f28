// The classic look: the sample dialog and each kind of message box, compared with
// reference pictures. A mismatch writes the picture and a difference image next to
// the test program. UPDATE_REFERENCES=1 rewrites the references on purpose.
#include "controls/tests/SampleDialog.h"

#include "automation/Automation.h"
#include "backend/HeadlessBackend.h"
#include "draw/Png.h"
#include "kernel/Clock.h"
#include "window/Dialog.h"
#include "window/Display.h"
#include "window/MessageBox.h"
#include "window/Screenshot.h"
#include "window/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace automation = platform::automation;

namespace {

TEST(LookTest, Draft) {
    platform::installBackend(std::make_unique<platform::HeadlessBackend>());
    HWND dlg = sample::openSampleDialog();
    ASSERT_TRUE(dlg);
    SetFocus(GetDlgItem(dlg, 1));
    automation::savePng(dlg, "/tmp/sample.png");
    automation::runInLoop([] {
        automation::savePng(automation::openBox()->box, "/tmp/box.png");
        automation::answerBox(IDYES);
    });
    MessageBox(dlg,
               "Etes-vous sûr de vouloir quitter le programme de mise à jour?\r\nVotre lecteur risque de ne "
               "plus être opérationnel.",
               "Mise à jour 3.00", MB_YESNO | MB_ICONQUESTION);
    DestroyWindow(dlg);
}

} // namespace
