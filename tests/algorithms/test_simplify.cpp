// Simplification: the worked examples, and properties over thousands of random lists (meaning
// kept for every boundary packet, nothing more to gain on a second run, stopping and cancelling
// leave a sound list).

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "algorithms/simplify.h"
#include "common/entries.h"
#include "common/firstmatch.h"
#include "randomacl.h"
#include "support/cperror.h"

using testing_entries::Make;
using testing_entries::Spec;

namespace {

// Appends one made entry per spec, in the order given.
void Fill(ACLList& list, std::initializer_list<Spec> specs)
{
    for (const Spec& s : specs) list.Append(Make(s));
}

// Walks the list from head to tail and collects each entry's text, for failure messages and
// whole-list comparisons.
std::vector<std::string> Texts(const ACLList& list)
{
    std::vector<std::string> out;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) out.push_back(EntryText(*e));
    return out;
}

// Entry-by-entry equality, with source and target prefix lengths checked besides CompareEntries.
// Lists of different length fail because both cursors must run out together.
bool SameEntries(const ACLList& a, const ACLList& b)
{
    const ACLEntry *x = a.mHead, *y = b.mHead;
    for (; x && y; x = x->mNext, y = y->mNext)
        if (CompareEntries(x, y) != 0 || x->mSourceCIDR != y->mSourceCIDR || x->mTargetCIDR != y->mTargetCIDR)
            return false;
    return !x && !y;
}

// Checks that two lists give every boundary packet the same action, the list end denying.
::testing::AssertionResult SameMeaning(const ACLList& before, const ACLList& after, uint32_t seed,
                                       size_t packets = 1500)
{
    // The generator is derived from the seed, so seed 0 still gives a nonzero generator seed (0 *
    // 7919 + 1 = 1). A given seed always tests the same packets.
    std::mt19937 rng(seed * 7919u + 1);
    // Packets are drawn from the boundaries of both lists, so edges that only one list has are
    // tested too. A packet that no entry matches gets kActionDeny from ActionOf.
    for (const testing_fm::Packet& p : testing_fm::BoundaryPackets({&before, &after}, rng, packets)) {
        const uint32_t a = testing_algo::ActionOf(before, p, kActionDeny);
        const uint32_t b = testing_algo::ActionOf(after, p, kActionDeny);
        if (a != b)
            return ::testing::AssertionFailure()
                   << "seed " << seed << ": packet " << p.Text() << " got action " << a << " before and " << b
                   << " after\nbefore:\n" << testing_algo::Dump(before) << "after:\n" << testing_algo::Dump(after);
    }
    return ::testing::AssertionSuccess();
}

// Returns true while the call count stays below stopAfter. On the stopAfter-th call it either
// throws cpError with kErrCancelled or returns false. For example, with stopAfter 3, calls 1 and 2
// continue and call 3 stops. The SIZE_MAX default never stops in practice.
class CountingProgress : public SimplifyProgress {
public:
    size_t calls = 0;
    size_t stopAfter = SIZE_MAX;
    bool throwInstead = false;
    size_t lastRemoved = 0;
    bool Progress(size_t removed, size_t) override
    {
        // Holds the removed count of the latest call, so after a full run it is the total
        // reduction.
        lastRemoved = removed;
        if (++calls < stopAfter) return true;
        if (throwInstead) throw cpError{kErrCancelled};
        return false;
    }
};

}  // namespace

struct SimplifyExample {
    const char* name;
    std::vector<Spec> input;
    std::vector<Spec> expected;
};

