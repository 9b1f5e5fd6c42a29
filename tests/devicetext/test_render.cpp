/*
 * Checks the device-text renderers that turn an ACLList into command lines for Cisco
 * named-extended and numbered-standard lists, PIX, NetScreen and Juniper. Each test builds a list
 * with ListOf from Row specs, renders it into a Lines vector and compares the exact lines. The
 * renderers add to the vector they are given, and a null list returns true and adds nothing.
 * Further cases check that notes cannot start commands, that references and excepts are expanded
 * without changing the list, and that the NetScreen and Juniper renderers report what they cannot
 * express through an optional losses vector.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/entries.h"
#include "devicetext/render.h"
#include "model/acllist.h"
#include "model/acltext.h"

using testing_entries::Make;
using testing_entries::Spec;
using Lines = std::vector<std::string>;

namespace {

// An entry built from its fields, then adjusted.
struct Row {
    // Fields handed to Make, in order action, protocol, source, destination, source ports,
    // destination ports, ICMP type and code, then the established flag, as the expected lines
    // show.
    Spec spec;
    // Left null when the entry is used as Make built it; otherwise run on the new entry before it
    // joins the list, so flags and notes set here are what the renderer sees.
    std::function<void(ACLEntry&)> adjust = nullptr;
};

// Entries are appended in row order, and that order is what the renderers number by (acl_N, the
// NetScreen numbered names, "Entry N" in losses).
std::unique_ptr<ACLList> ListOf(const std::vector<Row>& rows)
{
    auto list = std::make_unique<ACLList>();
    for (const auto& row : rows) {
        // Make gives an entry that is moved into the list, which then owns it.
        auto e = Make(row.spec);
        if (row.adjust) row.adjust(*e);
        list->Append(std::move(e));
    }
    return list;
}

// The text is captured by value, so the lambda stays valid after Note returns and after the Row
// that stores it is copied.
auto Note(std::string text)
{
    return [text](ACLEntry& e) { e.SetNotes(text.c_str()); };
}

// An IPv6 source block, which the IPv4 devices cannot express.
void MakeIPv6(ACLEntry& e)
{
    // Sixteen bytes with a prefix length of 128 make a full-length IPv6 source, used to show
    // entries that the IPv4 renderers drop.
    const uint8_t block[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    e.SetSource(block, 128);
}

// EXPECT_TRUE rather than ASSERT_TRUE, so a false return is recorded but the lines produced are
// still returned and compared.
Lines Cisco(const std::vector<Row>& rows, const char* name)
{
    Lines out;
    auto list = ListOf(rows);
    EXPECT_TRUE(RenderCiscoAccessList(out, list.get(), name));
    return out;
}

// The PixEntries expectations rely on this default name.
Lines Pix(const std::vector<Row>& rows, const char* name = "outside_in")
{
    Lines out;
    auto list = ListOf(rows);
    EXPECT_TRUE(RenderPixAccessList(out, list.get(), name));
    return out;
}

// Juniper output takes no list name; terms are named from their position instead.
Lines Junos(const std::vector<Row>& rows)
{
    Lines out;
    auto list = ListOf(rows);
    EXPECT_TRUE(RenderJuniperTerms(out, list.get()));
    return out;
}

}  // namespace

TEST(Render, PortRangeText)
{
    // Traced from the cases: 0-65535 gives empty text; a single port gives "eq", and it is checked
    // first, so 0-0 is "eq 0" and not "lt 1"; a range starting at 0 gives "lt high+1" (0-1023 is
    // "lt 1024"); a range ending at 65535 gives "gt low-1" (1-65535 is "gt 0"); anything else is
    // "range low high".
    struct Case {
        uint32_t low, high;
        const char* text;
    } cases[] = {
        {80, 80, "eq 80"},     {0, 1023, "lt 1024"},          {1024, 65535, "gt 1023"}, {0, 0, "eq 0"},
        {0, 65535, ""},        {10, 20, "range 10 20"},       {65535, 65535, "eq 65535"},
        {1, 65535, "gt 0"},    {0, 65534, "lt 65535"},
    };
    for (const auto& c : cases) EXPECT_EQ(PortRangeText(c.low, c.high), c.text) << c.low << "-" << c.high;
}

TEST(Render, StandardListNumbers)
{
    // Only 1-99 and 1300-1999 count as standard, and only as plain digits: a leading space, a
    // letter suffix or an empty string are refused.
    for (const char* yes : {"1", "10", "99", "1300", "1999"}) EXPECT_TRUE(IsStandardListNumber(yes)) << yes;
    for (const char* no : {"", "0", "100", "101", "1299", "2000", "10a", " 10", "outside_in"})
        EXPECT_FALSE(IsStandardListNumber(no)) << no;
}

// Each extended-list entry alone, with the line (or lines) it gives in a named list.
TEST(Render, CiscoExtendedEntries)
{
    struct Case {
        Row row;
        Lines lines;
    } cases[] = {
        {{{kActionPermit, 6, "any", "10.1.1.0/24", 0, 65535, 80, 80}}, {" permit tcp any 10.1.1.0 0.0.0.255 eq 80"}},
        {{{kActionPermit, 0}}, {" permit IP any any"}},
        {{{kActionDeny, 17, "192.168.1.1", "10.0.0.0/8", 1024, 65535, 0, 1023}},
         {" deny udp 192.168.1.1 0.0.0.0 gt 1023 10.0.0.0 0.255.255.255 lt 1024"}},
        {{{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 0}}, {" permit icmp any any Echo-reply"}},
        {{{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 3, 1}}, {" permit icmp any any 3 1"}},
        {{{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 8}}, {" permit icmp any any 8"}},
        {{{kActionPermit, 47, "10.0.0.0/8"}}, {" permit 47 10.0.0.0 0.255.255.255 any"}},
        // Ports mean nothing outside TCP and UDP, and a router refuses them there.
        {{{kActionDeny, 47, "any", "any", 1024, 65535, 80, 80}}, {" deny 47 any any"}},
        {{{kActionPermit, 1, "any", "any", 0, 1023, 80, 80, 8}}, {" permit icmp any any 8"}},
        {{{kActionPermit, 6, "any", "any", 0, 65535, 0, 65535, kICMPSplat, kICMPSplat, true},
          [](ACLEntry& e) { e.mLog = true; }},
         {" permit tcp any any established"}},
        {{{kActionDeny, 6}, [](ACLEntry& e) { e.mLog = true; }}, {" deny tcp any any log"}},
        {{{kActionPermit, 6}, [](ACLEntry& e) { e.mReflect = true, e.SetNotes("mirror"); }},
         {" remark mirror", " permit tcp any any reflect mirror"}},
        {{{kActionPermit, 6}, [](ACLEntry& e) { e.mEvaluate = true, e.SetNotes("mirror"); }}, {"evaluate mirror"}},
        {{{kActionPermit, 0}, Note("one\ntwo\nthree")}, {" remark one", " remark two", " remark three", " permit IP any any"}},
        {{{kActionPermit, 0}, Note(std::string(150, 'r'))},
         {" remark " + std::string(100, 'r'), " permit IP any any"}},
        // A rate-limited packet is let through, as the driver and PIX write it.
        {{{kActionRatelimit, 0}, Note("slow")}, {" remark slow", " permit IP any any"}},
        // A prefix length of 0 is any, as IPv4 any.
        {{{kActionPermit, 6}, [](ACLEntry& e) { e.SetSourceIPv4(0, -96); }}, {" permit tcp any any"}},
        // Windows line ends and control characters never reach the device's command line.
        {{{kActionPermit, 0}, Note("web\r\nmail\tbox\n\nend\n")},
         {" remark web", " remark mail box", " remark end", " permit IP any any"}},
        // What an IPv4 device cannot hold gives nothing.
        {{{kActionPermit, 6}, MakeIPv6}, {}},
        {{{kActionPermit, 58}}, {}},
        {{{kActionPermit, 6}, [](ACLEntry& e) { e.SetSourceIPv4(0, -60); }}, {}},
    };
    for (const auto& c : cases) {
        // The header comes first even when the entry itself gives no line, as in the IPv6,
        // protocol 58 and prefix -60 cases.
        Lines expected{"ip access-list extended 101"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        // The last expected line is streamed so that a failure shows which case it came from.
        EXPECT_EQ(Cisco({c.row}, "101"), expected) << (c.lines.empty() ? "" : c.lines.back());
    }
}

// A note is the operator's text: whatever it holds, it never becomes a command of its own.
TEST(Render, NotesCannotInjectCommands)
{
    // Holds a newline, a carriage return and DEL, each of which could end a device command line
    // and start another.
    const std::string attack = "mirror\nno ip routing\rinterface Null0\x7f";
    // Pointers to members, so one loop sets each flag in turn with e.*flag.
    for (auto flag : {&ACLEntry::mEvaluate, &ACLEntry::mReflect, &ACLEntry::mTCPEstablished}) {
        // The lambda captures flag and attack by reference; it runs inside Cisco, during this
        // iteration, so both are still alive.
        const Lines lines = Cisco({{{kActionPermit, 6}, [&](ACLEntry& e) { e.*flag = true, e.SetNotes(attack.c_str()); }}},
                                  "EDGE");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "ip access-list extended EDGE");
        for (size_t i = 1; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            // The cast keeps bytes of 0x80 and above from reading as negative and being counted as
            // control characters.
            for (char c : lines[i]) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
            // Every line is a remark, a rule or the evaluate line, each with the note inside it.
            EXPECT_TRUE(lines[i].starts_with(" remark ") || lines[i].starts_with(" permit ") ||
                        lines[i].starts_with("evaluate "));
        }
    }
    // Traced: in the evaluate line the newline became a space, the carriage return was dropped and
    // DEL became a space, so the whole note sits on one line after "evaluate".
    EXPECT_EQ(Cisco({{{kActionPermit, 6}, [&](ACLEntry& e) { e.mEvaluate = true, e.SetNotes(attack.c_str()); }}}, "E"),
              (Lines{"ip access-list extended E", "evaluate mirror no ip routinginterface Null0 "}));
    // With reflect, each note line becomes its own remark, while the reflect name joins the lines
    // with a space.
    EXPECT_EQ(Cisco({{{kActionPermit, 6}, [&](ACLEntry& e) { e.mReflect = true, e.SetNotes("a\nb"); }}}, "E"),
              (Lines{"ip access-list extended E", " remark a", " remark b", " permit tcp any any reflect a b"}));
}

TEST(Render, CiscoStandardList)
{
    const Lines lines = Cisco({{{kActionPermit, 0, "10.1.1.0/24"}, Note("web")},
                               {{kActionDeny, 6, "any", "10.0.0.0/8", 0, 65535, 80, 80}},
                               {{kActionPermit, 0, "192.168.1.1"}, [](ACLEntry& e) { e.mEvaluate = true; }}},
                              "10");
    const Lines expected{
        "access-list 10 remark web",
        "access-list 10 permit  10.1.1.0 0.0.0.255",
        "access-list 10 deny  any",
        "access-list 10 permit  192.168.1.1 0.0.0.0",
    };
    EXPECT_EQ(lines, expected);
}

TEST(Render, CiscoListsAppendToOneOutput)
{
    // Lines already in the output stay in front of what the renderers add.
    Lines out{"! inbound"};
    auto in = ListOf({{{kActionPermit, 6}}});
    auto outbound = ListOf({{{kActionDeny, 0}}});
    ASSERT_TRUE(RenderCiscoAccessList(out, in.get(), "IN"));
    // "1300" is in the standard range, so this list is written in the standard form under the
    // extended one.
    ASSERT_TRUE(RenderCiscoAccessList(out, outbound.get(), "1300"));
    // A null list with a non-numeric name still returns true and adds nothing.
    ASSERT_TRUE(RenderCiscoAccessList(out, nullptr, "none"));
    const Lines expected{"! inbound", "ip access-list extended IN", " permit tcp any any", "access-list 1300 deny  any"};
    EXPECT_EQ(out, expected);
}

// Objects and excepts are expanded on a copy before rendering; the list keeps them.
TEST(Render, CiscoExpandsObjectsAndExcepts)
{
    // The except takes source ports 100-200 out of the first entry's 1-1000, leaving 1-99 and
    // 201-1000. The third entry's destination comes from network 3, one line per member. The
    // fourth entry stands for sublist 8, whose own permit replaces the deny.
    auto list = ListOf({{{kActionPermit, 6, "any", "any", 1, 1000}},
                        {{kActionExcept, 0, "any", "any", 100, 200}},
                        {{kActionDeny, 17}, [](ACLEntry& e) { e.mTargetNetworkRef = true, e.mTargetNetworkID = 3; }},
                        {{kActionDeny, 0}, [](ACLEntry& e) { e.mSublistRef = true, e.mSublistID = 8; }}});
    ACLList* net = list->FindNetwork(3, true);
    // A member's address is given as its source field, yet it fills the destination of the entry
    // that refers to network 3.
    net->Append(Make({kActionPermit, 0, "10.1.0.0/16"}));
    net->Append(Make({kActionPermit, 0, "10.2.0.0/16"}));
    list->FindSublist(8, true)->Append(Make({kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 8}));

    Lines out;
    ASSERT_TRUE(RenderCiscoAccessList(out, list.get(), "EXP"));
    const Lines expected{
        "ip access-list extended EXP",
        " permit tcp any range 1 99 any",
        " permit tcp any range 201 1000 any",
        " deny udp any 10.1.0.0 0.0.255.255",
        " deny udp any 10.2.0.0 0.0.255.255",
        " permit icmp any any 8",
    };
    EXPECT_EQ(out, expected);
    // Still four entries and one sublist member after rendering, so expansion worked on a copy and
    // left the list as it was.
    EXPECT_EQ(list->Count(), 4u);
    EXPECT_EQ(list->FindSublist(8)->Count(), 1u);
}

TEST(Render, PixEntries)
{
    struct Case {
        Row row;
        Lines lines;   // after the "no access-list" line
    } cases[] = {
        {{{kActionPermit, 6, "any", "10.1.1.0/24", 0, 65535, 80, 80}},
         {"access-list outside_in permit  tcp any  10.1.1.0 255.255.255.0 eq 80"}},
        {{{kActionPermit, 0}}, {"access-list outside_in permit  ip any  any "}},
        {{{kActionDeny, 17, "192.168.1.1", "any", 1024, 65535}, [](ACLEntry& e) { e.mLog = true; }},
         {"access-list outside_in deny  udp 192.168.1.1 255.255.255.255 gt 1023 any  log"}},
        {{{kActionRatelimit, 6}}, {"access-list outside_in permit  tcp any  any "}},
        {{{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 8}}, {"access-list outside_in permit  icmp any  any  8"}},
        {{{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 3, 1}}, {}},
        {{{kActionPermit, 1, "any", "any", 0, 1023, 80, 80, 8}}, {"access-list outside_in permit  icmp any  any  8"}},
        {{{kActionDeny, 47, "any", "any", 1024, 65535, 80, 80}}, {"access-list outside_in deny  47 any  any "}},
        {{{kActionPermit, 6, "any", "any", 0, 65535, 0, 65535, kICMPSplat, kICMPSplat, true}}, {"established tcp 0"}},
        {{{kActionDeny, 6, "any", "any", 0, 65535, 0, 65535, kICMPSplat, kICMPSplat, true}},
         {"access-list outside_in deny  tcp any  any "}},
        {{{kActionPermit, 6}, [](ACLEntry& e) { e.mReflect = true; }}, {}},
        {{{kActionPermit, 17}, [](ACLEntry& e) { e.mReflect = true, e.SetNotes("no remarks"); }},
         {"access-list outside_in permit  udp any  any "}},
        {{{kActionPermit, 6}, MakeIPv6}, {}},
        {{{kActionPermit, 58}}, {}},
    };
    for (const auto& c : cases) {
        // Every single-entry list starts with the "no access-list" line, even when its entry gives
        // nothing.
        Lines expected{"no access-list outside_in"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(Pix({c.row}), expected) << (c.lines.empty() ? "" : c.lines.back());
    }
}

TEST(Render, PixDropsReflexiveTcpEntries)
{
    // Both reflect and evaluate TCP entries give nothing, so only the third entry follows the "no
    // access-list" line.
    const Lines lines = Pix({{{kActionPermit, 6}, [](ACLEntry& e) { e.mReflect = true; }},
                             {{kActionPermit, 6}, [](ACLEntry& e) { e.mEvaluate = true; }},
                             {{kActionDeny, 0, "10.0.0.0/8"}}},
                            "acl_in");
    const Lines expected{"no access-list acl_in", "access-list acl_in deny  ip 10.0.0.0 255.0.0.0  any "};
    EXPECT_EQ(lines, expected);

    Lines none;
    // Unlike a non-empty list, a null list does not get the "no access-list" line.
    ASSERT_TRUE(RenderPixAccessList(none, nullptr, "acl_in"));
    EXPECT_TRUE(none.empty());
}

TEST(Render, NetscreenPolicies)
{
    // With true the policies go from untrust to trust, with false the reverse. Source addresses
    // are set in the from-zone and destinations in the to-zone; "any" gives no address line.
    // Services are numbered by entry, so the IPv6 entry still uses up number 2, while addresses
    // have their own counter.
    auto list = ListOf({{{kActionPermit, 6, "192.168.1.0/24", "any", 0, 65535, 80, 80}},
                        {{kActionPermit, 6}, MakeIPv6},
                        {{kActionDeny, 17, "10.0.0.0/8", "172.16.1.1", 0, 65535, 53, 53}},
                        {{kActionExcept, 0, "10.1.0.0/16"}},
                        {{kActionRatelimit, 0}}});
    Lines in;
    ASSERT_TRUE(RenderNetscreenAccessList(in, list.get(), true));
    const Lines expectedIn{
        "set service ovex_0001 protocol 6 src-port 0-65535 dst-port 80-80",
        "set address untrust ovex_0001 192.168.1.0/24",
        "set policy from untrust to trust ovex_0001 any ovex_0001 permit count",
        // The IPv6 entry is number 2 and gives nothing; the except entry is applied to the deny.
        "set service ovex_0003 protocol 17 src-port 0-65535 dst-port 53-53",
        "set address untrust ovex_0002 10.128.0.0/9",
        "set address trust ovex_0003 172.16.1.1/32",
        "set policy from untrust to trust ovex_0002 ovex_0003 ovex_0003 deny count",
        "set service ovex_0004 protocol 17 src-port 0-65535 dst-port 53-53",
    };
    // Only the first lines are pinned, because the rest of the split output is not listed here.
    ASSERT_GE(in.size(), expectedIn.size());
    // The size is cast to long for the iterator arithmetic.
    EXPECT_EQ(Lines(in.begin(), in.begin() + long(expectedIn.size())), expectedIn);

    // Without the except, numbering follows the entries one to one.
    auto plain = ListOf({{{kActionPermit, 6, "192.168.1.0/24", "any", 0, 65535, 80, 80}},
                         {{kActionPermit, 6}, MakeIPv6},
                         {{kActionDeny, 17, "10.0.0.0/8", "172.16.1.1", 0, 65535, 53, 53}},
                         {{kActionRatelimit, 0}}});
    Lines out;
    ASSERT_TRUE(RenderNetscreenAccessList(out, plain.get(), false));
    // A rate-limited entry with protocol 0 gives a service for every port and a deny policy with
    // both addresses "any".
    const Lines expectedOut{
        "set service ovex_0001 protocol 6 src-port 0-65535 dst-port 80-80",
        "set address trust ovex_0001 192.168.1.0/24",
        "set policy from trust to untrust ovex_0001 any ovex_0001 permit count",
        "set service ovex_0003 protocol 17 src-port 0-65535 dst-port 53-53",
        "set address trust ovex_0002 10.0.0.0/8",
        "set address untrust ovex_0003 172.16.1.1/32",
        "set policy from trust to untrust ovex_0002 ovex_0003 ovex_0003 deny count",
        "set service ovex_0004 protocol 0 src-port 0-65535 dst-port 0-65535",
        "set policy from trust to untrust any any ovex_0004 deny count",
    };
    EXPECT_EQ(out, expectedOut);

    Lines custom;
    // Zones and the name prefix are given outright here, in place of the inbound flag and the
    // default prefix.
    ASSERT_TRUE(RenderNetscreenPolicies(custom, plain.get(), "dmz", "lan", "x_"));
    EXPECT_EQ(custom.front(), "set service x_0001 protocol 6 src-port 0-65535 dst-port 80-80");
    EXPECT_EQ(custom[2], "set policy from dmz to lan x_0001 any x_0001 permit count");

    Lines none;
    ASSERT_TRUE(RenderNetscreenAccessList(none, nullptr, true));
    EXPECT_TRUE(none.empty());
}

// ICMP types and codes are held by the service; what a stateful policy cannot hold never widens a
// permit: such a permit is left out, such a deny is written wider, and each is reported.
TEST(Render, NetscreenIcmpAndStatefulEntries)
{
    // The service text used when no ports or ICMP type narrow the entry.
    const std::string any = " src-port 0-65535 dst-port 0-65535";
    const std::string permit = "set policy from untrust to trust any any ovex_0001 permit count";
    const std::string deny = "set policy from untrust to trust any any ovex_0001 deny count";
    struct Case {
        Row row;
        Lines lines;
        // Expected reports, each "Entry N: reason;" followed by "permit left out" or "deny kept
        // wider", as the cases list them.
        Lines losses;
    } cases[] = {
        {{{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 8}},
         {"set service ovex_0001 protocol icmp type 8", permit}, {}},
        {{{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 3, 1}},
         {"set service ovex_0001 protocol icmp type 3 code 1", permit}, {}},
        {{{kActionDeny, 1, "any", "any", 0, 65535, 0, 65535, 3, 1}},
         {"set service ovex_0001 protocol icmp type 3 code 1", deny}, {}},
        {{{kActionPermit, 1}}, {"set service ovex_0001 protocol 1" + any, permit}, {}},
        // A code without a type is not looked at: the entry stands for every ICMP message.
        {{{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, kICMPSplat, 4}},
         {"set service ovex_0001 protocol 1" + any, permit}, {}},
        {{{kActionDeny, 1, "any", "any", 0, 65535, 0, 65535, 8}},
         {"set service ovex_0001 protocol 1" + any, deny},
         {"Entry 1: an ICMP type without a code; deny kept wider"}},
        {{{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 300}}, {},
         {"Entry 1: an ICMP type or code out of range; permit left out"}},
        {{{kActionPermit, 58, "any", "any", 0, 65535, 0, 65535, 128}}, {},
         {"Entry 1: an ICMPv6 type has no service form; permit left out"}},
        {{{kActionPermit, 6, "any", "any", 0, 65535, 80, 80, kICMPSplat, kICMPSplat, true}}, {},
         {"Entry 1: \"established\" has no policy form; permit left out"}},
        {{{kActionDeny, 6, "any", "any", 0, 65535, 80, 80, kICMPSplat, kICMPSplat, true}},
         {"set service ovex_0001 protocol 6 src-port 0-65535 dst-port 80-80", deny},
         {"Entry 1: \"established\" has no policy form; deny kept wider"}},
        // Rendered from its fields, an evaluate would let every TCP packet through.
        {{{kActionPermit, 6}, [](ACLEntry& e) { e.mEvaluate = true, e.SetNotes("mirror"); }}, {},
         {"Entry 1: a reflexive evaluate has no policy form; permit left out"}},
        {{{kActionPermit, 6}, [](ACLEntry& e) { e.mReflect = true, e.SetNotes("mirror"); }},
         {"set service ovex_0001 protocol 6" + any, permit}, {}},
    };
    for (const Case& c : cases) {
        auto list = ListOf({c.row});
        Lines lines, losses;
        // The fourth argument is where losses are reported.
        ASSERT_TRUE(RenderNetscreenAccessList(lines, list.get(), true, &losses));
        // The failure message shows the single entry's text, so the failing case can be told
        // apart.
        EXPECT_EQ(lines, c.lines) << EntryText(*list->mHead);
        EXPECT_EQ(losses, c.losses) << EntryText(*list->mHead);
        // Without somewhere to report them, the same lines.
        Lines quiet;
        // Without a losses vector the lines must match, so reporting never changes what is
        // rendered.
        ASSERT_TRUE(RenderNetscreenAccessList(quiet, list.get(), true));
        EXPECT_EQ(quiet, lines);
    }

    // Losses are numbered as the services are.
    auto list = ListOf({{{kActionPermit, 6}}, {{kActionPermit, 6, "any", "any", 0, 65535, 0, 65535, kICMPSplat, kICMPSplat, true}}});
    Lines lines, losses;
    ASSERT_TRUE(RenderNetscreenPolicies(lines, list.get(), "dmz", "lan", "x_", &losses));
    // Two lines, the first entry's service and its policy, since both addresses are "any".
    EXPECT_EQ(lines.size(), 2u);
    // Reported as entry 2, matching the service numbers and not the lines written.
    EXPECT_EQ(losses, Lines{"Entry 2: \"established\" has no policy form; permit left out"});
}

TEST(Render, JuniperTerms)
{
    // Terms are named acl_N from zero, so the IPv6 entry at index 1 uses up acl_1 without writing
    // it. "any" addresses, full port ranges and protocol 0 give no "from" line; deny and
    // rate-limit give reject.
    const Lines lines = Junos({
        {{kActionPermit, 6, "any", "10.1.1.0/24", 0, 65535, 80, 80}},
        {{kActionPermit, 6}, MakeIPv6},
        {{kActionDeny, 1, "any", "any", 0, 65535, 0, 65535, 8}},
        {{kActionDeny, 1, "any", "any", 0, 65535, 0, 65535, 3, 1}},
        {{kActionPermit, 6, "192.168.0.0/16", "any", 1024, 65535, 0, 65535, kICMPSplat, kICMPSplat, true}},
        {{kActionRatelimit, 0}, Note("say \"hi\" \\ bye\nreboot")},
    });
    // Each term ends with a counter named after itself, then its action. The note is quoted, with
    // quotes and backslashes escaped and the newline turned into a space.
    const Lines expected{
        "set term acl_0 from protocol 6",
        "set term acl_0 from destination-address 10.1.1.0/24",
        "set term acl_0 from destination-port 80",
        "set term acl_0 then count acl_0",
        "set term acl_0 then accept",
        "set term acl_2 from protocol 1",
        "set term acl_2 from icmp-type 8",
        "set term acl_2 then count acl_2",
        "set term acl_2 then reject",
        "set term acl_3 from protocol 1",
        "set term acl_3 from icmp-type 3",
        "set term acl_3 from icmp-code 1",
        "set term acl_3 then count acl_3",
        "set term acl_3 then reject",
        "set term acl_4 from protocol 6",
        "set term acl_4 from source-address 192.168.0.0/16",
        "set term acl_4 from source-port 1024-65535",
        "set term acl_4 from tcp-established",
        "set term acl_4 then count acl_4",
        "set term acl_4 then accept",
        "set term acl_5 then count acl_5",
        "set term acl_5 then reject",
        "annotate term acl_5 \"say \\\"hi\\\" \\\\ bye reboot\"",
    };
    EXPECT_EQ(lines, expected);

    Lines none;
    ASSERT_TRUE(RenderJuniperTerms(none, nullptr));
    EXPECT_TRUE(none.empty());
}

// A term never passes more than its entry: an evaluate (whose fields are no match of their own)
// is left out and reported, and a code without a type, which the list does not look at, is not
// written as a narrower condition.
TEST(Render, JuniperTermsNeverPassMore)
{
    // The evaluate entry is left out and reported as "Entry 1", one-based, while the ICMP entry
    // keeps its zero-based term name acl_1.
    auto list = ListOf({{{kActionPermit, 6}, [](ACLEntry& e) { e.mEvaluate = true, e.SetNotes("mirror"); }},
                        {{kActionDeny, 1, "any", "any", 0, 65535, 0, 65535, kICMPSplat, 3}}});
    Lines out, losses;
    ASSERT_TRUE(RenderJuniperTerms(out, list.get(), &losses));
    // The code set without a type gives only the protocol line, no icmp-code condition.
    EXPECT_EQ(out, (Lines{"set term acl_1 from protocol 1", "set term acl_1 then count acl_1",
                          "set term acl_1 then reject"}));
    EXPECT_EQ(losses, Lines{"Entry 1: a reflexive evaluate has no filter form; permit left out"});
}

// A reference would otherwise be rendered from its unused address fields, that is as "any".
TEST(Render, JuniperExpandsObjects)
{
    // The source reference is expanded into one term per network member, so terms count expanded
    // entries and the plain permit becomes acl_2.
    auto list = ListOf({{{kActionDeny, 6}, [](ACLEntry& e) { e.mSourceNetworkRef = true, e.mSourceNetworkID = 1; }},
                        {{kActionPermit, 0}}});
    ACLList* net = list->FindNetwork(1, true);
    net->Append(Make({kActionPermit, 0, "10.1.0.0/16"}));
    net->Append(Make({kActionPermit, 0, "10.2.0.0/16"}));
    Lines out;
    ASSERT_TRUE(RenderJuniperTerms(out, list.get()));
    const Lines expected{
        "set term acl_0 from protocol 6",
        "set term acl_0 from source-address 10.1.0.0/16",
        "set term acl_0 then count acl_0",
        "set term acl_0 then reject",
        "set term acl_1 from protocol 6",
        "set term acl_1 from source-address 10.2.0.0/16",
        "set term acl_1 then count acl_1",
        "set term acl_1 then reject",
        "set term acl_2 then count acl_2",
        "set term acl_2 then accept",
    };
    EXPECT_EQ(out, expected);
    // The list head still holds its reference after rendering, so expansion worked on a copy.
    EXPECT_TRUE(list->mHead->mSourceNetworkRef);
}
