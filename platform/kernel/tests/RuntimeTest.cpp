/*
 * Runs the process, thread, timing, sound and heap calls for real, and checks what they return and
 * leave behind. Scoped seams replace the clock, the beep handler or the outcome of a thread start
 * until their block ends, so what a call does depends on where it stands in its test. The spawn
 * tests work on state the whole process shares: its children and its current directory.
 */
#include "kernel/Runtime.h"
#include "kernel/Clock.h"
#include "kernel/Heap.h"
#include "kernel/Sound.h"
#include "kernel/Timing.h"
#include "kernel/testing/KernelSeams.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// Our children as /proc shows them: how many, and how many of them are zombies.
struct Children {
    int all = 0;
    int zombies = 0;
};

// Entries without a readable stat file are skipped, which covers the ones that aren't processes
// and processes that end during the walk.
Children children() {
    Children found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The program name stands in parentheses and may itself hold blanks or a closing one, so
        // the last is the one to look for. In "12 (a) b) Z 7" the scan then starts at "Z 7": state
        // Z, parent 7.
        auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (sscanf(line.c_str() + close + 2, "%c %d", &state, &parent) == 2 && parent == getpid()) {
            ++found.all;
            found.zombies += state == 'Z';
        }
    }
    closedir(proc);
    return found;
}

} // namespace

TEST(Spawn, EveryChildStartedWithoutWaitingIsReaped) {
    for (int i = 0; i < 100; ++i)
        ASSERT_GT(_spawnl(_P_NOWAIT, "/bin/true", "true", nullptr), 0) << i;
    // The reaper works on its own time; give it a generous while before calling it lost.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Children left = children();
    // A zombie keeps its /proc entry until it is waited for, so reaching zero means the children
    // were reaped and not merely finished.
    while (left.all > 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = children();
    }
    EXPECT_EQ(left.all, 0);
    EXPECT_EQ(left.zombies, 0);
}

TEST(Spawn, TakesABareNameFromTheCurrentDirectoryOnlyAndPassesTheArguments) {
    kerneltest::TempFolder folder;
    std::filesystem::create_directory(folder / "windows");
    // A copy of the shell under another name gives a program whose exit code the test can choose.
    std::filesystem::copy_file("/bin/sh", folder / "windows/galsvw32.exe");
    auto old = std::filesystem::current_path();

    std::filesystem::current_path(folder.path());
    errno = 0;
    // The program exists one folder further down, but a bare name must not find it there.
    EXPECT_EQ(_spawnl(_P_NOWAIT, "galsvw32.exe", "galsvw32.exe", "-k", nullptr), -1) << "no search path";
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_spawnl(_P_WAIT, ".\\windows\\galsvw32.exe", "galsvw32.exe", "-c", "exit 7", nullptr), 7);

    std::filesystem::current_path(folder / "windows");
    EXPECT_EQ(_spawnl(_P_WAIT, "galsvw32.exe", "galsvw32.exe", "-c", "exit 3", nullptr), 3);
    // Put back before the folder is removed at the end of the test, as later tests share the
    // current directory.
    std::filesystem::current_path(old);
}

TEST(BeginThread, RunsTheBodyDetachedOrFailsWhenToldTo) {
    std::promise<void*> seen;
    auto body = [](void* arg) {
        // The argument points to a Start, whose first member is the promise pointer, so it can be
        // read as a pointer to that pointer.
        auto* promise = *static_cast<std::promise<void*>**>(arg);
        promise->set_value(arg);
    };
    struct Start {
        std::promise<void*>* promise;
    } start{&seen};
    EXPECT_NE(_beginthread(body, 0, &start), static_cast<std::uintptr_t>(-1));
    // A detached thread can't be joined; get() waits until the body has delivered its argument.
    EXPECT_EQ(seen.get_future().get(), &start);

    platform::ScopedThreadStartFailure failing;
    errno = 0;
    EXPECT_EQ(_beginthread(body, 0, &start), static_cast<std::uintptr_t>(-1));
    EXPECT_EQ(errno, EAGAIN);
}

TEST(Timing, SleepAndTickCountFollowTheClockInForce) {
    auto clock = std::make_shared<platform::ManualClock>(5000);
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(GetTickCount(), 5000u);

    std::atomic<bool> woke = false;
    std::atomic<DWORD> slept = 0;
    std::thread sleeper([&] {
        DWORD before = GetTickCount();
        Sleep(150);
        slept = GetTickCount() - before;
        woke = true;
    });
    // Time moves only here, in steps; the sleeper must wake, and not before 150 ms of it.
    for (int step = 0; step < 1000 && !woke; ++step) {
        // 10 ms of manual time per step, so a Sleep of 150 needs 15 steps once it has begun. The
        // short real pause lets the sleeper run in between.
        clock->advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sleeper.join();
    EXPECT_TRUE(woke);
    // A lower bound only, because the clock may move on before the sleeper reads it again.
    EXPECT_GE(slept, 150u);
}

TEST(Beep, PlaysThroughTheHandlerAndNeverFails) {
    EXPECT_TRUE(Beep(440, 200)) << "silent with no handler";
    std::vector<std::pair<DWORD, DWORD>> played;
    {
        platform::ScopedBeepHandler handler([&](DWORD f, DWORD d) { played.emplace_back(f, d); });
        EXPECT_TRUE(Beep(440, 200));
    }
    EXPECT_TRUE(Beep(880, 10)) << "handler gone again";
    // Just the call inside the block is recorded, not the one before it or the 880 after it.
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], std::make_pair(DWORD{440}, DWORD{200}));

    // An exception from the handler must not reach the caller of Beep.
    platform::ScopedBeepHandler broken([](DWORD, DWORD) { throw std::runtime_error("no sound device"); });
    EXPECT_TRUE(Beep(440, 200));
}

TEST(Heap, ZeroFillsOnRequest) {
    auto* block = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 1024));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::all_of(block, block + 1024, [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, block));
}
