#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/entries.h"
#include "common/firstmatch.h"
#include "model/aclanalysis.h"
#include "model/acllist.h"

using testing_entries::Make;
using testing_entries::Spec;
using testing_fm::Packet;

namespace {

ACLEntry* Add(ACLList& list, const Spec& spec)
{
    return list.Append(Make(spec));
}

ACLEntry* AddSublistRef(ACLList& list, uint32_t id, uint32_t action = kActionPermit)
{
    auto e = Make({});
    e->mSublistRef = true;
    e->mSublistID = id;
    e->mAction = action;
    return list.Append(std::move(e));
}

// An except entry that takes one source block out of the entry it follows.
ACLEntry* AddExceptSource(ACLList& list, const char* block)
{
    Spec s;
    s.action = kActionExcept;
    s.source = block;
    return Add(list, s);
}

ACLList* Object(ACLList::ObjectArray& array, ACLList& owner, uint32_t id, const char* name = "")
{
    ACLList* object = owner.FindObject(array, id, true);
    object->SetName(name);
    return object;
}

struct Finding {
    int result;
    std::string message;
};

Finding Analyze(ACLList& list, const ACLEntry& e)
{
    list.Renumber();
    char buffer[512];
    std::memset(buffer, 'x', sizeof buffer);
    const int result = AnalyzeEntry(list, e, buffer, sizeof buffer);
    return {result, buffer};
}

}  // namespace

// The cases an operator meets first, each a small list and the finding for one of its entries.
TEST(Analysis, FindingsOnSmallLists)
{
    const Spec permitAny{};
    const Spec denyTcp10{kActionDeny, 6, "10.0.0.0/8"};
    const Spec permitTcp10{kActionPermit, 6, "10.0.0.0/8"};
    const Spec permitTcp101{kActionPermit, 6, "10.1.0.0/16"};
    const Spec denyTcp1011{kActionDeny, 6, "10.1.1.0/24"};
    const Spec permitUdp10{kActionPermit, 17, "10.0.0.0/8"};
    struct Case {
        const char* what;
        std::vector<Spec> list;
        size_t analysed;
        int result;
        const char* message;
    } cases[] = {
        {"earlier entry with another action", {permitAny, denyTcp10}, 1, kAnalysisConflict,
         "Rule at line 1 conflicts with this rule"},
        {"earlier entry with the same action", {permitTcp10, permitTcp101}, 1, kAnalysisUseless,
         "Rule at line 1 makes this rule useless"},
        {"later same-action entry, nothing between", {permitTcp101, permitTcp10}, 0, kAnalysisUseless,
         "Rule at line 2 makes this rule useless"},
        {"later entry, an intersecting one between", {permitTcp101, denyTcp1011, permitTcp10}, 0, kAnalysisClean, ""},
        {"later entry with another action", {permitTcp101, denyTcp10}, 0, kAnalysisClean, ""},
        {"unrelated entries", {permitUdp10, permitTcp101}, 1, kAnalysisClean, ""},
        {"the first covering entry decides", {permitUdp10, denyTcp10, permitAny, permitTcp101}, 3,
         kAnalysisConflict, "Rule at line 2 conflicts with this rule"},
        {"a narrower entry does not cover", {denyTcp1011, permitTcp101}, 1, kAnalysisClean, ""},
    };
    for (const auto& c : cases) {
        ACLList list;
        for (const auto& s : c.list) Add(list, s);
        const ACLEntry* e = list.EntryAt(c.analysed);
        const Finding f = Analyze(list, *e);
        EXPECT_EQ(f.result, c.result) << c.what;
        EXPECT_EQ(f.message, c.message) << c.what;
        // Without a buffer the result is the same.
        EXPECT_EQ(AnalyzeEntry(list, *e, static_cast<char*>(nullptr), 0), c.result) << c.what;
    }
}

TEST(Analysis, ExceptEntriesAreNeverReported)
{
    ACLList list;
    Add(list, {});
    const ACLEntry* x = AddExceptSource(list, "10.0.0.0/8");
    EXPECT_EQ(Analyze(list, *x).result, kAnalysisClean);
    EXPECT_EQ(Analyze(list, *x).message, "");
}

