/*
 * Tests the text tables and the formatting and parsing helpers used for access-list rules: the
 * protocol, ICMP and service tables, action and address-block text, port text in the program's own
 * notation and in device notation, protocol and ICMP names, picker choice lists, standard list
 * numbers and the full EntryText of a rule. Most parsers are checked as round trips, so every text
 * the formatters produce must read back as its value. Death tests pin the assertions on
 * out-of-range prefixes, null output pointers and zero buffers. The last test formats from several
 * threads at once to show that results do not share buffers.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/entries.h"
#include "model/aclentry.h"
#include "model/acltext.h"
#include "model/servicename.h"

using testing_entries::Make;
using testing_entries::Spec;

namespace {

std::string Lower(std::string s)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void V6(const char* text, uint8_t out[16])
{
    // ASSERT in a void helper returns only from the helper, so the calling test goes on after a
    // failure.
    ASSERT_EQ(inet_pton(AF_INET6, text, out), 1) << text;
}

std::string SystemNtop(const uint8_t address[16])
{
    // The C library's inet_ntop text is the reference form that the IPv6 comparisons use.
    char text[INET6_ADDRSTRLEN];
    EXPECT_NE(inet_ntop(AF_INET6, address, text, sizeof text), nullptr);
    return text;
}

// Sets the local time zone for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The previous TZ is saved so that the destructor can restore it, or unset it if there was
        // none.
        if (const char* old = std::getenv("TZ")) {
            mHadOld = true;
            mOld = old;
        }
        setenv("TZ", zone, 1);
        // tzset makes the C library reread TZ; without it, local-time conversions keep the old
        // zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (mHadOld)
            setenv("TZ", mOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool mHadOld = false;
    std::string mOld;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables

TEST(ProtocolTable, CoversEveryNumberInOrderWithTheDoubleNames)
{
    const auto table = ProtocolTable();
    // 262 rows cover 256 distinct numbers, because six numbers carry two names (256 + 6).
    ASSERT_EQ(table.size(), 262u);
    std::set<unsigned> numbers;
    for (size_t i = 0; i < table.size(); ++i) {
        numbers.insert(table[i].number);
        if (i > 0) {
            EXPECT_LE(table[i - 1].number, table[i].number) << i;
        }
        ASSERT_NE(table[i].name, nullptr);
        EXPECT_NE(table[i].name[0], '\0');
    }
    EXPECT_EQ(numbers.size(), 256u);

    // Numbers with two names, in their order.
    const struct { unsigned number; const char* first; const char* second; } doubles[] = {
        {4, "ipinip", "ipv4"}, {9, "igrp", "pigp"}, {51, "ahp", "ah"},
        {89, "ospf", "ospfigp"}, {94, "nos", "ipeip"}, {108, "ipcomp", "pcp"},
    };
    for (const auto& d : doubles) {
        std::vector<std::string> names;
        for (const auto& row : table)
            if (row.number == d.number)
                names.push_back(row.name);
        ASSERT_EQ(names.size(), 2u) << d.number;
        EXPECT_EQ(names[0], d.first);
        EXPECT_EQ(names[1], d.second);
    }
    // Unnamed numbers are named by their decimal text.
    for (unsigned n : {55u, 57u, 101u, 102u, 104u, 107u, 110u, 112u, 114u, 200u, 253u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(std::string(ProtocolText(n)), std::to_string(n));
    }
    EXPECT_EQ(table.front().number, 0u);
    // The table runs from number 0 to "raw", which is 255 per the ProtocolText cases.
    EXPECT_STREQ(table.back().name, "raw");
}

TEST(IcmpTables, RowCountsAndOrder)
{
    const auto v4 = IcmpTable(false);
    const auto v6 = IcmpTable(true);
    // The IPv4 table has 60 type/code rows, and the IPv6 table has 27.
    ASSERT_EQ(v4.size(), 60u);
    ASSERT_EQ(v6.size(), 27u);
    EXPECT_STREQ(v4[0].name, "echo-reply");
    EXPECT_STREQ(v4[2].name, "net-unreachable");
    EXPECT_EQ(v4[28].type, 9);
    EXPECT_EQ(v4[28].code, 16);
    EXPECT_STREQ(v4[59].name, "photouris-need-authorization");
    EXPECT_EQ(v4[59].code, 5);
    EXPECT_STREQ(v6[0].name, "Destination Unreachable");
    EXPECT_STREQ(v6[26].name, "Mobile Prefix Advertisement");
    EXPECT_EQ(v6[26].type, 147);
    // The IPv6 rows name types only, so every code is splat.
    for (const auto& row : v6)
        EXPECT_EQ(row.code, kICMPSplat) << row.name;
}

// Rows that other parts of the program name; within a port, in this order.
TEST(ServiceTable, Invariants)
{
    // 1024 rows sorted by port, running from 1 to 47557; port 0 has no row.
    ASSERT_EQ(kServiceTableSize, 1024u);
    EXPECT_EQ(kServiceTable[0].port, 1);
    EXPECT_EQ(kServiceTable[kServiceTableSize - 1].port, 47557);
    std::set<std::string> names;
    for (size_t i = 0; i < kServiceTableSize; ++i) {
        const ServiceRow& row = kServiceTable[i];
        SCOPED_TRACE(std::to_string(i) + " " + row.name);
        if (i > 0) {
            EXPECT_LE(kServiceTable[i - 1].port, row.port);
        }
        EXPECT_GE(row.port, 1);
        const std::string name = row.name;
        ASSERT_FALSE(name.empty());
        EXPECT_LT(name.size(), 64u);
        // A name must survive the port parser: no blanks, no "(", not a number.
        EXPECT_EQ(name.find_first_of(" \t()="), std::string::npos);
        EXPECT_NE(name.find_first_not_of("0123456789"), std::string::npos);
        // Names are unique regardless of case, because name lookup ignores case (see
        // LookupsAgreeWithATableWalk).
        EXPECT_TRUE(names.insert(Lower(name)).second) << "duplicate name";
    }
    // Words of the access-list syntax would be swallowed as port values by the importer.
    for (const char* word : {"any", "host", "eq", "lt", "gt", "range", "neq", "log", "established",
                             "interface", "permit", "deny", "remark"})
        EXPECT_EQ(names.count(word), 0u) << word;
}

TEST(ServiceTable, ListedRowsArePresentInOrder)
{
    // Where a port has several names, the listed first name must come first, since the number
    // lookup returns the first row.
    const std::vector<std::pair<unsigned, std::vector<const char*>>> listed = {
        {1, {"tcpmux"}}, {7, {"echo"}}, {9, {"discard"}}, {13, {"daytime"}}, {19, {"chargen"}},
        {20, {"ftp-data", "ftp-data-data"}}, {21, {"ftp"}}, {22, {"ssh"}}, {23, {"telnet"}},
        {25, {"smtp"}}, {37, {"time"}}, {42, {"nameserver"}}, {43, {"whois"}}, {49, {"tacacs"}},
        {53, {"dns", "domain"}}, {67, {"bootps"}}, {68, {"bootpc"}}, {69, {"tftp"}},
        {70, {"gopher"}}, {79, {"finger"}}, {80, {"http", "www"}}, {90, {"dnsix"}},
        {101, {"hostname"}}, {109, {"pop2"}}, {110, {"pop3"}}, {111, {"sunrpc"}}, {113, {"ident"}},
        {119, {"nntp"}}, {123, {"ntp"}}, {137, {"netbios-ns"}}, {138, {"netbios-dgm"}},
        {139, {"netbios-ss"}}, {143, {"imap", "imap4"}}, {161, {"snmp"}}, {162, {"snmptrap"}},
        {177, {"xdmcp"}}, {179, {"bgp"}}, {194, {"irc"}}, {389, {"ldap"}}, {434, {"mobile-ip"}},
        {443, {"https"}}, {496, {"pim-auto-rp"}}, {500, {"isakmp"}}, {512, {"exec", "biff"}},
        {513, {"login", "who"}}, {514, {"cmd", "syslog"}}, {515, {"lpd"}}, {517, {"talk"}},
        {520, {"rip"}}, {540, {"uucp"}}, {543, {"klogin"}}, {544, {"kshell"}},
    };
    for (const auto& [port, expected] : listed) {
        SCOPED_TRACE(port);
        std::vector<std::string> rows;
        for (size_t i = 0; i < kServiceTableSize; ++i)
            if (kServiceTable[i].port == port)
                rows.push_back(kServiceTable[i].name);
        // More rows than listed are allowed; only the listed ones must lead, in order.
        ASSERT_GE(rows.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(rows[k], expected[k]);
    }
}

TEST(ServiceTable, LookupsAgreeWithATableWalk)
{
    // By number: the first row of the port, as a walk in order finds it.
    size_t next = 0;   // the walk's stopping row moves forward with the port
    // The sweep runs past 65535 and includes 0; neither has a row, so both must yield nullptr.
    for (uint32_t port = 0; port <= 70000; ++port) {
        while (next < kServiceTableSize && kServiceTable[next].port < port)
            ++next;
        const char* walk =
            next < kServiceTableSize && kServiceTable[next].port == port ? kServiceTable[next].name : nullptr;
        const char* found = ServiceName(port);
        ASSERT_EQ(found, walk) << port;
    }
    // By name, in any case: the first equal row.
    for (size_t i = 0; i < kServiceTableSize; ++i) {
        std::string upper = kServiceTable[i].name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        uint32_t port = 0;
        ASSERT_TRUE(ServicePort(upper.c_str(), &port)) << upper;
        EXPECT_EQ(port, kServiceTable[i].port) << upper;
    }
    // Failed lookups must leave the result untouched, so it stays 12345.
    uint32_t port = 12345;
    EXPECT_FALSE(ServicePort("", &port));
    // A trailing blank is not trimmed, and null or overlong input just fails.
    EXPECT_FALSE(ServicePort("telnet ", &port));
    EXPECT_FALSE(ServicePort("a-name-much-longer-than-any-service-name-in-the-table-at-all", &port));
    EXPECT_FALSE(ServicePort(nullptr, &port));
    EXPECT_EQ(port, 12345u);
}

// ---------------------------------------------------------------------------------------------
// Actions and address blocks

TEST(ActionText, CodesAndUnknownValues)
{
    // Codes 0 to 3 have names; 4 and any larger value fall back to "Deny".
    EXPECT_STREQ(ActionText(0), "Permit");
    EXPECT_STREQ(ActionText(1), "Ratelimit");
    EXPECT_STREQ(ActionText(2), "Deny");
    EXPECT_STREQ(ActionText(3), "Except");
    EXPECT_STREQ(ActionText(4), "Deny");
    EXPECT_STREQ(ActionText(0xFFFFFFFF), "Deny");
}

TEST(AddressBlockText, IPv4Blocks)
{
    const struct { uint32_t ip; int prefix; const char* text; } cases[] = {
        {0, 96, "Any"},
        {0, 0, "Any"},
        {0, 40, "Any"},                    // below 96 counts as IPv4 any
        {0, 128, "0.0.0.0/32"},
        {0x0A000000, 96 + 8, "10.0.0.0/8"},
        {0xC0A80101, 128, "192.168.1.1/32"},
        {0xFFFFFFFF, 128, "255.255.255.255/32"},
        {0x80000000, 97, "128.0.0.0/1"},
    };
    for (const auto& c : cases) {
        uint8_t block[16];
        IPv4ToBlock(c.ip, block);
        EXPECT_EQ(AddressBlockText(block, c.prefix), c.text) << c.text;
    }
}

TEST(AddressBlockText, IPv6Blocks)
{
    const struct { const char* address; int prefix; const char* text; } cases[] = {
        {"2001:db8::", 32, "2001:db8::/32"},
        {"2001:db8::", 0, "Any"},
        {"fe80::1", 128, "fe80::1/128"},
        {"1:0:0:2:0:0:0:3", 128, "1:0:0:2::3/128"},          // longest run wins
        {"1:0:0:2:0:0:3:4", 128, "1::2:0:0:3:4/128"},        // first of equal runs
        {"1:0:2:3:4:5:6:7", 128, "1:0:2:3:4:5:6:7/128"},     // a single zero group stays
        {"1::", 16, "1::/16"},
        {"::ffff:10.1.2.3", 128, "::ffff:10.1.2.3/128"},
        {"::ffff:0:0", 96, "::ffff:0.0.0.0/96"},
        {"::1:0:0:0:1", 128, "::1:0:0:0:1/128"},
        {"0:0:0:0:0:fffe:102:304", 128, "::fffe:102:304/128"},
        {"abcd:ef01:2345:6789:abcd:ef01:2345:6789", 128, "abcd:ef01:2345:6789:abcd:ef01:2345:6789/128"},
    };
    for (const auto& c : cases) {
        uint8_t block[16];
        V6(c.address, block);
        EXPECT_EQ(AddressBlockText(block, c.prefix), c.text) << c.address;
    }
}

TEST(AddressBlockText, IPv6FormEqualsInetNtop)
{
    std::mt19937 rng(20240611);
    // Half the draws give a zero group, and one in eight gives ffff, so zero runs and
    // mapped-looking forms occur often.
    auto group = [&rng]() -> unsigned {
        switch (rng() % 8) {
        case 0: case 1: case 2: case 3: return 0;
        case 4: return 0xffff;
        case 5: return rng() % 16;
        default: return rng() & 0xffff;
        }
    };
    int checked = 0;
    for (int n = 0; n < 200000; ++n) {
        uint8_t block[16];
        for (int i = 0; i < 8; ++i) {
            const unsigned g = group();
            block[2 * i] = static_cast<uint8_t>(g >> 8);
            block[2 * i + 1] = static_cast<uint8_t>(g);
        }
        if (n % 5 == 0) {
            // The dotted-quad tail cases: first five zero groups, sixth ffff or anything.
            std::memset(block, 0, 10);
        }
        // Addresses that IsIPv4Form accepts are left out of the comparison with inet_ntop.
        if (IsIPv4Form(block))
            continue;
        ++checked;
        ASSERT_EQ(AddressBlockText(block, 128), SystemNtop(block) + "/128");
    }
    // At least 150000 of the 200000 draws must reach the comparison, so the skip cannot empty the
    // test.
    EXPECT_GT(checked, 150000);

    // Every address with one group set, and every pair of zero runs.
    for (int i = 0; i < 8; ++i) {
        for (unsigned value : {1u, 0xffffu, 0x1234u}) {
            uint8_t block[16] = {};
            block[2 * i] = static_cast<uint8_t>(value >> 8);
            block[2 * i + 1] = static_cast<uint8_t>(value);
            if (IsIPv4Form(block))
                continue;
            EXPECT_EQ(AddressBlockText(block, 128), SystemNtop(block) + "/128");
        }
    }
    // Bit i of the mask makes group i zero, and otherwise group i holds i + 1, so the 256 masks
    // place zero runs in every possible way.
    for (unsigned mask = 0; mask < 256; ++mask) {
        uint8_t block[16];
        for (int i = 0; i < 8; ++i) {
            block[2 * i] = 0;
            block[2 * i + 1] = (mask >> i) & 1 ? 0 : static_cast<uint8_t>(i + 1);
        }
        if (IsIPv4Form(block))
            continue;
        EXPECT_EQ(AddressBlockText(block, 128), SystemNtop(block) + "/128") << mask;
    }
}

TEST(AddressBlockTextDeathTest, PrefixBeyondTheFamily)
{
    uint8_t v4[16];
    IPv4ToBlock(0x0A000000, v4);
    // An IPv4 block's prefix is checked after subtracting 96, so 129 gives 33, which exceeds 32.
    EXPECT_DEATH(AddressBlockText(v4, 129), "maskbits <= 32");
    uint8_t v6[16];
    V6("2001:db8::", v6);
    EXPECT_DEATH(AddressBlockText(v6, 129), "maskbits <= 128");
}

// ---------------------------------------------------------------------------------------------
// Ports

TEST(PortText, NumbersAndNames)
{
    EXPECT_EQ(PortText(0), "0");
    EXPECT_EQ(PortText(65535), "65535");
    // A port with a table row shows its first name in brackets.
    EXPECT_EQ(PortText(23), "23(telnet)");
    EXPECT_EQ(PortText(53), "53(dns)");
    EXPECT_EQ(PortText(80), "80(http)");
    EXPECT_EQ(PortText(514), "514(cmd)");
    EXPECT_EQ(PortText(8080), "8080");
    EXPECT_EQ(PortText(47557), "47557(dbbrowse)");
    // Values above 65535 print as 65535.
    EXPECT_EQ(PortText(70000), "65535");
}

TEST(PortRangeString, OwnNotation)
{
    // Only protocols 6 and 17 have ports, and every other protocol prints "-". 0-1023 prints as
    // "<1024", 1024 up prints as ">1023", and the full range prints as "Any".
    const struct { uint8_t protocol; uint32_t low, high; const char* text; } cases[] = {
        {6, 0, 1023, "<1024"},
        {6, 1, 1023, "1-1023"},
        {6, 1024, 65535, ">1023"},
        {6, 0, 0, "0"},
        {6, 65535, 65535, "65535"},
        {6, 23, 23, "23(telnet)"},
        {17, 0, 65535, "Any"},
        {17, 53, 53, "53(dns)"},
        {17, 1, 65535, ">0"},
        {17, 0, 65534, "<65535"},
        {6, 80, 80000, ">79"},             // above 65535 counts as 65535
        {6, 70000, 70000, "65535"},
        {0, 23, 23, "-"},
        {1, 0, 65535, "-"},
        {47, 10, 20, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortRangeString(c.protocol, c.low, c.high), c.text) << c.text;
}

TEST(PortOperatorText, DeviceNotation)
{
    // The full range 0-65535 gives an empty string. A high end above 65535 counts as the top, so
    // 100 to 4000000000 is "gt 99".
    const struct { uint32_t low, high; const char* text; } cases[] = {
        {0, 1023, "lt 1024"},
        {1024, 65535, "gt 1023"},
        {25, 25, "eq 25"},
        {10, 20, "range 10 20"},
        {0, 65535, ""},
        {0, 0, "eq 0"},
        {65535, 65535, "eq 65535"},
        {1, 65534, "range 1 65534"},
        {100, 4000000000u, "gt 99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortOperatorText(c.low, c.high), c.text) << c.text;
}

TEST(ParsePort, NumbersAndServiceNames)
{
    // Leading blanks and '=' signs are skipped, and trailing blanks after a number are allowed. A
    // number followed by "(" reads the digits before it, and an overlong number clamps to 65535.
    const struct { const char* text; bool ok; uint32_t port; } cases[] = {
        {" =www", true, 80},
        {"70000", true, 65535},
        {"0", true, 0},
        {"nosuchservice", false, 0},
        {"telnet", true, 23},
        {"TeLnEt", true, 23},
        {"23(telnet)", true, 23},          // the port text reads back
        {"= 443  ", true, 443},
        {"==\t8080", true, 8080},
        {"domain", true, 53},
        {"biff", true, 512},
        {"12a", false, 0},
        {"-5", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"telnet(23)", false, 0},          // a name is compared uncut
        {"99999999999999999999999999999999", true, 65535},
    };
    for (const auto& c : cases) {
        uint32_t port = 4242;
        // The result is checked only on success; it starts at 4242 so that a stray write would
        // show.
        EXPECT_EQ(ParsePort(c.text, &port), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(port, c.port) << '"' << c.text << '"';
        }
    }
    uint32_t port = 0;
    EXPECT_FALSE(ParsePort(nullptr, &port));
    // Every port text reads back as its number.
    for (uint32_t p = 0; p <= 65535; p += 7) {
        ASSERT_TRUE(ParsePort(PortText(p).c_str(), &port)) << p;
        ASSERT_EQ(port, p);
    }
}

TEST(ParsePortDeathTest, NullResult)
{
    // A null result pointer trips an assertion whose text mentions outPort.
    EXPECT_DEATH(ParsePort("80", nullptr), "outPort");
}

// ---------------------------------------------------------------------------------------------
// Protocols and ICMP

TEST(ProtocolText, SpecialNumbersAndFirstNames)
{
    // Where a number has two names, the first is returned. 37 and 39 both print "ddp", and 256 is
    // outside the table, so it prints an empty string.
    const struct { unsigned number; const char* text; } cases[] = {
        {0, "ip"}, {1, "icmp"}, {6, "tcp"}, {17, "udp"}, {58, "icmpv6"}, {4, "ipinip"},
        {51, "ahp"}, {89, "ospf"}, {108, "ipcomp"}, {47, "gre"}, {50, "esp"}, {88, "eigrp"},
        {103, "pim"}, {254, "divert"}, {255, "raw"}, {37, "ddp"}, {39, "ddp"}, {256, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ProtocolText(c.number), c.text) << c.number;
}

TEST(ParseProtocol, NumbersAndNames)
{
    // "300" clamps to 255. A trailing blank after a name fails, and names match regardless of
    // case.
    const struct { const char* text; unsigned number; } cases[] = {
        {"TCP", 6}, {"300", 255}, {"ah", 51}, {"foo", kNoSuchProtocol}, {"ip", 0},
        {" =udp", 17}, {"icmpv6", 58}, {"OSPFIGP", 89}, {"pcp", 108}, {"ddp", 37},
        {"47(gre)", 47}, {"0", 0}, {"55", 55}, {"", kNoSuchProtocol},
        {"tcp ", kNoSuchProtocol}, {"-1", kNoSuchProtocol},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProtocol(c.text), c.number) << '"' << c.text << '"';
    EXPECT_EQ(ParseProtocol(nullptr), kNoSuchProtocol);
    // Every protocol text reads back as its number, but 39 shares "ddp" with 37.
    for (unsigned n = 0; n <= 255; ++n)
        EXPECT_EQ(ParseProtocol(ProtocolText(n)), n == 39 ? 37u : n) << n;
}

TEST(IcmpText, NamesAndNumericForms)
{
    // 65535 in the type or code prints as "*". A type name needs a splat code, so "8/0" stays
    // numeric while 8 with splat is "echo".
    const struct { bool v6; uint16_t type, code; const char* text; } cases[] = {
        {false, 3, 1, "host-unreachable"},
        {false, 3, 99, "3/99"},
        {false, 65535, 65535, "*/*"},
        {false, 65535, 7, "*/7"},
        {false, 3, 65535, "unreachable"},
        {false, 42, 65535, "42/*"},
        {false, 8, 65535, "echo"},
        {false, 8, 0, "8/0"},
        {false, 9, 16, "router-advertisement-dnr-common"},
        {true, 128, 65535, "Echo Request"},
        {true, 128, 0, "128/0"},
        {true, 8, 65535, "8/*"},
        {true, 100, 65535, "Private experimentation"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IcmpText(c.v6, c.type, c.code), c.text) << c.text;
}

