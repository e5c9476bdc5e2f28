// The display that shows nothing.
#include "backend/HeadlessBackend.h"

namespace platform {

// Keeps only the address: the sink still belongs to the caller.
void HeadlessBackend::attach(InputSink& sink) {
    std::lock_guard lock(m_mutex);
    m_sink = &sink;
}

void HeadlessBackend::windowCreated(HWND topLevel, const TopLevelInfo& info) {
    std::lock_guard lock(m_mutex);
    // Creates the record on first sight. A handle announced again gets new info but keeps its
    // present count, enabled state and icon flag.
    m_windows[topLevel].info = info;
}

void HeadlessBackend::windowDestroyed(HWND topLevel) {
    std::lock_guard lock(m_mutex);
    m_windows.erase(topLevel);
}

void HeadlessBackend::windowShown(HWND topLevel, bool visible) {
    std::lock_guard lock(m_mutex);
    // Looks the window up with find, as the other updates do, because operator[] would bring back
    // a record for a window already destroyed.
    if (auto it = m_windows.find(topLevel); it != m_windows.end())
        it->second.info.visible = visible;
}

void HeadlessBackend::windowEnabled(HWND topLevel, bool enabled) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_windows.find(topLevel); it != m_windows.end())
        it->second.enabled = enabled;
}

void HeadlessBackend::windowMoved(HWND topLevel, const RECT& clientOnScreen) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_windows.find(topLevel); it != m_windows.end())
        it->second.info.clientOnScreen = clientOnScreen;
}

void HeadlessBackend::windowTitled(HWND topLevel, const std::string& utf8) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_windows.find(topLevel); it != m_windows.end())
        it->second.info.title = utf8;
}

// Only the fact that an icon came is recorded; the image is ignored.
void HeadlessBackend::windowIcon(HWND topLevel, const IconImage&) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_windows.find(topLevel); it != m_windows.end())
        it->second.hasIcon = true;
}

// Counts as a change of the whole area: 320 by 200 is recorded as {0, 0, 320, 200}. The pixels can
// be passed on as null because presentPart never reads them, and the lock is left to presentPart.
void HeadlessBackend::present(HWND topLevel, const std::uint32_t*, int width, int height) {
    presentPart(topLevel, nullptr, width, height, RECT{0, 0, width, height});
}

void HeadlessBackend::presentPart(HWND topLevel, const std::uint32_t*, int, int, const RECT& changed) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_windows.find(topLevel); it != m_windows.end()) {
        ++it->second.presents;
        it->second.lastChanged = changed;
    }
}

// Makes no sound; calls are kept in the order they came.
void HeadlessBackend::beep(DWORD frequency, DWORD milliseconds) {
    std::lock_guard lock(m_mutex);
    m_beeps.emplace_back(frequency, milliseconds);
}

// Returns a copy made under the lock, so the caller can walk it while other threads report
// changes. It does not follow later ones.
std::map<HWND, HeadlessBackend::WindowRecord> HeadlessBackend::windows() const {
    std::lock_guard lock(m_mutex);
    return m_windows;
}

std::vector<std::pair<DWORD, DWORD>> HeadlessBackend::beeps() const {
    std::lock_guard lock(m_mutex);
    return m_beeps;
}

} // namespace platform
