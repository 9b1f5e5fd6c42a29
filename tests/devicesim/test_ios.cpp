// The simulated Cisco IOS router: log-in, the driver's two-phase deployment, the layouts the driver
// reads, error lines, counters, the pager and the state file.

#include <gtest/gtest.h>

#include "drivers.h"
#include "harness.h"
#include "ios.h"
#include "statefile.h"

namespace devicesim::test {
namespace {

// A router whose state starts from the given running configuration.
std::unique_ptr<Device> IosWith(TempDir& dir, const std::string& running, DeviceOptions options = Options(Kind::Ios)) {
    // Points the state file into the temporary directory and writes the given text there first, so
    // MakeDevice builds a router whose running configuration comes from that text. A failed write
    // is reported, but the device is still made.
    options.statePath = dir.File("router.state");
    std::string error;
    EXPECT_TRUE(WriteFileAtomically(options.statePath, running, error)) << error;
    return MakeDevice(options);
}

// Runs a whole driver session in one piece of input, as the driver writes without waiting.
std::string RunSession(Device& device, const Lines& lines, Transport transport = Transport::Telnet) {
    // All lines go in through one Raw call, so the device has to queue typed-ahead lines and
    // answer them in order. The session is expected to end closed, which relies on the line list
    // ending in a command that closes it; IosSession ends with quit, as the transcript in
    // TypedAheadLinesGetTheirPromptsInOrder shows.
    Terminal t(device, transport);
    t.Raw(JoinLines(lines));
    EXPECT_TRUE(t.Closed()) << t.All();
    // Returns the whole transcript, from the first banner to the last byte, so callers can search
    // across every command's output.
    return t.All();
}

// With no user name configured, telnet asks only for the line password, and then enable asks for
// its secret. With a user name configured, it asks for a name before the password.
TEST(IosLogin, TelnetAsksForWhatIsConfiguredAndHidesPasswords) {
    auto lineOnly = MakeDevice(Options(Kind::Ios));
    Terminal a(*lineOnly, Transport::Telnet);
    EXPECT_EQ(a.All(), "\n\nUser Access Verification\n\nPassword: ");
    // The reply starts with a bare newline and no echo of "secret". Passwords are never echoed,
    // while the user name and commands such as enable are.
    EXPECT_EQ(a.Type("secret"), "\nRouter>");
    EXPECT_EQ(a.Type("enable"), "enable\nPassword: ");
    EXPECT_EQ(a.Type("topsecret"), "\nRouter#");

    DeviceOptions withUser = Options(Kind::Ios);
    withUser.user = "admin";
    auto aaa = MakeDevice(withUser);
    Terminal b(*aaa, Transport::Telnet);
    EXPECT_EQ(b.All(), "\n\nUser Access Verification\n\nUsername: ");
    EXPECT_EQ(b.Type("admin"), "admin\nPassword: ");
    // A wrong password prints "% Login invalid" and starts again at Username:, which is why the
    // name is typed again before the right password.
    EXPECT_EQ(b.Type("wrong"), "\n% Login invalid\n\nUsername: ");
    b.Type("admin");
    EXPECT_EQ(b.Type("secret"), "\nRouter>");
    // The rejected password must not show up anywhere in the transcript.
    EXPECT_EQ(b.All().find("wrong"), std::string::npos);

    // Over SSH the router asks for no name or password and prints no banner; the session opens
    // straight at the unprivileged prompt.
    Terminal ssh(*aaa, Transport::Ssh);
    EXPECT_EQ(ssh.All(), "Router>");
}

TEST(IosLogin, ThreeBadPasswordsCloseTheLine) {
    auto device = MakeDevice(Options(Kind::Ios));
    Terminal t(*device, Transport::Telnet);
    // Two wrong line passwords leave the line open; the third prints "% Bad passwords" and closes
    // it.
    t.Type("a");
    t.Type("b");
    EXPECT_FALSE(t.Closed());
    EXPECT_EQ(t.Type("c"), "\n% Bad passwords\n");
    EXPECT_TRUE(t.Closed());

    // With user names, each failure says so once; the third closes instead of asking again.
    DeviceOptions withUser = Options(Kind::Ios);
    withUser.user = "admin";
    auto aaa = MakeDevice(withUser);
    Terminal u(*aaa, Transport::Telnet);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        u.Type("admin");
        // On attempts 1 and 2 the reply ends with a fresh Username: prompt. On attempt 3 it ends
        // with a blank line and no prompt, because the line closes.
        EXPECT_EQ(u.Type("wrong"), attempt < 3 ? "\n% Login invalid\n\nUsername: " : "\n% Login invalid\n\n");
    }
    EXPECT_TRUE(u.Closed());
}

TEST(IosLogin, BadEnableSecretStaysUnprivileged) {
    auto device = MakeDevice(Options(Kind::Ios));
    Terminal t(*device, Transport::Ssh);
    // Three wrong secrets after enable print "% Bad secrets" and return to the level-1 prompt
    // Router>. At that level configure terminal is unknown, so it gets the invalid-input caret.
    t.Type("enable");
    t.Type("x");
    t.Type("y");
    EXPECT_EQ(t.Type("z"), "\n% Bad secrets\n\nRouter>");
    EXPECT_NE(t.Type("configure terminal").find("% Invalid input detected at '^' marker."), std::string::npos);
}

TEST(IosLineDiscipline, EveryLineEndEndsOneLine) {
    // CR LF, CR NUL, a lone LF and a lone CR each end exactly one command.
    for (const std::string& end : {std::string("\r\n"), std::string("\r\0", 2), std::string("\n"), std::string("\r")}) {
        auto device = MakeDevice(Options(Kind::Ios));
        Terminal t(*device, Transport::Ssh);
        t.Raw("terminal length 0" + end + "show privilege" + end);
        // On failure the last byte of the ending is printed as a number: 10 for both CR LF and a
        // lone LF, 0 for CR NUL and 13 for a lone CR.
        EXPECT_EQ(t.All(), "Router>terminal length 0\nRouter>show privilege\nCurrent privilege level is 1\nRouter>")
            << "line end " << static_cast<int>(end.back());
    }
}

TEST(IosLineDiscipline, BackspaceEditsTheLineAndEchoRubsOut) {
    auto device = MakeDevice(Options(Kind::Ios));
    Terminal t(*device, Transport::Ssh);
    // The backspace deletes the X before the line is read, so the command run is "show privilege".
    t.Raw("show privX\bilege\n");
    EXPECT_NE(t.All().find("Current privilege level is 1"), std::string::npos);
    // The echo rubs out the X with backspace, space, backspace, so a terminal showing the echo
    // ends up displaying the corrected line.
    EXPECT_NE(t.All().find("X\b \b"), std::string::npos);
}

TEST(IosLineDiscipline, TypedAheadLinesGetTheirPromptsInOrder) {
    auto device = MakeDevice(Options(Kind::Ios));
    // The expected transcript shows what IosSession sends: the line password, enable, its secret,
    // terminal length 0, terminal width 0, the given commands and quit. Although all of it arrives
    // at once, each echo follows its own prompt, and the passwords are not echoed.
    std::string all = RunSession(*device, IosSession("", "secret", "topsecret", {"show privilege"}));
    EXPECT_EQ(all,
              "\n\nUser Access Verification\n\nPassword: \nRouter>enable\nPassword: \nRouter#terminal length 0\n"
              "Router#terminal width 0\nRouter#show privilege\nCurrent privilege level is 15\nRouter#quit\n");
}

TEST(IosErrors, DeviceErrorLines) {
    struct Case {
        const char* typed;
        const char* answer;
    };
    // The caret column is the prompt width plus the offset of the rejected word. For example,
    // "show foo" puts 7 (the width of "Router#") plus 5 (the length of "show ") = 12 spaces before
    // the caret, which lands under foo. For "terminal length 9999" it is 7 + 16 = 23, under 9999.
    // The incomplete and invalid messages end with a blank line before the prompt; the unknown and
    // ambiguous ones do not.
    const Case cases[] = {
        {"show foo", "show foo\n            ^\n% Invalid input detected at '^' marker.\n\nRouter#"},
        {"foo", "foo\nTranslating \"foo\"\n% Unknown command or computer name, or unable to find computer address\nRouter#"},
        {"co", "co\n% Ambiguous command:  \"co\"\nRouter#"},
        {"show", "show\n% Incomplete command.\n\nRouter#"},
        {"terminal length 9999", "terminal length 9999\n                       ^\n% Invalid input detected at '^' marker.\n\nRouter#"},
    };
    auto device = MakeDevice(Options(Kind::Ios));
    Terminal t(*device, Transport::Ssh);
    t.Type("enable");
    t.Type("topsecret");
    // All cases share one privileged session, so each reply must leave the prompt at Router# for
    // the next case.
    for (const Case& c : cases) EXPECT_EQ(t.Type(c.typed), c.answer) << c.typed;
}

TEST(IosErrors, ConfigurationErrorLines) {
    struct Case {
        const char* typed;
        const char* answer;
    };
    // In configuration mode the prompt is "Router(config)#", 15 characters wide, so the caret
    // column is 15 plus the offset of the bad word. For quit, 15 + 0 puts the caret under its
    // first letter. For "interface FastEthernet9/9", 15 + 10 = 25 puts it under the interface
    // name, which this router does not have. For "access-list 10 permit 6 any", 15 + 22 = 37 puts
    // it under the 6.
    const Case cases[] = {
        // Extended words in a standard list: the caret points at the protocol.
        {"access-list 10 permit 6 any", "access-list 10 permit 6 any\n                                     ^\n"
                                        "% Invalid input detected at '^' marker.\n\nRouter(config)#"},
        {"access-list 101 permit tcp any", "access-list 101 permit tcp any\n% Incomplete command.\n\nRouter(config)#"},
        {"access-list 101 permit tcp any any eq 70000",
         "access-list 101 permit tcp any any eq 70000\n                                                     ^\n"
         "% Invalid input detected at '^' marker.\n\nRouter(config)#"},
        {"ip access-list extended 10", "ip access-list extended 10\n% Invalid access list name.\nRouter(config)#"},
        // Ports, "established" and ICMP types only in the tcp, udp and icmp forms: after a protocol
        // number the caret points at the first word the generic form does not take.
        {"access-list 101 permit 6 any host 10.1.1.1 eq 80",
         "access-list 101 permit 6 any host 10.1.1.1 eq 80\n                                                          ^\n"
         "% Invalid input detected at '^' marker.\n\nRouter(config)#"},
        {"access-list 101 deny 17 any gt 1023 any",
         "access-list 101 deny 17 any gt 1023 any\n                                           ^\n"
         "% Invalid input detected at '^' marker.\n\nRouter(config)#"},
        {"access-list 101 permit 6 any any established",
         "access-list 101 permit 6 any any established\n                                                ^\n"
         "% Invalid input detected at '^' marker.\n\nRouter(config)#"},
        {"access-list 101 permit 1 any any 8",
         "access-list 101 permit 1 any any 8\n                                                ^\n"
         "% Invalid input detected at '^' marker.\n\nRouter(config)#"},
        {"interface FastEthernet9/9", "interface FastEthernet9/9\n                         ^\n"
                                      "% Invalid input detected at '^' marker.\n\nRouter(config)#"},
        {"quit", "quit\n               ^\n% Invalid input detected at '^' marker.\n\nRouter(config)#"},
    };
    auto device = MakeDevice(Options(Kind::Ios));
    Terminal t(*device, Transport::Ssh);
    t.Type("enable");
    t.Type("topsecret");
    t.Type("configure terminal");
    // Every case runs in the same configuration session, and every rejected line leaves the mode
    // at Router(config)#.
    for (const Case& c : cases) EXPECT_EQ(t.Type(c.typed), c.answer) << c.typed;
}

TEST(IosConfiguration, AbbreviationsAndSubModeFallBackToGlobal) {
    auto device = MakeDevice(Options(Kind::Ios));
    Terminal t(*device, Transport::Ssh);
    t.Type("en");
    t.Type("topsecret");
    // Abbreviated words are expanded, and "term len 0" turns the pager off, so the show
    // running-config below comes back whole.
    t.Type("term len 0");
    EXPECT_EQ(t.Type("conf t"), "conf t\nEnter configuration commands, one per line.  End with CNTL/Z.\nRouter(config)#");
    // The short, lower-case interface name fa0/1 is accepted and enters interface mode.
    EXPECT_EQ(t.Type("int fa0/1"), "int fa0/1\nRouter(config-if)#");
    // A global command typed in a sub-mode works and leaves the sub-mode.
    EXPECT_EQ(t.Type("access-list 5 permit host 10.9.9.9"), "access-list 5 permit host 10.9.9.9\nRouter(config)#");
    EXPECT_EQ(t.Type("ip access-list extended WEB"), "ip access-list extended WEB\nRouter(config-ext-nacl)#");
    t.Type("permit tcp any host 10.1.1.1 eq 80");
    // An interface command typed inside the extended-list sub-mode goes straight to interface
    // mode, just as the access-list line did from interface mode.
    EXPECT_EQ(t.Type("interface Loopback0"), "interface Loopback0\nRouter(config-if)#");
    t.Type("end");
    std::string config = t.Type("show running-config");
    // A newly created Loopback interface is shown with "no ip address".
    EXPECT_NE(config.find("interface Loopback0\n no ip address\n!"), std::string::npos);
    EXPECT_NE(config.find("ip access-list extended WEB\n permit tcp any host 10.1.1.1 eq www\n"), std::string::npos);
    EXPECT_NE(config.find("access-list 5 permit 10.9.9.9\n"), std::string::npos);
}

TEST(IosConfiguration, EntriesAreShownTheWayTheRouterNormalisesThem) {
    struct Case {
        const char* typed;  // after "access-list 150 "
        const char* shown;  // in the running configuration
    };
    const Case cases[] = {
        {"permit tcp any 10.1.1.0 0.0.0.255 eq 80", "permit tcp any 10.1.1.0 0.0.0.255 eq www"},
        {"permit IP any any", "permit ip any any"},
        {"permit icmp any any Echo-reply", "permit icmp any any echo-reply"},
        {"permit icmp any any 3 1", "permit icmp any any host-unreachable"},
        {"permit icmp any any 8", "permit icmp any any echo"},
        {"permit 1 any any", "permit icmp any any"},
        {"deny udp 10.1.1.7 0.0.0.255 gt 1023 host 10.2.2.2 range 5000 5010",
         "deny udp 10.1.1.0 0.0.0.255 gt 1023 host 10.2.2.2 range 5000 5010"},
        {"permit tcp any any lt 1024 established", "permit tcp any any lt 1024 established"},
        {"permit 47 host 1.2.3.4 0.0.0.0 255.255.255.255", "permit gre host 1.2.3.4 any"},
        {"deny 0 any any log", "deny ip any any log"},
        {"permit 6 10.0.0.0 0.255.0.255 any", "permit tcp 10.0.0.0 0.255.0.255 any"},
    };
    auto device = MakeDevice(Options(Kind::Ios));
    Terminal t(*device, Transport::Ssh);
    t.Type("enable");
    t.Type("topsecret");
    t.Type("configure terminal");
    for (const Case& c : cases) {
        // Removing list 150 first leaves exactly one entry per case, so the text search cannot
        // find an earlier case's line.
        t.Type("no access-list 150");
        // The echo repeats the typed text unchanged; the normalised form appears only in the
        // stored configuration.
        EXPECT_EQ(t.Type(std::string("access-list 150 ") + c.typed), std::string("access-list 150 ") + c.typed + "\nRouter(config)#");
        // RunningConfigText reads the router directly, without the pager or a terminal session.
        std::string text = static_cast<IosDevice&>(*device).RunningConfigText();
        EXPECT_NE(text.find(std::string("access-list 150 ") + c.shown + "\n"), std::string::npos) << c.typed << "\n" << text;
    }
}

TEST(IosDeployment, TwoPhasesAsTheDriverSendsThem) {
    // The interface uses list 120 inbound and nothing outbound; list 101 exists elsewhere. The driver
    // then uses 107/108 as temporaries in phase 1 and rebuilds 120 (and 102 outbound) in phase 2.
    TempDir dir;
    // Starts from a state file in which FastEthernet0/0 has list 120 inbound and nothing outbound,
    // and list 101 also exists.
    auto device = IosWith(dir,
                          "interface FastEthernet0/0\n ip address 192.168.1.1 255.255.255.0\n ip access-group 120 in\n!\n"
                          "access-list 101 permit ip any any\n"
                          "access-list 120 deny ip any any\n");
    ASSERT_TRUE(device);
    auto& ios = static_cast<IosDevice&>(*device);
    std::string before = RunSession(*device, IosSession("", "secret", "topsecret", {"show running-config"}));
    // IosConfiguration takes the running configuration out of a whole session transcript and
    // returns nothing when it cannot, which the ASSERT below catches.
    auto configuration = IosConfiguration(before);
    ASSERT_TRUE(configuration) << before;
    EXPECT_NE(configuration->find("\ninterface FastEthernet0/0\n"), std::string::npos);
    EXPECT_NE(configuration->find("\n ip access-group 120 in\n"), std::string::npos);
    EXPECT_NE(configuration->find("\naccess-list 101 permit ip any any\n"), std::string::npos);

    // Each rule line starts with a space, as the driver indents them, and the trailing exit
    // returns to global mode before the next list.
    Lines rules = {" remark web", " permit tcp any 10.1.1.0 0.0.0.255 eq 80", " permit IP any any", "exit"};
    // Each list is deleted and then re-entered, so running the block again replaces the entries
    // instead of adding to them.
    auto block = [&](const std::string& name) {
        Lines out = {"no ip access-list extended " + name, "ip access-list extended " + name};
        out.insert(out.end(), rules.begin(), rules.end());
        return out;
    };
    Lines phase1 = {"config terminal"};
    for (const char* n : {"107", "108"}) {
        Lines b = block(n);
        phase1.insert(phase1.end(), b.begin(), b.end());
    }
    // Phase 1 binds the temporaries 107 and 108, so the interface never uses a list while phase 2
    // is rebuilding it.
    phase1.insert(phase1.end(), {"interface FastEthernet0/0", "ip access-group 107 in", "ip access-group 108 out", "exit", "end"});
    std::string t1 = RunSession(*device, IosSession("", "secret", "topsecret", phase1));
    // No '%' anywhere means the router printed no error line during the whole session.
    EXPECT_EQ(t1.find('%'), std::string::npos) << t1;
    // interfaces[0] is FastEthernet0/0, the only interface in the seeded configuration.
    EXPECT_EQ(ios.Running().interfaces[0].accessIn, "107");
    EXPECT_EQ(ios.Running().interfaces[0].accessOut, "108");

    Lines phase2 = {"config terminal"};
    for (const char* n : {"120", "102"}) {
        Lines b = block(n);
        phase2.insert(phase2.end(), b.begin(), b.end());
    }
    phase2.insert(phase2.end(), {"interface FastEthernet0/0", "ip access-group 120 in", "ip access-group 102 out", "exit",
                                 "no access-list 107", "no access-list 108", "end"});
    std::string t2 = RunSession(*device, IosSession("", "secret", "topsecret", phase2));
    EXPECT_EQ(t2.find('%'), std::string::npos) << t2;

    std::string after = RunSession(*device, IosSession("", "secret", "topsecret", {"show running-config"}));
    configuration = IosConfiguration(after);
    ASSERT_TRUE(configuration);
    // The in and out bindings are expected on consecutive lines, in that order.
    EXPECT_NE(configuration->find(" ip access-group 120 in\n ip access-group 102 out\n"), std::string::npos);
    EXPECT_EQ(configuration->find("access-list 107"), std::string::npos);
    EXPECT_EQ(configuration->find("access-list 108"), std::string::npos);
    // The three rule lines of list 120 must appear together and in order. The remark is kept, port
    // 80 is shown as www, and IP is shown in lower case.
    EXPECT_NE(configuration->find("access-list 120 remark web\naccess-list 120 permit tcp any 10.1.1.0 0.0.0.255 eq www\n"
                                  "access-list 120 permit ip any any\n"),
              std::string::npos)
        << *configuration;
    // The state file holds what the router holds.
    std::string state;
    // The router writes its state file as the configuration changes, so after the sessions the
    // file already contains list 102.
    ASSERT_TRUE(ReadWholeFile(dir.File("router.state"), state));
    EXPECT_NE(state.find("access-list 102 permit ip any any\n"), std::string::npos);
}

TEST(IosDeployment, StandardListNumberTakesOnlyStandardEntries) {
    // The driver writes numbered standard lists with "access-list N"; the router accepts sources only.
    auto device = MakeDevice(Options(Kind::Ios));
    std::string t = RunSession(*device, IosSession("", "secret", "topsecret",
                                                   {"config terminal", "no access-list 10", "access-list 10 remark web",
                                                    "access-list 10 permit  10.1.1.0 0.0.0.255", "access-list 10 permit IP any any",
                                                    "end"}));
    // The transcript has the prompt on the same line as the echo. The caret sits 15 + 22 = 37
    // columns in, under IP.
    EXPECT_NE(t.find("Router(config)#access-list 10 permit IP any any\n                                     ^\n% Invalid input"),
              std::string::npos)
        << t;
    // Only the one accepted permit appears in the listing, numbered 10; the remark is not shown
    // there, and the rejected line added nothing.
    EXPECT_EQ(static_cast<IosDevice&>(*device).AccessListsText("10"),
              "Standard IP access list 10\n    10 permit 10.1.1.0, wildcard bits 0.0.0.255\n");
}

TEST(IosCounters, FirstMatchCountsShowAndPersist) {
    TempDir dir;
    auto device = IosWith(dir,
                          "interface FastEthernet0/0\n!\ninterface FastEthernet0/1\n ip access-group OUTSIDE in\n!\n"
                          "ip access-list extended OUTSIDE\n deny tcp host 10.9.9.9 any\n permit tcp any any eq 80\n"
                          "access-list 15 permit 10.9.9.0 0.0.0.255\n");
    ASSERT_TRUE(device);
    Terminal t(*device, Transport::Ssh);
    t.Type("enable");
    t.Type("topsecret");
    // "count 2" sends two identical packets; both match entry 10 of OUTSIDE, the first entry that
    // fits.
    EXPECT_EQ(t.Type("simulate packet fa0/1 in tcp 10.9.9.9 192.168.1.5 dport 80 count 2"),
              "simulate packet fa0/1 in tcp 10.9.9.9 192.168.1.5 dport 80 count 2\ndenied by access list OUTSIDE entry 10\nRouter#");
    // This packet misses entry 10 because its source differs, and counts one match on entry 20.
    t.Type("simulate packet fa0/1 in tcp 10.1.1.1 192.168.1.5 dport 80");
    // A UDP packet fits neither TCP entry, so it falls to the implicit deny, which has no counter
    // of its own.
    EXPECT_EQ(t.Type("simulate packet fa0/1 in udp 10.1.1.1 192.168.1.5 dport 53"),
              "simulate packet fa0/1 in udp 10.1.1.1 192.168.1.5 dport 53\ndenied by the implicit deny of access list OUTSIDE\nRouter#");
    // FastEthernet0/0 has no access group, so the packet passes without any list being checked.
    EXPECT_EQ(t.Type("simulate packet fa0/0 in udp 10.1.1.1 192.168.1.5"),
              "simulate packet fa0/0 in udp 10.1.1.1 192.168.1.5\npermitted (no access list applied)\nRouter#");
    // A count is shown only on entries that have matched, with "match" in the singular for one.
    // List 15 is bound to no interface, so its entry shows no count.
    const char* listing = "Standard IP access list 15\n    10 permit 10.9.9.0, wildcard bits 0.0.0.255\n"
                          "Extended IP access list OUTSIDE\n    10 deny tcp host 10.9.9.9 any (2 matches)\n"
                          "    20 permit tcp any any eq www (1 match)\n";
    EXPECT_EQ(t.Type("show access-lists"), std::string("show access-lists\n") + listing + "Router#");
    t.Type("quit");
    // The driver's cut of its "Display Counters" session is exactly the listing.
    auto counters = IosAccessLists(RunSession(*device, IosSession("", "secret", "topsecret", {"show access-lists"})));
    ASSERT_TRUE(counters);
    EXPECT_EQ(*counters, listing);

    // The counters live in the state file: a restarted router still shows them.
    auto again = MakeDevice([&] {
        DeviceOptions o = Options(Kind::Ios, dir.File("router.state"));
        return o;
    }());
    ASSERT_TRUE(again);
    // An empty name asks for every list.
    EXPECT_EQ(static_cast<IosDevice&>(*again).AccessListsText(""), listing);

    Terminal u(*again, Transport::Ssh);
    u.Type("enable");
    u.Type("topsecret");
    // Clearing OUTSIDE's counters removes the count suffixes from both of its entries.
    u.Type("clear access-list counters OUTSIDE");
    EXPECT_EQ(static_cast<IosDevice&>(*again).AccessListsText("OUTSIDE"),
              "Extended IP access list OUTSIDE\n    10 deny tcp host 10.9.9.9 any\n    20 permit tcp any any eq www\n");
}

TEST(IosPager, StopsLongOutputUntilAKey) {
    auto device = MakeDevice(Options(Kind::Ios));
    Terminal t(*device, Transport::Ssh);
    t.Type("enable");
    t.Type("topsecret");
    std::string first = t.Type("show running-config");
    // Without terminal length 0 the pager stops after 23 lines of output; the 24 newlines are
    // those lines plus the echo.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 24);  // the echo and 23 lines
    // The pause marker " --More-- " is 10 characters, and nothing follows it until a key arrives.
    EXPECT_EQ(first.substr(first.size() - 10), " --More-- ");
    std::string second = t.Raw(" ");
    // Space erases the 10-character marker with 10 backspaces, 10 spaces and 10 backspaces before
    // printing the next page.
    EXPECT_EQ(second.substr(0, 30), std::string(10, '\b') + std::string(10, ' ') + std::string(10, '\b'));
    // Any other key ends the output; the next typed line is a command again.
    std::string quit = t.Raw("q");
    // Any key other than space drops the rest of the output and prints the prompt.
    EXPECT_EQ(quit.substr(quit.size() - 7), "Router#");
    EXPECT_NE(t.Type("show privilege").find("Current privilege level is 15"), std::string::npos);
    // Even one-line pages move on.
    t.Type("terminal length 1");
    t.Type("show version");
    // With one-line pages, space is pressed until the prompt comes back. The cap of 100 presses
    // ends the loop if the pager never finishes.
    for (int i = 0; i < 100 && t.Last().find("Router#") == std::string::npos; ++i) t.Raw(" ");
    EXPECT_NE(t.Last().find("Router#"), std::string::npos);
    EXPECT_NE(t.All().find("Configuration register is 0x2102"), std::string::npos);
}

TEST(IosState, WriteMemoryKeepsStartupAndReloadGivesTheSameRouter) {
    TempDir dir;
    DeviceOptions o = Options(Kind::Ios, dir.File("r.state"));
    // The hostname "edge1" replaces Router in every prompt.
    o.hostname = "edge1";
    auto device = MakeDevice(o);
    ASSERT_TRUE(device);
    std::string t = RunSession(*device, IosSession("", "secret", "topsecret",
                                                   {"configure terminal", "access-list 130 permit tcp any any eq 22",
                                                    "interface Serial0/0/1", "description to branch", "end",
                                                    "copy running-config startup-config", "", "show startup-config"}));
    EXPECT_NE(t.find("edge1#copy running-config startup-config\nDestination filename [startup-config]? \n"
                     "Building configuration...\n[OK]\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("access-list 130 permit tcp any any eq 22\n"), t.rfind("show startup-config"));
    auto& ios = static_cast<IosDevice&>(*device);
    // A second router made from the same state file must match the first in both its running and
    // its startup configuration.
    auto reloaded = MakeDevice(Options(Kind::Ios, dir.File("r.state")));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(static_cast<IosDevice&>(*reloaded).RunningConfigText(), ios.RunningConfigText());
    EXPECT_EQ(static_cast<IosDevice&>(*reloaded).StartupConfigText(), ios.StartupConfigText());
}

TEST(IosState, PublicConfigurationsSeedTheRouter) {
    // Saved configurations of real routers, used as the state file: their lists and bindings appear,
    // lines the simulator does not model are kept, nothing crashes.
    for (const char* file : {"ios/ziptie-cisco2610-lab-running-config.txt", "ios/margrave-ios-example2-config.txt",
                             "ios/pybatfish-failure-analysis-as2border1.cfg", "ios/margrave-ios-simple-intern.txt"}) {
        std::string text;
        // The corpus is found relative to OVEX_SOURCE_DIR.
        ASSERT_TRUE(ReadWholeFile(std::string(OVEX_SOURCE_DIR) + "/../shared/corpus/" + file, text)) << file;
        TempDir dir;
        DeviceOptions o = Options(Kind::Ios, dir.File("r.state"));
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(o.statePath, text, error));
        // CreateDevice and Load are called separately, so a load error and its warnings can be
        // seen, which MakeDevice does not show.
        auto device = CreateDevice(o);
        std::vector<std::string> warnings;
        ASSERT_TRUE(device->Load(error, warnings)) << error;
        auto& ios = static_cast<IosDevice&>(*device);
        // Every corpus file holds at least one access list, so the listing of all lists must not
        // be empty.
        EXPECT_FALSE(ios.AccessListsText("").empty()) << file;
        std::string config = ios.RunningConfigText();
        // The running configuration must end with the last four characters "end\n".
        EXPECT_EQ(config.substr(config.size() - 4), "end\n");
        // Read back, the configuration gives the same router.
        auto again = MakeDevice(Options(Kind::Ios, o.statePath));
        ASSERT_TRUE(again);
        EXPECT_EQ(static_cast<IosDevice&>(*again).RunningConfigText(), config) << file;
    }
}

}  // namespace
}  // namespace devicesim::test