TEST(ParseIcmp, ExactNamesOnly)
{
    uint16_t type = 0, code = 0;
    EXPECT_TRUE(ParseIcmp(false, "*/*", &type, &code));
    EXPECT_EQ(type, kICMPSplat);
    EXPECT_EQ(code, kICMPSplat);
    EXPECT_TRUE(ParseIcmp(false, "host-unreachable", &type, &code));
    EXPECT_EQ(type, 3);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(ParseIcmp(true, "Echo Request", &type, &code));
    EXPECT_EQ(type, 128);
    EXPECT_EQ(code, kICMPSplat);
    EXPECT_TRUE(ParseIcmp(true, "Private experimentation", &type, &code));
    // Type 100 is the first of the two IPv6 rows that share this name.
    EXPECT_EQ(type, 100);   // the first of the two rows

    type = code = 1;
    EXPECT_FALSE(ParseIcmp(false, "Echo", &type, &code));       // case matters
    EXPECT_FALSE(ParseIcmp(true, "echo", &type, &code));        // not an ICMPv6 name
    EXPECT_FALSE(ParseIcmp(false, "3/1", &type, &code));
    EXPECT_FALSE(ParseIcmp(false, "", &type, &code));
    EXPECT_FALSE(ParseIcmp(false, nullptr, &type, &code));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(code, 1);

    // Every row's name reads back as its type and code (the first row of a repeated name).
    for (bool v6 : {false, true}) {
        for (const IcmpRow& row : IcmpTable(v6)) {
            ASSERT_TRUE(ParseIcmp(v6, row.name, &type, &code)) << row.name;
            EXPECT_STREQ(IcmpName(v6, type, code), row.name);
        }
    }
    EXPECT_EQ(IcmpName(false, 3, 99), nullptr);
    // A splat code finds the type's row, but code 0 on type 0 has no row of its own.
    EXPECT_STREQ(IcmpName(false, 0, kICMPSplat), "echo-reply");
    EXPECT_EQ(IcmpName(false, 0, 0), nullptr);
}

