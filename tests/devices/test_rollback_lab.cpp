// The first deployment to a device can be rolled back: it keeps what the device had bound before,
// and "rollback 1" puts exactly that back. End to end through termbridge and devicesim.

#include <gtest/gtest.h>

#include <fstream>

#include "common/entries.h"
#include "devices/aclthreads.h"
#include "devices/ciscosupport.h"
#include "devices/deploylog.h"
#include "devices/deviceops.h"
#include "devices/junipersupport.h"
#include "devices/pixsupport.h"
#include "devicetext/importlists.h"
#include "driverfixture.h"
#include "lab.h"
#include "model/aclentry.h"
#include "model/acltext.h"
#include "opsfixture.h"
#include "simdevice.h"
#include "support/cptext.h"

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)

namespace {

using namespace std::chrono_literals;
using simdevice::SimDevice;

struct RollbackCase {
    const char* name;
    const char* kind;
    uint32_t recordKind;
    const char* interfaces;
    const char* seed;
    bool bound;  // the seed binds a list to the interface
};

// The inbound list bound to the interface, read out of the configuration.
std::optional<std::string> BoundInbound(const RollbackCase& c, const std::string& config, OvexRouter& record,
                                        DriverHost& host)
{
    // Kinds other than "ios" and "junos" fall through to the PIX reading below. The IOS and JUNOS
    // helpers return a pair, and its first member is taken as the inbound name.
    if (std::string(c.kind) == "ios")
        return CiscoSupport::BoundListNames(config, c.interfaces).first;
    if (std::string(c.kind) == "junos")
        return JuniperSupport::BoundFilterNames(config, c.interfaces).first;
    PixSupport pix(record, host, false);
    pix.AnalyseListNames(config, c.interfaces);
    // Without a binding the driver proposes a fresh number: only a defined "access-group" counts.
    if (!pix.CurrentName() || !driverfixture::Contains(config, "access-group " + *pix.CurrentName() + " in"))
        return std::nullopt;
    // Reached only when the configuration holds "access-group <name> in" for the name the driver
    // found.
    return pix.CurrentName();
}

// The entries of the list bound inbound, each as the model writes it without notes; nothing when
// none is bound or it cannot be read exactly.
std::optional<std::vector<std::string>> BoundEntries(const RollbackCase& c, const std::string& config,
                                                     OvexRouter& record, DriverHost& host)
{
    // No bound list gives nullopt, and the test checks that against RollbackCase::bound.
    const std::optional<std::string> name = BoundInbound(c, config, record, host);
    if (!name)
        return std::nullopt;
    // Line ends are unified before splitting. The string_views in lines point into text, so text
    // must outlive them.
    const std::string text = cpUnifyLineEnds(config);
    const std::vector<std::string_view> lines = SessionDriver::SplitLines(text);
    ACLList list;
    // Only an exact import counts. A partial reading yields nullopt, as if nothing were bound, so
    // the has_value check in the test fails instead of comparing half a list.
    if (!ImportConfigList(lines, *name, ImportOptions{}, list).Exact())
        return std::nullopt;
    std::vector<std::string> entries;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
        char buffer[512];
        EntryText(*e, buffer, sizeof buffer);
        // What the entry does, without its notes: the JUNOS driver names a counter in every term.
        std::string text = buffer;
        text = text.substr(0, text.find(" ("));
        entries.push_back(text);
    }
    return entries;
}

// Each test gets its own termbridge process on a free port, with OVEX_HOME pointing at a scoped
// home folder. The port is then exported as OVEX_TERMBRIDGE_PORT, so that drivers created by the
// test can reach it.
class RollbackLab : public ::testing::TestWithParam<RollbackCase> {
protected:
    void SetUp() override
    {
        mPort = lab::FreePort();
        // An ASSERT failing in SetUp ends the test before its body runs, and TearDown still stops
        // the bridge.
        ASSERT_TRUE(mBridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(mPort)},
                                  {{"OVEX_HOME", mHome.Path()}}));
        // The bridge is given up to five seconds to start accepting connections on the port.
        ASSERT_TRUE(lab::WaitFor([&] { return lab::IsListening(mPort); }, 5s));
        // The variable is set only after the bridge listens. It is held in an optional so that it
        // is restored when the fixture is destroyed.
        mPortEnv.emplace("OVEX_TERMBRIDGE_PORT", std::to_string(mPort));
    }
    void TearDown() override { mBridge.Stop(); }

    // Ticks the scheduler until every operation has completed.
    bool RunAll()
    {
        // Gives up after 90 seconds and returns false if work is still pending, which the callers
        // turn into a failed ASSERT.
        return lab::WaitFor(
            [&] {
                mThreads.Tick();
                return !mThreads.HasWork();
            },
            90s);
    }

    opsfixture::ScopedHome mHome;
    uint16_t mPort = 0;
    lab::ChildProcess mBridge;
    std::optional<lab::ScopedEnv> mPortEnv;
    // The scheduler that deployments and rollbacks are queued on; nothing runs until RunAll ticks
    // it.
    opsfixture::CountingThreads mThreads;
    // Collects one result per finished operation, and the test counts them in mResults.
    opsfixture::RecordingHost mHost;
};

