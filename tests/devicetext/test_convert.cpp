// The configuration importer: which entries IOS and PIX lines give, the exact conversion-log
// records, the choice between the two dialects, named blocks, remarks and the list of names.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devicetext/convert.h"

using namespace std::string_literals;

namespace {

// Loads text into a string array and records a non-fatal failure if LoadFromText reports false.
// The array is returned either way, so a failed load shows up as a failed expectation rather than
// a stopped test.
cpStringArray Lines(std::string_view text)
{
    cpStringArray lines;
    EXPECT_TRUE(lines.LoadFromText(text));
    return lines;
}

std::string Block(const uint8_t address[16], int prefix)
{
    if (prefix == 0) return "none";
    char text[40];
    // The stored prefix counts all 128 bits, so 104 prints as /8 and 128 prints as /32.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u/%d", address[12], address[13], address[14], address[15],
                  prefix - 96);
    return text;
}

// A compact, test-owned description of every field the importer sets.
std::string Describe(const ACLEntry& e)
{
    // Any action other than permit or deny prints "action?", so an unexpected action fails the
    // string comparison instead of passing unnoticed.
    std::string text = e.mAction == kActionPermit ? "permit" : e.mAction == kActionDeny ? "deny" : "action?";
    text += " p" + std::to_string(e.mProtocol) + " " + Block(e.mSourceAddress, e.mSourceCIDR) + " " +
            std::to_string(e.mSourcePort1) + "-" + std::to_string(e.mSourcePort2) + " -> " +
            Block(e.mTargetAddress, e.mTargetCIDR) + " " + std::to_string(e.mTargetPort1) + "-" +
            std::to_string(e.mTargetPort2);
    // The ICMP part appears only when the type or the code differs from kICMPSplat. An unset half
    // prints the wildcard as a number, which the expected strings give as 65535: type 8 with any
    // code is "icmp 8/65535".
    if (e.mICMPType != kICMPSplat || e.mICMPCode != kICMPSplat)
        text += " icmp " + std::to_string(e.mICMPType) + "/" + std::to_string(e.mICMPCode);
    if (e.mTCPEstablished) text += " established";
    return text;
}

// Walks the singly linked list from mHead through mNext, giving one string per entry in list
// order, so expectations also check the order of entries.
std::vector<std::string> Describe(const ACLList& list)
{
    std::vector<std::string> out;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) out.push_back(Describe(*e));
    return out;
}

// Result of a whole import: the converted list, and a log that stays empty when the conversion
// produced no records.
struct Imported {
    ACLList list;
    std::optional<std::string> log;
};

// Runs the full importer, which tries both dialects and keeps one, and expects it to report
// success. The name picks which list in the text is converted.
Imported Import(std::string_view text, const char* name)
{
    Imported result;
    const cpStringArray lines = Lines(text);
    EXPECT_TRUE(ConvertAccessListLines(lines, name, result.list, &result.log));
    return result;
}

// The message part of every record of one attempt.
std::vector<std::string> Messages(const Convert& attempt)
{
    std::vector<std::string> out;
    for (const std::string& record : attempt.Log()) {
        // This relies on the record ending in those two characters, as every record these tests
        // produce does.
        const size_t end = record.size() - 2;   // the closing "\r\n"
        // Searching backwards from before the closing "\r\n" finds the break that opens the
        // message line, and adding 3 skips "\r\n\t". For "...any\r\n\tInvalid port value\r\n" the
        // result is "Invalid port value".
        const size_t start = record.rfind("\r\n\t", end - 1) + 3;
        out.push_back(record.substr(start, end - start));
    }
    return out;
}

// Parses the text in one dialect only (pix true for PIX, false for IOS), without the choice
// between dialects, so the counts and log of that single reading can be checked.
std::unique_ptr<Convert> Attempt(std::string_view text, const char* name, bool pix)
{
    auto attempt = std::make_unique<Convert>(pix);
    attempt->ParseList(Lines(text), name);
    return attempt;
}

// One input line, and the Describe text of the single entry it must give.
struct LineCase {
    const char* line;
    const char* want;
};

}  // namespace

