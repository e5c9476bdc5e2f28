// The process walk on both platform families, and the GALSS server stop over it.
#include "ToolFixture.h"

#include "galss/ProcessWalk.h"
#include "galss/ServerSelection.h"
#include "galss/ServerStop.h"
#include "kernel/Vdmdbg.h"
#include "kernel/testing/KernelSeams.h"

#include <chrono>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tooltest;

namespace {

// Checks EnumerateProcesses and StopGalssServer over scripted process tables, platform versions
// and a 16-bit task list. Record receives a Recorder through the LPARAM and appends one Visit per
// call, so a test can compare the order and content of the walk or cut it short. The stop uses the
// same kind of table, and what it ended is read back with terminations(). The stop command is
// tested differently, with shell scripts really started from temporary folders.
struct Visit {
    DWORD pid;
    WORD task;
    std::string path;
};

struct Recorder {
    std::vector<Visit> visits;
    // The visit that reaches this number is still recorded, then the callback returns FALSE.
    // SIZE_MAX lets the walk run to its end.
    std::size_t stopAfter = SIZE_MAX;
};

BOOL CALLBACK Record(DWORD pid, WORD task, LPCSTR path, LPARAM user) {
    auto* r = reinterpret_cast<Recorder*>(user);
    // The path is copied into a std::string here, so a Visit does not depend on the walk's buffer
    // once the callback has returned.
    r->visits.push_back({pid, task, path});
    return r->visits.size() < r->stopAfter;
}

std::vector<platform::FakeProcess> Numbered(int count) {
    std::vector<platform::FakeProcess> table;
    for (int i = 0; i < count; ++i)
        table.push_back({static_cast<DWORD>(1000 + i), "/usr/bin/p" + std::to_string(i)});
    return table;
}

class ProcessWalkTest : public TempWindowsTest {};

TEST_F(ProcessWalkTest, ThreeHundredProcessesDoubleTheIdList) {
    platform::ScopedProcessTable table(Numbered(300));
    Recorder r;
    EXPECT_TRUE(EnumerateProcesses(Record, reinterpret_cast<LPARAM>(&r)));
    ASSERT_EQ(r.visits.size(), 300u);
    EXPECT_EQ(r.visits.front().pid, 1000u);
    EXPECT_EQ(r.visits.back().path, "/usr/bin/p299");
    // 1024 bytes hold 256 ids of four bytes, too few for 300 processes. A list that comes back
    // full may be cut short, so it is doubled to 2048 bytes, room for 512, and read again.
    EXPECT_EQ(table.enumBufferSizes(), (std::vector<DWORD>{1024, 2048}));
}

TEST_F(ProcessWalkTest, PlatformFamilies) {
    // Platform 1 is the Windows 9x family and 2 the NT family. Another number, or a version query
    // that fails, must give FALSE without a single visit.
    struct Case {
        std::optional<DWORD> platformId;
        bool walks;
    } cases[] = {{1, true}, {2, true}, {3, false}, {0, false}, {std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platformId ? std::to_string(*c.platformId) : "GetVersionExA fails");
        platform::ScopedVersion version(c.platformId);
        // The false on pid 8 marks a process that cannot be opened. It must not end the walk or be
        // skipped, so three visits are expected on both families.
        platform::ScopedProcessTable table({{7, "/opt/a"}, {8, "/opt/b", false}, {9, "/opt/c"}});
        Recorder r;
        EXPECT_EQ(EnumerateProcesses(Record, reinterpret_cast<LPARAM>(&r)), c.walks ? TRUE : FALSE);
        if (!c.walks) {
            EXPECT_TRUE(r.visits.empty());
            continue;
        }
        ASSERT_EQ(r.visits.size(), 3u);
        EXPECT_EQ(r.visits[0].path, "/opt/a");
        EXPECT_EQ(r.visits[2].pid, 9u);
        if (*c.platformId == 2) {
            EXPECT_EQ(r.visits[1].path, "") << "a process that cannot be opened still comes, with no path";
        }
        // The callback can end the walk.
        Recorder first;
        first.stopAfter = 1;
        // A walk ended by its callback is still a success: the result is TRUE, and FALSE is kept
        // for a platform that cannot be walked.
        EXPECT_TRUE(EnumerateProcesses(Record, reinterpret_cast<LPARAM>(&first)));
        EXPECT_EQ(first.visits.size(), 1u);
    }
}

// The second task's file: the server of the test's Windows directory.
std::string g_taskServer;

// A 16-bit task list for the NTVDM processes, in place of the built-in VDMDBG.DLL.
INT WINAPI TwoTasks(DWORD pid, TASKENUMPROCEX callback, LPARAM user) {
    if (callback(1, 0x11, 0x21, const_cast<PSZ>("EDIT"), const_cast<PSZ>("C:\\DOS\\EDIT.EXE"), user))
        return 1;
    callback(1, 0x12, 0x22, const_cast<PSZ>("GALSVW32"), g_taskServer.data(), user);
    (void)pid;
    return 2;
}

TEST_F(ProcessWalkTest, SixteenBitTasksOfAnNtvdm) {
    g_taskServer = (m_win / "GALSVW32.EXE").string();
    platform::ScopedModule vdm("VDMDBG.DLL", {{"VDMEnumTaskWOWEx", platform::exportOf(&TwoTasks)}});
    platform::ScopedProcessTable table(
        {{5, "vdm.exe"}, {6, "C:\\WINNT\\SYSTEM32\\ntvdm.exe"}, {7, "/usr/bin/after"}});
    Recorder all;
    EXPECT_TRUE(EnumerateProcesses(Record, reinterpret_cast<LPARAM>(&all)));
    ASSERT_EQ(all.visits.size(), 5u);
    EXPECT_EQ(all.visits[0].task, 0) << "a short path is no NTVDM";
    EXPECT_EQ(all.visits[2].pid, 6u);
    EXPECT_EQ(all.visits[2].task, 0x21);
    EXPECT_EQ(all.visits[2].path, "C:\\DOS\\EDIT.EXE");
    EXPECT_EQ(all.visits[3].task, 0x22);
    EXPECT_EQ(all.visits[3].path, g_taskServer);
    EXPECT_EQ(all.visits[4].pid, 7u);

    // A callback that stops at a task ends the whole walk.
    Recorder stop;
    stop.stopAfter = 3;
    EXPECT_TRUE(EnumerateProcesses(Record, reinterpret_cast<LPARAM>(&stop)));
    EXPECT_EQ(stop.visits.size(), 3u);

    // A server run as a 16-bit task: its NTVDM is the process that ends.
    StopGalssServer();
    ASSERT_EQ(table.terminations().size(), 1u);
    EXPECT_EQ(table.terminations()[0].pid, 6u);
}

// Runs `body` in a child process as the user 12345 and returns its exit status.
int AsAnotherUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(12345, 12345, 12345) != 0 || ::setresuid(12345, 12345, 12345) != 0)
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(ProcessWalkTest, AServerIsAFileNamedGalsvw32AndAsRootOnlyThatOfThisWindowsDirectory) {
    fs::create_directories(m_win / "sub");
    fs::create_directory_symlink(m_win, m_root / "link-to-windows");
    const std::string win = m_win.string();
    struct Case {
        std::string path;
        bool byName; // the same user's run
        bool asRoot;
    } cases[] = {
        {win + "/galsvw32.exe", true, true},
        {win + "/GALSVW32.EXE", true, true},
        {win + "/galsvw32.exe (deleted)", true, true},
        {(m_root / "link-to-windows" / "GalsVW32.exe").string(), true, true},
        {win + "/./galsvw32.exe", true, true},
        {"galsvw32.exe", true, false}, // a name without its path
        {"/home/other/windows/galsvw32.exe", true, false},
        {win + "/sub/galsvw32.exe", true, false},
        {win + "/notes-galsvw32.exe.txt", false, false},
        {win + "/galsvw32.exe.d/run", false, false},
        {"C:\\Apps\\GalsvW32.Exe.d\\run.exe", false, false},
        {win + "/galsvw32.ex", false, false},
        {"/usr/bin/xgalsvw32.exe", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsGalssServerToStop(c.path, win, false), c.byName);
        EXPECT_EQ(IsGalssServerToStop(c.path, win, true), c.asRoot);
    }
}

