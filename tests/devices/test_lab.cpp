// The terminal link end to end: Plink, the real termbridge helper, and devices on loopback (a small
// telnet router of the test's own, and the devicesim lab for every device kind over telnet and ssh).
// Every process a test starts is stopped before it ends, and nothing is left listening.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <tuple>

#include "devices/plink.h"
#include "lab.h"

#ifdef OVEX_TERMBRIDGE_PATH

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Holds what one session produced. When connected is false, no script ran, but the transcript and
// log are still filled in. took runs from just before Connect to just after Close, so it includes
// any idle wait the link sat through.
struct Outcome {
    bool connected = false;
    std::string transcript;
    std::string log;
    std::vector<std::string> errors;
    Clock::duration took{};
};

// One whole session the way a driver runs it: construct, Connect, script, Run, Close, Transcript.
Outcome RunSession(const PlinkTarget& target, bool telnet, const std::function<void(Plink&)>& script,
                   std::chrono::milliseconds idle = 10s) {
    Outcome outcome;
    lab::StringLog log;
    {
        Plink link;
        link.SetIdleLimit(idle);
        const auto start = Clock::now();
        // Connect gets the log that later feeds outcome.log and outcome.errors. Even a device that
        // cannot be reached still comes back connected in the tests below, because the failure
        // shows up as a transcript line instead.
        outcome.connected = link.Connect(log, target, telnet);
        if (outcome.connected) {
            // The script is called before Run, so everything it queues is in place when Run
            // starts. Close and Transcript follow only on this path.
            script(link);
            link.Run();
            link.Close();
        }
        // Tests compare this with limits well under the idle value passed in. Finishing in time
        // shows that the far end closing the session ended Run, not the idle limit.
        outcome.took = Clock::now() - start;
        outcome.transcript = link.Transcript();
    }
    outcome.log = log.Text();
    outcome.errors = log.Errors();
    return outcome;
}

// The login and commands of the test's own telnet router.
void MiniRouterScript(Plink& link, const std::string& user, const std::string& password) {
    // Expectations and writes alternate: each write follows the prompt it answers. The final
    // "exit" has no expectation after it, so the session ends when the device closes.
    link.QueueExpect("Username: ");
    link.QueueWrite(user);
    link.QueueExpect("Password: ");
    link.QueueWrite(password);
    link.QueueExpect("router>");
    link.QueueWrite("show clock");
    link.QueueExpect("router>");
    link.QueueWrite("show progress");
    link.QueueExpect("router>");
    link.QueueWrite("exit");
}

// If there is no CRLF, find gives npos and the whole text comes back. For example, "Error:
// X\r\nrest" gives "Error: X".
std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// A termbridge in the foreground on a free port, with its own data folder; Plink is pointed at it.
class BridgeLab : public ::testing::Test {
protected:
    // Any failed ASSERT here ends the test before its body runs. TearDown still stops whatever
    // bridge was started.
    void SetUp() override {
        // An empty path means the temporary folder could not be made, and the bridge would have no
        // data folder.
        ASSERT_FALSE(mHome.Path().empty());
        mPort = lab::FreePort();
        ASSERT_TRUE(mBridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(mPort)},
                                  {{"OVEX_HOME", mHome.Path()}}));
        // Polls until the bridge accepts connections. Without this, the first Connect could reach
        // the port before the bridge listens.
        ASSERT_TRUE(lab::WaitFor([&] { return lab::IsListening(mPort); }, 5s));
        // Kept in an optional so the variable is set only once the bridge is listening. Plink
        // sessions in the test body find the bridge through it.
        mPortEnv.emplace("OVEX_TERMBRIDGE_PORT", std::to_string(mPort));
    }
    void TearDown() override {
        mBridge.Stop();
        // Checks that stopping the bridge also released its port, so no listener outlives the
        // test.
        EXPECT_FALSE(lab::IsListening(mPort));
    }

    // Members are destroyed in reverse order: the port variable goes first, then the bridge, and
    // the data folder last.
    lab::TempDir mHome;
    uint16_t mPort = 0;
    lab::ChildProcess mBridge;
    std::optional<lab::ScopedEnv> mPortEnv;
};

}  // namespace

