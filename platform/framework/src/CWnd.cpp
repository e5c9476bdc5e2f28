// CWnd: binding objects to windows, routing messages through the maps, and the thin
// wrappers over the window calls.
#include "framework/CWnd.h"

#include "framework/CWinApp.h"
#include "framework/src/WindowBinding.h"

#include <memory>
#include <mutex>

namespace {

// Every CWnd constructor calls this, so the hook is in place before an object can create its
// window, and call_once keeps it to one installation even with several threads.
void installCreationHook() {
    static std::once_flag once;
    std::call_once(once, [] { platform::setWindowCreationHook(&CWndBinding::onCreate); });
}

} // namespace

// CCmdTarget

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The root of every map chain: the null handler stops the search through the entries, and the
    // null base function stops the walk to further maps.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, &entries[0]};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
    // The walk starts at the most derived class and the first match wins, so a class overrides its
    // base's handler by having an entry for the same message.
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn; ++entry) {
            if (entry->nMessage != message)
                continue;
            // Only WM_COMMAND entries are told apart by code and id. Two buttons can thus have
            // their own handlers, while for other messages the two arguments are ignored.
            if (message == WM_COMMAND && (entry->nCode != code || entry->nID != id))
                continue;
            return entry;
        }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (!entry)
        return FALSE;
    LRESULT result = 0;
    // The handler gets zero for both message parameters and its result is dropped; the return
    // value only tells whether the command was taken.
    return entry->pfn(this, 0, 0, &result);
}

// CWnd: binding

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() {
    installCreationHook();
}

CWnd::~CWnd() {
    // By now the derived part of the object is gone, so messages sent during this destroy are
    // handled as by a plain CWnd. A derived class that needs its own handlers then must destroy
    // the window in its own destructor.
    if (m_hWnd && ::IsWindow(m_hWnd) && CWndBinding::permanent().find(m_hWnd))
        ::DestroyWindow(m_hWnd);
    if (m_hWnd)
        CWndBinding::permanent().erase(m_hWnd);
    // The application must not keep a pointer to a deleted main window.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
}

// Finds only objects bound to the handle and makes no wrapper, so null means that no object here
// handles the window's messages.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    CWnd** bound = CWndBinding::permanent().find(hWnd);
    return bound ? *bound : nullptr;
}

// Looks for the bound object first, then for a wrapper kept earlier, and makes one last, so
// repeated calls give the same pointer. The table owns the wrapper; callers must not delete it. A
// null handle gives null, which lets callers such as GetDlgItem pass on a failed lookup.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd)
        return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hWnd))
        return wnd;
    auto& temps = CWndBinding::temporary();
    if (auto* kept = temps.find(hWnd))
        return kept->get();
    // Windows that are gone leave their wrappers behind: sweep them now and then.
    if (temps.size() > 256)
        temps.eraseIf([](HWND h) { return !::IsWindow(h); });
    auto& fresh = temps[hWnd];
    // The wrapper is a plain CWnd, so it must not be cast to a control class. Its handle is set
    // directly because Attach would enter it as the window's bound object and route messages to
    // it.
    fresh = std::make_unique<CWnd>();
    fresh->m_hWnd = hWnd;
    return fresh.get();
}

