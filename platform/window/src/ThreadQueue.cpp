// The per-thread queue and its blocking wait on the platform clock.
#include "window/src/ThreadQueue.h"

#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::win {

namespace {

// Sleeps while `word` still holds `expected`, until `deadline` on the monotonic clock
// (steady_clock's) if there is one. True when it ended by reaching the deadline.
bool futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected,
               std::optional<std::chrono::steady_clock::time_point> deadline) {
    timespec at{};
    if (deadline) {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
        if (ns < 0)
            ns = 0;
        at.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        at.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    // An absolute wait: a signal that interrupts it loses no time.
    long result = ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE,
                            expected, deadline ? &at : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
    return result == -1 && errno == ETIMEDOUT;
}

void futexWakeAll(std::atomic<std::uint32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
              nullptr, 0);
}

static_assert(std::chrono::steady_clock::is_steady);
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

} // namespace

ThreadQueue::ThreadQueue() : m_thread(std::this_thread::get_id()) {
    // A test moving the clock must end a wait whose deadline it reaches.
    m_clockListener = addClockListener([this] { signal(); });
}

ThreadQueue::~ThreadQueue() {
    removeClockListener(m_clockListener);
}

namespace {
thread_local const ThreadQueue* t_queue = nullptr;
} // namespace

const std::shared_ptr<ThreadQueue>& ThreadQueue::current() {
    thread_local std::shared_ptr<ThreadQueue> queue = [] {
        auto made = std::make_shared<ThreadQueue>();
        t_queue = made.get();
        return made;
    }();
    return queue;
}

const ThreadQueue* ThreadQueue::existing() {
    return t_queue;
}

void ThreadQueue::arrivedLocked() {
    m_generation.fetch_add(1, std::memory_order_release);
    signal();
}

void ThreadQueue::signal() {
    m_wakeWord.fetch_add(1, std::memory_order_seq_cst);
    // A futex call only when the owner sleeps: a post to a busy thread costs no syscall.
    if (m_sleeping.load(std::memory_order_seq_cst))
        futexWakeAll(m_wakeWord);
}

void ThreadQueue::post(const MSG& msg) {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(msg);
    arrivedLocked();
}

void ThreadQueue::postFront(const MSG& msg) {
    std::lock_guard lock(m_mutex);
    m_posted.push_front(msg);
    arrivedLocked();
}

void ThreadQueue::bump() {
    std::lock_guard lock(m_mutex);
    arrivedLocked();
}

void ThreadQueue::postQuit(int code) {
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_quitCode = code;
    arrivedLocked();
}

void ThreadQueue::deliverInput(const InputEvent& event) {
    std::lock_guard lock(m_mutex);
    m_input.push_back(event);
    arrivedLocked();
}

void ThreadQueue::sendCall(std::function<void()> call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
    arrivedLocked();
}

void ThreadQueue::runSentCalls() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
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
    std::lock_guard lock(m_mutex);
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
    std::lock_guard lock(m_mutex);
    if (m_input.empty())
        return std::nullopt;
    InputEvent event = m_input.front();
    if (remove)
        m_input.pop_front();
    return event;
}

bool ThreadQueue::takeQuit(bool remove, int& code) {
    std::lock_guard lock(m_mutex);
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
    for (;;) {
        // Announced sleeping before the word is read: a signal after the read either
        // sees the flag and wakes us, or changes the word and the wait returns at once.
        m_sleeping.store(true, std::memory_order_seq_cst);
        const std::uint32_t word = m_wakeWord.load(std::memory_order_seq_cst);
        if (m_generation.load(std::memory_order_acquire) != seenGeneration)
            break;
        std::optional<std::chrono::steady_clock::time_point> realDeadline;
        if (deadline) {
            // A real deadline already past ends the futex wait at once; a test's clock
            // has none, and is asked.
            auto clock = currentClock();
            realDeadline = clock->realTimeAt(*deadline);
            if (!realDeadline && clock->now() >= *deadline)
                break;
        }
        if (futexWait(m_wakeWord, word, realDeadline))
            break;
    }
    m_sleeping.store(false, std::memory_order_relaxed);
}

} // namespace platform::win