// Simplify returns true for a run that completes, so each example expects true. The list is then
// compared entry by entry, prefix lengths included, against the expected list.
TEST(Simplify, WorkedExamples)
{
    const SimplifyExample examples[] = {
        {"a lone permit stays and the temporary end entry goes", {{.source = "10.1.0.0/16"}}, {{.source = "10.1.0.0/16"}}},
        {"denies at the end that only repeat the implicit deny go",
         {{.source = "10.1.0.0/16"}, {.action = kActionDeny, .source = "10.2.0.0/16"},
          {.action = kActionDeny, .protocol = 6, .target = "10.3.0.0/16", .tp1 = 80, .tp2 = 80}},
         {{.source = "10.1.0.0/16"}}},
        {"sibling /25 permits fold into the /24",
         {{.source = "10.0.0.0/25"}, {.source = "10.0.0.128/25"}},
         {{.source = "10.0.0.0/24"}}},
        {"touching port ranges fold",
         {{.protocol = 6, .tp1 = 1, .tp2 = 100}, {.protocol = 6, .tp1 = 101, .tp2 = 200}},
         {{.protocol = 6, .tp1 = 1, .tp2 = 200}}},
        {"port ranges with a gap stay apart",
         {{.protocol = 6, .tp1 = 1, .tp2 = 100}, {.protocol = 6, .tp1 = 102, .tp2 = 200}},
         {{.protocol = 6, .tp1 = 1, .tp2 = 100}, {.protocol = 6, .tp1 = 102, .tp2 = 200}}},
        {"established folds into the plain permit",
         {{.protocol = 6, .target = "10.0.0.1", .established = true}, {.protocol = 6, .target = "10.0.0.1"}},
         {{.protocol = 6, .target = "10.0.0.1"}}},
        {"the wider permit never rises above the deny",
         {{.action = kActionDeny, .source = "10.1.0.0/16"}, {.source = "10.2.0.0/16"}, {.source = "10.0.0.0/8"}},
         {{.action = kActionDeny, .source = "10.1.0.0/16"}, {.source = "10.0.0.0/8"}}},
        {"an entry behind a wider one of the same action goes",
         {{.source = "10.0.0.0/8"}, {.source = "10.1.0.0/16", .target = "10.9.9.9"}},
         {{.source = "10.0.0.0/8"}}},
        {"an empty list stays empty", {}, {}},
    };
    for (const SimplifyExample& ex : examples) {
        SCOPED_TRACE(ex.name);
        ACLList list, expected;
        for (const Spec& s : ex.input) list.Append(Make(s));
        for (const Spec& s : ex.expected) expected.Append(Make(s));
        EXPECT_TRUE(Simplify(list));
        EXPECT_TRUE(SameEntries(list, expected)) << ::testing::PrintToString(Texts(list));
    }
}

// An entry and whether it logs.
struct Logged {
    Spec spec;
    bool log = false;
};

ACLList LoggedList(const std::vector<Logged>& entries)
{
    ACLList list;
    // Append returns the stored entry, so the log flag is set on the entry that the list actually
    // holds.
    for (const Logged& l : entries) list.Append(Make(l.spec))->mLog = l.log;
    return list;
}

TEST(Simplify, LoggedEntriesThatSomePacketReachesStay)
{
    // The operator asked for the log lines of an entry that logs: it is not removed while a packet
    // reaches it, nor widened over or folded with an entry that does not log.
    const Spec anyDeny{.action = kActionDeny};
    const Spec web{.protocol = 6, .target = "10.0.0.1", .tp1 = 80, .tp2 = 80};
    const Spec net16{.source = "10.1.0.0/16"}, net8{.source = "10.0.0.0/8"};
    const Spec low{.source = "10.0.0.0/25"}, high{.source = "10.0.0.128/25"}, both{.source = "10.0.0.0/24"};
    const Spec tcpAny{.protocol = 6};
    struct LogCase {
        const char* name;
        std::vector<Logged> input, expected;
    };
    const LogCase cases[] = {
        {"a final deny of IPv4 any with log is no repeat of the list's end",
         {{web}, {anyDeny, true}}, {{web}, {anyDeny, true}}},
        {"a logging permit before a wider permit without log",
         {{web, true}, {Spec{}}}, {{web, true}, {Spec{}}}},
        {"a logging permit behind a deny-all is never reached and goes",
         {{web}, {anyDeny}, {tcpAny, true}}, {{web}}},
        {"a wider logging permit does not take the packets of a permit without log",
         {{net16}, {net8, true}}, {{net16}, {net8, true}}},
        {"a wider permit without log does not take the packets of a logging one",
         {{net16, true}, {net8}}, {{net16, true}, {net8}}},
        {"a logging entry before a wider one that logs too stays",
         {{net16, true}, {net8, true}}, {{net16, true}, {net8, true}}},
        {"siblings fold only when both log", {{low, true}, {high}}, {{low, true}, {high}}},
        {"siblings that both log fold", {{low, true}, {high, true}}, {{both, true}}},
        {"a logging entry behind a wider permit is never reached and goes",
         {{net8}, {net16, true}}, {{net8}}},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        ACLList list = LoggedList(c.input);
        const ACLList expected = LoggedList(c.expected);
        EXPECT_TRUE(Simplify(list));
        EXPECT_EQ(Texts(list), Texts(expected));
    }
}

