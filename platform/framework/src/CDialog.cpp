// CDialog: templates from the program's resources, the modal loop, OK and Cancel.
#include "framework/CDialog.h"

#include "framework/CWinApp.h"
#include "framework/src/WindowBinding.h"

// Builds a dialog window from a template and carries it through to its result. DoModal and Create
// both go through makeDialog, and DoModal then waits in runModal. WM_INITDIALOG is caught in
// OnWndMsg, while the OK and Cancel commands arrive through this map and finish in EndDialog.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
}

HWND CDialog::makeDialog(HWND owner, bool visible) {
    auto text = platform::findDialogResource(AfxGetResourceHandle(), m_lpszTemplateName);
    if (!text)
        return nullptr;
    auto parsed = platform::parseDialogTemplate(*text);
    if (!parsed)
        return nullptr;
    // DoModal asks for a hidden window, so creation does not show it even when the template says
    // visible.
    if (!visible)
        parsed->style &= ~WS_VISIBLE;
    // Set only around createDialog, so that no later window can be tied to this object by mistake.
    CWndBinding::pending() = this;
    HWND dialog = platform::createDialog(*parsed, owner, nullptr, 0);
    CWndBinding::pending() = nullptr;
    return dialog;
}

INT_PTR CDialog::DoModal() {
    HWND owner = nullptr;
    // A parent that is itself a child control is replaced by its top-level window.
    if (m_pParentWnd && m_pParentWnd->m_hWnd)
        owner = ::GetAncestor(m_pParentWnd->m_hWnd, GA_ROOT);
    else if (CWnd* main = AfxGetMainWnd(); main && main != this && main->m_hWnd)
        owner = ::GetAncestor(main->m_hWnd, GA_ROOT);
    HWND dialog = makeDialog(owner, false);
    if (!dialog)
        return -1;
    return platform::runModal(dialog, owner);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_lpszTemplateName = MAKEINTRESOURCE(nIDTemplate);
    m_pParentWnd = pParentWnd;
    return makeDialog(pParentWnd ? pParentWnd->m_hWnd : nullptr, true) != nullptr;
}

void CDialog::EndDialog(int nResult) {
    ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // If the fields cannot be read into the members, the dialog stays open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Handled ahead of the message map, so an override of OnInitDialog needs no map entry.
    if (message == WM_INITDIALOG) {
        *pResult = OnInitDialog();
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}
