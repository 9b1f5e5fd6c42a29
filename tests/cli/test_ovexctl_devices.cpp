// ovexctl's device commands end to end: a simulated IOS router behind termbridge, a device file
// naming it, and the deploy, config, counters, rollback and log commands run as an operator would.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/entries.h"
#include "devices/lab.h"
#include "devices/ovexrouter.h"
#include "devices/routerfile.h"
#include "model/aclfile.h"
#include "model/acllist.h"

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)

namespace {

using namespace std::chrono_literals;
using testing_entries::Make;

// Reads a whole file as bytes; a file that is missing reads as an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a fresh data folder holding a device file, two lists and the simulated router's
// state, with a termbridge and a devicesim process started for it in SetUp and stopped in
// TearDown.
class OvexctlDevices : public testing::Test {
protected:
    void SetUp() override
    {
        // Everything below writes into this folder, so an empty path stops the test at once.
        ASSERT_FALSE(mHome.Path().empty());
        // The bridge gets a free port and the same OVEX_HOME that Run later gives ovexctl; the
        // test waits up to 10 seconds for something to listen on that port, since ovexctl connects
        // through the bridge.
        mBridgePort = lab::FreePort();
        ASSERT_TRUE(mBridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(mBridgePort)},
                                  {{"OVEX_HOME", mHome.Path()}}));
        ASSERT_TRUE(lab::WaitFor([&] { return lab::IsListening(mBridgePort); }, 10s));

        // The simulator reads its starting configuration from r1.state. SetUp writes mSeed only
        // after the fixture's constructor has run, so a subclass can replace mSeed there.
        std::ofstream(mHome.File("r1.state")) << mSeed;
        const std::string ports = mHome.File("r1.ports");
        // Telnet port 0 leaves the choice of port to the simulator, which reports it through
        // r1.ports; the test requires a positive port. These credentials must match OVEX_LOGIN,
        // OVEX_PASSWORD and OVEX_ENABLE_PASSWORD in Run.
        ASSERT_TRUE(mDevice.Start(OVEX_DEVICESIM_PATH,
                                  {"--kind", "ios", "--telnet-port", "0", "--state", mHome.File("r1.state"), "--user",
                                   "netops", "--password", "pw1", "--enable", "en1"},
                                  {}, ports));
        const int telnet = lab::WaitForDevicePort(ports, "telnet");
        ASSERT_GT(telnet, 0);

        // Builds a root, a "Branch" folder and the R1 device pointing straight at the simulator's
        // telnet port, and saves the tree as router.ini; mAddress keeps the address so log lines
        // can be matched.
        OvexRouter root;
        OvexRouter* site = root.AddNewChild();
        site->SetDescription("Branch");
        OvexRouter* r1 = site->AddNewChild();
        r1->SetJunction(false);
        r1->SetDescription("R1");
        r1->SetKind(kDeviceCiscoIosTelnet);
        r1->SetAddress("127.0.0.1:" + std::to_string(telnet));
        r1->SetInterfaces("FastEthernet0/0");
        r1->SetOverrideLogin(false);  // credentials come from the command line
        mAddress = r1->Address();
        ASSERT_EQ(SaveRouterFile(root, mHome.File("router.ini").c_str()), 0);