// A match-all permit first makes every later entry unreachable, so both of them go, the deny as
// well as the permit.
TEST(Simplify, EntryCoveredByEarlierGoesWhateverItsAction)
{
    ACLList list;
    list.Append(testing_algo::MatchAll(kActionPermit));
    Fill(list, {{.action = kActionDeny, .source = "10.1.0.0/16"}, {.protocol = 6, .target = "10.0.0.1"}});
    EXPECT_TRUE(Simplify(list));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_TRUE(list.mHead->IsMatchAll());
    EXPECT_EQ(list.mHead->mAction, uint32_t(kActionPermit));
}

TEST(Simplify, ListEndingInDenyAllKeepsItsOwnEnd)
{
    // The list's own deny-all (prefix length 0) is the end; no temporary entry is added, and the
    // redundant deny in front of it goes.
    ACLList list;
    Fill(list, {{.source = "10.1.0.0/16"}, {.action = kActionDeny, .source = "10.2.0.0/16"}});
    list.Append(testing_algo::MatchAll(kActionDeny));
    EXPECT_TRUE(Simplify(list));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.mTail->IsMatchAll());
    EXPECT_EQ(list.mTail->mAction, uint32_t(kActionDeny));
    // Empty notes show that the surviving tail is the list's own match-all, not a temporary entry
    // noted "Default Action".
    EXPECT_STREQ(list.mTail->mNotes, "");
}

TEST(Simplify, ReplacementNeverHandsTrafficToAnotherAction)
{
    // The permit /24 meets the deny /25 as its partner; the earlier deny /25 decides exactly that
    // part of its traffic and lies inside it, but carries the other action: putting the permit
    // in its place would permit 10.0.0.0/25.
    ACLList list;
    Fill(list, {{.action = kActionDeny, .source = "10.0.0.0/25"},
                {.source = "10.0.0.0/26"},
                {.action = kActionDeny, .source = "10.0.0.0/25"},
                {.source = "10.0.0.0/24"}});
    const ACLList before(list);
    EXPECT_TRUE(Simplify(list));
    EXPECT_TRUE(SameMeaning(before, list, 0));
    ASSERT_NE(list.mHead, nullptr);
    EXPECT_EQ(list.mHead->mAction, uint32_t(kActionDeny));
}

TEST(Simplify, ReferenceEntriesAreBarriers)
{
    // Nothing moves across, merges with or removes a reference entry; the segment in front of it
    // does not meet the implicit deny (its unmatched traffic goes on to the reference).
    ACLList list;
    Fill(list, {{.action = kActionDeny, .source = "10.0.0.0/8"}, {.source = "10.1.0.0/16"}});
    ACLEntry* ref = list.Append(std::make_unique<ACLEntry>());
    ref->mSublistRef = true;
    ref->mSublistID = 7;
    Fill(list, {{.source = "10.1.0.0/16"}, {.source = "10.1.0.0/16"}});
    EXPECT_TRUE(Simplify(list));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.mHead->mAction, uint32_t(kActionDeny));
    EXPECT_EQ(list.mHead->mNext, ref);
    // The surviving permit behind the reference is a /16. Its prefix length is stored as 96 + 16 =
    // 112, the form these tests use for IPv4 prefix lengths.
    EXPECT_EQ(list.mTail->mSourceCIDR, 96 + 16);
}

