// Import of today's configurations: per dialect, real-looking snippets with the exact entries they
// give, what is reported when the list model cannot hold a condition, and the list names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicetext/convert.h"
#include "devicetext/importlists.h"
#include "model/acltext.h"

namespace {

// A compact, test-owned description of an entry.
std::string Describe(const ACLEntry& e)
{
    std::string text = e.mAction == kActionPermit ? "permit" : e.mAction == kActionDeny ? "deny" : "action?";
    text += " p" + std::to_string(e.mProtocol) + " " + AddressBlockText(e.mSourceAddress, e.mSourceCIDR) + " " +
            std::to_string(e.mSourcePort1) + "-" + std::to_string(e.mSourcePort2) + " -> " +
            AddressBlockText(e.mTargetAddress, e.mTargetCIDR) + " " + std::to_string(e.mTargetPort1) + "-" +
            std::to_string(e.mTargetPort2);
    // The ICMP part is written when either field differs from kICMPSplat. The expected strings
    // show the wildcard printing as 65535, so echo-reply alone reads "icmp 0/65535".
    if (e.mICMPType != kICMPSplat || e.mICMPCode != kICMPSplat)
        text += " icmp " + std::to_string(e.mICMPType) + "/" + std::to_string(e.mICMPCode);
    if (e.mTCPEstablished) text += " est";
    if (e.mLog) text += " log";
    // The note follows " #" and appears only when the buffer is non-empty.
    if (e.mNotes[0]) text += " #" + std::string(e.mNotes);
    return text;
}

// Pairs an import result with the entries in list order, already described, so a test compares a
// whole list as one vector of strings.
struct Imported {
    ImportResult result;
    std::vector<std::string> entries;
};

// Imports one list by name from a whole configuration text; approximate sets
// ImportOptions::approximate. lines holds views into text, and the caller's string outlives the
// call.
Imported Import(const std::string& text, const std::string& name, bool approximate = false)
{
    const std::vector<std::string_view> lines = SplitConfigurationText(text);
    ACLList list;
    ImportOptions options;
    options.approximate = approximate;
    Imported out;
    out.result = ImportConfigList(lines, name, options, list);
    // Entries are read back in chain order from mHead, so the expected vectors also fix the order
    // of the entries.
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) out.entries.push_back(Describe(*e));
    return out;
}

using Entries = std::vector<std::string>;

}  // namespace

TEST(ImportIos, NamedSequencedListsWithObjectGroups)
{
    const std::string config = R"(hostname edge1
object-group network DNS-SERVERS
 description resolvers
 host 192.0.2.53
 192.0.2.128 255.255.255.192
 range 192.0.2.1 192.0.2.2
 group-object MORE
object-group network MORE
 host 198.51.100.1
object-group service WEB-SVC
 tcp eq 80
 tcp source range 1024 65535 eq 443
 udp range 5000 5001
!
ip access-list extended EDGE
 10 remark web servers
 20 permit tcp any host 192.0.2.10 eq www log
 30 deny   udp any object-group DNS-SERVERS eq 53
 40 permit object-group WEB-SVC any host 192.0.2.11
 50 deny tcp any any neq 22 log-input
 60 permit icmp any any echo-reply
 70 permit tcp 10.0.0.0 0.0.0.255 any established
!
interface Gi0/0
 ip access-group EDGE in
)";
    const Imported got = Import(config, "EDGE");
    EXPECT_TRUE(got.result.Exact()) << got.result.LogText();
    const Entries want{
        "permit p6 Any 0-65535 -> 192.0.2.10/32 80-80 log #web servers",
        "deny p17 Any 0-65535 -> 192.0.2.53/32 53-53 #web servers",
        "deny p17 Any 0-65535 -> 192.0.2.128/26 53-53 #web servers",
        "deny p17 Any 0-65535 -> 192.0.2.1/32 53-53 #web servers",
        "deny p17 Any 0-65535 -> 192.0.2.2/32 53-53 #web servers",
        "deny p17 Any 0-65535 -> 198.51.100.1/32 53-53 #web servers",
        "permit p6 Any 0-65535 -> 192.0.2.11/32 80-80 #web servers",
        "permit p6 Any 1024-65535 -> 192.0.2.11/32 443-443 #web servers",
        "permit p17 Any 0-65535 -> 192.0.2.11/32 5000-5001 #web servers",
        "deny p6 Any 0-65535 -> Any 0-21 log #web servers",
        "deny p6 Any 0-65535 -> Any 23-65535 log #web servers",
        "permit p1 Any 0-65535 -> Any 0-65535 icmp 0/65535 #web servers",
        "permit p6 10.0.0.0/24 0-65535 -> Any 0-65535 est #web servers",
    };
    EXPECT_EQ(got.entries, want);
}

