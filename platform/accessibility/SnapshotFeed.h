// The window-event hook that keeps a SnapshotStore up to date: on each event it reads,
// on the window's own thread, the windows whose snapshot the event changed.
#pragma once

#include "accessibility/SnapshotStore.h"
#include "window/WinEvents.h"

#include <functional>

namespace platform::accessibility {

class SnapshotFeed {
public:
    // Hooks every window event from now on; `beforeFirst` runs once, on the thread of
    // the first event, before that event is read (false: unhook and read nothing).
    explicit SnapshotFeed(SnapshotStore& store, std::function<bool()> beforeFirst = {});
    ~SnapshotFeed();
    SnapshotFeed(const SnapshotFeed&) = delete;
    SnapshotFeed& operator=(const SnapshotFeed&) = delete;

    void onEvent(DWORD event, HWND hwnd);

private:
    void publishTree(HWND hwnd);
    void publishOne(HWND hwnd);

    SnapshotStore& m_store;
    std::function<bool()> m_beforeFirst;
    bool m_first = true;
    bool m_stopped = false;
    HWINEVENTHOOK m_hook = nullptr;
};

} // namespace platform::accessibility