TEST(Simplify, EvaluateEntryIsNotAPermitAll)
{
    // An evaluate entry matches everything in its fields but only names a reflexive list; the
    // rules after it must survive.
    ACLList list;
    ACLEntry* evaluate = list.Append(std::make_unique<ACLEntry>());
    evaluate->mEvaluate = true;
    evaluate->SetNotes("mirror");
    Fill(list, {{.action = kActionDeny, .protocol = 6, .target = "10.0.0.1", .tp1 = 23, .tp2 = 23},
                {.protocol = 6, .target = "10.0.0.1"}});
    EXPECT_TRUE(Simplify(list));
    // All 3 entries survive, and the evaluate entry stays at the head. Its match-everything fields
    // must not count as covering the rules after it.
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.mHead, evaluate);
}

TEST(Simplify, ProgressReportsTheReduction)
{
    ACLList list;
    Fill(list, {{.source = "10.0.0.0/25"}, {.source = "10.0.0.128/25"}, {.action = kActionDeny, .source = "10.5.0.0/16"},
                {.source = "10.0.0.0/26"}});
    CountingProgress progress;
    EXPECT_TRUE(Simplify(list, &progress));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_GT(progress.calls, 0u);
    EXPECT_EQ(progress.lastRemoved, 3u);
}

TEST(Simplify, PlainFunctionCallbackCanStop)
{
    ACLList list;
    Fill(list, {{.source = "10.0.0.0/25"}, {.source = "10.0.0.128/25"}});
    int calls = 0;
    // The plain callback receives the context pointer and counts through it. Returning false on
    // the first call stops the run, so Simplify returns false after exactly one call.
    auto stop = [](void* context, size_t, size_t) {
        ++*static_cast<int*>(context);
        return false;
    };
    EXPECT_FALSE(Simplify(list, stop, &calls));
    EXPECT_EQ(calls, 1);
    // A stopped run still leaves a list with at least one entry; neither sibling is lost without
    // the other taking its place.
    EXPECT_GE(list.Count(), 1u);
}

TEST(SimplifyProperty, KeepsMeaningOfRandomLists)
{
    const int n = testing_algo::Iterations(2500);
    for (int seed = 1; seed <= n; ++seed) {
        std::mt19937 rng(seed);
        ACLList list;
        // Between 1 and 14 random entries (1 + 0..13). A quarter of the lists also get a trailing
        // match-all of a random action.
        testing_algo::RandomList(rng, list, 1 + rng() % 14, {true});
        if (rng() % 4 == 0) list.Append(testing_algo::MatchAll(rng() % 2 ? kActionPermit : kActionDeny));
        const ACLList before(list);
        const size_t count = list.Count();
        ASSERT_TRUE(Simplify(list)) << "seed " << seed;
        // Simplification must never lengthen a list. A second run on the result must change
        // nothing, by SameEntries.
        ASSERT_LE(list.Count(), count) << "seed " << seed;
        ASSERT_TRUE(SameMeaning(before, list, seed));

        // A second run finds nothing more to do.
        ACLList again(list);
        ASSERT_TRUE(Simplify(again));
        ASSERT_TRUE(SameEntries(list, again)) << "seed " << seed << "\nonce:\n" << testing_algo::Dump(list)
                                              << "twice:\n" << testing_algo::Dump(again);
    }
}

