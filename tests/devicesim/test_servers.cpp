// The devicesim program end to end: its telnet and ssh servers, several clients at once, the legacy
// ssh algorithms, the host key and state files, signals and usage errors.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "clients.h"
#include "drivers.h"
#include "harness.h"
#include "process.h"
#include "statefile.h"

namespace devicesim::test {
namespace {

// Skips every name starting with '.', which covers "." and "..". Sorts so the result compares
// stably, and gives an empty list when the folder cannot be opened.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the program to its end and answers its exit status.
int RunToExit(const std::vector<std::string>& arguments) {
    // argv points into the strings of all, so all must stay alive until posix_spawn has returned.
    std::vector<std::string> all = {SimulatorPath()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program's stderr goes to /dev/null so its usage messages stay out of the test output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Both a failed spawn and death by a signal report -1; only a normal exit yields its status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, UsageErrors) {
    TempDir dir;
    // Usage errors exit with 2: a missing kind, an unknown kind, a missing state path, port 70000
    // (above 65535) and an unknown option.
    EXPECT_EQ(RunToExit({"--state", dir.File("s")}), 2);
    EXPECT_EQ(RunToExit({"--kind", "cisco", "--state", dir.File("s")}), 2);
    EXPECT_EQ(RunToExit({"--kind", "ios"}), 2);
    EXPECT_EQ(RunToExit({"--kind", "ios", "--state", dir.File("s"), "--telnet-port", "70000"}), 2);
    EXPECT_EQ(RunToExit({"--kind", "ios", "--state", dir.File("s"), "--bogus", "1"}), 2);
    // A valid command line whose state folder does not exist fails later, with 1 instead of 2.
    EXPECT_EQ(RunToExit({"--kind", "ios", "--state", "/nonexistent-folder/s", "--telnet-port", "0"}), 1);
}

TEST(Telnet, NegotiatesEchoAndServesADriverSession) {
    TempDir dir;
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Start({"--kind", "ios", "--state", dir.File("r1.state"), "--telnet-port", "0", "--password", "pw4line",
                           "--enable", "top", "--hostname", "r1"}));
    EXPECT_EQ(sim.Port("ssh"), -1);  // only the transport asked for
    TelnetClient t(sim.Port("telnet"));
    ASSERT_TRUE(t.Connected());
    ASSERT_TRUE(t.ReadUntil("Password: "));
    EXPECT_TRUE(t.ServerWillEcho());
    // Line ends as clients send them: CR NUL, CR LF and a bare LF.
    t.Send(std::string("pw4line\r\0enable\r\ntop\n", 21));
    ASSERT_TRUE(t.ReadUntil("r1#"));
    // "terminal length 0" lets the whole configuration arrive without pager stops.
    t.Send("terminal length 0\r\nshow running-config\r\nquit\r\n");
    EXPECT_TRUE(t.ReadUntilClosed());
    auto configuration = IosConfiguration(t.Text());
    ASSERT_TRUE(configuration) << t.Text();
    EXPECT_NE(configuration->find("\nhostname r1\n"), std::string::npos);
    EXPECT_EQ(t.Text().find("pw4line"), std::string::npos);  // passwords are not echoed
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(Telnet, ManyClientsAtOnceAllReachTheState) {
    TempDir dir;
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Start({"--kind", "pix", "--state", dir.File("fw.state"), "--telnet-port", "0", "--password", "pw",
                           "--enable", "en"}));
    // All six clients connect and wait for the password prompt before any of them sends, so the
    // sessions truly overlap.
    constexpr int kClients = 6;
    std::vector<std::unique_ptr<TelnetClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<TelnetClient>(sim.Port("telnet")));
        ASSERT_TRUE(clients.back()->ReadUntil("Password: "));
    }
    // All sessions are open together; each adds its own list.
    for (int i = 0; i < kClients; ++i) {
        std::string name = "list" + std::to_string(i);
        clients[i]->Send(JoinLines(PixSession("pw", "en", {"access-list " + name + " permit tcp any any eq " + std::to_string(1000 + i)})));
    }
    for (auto& c : clients) EXPECT_TRUE(c->ReadUntilClosed()) << c->Text();
    EXPECT_EQ(sim.Stop(), 0);
    std::string state;
    // The file is read only after Stop, and it must hold each client's list with its own port,
    // 1000 to 1005.
    ASSERT_TRUE(ReadWholeFile(dir.File("fw.state"), state));
    for (int i = 0; i < kClients; ++i)
        EXPECT_NE(state.find("access-list list" + std::to_string(i) + " permit tcp any any eq " + std::to_string(1000 + i)),
                  std::string::npos);
}