TEST(Analysis, ReferenceMessages)
{
    ACLList list;
    Object(list.mNetworks, list, 3, "Servers");         // empty, named
    Object(list.mServices, list, 5, "Web")->Append(Make({}));
    Object(list.mSublists, list, 8, "")->Append(Make({}));

    auto withRefs = [&](auto set) {
        auto e = Make({kActionPermit, 6});
        set(*e);
        return list.Append(std::move(e));
    };
    struct Case {
        ACLEntry* entry;
        const char* message;
    } cases[] = {
        {withRefs([](ACLEntry& e) { e.mSourceNetworkRef = true, e.mSourceNetworkID = 7; }),
         "This entry references missing source network id: 7"},
        {withRefs([](ACLEntry& e) { e.mTargetNetworkRef = true, e.mTargetNetworkID = 3; }),
         "This entry references empty target network id: 3 Servers"},
        {withRefs([](ACLEntry& e) { e.mTargetServiceRef = true, e.mTargetServiceID = 4000000000u; }),
         "This entry references missing target service id: 4000000000"},
        // The order is sublist, source network, target network, source service, target service.
        {withRefs([](ACLEntry& e) {
             e.mSublistRef = true, e.mSublistID = 9;
             e.mSourceNetworkRef = true, e.mSourceNetworkID = 7;
         }),
         "This entry references missing sublist id: 9"},
        {withRefs([](ACLEntry& e) {
             e.mSourceServiceRef = true, e.mSourceServiceID = 5;   // exists and has a member
             e.mTargetServiceRef = true, e.mTargetServiceID = 6;
         }),
         "This entry references missing target service id: 6"},
    };
    for (const auto& c : cases) {
        const Finding f = Analyze(list, *c.entry);
        EXPECT_EQ(f.result, kAnalysisUseless) << c.message;
        EXPECT_EQ(f.message, c.message);
        // Checking the references alone looks nothing up by creating it.
        EXPECT_EQ(CheckReferences(list, *c.entry, nullptr, 0), kAnalysisUseless);
    }
    EXPECT_EQ(list.mNetworks.size(), 1u);
    EXPECT_EQ(list.mServices.size(), 1u);
    EXPECT_EQ(list.mSublists.size(), 1u);

    // A message is cut to the buffer; a finding-free entry leaves the buffer cleared.
    char small[12];
    EXPECT_EQ(AnalyzeEntry(list, *cases[0].entry, small, sizeof small), kAnalysisUseless);
    EXPECT_STREQ(small, "This entry ");
    ACLList plain;
    const ACLEntry* only = Add(plain, {});
    char buffer[16] = "stale";
    EXPECT_EQ(AnalyzeEntry(plain, *only, buffer, sizeof buffer), kAnalysisClean);
    EXPECT_STREQ(buffer, "");
}

// The deep tests look objects up without creating them: analysing never adds an empty object to
// the list (a later save would write it) and a missing object stays reported as missing.
TEST(Analysis, DeepLookupLeavesAMissingObjectMissing)
{
    ACLList list;
    auto ref = Make({kActionPermit, 6});
    ref->mSourceNetworkRef = true;
    ref->mSourceNetworkID = 12;
    const ACLEntry* first = list.Append(std::move(ref));
    const ACLEntry* second = Add(list, {kActionPermit, 6, "10.0.0.0/8"});

    EXPECT_EQ(Analyze(list, *first).message, "This entry references missing source network id: 12");
    Analyze(list, *second);   // compares the first entry deeply with the second
    EXPECT_EQ(list.FindNetwork(12), nullptr);
    EXPECT_EQ(Analyze(list, *first).message, "This entry references missing source network id: 12");
}

