// Which framework object each window of a thread is bound to, and the hooks that
// bind them.
#pragma once

#include "framework/CWinApp.h"
#include "framework/CWnd.h"

#include <memory>
#include <unordered_map>

// Which object each window of this thread is bound to.
class CWndBinding {
public:
    static std::unordered_map<HWND, CWnd*>& permanent() {
        thread_local std::unordered_map<HWND, CWnd*> map;
        return map;
    }
    static std::unordered_map<HWND, std::unique_ptr<CWnd>>& temporary() {
        thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> map;
        return map;
    }
    // The object whose window is being made on this thread.
    static CWnd*& pending() {
        thread_local CWnd* wnd = nullptr;
        return wnd;
    }
    // The message being handled, for Default().
    static MSG& current() {
        thread_local MSG msg{};
        return msg;
    }

    static void onCreate(HWND hwnd) {
        CWnd* wnd = pending();
        if (!wnd)
            return;
        pending() = nullptr;
        wnd->Attach(hwnd);
        wnd->m_pfnSuper = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WndProc)));
    }

    static void onNcDestroy(CWnd* wnd) {
        HWND hwnd = wnd->m_hWnd;
        permanent().erase(hwnd);
        wnd->m_hWnd = nullptr;
        wnd->m_pfnSuper = nullptr;
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd == wnd) {
            app->m_pMainWnd = nullptr;
            ::PostQuitMessage(0);
        }
        wnd->PostNcDestroy();
    }
};