BOOL CWnd::Attach(HWND hWnd) {
    // An object stays with one window: it has to be detached before it can take another.
    if (!hWnd || m_hWnd)
        return FALSE;
    m_hWnd = hWnd;
    // A temporary wrapper handed out before stays valid; FromHandle now gives this one.
    CWndBinding::permanent()[hWnd] = this;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    // Once the entry is gone, WndProc no longer finds an object for this window and hands its
    // messages to the system default.
    if (hWnd)
        CWndBinding::permanent().erase(hWnd);
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    // The object is bound before the procedure is swapped, since WndProc finds its object through
    // that binding. The former procedure is kept in m_pfnSuper for the messages no handler takes.
    if (!Attach(hWnd))
        return FALSE;
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WndProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent)
        return FALSE;
    HWND control = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    // The old procedure goes back first, because Detach clears the handle needed for it. In the
    // other order, messages in between would bypass that procedure.
    if (m_pfnSuper)
        ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    // A window gets its first messages before CreateWindowEx returns the handle, so the object is
    // announced in pending() beforehand.
    CWndBinding::pending() = this;
    // The rectangle gives edges while the call wants a size: 10, 20, 110, 70 becomes 100 by 50 at
    // 10, 20. For a child window the menu argument carries the control id.
    HWND hwnd = ::CreateWindowEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top,
                                 pParentWnd ? pParentWnd->m_hWnd : nullptr,
                                 reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(nID)), nullptr, lpParam);
    // Cleared on failure too, so that a later window is not taken for this object's.
    CWndBinding::pending() = nullptr;
    return hwnd != nullptr;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID) {
    // WS_CHILD is forced on, so this form needs a parent; top-level windows are made through
    // CreateEx.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

// CWnd: message routing

LRESULT CWnd::WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hWnd);
    if (!wnd)
        return ::DefWindowProc(hWnd, message, wParam, lParam);
    MSG& current = CWndBinding::current();
    // A handler may send further messages, which enter here again. Saving and restoring around the
    // call makes sure that Default, called in the outer handler afterwards, still sees the outer
    // message.
    MSG saved = current;
    current = MSG{hWnd, message, wParam, lParam, 0, {0, 0}};
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    current = saved;
    // WM_NCDESTROY is the last message a window gets. The binding is looked up again because the
    // handler may have detached or deleted the object; wnd is only compared until that is known.
    if (message == WM_NCDESTROY && FromHandlePermanent(hWnd) == wnd)
        CWndBinding::onNcDestroy(wnd);
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // FALSE means not handled: the result is then taken from the default procedure.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Commands are settled in this branch either way, so the map lookup further down does not see
    // them.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 0;
            return TRUE;
        }
        return FALSE;
    }
    // What a control told its parent goes back to the control's object first.
    if (message == WM_DRAWITEM && lParam) {
        auto* item = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        // If the control has no bound object, or its OnChildNotify returns FALSE, the message goes
        // on to this window's own map.
        if (CWnd* child = FromHandlePermanent(item->hwndItem))
            if (child->OnChildNotify(message, wParam, lParam, pResult))
                return TRUE;
    }
    // Code and id are given as 0 because they count only for WM_COMMAND, which has already left. A
    // handler that returns FALSE sends the message on to the default procedure.
    if (const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0, 0)) {
        *pResult = 0;
        return entry->pfn(this, wParam, lParam, pResult);
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    // The low word is the id and the high word the notification code: 0x00010064 is id 100 with
    // code 1.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

// The base declines, which leaves drawing to the parent; a control class that draws itself
// overrides this and returns TRUE.
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // Uses the message WndProc recorded, so it makes sense only while one is being handled. The
    // original parameters go on, even if the handler changed its own arguments.
    const MSG& current = CWndBinding::current();
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

// This and the handlers below are what an override calls to get the default treatment. They need
// no arguments, since Default reads the message from the record.
void CWnd::OnPaint() {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) {
    Default();
}
int CWnd::OnCreate(CREATESTRUCT*) {
    return static_cast<int>(Default());
}

// CWnd: wrappers

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendDlgItemMessage(m_hWnd, nID, message, wParam, lParam);
}