TEST_F(BridgeLab, TelnetSessionNegotiatesAndPassesOutputThrough) {
    lab::MiniTelnetDevice device("admin", "s3cret");
    ASSERT_NE(device.Port(), 0);
    // The user and password are left empty because the script types the credentials at the
    // device's own prompts.
    const PlinkTarget target{0, "127.0.0.1:" + std::to_string(device.Port()), "", ""};
    Outcome out = RunSession(target, true, [](Plink& l) { MiniRouterScript(l, "admin", "s3cret"); }, 30s);
    ASSERT_TRUE(out.connected);
    // Exactly one login: the session neither retried nor logged in twice.
    EXPECT_EQ(device.Logins(), 1);
    EXPECT_NE(out.transcript.find("Username: admin\r\n"), std::string::npos) << out.transcript;
    // The reply to "show clock" passed through the bridge unchanged.
    EXPECT_NE(out.transcript.find("*12:00:00.000 UTC Mon Mar 1 1993\r\n"), std::string::npos);
    // CR NUL is a bare carriage return on the wire: the NUL never reaches the program.
    EXPECT_NE(out.transcript.find("workingdone\r\n"), std::string::npos) << out.transcript;
    // No NUL byte appears anywhere in the transcript, not just inside "workingdone".
    EXPECT_EQ(out.transcript.find('\0'), std::string::npos);
    EXPECT_NE(out.transcript.find("router>exit\r\n"), std::string::npos);
    EXPECT_TRUE(out.errors.empty());
    // rfind(x, 0) == 0 is a "starts with" test: the log text begins with the whole transcript.
    EXPECT_EQ(out.log.rfind(out.transcript, 0), 0u);  // the device log got every line
    // The device closed after "exit" and the bridge passed that on: no idle wait.
    EXPECT_LT(out.took, 20s);

    const std::string negotiation = device.Negotiation();
    EXPECT_NE(negotiation.find("\xff\xfd\x01"), std::string::npos);  // DO ECHO
    EXPECT_NE(negotiation.find("\xff\xfd\x03"), std::string::npos);  // DO SGA
    // The length 9 is given because the bytes contain \x00, which would end a plain C string
    // early.
    EXPECT_NE(negotiation.find(std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9)), std::string::npos);
}

TEST_F(BridgeLab, HostLinesMayCarryPortsAndBrackets) {
    lab::MiniTelnetDevice device("u", "p");
    // The third argument asks for an IPv6 loopback device. Its Port() is 0 when none could be
    // opened.
    lab::MiniTelnetDevice device6("u", "p", true);
    ASSERT_NE(device.Port(), 0);
    const std::string port = std::to_string(device.Port());
    // Covers a numeric address, a host name that must be resolved, and surrounding spaces that
    // must be trimmed.
    std::vector<std::string> addresses = {"127.0.0.1:" + port, "localhost:" + port, " 127.0.0.1:" + port + " "};
    if (device6.Port() != 0) {
        addresses.push_back("[::1]:" + std::to_string(device6.Port()));
    }
    for (const std::string& address : addresses) {
        Outcome out = RunSession({0, address, "", ""}, true, [](Plink& l) { MiniRouterScript(l, "u", "p"); }, 30s);
        ASSERT_TRUE(out.connected) << address;
        EXPECT_NE(out.transcript.find("router>exit\r\n"), std::string::npos) << address << "\n" << out.transcript;
    }
    if (device6.Port() == 0)
        GTEST_LOG_(INFO) << "no IPv6 loopback here: [v6]:port not exercised";
}