TEST(Choices, ProtocolAndIcmpLists)
{
    const auto protocols = ProtocolChoices();
    // 262 choices, as many as protocol rows. ip, tcp, udp and icmp lead, and none of 0, 6 or 17
    // repeats after them.
    ASSERT_EQ(protocols.size(), 262u);
    EXPECT_EQ(protocols[0].text, "ip");
    EXPECT_EQ(protocols[1].text, "tcp");
    EXPECT_EQ(protocols[2].text, "udp");
    EXPECT_EQ(protocols[2].value, 17u);
    EXPECT_EQ(protocols[3].text, "icmp");
    for (size_t i = 3; i < protocols.size(); ++i) {
        EXPECT_NE(protocols[i].value, 0u);
        EXPECT_NE(protocols[i].value, 6u);
        EXPECT_NE(protocols[i].value, 17u);
    }
    EXPECT_EQ(protocols[ChoiceIndex(protocols, 6)].text, "tcp");
    EXPECT_EQ(protocols[ChoiceIndex(protocols, 51)].text, "ahp");
    // ChoiceIndex returns the list size for a value that is absent.
    EXPECT_EQ(ChoiceIndex(protocols, 300), protocols.size());

    const auto messages = IcmpMessageChoices();
    // Message values pack type × 65536 + code. 62 = 60 IPv4 rows + "Any" (all ones) + "Other"
    // (65534 in both halves).
    ASSERT_EQ(messages.size(), 62u);
    EXPECT_EQ(messages[0].text, "Any");
    EXPECT_EQ(messages[0].value, 0xFFFFFFFFu);
    EXPECT_EQ(messages[1].text, "Other");
    EXPECT_EQ(messages[1].value, 65534u * 65536u + 65534u);
    EXPECT_EQ(messages[ChoiceIndex(messages, 3u * 65536u + 1u)].text, "host-unreachable");
    EXPECT_EQ(messages[ChoiceIndex(messages, 8u * 65536u + 65535u)].text, "echo");

    const auto types = IcmpTypeChoices();
    // "Any" plus one entry per type 0 to 255, named by the first name or by the number.
    ASSERT_EQ(types.size(), 257u);
    EXPECT_EQ(types[0].text, "Any");
    EXPECT_EQ(types[0].value, 65535u);
    EXPECT_EQ(types[1].text, "echo-reply");
    EXPECT_EQ(types[2].text, "1");
    EXPECT_EQ(types[4].text, "unreachable");
    EXPECT_EQ(types[256].text, "255");
    EXPECT_EQ(types[256].value, 255u);

    const auto codes = IcmpCodeChoices(3);
    // Index k holds code k - 1, so codes[17] is code 16, which has no name and prints as "16".
    ASSERT_EQ(codes.size(), 257u);
    EXPECT_EQ(codes[0].text, "Any");
    EXPECT_EQ(codes[1].text, "net-unreachable");
    EXPECT_EQ(codes[16].text, "precedence-unreachable");
    EXPECT_EQ(codes[17].text, "16");
    EXPECT_EQ(IcmpCodeChoices(42)[1].text, "0");
}

