// The Cisco IOS driver end to end: the real driver, Plink and termbridge against a simulated IOS
// router (devicesim), over telnet and over ssh. A deployment must leave the new rules in place and
// bound to the interfaces, a second one must replace them, and the counters must be readable.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "devices/ciscosupport.h"
#include "devices/ovexrouter.h"
#include "lab.h"
#include "common/entries.h"

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)

namespace {

using namespace std::chrono_literals;
using testing_entries::Make;

// The simulator is started with these same credentials and enable secret, and SetUp copies them
// into the router record, so the driver's login and enable steps succeed only because both sides
// use these values.
constexpr const char* kUser = "netops";
constexpr const char* kPassword = "Ios-pw1";
constexpr const char* kEnable = "Ios-en1";

// The router before the tests: list 120 filters FastEthernet0/0 inbound and list 101 exists, so a
// deployment keeps 120, numbers the outbound list 102 and uses 107 and 108 in between.
constexpr const char* kSeed =
    "hostname R7\n"
    "!\n"
    "interface FastEthernet0/0\n"
    " description LAN\n"
    " ip address 192.168.1.1 255.255.255.0\n"
    " ip access-group 120 in\n"
    "!\n"
    "interface FastEthernet0/1\n"
    " description WAN\n"
    " ip address 203.0.113.2 255.255.255.252\n"
    "!\n"
    "access-list 101 permit ip any any\n"
    "access-list 120 deny   ip any any\n"
    "!\n"
    "end\n";

// Answers nothing: the interface question is cancelled.
class QuietHost : public DriverHost {
public:
    // Each dialog the driver raises is kept as "caption: text", so a test can check afterwards
    // that a failure went only to the record's log and raised no dialog.
    void ShowError(const char* text, const char* caption) override { mErrors.push_back(std::string(caption) + ": " + text); }
    std::vector<std::string> mErrors;
};

// Uses getline, so a trailing newline adds no empty last entry, a final line without a newline is
// still kept, and any '\r' stays on its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of one interface block of a configuration.
std::vector<std::string> InterfaceBlock(const std::string& config, const std::string& name)
{
    // With kSeed and "FastEthernet0/0", the result is the description, ip address and access-group
    // lines, each with its leading space. A name that never appears gives an empty block.
    std::vector<std::string> block;
    bool in = false;
    for (const std::string& line : Lines(config)) {
        if (line.rfind("interface ", 0) == 0) {
            in = line == "interface " + name;
            continue;
        }
        // The first "!" after the matching header ends the search, so only the first block of that
        // name is returned.
        if (in && line == "!")
            break;
        if (in)
            block.push_back(line);
    }
    return block;
}

// The lines of a numbered list ("access-list N ...") with the prefix removed.
std::vector<std::string> ListLines(const std::string& config, const std::string& name)
{
    std::vector<std::string> lines;
    // The trailing blank matters. With name "10" the prefix is "access-list 10 ", so list 101's
    // "access-list 101 permit ip any any" is not picked up.
    const std::string prefix = "access-list " + name + " ";
    for (const std::string& line : Lines(config))
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A termbridge of the test's own on a free port, with its own data folder; Plink is pointed at it.
class Bridge {
public:
    // The environment variable is set only after the bridge is listening, and it lasts as long as
    // this object. Plink run by the driver afterwards finds the bridge through it.
    bool Start(const lab::TempDir& home)
    {
        mPort = lab::FreePort();
        if (!mProcess.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(mPort)},
                            {{"OVEX_HOME", home.Path()}}))
            return false;
        // If the port never starts listening within 10 s, Start fails and the variable is left
        // unset.
        if (!lab::WaitFor([&] { return lab::IsListening(mPort); }, 10s))
            return false;
        mPortEnv.emplace("OVEX_TERMBRIDGE_PORT", std::to_string(mPort));
        return true;
    }
    void Stop() { mProcess.Stop(); }

private:
    uint16_t mPort = 0;
    lab::ChildProcess mProcess;
    std::optional<lab::ScopedEnv> mPortEnv;
};

// A TCP device on loopback that misbehaves in the given way on every connection.
class RawDevice {
public:
    // Silent accepts and reads without answering. HangUp closes each connection at once. Garbage
    // sends 50000 random bytes and a fragment that looks like the start of a configuration
    // listing, then reads silently.
    enum class Mode { Silent, HangUp, Garbage };

