// The programs find each other: ovexctl starts termbridge from its own folder or from
// ../libexec/ovex (the installed layout) with no environment variable, and says where it looked
// when the helper is missing. Also the identity, and the man page kept in step with the help.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "cli/runner.h"
#include "devices/lab.h"
#include "devices/ovexrouter.h"
#include "devices/routerfile.h"
#include "model/aclfile.h"
#include "model/acllist.h"
#include "common/entries.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(OvexctlPrograms, VersionNamesTheProductAndBuild)
{
    lab::TempDir scratch;
    const clirun::Result r = clirun::Run(OVEX_OVEXCTL_PATH, {"--version"}, scratch.Path());
    EXPECT_EQ(r.status, 0);
    // An exact string comparison, so any change of the printed version or build code needs this
    // line changed.
    EXPECT_EQ(r.out, "Ovex 5.6  - Build code: 5481\n");
}

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)
// A copy of ovexctl in PREFIX/bin, a device file with one telnet device, and a list to deploy.
class Installed : public testing::Test {
protected:
    void SetUp() override
    {
        // ovexctl is copied into PREFIX/bin, so the folders it searches for the helper, its own
        // and ../libexec/ovex, both lie inside the temporary prefix.
        fs::create_directories(mPrefix.File("bin"));
        fs::copy_file(OVEX_OVEXCTL_PATH, Ovexctl());
        ACLList list;
        list.Append(testing_entries::Make({.protocol = 6, .target = "10.1.1.0/24", .tp1 = 80, .tp2 = 80}));
        ASSERT_TRUE(SaveList(list, mPrefix.File("web.acl").c_str(), 710));
        // The port the helper is told to listen on, checked after the deploy.
        mBridgePort = lab::FreePort();
    }
    std::string Ovexctl() const { return mPrefix.File("bin/ovexctl"); }

    void WriteDevices(uint16_t port)
    {
        // One child device, R1, that is not a junction, reached over telnet at the given local
        // port with the credentials devicesim is started with; SaveRouterFile returns 0 on
        // success.
        OvexRouter root;
        OvexRouter* r1 = root.AddNewChild();
        r1->SetJunction(false);
        r1->SetDescription("R1");
        r1->SetKind(kDeviceCiscoIosTelnet);
        r1->SetAddress("127.0.0.1:" + std::to_string(port));
        r1->SetInterfaces("FastEthernet0/0");
        r1->SetLogin("netops");
        r1->SetPassword("pw1");
        r1->SetEnablePassword("en1");
        ASSERT_EQ(SaveRouterFile(root, mPrefix.File("router.ini").c_str()), 0);
    }

    clirun::Result Deploy(std::map<std::string, std::string> env = {})
    {
        // The test's settings are written over the caller's map, so a caller cannot change the
        // home, port or idle value, only add variables.
        env["OVEX_HOME"] = mPrefix.Path();
        env["OVEX_TERMBRIDGE_PORT"] = std::to_string(mBridgePort);
        env["OVEX_TERMBRIDGE_IDLE"] = "1";
        return clirun::Run(Ovexctl(), {"deploy", "--in", mPrefix.File("web.acl"), "--device", "R1", "--devices",
                                       mPrefix.File("router.ini")},
                           mPrefix.Path(), env);
    }

    lab::TempDir mPrefix;
    uint16_t mBridgePort = 0;
};

TEST_F(Installed, AMissingHelperIsNamedWithTheVariable)
{
    // Nothing listens on this port, and no helper exists under the prefix, so the deploy fails
    // with status 1 on the missing helper.
    WriteDevices(lab::FreePort());
    const std::string bin = mPrefix.File("bin");
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;
    };
    // With no variable the message names both searched paths; with OVEX_TERMBRIDGE set, only the
    // path it gives.
    const std::vector<Case> cases = {
        {{}, "The terminal helper was not found at " + bin + "/termbridge or " + mPrefix.File("libexec/ovex/termbridge") +
                 "; set OVEX_TERMBRIDGE to the path of termbridge."},
        {{{"OVEX_TERMBRIDGE", mPrefix.File("elsewhere/termbridge")}},
         "The terminal helper was not found at " + mPrefix.File("elsewhere/termbridge") + "; set OVEX_TERMBRIDGE"},
    };
    for (const auto& c : cases) {
        const clirun::Result r = Deploy(c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    }
}

