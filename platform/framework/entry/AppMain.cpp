// The program's entry point: the framework runs the application object the program
// defines (CMyApp theApp;). With UI_AUTOMATION set, uiauto can drive its windows.
#include "automation/remote/RemoteAutomation.h"
#include "framework/CWinApp.h"

int main(int argc, char** argv) {
    auto automation = platform::remote::RemoteAutomation::startFromEnvironment();
    return AfxWinMain(argc, argv);
}