TEST(Ssh, PasswordLoginShellAndLogout) {
    TempDir dir;
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Start({"--kind", "junos", "--state", dir.File("mx.state"), "--ssh-port", "0", "--user", "netops",
                           "--password", "juniper1"}));
    {
        SshClient wrong;
        std::string error;
        EXPECT_FALSE(wrong.Connect(sim.Port("ssh"), "netops", "nope", false, error));
        SshClient other;
        EXPECT_FALSE(other.Connect(sim.Port("ssh"), "root", "juniper1", false, error));
    }
    SshClient s;
    std::string error;
    // The boolean passed as false asks for a modern connection; the legacy test passes true.
    ASSERT_TRUE(s.Connect(sim.Port("ssh"), "netops", "juniper1", false, error)) << error;
    ASSERT_TRUE(s.ReadUntil("netops@m7i> "));
    s.Send(JoinLines(JunosSession({"set cli screen-length 0", "configure", "set firewall filter f1 term t1 then accept",
                                   "commit", "exit", "show firewall"})));
    EXPECT_TRUE(s.ReadUntilClosed());
    EXPECT_NE(s.Text().find("commit complete\n"), std::string::npos) << s.Text();
    EXPECT_NE(s.Text().find("\nFilter: f1"), std::string::npos);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(Ssh, LegacyModeOffersOnlyOldAlgorithms) {
    TempDir dir;
    SimulatorProcess sim;
    // With --legacy-ssh the server offers only old algorithms.
    ASSERT_TRUE(sim.Start({"--kind", "screenos", "--state", dir.File("ns.state"), "--ssh-port", "0", "--legacy-ssh"}));
    SshClient old;
    std::string error;
    ASSERT_TRUE(old.Connect(sim.Port("ssh"), "netscreen", "netscreen", true, error)) << error;
    // Without a requested pair, the legacy client settles on group14-sha1 and aes128-cbc.
    EXPECT_EQ(old.Kex(), "diffie-hellman-group14-sha1");
    EXPECT_EQ(old.CipherIn(), "aes128-cbc");
    ASSERT_TRUE(old.ReadUntil("ns5gt-> "));
    // The oldest pair is offered too.
    SshClient oldest;
    // The extra arguments ask for the oldest key exchange and cipher, which the server must also
    // accept.
    ASSERT_TRUE(oldest.Connect(sim.Port("ssh"), "netscreen", "netscreen", true, error, "diffie-hellman-group1-sha1",
                               "3des-cbc"))
        << error;
    EXPECT_EQ(oldest.Kex(), "diffie-hellman-group1-sha1");
    EXPECT_EQ(oldest.CipherIn(), "3des-cbc");
    EXPECT_TRUE(oldest.ReadUntil("ns5gt-> "));
    // A client that knows only today's algorithms finds nothing in common.
    SshClient modern;
    EXPECT_FALSE(modern.Connect(sim.Port("ssh"), "netscreen", "netscreen", false, error));
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(Ssh, HostKeyIsMadeOnceBesideTheState) {
    TempDir dir;
    // The host key file is named after the state path with ".hostkey" appended.
    std::string key = dir.File("pix.state.hostkey");
    std::string first;
    {
        SimulatorProcess sim;
        ASSERT_TRUE(sim.Start({"--kind", "pix", "--state", dir.File("pix.state"), "--ssh-port", "0"}));
        ASSERT_TRUE(ReadWholeFile(key, first));
        struct stat st{};
        ASSERT_EQ(::stat(key.c_str(), &st), 0);
        // Only the owner may read and write the key.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Stopping with SIGINT still ends in a normal exit with status 0.
        EXPECT_EQ(sim.Stop(SIGINT), 0);
    }
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Start({"--kind", "pix", "--state", dir.File("pix.state"), "--ssh-port", "0"}));
    std::string second;
    ASSERT_TRUE(ReadWholeFile(key, second));
    // The second start reuses the key made by the first instead of making a new one.
    EXPECT_EQ(first, second);
    SshClient s;
    std::string error;
    // No --user or --password was given, so these are the device's default credentials.
    ASSERT_TRUE(s.Connect(sim.Port("ssh"), "pix", "cisco", false, error)) << error;
    EXPECT_TRUE(s.ReadUntil("pixfirewall> "));
    EXPECT_EQ(sim.Stop(), 0);
    // Only the state and key files remain; nothing else is left in the folder.
    EXPECT_EQ(FilesIn(std::string(dir.File(""))), (std::vector<std::string>{"pix.state", "pix.state.hostkey"}));
}

TEST(State, AKilledSimulatorLeavesItsLastState) {
    TempDir dir;
    {
        SimulatorProcess sim;
        ASSERT_TRUE(sim.Start({"--kind", "ios", "--state", dir.File("r.state"), "--telnet-port", "0"}));
        TelnetClient t(sim.Port("telnet"));
        ASSERT_TRUE(t.ReadUntil("Password: "));
        t.Send(JoinLines(IosSession("", "cisco", "cisco", {"configure terminal", "access-list 150 deny ip any any", "end"})));
        ASSERT_TRUE(t.ReadUntilClosed());
        // SIGKILL gives no normal exit, so Stop reports -1.
        EXPECT_EQ(sim.Stop(SIGKILL), -1);
    }
    // Only the state file exists after the kill; no other file is left behind.
    EXPECT_EQ(FilesIn(std::string(dir.File(""))), std::vector<std::string>{"r.state"});
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Start({"--kind", "ios", "--state", dir.File("r.state"), "--telnet-port", "0"}));
    TelnetClient t(sim.Port("telnet"));
    ASSERT_TRUE(t.ReadUntil("Password: "));
    t.Send(JoinLines(IosSession("", "cisco", "cisco", {"show access-lists"})));
    ASSERT_TRUE(t.ReadUntilClosed());
    // The list added before the kill comes back after a restart. The process could not run any
    // code on SIGKILL, so the state was already written while the session ran.
    EXPECT_NE(t.Text().find("Extended IP access list 150\n    10 deny ip any any\n"), std::string::npos) << t.Text();
    EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace devicesim::test
