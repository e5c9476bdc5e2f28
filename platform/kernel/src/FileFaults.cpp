// The write-fault seam.
#include "kernel/testing/FileFaults.h"

#include <mutex>
#include <optional>

namespace platform {

namespace {

struct Fault {
    int error;
    std::size_t bytesLeft;
    std::string pathPart;
};

std::mutex g_faultMutex;
std::optional<Fault> g_fault;

} // namespace

ScopedWriteFault::ScopedWriteFault(int error, std::size_t bytesAllowed, std::string pathPart) {
    std::lock_guard lock(g_faultMutex);
    // One fault is in force at a time: a new one replaces the last, and the end of any scope
    // clears it.
    g_fault = Fault{error, bytesAllowed, std::move(pathPart)};
}

ScopedWriteFault::~ScopedWriteFault() {
    std::lock_guard lock(g_faultMutex);
    g_fault.reset();
}

namespace detail {

WriteAllowance allowWrite(const std::string& target, std::size_t wanted) {
    std::lock_guard lock(g_faultMutex);
    if (!g_fault || target.find(g_fault->pathPart) == std::string::npos)
        return {wanted, 0};
    // With 10 bytes left, a write of 8 gets 8, the next gets 2 and the one after gets 0, which
    // AtomicFile::write takes as the failure.
    std::size_t granted = std::min(wanted, g_fault->bytesLeft);
    g_fault->bytesLeft -= granted;
    return {granted, g_fault->error};
}

} // namespace detail

} // namespace platform
