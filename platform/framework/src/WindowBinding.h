// Which framework object each window of a thread is bound to, and the hooks that
// bind them.
#pragma once

#include "framework/CWinApp.h"
#include "framework/CWnd.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// Windows of one thread and what each is bound to. A thread has a few dozen windows and
// every message looks its window up, so a flat list, read in one or two cache lines,
// rather than a hash table's scattered nodes.
template <class V> class WindowMap {
public:
    V* find(HWND hwnd) {
        for (auto& entry : m_entries)
            if (entry.first == hwnd)
                return &entry.second;
        return nullptr;
    }
    // The entry of `hwnd`, made empty when there is none.
    V& operator[](HWND hwnd) {
        if (V* value = find(hwnd))
            return *value;
        return m_entries.emplace_back(hwnd, V{}).second;
    }
    void erase(HWND hwnd) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [hwnd](const auto& e) { return e.first == hwnd; });
        if (it == m_entries.end())
            return;
        *it = std::move(m_entries.back());
        m_entries.pop_back();
    }
    template <class Pred> void eraseIf(Pred pred) {
        std::erase_if(m_entries, [&](const auto& e) { return pred(e.first); });
    }
    std::size_t size() const { return m_entries.size(); }

private:
    std::vector<std::pair<HWND, V>> m_entries;
};

// Which object each window of this thread is bound to.
class CWndBinding {
public:
    static WindowMap<CWnd*>& permanent() {
        thread_local WindowMap<CWnd*> map;
        return map;
    }
    static WindowMap<std::unique_ptr<CWnd>>& temporary() {
        thread_local WindowMap<std::unique_ptr<CWnd>> map;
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
