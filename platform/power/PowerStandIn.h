// Test seam: while one of these lives, power requests are answered here instead of by
// the session manager, and counted, so a caller's holding and releasing can be checked
// without a system bus.
#pragma once

#include <memory>

namespace platform {

struct PowerStandInState;

class ScopedPowerStandIn {
public:
    // Stand-ins nest. `available` false: every PowerSetRequest fails as it does with no session manager.
    explicit ScopedPowerStandIn(bool available);
    ~ScopedPowerStandIn();
    ScopedPowerStandIn(const ScopedPowerStandIn&) = delete;
    ScopedPowerStandIn& operator=(const ScopedPowerStandIn&) = delete;

    // Requests holding the PC awake now.
    int held() const;
    // Times a request began to hold it.
    int taken() const;

private:
    std::shared_ptr<PowerStandInState> m_state;
    // The stand-in in force before this one, back in force after it.
    std::shared_ptr<PowerStandInState> m_previous;
};

} // namespace platform
