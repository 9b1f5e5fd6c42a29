// The PIX, JUNOS and ScreenOS drivers end to end: the real termbridge helper and simulated devices
// on loopback, over telnet and over ssh. Each deploys an inbound and an outbound list, reads the
// configuration back and finds the rules in place and bound, deploys again and finds the old lists
// gone, and displays the counters.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "common/entries.h"
#include "devices/junipersupport.h"
#include "devices/netscreensupport.h"
#include "devices/pixsupport.h"
#include "devices/sessiondriver.h"
#include "driverfixture.h"
#include "lab.h"
#include "simdevice.h"

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)

namespace {

using namespace std::chrono_literals;
using driverfixture::Contains;
using driverfixture::DriverErrors;
using driverfixture::TestHost;
using testing_entries::Make;
using testing_entries::Spec;

using simdevice::kEnable;
using simdevice::kPassword;
using simdevice::kUser;
using simdevice::SimDevice;
using simdevice::StateSection;

// Builds an owned list that holds the specs in the order given.
std::unique_ptr<ACLList> List(std::initializer_list<Spec> specs)
{
    auto list = std::make_unique<ACLList>();
    for (const Spec& s : specs)
        list->Append(Make(s));
    return list;
}

// A TCP permit to one destination port: tp1 and tp2 are both set to it.
Spec Tcp(const char* target, uint32_t port)
{
    Spec s;
    s.protocol = kProtoTCP;
    s.target = target;
    s.tp1 = s.tp2 = port;
    return s;
}

// A UDP deny from the given source; every other field keeps the Spec default.
Spec DenyUdpFrom(const char* source)
{
    Spec s;
    s.action = kActionDeny;
    s.protocol = kProtoUDP;
    s.source = source;
    return s;
}

// ICMP type 8, echo request; the tests use it as the outbound list.
Spec Ping()
{
    Spec s;
    s.protocol = kProtoICMP;
    s.icmpType = 8;
    return s;
}

// What the test expects of one kind of device.
struct KindCase {
    const char* name;       // devicesim --kind
    uint32_t telnetKind;    // the record's kind over telnet (JUNOS records are ssh; the driver is told)
    // The record's kind when the run goes over ssh.
    uint32_t sshKind;
    // The record's interfaces text. It is empty for ScreenOS, whose policies do not name
    // interfaces.
    const char* interfaces;
    const char* seed;       // the device's configuration before the test, or null
    bool outbound;          // the kind binds outbound lists (a PIX binds inbound only)
    // Checks after the first and the second deployment, and of the counters.
    std::function<void(const std::string& config, const SimDevice&)> afterFirst;
    // Runs on the configuration read back after the second deployment, which sends an inbound list
    // only.
    std::function<void(const std::string& config, const SimDevice&)> afterSecond;
    // Receives what RetrieveAccessLists returned. ScreenOS is expected to return nothing.
    std::function<void(const std::optional<std::string>& counters)> counters;
};

// The test parameter indexes this table, and the instantiation below ranges over 0 to 3 exclusive.
// A new row needs that range raised too.
const std::vector<KindCase>& Kinds()
{
    static const std::vector<KindCase> kinds = {
        {"pix", kDevicePixTelnet, kDevicePixSsh, "outside",
         // The interface already has a list: its name is kept.
         "nameif ethernet0 outside security0\nnameif ethernet1 inside security100\n"
         "access-list outside_in permit tcp any host 10.9.9.9 eq 22\n"
         "access-group outside_in in interface outside\n",
         false,
         [](const std::string& config, const SimDevice& device) {
             // The new entries go into the list the interface already had, outside_in. The /24
             // target is written as a mask, 255.255.255.0.
             EXPECT_TRUE(Contains(config, "access-list outside_in permit tcp any 10.1.1.0 255.255.255.0 eq 8080\n"))
                 << config;
             EXPECT_TRUE(Contains(config, "access-list outside_in deny udp 192.168.0.0 255.255.0.0 any\n")) << config;
             EXPECT_TRUE(Contains(config, "access-group outside_in in interface outside\n")) << config;
             EXPECT_FALSE(Contains(config, "10.9.9.9")) << config;          // the old entries
             EXPECT_FALSE(Contains(config, "access-list 101 ")) << config;  // the temporary list
             EXPECT_FALSE(Contains(config, "icmp")) << config;              // no outbound on a PIX
             // "write mem" saved it.
             EXPECT_TRUE(lab::WaitFor(
                 [&] { return Contains(StateSection(device.StatePath(), "startup"), "10.1.1.0 255.255.255.0 eq 8080"); },
                 5s));
         },
         [](const std::string& config, const SimDevice& device) {
             // The second deployment replaces every entry of outside_in. The first deployment's
             // target and source must both be gone.
             EXPECT_TRUE(Contains(config, "access-list outside_in permit tcp any 10.2.2.0 255.255.255.0 eq 4433\n"))
                 << config;
             EXPECT_FALSE(Contains(config, "10.1.1.0")) << config;
             EXPECT_FALSE(Contains(config, "192.168.0.0")) << config;
             EXPECT_FALSE(Contains(config, "access-list 101 ")) << config;
             EXPECT_TRUE(Contains(config, "access-group outside_in in interface outside\n")) << config;
             // The saved copy must hold the new target and no longer the old one. It is polled
             // because saving can finish after the read-back.
             EXPECT_TRUE(lab::WaitFor(
                 [&] {
                     const std::string saved = StateSection(device.StatePath(), "startup");
                     return Contains(saved, "10.2.2.0") && !Contains(saved, "10.1.1.0");
                 },
                 5s));
         },
         [](const std::optional<std::string>& counters) {
             // The counter lines carry the rule text followed by "(hitcnt=".
             ASSERT_TRUE(counters);
             EXPECT_TRUE(Contains(*counters, "access-list outside_in line 1 permit tcp any 10.2.2.0 255.255.255.0 eq 4433 (hitcnt="))
                 << *counters;
         }},
        {"junos", kDeviceJuniperSsh, kDeviceJuniperSsh, "ge-0/0/0, ge-0/0/1", nullptr, true,
         [](const std::string& config, const SimDevice&) {
             // Each listed interface gets an in_ and an out_ filter named after it, bound as input
             // and output.
             for (const char* itf : {"ge-0/0/0", "ge-0/0/1"}) {
                 EXPECT_TRUE(Contains(config, std::string("filter in_") + itf + " {")) << config;
                 EXPECT_TRUE(Contains(config, std::string("filter out_") + itf + " {")) << config;
                 EXPECT_TRUE(Contains(config, std::string("input in_") + itf + ";")) << config;
                 EXPECT_TRUE(Contains(config, std::string("output out_") + itf + ";")) << config;
             }
             // JUNOS keeps the prefixes in CIDR form.
             EXPECT_TRUE(Contains(config, "10.1.1.0/24;")) << config;
             EXPECT_TRUE(Contains(config, "192.168.0.0/16;")) << config;
             EXPECT_TRUE(Contains(config, "icmp-type 8;")) << config;
             // The inbound list has two entries, so a second term, acl_1, is expected.
             EXPECT_TRUE(Contains(config, "term acl_1 {")) << config;
         },
         [](const std::string& config, const SimDevice&) {
             // The new prefix replaces the old one in the inbound filter.
             EXPECT_TRUE(Contains(config, "10.2.2.0/24;")) << config;
             EXPECT_FALSE(Contains(config, "10.1.1.0/24")) << config;
             // Only an inbound list went this time: the outbound filter stays as it was.
             EXPECT_TRUE(Contains(config, "icmp-type 8;")) << config;
             // The outbound filter is still bound on the second interface after the inbound-only
             // deployment.
             EXPECT_TRUE(Contains(config, "output out_ge-0/0/1;")) << config;
         },
         [](const std::optional<std::string>& counters) {
             ASSERT_TRUE(counters);
             // The counters name the inbound filter of the first interface and carry a term acl_0.
             EXPECT_TRUE(Contains(*counters, "Filter: in_ge-0/0/0")) << *counters;
             EXPECT_TRUE(Contains(*counters, "acl_0")) << *counters;
         }},
        {"screenos", kDeviceNetscreenTelnet, kDeviceNetscreenSsh, "",
         // An operator's service and policy: the policy goes, the service stays.
         "set service \"web-8080\" protocol tcp src-port 0-65535 dst-port 8080-8080\n"
         "set policy id 7 from \"Trust\" to \"Untrust\"  \"Any\" \"Any\" \"web-8080\" permit \n",
         true,
         [](const std::string& config, const SimDevice& device) {
             // The operator's own service survives, while the operator's policy 7 (checked below)
             // does not.
             EXPECT_TRUE(Contains(config, "web-8080")) << config;
             // Three policies: two for the inbound entries and one for the outbound ping.
             EXPECT_EQ(NetscreenSupport::FindPolicyIds(config).size(), 3u) << config;
             EXPECT_FALSE(Contains(config, "\n     7 ")) << config;
             // Inbound policies run from Untrust to Trust. The permit uses a destination address
             // object, ovex_0001.
             EXPECT_TRUE(Contains(config, "Untrust  Trust    Any          ovex_0001")) << config;
             EXPECT_TRUE(Contains(config, "Untrust  Trust    ovex_0002    Any          ovex_0002 Deny")) << config;
             // The outbound direction has objects of its own.
             EXPECT_TRUE(Contains(config, "Trust    Untrust  Any          Any          ovex_out_0001 Permit")) << config;
             // Three services are created by the deployment; the operator's web-8080 is not
             // counted among them.
             EXPECT_EQ(NetscreenSupport::FindOwnServices(config).size(), 3u) << config;
             // The inbound target becomes an address in Trust and the denied source one in
             // Untrust. The outbound ping needs no address object.
             EXPECT_EQ(NetscreenSupport::FindOwnAddresses(config),
                       (std::vector<std::string>{"Trust ovex_0001", "Untrust ovex_0002"}))
                 << config;
             // Leaving the command line saved it.
             EXPECT_TRUE(lab::WaitFor(
                 [&] { return Contains(StateSection(device.StatePath(), "saved"), "ovex_0002"); }, 5s));
         },
         [](const std::string& config, const SimDevice&) {
             // After the inbound-only second deployment, exactly one policy, one service and one
             // address created by the deployment remain.
             EXPECT_EQ(NetscreenSupport::FindPolicyIds(config).size(), 1u) << config;
             EXPECT_EQ(NetscreenSupport::FindOwnServices(config).size(), 1u) << config;
             EXPECT_EQ(NetscreenSupport::FindOwnAddresses(config), std::vector<std::string>{"Trust ovex_0001"})
                 << config;
             // The operator's service still survives the second deployment.
             EXPECT_TRUE(Contains(config, "web-8080")) << config;
         },
         [](const std::optional<std::string>& counters) { EXPECT_FALSE(counters); }},
    };
    return kinds;
}

// A termbridge of the test's own on a free port; Plink is pointed at it.
class BridgeFixture : public ::testing::Test {
protected:
    // The bridge is started with OVEX_HOME set to the temporary directory and is awaited until it
    // listens. Only then is OVEX_TERMBRIDGE_PORT exported, so no driver can reach for a port
    // nobody serves.
    void SetUp() override
    {
        // An empty path means the temporary directory could not be made, and every later step
        // would write to the wrong place.
        ASSERT_FALSE(mHome.Path().empty());
        mPort = lab::FreePort();
        ASSERT_TRUE(mBridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(mPort)},
                                  {{"OVEX_HOME", mHome.Path()}}));
        ASSERT_TRUE(lab::WaitFor([&] { return lab::IsListening(mPort); }, 5s));
        mPortEnv.emplace("OVEX_TERMBRIDGE_PORT", std::to_string(mPort));
    }
    // Only the bridge is stopped here. The port variable and the temporary directory go when the
    // fixture's members are destroyed.
    void TearDown() override { mBridge.Stop(); }

    // The kind's driver for the record over the transport. Records of a kind that has the
    // transport go through the factory; JUNOS over telnet is built directly.
    std::unique_ptr<RouterSupport> Driver(const KindCase& c, OvexRouter& record, bool telnet)
    {
        // Only the JUNOS row has a telnet kind that uses ssh: both its kinds are
        // kDeviceJuniperSsh.
        const uint32_t kind = telnet ? c.telnetKind : c.sshKind;
        // When the kind's transport matches the one asked for, the factory builds the driver. That
        // holds for both PIX and ScreenOS runs and for JUNOS over ssh. JUNOS over telnet falls
        // through, and the driver is told ssh is off.
        if (DeviceKindUsesSsh(kind) == !telnet)
            return RouterSupport::Create(record, mHost);
        return std::make_unique<JuniperSupport>(record, mHost, !telnet);
    }

    // The bridge's home, passed in OVEX_HOME; the simulators' state files are also created in it.
    lab::TempDir mHome;
    uint16_t mPort = 0;
    lab::ChildProcess mBridge;
    // Optional, because the variable can only be set once the port is known, in SetUp.
    std::optional<lab::ScopedEnv> mPortEnv;
    // The host object every driver in these tests is created with.
    TestHost mHost;
};

