// logind's Inhibit call through sd-bus, on a connection made for it and closed after:
// the lock lives in the descriptor logind hands back, not in the connection.
#include "power/src/LogindInhibitor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <utility>

namespace platform::power {

namespace {

// A system bus that hangs must not hold the caller (the window thread) for long.
constexpr std::uint64_t kCallTimeoutUsec = 3'000'000;

struct BusCall {
    sd_bus* bus = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusCall() {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
    }
};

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
    int r = sd_bus_open_system(&call.bus);
    if (r < 0) {
        problem = describe(r, call.error);
        return {};
    }
    sd_bus_set_method_call_timeout(call.bus, kCallTimeoutUsec);
    r = sd_bus_call_method(call.bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "Inhibit", &call.error, &call.reply, "ssss",
                           what.c_str(), who.c_str(), why.c_str(), mode.c_str());
    if (r < 0) {
        problem = describe(r, call.error);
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