        ACLList list;
        list.Append(Make({.protocol = 6, .target = "10.1.1.0/24", .tp1 = 80, .tp2 = 80}));
        list.Append(Make({.action = kActionDeny}));
        ASSERT_TRUE(SaveList(list, mHome.File("web.acl").c_str(), 710));
        ACLList other;
        other.Append(Make({.protocol = 17, .tp1 = 53, .tp2 = 53}));
        ASSERT_TRUE(SaveList(other, mHome.File("dns.acl").c_str(), 710));
    }

    void TearDown() override
    {
        mDevice.Stop();
        mBridge.Stop();
    }

    // Runs ovexctl with the data folder, the bridge and the credentials in its environment.
    int Run(const std::string& arguments, std::string* out = nullptr, std::string* err = nullptr)
    {
        // The data folder, the bridge port and all three credentials reach ovexctl through its
        // environment; mPassword is read on every call, so a test can change it between runs.
        // Standard input is /dev/null, so nothing can be answered at a prompt, and each run
        // overwrites the out and err files.
        const std::string command = "OVEX_HOME=" + mHome.Path() + " OVEX_TERMBRIDGE_PORT=" + std::to_string(mBridgePort) +
                                    " OVEX_LOGIN=netops OVEX_PASSWORD=" + mPassword + " OVEX_ENABLE_PASSWORD=en1 " +
                                    OVEX_OVEXCTL_PATH + " " + arguments + " </dev/null >" + mHome.File("out") +
                                    " 2>" + mHome.File("err");
        const int raw = std::system(command.c_str());
        if (out) *out = Slurp(mHome.File("out"));
        if (err) *err = Slurp(mHome.File("err"));
        // -1 when the shell did not exit normally.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // The router's configuration when the test starts, and the password ovexctl is given.
    std::string mSeed = "hostname R1\n!\ninterface FastEthernet0/0\n ip address 192.168.1.1 255.255.255.0\n!\nend\n";
    std::string mPassword = "pw1";
    lab::TempDir mHome;
    lab::ChildProcess mBridge, mDevice;
    // Zero until SetUp picks a free port.
    uint16_t mBridgePort = 0;
    std::string mAddress;
};

}  // namespace

TEST_F(OvexctlDevices, DeployReadBackRollBack)
{
    std::string out, err;
    // devices prints each folder with a trailing slash and each device indented beneath it,
    // followed by its kind, address and interfaces.
    ASSERT_EQ(Run("devices", &out, &err), 0) << err;
    EXPECT_EQ(out, "Branch/\n  R1  [Cisco IOS - telnet] " + mAddress + "  interfaces: FastEthernet0/0\n");

    // Never deployed: nothing to roll back to.
    EXPECT_EQ(Run("rollback R1 --count 1", &out, &err), 1);
    // Before any deployment the rollback fails with status 1 and this message.
    EXPECT_NE(err.find("The requested rollback was not available"), std::string::npos) << err;

    // The device log goes to standard error with each line prefixed by the address. The second
    // deploy names no device and uses --checked-all; the configuration check below shows it still
    // reached R1.
    ASSERT_EQ(Run("deploy --in " + mHome.File("web.acl") + " --device R1", &out, &err), 0) << err;
    EXPECT_NE(err.find(mAddress + ": "), std::string::npos) << "the device log is shown as it runs";
    ASSERT_EQ(Run("deploy --in " + mHome.File("dns.acl") + " --checked-all", &out, &err), 0) << err;

    // config also accepts the address in place of the name. The saved text has a list bound,
    // contains the dns rule (port 53 shown as domain) and no longer has the web rule's "eq www",
    // so the second deploy replaced the first.
    ASSERT_EQ(Run("config " + mAddress + " -o " + mHome.File("config.txt"), &out, &err), 0) << err;
    std::string config = Slurp(mHome.File("config.txt"));
    EXPECT_NE(config.find("ip access-group"), std::string::npos) << config;
    EXPECT_NE(config.find("permit udp any any eq domain"), std::string::npos) << config;
    EXPECT_EQ(config.find("eq www"), std::string::npos) << config;

    // One configuration back is the web list; the rollback is itself the newest deployment.
    ASSERT_EQ(Run("rollback R1 --count 1", &out, &err), 0) << err;
    // counters shows the live lists: the web rule is back and the dns rule is gone.
    ASSERT_EQ(Run("counters R1", &out, &err), 0) << err;
    EXPECT_NE(out.find("permit tcp any 10.1.1.0 0.0.0.255 eq www"), std::string::npos) << out;
    EXPECT_EQ(out.find("eq domain"), std::string::npos) << out;

    // Each deployment's log line contains " - address - deployed: "; counting these lines gives 3,
    // the two deploys plus the rollback.
    ASSERT_EQ(Run("log", &out, &err), 0) << err;
    std::istringstream lines(out);
    int deployed = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find(" - " + mAddress + " - deployed: ") != std::string::npos) ++deployed;
    EXPECT_EQ(deployed, 3) << out;
}