TEST(SimplifyProperty, KeepsEveryPacketsLogging)
{
    // Lists where about a third of the rules log: every packet keeps its action and its logging.
    const int n = testing_algo::Iterations(1500);
    for (int seed = 1; seed <= n; ++seed) {
        // The offset seeds give lists different from those of the other properties. The packets
        // come from a second generator seeded with the plain seed.
        std::mt19937 rng(900000 + seed);
        ACLList list;
        testing_algo::RandomList(rng, list, 1 + rng() % 14, {true});
        if (rng() % 4 == 0) list.Append(testing_algo::MatchAll(rng() % 2 ? kActionPermit : kActionDeny));
        for (ACLEntry* e = list.mHead; e; e = e->mNext) e->mLog = rng() % 3 == 0;
        const ACLList before(list);
        ASSERT_TRUE(Simplify(list)) << "seed " << seed;
        std::mt19937 prng(seed);
        for (const testing_fm::Packet& p : testing_fm::BoundaryPackets({&before, &list}, prng, 1500)) {
            // First-match evaluation: the first entry matching the packet decides. No match means
            // deny without a log line, so logging is compared as well as the action.
            auto decider = [&p](const ACLList& l) -> const ACLEntry* {
                for (const ACLEntry* e = l.mHead; e; e = e->mNext)
                    if (testing_fm::Matches(*e, p)) return e;
                return nullptr;
            };
            const ACLEntry *a = decider(before), *b = decider(list);
            const uint32_t actionA = a ? a->mAction : kActionDeny, actionB = b ? b->mAction : kActionDeny;
            const bool logA = a && a->mLog, logB = b && b->mLog;
            ASSERT_TRUE(actionA == actionB && logA == logB)
                << "seed " << 900000 + seed << ": packet " << p.Text() << " got " << actionA << (logA ? " log" : "")
                << " before and " << actionB << (logB ? " log" : "") << " after\nbefore:\n"
                << testing_algo::Dump(before) << "after:\n" << testing_algo::Dump(list);
        }
        ACLList again(list);
        ASSERT_TRUE(Simplify(again));
        ASSERT_EQ(Texts(list), Texts(again)) << "seed " << 900000 + seed;
    }
}

TEST(SimplifyProperty, KeepsMeaningOfLongerLists)
{
    const int n = testing_algo::Iterations(60);
    for (int seed = 1; seed <= n; ++seed) {
        std::mt19937 rng(100000 + seed);
        ACLList list;
        // Longer lists of 40 to 79 entries are checked with 6000 boundary packets instead of 1500,
        // since they have more edges.
        testing_algo::RandomList(rng, list, 40 + rng() % 40);
        const ACLList before(list);
        ASSERT_TRUE(Simplify(list)) << "seed " << seed;
        ASSERT_TRUE(SameMeaning(before, list, 100000 + seed, 6000));
        ACLList again(list);
        ASSERT_TRUE(Simplify(again));
        ASSERT_TRUE(SameEntries(list, again)) << "seed " << 100000 + seed;
    }
}

TEST(SimplifyProperty, SegmentsAroundBarriersKeepMeaning)
{
    const int n = testing_algo::Iterations(800);
    for (int seed = 1; seed <= n; ++seed) {
        std::mt19937 rng(200000 + seed);
        ACLList list;
        testing_algo::RandomList(rng, list, 2 + rng() % 12);
        // Turn a few entries into barriers: reflect entries keep their matching fields, so the
        // evaluator still sees what they match.
        std::vector<const ACLEntry*> barriers;
        // About one entry in four becomes a reflect barrier. Their pointers are kept so that the
        // run can be checked to keep exactly these objects, in the same order.
        for (ACLEntry* e = list.mHead; e; e = e->mNext)
            if (rng() % 4 == 0) {
                e->mReflect = true;
                barriers.push_back(e);
            }
        const ACLList before(list);
        ASSERT_TRUE(Simplify(list));
        ASSERT_TRUE(SameMeaning(before, list, 200000 + seed));
        std::vector<const ACLEntry*> after;
        for (const ACLEntry* e = list.mHead; e; e = e->mNext)
            if (e->mReflect) after.push_back(e);
        // The comparison is by pointer, so every barrier must be the very entry it was before,
        // neither copied nor replaced, dropped or reordered.
        ASSERT_EQ(barriers, after) << "seed " << 200000 + seed;
    }
}

