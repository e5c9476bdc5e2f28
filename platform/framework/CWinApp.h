// CWinApp: the one application object. The program defines it as a global
// (CMyApp theApp;); the framework's entry point runs it.
#pragma once

#include "framework/CWnd.h"

#include <string>

#define ID_HELP 0xE146

class CWinApp : public CCmdTarget {
public:
    // Without a name, the application is named after the program file.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitApplication() { return TRUE; }
    virtual BOOL InitInstance() { return TRUE; }
    // The message loop, until WM_QUIT; then ExitInstance.
    virtual int Run();
    virtual int ExitInstance();
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }

    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadIcon(LPCSTR lpszResourceName) const;
    // The three-dimensional control look is this platform's only look.
    BOOL Enable3dControls() { return TRUE; }
    BOOL Enable3dControlsStatic() { return TRUE; }

    afx_msg void OnHelp() {}

    DECLARE_MESSAGE_MAP()

private:
    std::string m_appName;
    std::string m_exeName;
    int m_exitCode = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// Control containment needs nothing on this platform.
inline void AfxEnableControlContainer() {}
// A box owned by the main window, titled with the application's name.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// The program's arguments as the runtime library keeps them, argument zero first; set
// before InitInstance runs.
extern int __argc;
extern char** __argv;

// The framework's start: runs the application object. Called by the entry point.
int AfxWinMain(int argc, char** argv);