TEST_F(BridgeLab, DevicesThatCannotBeReachedGiveAnErrorLineAndEndTheSession) {
    // A free port that nothing is then started on, so connecting to it is refused.
    const uint16_t closed = lab::FreePort();
    struct Case {
        std::string address;
        bool telnet;
        std::string line;  // the first line of the transcript starts with this
    } cases[] = {
        {"127.0.0.1:" + std::to_string(closed), true,
         "Error: Could not connect to 127.0.0.1 port " + std::to_string(closed) + ": Connection refused"},
        {"127.0.0.1:" + std::to_string(closed), false,
         "Error: Could not connect to 127.0.0.1 port " + std::to_string(closed) + ": Connection refused"},
        {"no-such-host.invalid", true, "Error: Unknown host no-such-host.invalid"},
        {"no-such-host.invalid:2222", false, "Error: Unknown host no-such-host.invalid"},
        {"127.0.0.1:99999", true, "Error: Bad port number in device address 127.0.0.1:99999"},
        {"[::1", true, "Error: Bad device address [::1"},
        {"", false, "Error: No device address given"},
    };
    for (const Case& c : cases) {
        // A long idle limit: only the bridge closing the session can end it in time.
        Outcome out = RunSession({2, c.address, "admin", "pw"}, c.telnet,
                                 [](Plink& l) {
                                     l.QueueExpect("Username: ");
                                     l.QueueWrite("admin");
                                 },
                                 60s);
        // Connecting still succeeds because the link reaches the bridge. The device failure
        // arrives as the first transcript line.
        ASSERT_TRUE(out.connected) << c.address;
        EXPECT_EQ(FirstLine(out.transcript).rfind(c.line, 0), 0u) << c.address << ": " << out.transcript;
        // The failure is reported only as transcript text, not as an error entry in the log.
        EXPECT_TRUE(out.errors.empty()) << c.address << ": " << out.log;
        EXPECT_LT(out.took, 30s) << c.address;
    }
}

TEST_F(BridgeLab, TenSessionsAtOnce) {
    lab::MiniTelnetDevice device("admin", "pw");
    ASSERT_NE(device.Port(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(device.Port());
    std::vector<std::future<Outcome>> sessions;
    for (int i = 0; i < 10; ++i)
        sessions.push_back(std::async(std::launch::async, [&] {
            return RunSession({0, address, "", ""}, true, [](Plink& l) { MiniRouterScript(l, "admin", "pw"); }, 30s);
        }));
    for (auto& s : sessions) {
        Outcome out = s.get();
        ASSERT_TRUE(out.connected);
        EXPECT_NE(out.transcript.find("*12:00:00.000 UTC"), std::string::npos) << out.transcript;
        EXPECT_NE(out.transcript.find("router>exit\r\n"), std::string::npos) << out.transcript;
        EXPECT_TRUE(out.errors.empty());
    }
    // Each of the ten sessions logged in once to the same device.
    EXPECT_EQ(device.Logins(), 10);
}

TEST_F(BridgeLab, SecondCopyExitsAtOnceAndTheFirstKeepsServing) {
    lab::ChildProcess second;
    // Started without --foreground on the port the fixture's bridge already holds.
    ASSERT_TRUE(second.Start(OVEX_TERMBRIDGE_PATH, {"--port", std::to_string(mPort)}));
    // The second copy exits with status 0 within 10 s. The session below then shows the first copy
    // still serving.
    EXPECT_EQ(second.WaitExit(10s), std::optional<int>(0));

    lab::MiniTelnetDevice device("u", "p");
    Outcome out = RunSession({0, "127.0.0.1:" + std::to_string(device.Port()), "", ""}, true,
                             [](Plink& l) { MiniRouterScript(l, "u", "p"); }, 30s);
    ASSERT_TRUE(out.connected);
    EXPECT_NE(out.transcript.find("router>exit\r\n"), std::string::npos) << out.transcript;
}

TEST(Termbridge, ExitsByItselfWhenIdle) {
    lab::TempDir home;
    const uint16_t port = lab::FreePort();
    lab::ChildProcess bridge;
    ASSERT_TRUE(bridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(port), "--idle", "1"},
                             {{"OVEX_HOME", home.Path()}}));
    ASSERT_TRUE(lab::WaitFor([&] { return lab::IsListening(port); }, 5s));
    // With nothing connecting, the bridge ends on its own with status 0 within 15 s of listening.
    EXPECT_EQ(bridge.WaitExit(15s), std::optional<int>(0));
    EXPECT_FALSE(lab::IsListening(port));
}

