// State a library keeps for as long as it stays loaded, behind one lock that its destructor
// takes too. The loader runs that destructor on the thread that unloads the library, or at
// exit while other threads may still be inside it; taken under the same lock as every use,
// it is ordered with the calls before it and with those of the next load of the library,
// which finds its state at the same addresses.
#pragma once

#include <memory>
#include <mutex>

namespace galss {

template <typename Value> class LoadedState {
public:
    // Constant-initialized: no constructor runs at load.
    constexpr LoadedState() : m_value() {}
    // The value lives in a union so that it is destroyed here, under the lock, and not by a
    // member destructor after the lock is let go. An empty value is left for a late user.
    ~LoadedState() {
        const std::lock_guard lock(m_mutex);
        std::destroy_at(&m_value);
        std::construct_at(&m_value);
    }
    LoadedState(const LoadedState&) = delete;
    LoadedState& operator=(const LoadedState&) = delete;

    // Calls use(value) under the lock and gives back what it returns.
    template <typename Use> decltype(auto) with(Use&& use) {
        const std::lock_guard lock(m_mutex);
        return use(m_value);
    }

private:
    std::mutex m_mutex;
    union {
        Value m_value;
    };
};

} // namespace galss
