// The sample dialog as a program: it listens on UI_AUTOMATION and exits with the
// number of clicks counted when the dialog is cancelled (Esc).
#include "SampleDialog.h"

#include "automation/remote/RemoteAutomation.h"

int main() {
    auto automation = platform::remote::RemoteAutomation::startFromEnvironment();
    return runSampleDialog();
}