TEST(Termbridge, CommandLineMistakesAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--help"}, 0},
        {{"--bogus"}, 2},
        {{"--port", "0"}, 2},
        {{"--port", "70000"}, 2},
        {{"--idle", "soon"}, 2},
    };
    for (const Case& c : cases) {
        lab::ChildProcess bridge;
        ASSERT_TRUE(bridge.Start(OVEX_TERMBRIDGE_PATH, c.args));
        // Only args[0] labels a failure, so the two "--port" cases print the same label.
        EXPECT_EQ(bridge.WaitExit(10s), std::optional<int>(c.status)) << c.args[0];
    }
}

// The deployed arrangement: no helper running; Plink starts it, it serves from the background and
// goes away by itself once idle.
TEST(Termbridge, PlinkStartsTheHelperWhenNoneRuns) {
    lab::TempDir home;
    const uint16_t port = lab::FreePort();
    // All three variables are set before the session. Nothing listens on this port, so the helper
    // must be started for the session to connect.
    lab::ScopedEnv portEnv("OVEX_TERMBRIDGE_PORT", std::to_string(port));
    lab::ScopedEnv idle("OVEX_TERMBRIDGE_IDLE", "1");
    lab::ScopedEnv data("OVEX_HOME", home.Path());
    lab::MiniTelnetDevice device("u", "p");
    Outcome out = RunSession({0, "127.0.0.1:" + std::to_string(device.Port()), "", ""}, true,
                             [](Plink& l) { MiniRouterScript(l, "u", "p"); }, 30s);
    ASSERT_TRUE(out.connected);
    EXPECT_NE(out.transcript.find("router>exit\r\n"), std::string::npos) << out.transcript;
    // The started helper keeps running after the session and must close its port by itself within
    // 20 s.
    EXPECT_TRUE(lab::WaitFor([&] { return !lab::IsListening(port); }, 20s));
}

#ifdef OVEX_DEVICESIM_PATH

