// Test seam: makes the kernel's file writes (CopyFileA, the profile writer) fail the
// way a full disk or a failing device does, so tests can show that a failed write
// leaves the old file in place.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace platform {

// While in force, writes meant for a target whose native path contains `pathPart`
// (every target when it is empty) fail with `error` once `bytesAllowed` bytes have
// gone through, counted over all such writes. Thread-safe; one in force at a time.
class ScopedWriteFault {
public:
    explicit ScopedWriteFault(int error = ENOSPC, std::size_t bytesAllowed = 0, std::string pathPart = {});
    ~ScopedWriteFault();
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

namespace detail {
// How many of `wanted` bytes a write to `target` may pass now, and the errno to fail
// with when that is fewer than wanted (0 when no fault is in force).
struct WriteAllowance {
    std::size_t bytes;
    int error;
};
WriteAllowance allowWrite(const std::string& target, std::size_t wanted);
} // namespace detail

} // namespace platform
