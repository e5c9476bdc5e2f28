/*
 * Checks the process functions: listing through the Psapi and Toolhelp walks, opening with rights,
 * waiting, terminating, and the version query. Some tests run against real processes, spawned
 * copies of sleep or the test itself, and so show what the system really does. Others put a
 * ScopedProcessTable in place, which answers the same calls from a fixed list and records buffer
 * sizes, waits and terminations. Handles tie the calls together: the rights given to OpenProcess
 * decide what later calls on that handle may do, until CloseHandle ends it.
 */
#include "kernel/Processes.h"
#include "kernel/Handles.h"
#include "kernel/LastError.h"
#include "kernel/Psapi.h"
#include "kernel/Toolhelp.h"
#include "kernel/Vdmdbg.h"
#include "kernel/Version.h"
#include "kernel/testing/KernelSeams.h"

#include "ProcessWalk.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; the spawned children are given the same
// environment through it.
extern char** environ;

using kerneltest::walkWithPsapi;
using kerneltest::walkWithToolhelp;

namespace {

// Entry i has pid 1000 + i and a path ending in P<i>.EXE, so entry 5 is pid 1005 and a test can
// work out what to expect at an index.
std::vector<platform::FakeProcess> manyProcesses(int count) {
    std::vector<platform::FakeProcess> processes;
    for (int i = 0; i < count; ++i)
        processes.push_back({static_cast<DWORD>(1000 + i), "C:\\WINDOWS\\P" + std::to_string(i) + ".EXE"});
    return processes;
}

// Blocks until the child ends and collects its status, so it can succeed only once per child.
bool endedByKill(pid_t child) {
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

TEST(ProcessWalk, BothFormsFindAChildByItsPathAndItCanBeTerminated) {
    kerneltest::TempFolder folder;
    // Made canonical because the walk's path is compared for equality below, and a symbolic link
    // in the temporary path would make the two differ.
    std::string server = std::filesystem::canonical(folder.path()).string() + "/GALSVW32.EXE";
    // A copy under this name gives the process an executable path that the search can recognise.
    std::filesystem::copy_file("/bin/sleep", server);
    // Each walk gets a child of its own, since every pass ends by killing it.
    for (auto walk : {&walkWithPsapi, &walkWithToolhelp}) {
        pid_t child = 0;
        char* argv[] = {const_cast<char*>("GALSVW32.EXE"), const_cast<char*>("60"), nullptr};
        ASSERT_EQ(posix_spawn(&child, server.c_str(), nullptr, nullptr, argv, environ), 0);

        auto walked = walk();
        auto found = std::find_if(walked.begin(), walked.end(), [&](const auto& p) {
            return p.path.find("GALSVW32.EXE") != std::string::npos;
        });
        // Stops the test here if nothing was found, as found is dereferenced from the next line
        // on.
        ASSERT_NE(found, walked.end());
        EXPECT_EQ(found->pid, static_cast<DWORD>(child));
        EXPECT_EQ(found->path, server);
        EXPECT_GE(walked.size(), 2u) << "this test and its child at least";

        HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, TRUE, found->pid);
        ASSERT_NE(process, nullptr);
        EXPECT_TRUE(TerminateProcess(process, 0));
        EXPECT_TRUE(CloseHandle(process));
        // The 0 given to TerminateProcess does not reach the parent, which sees a death by
        // SIGKILL. Collecting the child here also leaves no ended process behind for the next
        // pass.
        EXPECT_TRUE(endedByKill(child)) << "what a waiting parent sees";
    }
}

TEST(ProcessWait, EndsOnceTheProcessHasEndedAndNeedsSynchronize) {
    pid_t child = 0;
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
    ASSERT_EQ(posix_spawn(&child, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
    // SYNCHRONIZE is needed by the waits and PROCESS_TERMINATE by the kill; the handle below that
    // lacks SYNCHRONIZE cannot be waited on.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(child));
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForSingleObject(process, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(process, 0));
    // Ten seconds is only an upper limit; the wait returns as soon as the end is seen.
    EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "and stays so";
    CloseHandle(process);
    // Works only if the waits above left the exit status uncollected, for otherwise waitpid would
    // find no child.
    EXPECT_TRUE(endedByKill(child));

    HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
    EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(self);
    // The same handle value after closing: the error changes from a missing right to an invalid
    // handle.
    EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ProcessTable, AProcessSlowToEndStaysUntilWaitedForLongEnough) {
    // The last number is how long a process takes to end after being terminated: 300 ms for 10,
    // for ever for 11, no time for 12, which leaves it out.
    platform::ScopedProcessTable table(
        {{10, "C:\\A.EXE", true, 300}, {11, "C:\\B.EXE", true, INFINITE}, {12, "C:\\C.EXE"}});
    // Walks afresh at each call, so it shows the table as it is at that moment.
    auto inTable = [](DWORD pid) {
        auto ids = kerneltest::walkWithPsapi();
        return std::any_of(ids.begin(), ids.end(), [pid](const auto& p) { return p.pid == pid; });
    };
    for (DWORD pid : {10u, 11u, 12u}) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        ASSERT_NE(process, nullptr);
        // This wait comes before the termination and does not count towards the time the process
        // takes to end.
        EXPECT_EQ(WaitForSingleObject(process, 1000), WAIT_TIMEOUT) << pid << " runs until terminated";
        EXPECT_TRUE(TerminateProcess(process, 0));
        if (pid == 10) {
            EXPECT_TRUE(inTable(10)) << "still ending";
            // Waits after the termination add up: 200 of the 300 ms leave the process still
            // ending, and the next 100 complete it.
            EXPECT_EQ(WaitForSingleObject(process, 200), WAIT_TIMEOUT);
            EXPECT_EQ(WaitForSingleObject(process, 100), WAIT_OBJECT_0);
        } else if (pid == 11) {
            // The table answers even an INFINITE wait with a timeout here, so the test does not
            // hang on a process that never ends.
            EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_TIMEOUT) << "never ends";
        } else {
            EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
        }
        CloseHandle(process);
    }
    EXPECT_FALSE(inTable(10));
    // Terminated like the others, but still listed because it never finished ending.
    EXPECT_TRUE(inTable(11));
    // In call order: three waits for pid 10, two for 11, two for 12.
    EXPECT_EQ(table.waits(), (std::vector<DWORD>{1000, 200, 100, 1000, INFINITE, 1000, 0}));
}

TEST(ProcessWalk, RightsAreCheckedAsThePlatformDoes) {
    SetLastError(0);
    // Higher than any pid Linux hands out, so no such process exists; that is reported as a bad
    // parameter and not as a denied access.
    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 0x7FFFFFF0u), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    EXPECT_FALSE(TerminateProcess(self, 0)) << "opened without PROCESS_TERMINATE";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(self);
    EXPECT_FALSE(CloseHandle(self));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // An unprivileged user may neither end nor inspect the first process.
    pid_t child = fork();
    // The user id is changed in a child so that the test process keeps its own. The child leaves
    // through _exit, which skips the exit handlers and buffered output it inherited.
    if (child == 0) {
        // Sets the real, effective and saved ids together, so root cannot be regained; exit code 2
        // sets a failed change apart from a wrong answer, which gives 1.
        if (getuid() == 0 && setresuid(65534, 65534, 65534) != 0)
            _exit(2);
        // Stays true only if both sets of rights are refused with ERROR_ACCESS_DENIED.
        bool denied = true;
        for (DWORD rights : {PROCESS_TERMINATE, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ})
            denied =
                denied && OpenProcess(rights, FALSE, 1) == nullptr && GetLastError() == ERROR_ACCESS_DENIED;
        _exit(denied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcessTable, WalksSeeTheTestsTableAndTerminationsAreRecorded) {
    auto processes = manyProcesses(300);
    // The false marks a process that cannot be opened; it brings the table to 301 entries.
    processes.push_back({4, "", false});
    platform::ScopedProcessTable table(processes);

    auto walked = walkWithPsapi();
    ASSERT_EQ(walked.size(), 301u);
    EXPECT_EQ(walked[0].path, "C:\\WINDOWS\\P0.EXE");
    EXPECT_EQ(walked[299].path, "C:\\WINDOWS\\P299.EXE");
    EXPECT_EQ(walked[300].path, "") << "a process that cannot be opened still shows, with no path";
    // 301 ids of 4 bytes are 1,204 bytes: too many for the first buffer of 1,024, so the walk asks
    // again with 2,048. Checked before the direct EnumProcesses call below, which is not part of
    // the walk.
    EXPECT_EQ(table.enumBufferSizes(), (std::vector<DWORD>{1024, 2048}));
    std::vector<DWORD> ids(512);
    DWORD returned = 0;
    ASSERT_TRUE(EnumProcesses(ids.data(), 2048, &returned));
    // The count comes back in bytes, not in ids.
    EXPECT_EQ(returned, 301u * 4);

    auto snap = walkWithToolhelp();
    ASSERT_EQ(snap.size(), 301u);
    EXPECT_EQ(snap[5].pid, 1005u);
    EXPECT_EQ(snap[5].path, "C:\\WINDOWS\\P5.EXE");

    SetLastError(0);
    // Pid 4 is listed but closed to callers, so access is denied; pid 999 is not in the table at
    // all and gives a bad parameter.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, 4), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, 999), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, TRUE, 1007);
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(TerminateProcess(process, 0));
    CloseHandle(process);
    ASSERT_EQ(table.terminations().size(), 1u);
    EXPECT_EQ(table.terminations()[0].pid, 1007u);
    EXPECT_EQ(walkWithPsapi().size(), 300u) << "a terminated process leaves the table";
}

TEST(ProcessTable, ModuleQueriesAcceptAShortBufferAndAFirstCallTooSmall) {
    platform::ScopedProcessTable table({{42, "C:\\WINDOWS\\GALSVW32.EXE"}});
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, 42);
    ASSERT_NE(process, nullptr);
    HMODULE modules[2] = {nullptr, nullptr};
    DWORD needed = 0;
    // A handle takes more than the 4 bytes offered, so the call succeeds without writing one and
    // reports the full size needed.
    EXPECT_TRUE(EnumProcessModules(process, modules, 4, &needed)) << "room for half a handle";
    EXPECT_EQ(modules[0], nullptr) << "nothing written past the room given";
    EXPECT_EQ(needed, sizeof(HMODULE));
    char path[8];
    // The module is still null here, which stands for the process's own program file. The cut path
    // fills all 8 bytes: 7 characters and the terminator.
    EXPECT_EQ(GetModuleFileNameExA(process, modules[0], path, sizeof path), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(path, "C:\\WIND");
    CloseHandle(process);

    PROCESSENTRY32 entry{};
    // The caller must state the structure's size before the first call; this value is refused, and
    // the same snapshot then works with the right one.
    entry.dwSize = 295;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    EXPECT_FALSE(Process32First(snapshot, &entry));
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    entry.dwSize = sizeof entry;
    EXPECT_TRUE(Process32First(snapshot, &entry));
    // The table holds a single process, so the second step already reaches the end.
    EXPECT_FALSE(Process32Next(snapshot, &entry));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    CloseHandle(snapshot);
}

TEST(ProcessWalk, SixteenBitTaskWalkCallsNothingBack) {
    // Captures nothing, so that it converts to a plain function pointer; the counter therefore
    // travels through the LPARAM.
    auto callback = [](DWORD, WORD, WORD, PSZ, PSZ, LPARAM seen) -> BOOL {
        ++*reinterpret_cast<int*>(seen);
        return FALSE;
    };
    int seen = 0;
    HMODULE vdmdbg = LoadLibraryA("VDMDBG.DLL");
    auto enumTasks = kerneltest::lookUp<PFN_VDMENUMTASKWOWEX>(vdmdbg, "VDMEnumTaskWOWEx");
    ASSERT_NE(enumTasks, nullptr);
    EXPECT_EQ(enumTasks(GetCurrentProcessId(), callback, reinterpret_cast<LPARAM>(&seen)), 0);
    EXPECT_EQ(seen, 0);
    // Freed only after the last call through enumTasks, which points into this module.
    FreeLibrary(vdmdbg);
}

TEST(Version, ReportsTheNtFamilyUnlessATestSaysOtherwise) {
    // An override with no platformId makes GetVersionExA itself fail; without an override the NT
    // family is reported.
    struct Case {
        bool overridden;
        std::optional<DWORD> platformId;
        BOOL result;
        DWORD reported;
    } cases[] = {{false, std::nullopt, TRUE, VER_PLATFORM_WIN32_NT},
                 {true, VER_PLATFORM_WIN32_WINDOWS, TRUE, VER_PLATFORM_WIN32_WINDOWS},
                 {true, 3, TRUE, 3},
                 {true, std::nullopt, FALSE, 0}};
    for (const auto& c : cases) {
        // Built inside the loop so that an override ends with its own case and does not reach the
        // next.
        std::optional<platform::ScopedVersion> version;
        if (c.overridden)
            version.emplace(c.platformId);
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = 148;
        EXPECT_EQ(GetVersionExA(&info), c.result);
        if (c.result) {
            EXPECT_EQ(info.dwPlatformId, c.reported);
        }
    }
    OSVERSIONINFOA info{};
    // One byte less than the size accepted above; no override is in force, so the failure comes
    // from the size alone.
    info.dwOSVersionInfoSize = 147;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(ProcessWalk, ToolhelpRecordsTheParentAndTheThreads) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool found = Process32First(snapshot, &entry);
    // Ends either on this process or with found false when the list runs out, which the assertion
    // below tells apart.
    while (found && entry.th32ProcessID != GetCurrentProcessId())
        found = Process32Next(snapshot, &entry);
    CloseHandle(snapshot);
    ASSERT_TRUE(found);
    // No ScopedProcessTable is in place, so the entry can be compared with what the system says
    // about this process.
    EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(getppid()));
    EXPECT_GE(entry.cntThreads, 1u);
    // Relies on the test program being built under a name that contains kernel_tests.
    EXPECT_NE(std::string(entry.szExeFile).find("kernel_tests"), std::string::npos);
}
