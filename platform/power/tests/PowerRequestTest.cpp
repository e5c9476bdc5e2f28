// Power requests against a logind stand-in on a private system bus: the inhibitor lock is
// taken when a request is set, shows in the listing with the program's name and the
// reason, and goes when it is cleared as often as set, or when the handle is closed.
#include "LogindStandIn.h"
#include "ReasonRequest.h"
#include "kernel/Handles.h"
#include "power/Power.h"
#include "power/PowerStandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using platform::testing::LogindStandIn;

using platform::testing::makeReasonRequest;

// Points this process's system bus at `address` for the life of the object.
class SystemBus {
public:
    explicit SystemBus(const std::string& address) {
        if (const char* was = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            m_was = was;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SystemBus() {
        if (m_was.empty())
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_was.c_str(), 1);
    }

private:
    std::string m_was;
};

class PowerRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_logind = new LogindStandIn(); }
    static void TearDownTestSuite() {
        delete s_logind;
        s_logind = nullptr;
    }
    void SetUp() override {
        if (!s_logind->available())
            GTEST_SKIP() << "no logind stand-in: " << s_logind->why();
    }
    static LogindStandIn* s_logind;
};

LogindStandIn* PowerRequestTest::s_logind = nullptr;

TEST_F(PowerRequestTest, HeldFromSetToTheLastClear) {
    SystemBus bus(s_logind->address());
    HANDLE request = makeReasonRequest();
    ASSERT_NE(request, INVALID_HANDLE_VALUE);
    EXPECT_EQ(s_logind->listing().find("power_tests"), std::string::npos) << "made is not yet set";

    ASSERT_TRUE(PowerSetRequest(request, PowerRequestSystemRequired));
    ASSERT_TRUE(s_logind->awaitListing("power_tests"));
    const std::string listed = s_logind->listing();
    EXPECT_NE(listed.find("sleep:shutdown:idle"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Mise à jour du lecteur en cours"), std::string::npos) << listed;
    EXPECT_NE(listed.find("block"), std::string::npos) << listed;

    // Set twice, cleared once: still held, and one lock, not two.
    ASSERT_TRUE(PowerSetRequest(request, PowerRequestSystemRequired));
    ASSERT_TRUE(PowerClearRequest(request, PowerRequestSystemRequired));
    EXPECT_TRUE(s_logind->awaitListing("power_tests"));
    ASSERT_TRUE(PowerClearRequest(request, PowerRequestSystemRequired));
    EXPECT_TRUE(s_logind->awaitListing("power_tests", false)) << s_logind->listing();
    EXPECT_FALSE(PowerClearRequest(request, PowerRequestSystemRequired));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Closing a set request lets the lock go too.
    ASSERT_TRUE(PowerSetRequest(request, PowerRequestSystemRequired));
    ASSERT_TRUE(s_logind->awaitListing("power_tests"));
    EXPECT_TRUE(CloseHandle(request));
    EXPECT_TRUE(s_logind->awaitListing("power_tests", false)) << s_logind->listing();
}

TEST(PowerRequest, NoLogindMeansFalseAndNothingHeld) {
    SystemBus bus("unix:path=/nonexistent/system_bus_socket");
    HANDLE request = makeReasonRequest();
    ASSERT_NE(request, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(PowerSetRequest(request, PowerRequestSystemRequired));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_FALSE(PowerClearRequest(request, PowerRequestSystemRequired));
    EXPECT_TRUE(CloseHandle(request));
}

// A system bus that takes the connection and never says a word: the request is refused
// within its bound instead of waiting for sd-bus's own 90 s.
TEST(PowerRequest, ABusThatNeverAnswersIsGivenUpQuickly) {
    char folder[] = "/tmp/power-test-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/system_bus_socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0); // connections wait in the backlog, unanswered
    SystemBus bus("unix:path=" + path);
    HANDLE request = makeReasonRequest();
    ASSERT_NE(request, INVALID_HANDLE_VALUE);
    auto set = std::async(std::launch::async, [&] {
        const BOOL held = PowerSetRequest(request, PowerRequestSystemRequired);
        return std::make_pair(held, GetLastError());
    });
    ASSERT_EQ(set.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the request hangs on the bus";
    const auto [held, error] = set.get();
    EXPECT_FALSE(held);
    EXPECT_EQ(error, ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_TRUE(CloseHandle(request));
    ::close(listener);
    ::unlink(path.c_str());
    ::rmdir(folder);
}

TEST(PowerRequest, RefusedArguments) {
    EXPECT_EQ(PowerCreateRequest(nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    REASON_CONTEXT detailed{};
    detailed.Flags = 0x2; // a localized reason: not offered here
    EXPECT_EQ(PowerCreateRequest(&detailed), INVALID_HANDLE_VALUE);
    REASON_CONTEXT empty{};
    empty.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    EXPECT_EQ(PowerCreateRequest(&empty), INVALID_HANDLE_VALUE);

    platform::ScopedPowerStandIn standIn(true);
    HANDLE request = makeReasonRequest();
    EXPECT_FALSE(PowerSetRequest(request, PowerRequestDisplayRequired));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(PowerSetRequest(nullptr, PowerRequestSystemRequired));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(standIn.taken(), 0);
    EXPECT_TRUE(PowerSetRequest(request, PowerRequestSystemRequired));
    EXPECT_EQ(standIn.held(), 1);
    EXPECT_TRUE(PowerClearRequest(request, PowerRequestSystemRequired));
    EXPECT_EQ(standIn.held(), 0);
    CloseHandle(request);
}

} // namespace