    explicit RawDevice(Mode mode) : mMode(mode)
    {
        // The zeroed address leaves the port at 0, so the kernel chooses one and getsockname reads
        // it back. On any failure the port stays 0 and no acceptor thread starts, which the test
        // catches with ASSERT_NE(Port(), 0).
        mListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(mListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(mListener, 8) != 0 ||
            getsockname(mListener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            close(mListener);
            mListener = -1;
            return;
        }
        mPort = ntohs(addr.sin_port);
        mAcceptor = std::thread([this] { AcceptLoop(); });
    }
    // Setting mStop ends the accept loop and every session loop within one 50 ms poll. The
    // acceptor is joined first so that mSessions no longer grows while the loop below joins its
    // threads.
    ~RawDevice()
    {
        mStop = true;
        if (mAcceptor.joinable())
            mAcceptor.join();
        for (auto& t : mSessions)
            t.join();
        if (mListener >= 0)
            close(mListener);
    }
    RawDevice(const RawDevice&) = delete;
    RawDevice& operator=(const RawDevice&) = delete;

    uint16_t Port() const { return mPort; }
    int Connections() const { return mConnections; }

private:
    void AcceptLoop()
    {
        // The 50 ms poll timeout lets the loop notice mStop regularly. A failed accept4 is simply
        // retried.
        while (!mStop) {
            pollfd pfd{mListener, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0)
                continue;
            int fd = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // The test expects exactly two connections per device, one for the deployment and one
            // for the list retrieval.
            ++mConnections;
            mSessions.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd)
    {
        if (mMode == Mode::Garbage) {
            // The fixed seed makes the noise the same on every run, so a failure can be
            // reproduced.
            std::mt19937 rng(7);
            std::string noise;
            for (int i = 0; i < 50000; ++i)
                noise += static_cast<char>(rng() % 256);
            noise += "\r\nBuilding configuration...\r\n\b\b\b$interface";
            send(fd, noise.data(), noise.size(), MSG_NOSIGNAL);
        }
        // HangUp skips the read loop and closes at once. The other modes read until the peer
        // closes (recv returns 0 or less) or the device is stopped.
        if (mMode != Mode::HangUp) {
            // Reads whatever comes until the other side goes, answering nothing.
            char buffer[512];
            while (!mStop) {
                pollfd pfd{fd, POLLIN, 0};
                if (poll(&pfd, 1, 50) <= 0)
                    continue;
                if (recv(fd, buffer, sizeof buffer, 0) <= 0)
                    break;
            }
        }
        close(fd);
    }

    Mode mMode;
    int mListener = -1;
    uint16_t mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mConnections{0};
    std::thread mAcceptor;
    std::vector<std::thread> mSessions;
};

// The parameter is true for telnet and false for ssh; it picks the record's kind and port and the
// driver's constructor flag.
class CiscoLab : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mHome.Path().empty());
        ASSERT_TRUE(mBridge.Start(mHome));

        {
            // The stream is closed at the end of this scope, before the simulator starts, so the
            // simulator reads the complete seed.
            std::ofstream seed(mHome.File("ios.state"), std::ios::binary);
            seed << kSeed;
        }
        const std::string ports = mHome.File("ios.ports");
        // Both ports are given as 0. The lambda below polls ios.ports for "telnet N" and "ssh N"
        // pairs for up to 15 s, until both ports are positive.
        ASSERT_TRUE(mDevice.Start(OVEX_DEVICESIM_PATH,
                                  {"--kind", "ios", "--telnet-port", "0", "--ssh-port", "0", "--state",
                                   mHome.File("ios.state"), "--user", kUser, "--password", kPassword, "--enable",
                                   kEnable},
                                  {}, ports));
        ASSERT_TRUE(lab::WaitFor(
            [&] {
                std::ifstream in(ports);
                std::string word;
                int port = -1;
                // A partly written file simply stops the read early, and the next poll tries
                // again.
                while (in >> word >> port) {
                    if (word == "telnet")
                        mTelnetPort = port;
                    else if (word == "ssh")
                        mSshPort = port;
                }
                return mTelnetPort > 0 && mSshPort > 0;
            },
            15s));

