// A logind inhibitor lock, taken over the system bus: held while its descriptor is open.
#pragma once

#include <string>

namespace platform::power {

class InhibitorLock {
public:
    InhibitorLock() = default;
    ~InhibitorLock() { release(); }
    InhibitorLock(InhibitorLock&& other) noexcept;
    InhibitorLock& operator=(InhibitorLock&& other) noexcept;
    InhibitorLock(const InhibitorLock&) = delete;
    InhibitorLock& operator=(const InhibitorLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Closing the descriptor is what tells logind the lock is gone.
    void release();

    // Asks logind for `what` ("sleep:shutdown:idle") in `mode` ("block"). An empty lock
    // and the reason in `problem` when there is no system bus or logind refuses.
    static InhibitorLock take(const std::string& what, const std::string& who, const std::string& why,
                              const std::string& mode, std::string& problem);

private:
    explicit InhibitorLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace platform::power
