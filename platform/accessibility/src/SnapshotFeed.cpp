/*
 * Turns window events into fresh snapshots left in the store. The constructor makes the feed
 * reachable through g_feed and installs an in-context hook, so events arrive on the thread that
 * raised them, where the window can be read. onEvent then rereads the window concerned and those
 * changed along with it. The first event runs the callback given at construction, which may end
 * the feed for good.
 */
#include "accessibility/SnapshotFeed.h"

#include "window/Window.h"

#include <atomic>

namespace platform::accessibility {

namespace {

// One feed listens at a time: the process has one accessibility thread.
std::atomic<SnapshotFeed*> g_feed{nullptr};

// The focus and the active window each thread last told of, so that the window that
// lost them is read again too.
thread_local HWND t_focus = nullptr;
thread_local HWND t_active = nullptr;

void hookProc(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG, DWORD, DWORD) {
    if (SnapshotFeed* feed = g_feed.load())
        feed->onEvent(event, hwnd);
}

} // namespace

SnapshotFeed::SnapshotFeed(SnapshotStore& store, std::function<bool()> beforeFirst)
    : m_store(store), m_beforeFirst(std::move(beforeFirst)) {
    // Stored before the hook is set, so that the first event already finds the feed.
    g_feed.store(this);
    m_hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, hookProc, 0, 0, WINEVENT_INCONTEXT);
}

SnapshotFeed::~SnapshotFeed() {
    if (m_hook)
        UnhookWinEvent(m_hook);
    SnapshotFeed* self = this;
    // Clears the pointer only if it still names this feed; a feed made later stays in place.
    g_feed.compare_exchange_strong(self, nullptr);
}

void SnapshotFeed::publishOne(HWND hwnd) {
    if (hwnd && IsWindow(hwnd))
        m_store.publish(readNode(hwnd));
}

void SnapshotFeed::publishTree(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd))
        return;
    Node node = readNode(hwnd);
    // Copied before the node is moved into the store. The parent is published before its children.
    std::vector<HWND> children = node.children;
    m_store.publish(std::move(node));
    for (HWND child : children)
        publishTree(child);
}

void SnapshotFeed::onEvent(DWORD event, HWND hwnd) {
    if (m_stopped || !m_store.isOpen())
        return;
    if (m_first) {
        m_first = false;
        // A refusal unhooks at once, and the null handle keeps the destructor from unhooking
        // twice.
        if (m_beforeFirst && !m_beforeFirst()) {
            m_stopped = true;
            UnhookWinEvent(m_hook);
            m_hook = nullptr;
            return;
        }
    }
    switch (event) {
    case EVENT_OBJECT_CREATE:
        publishOne(hwnd);
        // The parent's list of children has grown, so it is read again.
        publishOne(GetAncestor(hwnd, GA_PARENT));
        break;
    case EVENT_OBJECT_DESTROY: {
        HWND parent = GetAncestor(hwnd, GA_PARENT);
        m_store.gone(hwnd);
        publishOne(parent);
        break;
    }
    case EVENT_OBJECT_SHOW:
    case EVENT_OBJECT_HIDE:
    case EVENT_OBJECT_LOCATIONCHANGE:
        // What shows and where lies below the window changes with it.
        publishTree(hwnd);
        break;
    case EVENT_OBJECT_FOCUS: {
        HWND old = t_focus;
        t_focus = hwnd;
        // The window that lost the focus is reread to drop its state; one destroyed meanwhile is
        // skipped by publishOne.
        if (old != hwnd)
            publishOne(old);
        publishOne(hwnd);
        break;
    }
    case EVENT_SYSTEM_FOREGROUND: {
        HWND old = t_active;
        t_active = hwnd;
        if (old != hwnd)
            publishOne(old);
        publishOne(hwnd);
        break;
    }
    default:
        publishOne(hwnd);
        break;
    }
}

} // namespace platform::accessibility