// The entry editor analyses an entry that is not in the list yet, at the place it will go.
TEST(Analysis, PositionOfAnEntryBeingEdited)
{
    ACLList list;
    ACLEntry* deny10 = Add(list, {kActionDeny, 6, "10.0.0.0/8"});
    ACLEntry* permitAll = Add(list, {kActionPermit, 6});
    list.Renumber();
    auto edited = Make({kActionPermit, 6, "10.1.0.0/16"});
    std::string message;

    // Appended at the end: both entries are earlier, the deny decides first.
    EXPECT_EQ(AnalyzeEntry(list, *edited, &message, true), kAnalysisConflict);
    EXPECT_EQ(message, "Rule at line 1 conflicts with this rule");
    // Inserted at the top: nothing is earlier; the first later entry meeting it is the deny.
    EXPECT_EQ(AnalyzeEntry(list, *edited, &message, true, deny10), kAnalysisClean);
    EXPECT_EQ(message, "");
    // The second position is used when the first is not given.
    EXPECT_EQ(AnalyzeEntry(list, *edited, &message, true, nullptr, permitAll), kAnalysisConflict);

    // Between a disjoint entry and a covering one: useless because of the later entry.
    ACLList other;
    Add(other, {kActionPermit, 6, "10.2.0.0/16"});
    ACLEntry* wide = Add(other, {kActionPermit, 6, "10.0.0.0/8"});
    other.Renumber();
    EXPECT_EQ(AnalyzeEntry(other, *edited, &message, true, wide), kAnalysisUseless);
    EXPECT_EQ(message, "Rule at line 2 makes this rule useless");
}

// An entry's except entries carve traffic out of it, so it no longer decides all of the traffic of
// an entry it covers literally, and except entries decide nothing themselves.
TEST(Analysis, ExceptsKeepAnEntryEffective)
{
    {
        ACLList list;
        Add(list, {kActionPermit, 6, "10.0.0.0/8"});
        AddExceptSource(list, "10.1.1.0/24");
        const ACLEntry* e = Add(list, {kActionPermit, 6, "10.1.0.0/16"});
        EXPECT_EQ(Analyze(list, *e).result, kAnalysisClean);
    }
    {
        ACLList list;
        Add(list, {});
        AddExceptSource(list, "10.0.0.0/8");
        const ACLEntry* e = Add(list, {kActionDeny, 6, "10.1.0.0/16"});
        EXPECT_EQ(Analyze(list, *e).result, kAnalysisClean);
    }
    {
        // An except that does not touch the entry leaves the cover in place.
        ACLList list;
        Add(list, {kActionPermit, 6, "10.0.0.0/8"});
        AddExceptSource(list, "10.2.0.0/16");
        const ACLEntry* e = Add(list, {kActionPermit, 6, "10.1.0.0/16"});
        EXPECT_EQ(Analyze(list, *e).message, "Rule at line 1 makes this rule useless");
    }
    {
        // Later: the covering entry's except hands part of the traffic on to the deny after it.
        ACLList list;
        const ACLEntry* e = Add(list, {kActionPermit, 6, "10.1.0.0/16"});
        Add(list, {kActionPermit, 6, "10.0.0.0/8"});
        AddExceptSource(list, "10.1.1.0/24");
        Add(list, {kActionDeny, 6});
        EXPECT_EQ(Analyze(list, *e).result, kAnalysisClean);
    }
}

// A sublist between an entry and a later covering entry may decide some of the entry's traffic.
TEST(Analysis, LaterSublistEndsTheSearch)
{
    ACLList list;
    Object(list.mSublists, list, 1, "inner")->Append(Make({kActionDeny, 6, "10.1.1.0/24"}));
    const ACLEntry* e = Add(list, {kActionPermit, 6, "10.1.0.0/16"});
    AddSublistRef(list, 1);
    Add(list, {kActionPermit, 6, "10.0.0.0/8"});
    EXPECT_EQ(Analyze(list, *e).result, kAnalysisClean);

    // A sublist that does not meet the entry is passed over.
    ACLList other;
    Object(other.mSublists, other, 1, "inner")->Append(Make({kActionDeny, 6, "10.2.0.0/16"}));
    const ACLEntry* f = Add(other, {kActionPermit, 6, "10.1.0.0/16"});
    AddSublistRef(other, 1);
    Add(other, {kActionPermit, 6, "10.0.0.0/8"});
    EXPECT_EQ(Analyze(other, *f).message, "Rule at line 3 makes this rule useless");
}