TEST(IsStandardListNumber, Ranges)
{
    // The standard ranges are 1-99 and 1300-1999. Leading zeros pass, a leading blank or a
    // non-digit fails, and an overlong number fails instead of clamping.
    const struct { const char* text; bool ok; } cases[] = {
        {"1", true}, {"99", true}, {"100", false}, {"0", false}, {"1299", false},
        {"1300", true}, {"1999", true}, {"2000", false}, {"", false}, {"12a", false},
        {" 12", false}, {"010", true}, {"100000000000000000000000000001", false}, {"inbound", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsStandardListNumber(c.text), c.ok) << '"' << c.text << '"';
    EXPECT_FALSE(IsStandardListNumber(nullptr));
}

// ---------------------------------------------------------------------------------------------
// Entry text

TEST(EntryText, TheWorkedExample)
{
    auto e = Make({.protocol = 6, .source = "10.0.0.0/8", .target = "192.168.1.1",
                   .sp1 = 1024, .sp2 = 65535, .tp1 = 23, .tp2 = 23, .established = true});
    e->SetNotes("web");
    // Source ports 1024-65535 print as "port>1023", the host prints as /32, and the note is
    // bracketed last.
    EXPECT_EQ(EntryText(*e),
              "Permit tcp 10.0.0.0/8 port>1023 to 192.168.1.1/32 port 23(telnet) established (web)");
    std::ostringstream out;
    out << *e;
    // Streaming an entry writes the same text as EntryText.
    EXPECT_EQ(out.str(), EntryText(*e));
}

TEST(EntryText, Forms)
{
    struct Case {
        Spec spec;
        const char* note;
        bool log, reflect, evaluate;
        const char* text;
    };
    const Case cases[] = {
        {{}, "", false, false, false, "Permit ip Any to Any"},
        {{.action = kActionDeny, .protocol = 17, .sp1 = 0, .sp2 = 1023, .tp1 = 10, .tp2 = 20},
         "", false, false, false, "Deny udp Any port<1024 to Any port 10-20"},
        {{.action = kActionExcept, .protocol = 6, .source = "10.1.0.0/16"},
         "", false, false, false, "--Except tcp 10.1.0.0/16 to Any"},
        {{.action = 9, .protocol = 47}, "", true, false, false, "Deny gre Any to Any log"},
        {{.protocol = 1, .icmpType = 3, .icmpCode = 1}, "", false, false, false,
         "Permit icmp Any to Any host-unreachable"},
        {{.protocol = 1}, "", false, false, false, "Permit icmp Any to Any */*"},
        {{.protocol = 17, .established = true}, "", false, true, false,
         "Permit udp Any to Any reflect"},       // established only prints for TCP
        {{.protocol = 6, .tp1 = 80, .tp2 = 80}, "mirror", true, true, false,
         "Permit tcp Any to Any port 80(http) log reflect (mirror)"},
        {{.protocol = 6, .tp1 = 80, .tp2 = 80}, "outbound-mirror", true, false, true,
         "Evaluate Reflect outbound-mirror"},
        {{.protocol = 0, .sp1 = 5, .sp2 = 5}, "", false, false, false,
         "Permit ip Any port - to Any"},         // ports on a portless protocol show as "-"
    };
    for (const Case& c : cases) {
        auto e = Make(c.spec);
        e->SetNotes(c.note);
        e->mLog = c.log;
        e->mReflect = c.reflect;
        e->mEvaluate = c.evaluate;
        EXPECT_EQ(EntryText(*e), c.text);
    }

    ACLEntry v6;
    v6.mProtocol = kProtoICMPv6;
    V6("2001:db8::", v6.mSourceAddress);
    v6.mSourceCIDR = 32;
    v6.mICMPType = 128;
    // An ICMPv6 type with the default code prints the IPv6 table name.
    EXPECT_EQ(EntryText(v6), "Permit icmpv6 2001:db8::/32 to Any Echo Request");
}

TEST(EntryText, ExpiryInLocalTime)
{
    ScopedTimeZone utc("UTC0");
    // 1230865440 is shown as month/day/year hour:minute in UTC.
    EXPECT_EQ(ExpiryText(1230865440), "01/02/2009 03:04");
    auto e = Make({.protocol = 6});
    e->mExpiration = 1230865440;
    e->SetNotes("temp");
    EXPECT_EQ(EntryText(*e), "Permit tcp Any to Any expires on 01/02/2009 03:04 (temp)");

    // In POSIX TZ syntax, "XXX-2" lies two hours east of UTC, so the same instant reads 05:04.
    ScopedTimeZone east("XXX-2");
    EXPECT_EQ(ExpiryText(1230865440), "01/02/2009 05:04");
}

TEST(EntryText, CutToTheBuffer)
{
    auto e = Make({.protocol = 6, .source = "10.0.0.0/8"});
    e->SetNotes(std::string(1000, 'n').c_str());
    const std::string full = EntryText(*e);
    // The 1000-character note is cut to 143 characters; the trailing 1 is the closing bracket.
    ASSERT_EQ(full.size(), std::string("Permit tcp 10.0.0.0/8 to Any (").size() + 143 + 1);

    for (size_t size : {size_t(1), size_t(2), size_t(10), full.size(), full.size() + 1,
                        size_t(1000)}) {
        // Eight '#' bytes past the declared size catch any write beyond it.
        std::vector<char> buffer(size + 8, '#');
        const size_t length = EntryText(*e, buffer.data(), size);
        // The text is cut to size - 1 characters, so a 1-byte buffer gets an empty string and a
        // return of 0.
        const size_t expected = std::min(full.size(), size - 1);
        EXPECT_EQ(length, expected) << size;
        EXPECT_EQ(std::string(buffer.data()), full.substr(0, expected)) << size;
        EXPECT_EQ(buffer[size], '#') << "wrote past the buffer, size " << size;
    }
}

TEST(EntryTextDeathTest, ZeroBuffer)
{
    ACLEntry e;
    char buffer[4];
    // A zero buffer size trips an assertion whose text mentions bufSize.
    EXPECT_DEATH(EntryText(e, buffer, 0), "bufSize");
}

TEST(EntryText, UnterminatedNoteStaysInsideTheField)
{
    ACLEntry e;
    // A notes field with no terminator prints exactly its full width and nothing after it.
    std::memset(e.mNotes, 'x', sizeof e.mNotes);
    const std::string text = EntryText(e);
    EXPECT_EQ(text, "Permit ip Any to Any (" + std::string(sizeof e.mNotes, 'x') + ")");
}

// Device workers format at the same time: results must not share buffers.
TEST(EntryText, ConcurrentFormattingIsIndependent)
{
    std::vector<std::unique_ptr<ACLEntry>> entries;
    std::vector<std::string> expected;
    std::mt19937 rng(7);
    for (int i = 0; i < 64; ++i) {
        auto e = testing_entries::RandomRule(rng);
        if (e->mProtocol == kProtoTCP)
            e->mTargetPort1 = e->mTargetPort2 = uint32_t(i);   // named and unnamed ports
        expected.push_back(EntryText(*e));
        entries.push_back(std::move(e));
    }
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // Thread t takes every second entry from t, so threads 0 and 2, and threads 1 and
                // 3, format the same entries at the same time.
                for (size_t i = t; i < entries.size(); i += 2) {
                    char buffer[1000];
                    EntryText(*entries[i], buffer, sizeof buffer);
                    uint32_t port = 0;
                    // Each pass also parses a service name and formats an ICMP name, so those
                    // lookups run concurrently too. Each thread counts into its own slot.
                    if (expected[i] != buffer || !ParsePort("www", &port) || port != 80 ||
                        IcmpText(false, 3, 3) != "port-unreachable")
                        ++mismatches[t];
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}
