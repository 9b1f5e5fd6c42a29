// What was deployed can be read back: for every kind of device, lists deployed with ovexctl to a
// simulated device come back from "ovexctl config" through "names" and "import" meaning exactly
// what was deployed ("diff" finds no packet treated differently).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "common/entries.h"
#include "devices/devicekind.h"
#include "devices/lab.h"
#include "devices/ovexrouter.h"
#include "devices/routerfile.h"
#include "model/aclfile.h"
#include "model/acllist.h"

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)

namespace {

using namespace std::chrono_literals;
using testing_entries::Make;
using testing_entries::Spec;

// Reads a whole file as bytes. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One list to deploy in one direction. Its entries are appended in order, and name is what "names"
// must print and what "import --list" selects.
struct Direction {
    std::vector<Spec> entries;
    const char* name;   // the list's name in the configuration read back
};

// One device kind per test instance. kind goes to the simulator; recordKind goes into the saved
// device record and chooses SSH or telnet. A non-null seed is written as the simulator's starting
// state, and out is empty for kinds that get an inbound list only.
struct ReadbackCase {
    const char* kind;   // devicesim --kind
    uint32_t recordKind;
    const char* interfaces;
    const char* seed;
    Direction in;
    std::optional<Direction> out;
};

// Builds a Spec whose port ranges default to the full 0–65535 span, so leaving them out means any
// port.
Spec Rule(uint32_t action, uint8_t protocol, const char* source, const char* target, uint32_t sp1 = 0,
          uint32_t sp2 = 65535, uint32_t tp1 = 0, uint32_t tp2 = 65535)
{
    return {.action = action, .protocol = protocol, .source = source, .target = target, .sp1 = sp1, .sp2 = sp2,
            .tp1 = tp1, .tp2 = tp2};
}

// Makes an ICMP rule from any to any. The code defaults to kICMPSplat, so Icmp(a, 8) matches type
// 8 with any code.
Spec Icmp(uint32_t action, uint16_t type, uint16_t code = kICMPSplat)
{
    Spec s = Rule(action, kProtoICMP, "any", "any");
    s.icmpType = type;
    s.icmpCode = code;
    return s;
}

// Between them, the shared rules exercise TCP and UDP port ranges, a host target, protocol 47
// without ports, an established-only TCP rule and a final deny of everything. Each device kind's
// rendering of each field is therefore read back.
std::vector<ReadbackCase> Cases()
{
    const Spec web = Rule(kActionPermit, kProtoTCP, "any", "10.1.1.0/24", 0, 65535, 80, 80);
    const Spec dns = Rule(kActionPermit, kProtoUDP, "192.0.2.0/24", "10.1.1.53", 1024, 65535, 53, 53);
    const Spec high = Rule(kActionDeny, kProtoUDP, "192.168.0.0/16", "any", 0, 65535, 5000, 5010);
    const Spec gre = Rule(kActionPermit, 47, "198.51.100.1", "10.1.1.0/24");
    const Spec low = Rule(kActionDeny, kProtoTCP, "any", "any", 0, 65535, 0, 1023);
    const Spec rest = Rule(kActionDeny, kProtoAny, "any", "any");
    // Not const, because established is set after Rule returns.
    Spec replies = Rule(kActionPermit, kProtoTCP, "any", "10.1.1.0/24");
    replies.established = true;
    return {
        {"ios", kDeviceCiscoIosTelnet, "FastEthernet0/0",
         "hostname R1\n!\ninterface FastEthernet0/0\n ip address 192.168.1.1 255.255.255.0\n!\nend\n",
         {{web, replies, dns, high, Icmp(kActionPermit, 8), Icmp(kActionPermit, 3, 4), gre, low, rest}, "101"},
         Direction{{Rule(kActionPermit, kProtoTCP, "10.1.1.0/24", "any"), Icmp(kActionDeny, 0), rest}, "102"}},
        {"pix", kDevicePixTelnet, "outside",
         "nameif ethernet0 outside security0\nnameif ethernet1 inside security100\n",
         {{web, dns, high, Icmp(kActionPermit, 8), gre, low, rest}, "101"}, std::nullopt},
        {"junos", kDeviceJuniperSsh, "ge-0/0/0", nullptr,
         {{web, replies, dns, high, Icmp(kActionPermit, 8), Icmp(kActionDeny, 3, 4), gre, low, rest}, "in_ge-0/0/0"},
         Direction{{Rule(kActionPermit, kProtoTCP, "10.1.1.0/24", "any"), rest}, "out_ge-0/0/0"}},
        // A NetScreen's service table shows no ICMP type: ICMP is left to the import tests.
        {"screenos", kDeviceNetscreenTelnet, "", nullptr, {{web, dns, high, gre, low, rest}, "Untrust:Trust"},
         Direction{{Rule(kActionPermit, kProtoTCP, "10.1.1.0/24", "any", 0, 65535, 443, 443),
                    Rule(kActionDeny, kProtoUDP, "10.1.2.0/24", "203.0.113.0/24"), rest},
                   "Trust:Untrust"}},
    };
}

// Each test gets its own temporary home and a terminal bridge on a free port. The device simulator
// is started inside the test, because its arguments depend on the case.
class Readback : public testing::TestWithParam<ReadbackCase> {
protected:
    void SetUp() override
    {
        // An empty path would leave no home to give the bridge, ovexctl and the files the test
        // writes.
        ASSERT_FALSE(mHome.Path().empty());
        mBridgePort = lab::FreePort();
        ASSERT_TRUE(mBridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(mBridgePort)},
                                  {{"OVEX_HOME", mHome.Path()}}));
        // Waits up to 10 s for the bridge to listen, so ovexctl's first connection does not race
        // the bridge's startup.
        ASSERT_TRUE(lab::WaitFor([&] { return lab::IsListening(mBridgePort); }, 10s));
    }
    void TearDown() override
    {
        mDevice.Stop();
        mBridge.Stop();
    }

    // Runs ovexctl through the shell with the home, the bridge port and the login credentials in
    // its environment. stdin comes from /dev/null so a prompt cannot block. stdout and stderr go
    // to files that every call overwrites. Returns the exit status, or -1 when the process did not
    // exit normally.
    int Run(const std::string& arguments, std::string* out = nullptr, std::string* err = nullptr)
    {
        const std::string command = "OVEX_HOME=" + mHome.Path() + " OVEX_TERMBRIDGE_PORT=" + std::to_string(mBridgePort) +
                                    " OVEX_LOGIN=netops OVEX_PASSWORD=pw1 OVEX_ENABLE_PASSWORD=en1 " +
                                    OVEX_OVEXCTL_PATH + " " + arguments + " </dev/null >" + mHome.File("out") +
                                    " 2>" + mHome.File("err");
        const int raw = std::system(command.c_str());
        if (out) *out = Slurp(mHome.File("out"));
        if (err) *err = Slurp(mHome.File("err"));
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    lab::TempDir mHome;
    lab::ChildProcess mBridge, mDevice;
    uint16_t mBridgePort = 0;
};

}  // namespace