TEST(ImportIos, Ipv6ListsAndStandardNamedLists)
{
    const std::string config = R"(ipv6 access-list V6-IN
 permit tcp 2001:DB8::/32 any eq 22 sequence 10
 permit icmp any any nd-na sequence 20
 deny ipv6 any host 2001:db8::1 sequence 30
ip access-list standard MGMT
 10 permit 10.1.1.0 0.0.0.255
 20 permit host 10.2.2.2 log
 30 deny   any
)";
    Imported got = Import(config, "V6-IN");
    EXPECT_TRUE(got.result.Exact()) << got.result.LogText();
    // A trailing "sequence N" is accepted. The upper-case 2001:DB8:: prints in lower case. nd-na
    // is ICMPv6, protocol 58, with type 136. The protocol word ipv6 gives p0, and host gives /128.
    EXPECT_EQ(got.entries, (Entries{"permit p6 2001:db8::/32 0-65535 -> Any 22-22", "permit p58 Any 0-65535 -> Any 0-65535 icmp 136/65535",
                                    "deny p0 Any 0-65535 -> 2001:db8::1/128 0-65535"}));
    got = Import(config, "MGMT");
    EXPECT_TRUE(got.result.Exact()) << got.result.LogText();
    EXPECT_EQ(got.entries, (Entries{"permit p0 10.1.1.0/24 0-65535 -> Any 0-65535", "permit p0 10.2.2.2/32 0-65535 -> Any 0-65535 log",
                                    "deny p0 Any 0-65535 -> Any 0-65535"}));
}

// A classic list the classic importer reads completely comes through it, unchanged.
TEST(ImportIos, ClassicListsKeepTheClassicReading)
{
    // Both readers get the same two lines. The classic converter's entries, passed through the
    // same Describe, are the expected output, so any field that differs shows up as a string
    // mismatch.
    const std::string config = "access-list 101 permit tcp any host 10.1.1.1 eq 80\naccess-list 101 deny ip any any\n";
    ACLList classic;
    cpStringArray lines;
    ASSERT_TRUE(lines.LoadFromText(config));
    // The classic reading must itself succeed; otherwise the comparison would be against a failed
    // or partial list.
    ASSERT_TRUE(ConvertAccessListLines(lines, "101", classic));
    const Imported got = Import(config, "101");
    EXPECT_TRUE(got.result.Exact());
    std::vector<std::string> want;
    for (const ACLEntry* e = classic.mHead; e; e = e->mNext) want.push_back(Describe(*e));
    EXPECT_EQ(got.entries, want);
}

// Conditions the model cannot hold: reported with their line; with --approximate a permit is left
// out and a deny is kept wider.
TEST(ImportIos, UnheldConditionsAreReportedOrApproximated)
{
    const std::string config = R"(ip access-list extended X
 10 permit tcp any any eq 80 time-range WORKHOURS
 20 deny ip any any fragments
 30 deny tcp any any dscp ef
 40 permit ip any any
)";
    Imported got = Import(config, "X");
    // Without approximation, each of the three entries with an unheld condition gives one failure
    // and no entry, so only sequence 40 survives.
    EXPECT_EQ(got.result.failures, 3u);
    ASSERT_EQ(got.result.log.size(), 3u);
    EXPECT_NE(got.result.log[0].find("Line Number:  2"), std::string::npos) << got.result.log[0];
    EXPECT_NE(got.result.log[0].find("time-range WORKHOURS"), std::string::npos) << got.result.log[0];
    EXPECT_NE(got.result.log[1].find("fragments"), std::string::npos);
    EXPECT_NE(got.result.log[2].find("dscp ef"), std::string::npos);
    EXPECT_EQ(got.entries, Entries{"permit p0 Any 0-65535 -> Any 0-65535"});

    // When approximating, the time-range permit is dropped. The fragments and dscp denies are kept
    // without their condition, as p0 and p6 over everything, so they block at least what they did
    // before. The three cases count as approximations, not failures.
    got = Import(config, "X", true);
    EXPECT_EQ(got.result.failures, 0u);
    EXPECT_EQ(got.result.approximations, 3u);
    EXPECT_NE(got.result.log[0].find("permit left out"), std::string::npos) << got.result.log[0];
    EXPECT_NE(got.result.log[1].find("deny kept without it, wider"), std::string::npos) << got.result.log[1];
    EXPECT_EQ(got.entries, (Entries{"deny p0 Any 0-65535 -> Any 0-65535", "deny p6 Any 0-65535 -> Any 0-65535",
                                    "permit p0 Any 0-65535 -> Any 0-65535"}));
}