TEST_F(Installed, FindsTheHelperInLibexecWithNoVariable)
{
    fs::create_directories(mPrefix.File("libexec/ovex"));
    fs::copy_file(OVEX_TERMBRIDGE_PATH, mPrefix.File("libexec/ovex/termbridge"));
    // Owner permissions are added after the copy so the helper can be executed.
    fs::permissions(mPrefix.File("libexec/ovex/termbridge"), fs::perms::owner_all, fs::perm_options::add);

    lab::ChildProcess device;
    std::ofstream(mPrefix.File("r1.state")) << "hostname R1\n!\ninterface FastEthernet0/0\n"
                                               " ip address 192.168.1.1 255.255.255.0\n!\nend\n";
    const std::string ports = mPrefix.File("r1.ports");
    // Telnet port 0 lets devicesim choose a port, which it writes to the ports file that
    // WaitForDevicePort reads.
    ASSERT_TRUE(device.Start(OVEX_DEVICESIM_PATH,
                             {"--kind", "ios", "--telnet-port", "0", "--state", mPrefix.File("r1.state"), "--user",
                              "netops", "--password", "pw1", "--enable", "en1"},
                             {}, ports));
    const int telnet = lab::WaitForDevicePort(ports, "telnet");
    ASSERT_GT(telnet, 0);
    WriteDevices(uint16_t(telnet));
    const clirun::Result r = Deploy();
    EXPECT_EQ(r.status, 0) << r.err;
    device.Stop();
    // After the device stops, the helper must stop listening on its port within 20 seconds with
    // nothing left to do.
    EXPECT_TRUE(lab::WaitFor([&] { return !lab::IsListening(mBridgePort); }, 20s)) << "the helper ends when idle";
}

#endif

// roff as scripts/manpage writes it: "\e" a backslash, "\-" a minus, "\&" before a leading dot.
std::string Unescape(const std::string& line)
{
    // Other escapes are kept as a backslash and their character, "\&" is dropped entirely, and a
    // backslash at the end of the line is copied as is.
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            if (next == 'e') out += '\\';
            else if (next == '-') out += '-';
            else if (next != '&') out += std::string("\\") + next;
            continue;
        }
        out += line[i];
    }
    return out;
}

TEST(OvexctlManPage, HasOneSectionPerCommandMatchingItsHelp)
{
    lab::TempDir scratch;
    const clirun::Result help = clirun::Run(OVEX_OVEXCTL_PATH, {"-h"}, scratch.Path());
    ASSERT_EQ(help.status, 0);
    std::vector<std::string> commands;
    {
        std::istringstream lines(help.out);
        bool on = false;
        for (std::string line; std::getline(lines, line);) {
            // Command lines follow "Commands:" up to the first blank line; each starts with two
            // spaces and its name ends at the next double space, so a name may have several words.
            if (line == "Commands:") on = true;
            else if (on && line.empty()) break;
            else if (on) commands.push_back(line.substr(2, line.find("  ", 2) - 2));
        }
    }
    // More than ten commands guards against a parse that silently finds none.
    ASSERT_GT(commands.size(), 10u);

    // The .SS sections of the page with the text of their .nf blocks.
    std::vector<std::pair<std::string, std::string>> sections;
    std::ifstream page(std::string(OVEX_SOURCE_DIR) + "/dist/ovexctl.1");
    ASSERT_TRUE(page);
    bool inBlock = false;
    for (std::string line; std::getline(page, line);) {
        // Each .SS line starts a section; lines between .nf and .fi are unescaped and appended to
        // the latest section, and block text before the first .SS is ignored.
        if (line.rfind(".SS ", 0) == 0) sections.push_back({line.substr(4), ""});
        else if (line == ".nf") inBlock = true;
        else if (line == ".fi") inBlock = false;
        else if (inBlock && !sections.empty()) sections.back().second += Unescape(line) + "\n";
    }
    // Sections must follow the order of the help's command list, so both the count and each name
    // are compared by position.
    ASSERT_EQ(sections.size(), commands.size()) << "run scripts/manpage after changing the commands";
    for (size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(sections[i].first, commands[i]);
        std::vector<std::string> args;
        std::istringstream words(commands[i]);
        // A command's words become separate arguments before -h; that command's help stdout must
        // equal its page block exactly, newlines included.
        for (std::string w; words >> w;) args.push_back(w);
        args.push_back("-h");
        const clirun::Result r = clirun::Run(OVEX_OVEXCTL_PATH, args, scratch.Path());
        EXPECT_EQ(sections[i].second, r.out) << commands[i] << ": run scripts/manpage after changing the help";
    }
}

}  // namespace