namespace {

// Passed both to devicesim on its command line and to the scripts and targets, so both sides
// agree.
constexpr const char* kUser = "netops";
constexpr const char* kPassword = "Lab-pw1";
constexpr const char* kEnable = "Lab-en1";

// A simulated device on free loopback ports, stopped when this goes away.
class SimDevice {
public:
    // The state and ports files are named after name inside home, so two devices in one folder do
    // not collide. Port 0 lets devicesim choose its own ports.
    bool Start(const std::string& kind, const lab::TempDir& home, const std::string& name,
               const std::vector<std::string>& extra = {}) {
        const std::string ports = home.File(name + ".ports");
        std::vector<std::string> args = {"--kind", kind, "--telnet-port", "0", "--ssh-port", "0",
                                         "--state", home.File(name + ".state"), "--user", kUser,
                                         "--password", kPassword, "--enable", kEnable, "--hostname", "R1"};
        // Extra flags go last, after the fixed arguments.
        args.insert(args.end(), extra.begin(), extra.end());
        // The ports path is handed to ChildProcess::Start as its fourth argument, and the same
        // path is then read back below.
        if (!mProcess.Start(OVEX_DEVICESIM_PATH, args, {}, ports))
            return false;
        // It names the ports it chose once it listens.
        return lab::WaitFor(
            [&] {
                // The file is reopened on every poll. Pairs are read until one fails to parse, and
                // a later pair for the same word wins. For example, "telnet 40001\nssh 40002"
                // gives mTelnet 40001 and mSsh 40002.
                std::ifstream in(ports);
                std::string word;
                int telnet = -1, ssh = -1, port = -1;
                while (in >> word >> port) {
                    if (word == "telnet")
                        telnet = port;
                    else if (word == "ssh")
                        ssh = port;
                }
                // Both ports must be seen. Until then the poll repeats, for up to 15 s.
                if (telnet <= 0 || ssh <= 0)
                    return false;
                mTelnet = static_cast<uint16_t>(telnet);
                mSsh = static_cast<uint16_t>(ssh);
                return true;
            },
            15s);
    }
    // Until Start succeeds, both ports are 0, so the address ends in ":0".
    std::string Address(bool telnet) const {
        return "127.0.0.1:" + std::to_string(telnet ? mTelnet : mSsh);
    }
    void Stop() { mProcess.Stop(); }
    uint16_t TelnetPort() const { return mTelnet; }
    uint16_t SshPort() const { return mSsh; }

private:
    lab::ChildProcess mProcess;
    uint16_t mTelnet = 0;
    uint16_t mSsh = 0;
};

// A driver-like script for each kind: log in (over telnet the device asks; over ssh the transport
// already did), look at the configuration, log out.
struct KindCase {
    const char* name;     // devicesim --kind
    uint32_t telnetKind;  // DeviceKind used over telnet
    uint32_t sshKind;     // and over ssh
    // Receives the transport, so the login prompts are scripted only over telnet.
    std::function<void(Plink&, bool telnet)> script;
    const char* shows;    // a line the configuration shows
    const char* farewell; // what the device prints last
};

// Built once on first use; the returned reference stays valid for the whole run. The order
// matters: Range(0, 4) indexes all four entries, and tests below take [0] as ios and [1] as pix.
const std::vector<KindCase>& KindCases() {
    static const std::vector<KindCase> cases = {
        {"ios", 0, 2,
         [](Plink& l, bool telnet) {
             if (telnet) {
                 l.QueueExpect("Username: ");
                 l.QueueWrite(kUser);
                 l.QueueExpect("Password: ");
                 l.QueueWrite(kPassword);
             }
             l.QueueExpect("R1>");
             l.QueueWrite("enable");
             // The enable password is asked for even over ssh, so this part is not under the
             // telnet branch.
             l.QueueExpect("Password: ");
             l.QueueWrite(kEnable);
             l.QueueExpect("R1#");
             l.QueueWrite("terminal length 0");
             l.QueueExpect("R1#");
             l.QueueWrite("show running-config");
             // Waits for the end of the configuration listing before the prompt, so "exit" is not
             // typed while it is still printing.
             l.QueueExpect("\nend\n");
             l.QueueExpect("R1#");
             l.QueueWrite("exit");
         },
         "hostname R1", "R1#exit"},
        {"pix", 3, 4,
         [](Plink& l, bool telnet) {
             if (telnet) {
                 l.QueueExpect("Password: ");
                 l.QueueWrite(kPassword);
             }
             // These prompts end in a space, and the expectations include it.
             l.QueueExpect("R1> ");
             l.QueueWrite("enable");
             l.QueueExpect("Password: ");
             l.QueueWrite(kEnable);
             l.QueueExpect("R1# ");
             l.QueueWrite("configure terminal");
             l.QueueExpect("R1(config)# ");
             l.QueueWrite("pager lines 0");
             l.QueueExpect("R1(config)# ");
             l.QueueWrite("exit");
             l.QueueExpect("R1# ");
             l.QueueWrite("show running-config");
             l.QueueExpect(": end");
             l.QueueExpect("R1# ");
             l.QueueWrite("exit");
         },
         "hostname R1", "Logoff"},
        {"junos", 1, 1,
         [](Plink& l, bool telnet) {
             if (telnet) {
                 l.QueueExpect("login: ");
                 l.QueueWrite(kUser);
                 // No trailing space here, unlike the "login: " prompt.
                 l.QueueExpect("Password:");
                 l.QueueWrite(kPassword);
             }
             l.QueueExpect("netops@R1> ");
             l.QueueWrite("show configuration | no-more");
             l.QueueExpect("netops@R1> ");
             l.QueueWrite("exit");
         },
         "host-name R1;", "netops@R1> exit"},
        {"screenos", 5, 6,
         [](Plink& l, bool telnet) {
             if (telnet) {
                 l.QueueExpect("login: ");
                 l.QueueWrite(kUser);
                 l.QueueExpect("password: ");
                 l.QueueWrite(kPassword);
             }
             l.QueueExpect("R1-> ");
             l.QueueWrite("set console page 0");
             l.QueueExpect("R1-> ");
             l.QueueWrite("get config");
             l.QueueExpect("R1-> ");
             l.QueueWrite("exit");
             // On exit the device asks whether to save. Answering "n" ends the session, and the
             // echoed answer is this case's farewell.
             l.QueueExpect("save? [y]/n ");
             l.QueueWrite("n");
         },
         "set hostname R1", "save? [y]/n n"},
    };
    return cases;
}

// Inherits BridgeLab, so each case runs with its own bridge. The parameter is a KindCases index
// plus a telnet flag.
class LabDevice : public BridgeLab, public ::testing::WithParamInterface<std::tuple<size_t, bool>> {};

}  // namespace