TEST(Analysis, SublistEntryIsCoveredWhenAllItsEntriesAre)
{
    ACLList list;
    ACLList* sub = Object(list.mSublists, list, 4, "web");
    sub->Append(Make({kActionPermit, 6, "10.1.0.0/16"}));
    sub->Append(Make({kActionPermit, 17, "10.2.0.0/16"}));
    Add(list, {kActionDeny, 0, "10.0.0.0/8"});
    const ACLEntry* ref = AddSublistRef(list, 4);
    EXPECT_EQ(Analyze(list, *ref).message, "Rule at line 1 conflicts with this rule");

    sub->Append(Make({kActionPermit, 6, "192.168.0.0/16"}));
    EXPECT_EQ(Analyze(list, *ref).result, kAnalysisClean);
}

// Network and service objects: the block set is the members minus the except members, the port
// set applies the members in order.
TEST(Analysis, DeepTestsResolveObjects)
{
    ACLList list;
    ACLList* net = Object(list.mNetworks, list, 1, "ten");
    net->Append(Make({kActionPermit, 0, "10.0.0.0/8"}));
    net->Append(Make({kActionExcept, 0, "10.1.0.0/16"}));
    ACLList* svc = Object(list.mServices, list, 2, "ports");
    svc->Append(Make({kActionPermit, 0, "any", "any", 1, 1000}));
    svc->Append(Make({kActionExcept, 0, "any", "any", 100, 200}));
    svc->Append(Make({kActionPermit, 0, "any", "any", 150, 160}));

    auto x = Make({kActionPermit, 6});
    x->mSourceNetworkRef = true, x->mSourceNetworkID = 1;
    x->mTargetServiceRef = true, x->mTargetServiceID = 2;

    struct Case {
        const char* source;
        uint32_t port1, port2;
        bool covered, intersects;
    } cases[] = {
        {"10.2.0.0/16", 1, 99, true, true},
        {"10.2.0.0/16", 150, 155, true, true},
        {"10.2.0.0/16", 120, 130, false, false},
        {"10.2.0.0/16", 90, 120, false, true},
        {"10.1.1.0/24", 1, 99, false, false},
        {"10.0.0.0/8", 1, 99, false, true},
        {"11.0.0.0/8", 1, 99, false, false},
    };
    for (const auto& c : cases) {
        auto e = Make({kActionPermit, 6, c.source, "any", 0, 65535, c.port1, c.port2});
        EXPECT_EQ(CoversDeep(list, *x, *e), c.covered) << c.source << " " << c.port1 << "-" << c.port2;
        EXPECT_EQ(IntersectsDeep(list, *x, *e), c.intersects) << c.source << " " << c.port1 << "-" << c.port2;
    }
    // Literal sides compare as sets too: an entry with the object covers the object's entry.
    auto wide = Make({kActionPermit, 6, "10.0.0.0/8", "any", 0, 65535, 1, 1000});
    EXPECT_TRUE(CoversDeep(list, *wide, *x));
    EXPECT_FALSE(CoversDeep(list, *x, *wide));
}

TEST(Analysis, SelfReferencingSublistEndsTheDescent)
{
    ACLList list;
    ACLList* loop = Object(list.mSublists, list, 1, "loop");
    AddSublistRef(*loop, 1);
    Add(list, {});
    const ACLEntry* ref = AddSublistRef(list, 1);
    const ACLEntry* any = list.mHead;

    // Cut off, the cover test counts the sublist as not covered, the intersect test as meeting.
    EXPECT_FALSE(CoversDeep(list, *any, *ref));
    EXPECT_TRUE(IntersectsDeep(list, *ref, *any));
    EXPECT_TRUE(IntersectsDeep(list, *any, *ref));
    EXPECT_EQ(Analyze(list, *ref).result, kAnalysisClean);
    EXPECT_EQ(Analyze(list, *any).result, kAnalysisClean);

    // Two sublists that refer to each other.
    ACLList pair;
    AddSublistRef(*Object(pair.mSublists, pair, 1), 2);
    AddSublistRef(*Object(pair.mSublists, pair, 2), 1);
    const ACLEntry* r = AddSublistRef(pair, 1);
    auto probe = Make({});
    EXPECT_FALSE(CoversDeep(pair, *probe, *r));
    EXPECT_TRUE(IntersectsDeep(pair, *probe, *r));
}

