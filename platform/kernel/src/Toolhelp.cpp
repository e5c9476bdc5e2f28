// The Toolhelp process snapshot of "Kernel32.DLL".
#include "kernel/Toolhelp.h"

#include "ProcessSource.h"
#include "kernel/LastError.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Holds a list of processes fixed at creation and a cursor for the walk. The mutex guards the
// cursor, as one handle may be used from several threads.
class Snapshot final : public platform::KernelObject {
public:
    explicit Snapshot(std::vector<platform::ProcessRecord> records) : m_records(std::move(records)) {}

    // Fills `entry` with the record at `index` and moves the cursor past it.
    BOOL fill(std::size_t index, PROCESSENTRY32& entry) {
        std::lock_guard lock(m_mutex);
        // Also the answer to Process32First when the list is empty. The entry and the cursor stay
        // as they were.
        if (index >= m_records.size())
            return platform::failWith(ERROR_NO_MORE_FILES);
        const auto& record = m_records[index];
        // The caller's size is carried over the clearing, so the same structure passes the size
        // check again on the next call.
        DWORD size = entry.dwSize;
        std::memset(&entry, 0, sizeof entry);
        entry.dwSize = size;
        entry.th32ProcessID = record.pid;
        entry.cntThreads = record.threads;
        entry.th32ParentProcessID = record.parentPid;
        entry.pcPriClassBase = 8; // normal priority
        // Long paths are cut to leave the last byte at the zero that memset wrote, which ends the
        // string.
        std::size_t length = std::min(record.exeFile.size(), sizeof entry.szExeFile - 1);
        std::memcpy(entry.szExeFile, record.exeFile.data(), length);
        m_next = index + 1;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    // Locks for itself and lets go before returning; fill takes the same mutex, which is not
    // recursive.
    std::size_t next() {
        std::lock_guard lock(m_mutex);
        return m_next;
    }

private:
    std::mutex m_mutex;
    std::vector<platform::ProcessRecord> m_records;
    std::size_t m_next = 0;
};

BOOL walk(HANDLE hSnapshot, LPPROCESSENTRY32 lppe, bool first) {
    auto snapshot = platform::objectAs<Snapshot>(hSnapshot);
    if (!snapshot)
        return platform::failWith(ERROR_INVALID_HANDLE);
    // A larger structure is accepted, but only the part declared here is filled.
    if (!lppe || lppe->dwSize < sizeof(PROCESSENTRY32))
        return platform::failWith(ERROR_BAD_LENGTH);
    // Starting at 0 also resets the cursor, so a snapshot can be walked again. A next call without
    // a first one begins at record 0.
    return snapshot->fill(first ? 0 : snapshot->next(), *lppe);
}

} // namespace

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
    // Other flags are ignored as long as the process flag is among them.
    if (!(dwFlags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The processes are read once, here; the walk never looks at the system again.
    auto records = platform::currentProcessSource()->snapshot();
    SetLastError(ERROR_SUCCESS);
    return platform::openHandle(std::make_shared<Snapshot>(std::move(records)));
}

BOOL WINAPI Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    return walk(hSnapshot, lppe, true);
}

BOOL WINAPI Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    return walk(hSnapshot, lppe, false);
}