        const bool telnet = GetParam();
        mRecord.SetJunction(false);
        mRecord.SetDescription("R7");
        mRecord.SetKind(telnet ? kDeviceCiscoIosTelnet : kDeviceCiscoIosSsh);
        mRecord.SetAddress("127.0.0.1:" + std::to_string(telnet ? mTelnetPort : mSshPort));
        mRecord.SetLogin(kUser);
        mRecord.SetPassword(kPassword);
        mRecord.SetEnablePassword(kEnable);
        mRecord.SetInterfaces("FastEthernet0/0, FastEthernet0/1");
    }

    void TearDown() override
    {
        mDevice.Stop();
        mBridge.Stop();
    }

    std::unique_ptr<CiscoSupport> Driver()
    {
        // Each call builds a fresh driver on the shared record, so every operation runs its own
        // session and the record's log collects all of them.
        return std::make_unique<CiscoSupport>(mRecord, mHost, !GetParam());
    }

    std::string Configuration()
    {
        // Uses EXPECT rather than ASSERT so the test can go on; a failed retrieval gives an empty
        // string.
        std::optional<std::string> config = Driver()->RetrieveConfiguration();
        EXPECT_TRUE(config) << mRecord.LogText();
        return config.value_or("");
    }

    lab::TempDir mHome;
    Bridge mBridge;
    lab::ChildProcess mDevice;
    int mTelnetPort = -1;
    int mSshPort = -1;
    OvexRouter mRecord;
    QuietHost mHost;
};

}  // namespace