// Each line is imported with no version line, so these cases show how the lines read without a PIX
// marker. The expected text spells out wildcard masks and port operators.
TEST(ConvertLines, IosLinesGiveTheirEntries)
{
    const LineCase cases[] = {
        {"access-list 10 permit 10.0.0.0 0.255.255.255", "permit p0 10.0.0.0/8 0-65535 -> none 0-65535"},
        {"access-list 10 deny   any log", "deny p0 0.0.0.0/0 0-65535 -> none 0-65535"},
        {"access-list 10 permit host 192.168.1.1", "permit p0 192.168.1.1/32 0-65535 -> none 0-65535"},
        {"access-list 10 permit 10.1.1.1", "permit p0 10.1.1.1/32 0-65535 -> none 0-65535"},
        {"access-list 10 permit 10.1.1.1 log", "permit p0 10.1.1.1/32 0-65535 -> none 0-65535"},
        {"access-list 10 permit 10.1.1.7 0.0.0.3", "permit p0 10.1.1.4/30 0-65535 -> none 0-65535"},
        {"access-list 101 permit tcp any host 10.1.1.1 gt 1023 established log",
         "permit p6 0.0.0.0/0 0-65535 -> 10.1.1.1/32 1024-65535 established"},
        {"access-list 101 permit icmp any any echo-reply", "permit p1 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535 icmp 0/65535"},
        {"access-list 101 permit icmp any any 3 4", "permit p1 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535 icmp 3/4"},
        {"access-list 101 permit icmp any any 8", "permit p1 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535 icmp 8/65535"},
        // Message names in any case: the program's own IOS export writes "Echo-reply".
        {"access-list 101 permit icmp any any Echo-reply", "permit p1 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535 icmp 0/65535"},
        {"access-list 101 permit icmp any any HOST-unreachable log",
         "permit p1 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535 icmp 3/1"},
        {"access-list 101 deny icmp any any", "deny p1 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"},
        {"access-list 101 deny udp 10.0.0.0 0.0.0.255 eq domain any range 1000 2000",
         "deny p17 10.0.0.0/24 53-53 -> 0.0.0.0/0 1000-2000"},
        {"access-list 101 permit tcp any lt 1024 any eq www", "permit p6 0.0.0.0/0 0-1023 -> 0.0.0.0/0 80-80"},
        {"access-list 101 permit tcp any > 1023 any = 25", "permit p6 0.0.0.0/0 1024-65535 -> 0.0.0.0/0 25-25"},
        {"access-list 101 permit tcp any any < 1", "permit p6 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-0"},
        {"access-list 101 permit udp any any gt 65534", "permit p17 0.0.0.0/0 0-65535 -> 0.0.0.0/0 65535-65535"},
        {"access-list 101 permit tcp any any 8080", "permit p6 0.0.0.0/0 0-65535 -> 0.0.0.0/0 8080-8080"},
        {"access-list 101 permit tcp any any eq dnsix", "permit p6 0.0.0.0/0 0-65535 -> 0.0.0.0/0 195-195"},
        {"access-list 101 permit tcp any any range telnet telnet", "permit p6 0.0.0.0/0 0-65535 -> 0.0.0.0/0 23-23"},
        {"access-list 101 permit tcp 192.168.10.0 0.0.0.255 192.168.20.0 0.0.0.255 eq telnet",
         "permit p6 192.168.10.0/24 0-65535 -> 192.168.20.0/24 23-23"},
        {"access-list 101 permit ip host 10.0.0.1 any log-input", "permit p0 10.0.0.1/32 0-65535 -> 0.0.0.0/0 0-65535"},
        {"access-list 101 permit ip 0.0.0.0 255.255.255.255 any log-output",
         "permit p0 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"},
        {"access-list 101 permit ip 10.0.0.12 0.0.0.255 10.9.9.9 0.0.0.0", "permit p0 10.0.0.0/24 0-65535 -> 10.9.9.9/32 0-65535"},
        {"access-list 101 permit 47 any any", "permit p47 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"},
        {"access-list 101 permit gre any any", "permit p47 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"},
        {"access-list 101 permit esp any any", "permit p50 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"},
        // Ports and ICMP words belong to their protocols only.
        {"access-list 101 permit ip any any", "permit p0 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"},
        // A word that is no address leaves the target as in a fresh entry.
        {"access-list 101 permit tcp any log", "permit p6 0.0.0.0/0 0-65535 -> none 0-65535"},
        {"ACCESS-LIST 101 PERMIT TCP ANY ANY EQ WWW ESTABLISHED", "permit p6 0.0.0.0/0 0-65535 -> 0.0.0.0/0 80-80 established"},
        {"access-list 101 \t deny\ttcp  any \t any  ", "deny p6 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string_view line = c.line;
        // The list name is the second word, between the first and second spaces: "access-list 101
        // \t deny" and "ACCESS-LIST 101 ..." both give "101".
        const size_t start = line.find(' ') + 1;
        const std::string name(line.substr(start, line.find(' ', start) - start));
        const Imported got = Import(std::string("hostname r1\n") + c.line + "\n", name.c_str());
        // The streamed text is evaluated only when the expectation fails, which is when a log
        // exists, so the dereference always has a value.
        EXPECT_FALSE(got.log.has_value()) << *got.log;
        EXPECT_EQ(Describe(got.list), std::vector<std::string>{c.want});
    }
}

// "neq" becomes the ranges on both sides of the port, so neq 22 gives two entries, 0-21 and
// 23-65535. At either end of the range one side is empty, so neq 0 and neq 65535 give one entry
// each. With neq on both ports the entries are every pairing, source ranges outer and target
// ranges inner.
TEST(ConvertLines, NeqIsHeldAsTheRangesAroundThePort)
{
    struct Case {
        const char* line;
        std::vector<std::string> want;
    } cases[] = {
        {"access-list 101 deny tcp any host 10.0.0.1 neq 22",
         {"deny p6 0.0.0.0/0 0-65535 -> 10.0.0.1/32 0-21", "deny p6 0.0.0.0/0 0-65535 -> 10.0.0.1/32 23-65535"}},
        {"access-list 101 permit udp any neq 0 any", {"permit p17 0.0.0.0/0 1-65535 -> 0.0.0.0/0 0-65535"}},
        {"access-list 101 permit udp any any neq 65535", {"permit p17 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65534"}},
        {"access-list 101 permit tcp any neq www any neq 25 established",
         {"permit p6 0.0.0.0/0 0-79 -> 0.0.0.0/0 0-24 established", "permit p6 0.0.0.0/0 0-79 -> 0.0.0.0/0 26-65535 established",
          "permit p6 0.0.0.0/0 81-65535 -> 0.0.0.0/0 0-24 established",
          "permit p6 0.0.0.0/0 81-65535 -> 0.0.0.0/0 26-65535 established"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Imported got = Import(std::string(c.line) + "\n", "101");
        EXPECT_FALSE(got.log.has_value()) << *got.log;
        EXPECT_EQ(Describe(got.list), c.want);
    }
    // Records after a split line count both of its entries.
    const auto ios = Attempt("access-list 101 permit udp any any neq 53\naccess-list 101 permit udp any any tos 1\n", "101", false);
    ASSERT_EQ(ios->Log().Count(), 1u);
    EXPECT_TRUE(std::string(ios->Log().Get(0)).starts_with("Processing Output Line Number: 3 "));
}

// "log" and "log-input" both set mLog on their entry, and a line without a log word leaves it
// false. A standard entry takes the flag too.
TEST(ConvertLines, LogOptionsSetTheLogFlag)
{
    const Imported got = Import(
        "access-list 101 permit tcp any any eq 80 log\n"
        "access-list 101 deny ip any any log-input\n"
        "access-list 101 permit udp any any\n",
        "101");
    ASSERT_EQ(got.list.Count(), 3u);
    EXPECT_TRUE(got.list.mHead->mLog);
    EXPECT_TRUE(got.list.mHead->mNext->mLog);
    EXPECT_FALSE(got.list.mHead->mNext->mNext->mLog);
    const Imported standard = Import("access-list 10 deny any log\n", "10");
    ASSERT_EQ(standard.list.Count(), 1u);
    EXPECT_TRUE(standard.list.mHead->mLog);
}

TEST(ConvertLines, PixLinesGiveTheirEntries)
{
    const LineCase cases[] = {
        {"access-list outside_in permit tcp any host 10.1.1.1 eq www",
         "permit p6 0.0.0.0/0 0-65535 -> 10.1.1.1/32 80-80"},
        {"access-list outside_in extended permit tcp any host 10.1.1.1 eq www",
         "permit p6 0.0.0.0/0 0-65535 -> 10.1.1.1/32 80-80"},
        {"access-list outside_in permit ip 10.0.0.0 255.0.0.0 192.168.1.0 255.255.255.0",
         "permit p0 10.0.0.0/8 0-65535 -> 192.168.1.0/24 0-65535"},
        {"access-list outside_in deny ip 10.0.0.12 255.255.255.0 any", "deny p0 10.0.0.0/24 0-65535 -> 0.0.0.0/0 0-65535"},
        {"access-list outside_in permit tcp interface outside any eq 22",
         "permit p6 0.0.0.0/0 0-65535 -> 0.0.0.0/0 22-22"},
        {"access-list outside_in permit udp any interface inside eq snmp",
         "permit p17 0.0.0.0/0 0-65535 -> 0.0.0.0/0 161-161"},
        {"access-list outside_in permit ip interface any", "permit p0 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"},
        {"access-list outside_in permit icmp any any unreachable", "permit p1 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535 icmp 3/65535"},
        {"access-list outside_in permit ip 0.0.0.0 0.0.0.0 any", "permit p0 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"},
        {"ACCESS-LIST OUTSIDE_IN EXTENDED DENY TCP ANY RANGE 1 1023 HOST 10.0.0.1",
         "deny p6 0.0.0.0/0 1-1023 -> 10.0.0.1/32 0-65535"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const Imported got = Import(std::string("PIX Version 6.3(4)\nhostname fw\n") + c.line + "\n", "outside_in");
        EXPECT_FALSE(got.log.has_value()) << *got.log;
        EXPECT_EQ(Describe(got.list), std::vector<std::string>{c.want});
    }
}

// pix picks the dialect, messages lists the message of every record in order, and entries is how
// many entries the attempt still made.
TEST(ConvertLines, FailuresLogTheirMessages)
{
    struct Case {
        bool pix;
        const char* line;
        std::vector<std::string> messages;
        size_t entries;
    };
    const Case cases[] = {
        // A number past the last port is refused, not read as the last port.
        {false, "access-list 101 permit tcp any any eq 70000", {"Invalid port value"}, 0},
        {false, "access-list 101 permit tcp any any range 1 65536", {"Invalid port value"}, 0},
        {false, "access-list 101 permit tcp any any 99999", {"Invalid port value"}, 0},
        {false, "access-list 101 permit tcp any any neq 123456789012345678901", {"Invalid port value"}, 0},
        {false, "access-list 101 permit tcp any any neq", {"Missing port value"}, 0},
        {false, "access-list 101 deny ip any any fragments", {"Cannot convert option: fragments"}, 0},
        {false, "access-list 101 permit udp any any established", {"Cannot convert option: established"}, 0},
        {false, "access-list 101 permit tcp any any eq 80 tos 5", {"Cannot convert option: tos"}, 0},
        {false, "access-list 101 permit ip 10.0.0.0 255.0.0.0 any",
         {"Netmask is not valid", "Warning: non-CIDR mask 255.0.0.0 treated as CIDR 8"}, 1},
        {true, "access-list 101 permit ip any 10.0.0.0 0.0.255.255",
         {"Netmask is not valid", "Warning: non-CIDR mask 0.0.255.255 treated as CIDR 16"}, 1},
        {false, "access-list 101 permit ip 10.0.0.0 0.255.0.255 any",
         {"Netmask is not valid", "Netmask is not valid", "Invalid mask: 0.255.0.255"}, 0},
        {false, "access-list 101 permit ip 10.0.0.0 foo any",
         {"Netmask is not in ipv4 dot notation", "Netmask is not in ipv4 dot notation", "Invalid mask: foo"}, 0},
        {false, "access-list 101 permit ip any 10.0.0.0", {"Invalid mask: "}, 0},
        {false, "access-list 101 permit ip host", {"Missing or invalid address field"}, 0},
        {false, "access-list 101 permit ip host 10.0.0.256 any", {"Invalid address: 10.0.0.256"}, 0},
        {false, "access-list 101 permit ip foo any", {"Missing or invalid address field"}, 0},
        {false, "access-list 101 permit ip any", {"Missing or invalid address field"}, 0},
        {false, "access-list 101 permit", {"Missing or invalid address field"}, 0},
        {false, "access-list 101 permit foo any any", {"Invalid protocol: foo"}, 0},
        {false, "access-list 101 permit host 10.0.0.256", {"Invalid protocol: host"}, 0},
        {false, "access-list 101 allow ip any any", {"Parsing allow: Expecting permit, deny, or remark"}, 0},
        {false, "access-list 101 permit tcp any any eq", {"Missing port value"}, 0},
        {false, "access-list 101 permit tcp any any eq nosuchservice", {"Invalid port value"}, 0},
        {false, "access-list 101 permit tcp any any lt 0", {"Invalid port value"}, 0},
        {false, "access-list 101 permit tcp any any gt 65535", {"Invalid port value"}, 0},
        {false, "access-list 101 permit tcp any any range 2000 1000", {"Invalid port value"}, 0},
        {false, "access-list 101 permit tcp any any range 1000", {"Missing port value"}, 0},
        {false, "access-list 101 permit tcp any any range x 1000", {"Invalid port value"}, 0},
        // An unknown ICMP name is left for the options.
        {false, "access-list 101 permit icmp any any echo-request", {"Cannot convert option: echo-request"}, 0},
        {false, "access-list 101 permit icmp any any 256", {"Cannot convert option: 256"}, 0},
        // "interface" is an address only in the PIX dialect.
        {false, "access-list 101 permit tcp interface outside any", {"Missing or invalid address field"}, 0},
        // A standard entry: the mask is a wildcard that must be contiguous.
        {false, "access-list 10 permit 10.0.0.0 255.0.0.0", {"Netmask is not valid", "Cannot convert option: 255.0.0.0"}, 0},
        {true, "access-list 10 permit 10.0.0.0 0.0.0.255", {"Netmask is not valid", "Cannot convert option: 0.0.0.255"}, 0},
        // A protocol word "any" is a protocol only inside a named extended list.
        {false, "access-list 101 permit any any any", {"Cannot convert option: any"}, 0},
        // Nothing after the name: no entry and nothing to report.
        {false, "access-list 101 ", {}, 0},
        {false, "access-list 101 \t ", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The trailing blank keeps "access-list 101 " from matching, so only lines of list 10 use
        // that name.
        const char* name = std::string_view(c.line).starts_with("access-list 10 ") ? "10" : "101";
        const auto attempt = Attempt(c.line, name, c.pix);
        EXPECT_EQ(Messages(*attempt), c.messages);
        EXPECT_EQ(attempt->Count(), c.entries);
        // Every message starting "Warning: " counts as a warning and every other message as an
        // error, so the two counts must add up to the number of records.
        int warnings = 0;
        for (const std::string& m : c.messages) warnings += m.starts_with("Warning: ");
        EXPECT_EQ(attempt->WarningCount(), warnings);
        EXPECT_EQ(attempt->ErrorCount(), int(c.messages.size()) - warnings);
    }
}

TEST(ConvertLog, RecordsHaveTheExactForm)
{
    const char* text =
        "hostname r1\n"
        "access-list 101 permit ip any any\n"
        "access-list 101 permit ip 10.0.0.0 255.0.0.0 any\n"
        "interface Ethernet0\n"
        "access-list 101 permit udp any any eq 70000\n";
    const auto ios = Attempt(text, "101", false);
    // The netmask line logs two records, an error then a warning, and the port line logs one
    // error.
    ASSERT_EQ(ios->Log().Count(), 3u);
    EXPECT_STREQ(ios->Log().Get(0),
                 "Processing Output Line Number: 2 -- Input Config File Line Number:  3\r\n"
                 "\taccess-list 101 permit ip 10.0.0.0 255.0.0.0 any\r\n"
                 "\tNetmask is not valid\r\n");
    EXPECT_STREQ(ios->Log().Get(1),
                 "Processing Output Line Number: 2 -- Input Config File Line Number:  3\r\n"
                 "\taccess-list 101 permit ip 10.0.0.0 255.0.0.0 any\r\n"
                 "\tWarning: non-CIDR mask 255.0.0.0 treated as CIDR 8\r\n");
    EXPECT_STREQ(ios->Log().Get(2),
                 "Processing Output Line Number: 3 -- Input Config File Line Number:  5\r\n"
                 "\taccess-list 101 permit udp any any eq 70000\r\n"
                 "\tInvalid port value\r\n");
    EXPECT_EQ(ios->ErrorCount(), 2);
    EXPECT_EQ(ios->WarningCount(), 1);
    EXPECT_EQ(ios->InputLineNumber(), 6u);   // the final line end starts an empty last line
    // Only two entries were made, because the failed port line took no output number.
    EXPECT_EQ(ios->OutputLineNumber(), 2u);
    // LogText with no argument joins the records in order, as with these three short records.
    EXPECT_EQ(ios->LogText(), std::string(ios->Log().Get(0)) + ios->Log().Get(1) + ios->Log().Get(2));
}

TEST(ConvertLog, NamedBlockRecordsShowTheUntrimmedLine)
{
    const auto ios = Attempt("ip access-list extended WEB\n  permit tcp any any eq 80 tos 5\n", "WEB", false);
    ASSERT_EQ(ios->Log().Count(), 1u);
    EXPECT_STREQ(ios->Log().Get(0),
                 "Processing Output Line Number: 1 -- Input Config File Line Number:  2\r\n"
                 "\t  permit tcp any any eq 80 tos 5\r\n"
                 "\tCannot convert option: tos\r\n");
}

// Each of the 300 lines fails on "tos" and logs a record, so the log grows past kConvertLogLimit.
// The importer hands back exactly its first kConvertLogLimit characters.
TEST(ConvertLog, LongLogIsCutToExactlyFifteenThousandCharacters)
{
    std::string text;
    for (int i = 0; i < 300; ++i) text += "access-list 101 permit udp any any tos " + std::to_string(i) + "\n";
    const cpStringArray lines = Lines(text);
    ACLList list;
    std::optional<std::string> log;
    ASSERT_TRUE(ConvertAccessListLines(lines, "101", list, &log));
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(log->size(), kConvertLogLimit);

    // A single IOS attempt over the same lines gives the whole log when passed npos, and the
    // importer's cut log must be a prefix of it. LogText(10) shows that the argument caps the
    // number of characters.
    Convert full(false);
    full.ParseList(lines, "101");
    const std::string whole = full.LogText(std::string::npos);
    ASSERT_GT(whole.size(), kConvertLogLimit);
    EXPECT_EQ(*log, whole.substr(0, kConvertLogLimit));
    EXPECT_EQ(full.LogText(10), whole.substr(0, 10));
}

// A clean conversion resets a log that held a value, and it replaces the two entries already in
// the destination rather than adding to them.
TEST(ConvertLog, CleanConversionGivesNoLogAndReplacesTheDestination)
{
    ACLList destination;
    destination.Append(std::make_unique<ACLEntry>());
    destination.Append(std::make_unique<ACLEntry>());
    std::optional<std::string> log = "stale";
    const cpStringArray lines = Lines("access-list 5 permit any\n");
    ASSERT_TRUE(ConvertAccessListLines(lines, "5", destination, &log));
    EXPECT_FALSE(log.has_value());
    EXPECT_EQ(Describe(destination), std::vector<std::string>{"permit p0 0.0.0.0/0 0-65535 -> none 0-65535"});

    // A list that is not there empties the destination.
    ASSERT_TRUE(ConvertAccessListLines(lines, "6", destination, nullptr));
    // The call above passes a null log and still succeeds, leaving the destination with no
    // entries.
    EXPECT_TRUE(destination.Empty());
}

TEST(ConvertDialect, PixVersionLineMeansPixOnly)
{
    // Clean in IOS, but the file says it is a PIX: only the PIX reading counts.
    const Imported got = Import("pix version 6.3(4)\naccess-list 101 permit ip 10.0.0.0 0.255.255.255 any\n", "101");
    EXPECT_EQ(Describe(got.list), std::vector<std::string>{"permit p0 10.0.0.0/8 0-65535 -> 0.0.0.0/0 0-65535"});
    ASSERT_TRUE(got.log.has_value());
    EXPECT_NE(got.log->find("\tNetmask is not valid\r\n"), std::string::npos);
    EXPECT_NE(got.log->find("\tWarning: non-CIDR mask 0.255.255.255 treated as CIDR 8\r\n"), std::string::npos);

    // The pattern covers the whole line.
    for (const char* notPix : {"PIX Version", " PIX Version 6.3", "! PIX Version 6.3", "ASA Version 8.0(4)"}) {
        SCOPED_TRACE(notPix);
        const Imported ios = Import(std::string(notPix) + "\naccess-list 101 permit ip 10.0.0.0 0.255.255.255 any\n", "101");
        EXPECT_FALSE(ios.log.has_value());
    }
}

// With no version line, IOS takes "extended" as the action and fails both lines, while PIX reads
// both cleanly. The choice between dialects therefore picks PIX and leaves no log.
TEST(ConvertDialect, ExtendedKeywordWithoutPixVersionFallsBackToPix)
{
    const char* text =
        "hostname asa\n"
        "access-list outside_in extended permit tcp any host 10.1.1.1 eq www\n"
        "access-list outside_in extended deny ip any any\n";
    const auto ios = Attempt(text, "outside_in", false);
    EXPECT_EQ(ios->Count(), 0u);
    EXPECT_EQ(Messages(*ios), (std::vector<std::string>{"Parsing extended: Expecting permit, deny, or remark",
                                                         "Parsing extended: Expecting permit, deny, or remark"}));
    const Imported got = Import(text, "outside_in");
    EXPECT_FALSE(got.log.has_value());
    EXPECT_EQ(Describe(got.list), (std::vector<std::string>{"permit p6 0.0.0.0/0 0-65535 -> 10.1.1.1/32 80-80",
                                                            "deny p0 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"}));
}

// The importer keeps the attempt with more entries, then the one with fewer errors, then fewer
// warnings, and IOS on a full tie. Traced: netmask alone is 1,1,1 against 1,0,0, so PIX wins on
// errors. Two iface lines plus standard give IOS 1 entry against PIX 2, so PIX wins on entries.
TEST(ConvertDialect, BetterAttemptWinsByEntriesThenErrorsThenWarnings)
{
    // Building blocks, with what each gives (entries, errors, warnings) in IOS / in PIX:
    const std::string netmask = "access-list acl permit ip 10.0.0.0 255.0.0.0 any\n";        // 1,1,1 / 1,0,0
    const std::string wildcard = "access-list acl permit ip 10.0.0.0 0.255.255.255 any\n";   // 1,0,0 / 1,1,1
    const std::string iface = "access-list acl permit tcp interface outside any eq 22\n";    // 0,1,0 / 1,0,0
    const std::string standard = "access-list acl permit 10.0.0.0 0.0.0.255\n";              // 1,0,0 / 0,2,0
    const std::string block = "ip access-list standard acl\n bogus\n";                      // 0,1,0 / 0,0,0
    struct Case {
        std::string text;
        int ios[3];
        int pix[3];
        bool pixWins;
    };
    // The fourth case ties at 2,4,0 and IOS is kept. The fifth differs only by one IOS warning, so
    // PIX wins. The sixth differs only by one PIX warning, so IOS wins.
    const Case cases[] = {
        {netmask, {1, 1, 1}, {1, 0, 0}, true},                                     // fewer errors
        {iface + standard, {1, 1, 0}, {1, 2, 0}, false},                           // fewer errors
        {iface + iface + standard, {1, 2, 0}, {2, 2, 0}, true},                    // more entries
        {standard + standard + iface + iface + block + block, {2, 4, 0}, {2, 4, 0}, false},   // tie
        {standard + standard + iface + iface + netmask + block, {3, 4, 1}, {3, 4, 0}, true},   // IOS more warnings
        {standard + standard + iface + iface + wildcard + block + block + block, {3, 5, 0}, {3, 5, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ios = Attempt(c.text, "acl", false);
        const auto pix = Attempt(c.text, "acl", true);
        // Asserting each attempt's counts first confirms that the building blocks add up as the
        // case states before the winner is checked.
        ASSERT_EQ((std::vector<int>{int(ios->Count()), ios->ErrorCount(), ios->WarningCount()}),
                  (std::vector<int>{c.ios[0], c.ios[1], c.ios[2]}));
        ASSERT_EQ((std::vector<int>{int(pix->Count()), pix->ErrorCount(), pix->WarningCount()}),
                  (std::vector<int>{c.pix[0], c.pix[1], c.pix[2]}));
        const Imported got = Import(c.text, "acl");
        // The importer's list and log must match the winner's exactly. A clean winner's LogText is
        // empty, which matches the absent log read as "".
        const Convert& winner = c.pixWins ? *pix : *ios;
        EXPECT_EQ(Describe(got.list), Describe(winner));
        EXPECT_EQ(got.log.value_or(""), winner.LogText());
    }
}

// A named block takes the indented lines after its header, and a blank-only line stays inside it.
// The unindented "interface" line ends the block, so the indented permit after it is not taken. A
// second header for the same name adds to the list, and an empty line ends that block, so the last
// permit is dropped.
TEST(ConvertNamedBlocks, BlockRunsUntilTheFirstUnindentedLine)
{
    const char* text =
        "ip access-list extended WEB\n"
        " permit tcp any any eq 80\n"
        "   \n"                                  // blanks only: still inside, nothing made
        "\tdeny ip any any log\n"
        "interface Ethernet0\n"
        " permit tcp any any eq 443\n"           // belongs to the interface
        "ip access-list extended WEB\n"
        " remark second part\n"
        " permit udp any any eq 53\n"
        "\n"                                     // an empty line ends the block
        " permit tcp any any eq 22\n";
    const Imported got = Import(text, "WEB");
    EXPECT_FALSE(got.log.has_value());
    EXPECT_EQ(Describe(got.list), (std::vector<std::string>{"permit p6 0.0.0.0/0 0-65535 -> 0.0.0.0/0 80-80",
                                                            "deny p0 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535",
                                                            "permit p17 0.0.0.0/0 0-65535 -> 0.0.0.0/0 53-53"}));
    // The remark in the second block notes the entry after it, which is the last one in the list.
    EXPECT_STREQ(got.list.mTail->mNotes, "second part");
}

// Keywords and the list name are compared ignoring case: the header says mgmt and the import asks
// for MGMT. The header must hold exactly the name, so a trailing blank or a longer name on either
// side gives an empty list.
TEST(ConvertNamedBlocks, HeadersMatchWholeLinesIgnoringCase)
{
    const Imported standard = Import("IP ACCESS-LIST STANDARD mgmt\n permit 10.0.0.0 0.0.0.255\n deny any\n", "MGMT");
    EXPECT_EQ(Describe(standard.list), (std::vector<std::string>{"permit p0 10.0.0.0/24 0-65535 -> none 0-65535",
                                                                 "deny p0 0.0.0.0/0 0-65535 -> none 0-65535"}));
    // A trailing blank or another list's header does not open the block.
    EXPECT_TRUE(Import("ip access-list extended WEB \n permit ip any any\n", "WEB").list.Empty());
    EXPECT_TRUE(Import("ip access-list extended WEB2\n permit ip any any\n", "WEB").list.Empty());
    EXPECT_TRUE(Import("ip access-list extended WEB\n permit ip any any\n", "WEB2").list.Empty());
}

TEST(ConvertNamedBlocks, AnyIsAProtocolOnceAnExtendedHeaderWasSeen)
{
    const Imported got = Import("ip access-list extended X\n permit any any any\n deny any host 10.0.0.1 any\n", "X");
    EXPECT_FALSE(got.log.has_value());
    EXPECT_EQ(Describe(got.list), (std::vector<std::string>{"permit p0 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535",
                                                            "deny p0 10.0.0.1/32 0-65535 -> 0.0.0.0/0 0-65535"}));
    // In a standard block "any" is the source address of a standard entry.
    const Imported standard = Import("ip access-list standard S\n permit any\n", "S");
    EXPECT_EQ(Describe(standard.list), std::vector<std::string>{"permit p0 0.0.0.0/0 0-65535 -> none 0-65535"});
}

// Names match whole, so list 10 takes none of the lines of list 101 or list 1.
TEST(ConvertLines, ListsAreKeptApartByTheirWholeName)
{
    const char* text =
        "access-list 10 permit host 10.0.0.10\n"
        "access-list 101 permit ip host 10.0.0.101 any\n"
        "access-list 1 permit host 10.0.0.1\n"
        "access-list 10 extended permit ip any any\n"   // IOS reads "extended" as the action
        "access-list 10 deny any\n";
    const Imported ten = Import(text, "10");
    // IOS: 2 entries, 1 error; PIX: 3 entries, so PIX wins.
    EXPECT_EQ(Describe(ten.list), (std::vector<std::string>{"permit p0 10.0.0.10/32 0-65535 -> none 0-65535",
                                                            "permit p0 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535",
                                                            "deny p0 0.0.0.0/0 0-65535 -> none 0-65535"}));
    EXPECT_EQ(Describe(Import(text, "1").list), std::vector<std::string>{"permit p0 10.0.0.1/32 0-65535 -> none 0-65535"});
    EXPECT_EQ(Import(text, "101").list.Count(), 1u);
}

// A remark notes every later entry until the next remark. Leading blanks are dropped, and the tab
// and control byte in the third remark each become a space. An empty remark clears the note.
TEST(ConvertRemarks, RemarkNotesTheEntriesAfterIt)
{
    const char* text =
        "access-list 10 permit host 10.0.0.1\n"
        "access-list 10 remark Web servers\n"
        "access-list 10 permit host 10.0.0.2\n"
        "access-list 10 permit host 10.0.0.3\n"
        "access-list 10 remark END\n"               // ends nothing: the note stays
        "access-list 10 permit host 10.0.0.4\n"
        "access-list 10 remark   Mail\tgroup\x01!\n"
        "access-list 10 permit host 10.0.0.5\n"
        "access-list 10 remark\n"                     // an empty remark is a remark too
        "access-list 10 permit host 10.0.0.6\n";
    const Imported got = Import(text, "10");
    EXPECT_FALSE(got.log.has_value());
    std::vector<std::string> notes;
    for (const ACLEntry* e = got.list.mHead; e; e = e->mNext) notes.emplace_back(e->mNotes);
    EXPECT_EQ(notes, (std::vector<std::string>{"", "Web servers", "Web servers", "Web servers", "Mail group !", ""}));
}

// A 400-character remark is cut to kMaxNoteLength characters when stored in the note.
TEST(ConvertRemarks, LongRemarkIsCutToTheNoteField)
{
    const std::string remark(400, 'r');
    const Imported got = Import("access-list 10 remark " + remark + "\naccess-list 10 permit any\n", "10");
    ASSERT_EQ(got.list.Count(), 1u);
    EXPECT_EQ(std::string(got.list.mHead->mNotes), remark.substr(0, kMaxNoteLength));
}

TEST(ConvertLines, EntryTextOnItsOwn)
{
    Convert rule(false);
    EXPECT_TRUE(rule.ConvertEntryText("permit tcp any host 10.1.1.1 eq 80"));
    EXPECT_FALSE(rule.ConvertEntryText("permit tcp any any eq 80000"));
    EXPECT_EQ(Describe(rule), std::vector<std::string>{"permit p6 0.0.0.0/0 0-65535 -> 10.1.1.1/32 80-80"});
    ASSERT_EQ(rule.Log().Count(), 1u);
    EXPECT_STREQ(rule.Log().Get(0),
                 "Processing Output Line Number: 2 -- Input Config File Line Number:  2\r\n"
                 "\tpermit tcp any any eq 80000\r\n"
                 "\tInvalid port value\r\n");
}

TEST(ConvertLines, TextEndsAtItsFirstNulLikeAConfigurationLine)
{
    using namespace std::string_view_literals;
    Convert ios(false);
    EXPECT_FALSE(ios.ConvertEntryText("permit tcp\0 any any"sv));
    EXPECT_TRUE(ios.ConvertEntryText("permit tcp any any eq www\0 neq 80"sv));
    EXPECT_FALSE(ios.ConvertEntryText("permit tcp any any \xff\xfe"sv));
    EXPECT_EQ(Describe(ios), std::vector<std::string>{"permit p6 0.0.0.0/0 0-65535 -> 0.0.0.0/0 80-80"});
    ASSERT_EQ(ios.Log().Count(), 2u);
    EXPECT_STREQ(ios.Log().Get(0),
                 "Processing Output Line Number: 1 -- Input Config File Line Number:  1\r\n"
                 "\tpermit tcp\r\n"
                 "\tMissing or invalid address field\r\n");
    EXPECT_EQ(Messages(ios)[1], "Cannot convert option: \xff\xfe");
}

// SplitConfigurationText must return the same lines as LoadFromText, each cut at its first NUL.
// The fixed texts mix lone \r, lone \n, \r\n and NULs.
TEST(ConvertLines, FileTextSplitsLikeTheStringArray)
{
    // The file path splits the text itself; it must give the lines LoadFromText gives.
    const std::string texts[] = {
        "",
        "a",
        "a\n",
        "a\r\nb\rc\nd",
        "\r\r\n\n\r",
        "x\r\r\ny\n\rz\r",
        "one\0two\nthree\r\0\nfour"s,
    };
    std::vector<std::string> cases(std::begin(texts), std::end(texts));
    // A fixed seed keeps the 3000 random texts the same on every run. Each has 0 to 11 characters
    // drawn from a, \r, \n and the literal's explicit NUL.
    std::mt19937 rng(5);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (size_t n = rng() % 12; n > 0; --n) text += "a\r\n\0"[rng() % 4];
        cases.push_back(text);
    }
    for (const std::string& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        const cpStringArray items = Lines(text);
        std::vector<std::string> want;
        // find returns npos for a line without a NUL, and substr then keeps the whole line.
        for (const std::string& item : items) want.push_back(item.substr(0, item.find('\0')));
        const auto views = SplitConfigurationText(text);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), want);
    }
}

// Each test gets its own temporary directory, named from the run's random seed and the test name,
// and removes it afterwards.
class ConvertFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDir = std::filesystem::temp_directory_path() /
               ("ovex_convert_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    std::string Write(const char* name, std::string_view bytes)
    {
        const auto path = mDir / name;
        // Binary mode writes the bytes as given, so CR and LF line ends reach the importer
        // unchanged. The temporary stream closes at the end of the statement, so the file is
        // complete before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path mDir;
};

TEST_F(ConvertFiles, LineEndsAreUnifiedAndEveryLineCounts)
{
    const std::string path = Write("mixed.cfg",
                                   "version 12.2\r\n"
                                   "access-list 101 permit tcp any any eq 22\r"
                                   "access-list 101 permit tcp any any eq 65536\n"
                                   "\r\n"
                                   "access-list 101 deny ip any any\r\n");
    ACLList list;
    std::optional<std::string> log;
    ASSERT_TRUE(ConvertAccessListFile(path.c_str(), "101", list, &log));
    EXPECT_EQ(Describe(list), (std::vector<std::string>{"permit p6 0.0.0.0/0 0-65535 -> 0.0.0.0/0 22-22",
                                                        "deny p0 0.0.0.0/0 0-65535 -> 0.0.0.0/0 0-65535"}));
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(*log,
              "Processing Output Line Number: 2 -- Input Config File Line Number:  3\r\n"
              "\taccess-list 101 permit tcp any any eq 65536\r\n"
              "\tInvalid port value\r\n");
}

// A missing file makes ConvertAccessListFile return false and leave the list and log as they were.
// FindAccessListNames still returns true and clears the names it was given.
TEST_F(ConvertFiles, UnreadableFileChangesNothing)
{
    ACLList list;
    list.Append(std::make_unique<ACLEntry>());
    std::optional<std::string> log = "kept";
    const std::string missing = (mDir / "missing.cfg").string();
    EXPECT_FALSE(ConvertAccessListFile(missing.c_str(), "101", list, &log));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(log, "kept");

    cpStringArray names;
    names.Append("stale");
    EXPECT_TRUE(FindAccessListNames(missing.c_str(), names));
    EXPECT_EQ(names.Count(), 0u);
}

// Names come in order of first appearance, each once. A header with blanks around it and
// upper-case keywords gives "Web Servers" with its inner blank kept. Lines starting "no" or
// "ipv6", "Access-List 7", the double-blank "8", a bare keyword and a header with no name give
// nothing. "web" and "Web" stay two names.
TEST_F(ConvertFiles, NamesInOrderOfFirstAppearance)
{
    const std::string path = Write("names.cfg",
                                   "hostname r1\r\n"
                                   "access-list 10 permit any\r\n"
                                   "no access-list 115\r\n"
                                   "access-list 101 permit ip any any\r\n"
                                   "access-list 10 deny any\r\n"
                                   "  IP ACCESS-LIST EXTENDED Web Servers  \r\n"
                                   "ip access-list standard 10\r\n"
                                   "ipv6 access-list v6only\r\n"
                                   "Access-List 7 permit any\r\n"
                                   "access-list\r\n"
                                   "access-list  8 permit any\r\n"
                                   "\taccess-list web permit any\r\n"
                                   "access-list Web permit any\r\n"
                                   "access-list outside_in extended permit ip any any\r\n"
                                   "access-list dynamic-extended\r\n"
                                   "ip access-list extended \r\n");
    cpStringArray names;
    ASSERT_TRUE(FindAccessListNames(path.c_str(), names));
    const std::vector<std::string> got(names.begin(), names.end());
    EXPECT_EQ(got, (std::vector<std::string>{"10", "101", "Web Servers", "web", "Web", "outside_in",
                                             "dynamic-extended"}));
}
