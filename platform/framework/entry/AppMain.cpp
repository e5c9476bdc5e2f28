// The program's entry point: the framework runs the application object the program
// defines (CMyApp theApp;).
#include "automation/remote/RemoteAutomation.h"
#include "framework/CWinApp.h"

int main(int argc, char** argv) {
    // uiauto can drive the windows when UI_AUTOMATION names a socket; nothing listens otherwise.
    auto automation = platform::remote::RemoteAutomation::startFromEnvironment();
    return AfxWinMain(argc, argv);
}
