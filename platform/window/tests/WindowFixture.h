// Common ground of the window tests: a manual clock, the headless display, and a
// window class that records what it receives.
#pragma once

#include "backend/HeadlessBackend.h"
#include "kernel/Clock.h"
#include "window/Display.h"
#include "window/Messages.h"
#include "window/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace wintest {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages of the recorder windows, in order.
inline std::vector<Received>& received() {
    static std::vector<Received> list;
    return list;
}

inline LRESULT recorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    received().push_back({hwnd, msg, wParam, lParam});
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

inline const char* recorderClass() {
    static bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = recorderProc;
        wc.lpszClassName = "TestRecorder";
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    return "TestRecorder";
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::installBackend(std::make_unique<platform::HeadlessBackend>());
        received().clear();
    }
    void TearDown() override {
        for (HWND w : m_windows)
            if (IsWindow(w))
                DestroyWindow(w);
        // Leave nothing queued for the next test.
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        received().clear();
    }

    HWND makeWindow(DWORD style = WS_POPUP | WS_VISIBLE, HWND parent = nullptr, int id = 0) {
        HWND w = CreateWindowEx(0, recorderClass(), "", style, 10, 10, 200, 100, parent,
                                reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
        if (!parent)
            m_windows.push_back(w);
        return w;
    }

    // The messages that came to `hwnd` with this number.
    static int count(HWND hwnd, UINT message) {
        int n = 0;
        for (const auto& r : received())
            n += (r.hwnd == hwnd && r.message == message) ? 1 : 0;
        return n;
    }

    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(1000);
    platform::ScopedClock m_scopedClock{m_clock};
    std::vector<HWND> m_windows;
};

} // namespace wintest
