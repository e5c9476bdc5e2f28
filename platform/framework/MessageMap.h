// Message maps: tables that route window messages and commands to member functions.
//
//   class CMyDlg : public CDialog { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_WM_PAINT()
//       ON_BN_CLICKED(1002, &CMyDlg::OnQuit)
//       ON_MESSAGE(WM_USER + 14, &CMyDlg::OnTick)
//   END_MESSAGE_MAP()
//
// Command and message handlers are given as pointers to members (&CMyDlg::OnQuit,
// &CWinApp::OnHelp); the ON_WM_ entries call the handler of the standard name. A
// derived map is searched first, then its base's.
#pragma once

#include "kernel/Types.h"
#include "window/Messages.h"

// Generates for a class a static table whose entries pair a message with a small function that
// unpacks wParam and lParam and calls the member handler. BEGIN_MESSAGE_MAP opens
// GetThisMessageMap and its array, the ON_ lines add elements, and END_MESSAGE_MAP closes the
// array and links it to the base's map, so they must appear in that order. The virtual
// GetMessageMap yields the table of the object's own class, and pfnGetBaseMap leads from there to
// the next one up.
class CCmdTarget;
class CDC;
class CWnd;

// Calls the handler of one entry; returns FALSE when the entry declines the message.
using AFX_PMSGTHUNK = BOOL (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT* result);

// One row of a table. Entries for plain messages leave nCode and nID at 0; only the WM_COMMAND
// entries fill them in.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // WM_COMMAND for commands
    UINT nCode;    // notification code of a command
    UINT nID;      // control or command identifier
    // Null only in the closing entry that END_MESSAGE_MAP adds, which marks the end of the array.
    AFX_PMSGTHUNK pfn;
};

struct AFX_MSGMAP {
    // A function rather than a pointer to the map: the base's table is a local static of its own
    // GetThisMessageMap, so it is reached by calling that function, whatever source file it lives
    // in.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define afx_msg

// Leaves the access level at protected, so members declared after it need their own access label.
// The override requires a base class with a virtual GetMessageMap.
#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP* GetThisMessageMap();                                                            \
    const AFX_MSGMAP* GetMessageMap() const override;

// ThisClass is the name through which the entry macros reach the class, so they compile only
// between this macro and END_MESSAGE_MAP. The array is static because the map returned to callers
// points into it.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                                      \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                                        \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        using TheBaseClass = baseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY entries[] = {

// The all-zero entry ends the table, which carries no length. It also keeps the array from being
// empty when a class lists no handlers.
#define END_MESSAGE_MAP()                                                                                    \
    { 0, 0, 0, nullptr }                                                                                     \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]};                    \
    return &messageMap;                                                                                      \
    }

// The lambda captures nothing, which lets it convert to the plain function pointer in pfn. The
// downcast is unchecked, so an entry may only be run on an object of the class that owns the map.
// The thunk returns TRUE whatever the handler does, and *result keeps the caller's value unless
// body assigns it.
#define AFX_THUNK(body)                                                                                      \
    [](CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT* result) -> BOOL {                          \
        auto* self = static_cast<ThisClass*>(target);                                                        \
        (void)self;                                                                                          \
        (void)wParam;                                                                                        \
        (void)lParam;                                                                                        \
        (void)result;                                                                                        \
        body;                                                                                                \
        return TRUE;                                                                                         \
    }

// ON_COMMAND(1002, &CMyDlg::OnQuit) becomes {WM_COMMAND, 0, 1002, thunk}. The handler takes no
// arguments and its return value, if any, is dropped. The trailing comma lets entries follow each
// other without separators.
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, static_cast<UINT>(id), AFX_THUNK((self->*(memberFxn))())},
// BN_CLICKED is notification code 0, the same as a menu command, so both macros can share one
// entry form.
#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)
#define ON_CONTROL(code, id, memberFxn)                                                                      \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), AFX_THUNK((self->*(memberFxn))())},
// The handler receives both parameters unconverted, and its return value becomes the message's
// result.
#define ON_MESSAGE(message, memberFxn)                                                                       \
    {static_cast<UINT>(message), 0, 0, AFX_THUNK(*result = (self->*(memberFxn))(wParam, lParam))},

#define ON_WM_PAINT() {WM_PAINT, 0, 0, AFX_THUNK(self->OnPaint())},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, AFX_THUNK(self->OnTimer(static_cast<UINT_PTR>(wParam)))},
// wParam carries the device context handle; FromHandle may answer with a temporary wrapper, so the
// handler must not keep the pointer.
#define ON_WM_ERASEBKGND()                                                                                   \
    {WM_ERASEBKGND, 0, 0,                                                                                    \
     AFX_THUNK(*result = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))))},
#define ON_WM_QUERYDRAGICON()                                                                                \
    {WM_QUERYDRAGICON, 0, 0, AFX_THUNK(*result = reinterpret_cast<LRESULT>(self->OnQueryDragIcon()))},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, AFX_THUNK(self->OnDestroy())},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, AFX_THUNK(self->OnClose())},
#define ON_WM_SYSCOMMAND()                                                                                   \
    {WM_SYSCOMMAND, 0, 0, AFX_THUNK(self->OnSysCommand(static_cast<UINT>(wParam), lParam))},
// wParam is the control's identifier and lParam points to the sender's structure, to be used only
// during the call.
#define ON_WM_DRAWITEM()                                                                                     \
    {WM_DRAWITEM, 0, 0,                                                                                      \
     AFX_THUNK(self->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)))},
// OnCreate's return value is passed on as the result, separately from the TRUE that says the
// message was handled.
#define ON_WM_CREATE()                                                                                       \
    {WM_CREATE, 0, 0, AFX_THUNK(*result = self->OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam)))},
