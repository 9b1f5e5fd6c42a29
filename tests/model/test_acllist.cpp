/*
 * Tests for ACLList, a doubly linked chain of ACLEntry objects with mHead and mTail, plus numbered
 * network, service and sublist objects that the list looks up by ID and can create on demand. The
 * expansion passes (ExpandSublists, ExpandServices, ExpandNetworks, ApplyExcepts and DropNonIPv4)
 * rewrite the chain in place. The tests check the result through the text that DescribeEntry
 * produces, and check the link integrity through CheckChain. Seeded random property tests compare
 * the first-match action of packets before and after expansion. The last tests check the sorted
 * suffix index that FindLongestRun searches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/entries.h"
#include "common/firstmatch.h"
#include "model/acllist.h"
#include "model/acltext.h"

using testing_entries::Make;
using testing_entries::Spec;

namespace {

// Renders every entry in chain order through the owning list's DescribeEntry, so references print
// with the names of that list's objects.
std::vector<std::string> Lines(const ACLList& list)
{
    std::vector<std::string> out;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) out.push_back(list.DescribeEntry(*e));
    return out;
}

// Checks the links both ways and returns the count.
size_t CheckChain(const ACLList& list)
{
    size_t n = 0;
    const ACLEntry* prev = nullptr;
    // Each entry's mPrev must be the entry visited just before it. After the loop, prev is the
    // last entry, so an empty list must have a null mTail.
    for (const ACLEntry* e = list.mHead; e; prev = e, e = e->mNext, ++n) EXPECT_EQ(e->mPrev, prev);
    EXPECT_EQ(list.mTail, prev);
    return n;
}

// Appends a member that has only an action and a source block set; Make supplies every other
// field. Returns the pointer that Append hands back.
ACLEntry* Member(ACLList& object, const char* block, uint32_t action = kActionPermit)
{
    return object.Append(Make({.action = action, .source = block}));
}

// Service members are TCP rules whose source port range is the service's range; the reference
// model in ObjectExpansionKeepsMeaning reads mSourcePort1 and mSourcePort2 the same way.
ACLEntry* PortMember(ACLList& object, uint32_t lo, uint32_t hi, uint32_t action = kActionPermit)
{
    return object.Append(Make({.action = action, .protocol = 6, .sp1 = lo, .sp2 = hi}));
}

}  // namespace

TEST(AclList, ChainOperations)
{
    ACLList list;
    ACLEntry* a = list.Append(Make({.source = "10.0.0.1"}));
    // Remove with false hands the entry back to the caller, who deletes it below. Removing the
    // only entry must clear both ends of the chain.
    EXPECT_EQ(list.Remove(a, false), a);
    EXPECT_EQ(list.mHead, nullptr);
    EXPECT_EQ(list.mTail, nullptr);
    delete a;

    ACLEntry* e[4];
    for (auto& p : e) p = list.Append(std::make_unique<ACLEntry>());
    EXPECT_EQ(list.Count(), 4u);
    // EntryAt counts from zero, and an index past the end yields nullptr.
    EXPECT_EQ(list.EntryAt(2), e[2]);
    EXPECT_EQ(list.EntryAt(9), nullptr);
    // Removing the tail must move mTail back to the entry before it.
    list.Remove(e[3], true);
    EXPECT_EQ(list.mTail, e[2]);
    auto* atEnd = new ACLEntry();
    // An index past the end appends the raw pointer, and index 0 prepends it.
    list.InsertAt(atEnd, 100);
    EXPECT_EQ(list.mTail, atEnd);
    auto* front = new ACLEntry();
    list.InsertAt(front, 0);
    EXPECT_EQ(list.mHead, front);
    list.Remove(e[1], true);
    // Trace: four appended, minus e[3], plus atEnd and front, minus e[1], leaves front, e[0],
    // e[2], atEnd, which is four entries.
    EXPECT_EQ(CheckChain(list), 4u);
    // Renumber returns the count and numbers from zero, so the fourth entry gets index 3.
    EXPECT_EQ(list.Renumber(), 4u);
    EXPECT_EQ(list.mTail->mIndex, 3u);

    ACLList other;
    other.Append(std::make_unique<ACLEntry>());
    other.Append(std::make_unique<ACLEntry>());
    // TakeAll moves the two entries from other onto this list's end (4 + 2 = 6) and must leave
    // other with no head and no tail.
    list.TakeAll(other);
    EXPECT_EQ(CheckChain(list), 6u);
    EXPECT_TRUE(other.Empty());
    EXPECT_EQ(other.mTail, nullptr);
}

TEST(AclList, CopyIsDeepAndKeepsObjects)
{
    ACLList list;
    list.SetName("edge");
    list.mID = 3;
    list.mVersion = 600;
    list.Append(Make({.protocol = 6, .source = "10.0.0.0/8"}));
    // FindNetwork with true creates network 7 on demand, so Member can add a block to it.
    Member(*list.FindNetwork(7, true), "192.168.0.0/16");
    // The mKind tag tells the three object kinds apart. A lookup without create, such as service
    // 10, returns nullptr.
    ASSERT_EQ(list.FindSublist(2, true)->mKind, uint32_t(kListSublist));
    EXPECT_EQ(list.FindNetwork(7)->mKind, uint32_t(kListNetwork));
    EXPECT_EQ(list.FindService(9, true)->mKind, uint32_t(kListService));
    EXPECT_EQ(list.FindService(10), nullptr);

    ACLList copy(list);
    EXPECT_STREQ(copy.mName, "edge");
    EXPECT_EQ(copy.mID, 3u);
    // The source list had version 600, yet the copy reports 710, as the assert message explains.
    EXPECT_EQ(copy.mVersion, 710u) << "the version belongs to the file, not the list";
    // A deep copy has distinct entries and objects that still match field for field, including the
    // object's single member.
    ASSERT_NE(copy.mHead, list.mHead);
    EXPECT_TRUE(copy.mHead->SameMatch(*list.mHead));
    ASSERT_NE(copy.FindNetwork(7), list.FindNetwork(7));
    EXPECT_EQ(copy.FindNetwork(7)->Count(), 1u);
    EXPECT_EQ(copy.mSublists.size(), 1u);
}

TEST(AclList, ExpandSublistsNestedAndCircular)
{
    ACLList list;
    // Sublist 1 refers to sublist 2, and sublist 2 refers to itself.
    ACLList* outer = list.FindSublist(1, true);
    ACLList* inner = list.FindSublist(2, true);
    outer->Append(Make({.source = "10.0.0.1"}));
    auto refInner = std::make_unique<ACLEntry>();
    refInner->mSublistRef = true;
    refInner->mSublistID = 2;
    outer->Append(std::move(refInner));
    inner->Append(Make({.source = "10.0.0.2"}));
    auto refSelf = std::make_unique<ACLEntry>();
    refSelf->mSublistRef = true;
    refSelf->mSublistID = 2;  // inner refers to itself: found empty on the second visit
    inner->Append(std::move(refSelf));

    list.Append(Make({.source = "10.0.0.9"}));
    // The list refers to sublist 1 twice and to the unknown ID 99.
    for (uint32_t id : {1u, 1u, 99u}) {
        auto ref = std::make_unique<ACLEntry>();
        ref->mSublistRef = true;
        ref->mSublistID = id;
        list.Append(std::move(ref));
    }
    auto missingNet = Make({});
    missingNet->mTargetNetworkRef = true;
    missingNet->mTargetNetworkID = 5;
    list.Append(std::move(missingNet));
    list.Append(Make({.source = "10.0.0.3"}));

    // The expected lines show that each sublist's entries appear only at its first reference. The
    // second reference to 1, the reference to 99, inner's reference to itself and the rule naming
    // missing network 5 all leave nothing behind.
    ASSERT_TRUE(list.ExpandSublists());
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Permit ip 10.0.0.9/32 to Any", "Permit ip 10.0.0.1/32 to Any",
                                                     "Permit ip 10.0.0.2/32 to Any", "Permit ip 10.0.0.3/32 to Any"}));
    EXPECT_EQ(CheckChain(list), 4u);
}

TEST(AclList, ExpandNetworksInMemberOrder)
{
    ACLList list;
    ACLList* net = list.FindNetwork(4, true);
    Member(*net, "10.0.0.0/8");
    Member(*net, "10.1.0.0/16", kActionExcept);
    Member(*net, "172.16.0.0/12");
    list.FindNetwork(5, true);  // no members

    list.Append(Make({.action = kActionDeny, .source = "1.1.1.1"}));
    auto ref = Make({.protocol = 6, .tp1 = 80, .tp2 = 80});
    ref->mSourceNetworkRef = true;
    ref->mSourceNetworkID = 4;
    ref->mTargetNetworkRef = true;
    ref->mTargetNetworkID = 4;
    ref->SetNotes("web");
    list.Append(std::move(ref));
    auto empty = Make({});
    empty->mSourceNetworkRef = true;
    empty->mSourceNetworkID = 5;
    // A rule whose source network has no members drops out of the expected result.
    list.Append(std::move(empty));
    list.Append(Make({.action = kActionDeny}));

    // Before expansion, references to unnamed objects print as empty text.
    EXPECT_EQ(Lines(list)[1], "Permit tcp  to  port 80(http) (web)") << "objects without names";
    ASSERT_TRUE(list.ExpandNetworks());
    const std::vector<std::string> expect = {
        "Deny ip 1.1.1.1/32 to Any",
        "Permit tcp 10.0.0.0/8 to 10.0.0.0/8 port 80(http) (web)",
        "--Except Destination 10.1.0.0/16",
        "--Except Source 10.1.0.0/16",  // the source except belongs to every target copy
        "Permit tcp 10.0.0.0/8 to 172.16.0.0/12 port 80(http) (web)",
        "--Except Source 10.1.0.0/16",
        "Permit tcp 172.16.0.0/12 to 10.0.0.0/8 port 80(http) (web)",
        "--Except Destination 10.1.0.0/16",
        "Permit tcp 172.16.0.0/12 to 172.16.0.0/12 port 80(http) (web)",
        "Deny ip Any to Any",
    };
    // The copies come out source-major, and the surrounding Deny rules keep their places.
    EXPECT_EQ(Lines(list), expect);
    EXPECT_EQ(CheckChain(list), expect.size());
}

TEST(AclList, ExpandServicesAndDescribeReferences)
{
    ACLList list;
    ACLList* svc = list.FindService(8, true);
    svc->SetName("mail");
    PortMember(*svc, 25, 25);
    PortMember(*svc, 110, 110);
    ACLList* net = list.FindNetwork(3, true);
    net->SetName("servers");
    Member(*net, "10.9.0.0/16");
    auto ref = Make({.protocol = 6});
    ref->mTargetServiceRef = true;
    ref->mTargetServiceID = 8;
    ref->mSourceNetworkRef = true;
    ref->mSourceNetworkID = 3;
    list.Append(std::move(ref));
    auto missing = Make({.protocol = 6});
    missing->mSourceServiceRef = true;
    missing->mSourceServiceID = 77;
    list.Append(std::move(missing));

    // Named objects print by name. A reference to a missing object prints as "ID=" and its number.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Permit tcp servers to Any mail", "Permit tcp Any ID=77 to Any"}));
    // The target service's member port ranges become target ports, one copy per member. The rule
    // with missing service 77 is gone afterwards.
    ASSERT_TRUE(list.ExpandServices());
    ASSERT_TRUE(list.ExpandNetworks());
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Permit tcp 10.9.0.0/16 to Any port 25(smtp)",
                                                     "Permit tcp 10.9.0.0/16 to Any port 110(pop3)"}));
}

TEST(AclList, ApplyExceptsSplitsPortsAndBlocks)
{
    ACLList ports;
    ports.Append(Make({.protocol = 6, .sp1 = 1, .sp2 = 1000}));
    // A source-port except of 100-200 cuts the range 1-1000 into 1-99 and 201-1000, and the except
    // line itself disappears.
    ports.Append(Make({.action = kActionExcept, .sp1 = 100, .sp2 = 200}));
    ASSERT_TRUE(ports.ApplyExcepts());
    ASSERT_EQ(ports.Count(), 2u);
    EXPECT_EQ(ports.mHead->mSourcePort1, 1u);
    EXPECT_EQ(ports.mHead->mSourcePort2, 99u);
    EXPECT_EQ(ports.mTail->mSourcePort1, 201u);
    EXPECT_EQ(ports.mTail->mSourcePort2, 1000u);

    ACLList blocks;
    blocks.Append(Make({.source = "10.0.0.0/8"}));
    blocks.Append(Make({.action = kActionExcept, .source = "10.1.0.0/16"}));
    blocks.Append(Make({.action = kActionDeny}));
    ASSERT_TRUE(blocks.ApplyExcepts());
    EXPECT_EQ(Lines(blocks),
              (std::vector<std::string>{"Permit ip 10.128.0.0/9 to Any", "Permit ip 10.64.0.0/10 to Any",
                                        "Permit ip 10.32.0.0/11 to Any", "Permit ip 10.16.0.0/12 to Any",
                                        "Permit ip 10.8.0.0/13 to Any", "Permit ip 10.4.0.0/14 to Any",
                                        "Permit ip 10.2.0.0/15 to Any", "Permit ip 10.0.0.0/16 to Any",
                                        "Deny ip Any to Any"}));

    // An except covering the whole entry removes it; the next except applies to what follows it.
    ACLList gone;
    gone.Append(Make({.source = "10.1.2.0/24"}));
    gone.Append(Make({.action = kActionExcept, .source = "10.1.0.0/16"}));
    gone.Append(Make({.action = kActionExcept, .target = "10.0.0.0/8"}));
    gone.Append(Make({.action = kActionDeny, .source = "10.1.2.3"}));
    ASSERT_TRUE(gone.ApplyExcepts());
    EXPECT_EQ(Lines(gone), (std::vector<std::string>{"Deny ip 10.1.2.3/32 to Any"}));
}

// Excepts on every dimension multiply the pieces (a grid of source blocks, target blocks and port
// ranges); the expansion stops at its limit instead of exhausting memory, leaving a sound chain.
TEST(AclList, RunawayExpansionStops)
{
    // Each round of excepts cuts the source, the target, the source port and the target port once
    // more, so the number of pieces multiplies per round.
    auto build = [](ACLList& list, uint32_t excepts) {
        list.Append(Make({.protocol = 6}));
        for (uint32_t i = 0; i < excepts; ++i) {
            const std::string host = "10.0.0." + std::to_string(i);
            list.Append(Make({.action = kActionExcept, .source = host.c_str()}));
            list.Append(Make({.action = kActionExcept, .target = host.c_str()}));
            list.Append(Make({.action = kActionExcept, .sp1 = 100 + 2 * i, .sp2 = 100 + 2 * i}));
            list.Append(Make({.action = kActionExcept, .tp1 = 100 + 2 * i, .tp2 = 100 + 2 * i}));
        }
    };
    ACLList small, large;
    build(small, 1);
    build(large, 6);
    // One round stays under the piece limit of 5000. Six rounds exceed it, so ApplyExcepts reports
    // failure.
    EXPECT_TRUE(small.ApplyExcepts(5000));
    EXPECT_FALSE(large.ApplyExcepts(5000));
    // Even after the failed run, the links must hold both ways and the chain may overshoot the
    // limit by only a little.
    EXPECT_LE(CheckChain(large), 5000u + 25u);
}

// Expanding objects and applying excepts keeps the first-match action of every packet.
TEST(AclList, ExpansionKeepsMeaning)
{
    // Each round draws its own seed from a fixed generator, so a failing round can be replayed
    // from the seed that the message prints.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        const unsigned seed = rng();
        std::mt19937 r(seed);
        ACLList list;
        const int n = 1 + int(r() % 6);
        for (int i = 0; i < n; ++i) list.Append(testing_entries::RandomRule(r, true));
        // ApplyExcepts runs on a copy, so the original with its excepts still serves as the
        // reference for the expected actions.
        ACLList expanded(list);
        ASSERT_TRUE(expanded.ApplyExcepts());
        // An except at the head has no rule before it to cut, so only such leading excepts may
        // survive.
        const ACLEntry* e = expanded.mHead;
        while (e && e->mAction == kActionExcept) e = e->mNext;
        for (; e; e = e->mNext) ASSERT_NE(e->mAction, kActionExcept) << "only leading excepts may stay";
        // Each packet's first-match action must be the same on the original list and on the
        // expanded one.
        for (const auto& p : testing_fm::BoundaryPackets({&list}, r, 300))
            ASSERT_EQ(testing_fm::FirstMatch(list, p), testing_fm::FirstMatch(expanded, p))
                << "seed " << seed << " packet " << p.Text();
    }
}

TEST(AclList, ObjectExpansionKeepsMeaning)
{
    // A referencing rule stands for its object's members: each member block, less the except
    // members that directly follow it.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const unsigned seed = rng();
        std::mt19937 r(seed);
        ACLList list;
        ACLList* net = list.FindNetwork(1, true);
        ACLList* svc = list.FindService(2, true);
        for (int i = 0, n = 1 + int(r() % 4); i < n; ++i) {
            auto m = testing_entries::RandomRule(r);
            // The first member is always a permit, so every except member has a block before it to
            // cut.
            m->mAction = (i > 0 && r() % 3 == 0) ? kActionExcept : kActionPermit;
            // An except of "any" excludes nothing; give except members a real block.
            if (m->mAction == kActionExcept && m->mSourceCIDR <= 96) m->SetSourceIPv4(0x0A000000, 8);
            net->Append(std::move(m));
        }
        for (int i = 0, n = 1 + int(r() % 3); i < n; ++i) {
            // lo is 0, 100 or 200, and hi adds 0, 60 or 120; for example, lo 100 and hi 220.
            const uint32_t lo = r() % 3 * 100, hi = lo + r() % 3 * 60;
            PortMember(*svc, lo, hi, (i > 0 && r() % 3 == 0) ? kActionExcept : kActionPermit);
        }
        ACLList plain;
        for (int i = 0, n = 1 + int(r() % 4); i < n; ++i) {
            auto e = testing_entries::RandomRule(r);
            e->mProtocol = 6;
            // Both ICMP fields are set to splat and the protocol is TCP, so the rules differ only
            // in addresses and ports.
            e->mICMPType = e->mICMPCode = kICMPSplat;
            if (r() % 2) {
                e->mSourceNetworkRef = true;
                e->mSourceNetworkID = 1;
            }
            if (r() % 2) {
                e->mTargetServiceRef = true;
                e->mTargetServiceID = 2;
            }
            plain.Append(new ACLEntry(*e));
            list.Append(std::move(e));
        }
        ACLList expanded(list);
        ASSERT_TRUE(expanded.ExpandServices());
        ASSERT_TRUE(expanded.ExpandNetworks());
        ASSERT_TRUE(expanded.ApplyExcepts());

        auto inObject = [](const ACLList& object, auto&& contains) {
            bool in = false;
            for (const ACLEntry* m = object.mHead; m;) {
                bool hit = contains(*m);
                for (m = m->mNext; m && m->mAction == kActionExcept; m = m->mNext)
                    if (contains(*m)) hit = false;
                in |= hit;
            }
            return in;
        };
        // The expanded list and the network object are both handed to BoundaryPackets for drawing
        // packets.
        std::vector<const ACLList*> all = {&expanded, net};
        for (const auto& p : testing_fm::BoundaryPackets(all, r, 300)) {
            std::optional<uint32_t> want;
            for (const ACLEntry* e = list.mHead; e && !want; e = e->mNext) {
                // The probe drops its references and pins its source to the packet's own address
                // at /128 and its target port to the packet's port, so Matches judges only the
                // remaining fields. Source and target port are decided by hand above it.
                ACLEntry probe(*e);
                probe.mSourceNetworkRef = probe.mTargetServiceRef = false;
                probe.SetSource(p.source.data(), 128);
                probe.mTargetPort1 = probe.mTargetPort2 = p.targetPort;
                if (e->mSourceNetworkRef &&
                    !inObject(*net, [&](const ACLEntry& m) { return testing_fm::InBlock(p.source, m.mSourceAddress, m.mSourceCIDR); }))
                    continue;
                if (!e->mSourceNetworkRef && !testing_fm::InBlock(p.source, e->mSourceAddress, e->mSourceCIDR)) continue;
                if (e->mTargetServiceRef &&
                    !inObject(*svc, [&](const ACLEntry& m) { return p.targetPort >= m.mSourcePort1 && p.targetPort <= m.mSourcePort2; }))
                    continue;
                if (!e->mTargetServiceRef && (p.targetPort < e->mTargetPort1 || p.targetPort > e->mTargetPort2)) continue;
                if (testing_fm::Matches(probe, p)) want = e->mAction;
            }
            // An empty want means that no rule matched, and FirstMatch on the expanded list must
            // agree.
            ASSERT_EQ(want, testing_fm::FirstMatch(expanded, p)) << "seed " << seed << " packet " << p.Text();
        }
    }
}

TEST(AclList, DropNonIPv4)
{
    ACLList list;
    uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8};
    // Protocol 58 (ICMPv6), an IPv6 /32 source and an IPv6 host target all fall out.
    list.Append(Make({.protocol = 58}));
    auto wide = Make({});
    wide->SetSource(v6, 32);
    list.Append(std::move(wide));
    auto host6 = Make({});
    host6->SetTarget(v6, 128);
    list.Append(std::move(host6));
    // A default entry stays, but its prefixes become 96, the IPv4 any.
    ACLEntry* zero = list.Append(std::make_unique<ACLEntry>());
    zero->mProtocol = 6;
    ACLList* net = list.FindNetwork(1, true);
    net->Append(std::make_unique<ACLEntry>());  // prefix 0 member becomes IPv4 any
    auto viaNet = Make({.protocol = 17});
    viaNet->mSourceNetworkRef = true;
    viaNet->mSourceNetworkID = 1;
    list.Append(std::move(viaNet));
    auto missingNet = Make({});
    missingNet->mTargetNetworkRef = true;
    missingNet->mTargetNetworkID = 9;
    list.Append(std::move(missingNet));
    list.Append(Make({.source = "10.0.0.0/8"}));

    ASSERT_TRUE(list.DropNonIPv4());
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.mHead, zero);
    EXPECT_EQ(zero->mSourceCIDR, 96);
    EXPECT_EQ(zero->mTargetCIDR, 96);
    EXPECT_EQ(net->mHead->mSourceCIDR, 96);
}

TEST(AclList, DescribeEntryForms)
{
    ACLList list;
    auto except = Make({.action = kActionExcept, .tp1 = 23, .tp2 = 23});
    // An except line names only the side it cuts, as Source or Destination.
    EXPECT_EQ(list.DescribeEntry(*except), "--Except Destination port 23(telnet)");
    auto exceptHigh = Make({.action = kActionExcept, .sp1 = 1024});
    EXPECT_EQ(list.DescribeEntry(*exceptHigh), "--Except Source port>1023");

    auto evaluate = Make({.protocol = 6});
    evaluate->mEvaluate = true;
    evaluate->SetNotes("reflexive-out");
    // An evaluate entry prints only the notes after "Evaluate Reflect".
    EXPECT_EQ(list.DescribeEntry(*evaluate), "Evaluate Reflect reflexive-out");

    auto reflect = Make({.protocol = 6, .source = "10.0.0.0/8", .sp1 = 1024, .established = true});
    reflect->mReflect = true;
    reflect->mLog = true;
    reflect->SetNotes("rx");
    EXPECT_EQ(list.DescribeEntry(*reflect), "Permit tcp 10.0.0.0/8 port>1023 to Any established log reflect rx");

    ACLEntry sub;
    sub.mSublistRef = true;
    sub.mSublistID = 12;
    // Without a sublist of that ID the line shows the number; once the sublist exists and has a
    // name, it shows the name.
    EXPECT_EQ(list.DescribeEntry(sub), "Sublist ID=12");
    list.FindSublist(12, true)->SetName("branch");
    EXPECT_EQ(list.DescribeEntry(sub), "Sublist: branch");

    char small[8];
    // The buffer form writes at most size - 1 characters plus a terminator and returns the length
    // written: an 8-byte buffer holds "Permit " (7).
    EXPECT_EQ(list.DescribeEntry(reflect.get(), small, sizeof small), 7u);
    EXPECT_STREQ(small, "Permit ");
}

TEST(AclList, DumpNumbersLines)
{
    ACLList list;
    std::ostringstream empty;
    // An empty list writes nothing and still succeeds.
    EXPECT_TRUE(list.Dump(empty, true));
    EXPECT_EQ(empty.str(), "");
    list.Append(Make({.protocol = 6, .tp1 = 80, .tp2 = 80}));
    list.Append(Make({.action = kActionDeny}));
    std::ostringstream out;
    EXPECT_TRUE(list.Dump(out, false));
    // Lines are numbered from 1, each ending with a newline.
    EXPECT_EQ(out.str(), "1: Permit tcp Any to Any port 80(http)\n2: Deny ip Any to Any\n");
}

TEST(AclList, SequenceIndexSortsSuffixes)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        ACLList list;
        // n may be 0, which checks that an empty list builds an empty index.
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i) {
            // Few distinct entries so that sequences share long prefixes.
            list.Append(Make({.action = rng() % 2 ? kActionPermit : kActionDeny, .protocol = uint8_t(rng() % 2 ? 6 : 17)}));
        }
        // Entries are renumbered before the index is built.
        list.Renumber();
        ASSERT_TRUE(list.BuildSequenceIndex());
        // Each entry starts one suffix, so the index has exactly one slot per entry.
        ASSERT_EQ(list.mSequenceIndex.size(), size_t(n));
        // Compares two suffixes entry by entry with CompareEntries; a suffix that is a prefix of
        // the other sorts first.
        auto compareSeq = [](const ACLEntry* a, const ACLEntry* b) {
            for (; a && b; a = a->mNext, b = b->mNext)
                if (int c = CompareEntries(a, b)) return c;
            return a ? 1 : b ? -1 : 0;
        };
        // A strict order must hold, since suffixes of different lengths never compare equal.
        for (size_t i = 1; i < list.mSequenceIndex.size(); ++i)
            ASSERT_LT(compareSeq(list.mSequenceIndex[i - 1], list.mSequenceIndex[i]), 0) << "round " << round;
    }
}

TEST(AclList, FindLongestRun)
{
    auto build = [](ACLList& l, const std::vector<int>& ports) {
        for (int p : ports) l.Append(Make({.protocol = 6, .tp1 = uint32_t(p), .tp2 = uint32_t(p)}));
        l.Renumber();
    };
    ACLList haystack, needle;
    // Haystack indexes 0 to 9 hold ports 1,2,3,9,1,2,3,4,1,2. The needle 1,2,3,4,5 matches at most
    // 1,2,3,4, which starts at index 4, for a length of 4.
    build(haystack, {1, 2, 3, 9, 1, 2, 3, 4, 1, 2});
    build(needle, {1, 2, 3, 4, 5});
    ASSERT_TRUE(haystack.BuildSequenceIndex());
    size_t length = 0;
    ACLEntry* at = haystack.FindLongestRun(needle.mHead, &length);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(at->mIndex, 4u);

    // Equal lengths: the earlier position wins.
    at = haystack.FindLongestRun(needle.mHead->mNext, &length);
    // From 2,3,4,5, the run 2,3 at index 1 is beaten by 2,3,4 at index 5.
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(at->mIndex, 5u);
    at = haystack.FindLongestRun(needle.mTail, &length);
    // Port 5 occurs nowhere, so there is no run: nullptr, and the length is set to 0.
    EXPECT_EQ(at, nullptr);
    EXPECT_EQ(length, 0u);

    ACLList empty;
    ASSERT_TRUE(empty.BuildSequenceIndex());
    // An empty index finds nothing.
    EXPECT_EQ(empty.FindLongestRun(needle.mHead, &length), nullptr);
}
