/*
 * Carries window snapshots from the threads that publish to the one that takes them, with a mutex
 * and an eventfd to wake the reader. Only the latest update per window is kept; close() drops what
 * waits and refuses the rest.
 */
#include "accessibility/SnapshotStore.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::accessibility {

SnapshotStore::SnapshotStore() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SnapshotStore::~SnapshotStore() {
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void SnapshotStore::publish(Node node) {
    HWND hwnd = node.hwnd;
    leave({hwnd, std::move(node)});
}

void SnapshotStore::gone(HWND hwnd) {
    leave({hwnd, std::nullopt});
}

void SnapshotStore::close() {
    std::lock_guard lock(m_mutex);
    m_open.store(false);
    m_waiting.clear();
    m_index.clear();
}

void SnapshotStore::leave(Update update) {
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_open.load())
            return;
        first = m_waiting.empty();
        // A repeated window overwrites its earlier slot: A, B, A leaves the new A, then B.
        auto [it, added] = m_index.try_emplace(update.hwnd, m_waiting.size());
        if (added)
            m_waiting.push_back(std::move(update));
        else
            m_waiting[it->second] = std::move(update);
    }
    // One wake for a run of updates: the reader takes them all at once.
    if (first && m_wakeFd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
    }
}

std::vector<Update> SnapshotStore::take() {
    std::vector<Update> out;
    {
        std::lock_guard lock(m_mutex);
        out.swap(m_waiting);
        m_index.clear();
        // Drained under the lock, so it cannot swallow the wake of a later update. The descriptor
        // does not block when nothing was written.
        if (m_wakeFd >= 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = ::read(m_wakeFd, &count, sizeof count);
        }
    }
    return out;
}

} // namespace platform::accessibility