// One entry line in a named IOS list, with the entries it gives (none when it is reported).
TEST(ImportIos, EntryLines)
{
    // Each case is one line inside a list named L. exact says whether Exact() must hold, and a
    // reported line gives an empty want.
    struct Case {
        const char* line;
        Entries want;
        bool exact = true;
    } cases[] = {
        {"10 permit tcp any any eq 80 443 8080 log",
         {"permit p6 Any 0-65535 -> Any 80-80 log", "permit p6 Any 0-65535 -> Any 443-443 log",
          "permit p6 Any 0-65535 -> Any 8080-8080 log"}},
        {"20 permit tcp-udp host 10.0.0.1 any eq 53 ! resolver",
         {"permit p6 10.0.0.1/32 0-65535 -> Any 53-53", "permit p17 10.0.0.1/32 0-65535 -> Any 53-53"}},
        {"30 deny vrrp any any", {"deny p112 Any 0-65535 -> Any 0-65535"}},
        {"40 permit udp any eq 123 host 10.0.0.2 eq 123", {"permit p17 Any 123-123 -> 10.0.0.2/32 123-123"}},
        {"50 permit ip 10.0.0.0 0.255.0.255 any", {}, false},
        {"60 permit tcp any any eq 70000", {}, false},
        {"70 permit esp host 192.0.2.1 host 192.0.2.2", {"permit p50 192.0.2.1/32 0-65535 -> 192.0.2.2/32 0-65535"}},
        {"80 permit icmp any any 3 4", {"permit p1 Any 0-65535 -> Any 0-65535 icmp 3/4"}},
        {"90 permit tcp any any reflect MIRROR", {}, false},
        {"100 evaluate MIRROR", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The leading blank makes the case line an entry of list L.
        const Imported got = Import(std::string("ip access-list extended L\n ") + c.line + "\n", "L");
        EXPECT_EQ(got.result.Exact(), c.exact) << got.result.LogText();
        EXPECT_EQ(got.entries, c.want);
    }
    // A non-contiguous wildcard is no block: a deny is kept as the smallest block around it when
    // approximating.
    const Imported wide = Import("ip access-list extended L\n deny ip 0.0.0.0 255.255.255.0 any\n", "L", true);
    EXPECT_EQ(wide.result.approximations, 1u);
    EXPECT_EQ(wide.entries, Entries{"deny p0 Any 0-65535 -> Any 0-65535"});
}

TEST(ImportNxos, PrefixListsGroupsAndOptions)
{
    const std::string config = R"(!Command: show running-config
feature interface-vlan
object-group ip address WEB
  10 host 10.1.1.1
  20 10.2.0.0/16
object-group ip port HTTP
  10 eq 80
  20 range 8080 8081
ip access-list EDGE-IN
  statistics per-entry
  10 remark ssh from the lab
  20 permit tcp 10.0.0.5/8 any eq 22
  30 permit tcp addrgroup WEB any portgroup HTTP
  40 deny ip 192.168.1.1 any log
  50 permit udp any 10.3.3.3/32 eq 53
  60 permit tcp 10.9.0.0 0.0.255.255 any
  70 deny ip any any dscp ef
)";
    // The dialect is inferred from the text itself and must come out as NxOs.
    const Imported got = Import(config, "EDGE-IN");
    EXPECT_EQ(got.result.dialect, ConfigDialect::NxOs);
    // The dscp entry at 70 is the one failure. The statistics per-entry line adds no entry.
    EXPECT_EQ(got.result.failures, 1u) << got.result.LogText();
    const std::string n = " #ssh from the lab";
    EXPECT_EQ(got.entries, (Entries{
                               "permit p6 10.0.0.0/8 0-65535 -> Any 22-22" + n,
                               "permit p6 10.1.1.1/32 0-65535 -> Any 80-80" + n,
                               "permit p6 10.1.1.1/32 0-65535 -> Any 8080-8081" + n,
                               "permit p6 10.2.0.0/16 0-65535 -> Any 80-80" + n,
                               "permit p6 10.2.0.0/16 0-65535 -> Any 8080-8081" + n,
                               "deny p0 192.168.1.1/32 0-65535 -> Any 0-65535 log" + n,
                               "permit p17 Any 0-65535 -> 10.3.3.3/32 53-53" + n,
                               "permit p6 10.9.0.0/16 0-65535 -> Any 0-65535" + n,
                           }));
}

