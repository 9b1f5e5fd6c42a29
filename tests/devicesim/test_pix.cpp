// The simulated PIX firewall: the driver's password dialog, two-phase deployment with "write mem",
// the layouts the driver reads, hit counters and the pager setting.

#include <gtest/gtest.h>

#include "drivers.h"
#include "harness.h"
#include "pix.h"
#include "statefile.h"

namespace devicesim::test {
namespace {

// Sends every line in one write, then expects the device to have closed the session, so the lines
// must end by logging off. A failed expectation does not stop the test, and the transcript is
// returned anyway so the caller's own checks still run.
std::string RunSession(Device& device, const Lines& lines, Transport transport = Transport::Telnet) {
    Terminal t(device, transport);
    t.Raw(JoinLines(lines));
    EXPECT_TRUE(t.Closed()) << t.All();
    return t.All();
}

// The telnet dialog runs from the password, through the enable password and configuration mode,
// back out to logoff. An ssh session on the same device skips the password dialog and starts at
// the banner.
TEST(PixLogin, PasswordPromptThenUnprivilegedPrompt) {
    auto device = MakeDevice(Options(Kind::Pix));
    Terminal t(*device, Transport::Telnet);
    // The driver waits for "Password: " (with its blank), then for ">".
    EXPECT_EQ(t.All(), "Password: ");
    // The answer starts with a bare newline rather than the typed text, so the password is not
    // echoed. The "enable" answer, by contrast, echoes the command.
    EXPECT_EQ(t.Type("secret"), "\nType help or '?' for a list of available commands.\npixfirewall> ");
    EXPECT_EQ(t.Type("enable"), "enable\nPassword: ");
    // A wrong enable password keeps the session in the dialog and asks again, rather than falling
    // back to ">".
    EXPECT_EQ(t.Type("wrong"), "\nInvalid password\nPassword: ");
    EXPECT_EQ(t.Type("topsecret"), "\npixfirewall# ");
    EXPECT_EQ(t.Type("configure terminal"), "configure terminal\npixfirewall(config)# ");
    EXPECT_EQ(t.Type("quit"), "quit\npixfirewall# ");
    // The first quit only leaves configuration mode; the second one, at "#", logs off and closes
    // the connection.
    EXPECT_EQ(t.Type("quit"), "quit\n\nLogoff\n\n");
    EXPECT_TRUE(t.Closed());

    Terminal ssh(*device, Transport::Ssh);
    EXPECT_EQ(ssh.All(), "Type help or '?' for a list of available commands.\npixfirewall> ");
}

TEST(PixDeployment, TwoPhasesThenWriteMem) {
    TempDir dir;
    DeviceOptions o = Options(Kind::Pix, dir.File("fw.state"));
    auto device = MakeDevice(o);
    ASSERT_TRUE(device);
    // The cast holds only because MakeDevice builds a PixDevice for Kind::Pix; the test uses it to
    // read the running and startup state directly.
    auto& pix = static_cast<PixDevice&>(*device);
    // The firewall starts with outside_in bound to the outside interface, saved.
    RunSession(*device, PixSession("secret", "topsecret",
                                   {"access-list outside_in permit tcp any host 198.51.100.10 eq www",
                                    "access-group outside_in in interface outside", "write mem"}));

    // PixConfiguration cuts the configuration out of the transcript the way the driver does. It
    // gives an empty result when that layout is missing.
    std::string t = RunSession(*device, PixSession("secret", "topsecret", {"show running-config"}));
    auto configuration = PixConfiguration(t);
    ASSERT_TRUE(configuration) << t;
    // rfind with position 0 can only match at the start, so comparing with 0 is a starts-with
    // test.
    EXPECT_EQ(configuration->rfind("PIX Version 6.3(5)\n", 0), 0u);
    EXPECT_NE(configuration->find("\naccess-group outside_in in interface outside\n"), std::string::npos);
    EXPECT_EQ(configuration->back(), '\n');
    // Takes the text from the last "Cryptochecksum:" onward and requires a newline there, so the
    // checksum line is terminated.
    EXPECT_NE(configuration->substr(configuration->rfind("Cryptochecksum:")).find('\n'), std::string::npos);

    Lines rules = {"access-list %s permit  tcp any  10.1.1.0 255.255.255.0 eq 80",
                   "access-list %s permit  icmp any  any  8", "access-list %s deny  ip any  any "};
    // Each rendered list starts with "no access-list" so it is rebuilt from empty. Only the first
    // "%s" in each rule is replaced, and r is a copy, so rules stays reusable for the second name.
    auto render = [&](const std::string& name) {
        Lines out = {"no access-list " + name};
        for (std::string r : rules) out.push_back(r.replace(r.find("%s"), 2, name));
        return out;
    };
    // Phase one builds the full rule set under the spare name 101 and binds it to outside. The
    // interface then keeps a complete list while outside_in is cleared and rebuilt in phase two.
    Lines phase1 = render("101");
    phase1.push_back("access-group 101 in interface outside");
    std::string t1 = RunSession(*device, PixSession("secret", "topsecret", phase1));
    // The new access-group replaces the outside binding, so the first binding now names 101.
    EXPECT_EQ(pix.Running().bindings.at(0).list, "101");
    Lines phase2 = render("outside_in");
    // outside is bound back to outside_in before 101 is removed, so 101 is never dropped while it
    // is the bound list.
    phase2.insert(phase2.end(), {"access-group outside_in in interface outside", "no access-list 101"});
    std::string t2 = RunSession(*device, PixSession("secret", "topsecret", phase2));
    // The device's error answers begin with "Usage" or "ERROR" (see PixErrors), so the absence of
    // both means every phase-two line was accepted.
    EXPECT_EQ(t2.find("Usage"), std::string::npos) << t2;
    EXPECT_EQ(t2.find("ERROR"), std::string::npos) << t2;

    // Until "write mem" the saved configuration is the old one.
    EXPECT_NE(pix.StartupConfigText().find("access-list outside_in permit tcp any host 198.51.100.10 eq www\n"),
              std::string::npos);
    std::string saved = RunSession(*device, PixSession("secret", "topsecret", {"write mem"}));
    // The session scripts enter configuration mode, so "write mem" appears at the config prompt,
    // followed by the build line and the checksum.
    EXPECT_NE(saved.find("pixfirewall(config)# write mem\nBuilding configuration...\nCryptochecksum: "), std::string::npos);
    EXPECT_NE(saved.find(" \n[OK]\n"), std::string::npos);
    EXPECT_EQ(pix.StartupConfigText(), pix.RunningConfigText());
    const char* lists = "access-list outside_in permit tcp any 10.1.1.0 255.255.255.0 eq www\n"
                        "access-list outside_in permit icmp any any echo\n"
                        "access-list outside_in deny ip any any\n";
    EXPECT_NE(pix.RunningConfigText().find(lists), std::string::npos) << pix.RunningConfigText();
    // "no access-list 101" removed the spare list completely.
    EXPECT_EQ(pix.RunningConfigText().find("access-list 101"), std::string::npos);

    // The state file holds both, and a restarted firewall comes back with them.
    auto again = MakeDevice(o);
    ASSERT_TRUE(again);
    EXPECT_EQ(static_cast<PixDevice&>(*again).RunningConfigText(), pix.RunningConfigText());
    EXPECT_EQ(static_cast<PixDevice&>(*again).StartupConfigText(), pix.StartupConfigText());
}

TEST(PixCounters, ShownByTheListingTheDriverCuts) {
    auto device = MakeDevice(Options(Kind::Pix));
    std::string t = RunSession(
        *device, PixSession("secret", "topsecret",
                            {"access-list outside_in remark web", "access-list outside_in permit tcp any any eq www",
                             "access-list outside_in deny ip any any", "access-group outside_in in interface outside",
                             "simulate packet outside in tcp 203.0.113.9 192.168.1.5 dport 80 count 7",
                             "simulate packet outside in udp 203.0.113.9 192.168.1.5 dport 53",
                             "simulate packet inside in udp 192.168.1.5 203.0.113.9 dport 53", "show access-list"}));
    EXPECT_NE(t.find("permitted by access-list outside_in line 2\n"), std::string::npos);
    EXPECT_NE(t.find("denied by access-list outside_in line 3\n"), std::string::npos);
    // No list is bound to inside, so that packet passes on the interface's security level alone.
    EXPECT_NE(t.find("permitted (no access-group, security level 100)\n"), std::string::npos);
    auto listing = PixAccessLists(t);
    ASSERT_TRUE(listing) << t;
    EXPECT_EQ(*listing,
              "access-list cached ACL log flows: total 0, denied 0 (deny-flow-max 1024)\n"
              "            alert-interval 300\n"
              "access-list outside_in; 2 elements\n"
              "access-list outside_in line 1 remark web\n"
              "access-list outside_in line 2 permit tcp any any eq www (hitcnt=7)\n"
              "access-list outside_in line 3 deny ip any any (hitcnt=1)");
}

// Every case is typed at the configuration prompt. The expected answer is the echo, the message,
// then the prompt again.
TEST(PixErrors, FirewallMessages) {
    struct Case {
        const char* typed;
        const char* answer;
    };
    const Case cases[] = {
        {"frobnicate", "Type help or '?' for a list of available commands.\n"},
        {"access-group nosuch in interface outside", "ERROR: access-list <nosuch> does not exist\n"},
        {"access-group outside_in in interface nowhere", "ERROR: interface nowhere not found\n"},
        {"access-group outside_in out interface outside", "Usage: [no] access-group <access-list> in interface <if_name>\n"},
        {"no access-list nosuch", "ERROR: access-list <nosuch> not found\n"},
    };
    auto device = MakeDevice(Options(Kind::Pix));
    Terminal t(*device, Transport::Ssh);
    // Creating outside_in first makes the error cases fail only on the name or interface they each
    // get wrong.
    for (const char* line : {"enable", "topsecret", "configure terminal", "access-list outside_in permit ip any any"})
        t.Type(line);
    for (const Case& c : cases)
        EXPECT_EQ(t.Type(c.typed), std::string(c.typed) + "\n" + c.answer + "pixfirewall(config)# ") << c.typed;
    std::string usage = t.Type("access-list outside_in permit tcp any 10.1.1.0 0.0.0.255");
    // The usage text must start right after the echoed line, so its position equals the length of
    // the echo plus its newline.
    EXPECT_EQ(usage.find("Usage: [no] access-list <id>"), std::string("access-list outside_in permit tcp any 10.1.1.0 0.0.0.255\n").size());
}

TEST(PixPager, IsAConfigurationSetting) {
    auto device = MakeDevice(Options(Kind::Pix));
    Terminal t(*device, Transport::Ssh);
    t.Type("enable");
    t.Type("topsecret");
    std::string paged = t.Type("show running-config");
    // "<--- More --->" is 14 characters, so the paged output must end exactly on the pager mark.
    EXPECT_EQ(paged.substr(paged.size() - 14), "<--- More --->");
    // Sent raw, without a newline, to answer the pager with a single key.
    t.Raw("q");
    t.Type("configure terminal");
    t.Type("no pager");
    std::string whole = t.Type("show running-config");
    EXPECT_NE(whole.find("\nno pager\n"), std::string::npos);
    EXPECT_NE(whole.find(": end\npixfirewall(config)# "), std::string::npos);
    // The setting holds for every session of the firewall.
    Terminal other(*device, Transport::Ssh);
    other.Type("enable");
    other.Type("topsecret");
    EXPECT_NE(other.Type("show running-config").find(": end\n"), std::string::npos);
}

TEST(PixState, PublicConfigurationsSeedTheFirewall) {
    // Each public configuration text is written as the state file before the device starts, so the
    // device must parse it as its starting configuration.
    for (const char* file : {"pix/pix2asa-pix501-6.3-2003Sep24.txt", "outputs/pix501-6.1-show-running-config.txt",
                             "pix/ciscoconfparse-asa-9.0-sample_01.asa.txt"}) {
        std::string text;
        ASSERT_TRUE(ReadWholeFile(std::string(OVEX_SOURCE_DIR) + "/../shared/corpus/" + file, text)) << file;
        TempDir dir;
        DeviceOptions o = Options(Kind::Pix, dir.File("fw.state"));
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(o.statePath, text, error));
        auto device = MakeDevice(o);
        ASSERT_TRUE(device) << file;
        auto& pix = static_cast<PixDevice&>(*device);
        // At least one access list was parsed from the seed, since the listing contains an "
        // elements" header.
        EXPECT_NE(pix.AccessListText("").find(" elements\n"), std::string::npos) << file;
        auto again = MakeDevice(o);
        ASSERT_TRUE(again);
        // Loading is stable: a second start from the same file yields the same running
        // configuration.
        EXPECT_EQ(static_cast<PixDevice&>(*again).RunningConfigText(), pix.RunningConfigText()) << file;
    }
}

}  // namespace
}  // namespace devicesim::test