// Seeds and starts the simulator, then saves a one-device router.ini and deploys every list in one
// command. It then fetches the running configuration and checks each list three ways: by its name
// in "names", by importing it, and by diffing the import against the file that was deployed.
TEST_P(Readback, DeployedListsImportAsTheyWere)
{
    const ReadbackCase& c = GetParam();
    const std::string state = mHome.File("device.state");
    // For a kind with a null seed, no state file is written before the simulator starts.
    if (c.seed) std::ofstream(state) << c.seed;
    const std::string ports = mHome.File("device.ports");
    const bool ssh = DeviceKindUsesSsh(c.recordKind);
    ASSERT_TRUE(mDevice.Start(OVEX_DEVICESIM_PATH,
                              {"--kind", c.kind, ssh ? "--ssh-port" : "--telnet-port", "0", "--state", state, "--user",
                               "netops", "--password", "pw1", "--enable", "en1"},
                              {}, ports));
    // The simulator was asked for port 0, so the OS picks a free port. The simulator writes the
    // real port into the ports file under "ssh" or "telnet", and this call waits for it.
    const int port = lab::WaitForDevicePort(ports, ssh ? "ssh" : "telnet");
    ASSERT_GT(port, 0);

    OvexRouter root;
    // The device sits under an unnamed root. With OverrideLogin false, ovexctl uses the OVEX_LOGIN
    // and OVEX_PASSWORD credentials that Run sets.
    OvexRouter* device = root.AddNewChild();
    device->SetJunction(false);
    device->SetDescription("R1");
    device->SetKind(c.recordKind);
    device->SetAddress("127.0.0.1:" + std::to_string(port));
    device->SetInterfaces(c.interfaces);
    device->SetOverrideLogin(false);
    ASSERT_EQ(SaveRouterFile(root, mHome.File("router.ini").c_str()), 0);

    // Pointers into c, which outlives both loops. The in list comes first, then out.
    std::vector<std::pair<std::string, const Direction*>> lists = {{"in", &c.in}};
    if (c.out) lists.emplace_back("out", &*c.out);
    std::string deploy = "deploy --device R1";
    for (const auto& [which, direction] : lists) {
        ACLList list;
        for (const Spec& s : direction->entries) list.Append(Make(s));
        ASSERT_TRUE(SaveList(list, mHome.File(which + ".acl").c_str(), 710));
        // Each list adds --in or --out with its file, so one deploy command carries both
        // directions.
        deploy += " --" + which + " " + mHome.File(which + ".acl");
    }
    std::string out, err;
    ASSERT_EQ(Run(deploy, &out, &err), 0) << err;
    ASSERT_EQ(Run("config R1 -o " + mHome.File("config.txt"), &out, &err), 0) << err;
    const std::string config = Slurp(mHome.File("config.txt"));

    std::string names;
    ASSERT_EQ(Run("names " + mHome.File("config.txt"), &names, &err), 0) << err;
    for (const auto& [which, direction] : lists) {
        SCOPED_TRACE(which);
        // The trailing tab marks the end of the name, so a longer name that merely begins with it
        // does not count.
        EXPECT_NE(names.find(std::string(direction->name) + '\t'), std::string::npos) << names << config;
        const std::string back = mHome.File(which + "-back.acl");
        EXPECT_EQ(Run("import " + mHome.File("config.txt") + " --list " + direction->name + " -o " + back, &out, &err), 0)
            << err << config;
        // On failure, the whole configuration read back is printed to show what the device held.
        EXPECT_EQ(Run("diff " + mHome.File(which + ".acl") + " " + back, &out, &err), 0) << out << err << config;
    }
}

// Each instance is named after its kind string, e.g. ".../ios", so a failure names the device
// kind.
INSTANTIATE_TEST_SUITE_P(EveryKind, Readback, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ReadbackCase>& info) { return std::string(info.param.kind); });

#endif