TEST(ImportAsa, ObjectsGroupsNamesAndInterfaces)
{
    const std::string config = R"(: Saved
ASA Version 9.8(1)
!
hostname fw1
name 10.9.9.9 jumphost
interface GigabitEthernet0/0
 nameif outside
 security-level 0
 ip address 203.0.113.1 255.255.255.0
!
object network WEB1
 host 10.1.1.10
object network NET2
 subnet 10.2.0.0 255.255.0.0
object network RANGE3
 range 10.3.0.1 10.3.0.6
object service HTTPS
 service tcp destination eq https
object-group network SERVERS
 network-object object WEB1
 network-object 10.4.0.0 255.255.255.0
 group-object INNER
object-group network INNER
 network-object host 10.5.5.5
object-group service WEBPORTS tcp
 port-object eq www
 port-object range 8000 8001
object-group protocol TCPUDP
 protocol-object tcp
 protocol-object udp
object-group icmp-type PINGS
 icmp-object echo
 icmp-object echo-reply
access-list OUTSIDE-IN remark allow web
access-list OUTSIDE-IN extended permit tcp any4 object-group SERVERS object-group WEBPORTS
access-list OUTSIDE-IN extended permit object HTTPS any object NET2 log
access-list OUTSIDE-IN extended permit tcp host jumphost interface outside eq ssh
access-list OUTSIDE-IN extended permit object-group TCPUDP any object RANGE3 eq 53
access-list OUTSIDE-IN extended permit icmp any any object-group PINGS
access-list OUTSIDE-IN line 7 extended deny ip any any log disable
access-group OUTSIDE-IN in interface outside
)";
    const Imported got = Import(config, "OUTSIDE-IN");
    EXPECT_EQ(got.result.dialect, ConfigDialect::Asa);
    EXPECT_TRUE(got.result.Exact()) << got.result.LogText();
    const std::string n = " #allow web";
    EXPECT_EQ(got.entries, (Entries{
                               "permit p6 Any 0-65535 -> 10.1.1.10/32 80-80" + n,
                               "permit p6 Any 0-65535 -> 10.1.1.10/32 8000-8001" + n,
                               "permit p6 Any 0-65535 -> 10.4.0.0/24 80-80" + n,
                               "permit p6 Any 0-65535 -> 10.4.0.0/24 8000-8001" + n,
                               "permit p6 Any 0-65535 -> 10.5.5.5/32 80-80" + n,
                               "permit p6 Any 0-65535 -> 10.5.5.5/32 8000-8001" + n,
                               "permit p6 Any 0-65535 -> 10.2.0.0/16 443-443 log" + n,
                               "permit p6 10.9.9.9/32 0-65535 -> 203.0.113.1/32 22-22" + n,
                               "permit p6 Any 0-65535 -> 10.3.0.1/32 53-53" + n,
                               "permit p6 Any 0-65535 -> 10.3.0.2/31 53-53" + n,
                               "permit p6 Any 0-65535 -> 10.3.0.4/31 53-53" + n,
                               "permit p6 Any 0-65535 -> 10.3.0.6/32 53-53" + n,
                               "permit p17 Any 0-65535 -> 10.3.0.1/32 53-53" + n,
                               "permit p17 Any 0-65535 -> 10.3.0.2/31 53-53" + n,
                               "permit p17 Any 0-65535 -> 10.3.0.4/31 53-53" + n,
                               "permit p17 Any 0-65535 -> 10.3.0.6/32 53-53" + n,
                               "permit p1 Any 0-65535 -> Any 0-65535 icmp 8/65535" + n,
                               "permit p1 Any 0-65535 -> Any 0-65535 icmp 0/65535" + n,
                               "deny p0 Any 0-65535 -> Any 0-65535" + n,
                           }));
}

TEST(ImportAsa, UnknownGroupsAndUserMatchingAreReported)
{
    const std::string config = R"(ASA Version 9.0(3)
access-list IN extended permit tcp any object-group NOPE eq 80
access-list IN extended permit ip user LAB\alice any any
access-list IN extended deny ip any any
)";
    const Imported got = Import(config, "IN");
    // The unknown group and the user condition each give one failure and no entry, so only the
    // deny survives.
    EXPECT_EQ(got.result.failures, 2u);
    EXPECT_NE(got.result.log[0].find("Unknown object group: NOPE"), std::string::npos) << got.result.log[0];
    // In the raw string the backslash is a single character. "\\" in this ordinary literal
    // searches for that same single backslash.
    EXPECT_NE(got.result.log[1].find("user LAB\\alice"), std::string::npos) << got.result.log[1];
    EXPECT_EQ(got.entries, Entries{"deny p0 Any 0-65535 -> Any 0-65535"});
}

namespace {

// A filter in brace form; kJunosSet states the same filter as set commands, and both must import
// to the same entries. The prefix list is defined after the filter that uses it, so the reader has
// to resolve names that appear later in the text.
const char* kJunosBraces = R"(firewall {
    family inet {
        filter PROTECT-RE {
            term ssh {
                from {
                    source-address {
                        10.0.0.0/8;
                        10.66.0.0/16 except;
                    }
                    protocol tcp;
                    destination-port [ ssh 830 ];
                }
                then accept;
            }
            term icmp {
                from {
                    protocol icmp;
                    icmp-type [ echo-request echo-reply ];
                }
                then {
                    count icmp;
                    accept;
                }
            }
            term bgp {
                from {
                    source-prefix-list {
                        BGP-PEERS;
                    }
                    protocol tcp;
                    port bgp;
                }
                then accept;
            }
            /* switched off */
            inactive: term old {
                then accept;
            }
            term rest {
                then {
                    log;
                    reject;
                }
            }
        }
    }
}
policy-options {
    prefix-list BGP-PEERS {
        192.0.2.1/32;
        192.0.2.2/32;
    }
}
)";

