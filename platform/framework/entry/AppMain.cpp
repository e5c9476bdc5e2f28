// The program's entry point: the framework runs the application object the program
// defines (CMyApp theApp;).
#include "framework/CWinApp.h"

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
