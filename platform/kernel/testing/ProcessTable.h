// Test seam: a made-up process table in place of /proc for every process function
// (EnumProcesses, OpenProcess, EnumProcessModules, GetModuleFileNameExA, the Toolhelp
// snapshot, TerminateProcess, WaitForSingleObject). Nothing real is opened or signalled
// while it is in force; terminations are recorded and the process leaves the table,
// at once or, for one slow to end, once waited for long enough.
#pragma once

#include "kernel/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct FakeProcess {
    DWORD pid;
    std::string exePath;
    // False: OpenProcess on it fails with ERROR_ACCESS_DENIED, as for a system process.
    bool accessible = true;
    // How long it takes to end once terminated: it stays in the table (and in walks) until
    // waits for it have lasted that long in all. INFINITE: it never ends. No time really
    // passes: a wait shorter than what is left times out at once.
    DWORD endsAfterMs = 0;
};

struct Termination {
    DWORD pid;
    UINT exitCode;
};

class FakeProcessTable;
class ProcessSource;

// Installs the processes, in walk order, for the life of the object, then restores the
// table that was in force. Thread-safe.
class ScopedProcessTable {
public:
    explicit ScopedProcessTable(std::vector<FakeProcess> processes);
    ~ScopedProcessTable();
    ScopedProcessTable(const ScopedProcessTable&) = delete;
    ScopedProcessTable& operator=(const ScopedProcessTable&) = delete;

    // A process that starts now, last in walk order.
    void add(FakeProcess process);
    // Processes TerminateProcess ended, in order, with the exit codes asked for.
    std::vector<Termination> terminations() const;
    // The buffer size `cb` of each EnumProcesses call, in order.
    std::vector<DWORD> enumBufferSizes() const;
    // The timeout of each WaitForSingleObject on one of its processes, in order.
    std::vector<DWORD> waits() const;

private:
    std::shared_ptr<FakeProcessTable> m_table;
    std::shared_ptr<ProcessSource> m_previous;
};

} // namespace platform