// The parameter is an index into Kinds() and whether the run uses telnet.
class DriverLab : public BridgeFixture, public ::testing::WithParamInterface<std::tuple<size_t, bool>> {};

TEST_P(DriverLab, DeployReadBackRedeployAndCount)
{
    const KindCase& c = Kinds()[std::get<0>(GetParam())];
    const bool telnet = std::get<1>(GetParam());
    // The seed is written into the state file before the simulator starts. The ofstream closes at
    // the end of the if block, so the file is flushed by then.
    const std::string state = mHome.File(std::string(c.name) + ".state");
    if (c.seed) {
        std::ofstream seed(state);
        seed << c.seed;
    }
    SimDevice device;
    ASSERT_TRUE(device.Start(c.name, state));

    // The login is overridden with the simulator's user, password and enable password.
    OvexRouter record;
    record.SetJunction(false);
    record.SetDescription(c.name);
    record.SetKind(telnet ? c.telnetKind : c.sshKind);
    record.SetAddress(device.Address(telnet));
    record.SetInterfaces(c.interfaces);
    record.SetOverrideLogin(true);
    record.SetLogin(kUser);
    record.SetPassword(kPassword);
    record.SetEnablePassword(kEnable);

    auto inbound = List({Tcp("10.1.1.0/24", 8080), DenyUdpFrom("192.168.0.0/16")});
    auto outbound = List({Ping()});
    {
        // Each deployment gets a fresh driver in its own scope, so the first one is destroyed
        // before the second is built.
        auto driver = Driver(c, record, telnet);
        ASSERT_TRUE(driver);
        // The outbound list is only passed to kinds that bind outbound lists, so a PIX gets null.
        ASSERT_TRUE(driver->Deploy(inbound.get(), c.outbound ? outbound.get() : nullptr)) << record.LogText();
        auto config = driver->RetrieveConfiguration();
        ASSERT_TRUE(config) << record.LogText();
        c.afterFirst(*config, device);
    }
    // The second deployment sends this list inbound and no outbound list; the checks expect the
    // first lists to be replaced.
    auto second = List({Tcp("10.2.2.0/24", 4433)});
    {
        auto driver = Driver(c, record, telnet);
        ASSERT_TRUE(driver->Deploy(second.get(), nullptr)) << record.LogText();
        auto config = driver->RetrieveConfiguration();
        ASSERT_TRUE(config) << record.LogText();
        c.afterSecond(*config, device);
        // Counters are read on the second driver, after the second deployment.
        c.counters(driver->RetrieveAccessLists());
    }
    // Neither deployment nor any read may have logged an error.
    EXPECT_TRUE(DriverErrors(record).empty()) << record.LogText();
}

