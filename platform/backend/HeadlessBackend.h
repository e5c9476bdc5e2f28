// A display that shows nothing: windows exist only in memory. Deterministic, needs no
// server, costs nothing while idle. It remembers what was asked of it, for tests.
#pragma once

#include "backend/Backend.h"

#include <map>
#include <mutex>

namespace platform {

class HeadlessBackend final : public Backend {
public:
    struct WindowRecord {
        TopLevelInfo info;
        bool enabled = true;
        int presents = 0;
        RECT lastChanged{}; // what the last present said had changed
        bool hasIcon = false;
    };

    std::string name() const override { return "headless"; }
    void attach(InputSink& sink) override;
    void windowCreated(HWND topLevel, const TopLevelInfo& info) override;
    void windowDestroyed(HWND topLevel) override;
    void windowShown(HWND topLevel, bool visible) override;
    void windowEnabled(HWND topLevel, bool enabled) override;
    void windowMoved(HWND topLevel, const RECT& clientOnScreen) override;
    void windowTitled(HWND topLevel, const std::string& utf8) override;
    void windowIcon(HWND topLevel, const IconImage& icon) override;
    void present(HWND topLevel, const std::uint32_t* pixels, int width, int height) override;
    void presentPart(HWND topLevel, const std::uint32_t* pixels, int width, int height,
                     const RECT& changed) override;
    void beep(DWORD frequency, DWORD milliseconds) override;
    void setClipboardText(const std::string&) override {}

    // What was asked so far.
    std::map<HWND, WindowRecord> windows() const;
    std::vector<std::pair<DWORD, DWORD>> beeps() const;
    InputSink* sink() const { return m_sink; }

private:
    mutable std::mutex m_mutex;
    InputSink* m_sink = nullptr;
    std::map<HWND, WindowRecord> m_windows;
    std::vector<std::pair<DWORD, DWORD>> m_beeps;
};

} // namespace platform
