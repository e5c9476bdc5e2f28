// The program's entry point: the framework runs the application object the program
// defines (CMyApp theApp;).
#include "accessibility/Accessibility.h"
#include "automation/remote/RemoteAutomation.h"
#include "framework/CWinApp.h"

int main(int argc, char** argv) {
    // uiauto can drive the windows when UI_AUTOMATION names a socket; nothing listens otherwise.
    auto automation = platform::remote::RemoteAutomation::startFromEnvironment();
    // Screen readers see the windows when the session has an accessibility bus.
    platform::accessibility::startFromEnvironment();
    return AfxWinMain(argc, argv);
}