// The same filter in set form. The term old is switched off by a deactivate line that follows its
// set line.
const char* kJunosSet = R"(set policy-options prefix-list BGP-PEERS 192.0.2.1/32
set policy-options prefix-list BGP-PEERS 192.0.2.2/32
set firewall family inet filter PROTECT-RE term ssh from source-address 10.0.0.0/8
set firewall family inet filter PROTECT-RE term ssh from source-address 10.66.0.0/16 except
set firewall family inet filter PROTECT-RE term ssh from protocol tcp
set firewall family inet filter PROTECT-RE term ssh from destination-port ssh
set firewall family inet filter PROTECT-RE term ssh from destination-port 830
set firewall family inet filter PROTECT-RE term ssh then accept
set firewall family inet filter PROTECT-RE term icmp from protocol icmp
set firewall family inet filter PROTECT-RE term icmp from icmp-type echo-request
set firewall family inet filter PROTECT-RE term icmp from icmp-type echo-reply
set firewall family inet filter PROTECT-RE term icmp then count icmp
set firewall family inet filter PROTECT-RE term icmp then accept
set firewall family inet filter PROTECT-RE term bgp from source-prefix-list BGP-PEERS
set firewall family inet filter PROTECT-RE term bgp from protocol tcp
set firewall family inet filter PROTECT-RE term bgp from port bgp
set firewall family inet filter PROTECT-RE term bgp then accept
set firewall family inet filter PROTECT-RE term old then accept
deactivate firewall family inet filter PROTECT-RE term old
set firewall family inet filter PROTECT-RE term rest then log
set firewall family inet filter PROTECT-RE term rest then reject
)";

}  // namespace

TEST(ImportJunos, BraceAndSetFormsGiveTheSameEntries)
{
    const Entries want{
        "permit p6 10.0.0.0/10 0-65535 -> Any 22-22",
        "permit p6 10.0.0.0/10 0-65535 -> Any 830-830",
        "permit p6 10.64.0.0/15 0-65535 -> Any 22-22",
        "permit p6 10.64.0.0/15 0-65535 -> Any 830-830",
        "permit p6 10.67.0.0/16 0-65535 -> Any 22-22",
        "permit p6 10.67.0.0/16 0-65535 -> Any 830-830",
        "permit p6 10.68.0.0/14 0-65535 -> Any 22-22",
        "permit p6 10.68.0.0/14 0-65535 -> Any 830-830",
        "permit p6 10.72.0.0/13 0-65535 -> Any 22-22",
        "permit p6 10.72.0.0/13 0-65535 -> Any 830-830",
        "permit p6 10.80.0.0/12 0-65535 -> Any 22-22",
        "permit p6 10.80.0.0/12 0-65535 -> Any 830-830",
        "permit p6 10.96.0.0/11 0-65535 -> Any 22-22",
        "permit p6 10.96.0.0/11 0-65535 -> Any 830-830",
        "permit p6 10.128.0.0/9 0-65535 -> Any 22-22",
        "permit p6 10.128.0.0/9 0-65535 -> Any 830-830",
        "permit p1 Any 0-65535 -> Any 0-65535 icmp 8/65535 #count icmp",
        "permit p1 Any 0-65535 -> Any 0-65535 icmp 0/65535 #count icmp",
        "permit p6 192.0.2.1/32 0-65535 -> Any 179-179",
        "permit p6 192.0.2.2/32 0-65535 -> Any 179-179",
        "permit p6 192.0.2.1/32 179-179 -> Any 0-65535",
        "permit p6 192.0.2.2/32 179-179 -> Any 0-65535",
        "deny p0 Any 0-65535 -> Any 0-65535 log",
    };
    // Both forms go through the same checks, and detection must report ConfigDialect::Junos for
    // each of them.
    for (const char* config : {kJunosBraces, kJunosSet}) {
        const Imported got = Import(config, "PROTECT-RE");
        EXPECT_EQ(got.result.dialect, ConfigDialect::Junos);
        EXPECT_TRUE(got.result.Exact()) << got.result.LogText();
        EXPECT_EQ(got.entries, want);
    }
}

