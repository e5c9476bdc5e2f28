// The application object and the framework's start.
#include "framework/CWinApp.h"

#include "draw/Icons.h"

namespace {

// The running application object. The constructor sets it and the destructor clears it, and the
// Afx functions below read it, so they give null until a CWinApp has been built.
CWinApp* g_app = nullptr;

} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName) {
    g_app = this;
    m_exeName = platform::applicationName();
    m_appName = lpszAppName ? lpszAppName : m_exeName;
    // These raw pointers look into m_appName and m_exeName and go stale if either string is
    // changed later.
    m_pszAppName = m_appName.c_str();
    m_pszExeName = m_exeName.c_str();
}

CWinApp::~CWinApp() {
    // An object that is no longer the current one must not clear the pointer to its successor.
    if (g_app == this)
        g_app = nullptr;
}

int CWinApp::Run() {
    MSG msg;
    // GetMessage gives 0 for WM_QUIT and -1 on an error, so testing for above 0 ends the loop on
    // both.
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // For WM_QUIT, wParam is the code passed to PostQuitMessage.
    m_exitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    return m_exitCode;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return ::LoadIconA(m_hInstance, MAKEINTRESOURCE(nIDResource));
}
HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const {
    return ::LoadIconA(m_hInstance, lpszResourceName);
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->GetMainWnd() : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
    return g_app ? g_app->m_hInstance : nullptr;
}
HINSTANCE AfxGetResourceHandle() {
    return AfxGetInstanceHandle();
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT) {
    CWnd* main = AfxGetMainWnd();
    LPCSTR title = g_app ? g_app->m_pszAppName : nullptr;
    return ::MessageBox(main ? main->m_hWnd : nullptr, lpszText, title, nType);
}

int __argc = 0;
char** __argv = nullptr;

int AfxWinMain(int argc, char** argv) {
    __argc = argc;
    __argv = argv;
    CWinApp* app = AfxGetApp();
    // The application object must exist before this call, as a global object does; without one the
    // program ends with 1.
    if (!app)
        return 1;
    if (!app->InitApplication() || !app->InitInstance()) {
        // A failed start may already have made the main window, so it is destroyed before the exit
        // code is taken.
        if (app->m_pMainWnd && ::IsWindow(app->m_pMainWnd->m_hWnd))
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
