// The hand-over of snapshots from the window thread to the accessibility thread. The
// window thread only takes a short lock to leave a value and writes to an event
// descriptor; it never waits for the reader. A window's later snapshot replaces the
// one still waiting.
#pragma once

#include "accessibility/Snapshot.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform::accessibility {

struct Update {
    HWND hwnd = nullptr;
    std::optional<Node> node; // none: the window is gone
};

class SnapshotStore {
public:
    SnapshotStore();
    ~SnapshotStore();
    SnapshotStore(const SnapshotStore&) = delete;
    SnapshotStore& operator=(const SnapshotStore&) = delete;

    // Any thread.
    void publish(Node node);
    void gone(HWND hwnd);
    // The reader: everything left since the last take, in the order first left.
    std::vector<Update> take();
    // Readable while updates wait; take() empties it.
    int wakeDescriptor() const { return m_wakeFd; }
    // Nobody will read any more (the bridge could not start): what is left is dropped
    // and the writers stop reading windows for it.
    void close();
    bool isOpen() const { return m_open.load(std::memory_order_relaxed); }

private:
    void leave(Update update);

    std::atomic<bool> m_open{true};
    std::mutex m_mutex;
    std::vector<Update> m_waiting;
    std::unordered_map<HWND, std::size_t> m_index;
    int m_wakeFd = -1;
};

} // namespace platform::accessibility
