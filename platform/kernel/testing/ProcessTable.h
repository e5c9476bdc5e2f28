// Test seam: a made-up process table in place of /proc for every process function
// (EnumProcesses, OpenProcess, EnumProcessModules, GetModuleFileNameExA, the Toolhelp
// snapshot, TerminateProcess). Nothing real is opened or signalled while it is in
// force; terminations are recorded and the process leaves the table.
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

    // Processes TerminateProcess ended, in order, with the exit codes asked for.
    std::vector<Termination> terminations() const;
    // The buffer size `cb` of each EnumProcesses call, in order.
    std::vector<DWORD> enumBufferSizes() const;

private:
    std::shared_ptr<FakeProcessTable> m_table;
    std::shared_ptr<ProcessSource> m_previous;
};

} // namespace platform