// Three kinds times two transports makes six tests, named after the kind with _telnet or _ssh, for
// example pix_ssh.
INSTANTIATE_TEST_SUITE_P(EveryKind, DriverLab, ::testing::Combine(::testing::Range<size_t>(0, 3), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<DriverLab::ParamType>& info) {
                             return std::string(Kinds()[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_telnet" : "_ssh");
                         });

// A record for a simulated device.
void Describe(OvexRouter& record, uint32_t kind, const std::string& address, const std::string& interfaces,
              const std::string& enable = kEnable)
{
    // Fills in a non-junction record named "lab" that logs in with the simulator's credentials.
    // The enable password can be swapped to test refusal.
    record.SetJunction(false);
    record.SetDescription("lab");
    record.SetKind(kind);
    record.SetAddress(address);
    record.SetInterfaces(interfaces);
    record.SetOverrideLogin(true);
    record.SetLogin(kUser);
    record.SetPassword(kPassword);
    record.SetEnablePassword(enable);
}

// An IOS configuration with one addressed interface, FastEthernet0/0, which the fault cases name.
constexpr const char* kIosSeed = "hostname R1\ninterface FastEthernet0/0\n ip address 192.168.1.1 255.255.255.0\n!\nend\n";
// Names the outside and inside PIX interfaces, with no list yet.
constexpr const char* kPixSeed = "nameif ethernet0 outside security0\nnameif ethernet1 inside security100\n";

// A device that refuses a line, never answers one, or is given a wrong enable password: the
// deployment fails, says why, and what the device saved is untouched.
struct FaultCase {
    const char* name;
    // The devicesim kind; it also names the state file.
    const char* kind;
    // The record's kind. It decides both the transport and which of the simulator's addresses is
    // used.
    uint32_t recordKind;
    const char* interfaces;
    const char* seed;
    std::vector<std::string> options;  // devicesim's
    // Any value other than kEnable makes the test check that the session stopped at the enable
    // password.
    const char* enable;
    const char* error;        // a line the log holds
    const char* savedSection; // the state section of what the device keeps across a restart
};

class DeviceFaults : public BridgeFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DeviceFaults, FailTheDeploymentAndSaveNothing)
{
    const FaultCase& c = GetParam();
    // The seed is written even when empty, so each case starts from a known file.
    const std::string state = mHome.File(std::string(c.kind) + ".state");
    {
        std::ofstream seed(state);
        seed << c.seed;
    }
    SimDevice device;
    ASSERT_TRUE(device.Start(c.kind, state, c.options));
    // Snapshot of the section the device keeps, for the comparison at the end.
    const std::string savedBefore = StateSection(state, c.savedSection);

    OvexRouter record;
    // The telnet address is used when the kind does not use ssh.
    Describe(record, c.recordKind, device.Address(!DeviceKindUsesSsh(c.recordKind)), c.interfaces, c.enable);
    auto driver = RouterSupport::Create(record, mHost);
    ASSERT_TRUE(driver);
    // Hung sessions end after this; a commit gets only a little longer.
    dynamic_cast<SessionDriver&>(*driver).SetSessionIdleLimit(1500ms);
    if (auto* junos = dynamic_cast<JuniperSupport*>(driver.get()))
        junos->SetCommitWait(2s);
    auto inbound = List({Tcp("10.1.1.0/24", 8080)});
    EXPECT_FALSE(driver->Deploy(inbound.get(), nullptr)) << record.LogText();
    EXPECT_TRUE(Contains(record.LogText(), c.error)) << record.LogText();
    // Only the wrong-enable cases take this branch.
    if (std::string(c.enable) != kEnable) {
        // Refused at the enable password: the session ends there, before any command is typed.
        EXPECT_TRUE(Contains(record.LogText(), "Error: Login failed for lab\n")) << record.LogText();
        // None of these command prefixes may appear in the log, since no command was typed.
        for (const char* command : {"terminal", "configure", "config t", "show", "no pager"})
            EXPECT_FALSE(Contains(record.LogText(), command)) << command << "\n" << record.LogText();
    }
    // The section the device keeps must not change at all, byte for byte.
    EXPECT_EQ(StateSection(state, c.savedSection), savedBefore);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DeviceFaults,
    ::testing::Values(
        FaultCase{"ios_refused_binding", "ios", kDeviceCiscoIosTelnet, "FastEthernet0/0", kIosSeed,
                  {"--refuse", "ip access-group"}, kEnable, "Error: The device refused \"ip access-group 107 in\": %",
                  "startup"},
        FaultCase{"ios_wrong_enable", "ios", kDeviceCiscoIosTelnet, "FastEthernet0/0", kIosSeed, {}, "wrong",
                  "Error: The device refused the enable password", "running"},
        FaultCase{"pix_refused_write_mem", "pix", kDevicePixTelnet, "outside", kPixSeed, {"--refuse", "write mem"},
                  kEnable, "Error: The device refused \"write mem\"", "startup"},
        FaultCase{"pix_hung_write_mem", "pix", kDevicePixSsh, "outside", kPixSeed, {"--hang", "write mem"}, kEnable,
                  "Error: The session ended before the device had answered every command", "startup"},
        FaultCase{"pix_wrong_enable", "pix", kDevicePixTelnet, "outside", kPixSeed, {}, "wrong",
                  "Error: The device refused the enable password", "running"},
        FaultCase{"junos_refused_commit", "junos", kDeviceJuniperSsh, "ge-0/0/0", "", {"--refuse", "commit"}, kEnable,
                  "Error: The configuration was not committed on this device", "running"},
        FaultCase{"junos_hung_commit", "junos", kDeviceJuniperSsh, "ge-0/0/0", "", {"--hang", "commit"}, kEnable,
                  "Error: The configuration was not committed on this device", "running"},
        FaultCase{"screenos_refused_save", "screenos", kDeviceNetscreenTelnet, "", "", {"--refuse", "save"},
                  kEnable, "Error: The device refused \"save\": Failed to save configuration", "saved"},
        FaultCase{"screenos_hung_save", "screenos", kDeviceNetscreenSsh, "", "", {"--hang", "save"}, kEnable,
                  "Error: The device did not save its configuration", "saved"},
        FaultCase{"screenos_refused_policy", "screenos", kDeviceNetscreenTelnet, "", "", {"--refuse", "set policy"},
                  kEnable, "Error: The device refused \"set policy from untrust to trust", "saved"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A PIX takes "established" (the simulator used to refuse it while the deployment was logged done).
TEST_F(BridgeFixture, PixTakesEstablished)
{
    const std::string state = mHome.File("pix.state");
    {
        std::ofstream seed(state);
        seed << kPixSeed;
    }
    SimDevice device;
    ASSERT_TRUE(device.Start("pix", state));
    OvexRouter record;
    Describe(record, kDevicePixTelnet, device.Address(true), "outside");
    // The rule covers the whole port range 0 to 65535, with the established flag set.
    Spec established = Tcp("10.1.1.0/24", 0);
    established.tp1 = 0;
    established.tp2 = 65535;
    established.established = true;
    auto inbound = List({established, Tcp("10.1.1.0/24", 80)});
    auto driver = RouterSupport::Create(record, mHost);
    ASSERT_TRUE(driver->Deploy(inbound.get(), nullptr)) << record.LogText();
    auto config = driver->RetrieveConfiguration();
    ASSERT_TRUE(config);
    // The configuration read back must carry an "established tcp 0" line.
    EXPECT_TRUE(Contains(*config, "established tcp 0\n")) << *config;
    EXPECT_TRUE(DriverErrors(record).empty()) << record.LogText();
}

// Reading a ScreenOS device never saves someone's unsaved change.
TEST_F(BridgeFixture, ReadingScreenOsKeepsItsSavedConfiguration)
{
    const std::string state = mHome.File("screenos.state");
    SimDevice device;
    ASSERT_TRUE(device.Start("screenos", state));
    OvexRouter record;
    Describe(record, kDeviceNetscreenTelnet, device.Address(true), "");
    // Someone's change, not saved.
    {
        // A first driver types one command through RunSession and never saves. The driver ends
        // with its scope.
        auto driver = RouterSupport::Create(record, mHost);
        ASSERT_TRUE(driver);
        auto& screenos = dynamic_cast<NetscreenSupport&>(*driver);
        ASSERT_TRUE(screenos.RunSession({"set service \"unsaved-svc\" protocol tcp src-port 0-65535 dst-port 81-81"}));
    }
    // The change must first reach the running section. Otherwise the final check could pass only
    // because the change had not landed yet.
    ASSERT_TRUE(lab::WaitFor([&] { return Contains(StateSection(state, "running"), "unsaved-svc"); }, 5s));
    auto driver = RouterSupport::Create(record, mHost);
    auto config = driver->RetrieveConfiguration();
    ASSERT_TRUE(config) << record.LogText();
    // The read shows the running change, yet the saved section still lacks it.
    EXPECT_TRUE(Contains(*config, "unsaved-svc")) << *config;
    EXPECT_FALSE(Contains(StateSection(state, "saved"), "unsaved-svc"));
    EXPECT_TRUE(DriverErrors(record).empty()) << record.LogText();
}

// An empty list filters nothing on JUNOS too: its filter is removed and unbound, not bound empty.
TEST_F(BridgeFixture, AnEmptyJunosListUnbindsItsFilter)
{
    const std::string state = mHome.File("junos.state");
    SimDevice device;
    ASSERT_TRUE(device.Start("junos", state));
    OvexRouter record;
    Describe(record, kDeviceJuniperSsh, device.Address(false), "ge-0/0/0");
    auto inbound = List({Tcp("10.1.1.0/24", 80)});
    auto outbound = List({Ping()});
    ACLList empty;
    auto driver = RouterSupport::Create(record, mHost);
    // The first deployment binds both an inbound and an outbound filter on ge-0/0/0.
    ASSERT_TRUE(driver->Deploy(inbound.get(), outbound.get())) << record.LogText();
    // An empty inbound list, and a null outbound list that leaves the outbound filter alone.
    ASSERT_TRUE(driver->Deploy(&empty, nullptr)) << record.LogText();
    auto config = driver->RetrieveConfiguration();
    ASSERT_TRUE(config) << record.LogText();
    // The inbound filter is removed, while the outbound one is still bound.
    EXPECT_FALSE(Contains(*config, "in_ge-0/0/0")) << *config;
    EXPECT_TRUE(Contains(*config, "output out_ge-0/0/0;")) << *config;
    EXPECT_TRUE(DriverErrors(record).empty()) << record.LogText();
}

// A device that is not there: every driver ends with a logged failure, in bounded time.
TEST_F(BridgeFixture, UnreachableDevicesFailWithALoggedError)
{
    // A port taken from FreePort and never opened, so connecting to it is refused.
    const uint16_t closed = lab::FreePort();
    // One kind per driver family: PIX, JUNOS and ScreenOS.
    for (uint32_t kind : {kDevicePixTelnet, kDeviceJuniperSsh, kDeviceNetscreenTelnet}) {
        OvexRouter record;
        record.SetJunction(false);
        record.SetKind(kind);
        record.SetAddress("127.0.0.1:" + std::to_string(closed));
        record.SetInterfaces("outside");
        auto driver = RouterSupport::Create(record, mHost);
        ASSERT_TRUE(driver);
        auto inbound = List({Tcp("10.1.1.0/24", 80)});
        // Each failure must come within 30 seconds of starting the deployment.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(driver->Deploy(inbound.get(), nullptr)) << kind;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << kind;
        EXPECT_FALSE(DriverErrors(record).empty()) << record.LogText();
        // The refusal itself must reach the record's log, not just a generic failure.
        EXPECT_TRUE(Contains(record.LogText(), "Connection refused")) << record.LogText();
    }
}

}  // namespace

#endif
