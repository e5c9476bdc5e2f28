// logind as tests meet it: python3-dbusmock's logind template on a private bus of its own,
// to be named as the system bus (DBUS_SYSTEM_BUS_ADDRESS) of the program under test.
#pragma once

#include "testing/HelperProgram.h"

#include <string>

namespace platform::testing {

class LogindStandIn {
public:
    LogindStandIn();
    ~LogindStandIn();
    LogindStandIn(const LogindStandIn&) = delete;
    LogindStandIn& operator=(const LogindStandIn&) = delete;

    bool available() const { return m_mock.started(); }
    const std::string& why() const { return m_why; }
    // "unix:path=..." for DBUS_SYSTEM_BUS_ADDRESS.
    const std::string& address() const { return m_address; }
    // The inhibitor locks logind holds now, as `systemd-inhibit --list` shows them.
    std::string listing() const;
    // Waits up to five seconds for the listing to hold `text` (or, `present` false, not to).
    bool awaitListing(const std::string& text, bool present = true) const;

private:
    std::string m_folder;
    std::string m_address;
    std::string m_why;
    HelperProgram m_bus;
    HelperProgram m_mock;
};

} // namespace platform::testing