TEST_P(RollbackLab, RollbackOneAfterTheFirstDeploymentRestoresWhatWasBound)
{
    const RollbackCase& c = GetParam();
    const std::string state = mHome.File(std::string(c.kind) + ".state");
    // The temporary stream is flushed and closed at the end of this statement, so the seed is
    // complete before the simulator reads the file.
    std::ofstream(state) << c.seed;
    SimDevice device;
    ASSERT_TRUE(device.Start(c.kind, state));

    OvexRouter root;
    // Which form of the simulator's address is used depends on whether the record's kind uses SSH.
    OvexRouter* record = opsfixture::AddDevice(root, device.Address(!DeviceKindUsesSsh(c.recordKind)), c.interfaces,
                                               c.recordKind);
    // Override on makes the record use its own credentials, which are set to the simulator's.
    record->SetOverrideLogin(true);
    record->SetLogin(simdevice::kUser);
    record->SetPassword(simdevice::kPassword);
    record->SetEnablePassword(simdevice::kEnable);

    // Each read creates a fresh driver and retrieves the running configuration. A failed retrieval
    // records a failure with the device log and yields nullopt.
    auto readBack = [&] {
        auto driver = RouterSupport::Create(*record, mHost);
        std::optional<std::string> config = driver ? driver->RetrieveConfiguration() : std::nullopt;
        EXPECT_TRUE(config) << record->LogText();
        return config ? BoundEntries(c, *config, *record, mHost) : std::nullopt;
    };
    const std::optional<std::vector<std::string>> before = readBack();
    // The starting state must read back as bound exactly when the case says its seed binds a list.
    ASSERT_EQ(before.has_value(), c.bound);

    testing_entries::Spec web;
    web.protocol = kProtoTCP;
    web.target = "10.1.1.0/24";
    web.tp1 = web.tp2 = 8080;
    ACLList inbound;
    inbound.Append(testing_entries::Make(web));
    OvexRouter* const devices[] = {record};
    ASSERT_EQ(DeployToCheckedDevices(mThreads, mHost, devices, &inbound, nullptr), 0);
    ASSERT_TRUE(RunAll());
    // Exactly one result, for the one device, once the deployment has finished.
    ASSERT_EQ(mHost.mResults.size(), 1u);
    ASSERT_TRUE(mHost.mResults[0].mResult.mSuccess) << record->LogText();
    const std::optional<std::vector<std::string>> deployed = readBack();
    ASSERT_TRUE(deployed);
    // Optionals compare by value, so this also fails when both are empty.
    ASSERT_NE(deployed, before);

    // The return value, named unavailable, is expected to be 1 for the unbound seed and 0 when a
    // rollback can run.
    const int unavailable = RollbackDevice(mThreads, mHost, *record, true, 1);
    if (!c.bound) {
        // Nothing was bound before: there is nothing to go back to, and nothing is made up.
        EXPECT_EQ(unavailable, 1) << record->LogText();
        return;
    }
    ASSERT_EQ(unavailable, 0) << record->LogText();
    ASSERT_TRUE(RunAll());
    // The rollback adds the second result, at index 1, after the deployment's.
    ASSERT_EQ(mHost.mResults.size(), 2u);
    EXPECT_TRUE(mHost.mResults[1].mResult.mSuccess) << record->LogText();
    EXPECT_EQ(readBack(), before) << record->LogText();

    // The rollback is the newest configuration now: one more goes forward to the deployed list.
    ASSERT_EQ(RollbackDevice(mThreads, mHost, *record, true, 1), 0) << record->LogText();
    ASSERT_TRUE(RunAll());
    EXPECT_EQ(readBack(), deployed) << record->LogText();
}

// The name lambda turns each case's name into the test name suffix, for example
// EveryKind/RollbackLab.RollbackOneAfterTheFirstDeploymentRestoresWhatWasBound/pix.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, RollbackLab,
    ::testing::Values(
        RollbackCase{"ios", "ios", kDeviceCiscoIosTelnet, "FastEthernet0/0",
                     "hostname R1\ninterface FastEthernet0/0\n ip address 192.168.1.1 255.255.255.0\n"
                     " ip access-group 120 in\n!\naccess-list 120 permit tcp any host 10.9.9.9 eq 22\n"
                     "access-list 120 deny udp 192.168.0.0 0.0.255.255 any\n!\nend\n",
                     true},
        RollbackCase{"ios_unbound", "ios", kDeviceCiscoIosTelnet, "FastEthernet0/0",
                     "hostname R1\ninterface FastEthernet0/0\n ip address 192.168.1.1 255.255.255.0\n!\nend\n", false},
        RollbackCase{"pix", "pix", kDevicePixTelnet, "outside",
                     "nameif ethernet0 outside security0\nnameif ethernet1 inside security100\n"
                     "access-list outside_in permit tcp any host 10.9.9.9 eq 22\n"
                     "access-list outside_in deny udp 192.168.0.0 255.255.0.0 any\n"
                     "access-group outside_in in interface outside\n",
                     true},
        RollbackCase{"junos", "junos", kDeviceJuniperSsh, "ge-0/0/0",
                     "set interfaces ge-0/0/0 unit 0 family inet address 192.168.1.1/24\n"
                     "set firewall filter guard term ssh from destination-address 10.9.9.9/32\n"
                     "set firewall filter guard term ssh from protocol tcp\n"
                     "set firewall filter guard term ssh from destination-port 22\n"
                     "set firewall filter guard term ssh then accept\n"
                     "set interfaces ge-0/0/0 unit 0 family inet filter input guard\n",
                     true}),
    [](const ::testing::TestParamInfo<RollbackCase>& info) { return std::string(info.param.name); });

}  // namespace

#else

// Built only when the termbridge or devicesim path is not defined, so the suite still shows up as
// skipped.
TEST(RollbackLab, NotBuilt) { GTEST_SKIP() << "termbridge or devicesim is not part of this build"; }

#endif
