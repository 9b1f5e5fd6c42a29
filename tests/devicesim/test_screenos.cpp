// The simulated NetScreen firewall: the driver's read of services, addresses and policies, its
// deployment, the save question, error lines, policy counters and the state file.

#include <gtest/gtest.h>

#include "drivers.h"
#include "harness.h"
#include "screenos.h"
#include "statefile.h"

namespace devicesim::test {
namespace {

// Same as in the other device tests: one raw write of all lines, an expected close, and the whole
// transcript returned.
std::string RunSession(Device& device, const Lines& lines, Transport transport = Transport::Telnet) {
    Terminal t(device, transport);
    t.Raw(JoinLines(lines));
    EXPECT_TRUE(t.Closed()) << t.All();
    return t.All();
}

// The driver's read sequence. "page 0" turns off paging so each table arrives whole before the
// services, addresses and policies are listed.
const Lines kRead = {"set console page 0", "get service user", "get address", "get policy all", "exit"};

TEST(ScreenOsDeployment, ReadThenReplaceTheProgramsObjects) {
    TempDir dir;
    DeviceOptions o = Options(Kind::ScreenOs, dir.File("ns.state"));
    auto device = MakeDevice(o);
    ASSERT_TRUE(device);
    auto& ns = static_cast<ScreenOsDevice&>(*device);
    // An earlier deployment's objects, and an operator's own service and policy.
    RunSession(*device, NetscreenSession("admin", "secret",
                                         {"set service web-ops protocol 6 src-port 0-65535 dst-port 8080-8080",
                                          "set service ovex_0003 protocol 17 src-port 0-65535 dst-port 53-53",
                                          "set address trust ovex_0001 10.0.0.0/8",
                                          "set policy id 5 from trust to untrust ovex_0001 any ovex_0003 permit count",
                                          "set policy id 2 from untrust to trust any any web-ops deny"}));
    EXPECT_FALSE(ns.Modified());

    std::string read = RunSession(*device, NetscreenSession("admin", "secret", kRead));
    auto configuration = NetscreenConfiguration(read);
    ASSERT_TRUE(configuration) << read;
    // The cut configuration holds no prompt text, since every prompt contains "->".
    EXPECT_EQ(configuration->find("->"), std::string::npos) << *configuration;
    // Only the ovex_ service is returned, not web-ops. Its name keeps the table's padding blanks,
    // and the deployment must unset it with exactly that padding.
    EXPECT_EQ(NetscreenServices(*configuration), std::vector<std::string>{"ovex_0003                "});
    EXPECT_EQ(NetscreenAddresses(*configuration), std::vector<std::string>{"Trust ovex_0001"});
    // The ids come in table order, not numeric order. They include policy 1, which this test never
    // set, and the operator's policy 2.
    EXPECT_EQ(NetscreenPolicyIds(*configuration), (std::vector<std::string>{"1", "5", "2"}));

    // Every listed policy is unset before the service and address it uses, because a service still
    // used by a policy cannot be unset (see ScreenOsErrors). The new policies carry no id.
    Lines deploy = {"set console page 0", "unset policy id 1", "unset policy id 5", "unset policy id 2",
                    "unset service ovex_0003                ", "unset address Trust ovex_0001",
                    "set service ovex_0001 protocol 6 src-port 0-65535 dst-port 80-80",
                    "set address untrust ovex_0001 192.168.1.0/24",
                    "set policy from untrust to trust ovex_0001 any ovex_0001 permit count",
                    "set service ovex_0002 protocol 0 src-port 0-65535 dst-port 0-65535",
                    "set policy from untrust to trust any any ovex_0002 deny count"};
    std::string t = RunSession(*device, NetscreenSession("admin", "secret", deploy));
    EXPECT_NE(t.find("ns5gt-> exit\nConfiguration modified, save? [y]/n y\n"), std::string::npos) << t;
    EXPECT_FALSE(ns.Modified());
    // The two policies set without an id appear as 1 and 2. The old 5 and the operator's 2 are
    // gone, because the deployment unset every listed id.
    EXPECT_EQ(ns.PoliciesText(),
              "Total regular policies 2, Default deny.\n"
              "    ID From     To       Src-address  Dst-address  Service  Action State   ASTLCB\n"
              "     1 Untrust  Trust    ovex_0001    Any          ovex_0001 Permit enabled ----XX\n"
              "     2 Untrust  Trust    Any          Any          ovex_0002 Deny   enabled ----XX\n");
    std::string services = ns.ServicesText();
    // web-ops was never unset, so it is still in the services table, while the unset ovex_0003 is
    // not.
    EXPECT_NE(services.find("\nweb-ops                   6      0-65535      8080-8080    30           0\n"), std::string::npos)
        << services;
    EXPECT_EQ(services.find("ovex_0003"), std::string::npos);

    auto again = MakeDevice(o);
    ASSERT_TRUE(again);
    EXPECT_EQ(static_cast<ScreenOsDevice&>(*again).ConfigText(), ns.ConfigText());
    // The restarted device carries the same configuration and starts unmodified.
    EXPECT_FALSE(static_cast<ScreenOsDevice&>(*again).Modified());
}

TEST(ScreenOsSession, LoginAndLeaving) {
    auto device = MakeDevice(Options(Kind::ScreenOs));
    Terminal t(*device, Transport::Telnet);
    EXPECT_EQ(t.All(), "Remote Management Console\nlogin: ");
    // The typed login name is echoed, but the password answer starts with a bare newline.
    EXPECT_EQ(t.Type("admin"), "admin\npassword: ");
    // A failed password sends the dialog back to the login question.
    EXPECT_EQ(t.Type("nope"), "\nLogin failed.\nlogin: ");
    t.Type("admin");
    EXPECT_EQ(t.Type("secret"), "\nns5gt-> ");
    // Nothing changed: no question, the session ends at once.
    EXPECT_EQ(t.Type("exit"), "exit\n");
    EXPECT_TRUE(t.Closed());

    // Answering "n" leaves the change unsaved.
    auto& ns = static_cast<ScreenOsDevice&>(*device);
    Terminal u(*device, Transport::Ssh);
    // Over ssh there is no login dialog; the session starts at the prompt.
    EXPECT_EQ(u.All(), "ns5gt-> ");
    u.Type("set hostname edge");
    // Changing the hostname marks the device modified, so exit now asks before closing.
    EXPECT_EQ(u.Type("exit"), "exit\nConfiguration modified, save? [y]/n ");
    u.Type("n");
    EXPECT_TRUE(u.Closed());
    // Answering "n" closes the session but keeps the change unsaved, so Modified stays true.
    EXPECT_TRUE(ns.Modified());
}

TEST(ScreenOsErrors, FirewallMessages) {
    // The caret stands under the word, counted from the start of the prompt "ns5gt-> ".
    auto caret = [](size_t column, const std::string& text) { return std::string(8 + column, ' ') + "^-----" + text + "\n"; };
    struct Case {
        std::string typed;
        std::string answer;
    };
    // The cases share one session and their order matters. "a1" is created silently in dmz first,
    // so the next case collides with it.
    const Case cases[] = {
        {"frob", caret(0, "unknown keyword frob")},
        {"set frob 1", caret(4, "unknown keyword frob")},
        {"get policy xyz", caret(11, "unknown keyword xyz")},
        {"set service ovex_0001 protocol 6", "Service ovex_0001 already exists\n"},
        {"unset service ovex_0001", "Service ovex_0001 is used by policy 2\n"},
        {"set address dmz a1 10.1.1.0/24", ""},
        {"set address dmz a1 10.1.2.0 255.255.255.0", "Address a1 already exists in zone DMZ\n"},
        {"set address mars a2 10.1.1.0/24", "Zone mars doesn't exist\n"},
        {"set policy from trust to dmz any nosuch any permit", "Destination address nosuch not found in zone DMZ\n"},
        {"set service s2 protocol 6 dst-port 90-80", caret(35, "unknown keyword 90-80")},
        {"unset policy id 99", "Policy id 99 doesn't exist\n"},
        {"set policy from trust to dmz any", caret(32, "incomplete command")},
    };
    auto device = MakeDevice(Options(Kind::ScreenOs));
    Terminal t(*device, Transport::Ssh);
    // This setup leaves service ovex_0001 existing and used by policy id 2, which the two
    // ovex_0001 cases depend on.
    t.Type("set policy from trust to untrust any any any deny");
    t.Type("unset policy id 2");
    t.Type("set service ovex_0001 protocol 6");
    t.Type("set policy id 2 from trust to untrust any any ovex_0001 deny");
    for (const Case& c : cases) EXPECT_EQ(t.Type(c.typed), c.typed + "\n" + c.answer + "ns5gt-> ") << c.typed;
}

TEST(ScreenOsCounters, CountingPoliciesCountMatches) {
    auto device = MakeDevice(Options(Kind::ScreenOs));
    Terminal t(*device, Transport::Ssh);
    t.Type("set address untrust web 203.0.113.0/24");
    t.Type("set policy id 10 from untrust to trust web any HTTP permit log count");
    t.Type("set policy id 11 from untrust to trust any any ANY deny");
    EXPECT_EQ(t.Type("simulate packet untrust trust tcp 203.0.113.8 192.168.1.10 dport 80 count 3"),
              "simulate packet untrust trust tcp 203.0.113.8 192.168.1.10 dport 80 count 3\npermitted by policy 10\nns5gt-> ");
    EXPECT_EQ(t.Type("simulate packet untrust trust tcp 198.51.100.8 192.168.1.10 dport 80"),
              "simulate packet untrust trust tcp 198.51.100.8 192.168.1.10 dport 80\ndenied by policy 11\nns5gt-> ");
    // No policy covers dmz to trust, so the device's default policy decides.
    EXPECT_EQ(t.Type("simulate packet dmz trust tcp 172.16.1.8 192.168.1.10 dport 80"),
              "simulate packet dmz trust tcp 172.16.1.8 192.168.1.10 dport 80\ndenied by the default policy\nns5gt-> ");
    std::string detail = t.Type("get policy id 10");
    // The detail shows three packets counted for policy 10, the count given in the first simulate
    // line.
    EXPECT_NE(detail.find("log yes, log count 0, alert no, counter yes(10) byte rate(sec/min) 0/0\n"
                          "total octets 252, counter(packets) 3\n"),
              std::string::npos)
        << detail;
}

// ICMP services match by type and, when given, code; the configuration keeps them as typed.
TEST(ScreenOsCounters, IcmpServicesMatchTypeAndCode) {
    auto device = MakeDevice(Options(Kind::ScreenOs));
    Terminal t(*device, Transport::Ssh);
    t.Type("set console page 0");
    t.Type("set service echo protocol icmp type 8");
    t.Type("set service hostunr protocol icmp type 3 code 1");
    // A code is only accepted together with a type.
    EXPECT_NE(t.Type("set service bad protocol icmp code 1").find("ICMP code without a type"), std::string::npos);
    t.Type("set policy id 11 from untrust to trust any any echo permit");
    t.Type("set policy id 12 from untrust to trust any any hostunr permit");
    t.Type("set policy id 13 from untrust to trust any any ANY deny");
    const struct {
        const char* packet;
        const char* answer;
    } cases[] = {
        {"icmp 8 0", "permitted by policy 11"},    {"icmp 8 5", "permitted by policy 11"},
        {"icmp 3 1", "permitted by policy 12"},    {"icmp 3 3", "denied by policy 13"},
        {"icmp 0 0", "denied by policy 13"},
    };
    for (const auto& c : cases) {
        const std::string typed = std::string("simulate packet untrust trust icmp 203.0.113.8 192.168.1.10 ") + c.packet;
        // Unlike ScreenOsErrors, c.answer here carries no newline, so the expected text adds one.
        EXPECT_EQ(t.Type(typed), typed + "\n" + c.answer + "\nns5gt-> ");
    }
    const std::string config = t.Type("get config");
    // The configuration quotes the service name and keeps the type and code as they were typed.
    EXPECT_NE(config.find("set service \"echo\" protocol icmp type 8\n"), std::string::npos) << config;
    EXPECT_NE(config.find("set service \"hostunr\" protocol icmp type 3 code 1\n"), std::string::npos) << config;
}

TEST(ScreenOsPager, ConsolePageStopsLongTables) {
    auto device = MakeDevice(Options(Kind::ScreenOs));
    Terminal t(*device, Transport::Ssh);
    std::string paged = t.Type("get config");
    // "--- more --- " is 13 characters, so the first page ends on the pager mark. It holds 22
    // newline-terminated lines before that mark.
    EXPECT_EQ(paged.substr(paged.size() - 13), "--- more --- ");
    EXPECT_EQ(std::count(paged.begin(), paged.end(), '\n'), 22);
    // Sent raw, without a newline, to answer the pager with a single key.
    t.Raw("q");
    t.Type("set console page 0");
    std::string whole = t.Type("get config");
    // The page setting is part of the configuration, and with it off the output runs to the end
    // and finishes at the prompt.
    EXPECT_NE(whole.find("set console page 0\n"), std::string::npos);
    EXPECT_EQ(whole.substr(whole.size() - 8), "ns5gt-> ");
}

TEST(ScreenOsState, PublicConfigurationSeedsTheFirewall) {
    std::string text;
    // OVEX_SOURCE_DIR is supplied at build time; the corpus is reached relative to it.
    ASSERT_TRUE(ReadWholeFile(std::string(OVEX_SOURCE_DIR) + "/../shared/corpus/screenos/ziptie-ns5xp-5.0-get-config.txt", text));
    TempDir dir;
    DeviceOptions o = Options(Kind::ScreenOs, dir.File("ns.state"));
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(o.statePath, text, error));
    auto device = MakeDevice(o);
    ASSERT_TRUE(device);
    auto& ns = static_cast<ScreenOsDevice&>(*device);
    EXPECT_EQ(ns.Running().hostname, "ns5xp");
    // The seeded configuration yields exactly the policies with ids 0 and 1, in that order.
    EXPECT_EQ(NetscreenPolicyIds(ns.PoliciesText()), (std::vector<std::string>{"0", "1"}));
    EXPECT_NE(ns.PoliciesText().find("     1 Trust    Untrust  Any          Any          FTP      Deny   enabled ---XXX\n"),
              std::string::npos)
        << ns.PoliciesText();
    auto again = MakeDevice(o);
    ASSERT_TRUE(again);
    EXPECT_EQ(static_cast<ScreenOsDevice&>(*again).ConfigText(), ns.ConfigText());
}

}  // namespace
}  // namespace devicesim::test
