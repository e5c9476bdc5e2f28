// logind's Inhibit call through sd-bus, on a connection made for it and closed after:
// the lock lives in the descriptor logind hands back, not in the connection. The call is
// made asynchronously and the connection driven by hand, to a deadline.
#include "power/src/LogindInhibitor.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <utility>

namespace platform::power {

namespace {

// The whole exchange (connection, authentication, Hello, the call) is bounded: a system
// bus that accepts and never answers must not hold the caller (the window thread) for
// sd-bus's own 90 s.
constexpr std::uint64_t kExchangeUsec = 1'000'000;

struct BusCall {
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusCall() {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_slot_unref(slot);
        sd_bus_close_unref(bus);
    }
};

int keepReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    static_cast<BusCall*>(userdata)->reply = sd_bus_message_ref(reply);
    return 0;
}

std::uint64_t nowUsec() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
}

std::string describe(int negativeErrno, const sd_bus_error& error) {
    if (sd_bus_error_is_set(&error))
        return std::string(error.name) + (error.message ? std::string(": ") + error.message : "");
    return std::string("system bus: ") + strerror(-negativeErrno);
}

} // namespace

InhibitorLock::InhibitorLock(InhibitorLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

InhibitorLock& InhibitorLock::operator=(InhibitorLock&& other) noexcept {
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void InhibitorLock::release() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

InhibitorLock InhibitorLock::take(const std::string& what, const std::string& who, const std::string& why,
                                  const std::string& mode, std::string& problem) {
    BusCall call;
    const std::uint64_t deadline = nowUsec() + kExchangeUsec;
    // Opening only connects and queues the authentication; nothing is waited for here.
    int r = sd_bus_open_system(&call.bus);
    if (r >= 0)
        r = sd_bus_call_method_async(call.bus, &call.slot, "org.freedesktop.login1",
                                     "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
                                     keepReply, &call, "ssss", what.c_str(), who.c_str(), why.c_str(),
                                     mode.c_str());
    while (r >= 0 && !call.reply) {
        r = sd_bus_process(call.bus, nullptr);
        if (r != 0 || call.reply)
            continue;
        const std::uint64_t now = nowUsec();
        if (now >= deadline) {
            r = -ETIMEDOUT;
            break;
        }
        r = sd_bus_wait(call.bus, deadline - now);
    }
    if (r < 0) {
        problem = r == -ETIMEDOUT ? "system bus: no answer within a second" : describe(r, call.error);
        return {};
    }
    if (const sd_bus_error* refused = sd_bus_message_get_error(call.reply)) {
        problem = describe(-EIO, *refused);
        return {};
    }
    int fd = -1;
    r = sd_bus_message_read(call.reply, "h", &fd);
    if (r < 0) {
        problem = describe(r, call.error);
        return {};
    }
    // The message owns its descriptor; ours must outlive it.
    int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (kept < 0) {
        problem = std::string("inhibitor descriptor: ") + strerror(errno);
        return {};
    }
    return InhibitorLock(kept);
}

} // namespace platform::power
