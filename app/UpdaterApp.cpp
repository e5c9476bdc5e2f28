// The application object of MajLecteur.
#include "app/UpdaterApp.h"

#include "ui/UpdaterDlg.h"

BEGIN_MESSAGE_MAP(CUpdaterApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// No name given: the platform names the application after the program file.
CUpdaterApp::CUpdaterApp() : CWinApp(nullptr) {}

CUpdaterApp::~CUpdaterApp() = default;

CUpdaterApp theApp;

BOOL CUpdaterApp::InitInstance() {
    AfxEnableControlContainer();
    Enable3dControlsStatic();
    CUpdaterDlg dlg;
    // The first copy started on a Windows directory is the one that may update through
    // it; a later one finds out when its procedure would start.
    dlg.ClaimWindowsDirectory();
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // Every end of the procedure leaves through the exit path before this point; here
    // the dialog was cancelled while idle.
    return FALSE;
}