TEST(Analysis, NestingDepthIsLimited)
{
    // Sublist 1 refers to 2, ... , n-1 to n; only sublist n holds a rule.
    auto chain = [](ACLList& list, uint32_t n) {
        for (uint32_t id = 1; id < n; ++id) AddSublistRef(*Object(list.mSublists, list, id), id + 1);
        Object(list.mSublists, list, n)->Append(Make({kActionPermit, 6, "10.1.0.0/16"}));
        return AddSublistRef(list, 1);
    };
    auto wide = Make({kActionPermit, 6, "10.0.0.0/8"});
    auto disjoint = Make({kActionPermit, 6, "192.168.0.0/16"});

    ACLList shallow;
    const ACLEntry* s = chain(shallow, uint32_t(kMaxSublistDepth));
    EXPECT_TRUE(CoversDeep(shallow, *wide, *s));
    EXPECT_FALSE(IntersectsDeep(shallow, *disjoint, *s));

    ACLList deep;
    const ACLEntry* d = chain(deep, uint32_t(kMaxSublistDepth) + 1);
    EXPECT_FALSE(CoversDeep(deep, *wide, *d));
    EXPECT_TRUE(IntersectsDeep(deep, *disjoint, *d));
}

// Sublists that refer many times to the next one (and the last back to the first) must not make
// the work grow with the number of paths.
TEST(Analysis, SharedSublistsStayTractable)
{
    for (bool cycle : {false, true}) {
        ACLList list;
        const uint32_t levels = 18;
        for (uint32_t id = 1; id < levels; ++id) {
            ACLList* sub = Object(list.mSublists, list, id);
            for (int k = 0; k < 8; ++k) AddSublistRef(*sub, id + 1);
        }
        ACLList* last = Object(list.mSublists, list, levels);
        last->Append(Make({kActionPermit, 6, "10.1.0.0/16"}));
        if (cycle) AddSublistRef(*last, 1);
        Add(list, {kActionPermit, 17});
        const ACLEntry* ref = AddSublistRef(list, 1);
        Add(list, {kActionPermit, 6, "10.0.0.0/8"});
        const auto start = std::chrono::steady_clock::now();
        const Finding f = Analyze(list, *ref);
        // Descents on the covering side that find nothing visit every path unless cut short.
        auto udp = Make({kActionPermit, 17});
        EXPECT_FALSE(CoversDeep(list, *ref, *udp));
        EXPECT_EQ(IntersectsDeep(list, *ref, *udp), cycle);   // a cut-off descent counts as meeting
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!cycle) {
            EXPECT_EQ(f.message, "Rule at line 3 makes this rule useless");
        }
        // Not a speed goal, only a guard against a search that would never end.
        EXPECT_LT(seconds, 60.0) << "cycle " << cycle;
    }
}

