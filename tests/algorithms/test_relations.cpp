// The fast relations of the inner loops must agree with the entry's own relations, and the packed
// intersection with the entry's own Intersection.

#include <gtest/gtest.h>

#include <random>

#include "algorithms/relations.h"
#include "algorithms/simplify.h"
#include "common/entries.h"
#include "randomacl.h"

using testing_algo::Iterations;
using testing_algo::RandomRule;

TEST(FastRelations, AgreeWithEntryRelations)
{
    // Each seed builds two random rules from a generator seeded with that seed alone, so the seed
    // in the trace is enough to rebuild a failing pair.
    const int n = Iterations(20000);
    for (int seed = 1; seed <= n; ++seed) {
        std::mt19937 rng(seed);
        auto a = RandomRule(rng, {true});
        auto b = RandomRule(rng, {true});
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + EntryText(*a) + " / " + EntryText(*b));
        // Covers is checked in both directions because it is not symmetric: a /8 covers a /16
        // inside it, but the /16 does not cover the /8.
        ASSERT_EQ(ovex::rel::Intersects(*a, *b), a->Intersects(*b));
        ASSERT_EQ(ovex::rel::Covers(*a, *b), a->Covers(*b));
        ASSERT_EQ(ovex::rel::Covers(*b, *a), b->Covers(*a));
        // The entry's own Intersection returns null exactly when the two rules share no packet,
        // which the next assertion pins against the fast Intersects.
        auto x = a->Intersection(*b);
        ASSERT_EQ(ovex::rel::Intersects(*a, *b), x != nullptr);
        if (x) {
            // The packed keys of both rules are intersected, and the result must cover the same
            // packets as the key of the entry built by Intersection. They are compared with
            // SamePackets rather than ==.
            const ovex::rel::Key k = ovex::rel::Intersect(ovex::rel::KeyOf(*a), ovex::rel::KeyOf(*b));
            EXPECT_TRUE(ovex::rel::SamePackets(k, ovex::rel::KeyOf(*x)));
            // Checked only when the rules intersect: two keys covering the same packets must agree
            // with SameTraffic on the entries themselves.
            EXPECT_EQ(ovex::rel::SamePackets(ovex::rel::KeyOf(*a), ovex::rel::KeyOf(*b)),
                      ovex::rel::SameTraffic(*a, *b));
        }
    }
}

// SameMatch treats a rule with prefix length 0 and an IPv4-any rule as equal, but SameTraffic
// keeps them apart. The deny-versus-default pair shows that SameTraffic ignores the action.
TEST(FastRelations, SameTrafficTellsWholeSpaceFromIPv4Any)
{
    using testing_entries::Make;
    auto ipv4Any = Make({});                 // IPv4 any on both sides
    auto whole = std::make_unique<ACLEntry>();   // prefix length 0 on both sides
    EXPECT_TRUE(whole->SameMatch(*ipv4Any));      // the entry relation takes them as equal
    EXPECT_FALSE(ovex::rel::SameTraffic(*whole, *ipv4Any));
    EXPECT_TRUE(ovex::rel::SameTraffic(*ipv4Any, *Make({.action = kActionDeny})));
}