TEST(ImportJunos, UnheldConditionsAndNextTerm)
{
    const std::string config = R"(firewall {
    filter F {
        term frag { from { is-fragment; } then discard; }
        term big { from { packet-length 1500-9000; protocol udp; } then accept; }
        term next { from { protocol tcp; } then next term; }
        term any { then accept; }
    }
}
)";
    Imported got = Import(config, "F");
    // is-fragment, packet-length and "next term" each count as a failure, so only the final
    // accept-all term remains.
    EXPECT_EQ(got.result.failures, 3u) << got.result.LogText();
    EXPECT_EQ(got.entries, Entries{"permit p0 Any 0-65535 -> Any 0-65535"});
    // When approximating, the fragment discard is kept as a deny of everything. The packet-length
    // permit is dropped, and the next-term term adds nothing; all three count as approximations.
    got = Import(config, "F", true);
    EXPECT_EQ(got.result.failures, 0u);
    EXPECT_EQ(got.result.approximations, 3u);
    EXPECT_EQ(got.entries, (Entries{"deny p0 Any 0-65535 -> Any 0-65535", "permit p0 Any 0-65535 -> Any 0-65535"}));
}

TEST(ImportScreenOs, PoliciesPerZonePair)
{
    const std::string config = R"(set zone "Trust" vrouter "trust-vr"
set address "Trust" "web1" 10.1.1.10 255.255.255.255
set address "Trust" "lan" 10.1.0.0/16 "office"
set address "Untrust" "partner" 198.51.100.0 255.255.255.0
set group address "Trust" "servers"
set group address "Trust" "servers" add "web1"
set service "app8080" protocol tcp src-port 0-65535 dst-port 8080-8080
set service "app8080" + udp src-port 0-65535 dst-port 8080-8080
set group service "websvc"
set group service "websvc" add "HTTP"
set group service "websvc" add "app8080"
set policy id 1 from "Untrust" to "Trust"  "partner" "servers" "websvc" permit log count
set policy id 1
set dst-address "lan"
exit
set policy id 2 name "block" from "Untrust" to "Trust"  "Any" "lan" "ANY" deny
set policy id 3 from "Trust" to "Untrust"  "lan" "Any" "ANY" permit
set policy id 4 from "Untrust" to "Trust" "Any" "Any" "PING" permit schedule "office"
set policy id 5 from "Untrust" to "Trust" "Any" "Any" "ANY" deny
set policy id 5 disable
)";
    const std::vector<std::string_view> lines = SplitConfigurationText(config);
    const std::vector<ConfigList> lists = FindConfigLists(lines);
    // Lists are named "from:to" and ordered by where each zone pair first appears, so
    // Untrust:Trust comes before Trust:Untrust.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].name, "Untrust:Trust");
    EXPECT_EQ(lists[0].kind, "screenos policies");
    EXPECT_EQ(lists[0].fromZone, "Untrust");
    EXPECT_EQ(lists[1].name, "Trust:Untrust");

    // Policy 1 gets its second destination, lan, from the "set policy id 1" block that ends at
    // exit. Its entries run over services (predefined HTTP as 80, then app8080 as TCP and as UDP)
    // and, inside that, over destinations web1 and lan. log is kept, count leaves no trace, and
    // each note is "policy N". Policy 4's schedule is the one failure, and the disabled policy 5
    // gives neither an entry nor a failure.
    const Imported got = Import(config, "Untrust:Trust");
    EXPECT_EQ(got.result.failures, 1u) << got.result.LogText();
    EXPECT_NE(got.result.LogText().find("schedule office"), std::string::npos);
    EXPECT_EQ(got.entries, (Entries{
                               "permit p6 198.51.100.0/24 0-65535 -> 10.1.1.10/32 80-80 log #policy 1",
                               "permit p6 198.51.100.0/24 0-65535 -> 10.1.0.0/16 80-80 log #policy 1",
                               "permit p6 198.51.100.0/24 0-65535 -> 10.1.1.10/32 8080-8080 log #policy 1",
                               "permit p6 198.51.100.0/24 0-65535 -> 10.1.0.0/16 8080-8080 log #policy 1",
                               "permit p17 198.51.100.0/24 0-65535 -> 10.1.1.10/32 8080-8080 log #policy 1",
                               "permit p17 198.51.100.0/24 0-65535 -> 10.1.0.0/16 8080-8080 log #policy 1",
                               "deny p0 Any 0-65535 -> 10.1.0.0/16 0-65535 #policy 2",
                           }));
    EXPECT_TRUE(Import(config, "Trust:Untrust").result.Exact());
    // A zone pair with no policies is reported as not found.
    EXPECT_FALSE(Import(config, "Trust:DMZ").result.found);
}