namespace {

// A packet inside an entry: every dimension drawn from the entry's own ranges.
Packet InsidePacket(const ACLEntry& e, std::mt19937& rng)
{
    auto pick = [&rng](uint32_t lo, uint32_t hi) {
        switch (rng() % 4) {
        case 0: return lo;
        case 1: return hi;
        default: return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
        }
    };
    auto address = [&](const uint8_t block[16], int prefix) {
        std::array<uint8_t, 16> a{};
        std::memcpy(a.data(), block, 16);
        // Stay in the IPv4 form so that the packet meets the list's other IPv4 rules.
        for (int bit = std::max(prefix, 96); bit < 128; ++bit)
            if (rng() & 1) a[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        return a;
    };
    static const uint8_t anyProtocols[] = {6, 17, 1, 47};
    Packet p;
    p.protocol = e.mProtocol ? e.mProtocol : anyProtocols[rng() % 4];
    p.source = address(e.mSourceAddress, e.mSourceCIDR);
    p.target = address(e.mTargetAddress, e.mTargetCIDR);
    if (p.protocol == kProtoTCP || p.protocol == kProtoUDP) {
        p.sourcePort = pick(e.mSourcePort1, e.mSourcePort2);
        p.targetPort = pick(e.mTargetPort1, e.mTargetPort2);
    }
    const bool icmp = e.mProtocol == kProtoICMP;
    p.icmpType = icmp && e.mICMPType != kICMPSplat ? e.mICMPType : uint16_t(rng() % 2 ? 3 : 8);
    p.icmpCode = icmp && e.mICMPCode != kICMPSplat ? e.mICMPCode : uint16_t(rng() % 2);
    p.established = p.protocol == kProtoTCP && (e.mTCPEstablished || (rng() & 1));
    return p;
}

// The list without the entry and the except entries that belong to it.
ACLList Without(const ACLList& list, size_t index)
{
    ACLList copy(list);
    ACLEntry* e = copy.EntryAt(index);
    while (e->mNext && e->mNext->mAction == kActionExcept) copy.Remove(e->mNext, true);
    copy.Remove(e, true);
    return copy;
}

}  // namespace

// Whatever analysis reports must be true of the packets: the named entry matches every packet of
// the analysed entry, and the analysed entry never decides a packet, so removing it changes nothing.
TEST(Analysis, FindingsAgreeWithFirstMatch)
{
    std::mt19937 rng(20240611);
    size_t conflicts = 0, uselessEarlier = 0, uselessLater = 0;
    for (int round = 0; round < 600; ++round) {
        ACLList list;
        const size_t length = 2 + rng() % 7;
        for (size_t i = 0; i < length; ++i) list.Append(testing_entries::RandomRule(rng, true));
        list.Renumber();
        const auto boundary = testing_fm::BoundaryPackets({&list}, rng, 300);

        size_t index = 0;
        for (const ACLEntry* e = list.mHead; e; e = e->mNext, ++index) {
            std::string message;
            const int result = AnalyzeEntry(list, *e, &message);
            if (e->mAction == kActionExcept) {
                EXPECT_EQ(result, kAnalysisClean);
                continue;
            }
            if (result == kAnalysisClean) continue;

            unsigned line = 0;
            char verb[16] = {};
            ASSERT_EQ(std::sscanf(message.c_str(), "Rule at line %u %15s", &line, verb), 2) << message;
            ASSERT_GE(line, 1u);
            const ACLEntry* named = list.EntryAt(line - 1);
            ASSERT_NE(named, nullptr);
            ASSERT_NE(named, e);
            if (result == kAnalysisConflict) {
                EXPECT_EQ(std::string(verb), "conflicts");
                EXPECT_NE(named->mAction, e->mAction);
                EXPECT_LT(line, e->mIndex + 1);
                ++conflicts;
            } else {
                EXPECT_EQ(std::string(verb), "makes");
                EXPECT_EQ(named->mAction, e->mAction);
                ++(line < e->mIndex + 1 ? uselessEarlier : uselessLater);
            }

            std::vector<Packet> packets = boundary;
            for (int i = 0; i < 200; ++i) packets.push_back(InsidePacket(*e, rng));
            const ACLList without = Without(list, index);
            for (const Packet& p : packets) {
                if (testing_fm::Matches(*e, p)) {
                    ASSERT_TRUE(testing_fm::Matches(*named, p)) << message << " misses " << p.Text();
                }
                ASSERT_EQ(testing_fm::FirstMatch(list, p), testing_fm::FirstMatch(without, p))
                    << "line " << e->mIndex + 1 << ": " << message << " but it decides " << p.Text();
            }
        }
    }
    // The random lists must exercise every kind of finding.
    EXPECT_GT(conflicts, 20u);
    EXPECT_GT(uselessEarlier, 20u);
    EXPECT_GT(uselessLater, 20u);
}

namespace {

bool InNetwork(const ACLList& object, const std::array<uint8_t, 16>& address)
{
    bool in = false;
    for (const ACLEntry* m = object.mHead; m; m = m->mNext) {
        if (!testing_fm::InBlock(address, m->mSourceAddress, m->mSourceCIDR)) continue;
        if (m->mAction == kActionExcept) return false;
        in = true;
    }
    return in;
}

bool InService(const ACLList& object, uint32_t port)
{
    bool in = false;
    for (const ACLEntry* m = object.mHead; m; m = m->mNext)
        if (port >= m->mSourcePort1 && port <= m->mSourcePort2) in = m->mAction != kActionExcept;
    return in;
}

// Whether an entry whose sides may be objects matches a packet.
bool MatchesDeep(const ACLList& list, const ACLEntry& e, const Packet& p)
{
    ACLEntry plain(e);
    plain.mSourceNetworkRef = plain.mTargetNetworkRef = false;
    plain.mSourceServiceRef = plain.mTargetServiceRef = false;
    if (e.mSourceNetworkRef) {
        if (!InNetwork(*list.FindNetwork(e.mSourceNetworkID), p.source)) return false;
        std::memset(plain.mSourceAddress, 0, 16), plain.mSourceCIDR = 0;
    }
    if (e.mTargetNetworkRef) {
        if (!InNetwork(*list.FindNetwork(e.mTargetNetworkID), p.target)) return false;
        std::memset(plain.mTargetAddress, 0, 16), plain.mTargetCIDR = 0;
    }
    if (e.mSourceServiceRef) {
        if (!InService(*list.FindService(e.mSourceServiceID), p.sourcePort)) return false;
        plain.mSourcePort1 = 0, plain.mSourcePort2 = 65535;
    }
    if (e.mTargetServiceRef) {
        if (!InService(*list.FindService(e.mTargetServiceID), p.targetPort)) return false;
        plain.mTargetPort1 = 0, plain.mTargetPort2 = 65535;
    }
    return testing_fm::Matches(plain, p);
}

}  // namespace

// Random objects and entries that use them: a deep cover must hold for every packet, and entries
// that share a packet must be reported as intersecting.
TEST(Analysis, DeepTestsAgreeWithPackets)
{
    std::mt19937 rng(7);
    size_t covered = 0, disjoint = 0;
    for (int round = 0; round < 1000; ++round) {
        ACLList list;
        for (uint32_t id = 1; id <= 2; ++id) {
            ACLList* net = list.FindNetwork(id, true);
            ACLList* svc = list.FindService(id, true);
            const size_t members = 1 + rng() % 3;
            for (size_t i = 0; i < members; ++i) {
                auto n = testing_entries::RandomRule(rng);
                n->mAction = rng() % 4 ? kActionPermit : kActionExcept;
                net->Append(std::move(n));
                auto s = Make({rng() % 4 ? kActionPermit : kActionExcept});
                static const uint32_t edges[] = {0, 20, 23, 80, 100, 1023, 1024, 65535};
                const uint32_t a = edges[rng() % 8], b = edges[rng() % 8];
                s->mSourcePort1 = std::min(a, b), s->mSourcePort2 = std::max(a, b);
                svc->Append(std::move(s));
            }
        }
        auto entry = [&] {
            auto e = testing_entries::RandomRule(rng);
            if (e->mProtocol == kProtoTCP || e->mProtocol == kProtoUDP) {
                if (rng() % 2) e->mSourceServiceRef = true, e->mSourceServiceID = 1 + rng() % 2;
                if (rng() % 2) e->mTargetServiceRef = true, e->mTargetServiceID = 1 + rng() % 2;
            }
            if (rng() % 2) e->mSourceNetworkRef = true, e->mSourceNetworkID = 1 + rng() % 2;
            if (rng() % 3 == 0) e->mTargetNetworkRef = true, e->mTargetNetworkID = 1 + rng() % 2;
            return e;
        };
        auto x = entry(), e = entry();
        const bool covers = CoversDeep(list, *x, *e);
        const bool intersects = IntersectsDeep(list, *x, *e);

        std::vector<const ACLList*> all{list.FindNetwork(1), list.FindNetwork(2)};
        ACLList both;
        both.Append(std::make_unique<ACLEntry>(*x));
        both.Append(std::make_unique<ACLEntry>(*e));
        all.push_back(&both);
        std::vector<Packet> packets = testing_fm::BoundaryPackets(all, rng, 400);
        for (const ACLList* svc : {list.FindService(1), list.FindService(2)})
            for (const ACLEntry* m = svc->mHead; m; m = m->mNext)
                for (uint32_t port : {m->mSourcePort1, m->mSourcePort2}) {
                    Packet p = InsidePacket(*e, rng);
                    p.sourcePort = p.targetPort = port;
                    packets.push_back(p);
                }
        for (int i = 0; i < 100; ++i) packets.push_back(InsidePacket(*e, rng));

        for (const Packet& p : packets) {
            const bool inE = MatchesDeep(list, *e, p);
            const bool inX = MatchesDeep(list, *x, p);
            if (covers && inE) {
                ASSERT_TRUE(inX) << "round " << round << " " << p.Text();
            }
            if (inE && inX) {
                ASSERT_TRUE(intersects) << "round " << round << " " << p.Text();
            }
        }
        covered += covers;
        disjoint += !intersects;
    }
    EXPECT_GT(covered, 20u);
    EXPECT_GT(disjoint, 20u);
}

TEST(Analysis, AnalyzeListReportsEveryFinding)
{
    ACLList list;
    Add(list, {kActionPermit, 6, "10.0.0.0/8"});
    Add(list, {kActionPermit, 6, "10.1.0.0/16"});
    Add(list, {kActionDeny, 6, "10.2.0.0/16"});
    Add(list, {kActionPermit, 17});
    const auto findings = AnalyzeList(list);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].line, 2u);
    EXPECT_EQ(findings[0].result, kAnalysisUseless);
    EXPECT_EQ(findings[0].message, "Rule at line 1 makes this rule useless");
    EXPECT_EQ(findings[1].line, 3u);
    EXPECT_EQ(findings[1].result, kAnalysisConflict);
    EXPECT_EQ(findings[1].message, "Rule at line 1 conflicts with this rule");
}

