// Test seam: while an object of this kind lives, every _beginthread fails as when the
// system can make no more threads (returns -1, errno EAGAIN). Objects nest.
#pragma once

namespace platform {

class ScopedThreadStartFailure {
public:
    ScopedThreadStartFailure();
    ~ScopedThreadStartFailure();
    ScopedThreadStartFailure(const ScopedThreadStartFailure&) = delete;
    ScopedThreadStartFailure& operator=(const ScopedThreadStartFailure&) = delete;
};

} // namespace platform
