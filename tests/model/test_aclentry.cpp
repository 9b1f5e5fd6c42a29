/*
 * Unit tests for ACLEntry's match semantics: construction defaults, address masking, copy versus
 * assignment of list links, the relations Intersects, Covers, SameMatch and Intersection, and the
 * CompareEntries sort order. Entries are built from Spec descriptions through Make. A randomized
 * test then checks the set relations against packet matching from the first-match helpers over
 * boundary packets, so the relation logic and the packet matcher are held to each other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "common/entries.h"
#include "common/firstmatch.h"
#include "model/aclentry.h"

using testing_entries::Make;
using testing_entries::Spec;

TEST(AclEntry, FreshEntryMatchesEverything)
{
    // A default entry is the match-all rule: permit, the full port range, any ICMP type and a
    // nonzero creation stamp.
    ACLEntry e;
    EXPECT_TRUE(e.IsMatchAll());
    EXPECT_EQ(e.mAction, kActionPermit);
    EXPECT_EQ(e.mSourcePort2, CP_MAX_PORT);
    EXPECT_EQ(e.mICMPType, kICMPSplat);
    EXPECT_NE(e.mCreated, 0u);

    // IPv4 "any" is any for SameMatch and the sort order, but not match-all.
    auto v4any = Make({});
    // Make({}) gives an IPv4 any, which lacks the match-all flag but compares equal to the default
    // entry and matches the same.
    EXPECT_FALSE(v4any->IsMatchAll());
    EXPECT_TRUE(IsAnyAddress(v4any->mSourceAddress, v4any->mSourceCIDR));
    EXPECT_TRUE(v4any->SameMatch(e));
    EXPECT_EQ(CompareEntries(v4any.get(), &e), 0);
    EXPECT_TRUE(v4any->IsIPv4Only());
}

TEST(AclEntry, FieldConstructorMasksAndCutsTheNote)
{
    const uint32_t src[4] = {0, 0, 0, 0x0A0102FF};
    // With prefix 40, 2001:db8 and the high byte of the second word (0xFF) are kept and the rest
    // is zeroed, as expectDst shows.
    const uint32_t dst[4] = {0x20010db8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const std::string note(200, 'n');
    ACLEntry e(kActionDeny, 6, src, 96 + 24, 1, 2, dst, 40, 3, 4, kICMPSplat, kICMPSplat, true, 7, 8, 9,
               note.c_str());
    const uint8_t expectSrc[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 1, 2, 0};
    const uint8_t expectDst[16] = {0x20, 0x01, 0x0d, 0xb8, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(e.mSourceAddress, expectSrc, 16), 0);
    EXPECT_EQ(std::memcmp(e.mTargetAddress, expectDst, 16), 0);
    // A 200-character note is cut to its first 143 characters.
    EXPECT_EQ(std::string(e.mNotes), note.substr(0, 143));
    // The creation stamp comes from the argument 9, not the clock.
    EXPECT_EQ(e.mCreated, 9u);
    EXPECT_FALSE(e.mLog || e.HasReference());
}

TEST(AclEntry, CopyClearsLinksAssignmentKeepsThem)
{
    // The copy constructor yields an unlinked entry with the same data. Assignment also copies
    // mNext, mPrev and mIndex, so assigning into an entry leaves the source's list links in it.
    ACLEntry a, b, c;
    a.mNext = &b;
    a.mPrev = &c;
    a.mIndex = 5;
    a.mCounters[1] = 42;
    ACLEntry copy(a);
    EXPECT_EQ(copy.mNext, nullptr);
    EXPECT_EQ(copy.mPrev, nullptr);
    EXPECT_EQ(copy.mCounters[1], 42u);
    ACLEntry assigned;
    assigned = a;
    EXPECT_EQ(assigned.mNext, &b);
    EXPECT_EQ(assigned.mIndex, 5u);
}

TEST(AclEntry, MaskToPrefixWordByWord)
{
    struct Case {
        int prefix;
        uint8_t expect[16];
    } cases[] = {
        {0, {}},
        {1, {0x80}},
        {33, {0xFF, 0xFF, 0xFF, 0xFF, 0x80}},
        {96, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {120, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    // Each buffer starts at all ones, and only the prefix bits stay set. For example, 33 keeps
    // four full bytes plus the top bit of the fifth (0x80), and 0 clears everything.
    for (const auto& c : cases) {
        uint8_t a[16];
        std::memset(a, 0xFF, 16);
        MaskToPrefix(a, c.prefix);
        EXPECT_EQ(std::memcmp(a, c.expect, 16), 0) << "prefix " << c.prefix;
    }
}

TEST(AclEntry, Relations)
{
    struct Case {
        Spec a, b;
        bool intersects, aCoversB, bCoversA, same;
    } cases[] = {
        {{.source = "10.0.0.0/8"}, {.source = "10.1.0.0/16"}, true, true, false, false},
        {{.source = "10.0.0.0/16"}, {.source = "10.1.0.0/16"}, false, false, false, false},
        {{.protocol = 6, .sp1 = 1000, .sp2 = 2000}, {.protocol = 6, .sp1 = 2000, .sp2 = 3000}, true, false, false, false},
        {{.protocol = 6, .sp1 = 1000, .sp2 = 1999}, {.protocol = 6, .sp1 = 2000, .sp2 = 3000}, false, false, false, false},
        {{.protocol = 0}, {.protocol = 6}, true, true, false, false},
        {{.protocol = 6}, {.protocol = 17}, false, false, false, false},
        {{.protocol = 6, .established = true}, {.protocol = 6}, true, false, true, false},
        {{.protocol = 1, .icmpType = 3}, {.protocol = 1, .icmpType = 3, .icmpCode = 1}, true, true, false, false},
        {{.protocol = 1, .icmpType = 3, .icmpCode = 2}, {.protocol = 1, .icmpType = 3, .icmpCode = 1}, false, false, false, false},
        {{.protocol = 1, .icmpType = 8}, {.protocol = 1, .icmpType = 3}, false, false, false, false},
        {{.action = kActionDeny, .protocol = 6}, {.protocol = 6}, true, true, true, true},
        {{.protocol = 17, .tp1 = 53, .tp2 = 53}, {.protocol = 17, .tp1 = 54, .tp2 = 54}, false, false, false, false},
        {{.protocol = 47, .sp1 = 1, .sp2 = 2}, {.protocol = 47}, true, false, true, true},
    };
    // Each row gives Intersects, checked in both orders, then a covers b, b covers a, and
    // SameMatch. For example, 10/8 covers 10.1/16, and port ranges 1000-2000 and 2000-3000 share
    // 2000. Protocol 0 covers TCP, plain TCP covers established TCP, ICMP type 3 with any code
    // covers code 1, and the action takes no part.
    for (const auto& c : cases) {
        auto a = Make(c.a), b = Make(c.b);
        SCOPED_TRACE(testing::Message() << "case at line with a.src=" << c.a.source << " b.src=" << c.b.source
                                        << " protocols " << int(c.a.protocol) << "/" << int(c.b.protocol));
        EXPECT_EQ(a->Intersects(*b), c.intersects);
        EXPECT_EQ(b->Intersects(*a), c.intersects);
        EXPECT_EQ(a->Covers(*b), c.aCoversB);
        EXPECT_EQ(b->Covers(*a), c.bCoversA);
        EXPECT_EQ(a->SameMatch(*b), c.same);
    }
    // The log flag decides how packets are treated; the note does not.
    auto a = Make({.protocol = 6}), b = Make({.protocol = 6});
    b->SetNotes("other");
    EXPECT_TRUE(a->SameMatch(*b));
    // The log flag alone makes otherwise equal entries differ.
    b->mLog = true;
    EXPECT_FALSE(a->SameMatch(*b));
}

TEST(AclEntry, IntersectionExample)
{
    auto a = Make({.protocol = 6, .source = "10.0.0.0/8", .sp1 = 1, .sp2 = 100});
    a->SetNotes("keep out");
    auto b = Make({.action = kActionDeny, .source = "10.1.0.0/16"});
    b->mCreated = 1234;
    // Each field narrows to the common part: b's 10.1/16 within a's 10/8, and a's TCP with ports
    // 1-100. The result carries a's permit action, an empty note and b's creation stamp 1234.
    auto r = a->Intersection(*b);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mAction, kActionPermit);
    EXPECT_EQ(r->mProtocol, 6);
    EXPECT_EQ(r->mSourceCIDR, 96 + 16);
    EXPECT_EQ(BlockToIPv4(r->mSourceAddress), 0x0A010000u);
    EXPECT_EQ(r->mSourcePort1, 1u);
    EXPECT_EQ(r->mSourcePort2, 100u);
    EXPECT_STREQ(r->mNotes, "");
    EXPECT_EQ(r->mCreated, 1234u);
    EXPECT_FALSE(a->Intersection(*Make({.protocol = 17}))) << "tcp and udp share nothing";
}

TEST(AclEntry, CompareEntriesKeys)
{
    // Null sorts before any entry, and two nulls are equal.
    EXPECT_EQ(CompareEntries(nullptr, nullptr), 0);
    ACLEntry any;
    EXPECT_LT(CompareEntries(nullptr, &any), 0);
    EXPECT_GT(CompareEntries(&any, nullptr), 0);

    ACLEntry sub;
    sub.mSublistRef = true;
    sub.mSublistID = 1;
    auto deny = Make({.action = kActionDeny});
    EXPECT_GT(CompareEntries(&sub, deny.get()), 0) << "sublist references sort last";

    // Ordered pairs: the first sorts before the second.
    const Spec pairs[][2] = {
        {{.action = kActionPermit}, {.action = kActionDeny}},
        {{.protocol = 1}, {.protocol = 6}},
        {{.source = "10.0.0.0/8"}, {.source = "10.0.0.0/16"}},
        {{.source = "10.0.0.0/8"}, {.source = "11.0.0.0/8"}},
        {{.protocol = 6, .sp1 = 1}, {.protocol = 6, .sp1 = 2}},
        {{.protocol = 6, .tp1 = 5, .tp2 = 6}, {.protocol = 6, .tp1 = 5, .tp2 = 7}},
        {{.protocol = 1, .icmpType = 3}, {.protocol = 1, .icmpType = 8}},
        {{.protocol = 6}, {.protocol = 6, .established = true}},
    };
    // Each pair is checked in both orders, so these keys order strictly. Permit comes before deny,
    // lower protocol and shorter prefix come first, then lower address, ports and ICMP type, and
    // the established flag comes last.
    for (const auto& p : pairs) {
        auto a = Make(p[0]), b = Make(p[1]);
        EXPECT_LT(CompareEntries(a.get(), b.get()), 0);
        EXPECT_GT(CompareEntries(b.get(), a.get()), 0);
    }
    auto logged = Make({.protocol = 6});
    logged->mLog = true;
    EXPECT_EQ(CompareEntries(logged.get(), Make({.protocol = 6}).get()), 0) << "log is not a key";
}

// The relations agree with what packets actually match.
TEST(AclEntry, RelationsAgreeWithPackets)
{
    // The fixed seed keeps the 400 rounds reproducible.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 400; ++round) {
        auto a = testing_entries::RandomRule(rng), b = testing_entries::RandomRule(rng);
        // Both rules go into one list so the packets are drawn from both rules' boundaries.
        ACLList both;
        both.Append(new ACLEntry(*a));
        both.Append(new ACLEntry(*b));
        auto inter = a->Intersection(*b);
        bool sawBoth = false;
        for (const auto& p : testing_fm::BoundaryPackets({&both}, rng, 200)) {
            const bool ma = testing_fm::Matches(*a, p), mb = testing_fm::Matches(*b, p);
            sawBoth |= ma && mb;
            // Covers means every packet b matches, a matches too.
            if (a->Covers(*b) && mb) {
                ASSERT_TRUE(ma) << "round " << round << " " << p.Text();
            }
            // The intersection must match exactly the packets both rules match; a null result
            // means no sampled packet may match both.
            ASSERT_EQ(inter && testing_fm::Matches(*inter, p), ma && mb) << "round " << round << " " << p.Text();
        }
        // Only this direction is checked: a shared packet proves Intersects, but finding none
        // among 200 samples proves nothing.
        if (sawBoth) {
            EXPECT_TRUE(a->Intersects(*b)) << "round " << round;
        }
    }
}