// The indexed whole-list analysis must give every entry the result and message of the plain one,
// whatever the list holds: sublists, network and service objects (present, empty or missing),
// excepts, addresses with host bits past the prefix, and IPv6 blocks.
TEST(Analysis, IndexedAnalysisAgreesWithPlain)
{
    std::mt19937 rng(77123);
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    size_t findings = 0;
    for (int round = 0; round < 400; ++round) {
        ACLList list;
        Object(list.mSublists, list, 1, "inner")->Append(testing_entries::RandomRule(rng));
        Object(list.mNetworks, list, 1, "net")->Append(Make({kActionPermit, 0, "10.1.0.0/16"}));
        Object(list.mServices, list, 1, "web");  // empty
        const size_t length = 3 + size_t(pick(40));
        for (size_t i = 0; i < length; ++i) {
            auto e = testing_entries::RandomRule(rng, true);
            switch (pick(12)) {
            case 0: e->mSublistRef = true, e->mSublistID = 1 + uint32_t(pick(2)); break;
            case 1: e->mSourceNetworkRef = true, e->mSourceNetworkID = 1 + uint32_t(pick(2)); break;
            case 2: e->mTargetServiceRef = true, e->mTargetServiceID = 1 + uint32_t(pick(2)); break;
            case 3: e->mSourceAddress[15] |= 1; break;  // host bits past a short prefix
            case 4: std::memset(e->mTargetAddress, 0, 16), e->mTargetAddress[0] = 0x20, e->mTargetCIDR = 16; break;
            default: break;
            }
            list.Append(std::move(e));
        }
        list.Renumber();
        ACLList plain(list), indexed(list);
        plain.Renumber();
        indexed.Renumber();
        // Few entries are looked at in order, so that the index answers most of the later ones.
        ListAnalyzer analyzer(indexed, size_t(pick(3)));
        const ACLEntry* p = plain.mHead;
        for (const ACLEntry* e = indexed.mHead; e; e = e->mNext, p = p->mNext) {
            std::string expected, actual;
            const int want = AnalyzeEntry(plain, *p, &expected);
            const int got = analyzer.Analyze(*e, &actual);
            ASSERT_EQ(got, want) << "round " << round << " line " << e->mIndex + 1;
            ASSERT_EQ(actual, expected) << "round " << round << " line " << e->mIndex + 1;
            findings += want != kAnalysisClean;
        }
        // Analysis looks objects up without creating the missing ones.
        EXPECT_EQ(plain.mSublists.size(), 1u);
        EXPECT_EQ(plain.mServices.size(), 1u);
        EXPECT_EQ(indexed.mNetworks.size(), 1u);
    }
    EXPECT_GT(findings, 1000u);
}