// A service with an ICMP code but no type (found by fuzzing: it came in as every ICMP message, a
// wider permit) cannot be held: reported, and on the safe side when approximating.
TEST(ImportScreenOs, IcmpCodeWithoutTypeIsNotWidened)
{
    const std::string config = R"(set service ovex_0004 protocol icmp code 0
set service unr protocol icmp type 3 code 1
set policy from t to t any any ovex_0004 permit
set policy from t to t any any ovex_0004 deny
set policy from t to t any any unr permit
)";
    Imported got = Import(config, "t:t");
    // The code-only service gives a failure in both the permit and the deny that use it. The type
    // 3 code 1 service imports as given.
    EXPECT_EQ(got.result.failures, 2u) << got.result.LogText();
    EXPECT_NE(got.result.LogText().find("icmp code 0 without a type"), std::string::npos) << got.result.LogText();
    EXPECT_EQ(got.entries, Entries{"permit p1 Any 0-65535 -> Any 0-65535 icmp 3/1"});
    // When approximating, the permit that uses it is dropped and the deny is widened to every ICMP
    // message; both count as approximations.
    got = Import(config, "t:t", true);
    EXPECT_EQ(got.result.failures, 0u);
    EXPECT_EQ(got.result.approximations, 2u);
    EXPECT_EQ(got.entries, (Entries{"deny p1 Any 0-65535 -> Any 0-65535", "permit p1 Any 0-65535 -> Any 0-65535 icmp 3/1"}));
}

// What reading a NetScreen brings back: the tables of "get service user", "get address" and
// "get policy all". Rows keep to their columns unless a long name pushes them right; names may hold
// blanks, a device may cut a name to its column, and a policy with several addresses continues on
// rows without an ID.
TEST(ImportScreenOs, TablesOfTheGetCommands)
{
    // pad fills text out to width with blanks and leaves longer text untouched, which is how a
    // long name pushes the later columns of its row to the right.
    auto pad = [](std::string text, size_t width) { return text.size() < width ? text.append(width - text.size(), ' ') : text; };
    auto policy = [&](const std::string& id, const std::string& src, const std::string& dst, const std::string& svc,
                      const std::string& action, const std::string& state, const std::string& flags,
                      const std::string& from = "Untrust", const std::string& to = "Trust") {
        // The ID is right-aligned in 6 columns. From, to, source, destination, service and action
        // follow at widths 8, 8, 12, 12, 8 and 6, with a blank between each. The source column
        // starts at 6+1+8+1+8+1 = 25 and the destination at 25+12+1 = 38.
        return std::string(6 - id.size(), ' ') + id + " " + pad(from, 8) + " " + pad(to, 8) + " " + pad(src, 12) + " " +
               pad(dst, 12) + " " + pad(svc, 8) + " " + pad(action, 6) + " " + state + " " + flags + "\n";
    };
    auto address = [&](const std::string& name, const std::string& a, const std::string& m) {
        // An address row: the name in 20 columns, the address and mask in 15 each, then the flag
        // column.
        return pad(name, 20) + " " + pad(a, 15) + " " + pad(m, 15) + "   01  \n";
    };
    // ping-svc is listed as protocol 1 with no type or code. The address book holds a name longer
    // than its 20 columns, a name with a blank, and an entry whose address is a host name with an
    // empty mask. The row after policy 1, 38 blanks then lan, adds a second destination, and
    // policy 9 names the long address cut to 12 characters.
    const std::string config =
        "Individual Services:\n"
        "Name                      Proto  Src-Port     Dst-Port     Timeout(min) Flag\n"
        "web8080                   6      0-65535      8080-8080    30           0\n"
        "HTTP-alt                  6      0-65535      8000-8000    30           0\n"
        "app-udp                   17     1024-65535   53-53        1            0\n"
        "ovex_0003                 47     0-65535      0-65535      1            0\n"
        "ping-svc                  1      0-65535      0-65535      1            0\n"
        "\n"
        "Total 9 addresses and 0 groups in address book.\n\n"
        "addr zone name Trust\nTrust Addresses:\n"
        "Name                 Address         Netmask         Flag  Comments\n" +
        address("Any", "0.0.0.0", "0.0.0.0") + address("Dial-Up VPN", "255.255.255.255", "255.255.255.255") +
        address("web1", "10.1.1.10", "255.255.255.255") + address("lan", "10.1.0.0", "255.255.0.0") +
        address("a-very-long-address-name-x", "10.9.0.0", "255.255.0.0") + address("fqdn", "www.example.com", "") +
        "\naddr zone name Untrust\nUntrust Addresses:\n"
        "Name                 Address         Netmask         Flag  Comments\n" +
        address("Any", "0.0.0.0", "0.0.0.0") + address("partner net", "198.51.100.0", "255.255.255.0") +
        address("Anywhere", "203.0.113.0", "255.255.255.0") +
        "\nTotal regular policies 10, Default deny.\n"
        "    ID From     To       Src-address  Dst-address  Service  Action State   ASTLCB\n" +
        policy("1", "partner net", "web1", "web8080", "Permit", "enabled", "---XXX") + std::string(38, ' ') + "lan\n" +
        policy("2", "Any", "lan", "ANY", "Deny", "enabled", "----X-") +
        policy("3", "lan", "Any", "ANY", "Permit", "enabled", "-----X", "Trust", "Untrust") +
        policy("4", "Any", "fqdn", "HTTP", "Permit", "enabled", "-----X") +
        policy("10", "Any", "web1", "HTTP", "Permit", "enabled", "-----X") +
        policy("5", "Any", "Any", "ANY", "Deny", "disabled", "-----X") +
        policy("6", "Any", "Any", "ANY", "Permit", "enabled", "-X---X") +
        policy("7", "Any", "a-very-long-address-name-x", "ovex_0003", "Reject", "enabled", "-----X") +
        policy("8", "Any", "Any", "ping-svc", "Permit", "enabled", "-----X") +
        policy("9", "Any", "a-very-long-", "app-udp", "Permit", "enabled", "-----X");

    std::vector<std::string> names;
    // Both zone pairs are found in the table form as well, in the order their rows first appear.
    for (const ConfigList& l : FindConfigLists(SplitConfigurationText(config))) names.push_back(l.name + " " + l.kind);
    EXPECT_EQ(names, (std::vector<std::string>{"Untrust:Trust screenos policies", "Trust:Untrust screenos policies"}));

    Imported got = Import(config, "Untrust:Trust");
    EXPECT_EQ(got.result.dialect, ConfigDialect::ScreenOs);
    // Three policies are reported: 4 for the host-name address, 6 for a schedule, and 8 for the
    // ICMP service with no type. The disabled policy 5 is left out without a record. Entries keep
    // the table's row order, so policy 10 comes before 7.
    EXPECT_EQ(got.result.failures, 3u) << got.result.LogText();
    for (const char* why : {"fqdn (not a network)", "schedule", "ping-svc (the service table shows no ICMP type or code)"})
        EXPECT_NE(got.result.LogText().find(why), std::string::npos) << why << "\n" << got.result.LogText();
    EXPECT_EQ(got.entries, (Entries{
                               "permit p6 198.51.100.0/24 0-65535 -> 10.1.1.10/32 8080-8080 log #policy 1",
                               "permit p6 198.51.100.0/24 0-65535 -> 10.1.0.0/16 8080-8080 log #policy 1",
                               "deny p0 Any 0-65535 -> 10.1.0.0/16 0-65535 #policy 2",
                               // Predefined names stand for themselves, not for a longer name they begin.
                               "permit p6 Any 0-65535 -> 10.1.1.10/32 80-80 #policy 10",
                               "deny p47 Any 0-65535 -> 10.9.0.0/16 0-65535 #policy 7",
                               "permit p17 Any 1024-65535 -> 10.9.0.0/16 53-53 #policy 9",
                           }));
    // On the safe side an ICMP service of unknown type is no permit at all.
    got = Import(config, "Untrust:Trust", true);
    // The entry count stays at 6: approximating adds no permit for the unheld services or
    // addresses.
    EXPECT_EQ(got.result.approximations, 2u) << got.result.LogText();
    EXPECT_EQ(got.entries.size(), 6u);

    got = Import(config, "Trust:Untrust");
    EXPECT_TRUE(got.result.Exact()) << got.result.LogText();
    // The other direction holds only policy 3, which imports exactly.
    EXPECT_EQ(got.entries, Entries{"permit p0 10.1.0.0/16 0-65535 -> Any 0-65535 #policy 3"});
}

