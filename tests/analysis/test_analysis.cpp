// The exact engine against brute force: random lists, packets drawn at every rule's boundaries and
// inside every rule, each evaluated first-match; plus fixtures for the reported texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "algorithms/aclmerge.h"
#include "algorithms/randomacl.h"
#include "algorithms/simplify.h"
#include "analysis/boxes.h"
#include "analysis/exact.h"
#include "analysis/exactpaths.h"
#include "devicetext/convert.h"
#include "devicetext/render.h"
#include "model/acltext.h"
#include "support/cpstringarray.h"

namespace {

using testing_algo::Iterations;
using testing_algo::RandomList;

Packet FromTest(const testing_fm::Packet& t)
{
    Packet p;
    p.protocol = t.protocol;
    p.source = t.source;
    p.target = t.target;
    p.sourcePort = uint16_t(t.sourcePort);
    p.targetPort = uint16_t(t.targetPort);
    p.icmpType = uint8_t(t.icmpType);
    p.icmpCode = uint8_t(t.icmpCode);
    p.established = t.established;
    CanonicalPacket(p);
    return p;
}

// 1-based line of the first plain entry matching the packet, 0 for none.
uint32_t FirstLine(const ACLList& list, const Packet& p)
{
    uint32_t line = 0;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
        ++line;
        if (EntryMatches(*e, p)) return line;
    }
    return 0;
}

uint32_t ActionOf(const ACLList& list, const Packet& p)
{
    const uint32_t line = FirstLine(list, p);
    return line ? ActionClass(list.EntryAt(line - 1)->mAction) : kActionDeny;
}

// Packets at the boundaries of the lists' rules, plus packets pushed inside each rule.
std::vector<Packet> Probe(const std::vector<const ACLList*>& lists, std::mt19937& rng, size_t count)
{
    std::vector<Packet> out;
    const auto base = testing_fm::BoundaryPackets(lists, rng, count);
    for (const auto& t : base) out.push_back(FromTest(t));
    for (const ACLList* l : lists) {
        for (const ACLEntry* e = l->mHead; e; e = e->mNext) {
            for (int k = 0; k < 8; ++k) {
                Packet p = out[rng() % base.size()];
                if (e->mProtocol) p.protocol = e->mProtocol;
                if (rng() % 2) std::copy(e->mSourceAddress, e->mSourceAddress + 16, p.source.begin());
                if (rng() % 2) std::copy(e->mTargetAddress, e->mTargetAddress + 16, p.target.begin());
                p.sourcePort = uint16_t(rng() % 2 ? e->mSourcePort1 : e->mSourcePort2);
                p.targetPort = uint16_t(rng() % 2 ? e->mTargetPort1 : e->mTargetPort2);
                if (e->mICMPType != kICMPSplat) p.icmpType = uint8_t(e->mICMPType);
                if (e->mICMPCode != kICMPSplat) p.icmpCode = uint8_t(e->mICMPCode);
                p.established = e->mTCPEstablished || rng() % 2;
                CanonicalPacket(p);
                out.push_back(p);
            }
        }
    }
    return out;
}

bool InBox(const boxes::Box& b, const Packet& p)
{
    auto address = [](const std::array<uint8_t, 16>& a) {
        boxes::u128 v = 0;
        for (uint8_t byte : a) v = v << 8 | byte;
        return v;
    };
    const boxes::u128 values[boxes::kFields] = {p.protocol, address(p.target), address(p.source), p.targetPort,
                                                p.sourcePort, p.icmpType, p.icmpCode, p.established ? 1u : 0u};
    for (int f = 0; f < boxes::kFields; ++f)
        if (values[f] < b.lo[f] || values[f] > b.hi[f]) return false;
    return true;
}