TEST(SimplifyProperty, StoppingAnywhereLeavesASoundList)
{
    const int n = testing_algo::Iterations(600);
    for (int seed = 1; seed <= n; ++seed) {
        std::mt19937 rng(300000 + seed);
        ACLList list;
        testing_algo::RandomList(rng, list, 2 + rng() % 14);
        const ACLList before(list);
        CountingProgress progress;
        // The run stops on a call between 1 and 30, by throwing in half the runs and by returning
        // false in the rest.
        progress.stopAfter = 1 + rng() % 30;
        progress.throwInstead = rng() % 2;
        bool finished = false, thrown = false;
        try {
            finished = Simplify(list, &progress);
        } catch (const cpError& e) {
            thrown = true;
            ASSERT_EQ(e.code, kErrCancelled);
        }
        // Only a run that actually reached stopAfter calls was stopped. A run that finished in
        // fewer calls skips these checks.
        if (progress.calls >= progress.stopAfter) {
            EXPECT_FALSE(finished);
            EXPECT_EQ(thrown, progress.throwInstead);
        }
        // Whatever the stopping point, the list must keep its meaning and must not end in the
        // temporary "Default Action" entry.
        ASSERT_TRUE(SameMeaning(before, list, 300000 + seed)) << "stopped after " << progress.stopAfter;
        if (list.mTail) {
            EXPECT_STRNE(list.mTail->mNotes, "Default Action") << "seed " << 300000 + seed;
        }
    }
}

TEST(SimplifyProperty, StoppedRunsNeverLeaveTheTemporaryDeny)
{
    // The temporary "Default Action" deny can rise into the middle of the list during a pass;
    // stopping then used to leave it there, so that any rule added after it could never match.
    const int n = testing_algo::Iterations(3000);
    for (int seed = 1; seed <= n; ++seed) {
        const uint32_t runSeed = 700000 + uint32_t(seed);
        std::mt19937 rng(runSeed);
        ACLList list;
        testing_algo::RandomList(rng, list, 3 + rng() % 16);
        const ACLList before(list);
        // A full run on a copy counts the Progress calls. The stop is then drawn from 1 to that
        // count, so it lands inside the real run; the max with 1 keeps the modulus nonzero.
        CountingProgress full;
        {
            ACLList copy(list);
            ASSERT_TRUE(Simplify(copy, &full));
        }
        CountingProgress progress;
        progress.stopAfter = 1 + rng() % std::max<size_t>(full.calls, 1);
        progress.throwInstead = rng() % 4 == 0;
        try {
            Simplify(list, &progress);
        } catch (const cpError& e) {
            ASSERT_EQ(e.code, kErrCancelled);
        }
        // Every entry is checked, not only the tail: the temporary deny must not be left anywhere
        // in the list.
        for (const ACLEntry* e = list.mHead; e; e = e->mNext)
            ASSERT_STRNE(e->mNotes, "Default Action")
                << "seed " << runSeed << " stopped after " << progress.stopAfter << "\n" << testing_algo::Dump(list);
        ASSERT_TRUE(SameMeaning(before, list, runSeed)) << "stopped after " << progress.stopAfter;
    }
}

TEST(Simplify, StatusCarriesPassAndPosition)
{
    // A progress bar gets the pass and how far it has come; text shows keep getting Progress.
    class Bar : public SimplifyProgress {
    public:
        std::vector<SimplifyStatus> seen;
        size_t progressCalls = 0;
        bool Status(const SimplifyStatus& s) override
        {
            seen.push_back(s);
            return SimplifyProgress::Status(s);
        }
        bool Progress(size_t, size_t) override
        {
            ++progressCalls;
            return true;
        }
    };
    std::mt19937 rng(5);
    ACLList list;
    testing_algo::RandomList(rng, list, 20);
    Bar bar;
    ASSERT_TRUE(Simplify(list, &bar));
    ASSERT_FALSE(bar.seen.empty());
    EXPECT_EQ(bar.progressCalls, bar.seen.size());
    // Passes start at 0, never go back, and at least one pass beyond the first is reported. Within
    // a pass, done never falls and never exceeds total. The last report has done equal to total.
    EXPECT_EQ(bar.seen.front().pass, 0u);
    EXPECT_GE(bar.seen.back().pass, 1u);
    for (size_t i = 0; i < bar.seen.size(); ++i) {
        EXPECT_LE(bar.seen[i].done, bar.seen[i].total);
        if (i > 0) {
            EXPECT_GE(bar.seen[i].pass, bar.seen[i - 1].pass);
            if (bar.seen[i].pass == bar.seen[i - 1].pass) {
                EXPECT_GE(bar.seen[i].done, bar.seen[i - 1].done);
            }
        }
    }
    EXPECT_EQ(bar.seen.back().done, bar.seen.back().total);
}
