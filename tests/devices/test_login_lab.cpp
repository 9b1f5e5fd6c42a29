// Refused credentials, end to end through termbridge and devicesim: every kind over every transport
// ends the session at the first sign of a refusal, says "Login failed for NAME", types nothing into
// the login prompt that comes back, and the deployment is reported failed.

#include <gtest/gtest.h>

#include <fstream>

#include "common/entries.h"
#include "devices/deploylog.h"
#include "devices/deviceops.h"
#include "devices/junipersupport.h"
#include "devices/sessiondriver.h"
#include "driverfixture.h"
#include "lab.h"
#include "simdevice.h"

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)

namespace {

using namespace std::chrono_literals;
using driverfixture::Contains;
using driverfixture::TestHost;
using simdevice::SimDevice;

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct LoginCase {
    const char* name;        // of the test and of the device record
    const char* kind;        // devicesim --kind
    uint32_t recordKind;
    bool telnet;
    const char* interfaces;
    const char* seed;
    const char* prompt;      // the log-in prompt the device shows again after a refusal (telnet)
};

class LoginLab : public ::testing::TestWithParam<LoginCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mHome.Path().empty());
        mHomeEnv.emplace("OVEX_HOME", mHome.Path());
        mPort = lab::FreePort();
        ASSERT_TRUE(mBridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(mPort)},
                                  {{"OVEX_HOME", mHome.Path()}}));
        ASSERT_TRUE(lab::WaitFor([&] { return lab::IsListening(mPort); }, 5s));
        mPortEnv.emplace("OVEX_TERMBRIDGE_PORT", std::to_string(mPort));
    }
    void TearDown() override { mBridge.Stop(); }

    lab::TempDir mHome;
    std::optional<lab::ScopedEnv> mHomeEnv;
    uint16_t mPort = 0;
    lab::ChildProcess mBridge;
    std::optional<lab::ScopedEnv> mPortEnv;
    TestHost mHost;
};

TEST_P(LoginLab, AWrongPasswordEndsTheSessionAtOnce)
{
    const LoginCase& c = GetParam();
    const std::string state = mHome.File(std::string(c.kind) + ".state");
    std::ofstream(state) << c.seed;
    SimDevice device;
    ASSERT_TRUE(device.Start(c.kind, state));
    const std::string runningBefore = simdevice::StateSection(state, "running");

    OvexRouter record;
    record.SetJunction(false);
    record.SetDescription(c.name);
    record.SetKind(c.recordKind);
    record.SetAddress(device.Address(c.telnet));
    record.SetInterfaces(c.interfaces);
    record.SetOverrideLogin(true);
    record.SetLogin(simdevice::kUser);
    record.SetPassword("not-the-password");
    record.SetEnablePassword(simdevice::kEnable);

    testing_entries::Spec web;
    web.protocol = kProtoTCP;
    web.target = "10.1.1.0/24";
    web.tp1 = web.tp2 = 80;
    ACLList inbound;
    inbound.Append(testing_entries::Make(web));

    const auto start = std::chrono::steady_clock::now();
    if (DeviceKindUsesSsh(c.recordKind) == !c.telnet) {
        // The deployment as the program runs it: the log line says it failed.
        EXPECT_FALSE(RunDeployment(record, mHost, &inbound, nullptr)) << record.LogText();
        const std::optional<std::string> log = ReadDeployLog();
        ASSERT_TRUE(log);
        EXPECT_TRUE(Contains(*log, " - FAILED: 1 in, no out, ")) << *log;
    } else {
        // JUNOS over telnet has no record kind: its driver is told.
        JuniperSupport driver(record, mHost, false);
        EXPECT_FALSE(driver.Deploy(&inbound, nullptr)) << record.LogText();
    }
    // Refused at once, not after the device's idle limit or its attempts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);

    const std::string log = record.LogText();
    EXPECT_EQ(Count(log, std::string("Error: Login failed for ") + c.name + "\n"), 1u) << log;
    // Nothing was typed after the log-in: no command reached the device, and over telnet the
    // refusal's prompt is the last the device showed (a password typed there would have brought
    // another, or "% Bad passwords").
    for (const char* command : {"enable", "terminal", "show", "set cli", "get ", "configure", "quit", "exit"})
        EXPECT_FALSE(Contains(log, command)) << command << "\n" << log;
    if (c.telnet) {
        EXPECT_EQ(Count(log, c.prompt), 2u) << log;
        EXPECT_FALSE(Contains(log, "Bad passwords")) << log;
    } else {
        EXPECT_TRUE(Contains(log, "Access denied")) << log;
    }
    EXPECT_EQ(simdevice::StateSection(state, "running"), runningBefore);
}

constexpr const char* kIosSeed = "hostname R1\ninterface FastEthernet0/0\n ip address 192.168.1.1 255.255.255.0\n!\nend\n";
constexpr const char* kPixSeed = "nameif ethernet0 outside security0\nnameif ethernet1 inside security100\n";

INSTANTIATE_TEST_SUITE_P(
    EveryKindAndTransport, LoginLab,
    ::testing::Values(
        LoginCase{"ios_telnet", "ios", kDeviceCiscoIosTelnet, true, "FastEthernet0/0", kIosSeed, "Username:"},
        LoginCase{"ios_ssh", "ios", kDeviceCiscoIosSsh, false, "FastEthernet0/0", kIosSeed, ""},
        LoginCase{"pix_telnet", "pix", kDevicePixTelnet, true, "outside", kPixSeed, "Password:"},
        LoginCase{"pix_ssh", "pix", kDevicePixSsh, false, "outside", kPixSeed, ""},
        LoginCase{"junos_telnet", "junos", kDeviceJuniperSsh, true, "ge-0/0/0", "", "login:"},
        LoginCase{"junos_ssh", "junos", kDeviceJuniperSsh, false, "ge-0/0/0", "", ""},
        LoginCase{"screenos_telnet", "screenos", kDeviceNetscreenTelnet, true, "", "", "login:"},
        LoginCase{"screenos_ssh", "screenos", kDeviceNetscreenSsh, false, "", "", ""}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

}  // namespace

#else

TEST(LoginLab, NotBuilt) { GTEST_SKIP() << "termbridge or devicesim is not part of this build"; }

#endif
