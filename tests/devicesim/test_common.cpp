// Pieces every simulated device shares: the state file, access-list entry matching, and sessions that
// must survive any input.

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

#include "acl.h"
#include "harness.h"
#include "statefile.h"

namespace devicesim::test {
namespace {

// Setting an existing name replaces its text in place and keeps its first position, so running
// stays before counters; an empty section prints only its header line.
TEST(StateFile, SectionsAndPlainConfigurations) {
    StateSections s;
    s.Set("running", "hostname a\n");
    s.Set("counters", "");
    s.Set("running", "hostname b\n");
    std::string text = FormatState("ios", s);
    EXPECT_EQ(text, "# devicesim state of a simulated ios device\n#devicesim:running\nhostname b\n#devicesim:counters\n");
    StateSections back = ParseState(text);
    ASSERT_NE(back.Find("running"), nullptr);
    EXPECT_EQ(*back.Find("running"), "hostname b\n");
    EXPECT_EQ(*back.Find("counters"), "");
    // A file without section lines is a running configuration; CR LF line ends are read too.
    StateSections plain = ParseState("hostname c\r\n!\r\nend");
    // A missing final line feed is added, so "end" comes back as "end\n".
    EXPECT_EQ(*plain.Find("running"), "hostname c\n!\nend\n");
    EXPECT_EQ(plain.Find("startup"), nullptr);
}

// A second write leaves only the new text, and a write into a folder that does not exist fails
// with the path in error.
TEST(StateFile, AtomicWriteReplacesOrLeavesNothing) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir.File("s"), "one\n", error)) << error;
    ASSERT_TRUE(WriteFileAtomically(dir.File("s"), "two\n", error)) << error;
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir.File("s"), text));
    EXPECT_EQ(text, "two\n");
    EXPECT_FALSE(WriteFileAtomically(dir.File("missing/s"), "x", error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    // An unreadable state is an error, not a factory reset.
    DeviceOptions o = Options(Kind::Ios, dir.File("folder"));
    // A folder at the state path makes the state unreadable, so Load must fail.
    ASSERT_EQ(::mkdir(o.statePath.c_str(), 0700), 0);
    auto device = CreateDevice(o);
    std::vector<std::string> warnings;
    EXPECT_FALSE(device->Load(error, warnings));
}

// Each case parses the words after permit in one dialect and checks one packet against the entry.
TEST(AccessEntries, FirstMatchSemanticsOfEachDialect) {
    struct Case {
        Dialect dialect;
        const char* entry;  // words after permit
        Packet packet;
        bool matches;
    };
    // Protocol 6 is TCP; established marks the packet that the established keyword accepts.
    auto tcp = [](const char* s, const char* d, uint16_t sport, uint16_t dport, bool established = false) {
        Packet p;
        p.protocol = 6;
        ParseIPv4(s, p.source);
        ParseIPv4(d, p.target);
        p.sourcePort = sport;
        p.targetPort = dport;
        p.established = established;
        return p;
    };
    Packet echo;
    // ICMP type 8 code 0 is an echo request: it matches echo but neither echo-reply nor an
    // explicit code 1.
    echo.protocol = 1;
    echo.icmpType = 8;
    echo.icmpCode = 0;
    const Case cases[] = {
        {Dialect::Ios, "tcp any 10.1.1.0 0.0.0.255 eq 80", tcp("1.1.1.1", "10.1.1.200", 5000, 80), true},
        {Dialect::Ios, "tcp any 10.1.1.0 0.0.0.255 eq 80", tcp("1.1.1.1", "10.1.2.1", 5000, 80), false},
        {Dialect::Ios, "tcp any any lt 1024", tcp("1.1.1.1", "2.2.2.2", 1, 1023), true},
        {Dialect::Ios, "tcp any any lt 1024", tcp("1.1.1.1", "2.2.2.2", 1, 1024), false},
        {Dialect::Ios, "tcp any gt 1023 any", tcp("1.1.1.1", "2.2.2.2", 1024, 80), true},
        {Dialect::Ios, "tcp any any neq 23", tcp("1.1.1.1", "2.2.2.2", 1, 23), false},
        {Dialect::Ios, "tcp any any range 20 21", tcp("1.1.1.1", "2.2.2.2", 1, 21), true},
        // A wildcard need not be contiguous: every third octet, any fourth.
        {Dialect::Ios, "ip 10.0.5.0 0.255.0.255 any", tcp("10.77.5.9", "2.2.2.2", 1, 1), true},
        {Dialect::Ios, "ip 10.0.5.0 0.255.0.255 any", tcp("10.77.6.9", "2.2.2.2", 1, 1), false},
        {Dialect::Ios, "tcp any any established", tcp("1.1.1.1", "2.2.2.2", 80, 5000, true), true},
        {Dialect::Ios, "tcp any any established", tcp("1.1.1.1", "2.2.2.2", 80, 5000), false},
        {Dialect::Ios, "icmp any any echo", echo, true},
        {Dialect::Ios, "icmp any any echo-reply", echo, false},
        {Dialect::Ios, "icmp any any 8 1", echo, false},
        {Dialect::Ios, "udp any any", tcp("1.1.1.1", "2.2.2.2", 1, 1), false},
        {Dialect::Ios, "ip any host 2.2.2.2", echo, false},
        {Dialect::Pix, "tcp 10.0.0.0 255.0.0.0 any eq www", tcp("10.9.9.9", "2.2.2.2", 1, 80), true},
        {Dialect::Pix, "tcp host 10.0.0.1 any", tcp("10.0.0.2", "2.2.2.2", 1, 80), false},
        {Dialect::Pix, "1 any any 8", echo, true},
    };
    for (const Case& c : cases) {
        std::vector<Word> words = SplitWords(c.entry);
        Ace ace;
        ParseError error;
        ASSERT_TRUE(ParseExtendedAce(c.dialect, words, 0, ace, error)) << c.entry << ": " << error.message;
        EXPECT_EQ(AceMatches(ace, c.packet), c.matches) << c.entry;
    }
    // The firewall wants netmasks, the router wildcards.
    std::vector<Word> words = SplitWords("tcp any 10.1.1.0 0.0.0.255");
    Ace ace;
    ParseError error;
    EXPECT_FALSE(ParseExtendedAce(Dialect::Pix, words, 0, ace, error));
    EXPECT_EQ(error.word, 3u);
}

// Feeds random bytes, one huge line, and short scripts of incomplete commands; nothing may crash,
// and the scripted sessions must stay open.
TEST(Sessions, AnyInputLeavesEveryKindWorking) {
    // A fixed seed feeds the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    // Printable text is mixed with control bytes such as CR, LF, tab, backspace, DEL, ESC and
    // Ctrl-C.
    const std::string alphabet = std::string("abcdefghijklmnopqrstuvwxyz0123456789 -/.|\"?*![]{};") + "\r\n\t\b\x7f\x1b\x03\0\xff";
    for (Kind kind : {Kind::Ios, Kind::Pix, Kind::Junos, Kind::ScreenOs}) {
        for (Transport transport : {Transport::Telnet, Transport::Ssh}) {
            auto device = MakeDevice(Options(kind));
            ASSERT_TRUE(device);
            Terminal t(*device, transport);
            // Up to 300 chunks of 0 to 63 bytes each, stopping early once the random input closes
            // the session.
            for (int round = 0; round < 300 && !t.Closed(); ++round) {
                std::string chunk;
                size_t n = random() % 64;
                for (size_t i = 0; i < n; ++i) chunk += alphabet[random() % alphabet.size()];
                t.Raw(chunk);
            }
            // A line far longer than any device keeps is cut, not a crash.
            if (!t.Closed()) t.Raw(std::string(100000, 'x') + "\n");
        }
    }
    // Commands with missing or hostile arguments, typed where they are valid.
    const std::vector<std::pair<Kind, std::vector<std::string>>> scripts = {
        {Kind::Ios, {"enable", "topsecret", "configure terminal", "access-list", "access-list 101 permit", "access-list 101 permit tcp any any range 9 1",
                     "ip access-list", "ip access-list extended", "interface", "interface fa", "ip access-group", "no", "no ip access-group in",
                     "ip access-list standard S", "1 permit", "no 99999999999999999999", "remark", "end", "simulate packet", "simulate packet fa0/0 in tcp 1.1.1.1"}},
        {Kind::Pix, {"enable", "topsecret", "configure terminal", "access-list", "access-list x line 0 permit ip any any", "access-list x line 99999999999 permit",
                     "nameif ethernet9 x security1", "nameif ethernet0 x securityZ", "ip address", "pager lines x", "terminal width 1", "access-group"}},
        {Kind::Junos, {"configure", "set", "set interfaces", "set interfaces ge-0/0/0 unit", "set firewall filter f term t from protocol [",
                       "set firewall filter f term t from protocol [ tcp", "set firewall filter f term t from port 9-1", "annotate", "annotate system",
                       "edit firewall filter f term t then accept", "up 99", "run", "run show configuration |", "commit foo", "exit", "yes", "show firewall filter"}},
        {Kind::ScreenOs, {"set", "set service", "set service a protocol", "set service a protocol 6 src-port", "set address", "set address trust",
                          "set address trust a 1.2.3.4/33", "set policy", "set policy id", "set policy name", "set policy from trust to", "unset policy id",
                          "get", "get policy id", "set console page", "set interface", "set interface trust ip"}},
    };
    // Each script gets a fresh device over ssh, so no password lines come before it.
    for (const auto& [kind, lines] : scripts) {
        auto device = MakeDevice(Options(kind));
        Terminal t(*device, Transport::Ssh);
        for (const std::string& line : lines) t.Type(line);
        // Only the session staying open is checked, not what each line printed.
        EXPECT_FALSE(t.Closed()) << KindName(kind);
    }
}

}  // namespace
}  // namespace devicesim::test