// The box difference behind the exact analysis: what one rule matches and an earlier one does
// not, as disjoint boxes, checked packet by packet; and the cap stops it.
TEST(Boxes, DifferenceAgreesWithFirstMatch)
{
    // A fixed seed makes every random list and probe set the same on each run, so a failure
    // message with its dumped list can be reproduced.
    std::mt19937 rng(1213);
    for (int round = 0; round < Iterations(60); ++round) {
        // RandomList is asked for 2 to 11 entries, so every round has at least one pair of
        // distinct entries to subtract.
        ACLList list;
        RandomList(rng, list, 2 + rng() % 10);
        const auto probes = Probe({&list}, rng, 200);
        std::vector<const ACLEntry*> entries;
        for (const ACLEntry* e = list.mHead; e; e = e->mNext) entries.push_back(e);
        for (const ACLEntry* a : entries) {
            for (const ACLEntry* b : entries) {
                // Every ordered pair is tried, including an entry against itself; in that case
                // nothing may survive, because no packet matches a and fails to match a. The
                // pieces start as a's own boxes and lose b's, under a cap of 65536 pieces that
                // these small random lists must never reach.
                std::vector<boxes::Box> pieces = boxes::EntryBoxes(*a);
                bool overflow = false;
                boxes::Subtract(pieces, boxes::EntryBoxes(*b), 1 << 16, overflow);
                ASSERT_FALSE(overflow);
                for (const boxes::Box& piece : pieces) {
                    // The corner of each surviving piece must lie in a and outside b. This shows
                    // that no piece reaches outside the difference.
                    const Packet corner = boxes::Corner(piece);
                    EXPECT_TRUE(EntryMatches(*a, corner) && !EntryMatches(*b, corner)) << PacketText(corner);
                }
                for (const Packet& p : probes) {
                    // For every probe, the count of pieces holding it must be exactly 1 inside
                    // a-minus-b and 0 outside it. This one check covers both failure modes: a
                    // count of 0 would mean lost coverage, and a count of 2 would mean overlapping
                    // pieces.
                    const size_t in = size_t(std::count_if(pieces.begin(), pieces.end(),
                                                           [&](const boxes::Box& x) { return InBox(x, p); }));
                    EXPECT_EQ(in, EntryMatches(*a, p) && !EntryMatches(*b, p) ? 1u : 0u)
                        << PacketText(p) << "\n" << testing_algo::Dump(list);
                }
            }
        }
    }
    // Here wide keeps its default fields, while host pins the protocol, both addresses and the
    // target port. Cutting host out of wide can leave a piece on each side of each of those four
    // fields, so a cap of 4 pieces must trip the overflow flag.
    ACLEntry wide, host;
    host.mProtocol = kProtoTCP;
    host.SetSourceIPv4(0x0A000001u, 32);
    host.SetTargetIPv4(0x0A000002u, 32);
    host.mTargetPort1 = host.mTargetPort2 = 80;
    std::vector<boxes::Box> pieces = boxes::EntryBoxes(wide);
    bool overflow = false;
    boxes::Subtract(pieces, boxes::EntryBoxes(host), 4, overflow);
    EXPECT_TRUE(overflow);
}

