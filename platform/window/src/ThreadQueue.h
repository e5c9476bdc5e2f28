// One thread's message queue: posted messages, raw input, calls sent from other
// threads, the quit request and the timers. Other threads only post, deliver input
// and send calls; everything else is done by the owning thread.
#pragma once

#include "kernel/Clock.h"
#include "window/Messages.h"
#include "window/Timers.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::win {

enum class InputKind { MouseMove, ButtonDown, ButtonUp, Wheel, KeyDown, KeyUp, Char, Close };

// Input as a backend or the automation delivers it: aimed at a top-level window,
// positions in its client coordinates. It becomes a message when it is retrieved.
struct InputEvent {
    InputKind kind;
    HWND topLevel;
    POINT pos{};
    int button = 0; // 0 left, 1 right
    int wheelDelta = 0;
    UINT key = 0; // virtual key, or the character for Char
    UINT modifiers = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    Millis period;
    Millis start;
    Millis nextDue;
    TIMERPROC proc;
};

class ThreadQueue {
public:
    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // The calling thread's queue, made on first use.
    static const std::shared_ptr<ThreadQueue>& current();
    // The calling thread's queue if it has one, without making it: a worker that only
    // posts needs none.
    static const ThreadQueue* existing();

    std::thread::id thread() const { return m_thread; }

    // Any thread.
    void post(const MSG& msg);
    // Ahead of everything else posted (the characters TranslateMessage makes).
    void postFront(const MSG& msg);
    // Counts as an arrival: wakes a wait of the owning thread.
    void bump();
    void postQuit(int code);
    void deliverInput(const InputEvent& event);
    void sendCall(std::function<void()> call);

    // Owning thread. Runs the calls that other threads sent.
    void runSentCalls();
    std::optional<MSG> takePosted(HWND filterWnd, UINT first, UINT last, bool remove);
    std::optional<InputEvent> takeInput(bool remove);
    bool takeQuit(bool remove, int& code);
    // Blocks until something new arrives or the clock reaches `deadline`: one futex
    // wait, woken by an arrival or a change of the clock.
    void waitForArrival(std::uint64_t seenGeneration, std::optional<Millis> deadline);
    std::uint64_t generation();

    // Owning thread only: timers, focus, capture, windows.
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 0x7F00;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND active = nullptr;
    std::vector<HWND> topLevels;
    // False once a search found no window of this thread to paint, until something is
    // invalidated or shown: an idle look at the queue then walks no window tree.
    bool paintMaybeNeeded = true;
    // The arrival count at the start of the last look at the whole queue that found
    // nothing: while it still holds, a wait need not look again before it sleeps.
    std::optional<std::uint64_t> emptySince;
    // Read by other threads: whether this thread still shows windows.
    std::atomic<int> topLevelCount{0};
    DWORD lastMessageTime = 0;
    // Modifier keys and mouse buttons held, as of the last input retrieved.
    UINT modifiers = 0;
    UINT mouseButtons = 0;

private:
    // Counts an arrival: with the mutex held, after the change it announces.
    void arrivedLocked();
    // Wakes the owning thread if it sleeps in waitForArrival.
    void signal();

    std::thread::id m_thread;
    std::mutex m_mutex;
    // The futex word the owning thread sleeps on; bumped by every arrival and clock change.
    std::atomic<std::uint32_t> m_wakeWord{0};
    std::atomic<bool> m_sleeping{false};
    std::uint64_t m_clockListener = 0;
    std::deque<MSG> m_posted;
    std::deque<InputEvent> m_input;
    std::deque<std::function<void()>> m_calls;
    bool m_quit = false;
    int m_quitCode = 0;
    // Changed under the mutex; read without it by the owning thread.
    std::atomic<std::uint64_t> m_generation{0};
};

// Whether any message filter of PeekMessage/GetMessage lets `msg` through.
bool passesFilter(UINT msg, UINT first, UINT last);

} // namespace platform::win
