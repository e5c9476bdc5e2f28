// Where the process functions get their processes: /proc, or a test's made-up table.
#pragma once

#include "kernel/Handles.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// One process as a snapshot records it.
struct ProcessRecord {
    DWORD pid = 0;
    DWORD parentPid = 0;
    DWORD threads = 0;
    // The executable's full path, or the process's name when that cannot be read.
    std::string exeFile;
};

class ProcessSource;

// What a process handle stands for.
class ProcessObject : public KernelObject {
public:
    ~ProcessObject() override;
    DWORD pid = 0;
    DWORD rights = 0;
    int pidfd = -1;
    // Read when opened with query rights; empty when it cannot be read.
    std::string exePath;
    std::shared_ptr<ProcessSource> source;
};

class ProcessSource {
public:
    virtual ~ProcessSource() = default;
    virtual std::vector<DWORD> processIds(DWORD bufferBytes) = 0;
    virtual std::vector<ProcessRecord> snapshot() = 0;
    // Fills `process` (pid, rights, pidfd, exePath) or returns the platform's error.
    virtual DWORD open(DWORD pid, DWORD rights, ProcessObject& process) = 0;
    virtual DWORD terminate(ProcessObject& process, UINT exitCode) = 0;
    // WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT after `milliseconds`
    // (INFINITE: none), WAIT_FAILED with `error` set.
    virtual DWORD wait(ProcessObject& process, DWORD milliseconds, DWORD& error) = 0;
};

// The source in force: /proc unless a test installed a table.
std::shared_ptr<ProcessSource> currentProcessSource();
// Installs `source` (null: /proc) and returns the one it replaces.
std::shared_ptr<ProcessSource> installProcessSource(std::shared_ptr<ProcessSource> source);

// The /proc source.
std::shared_ptr<ProcessSource> systemProcessSource();

} // namespace platform
