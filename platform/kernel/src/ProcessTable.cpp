// The process source in force, and the made-up table tests put in its place.
#include "kernel/testing/ProcessTable.h"

#include "ProcessSource.h"
#include "kernel/LastError.h"
#include "kernel/Processes.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace platform {

namespace {

// Decides which process source the process functions use, and supplies a made-up one. A
// ScopedProcessTable installs its FakeProcessTable when constructed and puts the earlier source
// back when destroyed. The table answers from a list of processes and records buffer sizes and
// terminations for the test to read back. This mutex guards only the choice of source; each table
// has its own for its contents.
std::mutex g_sourceMutex;
std::shared_ptr<ProcessSource> g_source;

} // namespace

std::shared_ptr<ProcessSource> currentProcessSource() {
    std::lock_guard lock(g_sourceMutex);
    // Null means that no table is installed. The caller shares ownership, so its source lives on
    // even if another is installed meanwhile.
    return g_source ? g_source : systemProcessSource();
}

std::shared_ptr<ProcessSource> installProcessSource(std::shared_ptr<ProcessSource> source) {
    std::lock_guard lock(g_sourceMutex);
    // After the swap the parameter holds the old source, possibly null; installing that value
    // again restores the earlier state.
    std::swap(g_source, source);
    return source;
}

class FakeProcessTable final : public ProcessSource {
public:
    explicit FakeProcessTable(std::vector<FakeProcess> processes) : m_processes(std::move(processes)) {}

    std::vector<DWORD> processIds(DWORD bufferBytes) override {
        std::lock_guard lock(m_mutex);
        // The size is only recorded and does not shorten the answer, which holds every pid in the
        // table.
        m_bufferSizes.push_back(bufferBytes);
        std::vector<DWORD> ids;
        for (const auto& process : m_processes)
            ids.push_back(process.pid);
        return ids;
    }

    std::vector<ProcessRecord> snapshot() override {
        std::lock_guard lock(m_mutex);
        std::vector<ProcessRecord> records;
        // Each process is reported with parent 0 and one thread.
        for (const auto& process : m_processes)
            records.push_back({process.pid, 0, 1, process.exePath});
        return records;
    }

    DWORD open(DWORD pid, DWORD rights, ProcessObject& object) override {
        std::lock_guard lock(m_mutex);
        auto it = find(pid);
        if (it == m_processes.end())
            return ERROR_INVALID_PARAMETER;
        // An unknown pid and an inaccessible process give different errors, and in both cases
        // `object` is left unfilled. On success its pidfd stays -1, as there is no real process
        // behind it.
        if (!it->accessible)
            return ERROR_ACCESS_DENIED;
        object.pid = pid;
        object.rights = rights;
        object.exePath = it->exePath;
        return ERROR_SUCCESS;
    }

    DWORD terminate(ProcessObject& object, UINT exitCode) override {
        std::lock_guard lock(m_mutex);
        auto it = find(object.pid);
        if (it == m_processes.end())
            return ERROR_ACCESS_DENIED;
        // Terminating a process that is already ending changes nothing but the record.
        m_terminations.push_back({object.pid, exitCode});
        if (it->endsAfterMs == 0)
            m_processes.erase(it);
        else
            m_dying.insert(object.pid);
        return ERROR_SUCCESS;
    }

    DWORD wait(ProcessObject& object, DWORD milliseconds, DWORD&) override {
        std::lock_guard lock(m_mutex);
        m_waits.push_back(milliseconds);
        auto it = find(object.pid);
        if (it == m_processes.end())
            return WAIT_OBJECT_0;
        if (!m_dying.contains(object.pid) || it->endsAfterMs == INFINITE)
            return WAIT_TIMEOUT;
        if (milliseconds == INFINITE || milliseconds >= it->endsAfterMs) {
            m_dying.erase(object.pid);
            m_processes.erase(it);
            return WAIT_OBJECT_0;
        }
        it->endsAfterMs -= milliseconds;
        return WAIT_TIMEOUT;
    }

    void add(FakeProcess process) {
        std::lock_guard lock(m_mutex);
        m_processes.push_back(std::move(process));
    }

    std::vector<DWORD> waits() const {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

    std::vector<Termination> terminations() const {
        std::lock_guard lock(m_mutex);
        return m_terminations;
    }

    std::vector<DWORD> bufferSizes() const {
        std::lock_guard lock(m_mutex);
        return m_bufferSizes;
    }

private:
    // The caller must hold m_mutex, and the iterator is good only until the list changes.
    std::vector<FakeProcess>::iterator find(DWORD pid) {
        return std::find_if(m_processes.begin(), m_processes.end(),
                            [pid](const FakeProcess& p) { return p.pid == pid; });
    }

    mutable std::mutex m_mutex;
    std::vector<FakeProcess> m_processes;
    std::vector<Termination> m_terminations;
    std::vector<DWORD> m_bufferSizes;
    std::vector<DWORD> m_waits;
    std::set<DWORD> m_dying;
};

ScopedProcessTable::ScopedProcessTable(std::vector<FakeProcess> processes)
    : m_table(std::make_shared<FakeProcessTable>(std::move(processes))),
      m_previous(installProcessSource(m_table)) {}

ScopedProcessTable::~ScopedProcessTable() {
    installProcessSource(std::move(m_previous));
}

std::vector<Termination> ScopedProcessTable::terminations() const {
    return m_table->terminations();
}

std::vector<DWORD> ScopedProcessTable::enumBufferSizes() const {
    return m_table->bufferSizes();
}

void ScopedProcessTable::add(FakeProcess process) {
    m_table->add(std::move(process));
}

std::vector<DWORD> ScopedProcessTable::waits() const {
    return m_table->waits();
}

} // namespace platform
