// The per-thread queue and its blocking wait on the platform clock.
#include "window/src/ThreadQueue.h"

namespace platform::win {

ThreadQueue::ThreadQueue() : m_thread(std::this_thread::get_id()) {}

const std::shared_ptr<ThreadQueue>& ThreadQueue::current() {
    thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    return queue;
}

void ThreadQueue::post(const MSG& msg) {
    std::lock_guard lock(m_waiter.mutex());
    m_posted.push_back(msg);
    m_generation.fetch_add(1, std::memory_order_release);
    m_waiter.wakeLocked();
}

void ThreadQueue::postFront(const MSG& msg) {
    std::lock_guard lock(m_waiter.mutex());
    m_posted.push_front(msg);
    m_generation.fetch_add(1, std::memory_order_release);
    m_waiter.wakeLocked();
}

void ThreadQueue::bump() {
    std::lock_guard lock(m_waiter.mutex());
    m_generation.fetch_add(1, std::memory_order_release);
    m_waiter.wakeLocked();
}

void ThreadQueue::postQuit(int code) {
    std::lock_guard lock(m_waiter.mutex());
    m_quit = true;
    m_quitCode = code;
    m_generation.fetch_add(1, std::memory_order_release);
    m_waiter.wakeLocked();
}

void ThreadQueue::deliverInput(const InputEvent& event) {
    std::lock_guard lock(m_waiter.mutex());
    m_input.push_back(event);
    m_generation.fetch_add(1, std::memory_order_release);
    m_waiter.wakeLocked();
}

void ThreadQueue::sendCall(std::function<void()> call) {
    std::lock_guard lock(m_waiter.mutex());
    m_calls.push_back(std::move(call));
    m_generation.fetch_add(1, std::memory_order_release);
    m_waiter.wakeLocked();
}

void ThreadQueue::runSentCalls() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_waiter.mutex());
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }
}

bool passesFilter(UINT msg, UINT first, UINT last) {
    if (first == 0 && last == 0)
        return true;
    return msg >= first && msg <= last;
}

std::optional<MSG> ThreadQueue::takePosted(HWND filterWnd, UINT first, UINT last, bool remove) {
    std::lock_guard lock(m_waiter.mutex());
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (!passesFilter(it->message, first, last))
            continue;
        if (filterWnd && it->hwnd != filterWnd)
            continue;
        MSG msg = *it;
        if (remove)
            m_posted.erase(it);
        return msg;
    }
    return std::nullopt;
}

std::optional<InputEvent> ThreadQueue::takeInput(bool remove) {
    std::lock_guard lock(m_waiter.mutex());
    if (m_input.empty())
        return std::nullopt;
    InputEvent event = m_input.front();
    if (remove)
        m_input.pop_front();
    return event;
}

bool ThreadQueue::takeQuit(bool remove, int& code) {
    std::lock_guard lock(m_waiter.mutex());
    if (!m_quit)
        return false;
    code = m_quitCode;
    if (remove)
        m_quit = false;
    return true;
}

std::uint64_t ThreadQueue::generation() {
    return m_generation.load(std::memory_order_acquire);
}

void ThreadQueue::waitForArrival(std::uint64_t seenGeneration, std::optional<Millis> deadline) {
    std::unique_lock lock(m_waiter.mutex());
    m_waiter.waitUntil(lock, deadline,
                       [&] { return m_generation.load(std::memory_order_relaxed) != seenGeneration; });
}

} // namespace platform::win