TEST_P(CiscoLab, DeployReplaceAndReadCounters)
{
    // First deployment: a web rule with a note inbound, DNS outbound.
    ACLList inbound;
    auto web = Make({kActionPermit, 6, "any", "10.1.1.0/24", 0, 65535, 80, 80});
    web->SetNotes("web servers");
    inbound.Append(web.release());
    inbound.Append(Make({kActionDeny, 0}));
    ACLList outbound;
    outbound.Append(Make({kActionPermit, 17, "192.168.1.0/24", "any", 0, 65535, 53, 53}));
    // Protocol 1 with the trailing 8 is checked below as "deny icmp any any echo".
    outbound.Append(Make({kActionDeny, 1, "any", "any", 0, 65535, 0, 65535, 8}));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Driver()->Deploy(&inbound, &outbound)) << mRecord.LogText();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    const std::string log = mRecord.LogText();
    // Phase 1 bound the temporary lists, phase 2 the lasting ones and removed the temporaries.
    for (const char* echoed : {"ip access-group 107 in", "ip access-group 108 out", "ip access-group 120 in",
                               "ip access-group 102 out", "no access-list 107", "no access-list 108"})
        EXPECT_NE(log.find(echoed), std::string::npos) << echoed << "\n" << log;
    // IOS's rejection marker and the driver's error prefix must both be absent, so no command was
    // refused.
    EXPECT_EQ(log.find("% Invalid input"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error: "), std::string::npos) << log;

    std::string config = Configuration();
    for (const char* name : {"FastEthernet0/0", "FastEthernet0/1"}) {
        const std::vector<std::string> block = InterfaceBlock(config, name);
        // Both interfaces must carry both bindings, although before the deployment only
        // FastEthernet0/0 had list 120 inbound.
        EXPECT_TRUE(Has(block, " ip access-group 120 in")) << name << "\n" << config;
        EXPECT_TRUE(Has(block, " ip access-group 102 out")) << name << "\n" << config;
    }
    EXPECT_EQ(ListLines(config, "120"),
              (std::vector<std::string>{"remark web servers", "permit tcp any 10.1.1.0 0.0.0.255 eq www",
                                        "deny ip any any"}))
        << config;
    EXPECT_EQ(ListLines(config, "102"),
              (std::vector<std::string>{"permit udp 192.168.1.0 0.0.0.255 any eq domain", "deny icmp any any echo"}))
        << config;
    EXPECT_TRUE(ListLines(config, "107").empty()) << config;
    EXPECT_TRUE(ListLines(config, "108").empty()) << config;
    // List 101 is unrelated to the deployment and must keep its one rule.
    EXPECT_EQ(ListLines(config, "101"), std::vector<std::string>{"permit ip any any"});

    // Second deployment: the lists are rebuilt under the same names; the old rules are gone.
    ACLList inbound2;
    inbound2.Append(Make({kActionPermit, 6, "any", "10.2.2.2", 0, 65535, 443, 443}));
    ACLList outbound2;
    outbound2.Append(Make({kActionPermit, 0}));
    ASSERT_TRUE(Driver()->Deploy(&inbound2, &outbound2)) << mRecord.LogText();
    config = Configuration();
    EXPECT_EQ(ListLines(config, "120"), std::vector<std::string>{"permit tcp any host 10.2.2.2 eq 443"}) << config;
    EXPECT_EQ(ListLines(config, "102"), std::vector<std::string>{"permit ip any any"}) << config;
    EXPECT_TRUE(ListLines(config, "107").empty() && ListLines(config, "108").empty()) << config;
    EXPECT_TRUE(Has(InterfaceBlock(config, "FastEthernet0/1"), " ip access-group 120 in")) << config;

    // Counters: traffic through the inbound list shows up in the listing.
    std::unique_ptr<CiscoSupport> driver = Driver();
    // A simulator command that sends 5 matching packets through list 120 inbound on
    // FastEthernet0/0. The listing below must show them as "(5 matches)".
    ASSERT_TRUE(driver->RunSession({"simulate packet FastEthernet0/0 in tcp 198.51.100.7 10.2.2.2 dport 443 count 5"}));
    std::optional<std::string> lists = Driver()->RetrieveAccessLists();
    ASSERT_TRUE(lists) << mRecord.LogText();
    EXPECT_NE(lists->find("Extended IP access list 120\n"), std::string::npos) << *lists;
    EXPECT_NE(lists->find("permit tcp any host 10.2.2.2 eq 443 (5 matches)\n"), std::string::npos) << *lists;
    // Neither the echoed command nor the logout line is part of it.
    EXPECT_EQ(lists->find("show access-lists"), std::string::npos) << *lists;
    EXPECT_EQ(lists->find("quit"), std::string::npos) << *lists;
}

TEST_P(CiscoLab, MissingInterfaceCancelledLeavesTheRouterAlone)
{
    const std::string before = Configuration();
    ASSERT_FALSE(before.empty());
    // Ethernet9 is not in the seed configuration. QuietHost answers nothing, so the question is
    // cancelled and the deployment must fail with both error lines.
    mRecord.SetInterfaces("FastEthernet0/0,Ethernet9");
    ACLList inbound;
    inbound.Append(Make({kActionPermit, 0}));
    EXPECT_FALSE(Driver()->Deploy(&inbound, nullptr));
    EXPECT_NE(mRecord.LogText().find("Error: I could not find the interface: Ethernet9\n"), std::string::npos);
    EXPECT_NE(mRecord.LogText().find("Error: Unable to deploy to this device\n"), std::string::npos);
    // The configuration differs at most in its size line.
    std::string after = Configuration();
    // Compares from the first "!\n" onward, so that lines before it may differ between the two
    // retrievals.
    auto body = [](const std::string& config) { return config.substr(config.find("!\n")); };
    EXPECT_EQ(body(after), body(before));
}

TEST(CiscoBridge, MisbehavingDevicesFailWithinTheIdleLimit)
{
    lab::TempDir home;
    Bridge bridge;
    ASSERT_TRUE(bridge.Start(home));
    const RawDevice::Mode modes[] = {RawDevice::Mode::Silent, RawDevice::Mode::HangUp, RawDevice::Mode::Garbage};
    for (RawDevice::Mode mode : modes) {
        // The mode's index (0, 1 or 2) tags each failure message with the mode that produced it.
        const int which = static_cast<int>(mode);
        RawDevice device(mode);
        ASSERT_NE(device.Port(), 0);
        OvexRouter record;
        record.SetJunction(false);
        record.SetKind(kDeviceCiscoIosTelnet);
        record.SetAddress("127.0.0.1:" + std::to_string(device.Port()));
        record.SetInterfaces("FastEthernet0/0");
        QuietHost host;
        // The last argument is false, as the fixture passes it for telnet. The 2 s idle limit
        // bounds how long each session waits on a device that says nothing.
        CiscoSupport driver(record, host, false);
        driver.SetSessionIdleLimit(2s);
        ACLList list;
        list.Append(Make({kActionPermit, 0}));
        const auto start = std::chrono::steady_clock::now();
        // The same list is given for both directions.
        EXPECT_FALSE(driver.Deploy(&list, &list)) << which;
        const std::string log = record.LogText();
        EXPECT_FALSE(driver.RetrieveAccessLists()) << which;
        // Two sessions of at most the idle limit each, and a little for starting them.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << which;
        EXPECT_NE(log.find("Error: Unable to deploy to this device\n"), std::string::npos) << which << log;
        // Exactly two connections: one for the deployment and one for the retrieval, with no
        // retries.
        EXPECT_EQ(device.Connections(), 2) << which;
        // The failure goes only to the record's log; QuietHost must not have been asked to show
        // any dialog.
        EXPECT_TRUE(host.mErrors.empty()) << which;
    }
}

// Each CiscoLab test runs twice, once per transport, and the runs are named "telnet" and "ssh".
INSTANTIATE_TEST_SUITE_P(Transports, CiscoLab, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "telnet" : "ssh"; });

#else

// Without the two tool paths the suite still reports a skipped test rather than disappearing from
// the run.
TEST(CiscoLab, NotBuilt) { GTEST_SKIP() << "termbridge or devicesim is not part of this build"; }

#endif
