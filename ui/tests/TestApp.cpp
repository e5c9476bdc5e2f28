// The application object of the window-level tests, in place of the program's own.
#include "ui/Framework.h"

namespace {

class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
};

CTestApp theTestApp;

} // namespace