TEST_F(OvexctlDevices, FailuresAreReportedWithStatusOne)
{
    std::string out, err;
    // Without --device or --checked-all no target is named, which is a usage error; a name that
    // the device file does not contain is status 1.
    EXPECT_EQ(Run("deploy --in " + mHome.File("web.acl"), &out, &err), 2) << "no device named";
    EXPECT_EQ(Run("deploy --in " + mHome.File("web.acl") + " --device R9", &out, &err), 1);
    EXPECT_NE(err.find("no device named 'R9'"), std::string::npos) << err;

    // The device goes away: the deployment fails, is logged FAILED, and the exit status says so.
    mDevice.Stop();
    // With the simulator stopped the connection fails; the log records a FAILED line for the
    // address, and reading the config fails as well.
    EXPECT_EQ(Run("deploy --in " + mHome.File("web.acl") + " --device R1", &out, &err), 1);
    ASSERT_EQ(Run("log", &out, &err), 0) << err;
    EXPECT_NE(out.find(mAddress + " - FAILED: 2 in, no out"), std::string::npos) << out;
    EXPECT_EQ(Run("config R1", &out, &err), 1);
}

// A wrong password: the session ends at the refusal, nothing is typed at the next "Username:", and
// the deployment fails everywhere it is reported.
TEST_F(OvexctlDevices, AWrongPasswordFailsTheDeploymentAtTheLogin)
{
    // Run passes this value as OVEX_PASSWORD, so the simulator refuses the log-in.
    mPassword = "not-pw1";
    std::string out, err;
    EXPECT_EQ(Run("deploy --in " + mHome.File("web.acl") + " --device R1", &out, &err), 1);
    // The error names the device by its description. The absence of "Username: enable" and
    // "terminal length" from the device log shows that nothing was typed after the refusal.
    EXPECT_NE(err.find(mAddress + ": Error: Login failed for R1"), std::string::npos) << err;
    EXPECT_NE(err.find("1 of 1 deployments failed"), std::string::npos) << err;
    EXPECT_EQ(err.find("Username: enable"), std::string::npos) << err;
    EXPECT_EQ(err.find("terminal length"), std::string::npos) << err;
    ASSERT_EQ(Run("log", &out, &err), 0) << err;
    EXPECT_NE(out.find(mAddress + " - FAILED: 2 in, no out"), std::string::npos) << out;

    // config uses the same log-in and fails the same way.
    EXPECT_EQ(Run("config R1", &out, &err), 1);
    EXPECT_NE(err.find("Login failed for R1"), std::string::npos) << err;
}

// A router whose interface already has a list bound.
class OvexctlBoundDevice : public OvexctlDevices {
protected:
    // The constructor runs before SetUp writes mSeed to r1.state, so this router starts with list
    // 120 bound inbound on FastEthernet0/0.
    OvexctlBoundDevice()
    {
        mSeed = "hostname R1\n!\ninterface FastEthernet0/0\n ip address 192.168.1.1 255.255.255.0\n"
                " ip access-group 120 in\n!\naccess-list 120 permit tcp any host 10.9.9.9 eq 22\n!\nend\n";
    }
};