TEST_F(ProcessWalkTest, TheStopEndsOnlyTheServerItMay) {
    const std::vector<platform::FakeProcess> processes = {
        {40, "/usr/bin/notes-galsvw32.exe.txt"},
        {41, "/home/other/windows/galsvw32.exe"},
        {42, (m_win / "galsvw32.exe").string()},
    };
    if (::geteuid() == 0) {
        // Root reaches every user's servers: only the one of this Windows directory ends.
        platform::ScopedProcessTable table(processes);
        StopGalssServer();
        ASSERT_EQ(table.terminations().size(), 1u);
        EXPECT_EQ(table.terminations()[0].pid, 42u);
        EXPECT_EQ(table.terminations()[0].exitCode, 0u);

        // Another user stops the first server by name, wherever it was started.
        const int ended = AsAnotherUser([&] {
            platform::ScopedProcessTable theirs(processes);
            StopGalssServer();
            const auto terminations = theirs.terminations();
            return terminations.size() == 1 ? static_cast<int>(terminations[0].pid) : 0;
        });
        EXPECT_EQ(ended, 41);
    } else {
        platform::ScopedProcessTable table(processes);
        StopGalssServer();
        ASSERT_EQ(table.terminations().size(), 1u);
        EXPECT_EQ(table.terminations()[0].pid, 41u);
    }
}