TEST(ImportNames, EveryListWithItsKind)
{
    struct Case {
        std::string config;
        // Each string is a list name and its kind, in the order the lists appear in the
        // configuration.
        std::vector<std::string> want;   // "NAME KIND"
    } cases[] = {
        {"access-list 10 permit any\naccess-list 110 deny ip any any\nip access-list extended WEB\n permit ip any any\n"
         "ip access-list standard MGMT\n permit any\nipv6 access-list V6\n permit ipv6 any any\n",
         {"10 ios standard", "110 ios extended", "WEB ios extended", "MGMT ios standard", "V6 ios ipv6"}},
        {"feature bgp\nip access-list EDGE\n  10 permit ip any any\nipv6 access-list EDGE6\n  10 permit ipv6 any any\n",
         {"EDGE nx-os ip", "EDGE6 nx-os ipv6"}},
        {"ASA Version 9.1(1)\naccess-list IN extended permit ip any any\naccess-list STD standard permit any4\n",
         {"IN asa extended", "STD asa standard"}},
        {"PIX Version 6.3(4)\naccess-list outside_in permit ip any any\n", {"outside_in pix"}},
        {kJunosBraces, {"PROTECT-RE junos inet"}},
        {"set firewall family inet6 filter V6 term a then accept\n", {"V6 junos inet6"}},
    };
    // FindConfigLists must return every list with its kind, in text order. In the first case the
    // number alone decides standard (10) or extended (110). The same access-list syntax gets
    // another kind in the texts that begin with a version line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        std::vector<std::string> got;
        for (const ConfigList& l : FindConfigLists(SplitConfigurationText(c.config))) got.push_back(l.name + " " + l.kind);
        EXPECT_EQ(got, c.want);
    }
}