TEST_P(LabDevice, ScriptRunsThroughTheBridge) {
    const KindCase& c = KindCases()[std::get<0>(GetParam())];
    const bool telnet = std::get<1>(GetParam());
    SimDevice device;
    // The kind name serves both as devicesim's kind and as the file stem in mHome.
    ASSERT_TRUE(device.Start(c.name, mHome, c.name));
    // The record kind follows the transport. Credentials go in the target as well, and over telnet
    // the script also types them.
    const PlinkTarget target{telnet ? c.telnetKind : c.sshKind, device.Address(telnet), kUser, kPassword};
    Outcome out = RunSession(target, telnet, [&](Plink& l) { c.script(l, telnet); }, 30s);
    ASSERT_TRUE(out.connected);
    EXPECT_NE(out.transcript.find(c.shows), std::string::npos) << out.transcript;
    EXPECT_NE(out.transcript.find(c.farewell), std::string::npos) << out.transcript;
    // No "Error: " line anywhere, so neither the bridge nor the transport refused the session.
    EXPECT_EQ(out.transcript.find("Error: "), std::string::npos) << out.transcript;
    EXPECT_TRUE(out.errors.empty()) << out.log;
    // The device logged out and the bridge closed: no idle wait.
    EXPECT_LT(out.took, 25s);
}