// The first deployment that reaches the router keeps what it had bound: "rollback --count 1" puts
// it back. An attempt refused at the log-in before it changes nothing.
TEST_F(OvexctlBoundDevice, TheFirstDeploymentCanBeRolledBack)
{
    std::string out, err;
    mPassword = "not-pw1";
    // The refused attempt comes first; the rollback below must still return to list 120, which
    // shows that the failure did not take the place of the binding that was saved.
    ASSERT_EQ(Run("deploy --in " + mHome.File("web.acl") + " --device R1", &out, &err), 1) << err;
    mPassword = "pw1";
    ASSERT_EQ(Run("deploy --in " + mHome.File("web.acl") + " --device R1", &out, &err), 0) << err;
    ASSERT_EQ(Run("counters R1", &out, &err), 0) << err;
    EXPECT_NE(out.find("eq www"), std::string::npos) << out;
    EXPECT_EQ(out.find("10.9.9.9"), std::string::npos) << out;

    // Rolling back one step restores both the access-group line and list 120 and removes the web
    // rule.
    ASSERT_EQ(Run("rollback R1 --count 1", &out, &err), 0) << err;
    ASSERT_EQ(Run("config R1", &out, &err), 0) << err;
    EXPECT_NE(out.find(" ip access-group 120 in\n"), std::string::npos) << out;
    EXPECT_NE(out.find("access-list 120 permit tcp any host 10.9.9.9 eq 22\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("eq www"), std::string::npos) << out;
}

// --show-commands prints what the driver would send and touches no device: with the device and the
// bridge gone it still succeeds, and nothing is logged or kept for a rollback.
TEST_F(OvexctlDevices, ShowCommandsConnectsToNothing)
{
    // Both processes are stopped before any run, so any attempt to connect would fail.
    mDevice.Stop();
    mBridge.Stop();
    std::string out, err;
    // web.acl goes in as the inbound list and dns.acl as the outbound one; the preview should show
    // two sessions, the second removing the temporary inbound list, with the list names in braces.
    const std::string lists = "deploy --in " + mHome.File("web.acl") + " --out " + mHome.File("dns.acl") + " --device R1";
    ASSERT_EQ(Run(lists + " --show-commands", &out, &err), 0) << err;
    EXPECT_EQ(err, "");
    // rfind with a start position of 0 checks that the output begins with the header naming the
    // device, its address and its kind.
    EXPECT_EQ(out.rfind("R1 : " + mAddress + " (Cisco IOS - telnet)\n", 0), 0u) << out;
    for (const char* line : {"\n--- Session 1 of 2: ", "\nconfig terminal\n", "\nip access-list extended {TEMP-IN-LIST}\n",
                             "\n permit tcp any 10.1.1.0 0.0.0.255 eq 80\n", "\ninterface FastEthernet0/0\n",
                             "\nip access-group {TEMP-OUT-LIST} out\n", "\n--- Session 2 of 2: ",
                             "\nno access-list {TEMP-IN-LIST}\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // No deploy_log.txt and no available rollback show that nothing was recorded.
    EXPECT_FALSE(std::filesystem::exists(mHome.File("deploy_log.txt")));
    EXPECT_EQ(Run("rollback R1 --count 1", &out, &err), 1);
    EXPECT_NE(err.find("The requested rollback was not available"), std::string::npos) << err;

    // -o must write exactly the preview that a plain run prints.
    ASSERT_EQ(Run(lists + " --show-commands -o " + mHome.File("preview.txt"), &out, &err), 0) << err;
    ASSERT_EQ(Run(lists + " --show-commands", &out, &err), 0) << err;
    EXPECT_EQ(Slurp(mHome.File("preview.txt")), out);

    // The JSON holds one preview for R1 with a null error and two sessions, the first starting
    // with "config terminal" and the second ending with "end", plus at least 3 notes.
    ASSERT_EQ(Run(lists + " --show-commands --json", &out, &err), 0) << err;
    const nlohmann::json doc = nlohmann::json::parse(out);
    EXPECT_EQ(doc["command"], "deploy");
    ASSERT_EQ(doc["previews"].size(), 1u);
    const nlohmann::json& p = doc["previews"][0];
    EXPECT_EQ(p["description"], "R1");
    EXPECT_EQ(p["address"], mAddress);
    EXPECT_EQ(p["kindLabel"], "Cisco IOS - telnet");
    EXPECT_TRUE(p["error"].is_null());
    ASSERT_EQ(p["sessions"].size(), 2u);
    EXPECT_EQ(p["sessions"][0]["commands"][0], "config terminal");
    EXPECT_EQ(p["sessions"][1]["commands"].back(), "end");
    EXPECT_GE(p["notes"].size(), 3u);
}

// --json results carry the same facts as the text output and the exit status.
TEST_F(OvexctlDevices, JsonResultsPerDevice)
{
    using Json = nlohmann::json;
    std::string out, err;
    // Parses the output of the most recent Run, which it reads through the captured reference,
    // checks the command name and that there is exactly one result, and returns that result; call
    // it only after the Run it is meant to check.
    auto only = [&](const std::string& command) {
        const Json doc = Json::parse(out);
        EXPECT_EQ(doc["command"], command);
        EXPECT_EQ(doc["results"].size(), 1u) << doc;
        return doc["results"][0];
    };

    // Before any deployment a rollback reports both available and success as false, with status 1.
    EXPECT_EQ(Run("rollback R1 --count 1 --json", &out, &err), 1);
    Json r = only("rollback");
    EXPECT_EQ(r["available"], false);
    EXPECT_EQ(r["success"], false);

    ASSERT_EQ(Run("deploy --in " + mHome.File("web.acl") + " --device R1 --json", &out, &err), 0) << err;
    r = only("deploy");
    EXPECT_EQ(r["description"], "R1");
    EXPECT_EQ(r["address"], mAddress);
    EXPECT_EQ(r["success"], true);
    // --json changes only standard output; the device log stays on standard error.
    EXPECT_NE(err.find(mAddress + ": "), std::string::npos) << "the device log still goes to standard error";

    // The text field from config --json must equal what plain config printed.
    ASSERT_EQ(Run("config R1", &out, &err), 0) << err;
    const std::string text = out;
    ASSERT_EQ(Run("config R1 --json", &out, &err), 0) << err;
    r = only("config");
    EXPECT_EQ(r["success"], true);
    EXPECT_EQ(r["text"], text);

    ASSERT_EQ(Run("counters R1 --json", &out, &err), 0) << err;
    r = only("counters");
    EXPECT_NE(r["text"].get<std::string>().find("permit tcp any 10.1.1.0 0.0.0.255 eq www"), std::string::npos) << r;

    // A second deployment gives the rollback something to return to, so available is true this
    // time.
    ASSERT_EQ(Run("deploy --in " + mHome.File("dns.acl") + " --device R1", &out, &err), 0) << err;
    ASSERT_EQ(Run("rollback R1 --count 1 --json", &out, &err), 0) << err;
    r = only("rollback");
    EXPECT_EQ(r["available"], true);
    EXPECT_EQ(r["success"], true);

    // With the device gone, deploy reports success false in its JSON, and a failed config gives
    // null text rather than an empty string.
    mDevice.Stop();
    EXPECT_EQ(Run("deploy --in " + mHome.File("web.acl") + " --device R1 --json", &out, &err), 1);
    EXPECT_EQ(only("deploy")["success"], false);
    EXPECT_EQ(Run("config R1 --json", &out, &err), 1);
    r = only("config");
    EXPECT_EQ(r["success"], false);
    EXPECT_TRUE(r["text"].is_null());
}

#else
// Reports a skip, so the suite does not quietly run without device tests when OVEX_TERMBRIDGE_PATH
// or OVEX_DEVICESIM_PATH is not defined.
TEST(OvexctlDevices, NotBuilt)
{
    GTEST_SKIP() << "termbridge or devicesim is not part of this build";
}
#endif