// TryAbsorb: P absorbs E exactly when they differ in one field and P ∪ E is one entry.
TEST(TryAbsorb, FoldsOnlyTouchingSingleFieldDifferences)
{
    using testing_entries::Make;
    using testing_entries::Spec;
    // One absorb attempt: p tries to take in e. When folds is false, result is unused, and p must
    // come out unchanged.
    struct Case {
        const char* name;
        Spec p, e;
        bool folds;
        Spec result;
    };
    const Spec tcp{.protocol = 6};
    // Copies the spec, applies the change and returns the copy, so every case starts from the same
    // TCP base without altering it.
    auto with = [](Spec s, auto change) {
        change(s);
        return s;
    };
    const Case cases[] = {
        {"sibling /25 blocks become the /24", with(tcp, [](Spec& s) { s.source = "10.0.0.0/25"; }),
         with(tcp, [](Spec& s) { s.source = "10.0.0.128/25"; }), true,
         with(tcp, [](Spec& s) { s.source = "10.0.0.0/24"; })},
        {"sibling target blocks", with(tcp, [](Spec& s) { s.target = "10.0.0.128/25"; }),
         with(tcp, [](Spec& s) { s.target = "10.0.0.0/25"; }), true,
         with(tcp, [](Spec& s) { s.target = "10.0.0.0/24"; })},
        {"blocks that are not siblings", with(tcp, [](Spec& s) { s.source = "10.0.0.128/25"; }),
         with(tcp, [](Spec& s) { s.source = "10.0.1.0/25"; }), false, {}},
        {"ports 1-100 and 101-200 touch", with(tcp, [](Spec& s) { s.tp1 = 1, s.tp2 = 100; }),
         with(tcp, [](Spec& s) { s.tp1 = 101, s.tp2 = 200; }), true,
         with(tcp, [](Spec& s) { s.tp1 = 1, s.tp2 = 200; })},
        {"ports 101-200 absorbing 1-100", with(tcp, [](Spec& s) { s.sp1 = 101, s.sp2 = 200; }),
         with(tcp, [](Spec& s) { s.sp1 = 1, s.sp2 = 100; }), true,
         with(tcp, [](Spec& s) { s.sp1 = 1, s.sp2 = 200; })},
        {"ports 1-100 and 102-200 leave a gap", with(tcp, [](Spec& s) { s.tp1 = 1, s.tp2 = 100; }),
         with(tcp, [](Spec& s) { s.tp1 = 102, s.tp2 = 200; }), false, {}},
        {"established folds into the plain rule", with(tcp, [](Spec& s) { s.established = true; }), tcp, true, tcp},
        {"two fields differ", with(tcp, [](Spec& s) { s.source = "10.0.0.0/25", s.tp1 = 5, s.tp2 = 5; }),
         with(tcp, [](Spec& s) { s.source = "10.0.0.128/25"; }), false, {}},
        {"identical rules", tcp, tcp, false, {}},
        {"actions differ", with(tcp, [](Spec& s) { s.source = "10.0.0.0/25"; }),
         with(tcp, [](Spec& s) { s.source = "10.0.0.128/25", s.action = kActionDeny; }), false, {}},
        {"prefix lengths differ", with(tcp, [](Spec& s) { s.source = "10.0.0.0/25"; }),
         with(tcp, [](Spec& s) { s.source = "10.0.0.128/26"; }), false, {}},
        {"ICMP types differ", Spec{.protocol = 1, .icmpType = 3}, Spec{.protocol = 1, .icmpType = 8}, false, {}},
        {"ICMP siblings", Spec{.protocol = 1, .source = "10.0.0.0/25", .icmpType = 3, .icmpCode = 1},
         Spec{.protocol = 1, .source = "10.0.0.128/25", .icmpType = 3, .icmpCode = 1}, true,
         Spec{.protocol = 1, .source = "10.0.0.0/24", .icmpType = 3, .icmpCode = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = Make(c.p);
        auto e = Make(c.e);
        // Kept so that a refused absorb can be checked to have left p entry-for-entry identical.
        const ACLEntry before = *p;
        ASSERT_EQ(TryAbsorb(*p, *e), c.folds);
        if (c.folds) {
            auto expected = Make(c.result);
            EXPECT_TRUE(p->SameMatch(*expected)) << EntryText(*p);
            // SameMatch treats prefix length 0 and IPv4 any as equal, so the stored source prefix
            // length is compared on its own.
            EXPECT_EQ(p->mSourceCIDR, expected->mSourceCIDR);
        } else {
            EXPECT_EQ(CompareEntries(p.get(), &before), 0) << EntryText(*p);
        }
    }
}

// A logging e is not absorbed by a p that does not log. Once both log, the sibling /25s fold. Two
// reflect entries never fold, even when they are siblings.
TEST(TryAbsorb, KeepsDeviceOptionsApart)
{
    using testing_entries::Make;
    auto p = Make({.source = "10.0.0.0/25"});
    auto e = Make({.source = "10.0.0.128/25"});
    e->mLog = true;
    EXPECT_FALSE(TryAbsorb(*p, *e));
    p->mLog = true;
    EXPECT_TRUE(TryAbsorb(*p, *e));
    auto r = Make({.source = "10.0.1.0/25"});
    auto s = Make({.source = "10.0.1.128/25"});
    r->mReflect = s->mReflect = true;
    EXPECT_FALSE(TryAbsorb(*r, *s));
}