TEST_F(ProcessWalkTest, StopCommandRunsFromTheWindowsDirectoryOnly) {
    const fs::path marker = m_root / "stopped";
    const fs::path planted = m_root / "planted";
    WriteText(m_win / "galsvw32.exe", "#!/bin/sh\necho \"$0 $*\" > '" + marker.string() + "'\n");
    fs::permissions(m_win / "galsvw32.exe", fs::perms::owner_all);
    // A program of the same name in the current folder must never run.
    const fs::path cwd = m_root / "cwd";
    WriteText(cwd / "galsvw32.exe", "#!/bin/sh\ntouch '" + planted.string() + "'\n");
    fs::permissions(cwd / "galsvw32.exe", fs::perms::owner_all);
    const fs::path previous = fs::current_path();
    fs::current_path(cwd);
    StopGalssServer();
    // The current folder belongs to the whole process, so it is put back before the first
    // assertion that could leave the test early.
    fs::current_path(previous);

    // The shell makes the file before it writes the line: wait for the line's end.
    auto written = [&] { return fs::exists(marker) && ReadText(marker).ends_with('\n'); };
    // The command may still be running when StopGalssServer returns. At most 500 waits of 10 ms,
    // about five seconds, are allowed.
    for (int i = 0; i < 500 && !written(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(marker));
    // The shell names the script by the path it was started from.
    EXPECT_EQ(ReadText(marker), (m_win / "galsvw32.exe").string() + " -k\n");
    EXPECT_FALSE(fs::exists(planted));
}

TEST_F(ProcessWalkTest, EveryGalssOperationStopsTheServer) {
    InstallAllPcFiles();
    FakeDialog dlg;
    SurveyGalssFiles();
    auto stops = [&](auto operation) {
        platform::ScopedProcessTable table({{77, (m_win / "galsvw32.exe").string()}});
        operation();
        return table.terminations().size();
    };
    EXPECT_EQ(stops([&] { dlg.BackupGalssFiles(); }), 1u);
    EXPECT_EQ(stops([&] { dlg.InstallDefaultGalssFiles(); }), 0u) << "it relies on the backup's stop";
    EXPECT_EQ(stops([&] { dlg.RestoreGalssFiles(); }), 1u);
}

} // namespace