CWnd* CWnd::GetDlgItem(int nID) const {
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}
int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}
CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}
CWnd* CWnd::GetTopLevelParent() const {
    return FromHandle(::GetAncestor(m_hWnd, GA_ROOT));
}
void CWnd::SetWindowText(LPCSTR text) {
    ::SetWindowText(m_hWnd, text);
}
int CWnd::GetWindowText(LPSTR buffer, int max) const {
    return ::GetWindowText(m_hWnd, buffer, max);
}
void CWnd::GetWindowText(CString& text) const {
    int length = ::GetWindowTextLength(m_hWnd);
    // One byte more than the length for the terminator. The text is then cut to what was really
    // copied, which can be less than the length reported before.
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    int got = ::GetWindowText(m_hWnd, buffer.data(), length + 1);
    buffer.resize(static_cast<std::size_t>(got));
    text = CString(std::move(buffer));
}
int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLength(m_hWnd);
}
void CWnd::SetDlgItemText(int nID, LPCSTR text) {
    ::SetDlgItemText(m_hWnd, nID, text);
}
int CWnd::GetDlgItemText(int nID, CString& text) const {
    CWnd* item = GetDlgItem(nID);
    if (!item) {
        // The old contents are cleared, so a missing control looks like an empty one and not like
        // a stale value.
        text = CString();
        return 0;
    }
    item->GetWindowText(text);
    return text.GetLength();
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}
BOOL CWnd::EnableWindow(BOOL bEnable) {
    return ::EnableWindow(m_hWnd, bEnable);
}
BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}
BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}
DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE));
}
DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE));
}
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
    DWORD style = GetStyle();
    // Removal comes first, so a bit named in both ends up set: style 5 with 1 removed and 2 added
    // gives 6. FALSE below means nothing had to change.
    DWORD changed = (style & ~dwRemove) | dwAdd;
    if (changed == style)
        return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    return TRUE;
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT nFlags) {
    // A null after means the top of the Z order, unless the flags contain SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}
void CWnd::MoveWindow(int x, int y, int w, int h, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, w, h, repaint);
}
void CWnd::MoveWindow(LPCRECT r, BOOL repaint) {
    ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
}
void CWnd::GetClientRect(LPRECT r) const {
    ::GetClientRect(m_hWnd, r);
}
void CWnd::GetWindowRect(LPRECT r) const {
    ::GetWindowRect(m_hWnd, r);
}
void CWnd::ClientToScreen(LPPOINT p) const {
    ::ClientToScreen(m_hWnd, p);
}
// A RECT is laid out as two points, left with top and right with bottom, so each corner is
// converted in place.
void CWnd::ClientToScreen(LPRECT r) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}
void CWnd::ScreenToClient(LPPOINT p) const {
    ::ScreenToClient(m_hWnd, p);
}
void CWnd::ScreenToClient(LPRECT r) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    // The screen is the area to center in unless an owner is found, whose window rectangle then
    // replaces it.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND owner = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    if (owner)
        ::GetWindowRect(owner, &area);
    RECT mine;
    ::GetWindowRect(m_hWnd, &mine);
    // Half the spare room goes on each side: an owner from 100 to 500 and a window 200 wide give x
    // = 100 + (400 - 200) / 2 = 200. A window larger than the area sticks out evenly on both
    // sides.
    int w = mine.right - mine.left, h = mine.bottom - mine.top;
    ::SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - w) / 2,
                   area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CWnd::Invalidate(BOOL bErase) {
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}
void CWnd::InvalidateRect(LPCRECT r, BOOL bErase) {
    ::InvalidateRect(m_hWnd, r, bErase);
}
void CWnd::ValidateRect(LPCRECT r) {
    ::ValidateRect(m_hWnd, r);
}
void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}
BOOL CWnd::RedrawWindow(LPCRECT r, HRGN hrgn, UINT flags) {
    return ::RedrawWindow(m_hWnd, r, hrgn, flags);
}

// The context is on loan and has to go back through ReleaseDC on the same window.
CDC* CWnd::GetDC() {
    return CDC::FromHandle(::GetDC(m_hWnd));
}
CDC* CWnd::GetWindowDC() {
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}
int CWnd::ReleaseDC(CDC* pDC) {
    return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
}
BOOL CWnd::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}

// Gives the window that had the focus before, or null if there was none.
CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}
HICON CWnd::GetIcon(BOOL bBigIcon) const {
    return reinterpret_cast<HICON>(SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}
void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
    // The window uses the font without taking it over, so the CFont must live as long as the
    // window draws with it. Null selects the system font.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}
CFont* CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)));
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    CWinApp* app = AfxGetApp();
    // Without a caption the system would put its own word for an error in the title, so the
    // application's name is used when there is one.
    if (!caption && app)
        caption = app->m_pszAppName;
    return ::MessageBox(m_hWnd, text, caption, type);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    // One DoDataExchange serves both directions, and the exchange object carries the flag: TRUE
    // reads the controls into the members, FALSE fills the controls.
    CDataExchange exchange(this, bSaveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}
