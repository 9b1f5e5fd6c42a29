// The simulated JUNOS router: the driver's filter deployment and commit, the layouts the driver reads,
// the candidate configuration, commit checks, filter counters and the state file.

#include <gtest/gtest.h>

#include "drivers.h"
#include "harness.h"
#include "junos.h"
#include "statefile.h"

namespace devicesim::test {
namespace {

std::string RunSession(Device& device, const Lines& lines, Transport transport = Transport::Ssh,
                       const std::string& user = "netops") {
    // Drives a session object directly instead of a Terminal; the default user "netops" is the
    // name that appears in the expected prompts.
    auto session = device.NewSession(transport, user);
    std::string all = Unix(session->Start());
    all += Unix(session->Feed(JoinLines(lines)));
    EXPECT_TRUE(session->Closed()) << all;
    return all;
}

// The deployment the driver sends for one interface: both filters rewritten, bound, committed.
Lines Deployment(const std::vector<std::string>& interfaces, const Lines& inTerms, const Lines& outTerms) {
    // Per interface, both filters are deleted and then re-edited, so the terms replace the old
    // ones. The filter binding is deleted before input and output are set again. A single commit
    // then covers every interface, before exit.
    Lines out = {"set cli screen-length 0", "set cli screen-width 0", "configure"};
    for (const std::string& x : interfaces) {
        out.insert(out.end(), {"delete firewall filter in_" + x, "edit firewall filter in_" + x});
        out.insert(out.end(), inTerms.begin(), inTerms.end());
        out.insert(out.end(), {"exit", "delete firewall filter out_" + x, "edit firewall filter out_" + x});
        out.insert(out.end(), outTerms.begin(), outTerms.end());
        out.insert(out.end(), {"exit", "delete interfaces " + x + " unit 0 family inet filter",
                               "set interfaces " + x + " unit 0 family inet filter input in_" + x,
                               "set interfaces " + x + " unit 0 family inet filter output out_" + x});
    }
    out.insert(out.end(), {"commit", "exit"});
    return JunosSession(out);
}

const Lines kWebTerms = {"set term acl_0 from protocol 6", "set term acl_0 from destination-address 10.1.1.0/24",
                         "set term acl_0 from destination-port 80", "set term acl_0 then count acl_0",
                         "set term acl_0 then accept", "annotate term acl_0 \"web \\\"front\\\" end\"",
                         "set term acl_2 from source-address 192.0.2.0/24", "set term acl_2 from source-port 1024-65535",
                         "set term acl_2 then count acl_2", "set term acl_2 then reject"};

TEST(JunosDeployment, FiltersOfEveryInterfaceAndOneCommit) {
    TempDir dir;
    auto device = MakeDevice(Options(Kind::Junos, dir.File("mx.state")));
    ASSERT_TRUE(device);
    // With no outbound terms, each out_ filter is created empty.
    std::string t = RunSession(*device, Deployment({"ge-0/0/0", "ge-0/0/1"}, kWebTerms, {}));
    EXPECT_EQ(t.find("error"), std::string::npos) << t;
    EXPECT_EQ(t.find("syntax"), std::string::npos) << t;
    // Each echoed command ends in a space. Commit prints "commit complete", and leaving configure
    // mode prints "Exiting configuration mode".
    EXPECT_NE(t.find("netops@m7i# commit \ncommit complete\n\n[edit]\nnetops@m7i# exit \nExiting configuration mode\n"
                     "netops@m7i> exit \n"),
              std::string::npos)
        << t;

    std::string shown = RunSession(*device, JunosSession({"set cli screen-length 0", "set cli screen-width 0",
                                                          "configure", "show", "exit"}));
    auto configuration = JunosConfiguration(shown);
    ASSERT_TRUE(configuration) << shown;
    // The router shows destination-address before protocol even though protocol was set first, so
    // the order comes from the router, not from the input. An empty filter is shown as "filter
    // out_ge-0/0/0;" with no braces.
    EXPECT_NE(configuration->find("firewall {\n"
                                  "    filter in_ge-0/0/0 {\n"
                                  "        /* web \"front\" end */\n"
                                  "        term acl_0 {\n"
                                  "            from {\n"
                                  "                destination-address {\n"
                                  "                    10.1.1.0/24;\n"
                                  "                }\n"
                                  "                protocol 6;\n"
                                  "                destination-port 80;\n"
                                  "            }\n"
                                  "            then {\n"
                                  "                count acl_0;\n"
                                  "                accept;\n"
                                  "            }\n"
                                  "        }\n"
                                  "        term acl_2 {\n"
                                  "            from {\n"
                                  "                source-address {\n"
                                  "                    192.0.2.0/24;\n"
                                  "                }\n"
                                  "                source-port 1024-65535;\n"
                                  "            }\n"
                                  "            then {\n"
                                  "                count acl_2;\n"
                                  "                reject;\n"
                                  "            }\n"
                                  "        }\n"
                                  "    }\n"
                                  "    filter out_ge-0/0/0;\n"
                                  "    filter in_ge-0/0/1 {\n"),
              std::string::npos)
        << *configuration;
    // The address of ge-0/0/1 comes from the router's starting configuration, which the deployment
    // left in place.
    EXPECT_NE(configuration->find("    ge-0/0/1 {\n        unit 0 {\n            family inet {\n"
                                  "                address 198.51.100.1/24;\n                filter {\n"
                                  "                    input in_ge-0/0/1;\n                    output out_ge-0/0/1;\n"),
              std::string::npos);

    // A second deployment replaces the terms instead of adding to them.
    RunSession(*device, Deployment({"ge-0/0/0"}, {"set term acl_0 then count acl_0", "set term acl_0 then accept"}, {}));
    auto& junos = static_cast<JunosDevice&>(*device);
    // Text({}) prints the whole active tree.
    std::string text = junos.Active().Text({});
    size_t start = text.find("    filter in_ge-0/0/0 {\n");
    ASSERT_NE(start, std::string::npos);
    // The block runs from the filter's heading up to the closing brace at four spaces, which
    // bounds the search to in_ge-0/0/0.
    std::string block = text.substr(start, text.find("\n    }\n", start) - start);
    EXPECT_NE(block.find("acl_0"), std::string::npos);
    EXPECT_EQ(block.find("acl_2"), std::string::npos) << block;
}

TEST(JunosDeployment, IcmpTypeBelongsUnderFrom) {
    auto device = MakeDevice(Options(Kind::Junos));
    // "icmp-type" without "from" is rejected, while the correct lines before and after it are
    // kept.
    std::string t = RunSession(*device, Deployment({"ge-0/0/0"},
                                                   {"set term acl_0 from protocol 1", "set term acl_0 icmp-type 8",
                                                    "set term acl_0 from icmp-type 8", "set term acl_0 from icmp-code 0",
                                                    "set term acl_0 then count acl_0", "set term acl_0 then accept"},
                                                   {}));
    // The caret sits 27 columns in: 12 for "netops@m7i# " plus 15 for "set term acl_0 ", which
    // puts it under icmp-type.
    EXPECT_NE(t.find("netops@m7i# set term acl_0 icmp-type 8 \n                           ^\nsyntax error.\n"),
              std::string::npos)
        << t;
    std::string text = static_cast<JunosDevice&>(*device).Active().Text({});
    // Under from, the shown order is protocol, icmp-type, icmp-code.
    EXPECT_NE(text.find("                protocol 1;\n                icmp-type 8;\n                icmp-code 0;\n"),
              std::string::npos)
        << text;
}

TEST(JunosCounters, ShowFirewallInTheLayoutTheDriverCuts) {
    auto device = MakeDevice(Options(Kind::Junos));
    RunSession(*device, Deployment({"ge-0/0/0"}, kWebTerms, {}));
    // "count 3" sends three packets that match acl_0. The second packet fails acl_0 on its
    // destination and matches acl_2 on its source and source port 2000. The UDP packet matches
    // neither term, and the outbound packet meets the empty out filter.
    std::string t = RunSession(*device, JunosSession({"set cli screen-length 0",
                                                      "simulate packet ge-0/0/0 in tcp 203.0.113.5 10.1.1.20 dport 80 count 3",
                                                      "simulate packet ge-0/0/0 in tcp 192.0.2.7 10.9.9.9 sport 2000 dport 22",
                                                      "simulate packet ge-0/0/0 in udp 198.51.100.3 10.9.9.9",
                                                      "simulate packet ge-0/0/0 out udp 10.1.1.1 198.51.100.3",
                                                      "show firewall"}));
    EXPECT_NE(t.find("accepted by filter in_ge-0/0/0 term acl_0\n"), std::string::npos);
    EXPECT_NE(t.find("rejected by filter in_ge-0/0/0 term acl_2\n"), std::string::npos);
    EXPECT_NE(t.find("discarded by the implicit discard of filter in_ge-0/0/0\n"), std::string::npos);
    // The outbound list was not given: its filter is empty, and an empty filter discards everything.
    EXPECT_NE(t.find("discarded by the implicit discard of filter out_ge-0/0/0\n"), std::string::npos);
    // JunosFirewall cuts the show firewall output out of the session. Each packet counts 84 bytes
    // here, so acl_0 has 3 × 84 = 252 bytes and acl_2 has 84. Packets that fall to an implicit
    // discard add to no counter. The empty out filter has no Counters section, and the cut ends at
    // the prompt's user@host text.
    auto counters = JunosFirewall(t);
    ASSERT_TRUE(counters) << t;
    EXPECT_EQ(*counters,
              " \n\nFilter: in_ge-0/0/0                                            \nCounters:\n"
              "Name                                                Bytes              Packets\n"
              "acl_0                                                 252                    3\n"
              "acl_2                                                  84                    1\n"
              "\nFilter: out_ge-0/0/0                                           \nnetops@m7i");

    // A commit that leaves a filter as it was keeps its counters; a changed filter starts again.
    RunSession(*device, JunosSession({"configure", "set interfaces ge-0/0/1 description spare", "commit", "exit"}));
    EXPECT_NE(static_cast<JunosDevice&>(*device).FirewallText("").find("acl_0                                                 252"),
              std::string::npos);
    // Adding term acl_9 changes the filter, so acl_0 starts again at 0.
    RunSession(*device, JunosSession({"configure", "set firewall filter in_ge-0/0/0 term acl_9 then accept", "commit", "exit"}));
    EXPECT_NE(static_cast<JunosDevice&>(*device).FirewallText("").find("acl_0                                                   0"),
              std::string::npos);
}

TEST(JunosCommit, RefusesAFilterThatIsNotDefined) {
    auto device = MakeDevice(Options(Kind::Junos));
    auto& junos = static_cast<JunosDevice&>(*device);
    // Takes a copy of the active tree before the session, so it can later be compared with ==.
    JunosTree before = junos.Active();
    std::string t = RunSession(*device, JunosSession({"configure",
                                                      "set interfaces ge-0/0/0 unit 0 family inet filter input nosuch",
                                                      "commit", "exit", "yes"}));
    // The commit check names the hierarchy, the statement and the filter that is not defined, and
    // the commit fails.
    EXPECT_NE(t.find("netops@m7i# commit \n[edit interfaces ge-0/0/0 unit 0 family inet filter]\n  'input nosuch'\n"
                     "    Referenced filter 'nosuch' is not defined\nerror: configuration check-out failed\n"),
              std::string::npos)
        << t;
    // Leaving with uncommitted changes asks first; the "yes" at the end of the line list answers
    // it.
    EXPECT_NE(t.find("netops@m7i# exit \nThe configuration has been changed but not committed\n"
                     "Exit with uncommitted changes? [yes,no] (yes) yes\nExiting configuration mode\nnetops@m7i> "),
              std::string::npos)
        << t;
    EXPECT_TRUE(junos.Active() == before);
}

TEST(JunosCandidate, EachSessionEditsItsOwnCopyUntilCommit) {
    auto device = MakeDevice(Options(Kind::Junos));
    // Both terminals open sessions on the same device; the prompts show that the default user is
    // root.
    Terminal a(*device, Transport::Ssh);
    Terminal b(*device, Transport::Ssh);
    a.Type("configure");
    b.Type("configure");
    a.Type("set system host-name core1");
    // Session b's candidate does not see a's uncommitted host-name.
    EXPECT_EQ(b.Type("show system host-name"), "show system host-name \nhost-name m7i;\n\n[edit]\nroot@m7i# ");
    // After the commit the prompt shows the new host name at once.
    EXPECT_EQ(a.Type("commit"), "commit \ncommit complete\n\n[edit]\nroot@core1# ");
    // "rollback 0" brings the other session's candidate up to date.
    EXPECT_EQ(b.Type("rollback 0"), "rollback 0 \nload complete\n\n[edit]\nroot@core1# ");
    EXPECT_EQ(b.Type("show system host-name"), "show system host-name \nhost-name core1;\n\n[edit]\nroot@core1# ");
    // Leaving with changes asks first; "no" stays.
    b.Type("set system domain-name example.net");
    b.Type("exit");
    // Answering "no" stays in configure mode at the top level.
    EXPECT_EQ(b.Type("no"), "no\n\n[edit]\nroot@core1# ");
}

TEST(JunosEditing, EditExitUpTopAndRelativeStatements) {
    auto device = MakeDevice(Options(Kind::Junos));
    Terminal t(*device, Transport::Ssh);
    t.Type("configure");
    EXPECT_EQ(t.Type("edit interfaces ge-0/0/0 unit 0"), "edit interfaces ge-0/0/0 unit 0 \n\n[edit interfaces ge-0/0/0 unit 0]\nroot@m7i# ");
    t.Type("edit family inet");
    // In configuration mode, show prints only the current level.
    EXPECT_EQ(t.Type("show"), "show \naddress 192.0.2.1/24;\n\n[edit interfaces ge-0/0/0 unit 0 family inet]\nroot@m7i# ");
    // "exit" goes back to where the last "edit" started, "up" one level.
    EXPECT_EQ(t.Type("exit"), "exit \n\n[edit interfaces ge-0/0/0 unit 0]\nroot@m7i# ");
    EXPECT_EQ(t.Type("up"), "up \n\n[edit interfaces ge-0/0/0]\nroot@m7i# ");
    t.Type("set description \"to the core\"");
    EXPECT_EQ(t.Type("top"), "top \n\n[edit]\nroot@m7i# ");
    // The display set form prints full set paths, and the description is quoted because it
    // contains spaces.
    EXPECT_EQ(t.Type("show interfaces ge-0/0/0 | display set"),
              "show interfaces ge-0/0/0 | display set \nset interfaces ge-0/0/0 description \"to the core\"\n"
              "set interfaces ge-0/0/0 unit 0 family inet address 192.0.2.1/24\n\n[edit]\nroot@m7i# ");
    // The caret sits 10 columns for "root@m7i# " plus 14 for "delete system ", under the unknown
    // word no-such.
    EXPECT_EQ(t.Type("delete system no-such"), "delete system no-such \n                        ^\nsyntax error.\n\n[edit]\nroot@m7i# ");
    // A valid path that holds nothing gives a warning, not a syntax error.
    EXPECT_EQ(t.Type("delete routing-options router-id"), "delete routing-options router-id \nwarning: statement not found\n\n[edit]\nroot@m7i# ");
    // An unknown command puts the caret right after the 10-column prompt.
    EXPECT_EQ(t.Type("frob"), "frob \n          ^\nunknown command.\n\n[edit]\nroot@m7i# ");
}

TEST(JunosLogin, TelnetAsksLoginAndPassword) {
    DeviceOptions o = Options(Kind::Junos);
    o.user = "lab";
    auto device = MakeDevice(o);
    Terminal t(*device, Transport::Telnet);
    // The Password prompt has no trailing space. A wrong password prints "Login incorrect" and
    // asks for the login name again.
    EXPECT_EQ(t.All(), "\nm7i (ttyp0)\n\nlogin: ");
    EXPECT_EQ(t.Type("lab"), "lab\nPassword:");
    EXPECT_EQ(t.Type("nope"), "\nLogin incorrect\nlogin: ");
    t.Type("lab");
    EXPECT_EQ(t.Type("secret"), "\n\n--- JUNOS 8.5R3.4 built 2008-05-09 05:05:51 UTC\nlab@m7i> ");
    // The "| match" pipe keeps only the output lines that contain Hostname.
    EXPECT_EQ(t.Type("show version | match Hostname"), "show version | match Hostname \nHostname: m7i\nlab@m7i> ");
}

TEST(JunosState, AnnotationsAndCountersSurviveARestart) {
    TempDir dir;
    DeviceOptions o = Options(Kind::Junos, dir.File("mx.state"));
    auto device = MakeDevice(o);
    ASSERT_TRUE(device);
    RunSession(*device, Deployment({"ge-0/0/0"}, kWebTerms, {}));
    // Five matching packets at 84 bytes each add up to the 420 bytes checked below.
    RunSession(*device, JunosSession({"simulate packet ge-0/0/0 in tcp 203.0.113.5 10.1.1.20 dport 80 count 5"}));
    // A second device made from the same options reads the state file the first one wrote.
    auto again = MakeDevice(o);
    ASSERT_TRUE(again);
    auto& a = static_cast<JunosDevice&>(*device);
    auto& b = static_cast<JunosDevice&>(*again);
    // Equal trees mean the annotation survived, and equal firewall text means the counters did
    // too.
    EXPECT_TRUE(a.Active() == b.Active());
    EXPECT_EQ(a.FirewallText(""), b.FirewallText(""));
    EXPECT_NE(b.FirewallText("").find("acl_0                                                 420                    5"),
              std::string::npos);
}

TEST(JunosState, BraceLayoutSeedsTheRouter) {
    std::string text;
    ASSERT_TRUE(ReadWholeFile(std::string(OVEX_SOURCE_DIR) + "/../shared/corpus/junos/ziptie-junos-7.0-m5-show-configuration.txt", text));
    TempDir dir;
    DeviceOptions o = Options(Kind::Junos, dir.File("m5.state"));
    std::string error;
    // The configuration text is written as the state file, so Load must read the brace layout.
    ASSERT_TRUE(WriteFileAtomically(o.statePath, text, error));
    auto device = CreateDevice(o);
    std::vector<std::string> warnings;
    ASSERT_TRUE(device->Load(error, warnings)) << error;
    // Statements the schema does not know produce warnings, yet the load still succeeds.
    EXPECT_FALSE(warnings.empty());  // the schema knows only part of a real configuration
    auto& junos = static_cast<JunosDevice&>(*device);
    EXPECT_EQ(junos.Hostname(), "DAL-M5");
    std::string config = junos.Active().Text({});
    EXPECT_NE(config.find("    fe-0/3/0 {\n        unit 0 {\n            family inet {\n                address 10.100.20.45/30;"),
              std::string::npos)
        << config;
    // A statement with several values is printed as a bracketed list.
    EXPECT_NE(config.find("                protocol [ tcp udp ];\n"), std::string::npos) << config;
    // The router's own layout reads back to the same tree.
    JunosTree copy;
    std::vector<std::string> none;
    // Loading the router's own printout gives no warnings and an equal tree, so printing and
    // reading agree.
    copy.Load(config, none);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(copy == junos.Active());
}

}  // namespace
}  // namespace devicesim::test