TEST(PacketText, ParsesAndPrintsEveryForm)
{
    // Each case is parsed, printed and parsed again. For example, a bare icmp packet prints with
    // type 0 code 0, and protocol numbers 58 and 47 print by name.
    const struct {
        const char* text;
        const char* printed;   // null: same as text
    } cases[] = {
        {"tcp 10.1.2.3:40000 > 192.0.2.10:443 [established]", nullptr},
        {"udp 10.0.0.1:53 > 10.0.0.2:53", nullptr},
        {"icmp 10.0.0.1 > 10.0.0.2 type 3 code 1", nullptr},
        {"icmp 10.0.0.1 > 10.0.0.2", "icmp 10.0.0.1 > 10.0.0.2 type 0 code 0"},
        {"tcp [2001:db8::1]:5 > [2001:db8::2]:443", nullptr},
        {"58 2001:db8::1 > 2001:db8::2 type 128 code 0", "icmpv6 2001:db8::1 > 2001:db8::2 type 128 code 0"},
        {"gre 10.0.0.1 > 10.0.0.2", nullptr},
        {"47 10.0.0.1 > 10.0.0.2", "gre 10.0.0.1 > 10.0.0.2"},
    };
    // The round trip must give back an equal packet, so the printed form loses nothing that the
    // parser reads.
    for (const auto& c : cases) {
        Packet p;
        std::string error;
        ASSERT_TRUE(ParsePacket(c.text, p, &error)) << c.text << ": " << error;
        EXPECT_EQ(PacketText(p), c.printed ? c.printed : c.text);
        Packet again;
        ASSERT_TRUE(ParsePacket(PacketText(p), again, &error)) << error;
        EXPECT_EQ(again, p);
    }
    // Each of these strings must be rejected with a non-empty error. They cover a tcp packet
    // without ports, a missing '>', port 70000, the protocol words ip and nosuch, established on
    // udp, ICMP type 256, a port on icmp, an octet of 300 and an unclosed bracket.
    for (const char* bad : {"", "tcp 10.0.0.1 > 10.0.0.2", "tcp 10.0.0.1:1 10.0.0.2:2", "tcp 10.0.0.1:70000 > 1.1.1.1:1",
                            "ip 1.1.1.1 > 2.2.2.2", "nosuch 1.1.1.1 > 2.2.2.2", "udp 1.1.1.1:1 > 2.2.2.2:2 [established]",
                            "icmp 1.1.1.1 > 2.2.2.2 type 256", "icmp 1.1.1.1:5 > 2.2.2.2", "tcp 300.1.1.1:1 > 1.1.1.1:1",
                            "tcp [::1:1 > 1.1.1.1:1"}) {
        Packet p;
        std::string error;
        EXPECT_FALSE(ParsePacket(bad, p, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// FromRules wraps the rules, each indented by one space, under an extended list header named T,
// then converts them. The conversion must succeed without producing a log. The failure message
// dereferences log only when the expectation fails, which is exactly when log holds a value.
ACLList FromRules(std::initializer_list<const char*> rules)
{
    std::string text = "ip access-list extended T\n";
    cpStringArray lines;
    lines.Append("ip access-list extended T");
    for (const char* r : rules) lines.Append((std::string(" ") + r).c_str());
    ACLList list;
    std::optional<std::string> log;
    EXPECT_TRUE(ConvertAccessListLines(lines, "T", list, &log));
    EXPECT_FALSE(log.has_value()) << *log;
    return list;
}

// Findings runs the exact analysis and keeps only the lines whose FindingText is non-empty, each
// prefixed with its 1-based line number. Lines with nothing to report are silently skipped.
std::vector<std::string> Findings(const ACLList& list)
{
    std::vector<std::string> out;
    const ExactAnalysis a = AnalyzeExact(list);
    EXPECT_TRUE(a.error.empty()) << a.error;
    for (const LineResult& r : a.lines)
        if (std::string t = FindingText(r); !t.empty()) out.push_back(std::to_string(r.line) + ": " + t);
    return out;
}

TEST(AnalyzeExact, NamesTheLinesThatTogetherTakeAnEntrysPackets)
{
    const struct {
        std::initializer_list<const char*> rules;
        std::vector<std::string> findings;
    } cases[] = {
        {{"permit tcp 10.0.0.0 0.0.0.127 any", "permit tcp 10.0.0.128 0.0.0.127 any", "permit tcp 10.0.0.0 0.0.0.255 any"},
         {"3: useless: lines 1, 2 together take all its packets"}},
        {{"permit tcp 10.0.0.0 0.0.0.127 any", "deny tcp 10.0.0.128 0.0.0.127 any", "permit tcp 10.0.0.0 0.0.0.255 any"},
         {"3: conflict: lines 1, 2 together take all its packets; line 2 gives some of them another action"}},
        {{"deny ip any any", "permit tcp any any eq 80"},
         {"2: conflict: line 1 takes all its packets with another action"}},
        // Line 2 alone already covers line 3: the cover names it, not line 1 as well.
        {{"permit tcp any any eq 80", "permit tcp any any", "permit tcp any any range 79 81"},
         {"2: ", "3: useless: line 2 takes all its packets"}},
        {{"permit tcp any any established", "permit tcp any any", "permit tcp any any established"},
         {"2: ", "3: useless: line 1 takes all its packets"}},
        {{"permit icmp any any 3", "deny icmp any any 3 1", "permit icmp any any echo"},
         {"2: conflict: line 1 takes all its packets with another action"}},
        {{"permit tcp any any lt 1024", "permit tcp any any gt 1023", "permit tcp any any eq 80"},
         {"3: useless: line 1 takes all its packets"}},
        {{"permit tcp any any range 0 100", "permit tcp any any range 100 200", "permit tcp any any range 50 150"},
         {"3: useless: lines 1, 2 together take all its packets"}},
    };
    // Entries such as "2: " are three characters long and only mark a line expected to have no
    // finding. The size > 3 filter drops them before the comparison.
    for (const auto& c : cases) {
        const ACLList list = FromRules(c.rules);
        std::vector<std::string> expected;
        for (const std::string& f : c.findings)
            if (f.size() > 3) expected.push_back(f);
        EXPECT_EQ(Findings(list), expected) << testing_algo::Dump(list);
    }
}

// A repeated block of one host behind many narrow permits: the cover is the first block alone,
// and the permits that take some of its packets are named, the first few of them.
TEST(AnalyzeExact, AWideLineBehindManyNarrowOnesGetsAShortCover)
{
    std::vector<std::string> rules;
    for (int k = 1; k <= 12; ++k) rules.push_back("permit tcp any host 10.0.0." + std::to_string(k) + " eq 80");
    rules.push_back("deny ip host 192.0.2.1 any");
    rules.push_back("deny ip host 192.0.2.1 any");
    cpStringArray lines;
    lines.Append("ip access-list extended T");
    for (const std::string& r : rules) lines.Append((" " + r).c_str());
    ACLList list;
    std::optional<std::string> log;
    ASSERT_TRUE(ConvertAccessListLines(lines, "T", list, &log));
    EXPECT_EQ(Findings(list), (std::vector<std::string>{"14: conflict: line 13 takes all its packets; lines 1, 2, 3, 4, "
                                                        "5, 6, 7, 8 and 4 more give some of them another action"}));
    const ExactAnalysis a = AnalyzeExact(list);
    EXPECT_EQ(a.lines[13].otherAction.size(), 12u);
}

TEST(AnalyzeExact, EmptyEntriesAndTheStatefulEnd)
{
    ACLList list = FromRules({"permit tcp any any", "permit tcp any any", "deny ip any any"});
    list.mHead->mTargetPort1 = 500;   // a range that holds no port
    list.mHead->mTargetPort2 = 400;
    auto evaluate = std::make_unique<ACLEntry>();
    evaluate->mEvaluate = true;
    evaluate->SetNotes("mirror");
    list.InsertBefore(evaluate.release(), list.mTail);
    EXPECT_EQ(Findings(list), (std::vector<std::string>{
                                  "1: useless: matches no packet",
                                  "3: stateful: its packets depend on traffic; the lines after it are not analysed exactly"}));
    const ExactAnalysis a = AnalyzeExact(list);
    ASSERT_EQ(a.lines.size(), 4u);
    EXPECT_EQ(a.lines[3].state, LineState::Beyond);
    PacketTracer tracer;
    ASSERT_TRUE(tracer.Build(list, nullptr));
    Packet udp;
    ASSERT_TRUE(ParsePacket("udp 1.1.1.1:1 > 2.2.2.2:2", udp, nullptr));
    const TraceResult t = tracer.Trace(udp);
    EXPECT_EQ(t.line, 3u);
    EXPECT_TRUE(t.beyondExact);

    // A packet the stateful entry lets pass is still decided by the lines after it, not the default.
    for (const bool denyAll : {true, false}) {
        ACLList narrow = denyAll ? FromRules({"permit tcp any any", "deny ip any any"}) : FromRules({"permit tcp any any"});
        auto udpOnly = std::make_unique<ACLEntry>();
        udpOnly->mEvaluate = true;
        udpOnly->mProtocol = kProtoUDP;
        if (denyAll) {
            narrow.InsertBefore(udpOnly.release(), narrow.mTail);
        } else {
            narrow.Append(std::move(udpOnly));
        }
        PacketTracer after;
        ASSERT_TRUE(after.Build(narrow, nullptr));
        Packet icmp;
        ASSERT_TRUE(ParsePacket("icmp 1.1.1.1 > 2.2.2.2 type 8 code 0", icmp, nullptr));
        const TraceResult r = after.Trace(icmp);
        EXPECT_EQ(r.line, denyAll ? 3u : 0u);
        EXPECT_TRUE(r.beyondExact);
        Packet tcp;
        ASSERT_TRUE(ParsePacket("tcp 1.1.1.1:1 > 2.2.2.2:2", tcp, nullptr));
        EXPECT_FALSE(after.Trace(tcp).beyondExact);
    }
}

TEST(AnalyzeExact, ObjectLinesKeepTheirLineNumbers)
{
    // Line 1 refers to a network object of two halves with an except; line 2 is what line 1 leaves.
    ACLList list;
    ACLList* net = list.FindNetwork(7, true);
    for (auto [addr, prefix, action] : {std::tuple{0x0A000000u, 25, kActionPermit}, std::tuple{0x0A000080u, 25, kActionPermit},
                                        std::tuple{0x0A000080u, 26, kActionExcept}}) {
        auto m = std::make_unique<ACLEntry>();
        m->mAction = action;
        m->SetSourceIPv4(addr, prefix);
        net->Append(std::move(m));
    }
    auto ref = std::make_unique<ACLEntry>();
    ref->mProtocol = kProtoTCP;
    ref->mSourceNetworkRef = true;
    ref->mSourceNetworkID = 7;
    // A prefix length of 0 makes the target any.
    ref->SetTargetIPv4(0, 0);
    list.Append(std::move(ref));
    for (auto [addr, prefix] : {std::pair{0x0A000080u, 26}, std::pair{0x0A000000u, 24}}) {
        auto e = std::make_unique<ACLEntry>();
        e->mProtocol = kProtoTCP;
        e->SetSourceIPv4(addr, prefix);
        e->SetTargetIPv4(0, 0);
        list.Append(std::move(e));
    }
    EXPECT_EQ(Findings(list), (std::vector<std::string>{"3: useless: lines 1, 2 together take all its packets"}));
}

// Every reported blocked line receives no probe packet and its blockers cover every probe packet
// it matches; every reached line's witness first-matches it.
TEST(AnalyzeExact, AgreesWithBruteForce)
{
    // This is the exact analysis against first-match on up to 13 random entries. A reached line's
    // witness must first-match it, and a line that is not reached may never be the first match of
    // a probe.
    std::mt19937 rng(20261213);
    for (int round = 0; round < Iterations(150); ++round) {
        ACLList list;
        RandomList(rng, list, 2 + rng() % 12);
        const ExactAnalysis a = AnalyzeExact(list);
        ASSERT_TRUE(a.error.empty()) << a.error;
        // There must be one result per list entry, so r.line - 1 always indexes an existing entry.
        ASSERT_EQ(a.lines.size(), list.Count());
        const auto probes = Probe({&list}, rng, 300);
        for (const LineResult& r : a.lines) {
            const ACLEntry& e = *list.EntryAt(r.line - 1);
            const std::string context = "line " + std::to_string(r.line) + "\n" + testing_algo::Dump(list);
            if (r.state == LineState::Reached) {
                ASSERT_TRUE(r.witness);
                EXPECT_EQ(FirstLine(list, *r.witness), r.line) << PacketText(*r.witness) << "\n" << context;
                continue;
            }
            // Random lists here must never produce a Beyond result.
            ASSERT_NE(r.state, LineState::Beyond);
            // Any probe matching a non-reached entry proves the entry is not empty, so its state
            // must be Blocked. An earlier line must take the probe, and one of the named blockers
            // must match it.
            for (const Packet& p : probes) {
                if (!EntryMatches(e, p)) continue;
                ASSERT_EQ(r.state, LineState::Blocked) << PacketText(p) << "\n" << context;
                ASSERT_LT(FirstLine(list, p), r.line) << PacketText(p) << "\n" << context;
                bool covered = false;
                for (uint32_t b : r.blockers) {
                    ASSERT_LT(b, r.line);
                    covered = covered || EntryMatches(*list.EntryAt(b - 1), p);
                }
                ASSERT_TRUE(covered) << PacketText(p) << "\n" << context;
                // When no conflict is reported, the probe's final action must have the entry's own
                // action class. That makes the entry useless rather than hiding a different
                // outcome.
                if (!r.conflict) {
                    ASSERT_EQ(ActionOf(list, p), ActionClass(e.mAction)) << PacketText(p) << "\n" << context;
                }
            }
            // Every line listed in otherAction must really carry a different action class from the
            // entry.
            for (uint32_t o : r.otherAction)
                EXPECT_NE(ActionClass(list.EntryAt(o - 1)->mAction), ActionClass(e.mAction)) << context;
        }
    }
}

// ExpectEquivalent fails with the rendered diff of A and B plus the given context whenever
// DiffLists finds any region.
void ExpectEquivalent(const ACLList& a, const ACLList& b, const std::string& context)
{
    const DiffResult d = DiffLists(a, b);
    ASSERT_TRUE(d.error.empty()) << d.error;
    EXPECT_TRUE(d.Equivalent()) << DiffText(d, "A", "B") << context;
}

TEST(DiffLists, EquivalentRewritesHaveNoRegion)
{
    std::mt19937 rng(77);
    for (int round = 0; round < Iterations(100); ++round) {
        ACLList list;
        RandomList(rng, list, 1 + rng() % 14);
        // Simplify must not change what the list decides for any packet.
        ACLList simplified(list);
        ASSERT_TRUE(Simplify(simplified));
        ExpectEquivalent(list, simplified, testing_algo::Dump(list) + "simplified:\n" + testing_algo::Dump(simplified));

        // An IPv4 access list: "any" is IPv4 any, so the lists are compared as IPv4 lists.
        ACLList ipv4(list);
        ASSERT_TRUE(ipv4.DropNonIPv4());
        std::vector<std::string> rendered;
        // The IPv4-only list is rendered as device text named EDGE and read back. The imported
        // list must decide every packet as the rendered one did.
        ASSERT_TRUE(RenderCiscoAccessList(rendered, &ipv4, "EDGE"));
        cpStringArray lines;
        for (const std::string& l : rendered) lines.Append(l.c_str());
        ACLList imported;
        std::optional<std::string> log;
        ASSERT_TRUE(ConvertAccessListLines(lines, "EDGE", imported, &log));
        ExpectEquivalent(ipv4, imported, testing_algo::Dump(ipv4) + "imported:\n" + testing_algo::Dump(imported));

        // A final deny of everything is what the default does already.
        ACLList withDeny(list);
        // Appending a match-all deny adds nothing, because ActionOf already treats a packet that
        // reaches no line as denied.
        withDeny.Append(testing_algo::MatchAll(kActionDeny));
        ExpectEquivalent(list, withDeny, testing_algo::Dump(list));
    }
}

// Every region's example really differs, with the named deciding lines; a probe packet that the
// lists treat differently means the diff is not empty.
TEST(DiffLists, RegionsAgreeWithBruteForce)
{
    std::mt19937 rng(4242);
    for (int round = 0; round < Iterations(150); ++round) {
        ACLList a, b;
        RandomList(rng, a, 1 + rng() % 10);
        if (rng() % 2) {
            // In the near copy, the action flip and the dropped line are each picked at random, so
            // the drop may remove the flipped line itself. Lists of one entry are never emptied.
            b = a;   // a near copy: one line's action flipped, one line dropped
            ACLEntry* e = b.EntryAt(rng() % b.Count());
            e->mAction = e->mAction == kActionPermit ? kActionDeny : kActionPermit;
            if (b.Count() > 1) b.Remove(b.EntryAt(rng() % b.Count()), true);
        } else {
            RandomList(rng, b, 1 + rng() % 10);
        }
        const DiffResult d = DiffLists(a, b);
        ASSERT_TRUE(d.error.empty());
        const std::string context = testing_algo::Dump(a) + "B:\n" + testing_algo::Dump(b) + DiffText(d, "A", "B");
        // Each region's example must be decided by exactly the named lines with the named actions,
        // and those actions must differ.
        for (const DiffRegion& r : d.regions) {
            EXPECT_EQ(FirstLine(a, r.example), r.lineA) << PacketText(r.example) << "\n" << context;
            EXPECT_EQ(FirstLine(b, r.example), r.lineB) << PacketText(r.example) << "\n" << context;
            EXPECT_EQ(ActionOf(a, r.example), r.actionA) << context;
            EXPECT_EQ(ActionOf(b, r.example), r.actionB) << context;
            EXPECT_NE(r.actionA, r.actionB) << context;
        }
        bool differs = false;
        // Probes can miss a small region, so only one direction is checked: a probe that differs
        // forces a non-empty diff.
        for (const Packet& p : Probe({&a, &b}, rng, 300)) differs = differs || ActionOf(a, p) != ActionOf(b, p);
        if (differs) {
            EXPECT_FALSE(d.Equivalent()) << context;
        }
        // Each region is one pair of deciding lines: no pair twice.
        std::set<std::pair<uint32_t, uint32_t>> pairs;
        // A second region with the same pair of deciding lines would fail to insert.
        for (const DiffRegion& r : d.regions) EXPECT_TRUE(pairs.insert({r.lineA, r.lineB}).second) << context;
    }
}

// The box walk and the diagrams find the same regions (the same pairs of deciding lines with the
// same actions), and every example of either really is treated as the region says.
TEST(DiffLists, BoxesAndDiagramsFindTheSameRegions)
{
    using exactpaths::Path;
    // Sorting makes the comparison independent of the order in which each path emits its regions.
    auto summary = [](const DiffResult& d) {
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> out;
        for (const DiffRegion& r : d.regions) out.emplace_back(r.lineA, r.lineB, r.actionA, r.actionB);
        std::sort(out.begin(), out.end());
        return out;
    };
    std::mt19937 rng(3131);
    for (int round = 0; round < Iterations(150); ++round) {
        ACLList a, b, c;
        RandomList(rng, a, 1 + rng() % 12);
        if (rng() % 2) {
            b = a;
            // Two entries get a random action, which may be the one they already had, so b can
            // still equal a.
            for (int k = 0; k < 2; ++k) {
                ACLEntry* e = b.EntryAt(rng() % b.Count());
                e->mAction = rng() % 2 ? kActionPermit : kActionDeny;
            }
        } else {
            RandomList(rng, b, 1 + rng() % 12);
        }
        RandomList(rng, c, 1 + rng() % 8);
        const std::string context = testing_algo::Dump(a) + "B:\n" + testing_algo::Dump(b);
        // The same pair of lists is diffed by the box walk and by the diagrams. Region counts and
        // region summaries must match exactly.
        const DiffResult boxes = exactpaths::Diff(a, b, Path::Boxes), diagrams = exactpaths::Diff(a, b, Path::Diagrams);
        ASSERT_TRUE(boxes.error.empty() && diagrams.error.empty()) << boxes.error << diagrams.error;
        EXPECT_EQ(boxes.totalRegions, diagrams.totalRegions) << context;
        EXPECT_EQ(summary(boxes), summary(diagrams)) << context << DiffText(boxes, "A", "B") << DiffText(diagrams, "A", "B");
        for (const DiffResult* d : {&boxes, &diagrams})
            for (const DiffRegion& r : d->regions) {
                EXPECT_EQ(FirstLine(a, r.example), r.lineA) << PacketText(r.example) << "\n" << context;
                EXPECT_EQ(FirstLine(b, r.example), r.lineB) << PacketText(r.example) << "\n" << context;
                EXPECT_NE(ActionOf(a, r.example), ActionOf(b, r.example)) << context;
            }
        // In Merge(a, c, b), b plays the merged list. Each region of the box result must be a
        // packet on which a and c agree while b decides otherwise.
        const DiffResult mergeBoxes = exactpaths::Merge(a, c, b, Path::Boxes);
        const DiffResult mergeDiagrams = exactpaths::Merge(a, c, b, Path::Diagrams);
        ASSERT_TRUE(mergeBoxes.error.empty() && mergeDiagrams.error.empty());
        EXPECT_EQ(summary(mergeBoxes), summary(mergeDiagrams)) << context << "C:\n" << testing_algo::Dump(c);
        for (const DiffRegion& r : mergeBoxes.regions) {
            EXPECT_EQ(ActionOf(a, r.example), ActionOf(c, r.example)) << context;
            EXPECT_NE(ActionOf(b, r.example), ActionOf(a, r.example)) << context;
        }
    }
}

TEST(CheckMerge, ReportsOnlyPacketsBothListsAgreeOn)
{
    std::mt19937 rng(99);
    for (int round = 0; round < Iterations(100); ++round) {
        ACLList a, b, merged;
        RandomList(rng, a, 1 + rng() % 8);
        RandomList(rng, b, 1 + rng() % 8);
        RandomList(rng, merged, 1 + rng() % 8);
        // CheckMerge regions are packets on which a and b agree but merged does not. Their lineB
        // names merged's deciding line, as the FirstLine check on merged shows.
        const DiffResult d = CheckMerge(a, b, merged);
        ASSERT_TRUE(d.error.empty());
        const std::string context = testing_algo::Dump(a) + "B:\n" + testing_algo::Dump(b) + "M:\n" +
                                    testing_algo::Dump(merged) + DiffText(d, "A", "M");
        for (const DiffRegion& r : d.regions) {
            EXPECT_EQ(ActionOf(a, r.example), ActionOf(b, r.example)) << context;
            EXPECT_NE(ActionOf(merged, r.example), ActionOf(a, r.example)) << context;
            EXPECT_EQ(FirstLine(merged, r.example), r.lineB) << context;
        }
        bool broken = false;
        // Breakage found by a probe must be reported, but a report is not required to show up
        // among the probes.
        for (const Packet& p : Probe({&a, &b, &merged}, rng, 300))
            broken = broken || (ActionOf(a, p) == ActionOf(b, p) && ActionOf(merged, p) != ActionOf(a, p));
        if (broken) {
            EXPECT_FALSE(d.Equivalent()) << context;
        }
        // The list itself, merged with an equal list, keeps its meaning.
        EXPECT_TRUE(CheckMerge(a, a, a).Equivalent());
    }
}

namespace {

// What a list does with a packet: the action class, and whether the deciding line logs it.
std::pair<uint32_t, bool> Treatment(const ACLList& list, const Packet& p)
{
    // The log flag comes from the deciding line only. A packet that falls off the end gets the
    // default action and is never logged.
    const uint32_t line = FirstLine(list, p);
    return {ActionOf(list, p), line != 0 && list.EntryAt(line - 1)->mLog};
}

void MarkLogged(ACLList& list, std::mt19937& rng)
{
    // MarkLogged overwrites every entry's log flag, setting it on roughly one entry in three.
    for (ACLEntry* e = list.mHead; e; e = e->mNext) e->mLog = rng() % 3 == 0;
}

}  // namespace

TEST(DiffLists, ALogChangeIsADifferenceUnlessIgnored)
{
    using exactpaths::Path;
    // Both lists hold one tcp permit to one host on port 80, differing only in the log flag. So
    // their single region has the same action on both sides and is told apart only by logA and
    // logB.
    auto web = [](bool log) {
        auto e = std::make_unique<ACLEntry>();
        e->mProtocol = kProtoTCP;
        e->SetTargetIPv4(0x0A000001, 32);
        e->mTargetPort1 = e->mTargetPort2 = 80;
        e->mLog = log;
        return e;
    };
    ACLList logged, plain;
    logged.Append(web(true));
    plain.Append(web(false));
    for (Path path : {Path::Boxes, Path::Diagrams}) {
        SCOPED_TRACE(path == Path::Boxes ? "boxes" : "diagrams");
        const DiffResult d = exactpaths::Diff(logged, plain, path);
        ASSERT_TRUE(d.error.empty()) << d.error;
        ASSERT_EQ(d.totalRegions, 1u) << DiffText(d, "A", "B");
        const DiffRegion& r = d.regions[0];
        EXPECT_EQ(r.actionA, uint32_t(kActionPermit));
        EXPECT_EQ(r.actionB, uint32_t(kActionPermit));
        EXPECT_TRUE(r.logA);
        EXPECT_FALSE(r.logB);
        EXPECT_EQ(FirstLine(plain, r.example), 1u) << PacketText(r.example);
        EXPECT_NE(DiffText(d, "A", "B").find("A Permit with log (line 1), B Permit (line 1); example: tcp"),
                  std::string::npos)
            << DiffText(d, "A", "B");
        // With ignoreLog set, the logging difference alone no longer counts, and the lists compare
        // equal.
        EXPECT_TRUE(exactpaths::Diff(logged, plain, path, {.ignoreLog = true}).Equivalent());

        // A merge logs what either list logs.
        const DiffResult dropped = exactpaths::Merge(plain, logged, plain, path);
        ASSERT_EQ(dropped.totalRegions, 1u) << DiffText(dropped, "A", "M");
        EXPECT_TRUE(dropped.regions[0].logA);
        EXPECT_FALSE(dropped.regions[0].logB);
        EXPECT_TRUE(exactpaths::Merge(plain, logged, logged, path).Equivalent());
        EXPECT_TRUE(exactpaths::Merge(plain, logged, plain, path, {.ignoreLog = true}).Equivalent());
        // If neither input logs, a merged list that logs also differs.
        EXPECT_FALSE(exactpaths::Merge(plain, plain, logged, path).Equivalent());
    }
}

// With logging counted, both ways find the same regions, and a region's example really is
// treated differently (in the merge check: the merged list does not give the action both lists
// agree on, logged when either logs it); a probe treated differently means a difference is found.
TEST(DiffLists, LoggingRegionsAgreeWithBruteForce)
{
    using exactpaths::Path;
    // In a merge check what A and B ask to log may vary inside one pair of deciding lines, so
    // there the example's own logging is compared, not the summary's.
    auto summary = [](const DiffResult& d, bool withLogs) {
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, bool, bool>> out;
        for (const DiffRegion& r : d.regions)
            out.emplace_back(r.lineA, r.lineB, r.actionA, r.actionB, withLogs && r.logA, withLogs && r.logB);
        std::sort(out.begin(), out.end());
        return out;
    };
    std::mt19937 rng(6161);
    for (int round = 0; round < Iterations(150); ++round) {
        ACLList a, b, c;
        RandomList(rng, a, 1 + rng() % 10);
        MarkLogged(a, rng);
        if (rng() % 2) {
            // In the near copy only the logging of one random line changes, so any region found
            // must come from logging alone.
            b = a;   // a near copy: one line's logging flipped
            ACLEntry* e = b.EntryAt(rng() % b.Count());
            e->mLog = !e->mLog;
        } else {
            RandomList(rng, b, 1 + rng() % 10);
            MarkLogged(b, rng);
        }
        RandomList(rng, c, 1 + rng() % 8);
        MarkLogged(c, rng);
        const std::string context =
            testing_algo::Dump(a) + "B:\n" + testing_algo::Dump(b) + "C:\n" + testing_algo::Dump(c);
        const std::vector<Packet> probes = Probe({&a, &b, &c}, rng, 300);

        const DiffResult boxes = exactpaths::Diff(a, b, Path::Boxes), diagrams = exactpaths::Diff(a, b, Path::Diagrams);
        ASSERT_TRUE(boxes.error.empty() && diagrams.error.empty()) << boxes.error << diagrams.error;
        EXPECT_EQ(summary(boxes, true), summary(diagrams, true))
            << context << DiffText(boxes, "A", "B") << DiffText(diagrams, "A", "B");
        for (const DiffResult* d : {&boxes, &diagrams})
            for (const DiffRegion& r : d->regions) {
                // A region's example must be treated differently, and each side's treatment must
                // match the action and log flag the region reports.
                EXPECT_NE(Treatment(a, r.example), Treatment(b, r.example)) << PacketText(r.example) << "\n" << context;
                EXPECT_EQ(Treatment(a, r.example), std::pair(r.actionA, r.logA)) << context;
                EXPECT_EQ(Treatment(b, r.example), std::pair(r.actionB, r.logB)) << context;
            }
        bool differs = false;
        for (const Packet& p : probes) differs = differs || Treatment(a, p) != Treatment(b, p);
        if (differs) {
            EXPECT_FALSE(boxes.Equivalent()) << context;
        }

        // b as the merge of a and c.
        const DiffResult mergeBoxes = exactpaths::Merge(a, c, b, Path::Boxes);
        const DiffResult mergeDiagrams = exactpaths::Merge(a, c, b, Path::Diagrams);
        ASSERT_TRUE(mergeBoxes.error.empty() && mergeDiagrams.error.empty());
        EXPECT_EQ(summary(mergeBoxes, false), summary(mergeDiagrams, false))
            << context << DiffText(mergeBoxes, "A", "M") << DiffText(mergeDiagrams, "A", "M");
        // The expected treatment of a merge is a's action, since a and c agree inside any region,
        // logged when the deciding line of either a or c logs.
        auto expected = [&](const Packet& p) {
            const auto ta = Treatment(a, p), tc = Treatment(c, p);
            return std::pair(ta.first, ta.second || tc.second);
        };
        for (const DiffResult* d : {&mergeBoxes, &mergeDiagrams})
            for (const DiffRegion& r : d->regions) {
                EXPECT_EQ(ActionOf(a, r.example), ActionOf(c, r.example)) << context;
                // Inside a merge region, actionA and logA describe the expected treatment and
                // actionB and logB describe the merged list b.
                EXPECT_NE(Treatment(b, r.example), expected(r.example)) << PacketText(r.example) << "\n" << context;
                EXPECT_EQ(expected(r.example), std::pair(r.actionA, r.logA)) << context;
                EXPECT_EQ(Treatment(b, r.example), std::pair(r.actionB, r.logB)) << context;
            }
        bool broken = false;
        // A probe counts as broken only where a and c agree on the action and b's action or
        // logging strays from the expected one.
        for (const Packet& p : probes)
            broken = broken || (ActionOf(a, p) == ActionOf(c, p) && Treatment(b, p) != expected(p));
        if (broken) {
            EXPECT_FALSE(mergeBoxes.Equivalent()) << context;
        }
    }
}

TEST(PacketTracer, DecidesLikeFirstMatch)
{
    std::mt19937 rng(5);
    for (int round = 0; round < Iterations(150); ++round) {
        ACLList list;
        // Lists of up to 70 entries are used, so the tracer is checked on larger lists than the
        // analysis tests.
        RandomList(rng, list, 1 + rng() % 70);
        PacketTracer tracer;
        ASSERT_TRUE(tracer.Build(list, nullptr));
        for (const Packet& p : Probe({&list}, rng, 200)) {
            // For lists without stateful entries, the tracer must give the same deciding line and
            // action as first-match, and must never mark a packet beyond exact.
            const TraceResult t = tracer.Trace(p);
            ASSERT_EQ(t.line, FirstLine(list, p)) << PacketText(p) << "\n" << testing_algo::Dump(list);
            ASSERT_EQ(t.action, ActionOf(list, p));
            ASSERT_FALSE(t.beyondExact);
        }
    }
}

TEST(PacketTracer, IPv6AndAnEmptyList)
{
    ACLList list = FromRules({"permit tcp any any eq 443"});
    list.mHead->SetSource(std::array<uint8_t, 16>{}.data(), 0);
    list.mHead->SetTarget(std::array<uint8_t, 16>{0x20, 0x01, 0x0d, 0xb8}.data(), 32);
    PacketTracer tracer;
    ASSERT_TRUE(tracer.Build(list, nullptr));
    Packet p;
    ASSERT_TRUE(ParsePacket("tcp [2001:db8::1]:5 > [2001:db8::2]:443", p, nullptr));
    EXPECT_EQ(tracer.Trace(p).line, 1u);
    ASSERT_TRUE(ParsePacket("tcp [2001:db8::1]:5 > [2001:db9::2]:443", p, nullptr));
    EXPECT_EQ(tracer.Trace(p).line, 0u);
    PacketTracer none;
    // A tracer built from an empty list decides no line, 0, and falls back to deny, just as
    // ActionOf does.
    ASSERT_TRUE(none.Build(ACLList(), nullptr));
    EXPECT_EQ(none.Trace(p).line, 0u);
    EXPECT_EQ(none.Trace(p).action, uint32_t(kActionDeny));
}

}  // namespace