// Combine gives all eight pairs of index 0 to 3 and false/true. Each test is named like
// "ios_telnet" or "junos_ssh".
INSTANTIATE_TEST_SUITE_P(EveryKind, LabDevice,
                         ::testing::Combine(::testing::Range<size_t>(0, 4), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<LabDevice::ParamType>& info) {
                             return std::string(KindCases()[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_telnet" : "_ssh");
                         });

// The idle limit is 60 s, yet the session must end within 30 s, so the refusal itself has to end
// it.
TEST_F(BridgeLab, WrongSshPasswordGivesAnErrorLine) {
    SimDevice device;
    ASSERT_TRUE(device.Start("ios", mHome, "ios"));
    Outcome out = RunSession({2, device.Address(false), kUser, "not-the-password"}, false,
                             [](Plink& l) {
                                 l.QueueExpect("R1>");
                                 l.QueueWrite("exit");
                             },
                             60s);
    ASSERT_TRUE(out.connected);
    // The refusal is the first transcript line, before any prompt the script waits for.
    EXPECT_EQ(FirstLine(out.transcript).rfind("Error: Access denied", 0), 0u) << out.transcript;
    EXPECT_TRUE(out.errors.empty());
    EXPECT_LT(out.took, 30s);
}

TEST_F(BridgeLab, OnlyOldSshAlgorithmsStillWork) {
    SimDevice device;
    // --legacy-ssh is appended after the fixed arguments. Kind 4 below is the pix entry's ssh
    // kind, and its script is reused unchanged.
    ASSERT_TRUE(device.Start("pix", mHome, "pix", {"--legacy-ssh"}));
    const KindCase& c = KindCases()[1];
    Outcome out = RunSession({4, device.Address(false), kUser, kPassword}, false,
                             [&](Plink& l) { c.script(l, false); }, 30s);
    ASSERT_TRUE(out.connected);
    EXPECT_NE(out.transcript.find("Logoff"), std::string::npos) << out.transcript;
    EXPECT_EQ(out.transcript.find("Error: "), std::string::npos) << out.transcript;
}

TEST_F(BridgeLab, HostKeysAreTrustedOnFirstUseAndAChangedKeyIsRefused) {
    SimDevice first;
    ASSERT_TRUE(first.Start("junos", mHome, "first"));
    auto script = [](Plink& l) {
        l.QueueExpect("netops@R1> ");
        l.QueueWrite("exit");
    };
    // Kind 4 only sets the pacing, and has no long wait before the first command.
    Outcome trusted = RunSession({4, first.Address(false), kUser, kPassword}, false, script, 30s);
    // The first session finds no stored key and still gets through.
    EXPECT_NE(trusted.transcript.find("netops@R1> exit"), std::string::npos) << trusted.transcript;
    // The second session meets the key stored by the first and is accepted again.
    Outcome again = RunSession({4, first.Address(false), kUser, kPassword}, false, script, 30s);
    EXPECT_NE(again.transcript.find("netops@R1> exit"), std::string::npos) << again.transcript;

    // A device with another key now answers at the same address.
    std::ifstream stored(mHome.File("termbridge_known_hosts"));
    std::string entry;
    ASSERT_TRUE(std::getline(stored, entry));
    // The stored entry starts with the bracketed address and port, then a space.
    EXPECT_EQ(entry.rfind("[127.0.0.1]:" + std::to_string(first.SshPort()) + " ", 0), 0u) << entry;
    SimDevice second;
    ASSERT_TRUE(second.Start("junos", mHome, "second"));
    {
        std::ofstream rewrite(mHome.File("termbridge_known_hosts"));
        // Opening the ofstream truncates the file. It then holds one line: the second device's
        // port with everything from the first entry's first space on, that is, the first device's
        // key.
        rewrite << "[127.0.0.1]:" << second.SshPort() << entry.substr(entry.find(' ')) << "\n";
    }
    // A 60 s idle limit against a 30 s check below: only the refusal closing the session ends it
    // in time.
    Outcome refused = RunSession({4, second.Address(false), kUser, kPassword}, false, script, 60s);
    const std::string line = FirstLine(refused.transcript);
    EXPECT_EQ(line.rfind("Error: The ssh host key of 127.0.0.1 has changed", 0), 0u) << refused.transcript;
    // The error line names the known-hosts file, so the user knows where the old key is kept.
    EXPECT_NE(line.find(mHome.File("termbridge_known_hosts")), std::string::npos) << line;
    EXPECT_LT(refused.took, 30s);
}

TEST_F(BridgeLab, TenLabSessionsAtOnce) {
    SimDevice device;
    ASSERT_TRUE(device.Start("ios", mHome, "ios"));
    const KindCase& c = KindCases()[0];
    std::vector<std::future<Outcome>> sessions;
    for (int i = 0; i < 10; ++i) {
        // Even values of i use telnet and odd values use ssh, giving five sessions of each against
        // one device.
        const bool telnet = i % 2 == 0;
        // telnet is copied because it changes each iteration. device and c are taken by reference
        // and outlive every get() below.
        sessions.push_back(std::async(std::launch::async, [&, telnet] {
            return RunSession({telnet ? c.telnetKind : c.sshKind, device.Address(telnet), kUser, kPassword},
                              telnet, [&](Plink& l) { c.script(l, telnet); }, 30s);
        }));
    }
    for (auto& s : sessions) {
        Outcome out = s.get();
        ASSERT_TRUE(out.connected);
        // Both transports reach the same listing and the same closing "R1#exit".
        EXPECT_NE(out.transcript.find("hostname R1"), std::string::npos) << out.transcript;
        EXPECT_NE(out.transcript.find("R1#exit"), std::string::npos) << out.transcript;
        EXPECT_TRUE(out.errors.empty()) << out.log;
    }
}

#endif  // OVEX_DEVICESIM_PATH

#else

// Builds without termbridge still list this test, as skipped.
TEST(Termbridge, NotBuilt) { GTEST_SKIP() << "termbridge is not part of this build"; }

#endif
