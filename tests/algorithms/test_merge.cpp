// Merge engine: the policies on small cases, the merge log's exact text, progress and
// cancellation, refusal of entries that are no plain rules, and the properties that a merge gives
// every packet its two lists' common action and otherwise its mode's choice, in every mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "algorithms/aclmerge.h"
#include "algorithms/relations.h"
#include "common/entries.h"
#include "common/firstmatch.h"
#include "randomacl.h"
#include "support/cperror.h"

using testing_entries::Make;
using testing_entries::Spec;

namespace {

std::string TempPath(const char* name)
{
    // When OVEX_HOME is set it replaces the system temporary directory; the directory is created
    // if needed so that the log files can be opened there.
    const char* home = std::getenv("OVEX_HOME");
    std::filesystem::path dir = home ? home : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

std::string ReadFile(const std::string& path)
{
    // Binary mode leaves the file's bytes unchanged for the exact-text comparisons.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Line(const ACLEntry& e)
{
    return EntryText(e);
}

// Records everything the engine shows; answers Cancel when told to.
class RecordingProgress : public MergeProgress {
public:
    std::vector<std::string> events;
    // Index of the ProcessMessages call that answers false, meaning cancel; -1 never matches
    // because pumps counts up from 0.
    int cancelAtPump = -1;
    int pumps = 0;
    void Open(const char* title) override { events.push_back(std::string("open ") + title); }
    void Close() override { events.push_back("close"); }
    void SetStage(const char* label) override { events.push_back(std::string("stage ") + label); }
    void SetPercent(const char* text) override
    {
        // A throttled step may show 100% just before the stage's own final 100%.
        if (std::string(text) == "100.00%" && (events.empty() || events.back() != "done")) events.push_back("done");
    }
    void SetWarning(const char* text) override { events.push_back(std::string("warning ") + text); }
    // The post-increment compares the count from before this call, so cancelAtPump = 1 cancels on
    // the second pump.
    bool ProcessMessages() override { return pumps++ != cancelAtPump; }
    SimplifyProgress* OpenSimplify(size_t) override
    {
        events.push_back("simplify");
        // Records that a simplification began, and returns null, so no per-step status is reported
        // to this recorder.
        return nullptr;
    }
};

class ScriptedConflicts : public MergeConflictHandler {
public:
    enum Answer { kAccept, kAcceptAll, kCancel, kEditToPermit };
    std::vector<Answer> answers;
    size_t asked = 0;
    bool ConfirmConflict(const ACLEntry&, const ACLEntry&, ACLEntry& proposed, bool& acceptAll) override
    {
        // Answers are used in order; once the script runs out, each further conflict is accepted
        // as proposed.
        const Answer a = asked < answers.size() ? answers[asked] : kAccept;
        ++asked;
        // False reports a cancel to the engine. Every other answer returns true, after setting
        // acceptAll or rewriting the proposed rule in place.
        if (a == kCancel) return false;
        if (a == kAcceptAll) acceptAll = true;
        if (a == kEditToPermit) proposed.mAction = kActionPermit;
        return true;
    }
};

std::vector<std::unique_ptr<ACLEntry>> Entries(std::initializer_list<Spec> specs)
{
    std::vector<std::unique_ptr<ACLEntry>> out;
    for (const Spec& s : specs) out.push_back(Make(s));
    return out;
}

void Add(ACLMerge& m, bool listOne, std::initializer_list<Spec> specs)
{
    for (auto& e : Entries(specs)) m.AddEntry(listOne, std::move(e));
}

// The entries of a list as (action, text) pairs for readable failures.
std::vector<std::string> Texts(const ACLList& list)
{
    std::vector<std::string> out;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) out.push_back(EntryText(*e));
    return out;
}

}  // namespace

TEST(Merge, TwoEmptyListsGiveTheirDefault)
{
    // A list ends in the devices' implicit deny, or in a permit when asked for the earlier behaviour.
    for (bool defaultPermit : {false, true}) {
        SCOPED_TRACE(defaultPermit ? "default permit" : "implicit deny");
        ACLMerge m;
        m.mDefaultPermit = defaultPermit;
        // Starts true so that the check below proves Merge clears it.
        bool cancelled = true;
        // The flags follow the order of MergeCopies: specific priority, restrictive, list-one
        // priority, confirm. With no rules, the result is only the added default.
        ASSERT_TRUE(m.Merge(&cancelled, false, true, false, false));
        EXPECT_FALSE(cancelled);
        ASSERT_EQ(m.mResult.Count(), 1u);
        EXPECT_TRUE(m.mResult.mHead->IsMatchAll());
        EXPECT_EQ(m.mResult.mHead->mAction, uint32_t(defaultPermit ? kActionPermit : kActionDeny));
        EXPECT_STREQ(m.mResult.mHead->mNotes, "Default Action");
        // Both inputs are left empty once the merge is done.
        EXPECT_TRUE(m.mList1.Empty());
        EXPECT_TRUE(m.mList2.Empty());
    }
}

TEST(Merge, ListsRelyingOnTheImplicitDenyStayClosed)
{
    // Two lists that permit a few services each: what neither permits stays denied, what only
    // one permits goes with the conflict policy, what both permit passes.
    const Spec web{.protocol = 6, .target = "10.0.0.10", .tp1 = 80, .tp2 = 80};
    const Spec mail{.protocol = 6, .target = "10.0.0.20", .tp1 = 25, .tp2 = 25};
    const Spec dns{.protocol = 17, .target = "10.0.0.30", .tp1 = 53, .tp2 = 53};
    // Each probe is one packet to 10.0.0.host, with the action expected in each of the three modes
    // below.
    struct Probe {
        const char* name;
        uint8_t protocol;
        uint8_t host;
        uint32_t port;
        uint32_t restrictive, permissive, defaultPermit;   // expected actions
    };
    const Probe probes[] = {
        {"both permit", 6, 10, 80, kActionPermit, kActionPermit, kActionPermit},
        {"list 1 only", 6, 20, 25, kActionDeny, kActionPermit, kActionPermit},
        {"list 2 only", 17, 30, 53, kActionDeny, kActionPermit, kActionPermit},
        {"neither", 6, 40, 22, kActionDeny, kActionDeny, kActionPermit},
    };
    for (int mode = 0; mode < 3; ++mode) {
        // Mode 2 passes restrictive as true along with default permit, so mode 1 is the only
        // permissive run.
        const bool restrictive = mode == 0, defaultPermit = mode == 2;
        SCOPED_TRACE(mode == 0 ? "restrictive" : mode == 1 ? "permissive" : "default permit, restrictive");
        ACLMerge m;
        m.mDefaultPermit = defaultPermit;
        Add(m, true, {web, mail});
        Add(m, false, {web, dns});
        bool cancelled = false;
        ASSERT_TRUE(m.Merge(&cancelled, false, restrictive || defaultPermit, false, false));
        for (const Probe& probe : probes) {
            testing_fm::Packet p;
            p.protocol = probe.protocol;
            // Addresses are 16 bytes with IPv4 in bytes 12-15, so these two bytes give
            // 10.0.0.host.
            p.target[12] = 10;
            p.target[15] = probe.host;
            p.targetPort = probe.port;
            // Under default permit both lists end in a permit, so even the restrictive choice has
            // nothing to deny and every probe passes.
            const uint32_t expected = mode == 0 ? probe.restrictive : mode == 1 ? probe.permissive : probe.defaultPermit;
            // 99 is no real action, so a packet that falls off the end of the merged list fails
            // the check.
            EXPECT_EQ(testing_algo::ActionOf(m.mResult, p, 99), expected) << probe.name << "\n"
                                                                          << testing_algo::Dump(m.mResult);
        }
    }
}

TEST(Merge, AddEntryClampsAndMasks)
{
    ACLMerge m;
    auto e = std::make_unique<ACLEntry>();
    // 140 is beyond 128 and must be clamped to it. The /104 target keeps bytes 0-12 and has the
    // rest zeroed, which the checks probe at bytes 12 and 13.
    e->mSourceCIDR = 140;
    std::memset(e->mSourceAddress, 0xFF, 16);
    e->mTargetCIDR = 104;
    std::memset(e->mTargetAddress, 0xFF, 16);
    // false adds the entry to list 2.
    m.AddEntry(false, std::move(e));
    ASSERT_NE(m.mList2.mHead, nullptr);
    EXPECT_EQ(m.mList2.mHead->mSourceCIDR, 128);
    EXPECT_EQ(m.mList2.mHead->mTargetAddress[13], 0);
    EXPECT_EQ(m.mList2.mHead->mTargetAddress[12], 0xFF);
    EXPECT_TRUE(m.mList1.Empty());
}

TEST(MergeLists, RestrictiveChoiceDecidesConflicts)
{
    // List 1 is this deny followed by a permit-all; list 2 is a lone permit-all. The deny's
    // traffic is therefore the only conflict.
    const Spec deny80{.action = kActionDeny, .protocol = 6, .target = "10.1.1.1", .tp1 = 80, .tp2 = 80};
    for (bool restrictive : {true, false}) {
        SCOPED_TRACE(restrictive ? "restrictive" : "permissive");
        ACLMerge m;
        Add(m, true, {deny80});
        m.AddEntry(true, testing_algo::MatchAll(kActionPermit));
        m.AddEntry(false, testing_algo::MatchAll(kActionPermit));
        m.mRestrictive = restrictive;
        // Runs only the merging stage, so the result holds the raw intersections: the conflicting
        // port-80 region, then the permit-all pair.
        m.MergeLists();
        ASSERT_EQ(m.mResult.Count(), 2u) << ::testing::PrintToString(Texts(m.mResult));
        Spec first = deny80;
        // Restrictive keeps list 1's deny; permissive turns the same region into a permit.
        first.action = restrictive ? kActionDeny : kActionPermit;
        auto expected = Make(first);
        EXPECT_EQ(CompareEntries(m.mResult.mHead, expected.get()), 0) << Line(*m.mResult.mHead);
        EXPECT_TRUE(m.mResult.mTail->IsMatchAll());
        EXPECT_TRUE(m.mList1.Empty());
        EXPECT_TRUE(m.mList2.Empty());
    }
}

struct PolicyCase {
    const char* name;
    Spec rule1, rule2;
    // Copied into mSpecificPriority, mListOnePriority and mRestrictive in each case.
    bool specific, listOne, restrictive;
    bool emitted;             // whether the pair's intersection reaches the output
    uint32_t action;          // its action
};

TEST(MergeLists, ConflictPolicies)
{
    const Spec net8{.source = "10.0.0.0/8"};
    const Spec net16deny{.action = kActionDeny, .source = "10.1.0.0/16"};
    const Spec partial1{.protocol = 6, .source = "10.0.0.0/8", .tp1 = 80, .tp2 = 90};
    const Spec partial2{.action = kActionDeny, .protocol = 6, .source = "10.1.0.0/16", .tp1 = 85, .tp2 = 100};
    const Spec same1{.source = "10.2.0.0/16"};
    const Spec same2{.action = kActionDeny, .source = "10.2.0.0/16"};
    const PolicyCase cases[] = {
        {"identical rules, list one priority", same1, same2, true, true, true, true, kActionPermit},
        {"identical rules, specific only: restrictive", same1, same2, true, false, true, true, kActionDeny},
        {"identical rules, specific only: permissive", same1, same2, true, false, false, true, kActionPermit},
        {"list-2 rule inside list-1 rule, specific", net8, net16deny, true, false, true, true, kActionDeny},
        {"list-2 rule inside list-1 rule, specific, permissive", net8, net16deny, true, false, false, true, kActionDeny},
        {"list-1 rule inside list-2 rule, specific", net16deny, net8, true, false, false, true, kActionDeny},
        {"list-2 rule inside list-1 rule, mathematical", net8, net16deny, false, false, false, true, kActionPermit},
        {"partial overlap: restrictive", partial1, partial2, false, false, true, true, kActionDeny},
        {"partial overlap: permissive", partial1, partial2, true, false, false, true, kActionPermit},
        // List-one priority gives a partial overlap list 1's action instead of dropping it: a dropped
        // intersection let a rule of list 2 that it shadows decide the traffic.
        {"partial overlap: list one's action under list one", partial1, partial2, true, true, true, true, kActionPermit},
        {"partial overlap: list one's action, permissive", partial2, partial1, true, true, false, true, kActionDeny},
        {"partial overlap: mathematical ignores list one", partial1, partial2, false, true, false, true, kActionPermit},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ACLMerge m;
        Add(m, true, {c.rule1});
        Add(m, false, {c.rule2});
        m.mSpecificPriority = c.specific;
        m.mListOnePriority = c.listOne;
        m.mRestrictive = c.restrictive;
        m.MergeLists();
        if (!c.emitted) {
            EXPECT_TRUE(m.mResult.Empty()) << ::testing::PrintToString(Texts(m.mResult));
            continue;
        }
        ASSERT_EQ(m.mResult.Count(), 1u) << ::testing::PrintToString(Texts(m.mResult));
        auto r1 = Make(c.rule1);
        // The intersection is built in the same order PolicyAction uses below. SameMatch compares
        // only the traffic matched, so the action is checked on its own.
        auto x = Make(c.rule2)->Intersection(*r1);
        ASSERT_TRUE(x);
        EXPECT_TRUE(m.mResult.mHead->SameMatch(*x)) << Line(*m.mResult.mHead);
        EXPECT_EQ(m.mResult.mHead->mAction, c.action);
    }
}

TEST(MergeLists, NotesOfPartialOverlapsAreJoined)
{
    struct NoteCase {
        std::string note1, note2, expected;
    };
    // The two 100-character notes joined with " and " are expected cut at kMaxNoteLength.
    const std::string long1(100, 'a'), long2(100, 'b');
    // Equal notes are not repeated. An empty list-1 note gives an empty result even when list 2
    // has one, while an empty list-2 note leaves list 1's note.
    const NoteCase cases[] = {
        {"web", "mail", "web and mail"},
        {"web", "web", "web"},
        {"", "mail", ""},
        {"web", "", "web"},
        {long1, long2, (long1 + " and " + long2).substr(0, kMaxNoteLength)},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.note1 + "/" + c.note2);
        ACLMerge m;
        auto a = Make({.protocol = 6, .source = "10.0.0.0/8", .tp1 = 80, .tp2 = 90});
        auto b = Make({.protocol = 6, .source = "10.1.0.0/16", .tp1 = 85, .tp2 = 100});
        a->SetNotes(c.note1.c_str());
        b->SetNotes(c.note2.c_str());
        m.AddEntry(true, std::move(a));
        m.AddEntry(false, std::move(b));
        m.MergeLists();
        ASSERT_EQ(m.mResult.Count(), 1u);
        EXPECT_EQ(std::string(m.mResult.mHead->mNotes), c.expected);
    }
    // A rule inside the other keeps the inner rule's note.
    ACLMerge m;
    auto a = Make({.source = "10.0.0.0/8"});
    auto b = Make({.source = "10.1.0.0/16"});
    a->SetNotes("outer");
    b->SetNotes("inner");
    m.AddEntry(true, std::move(a));
    m.AddEntry(false, std::move(b));
    m.MergeLists();
    ASSERT_EQ(m.mResult.Count(), 1u);
    EXPECT_STREQ(m.mResult.mHead->mNotes, "inner");
}

TEST(MergeLists, IntersectionLogsWhenEitherRuleLogs)
{
    // Logging more never changes an action; and a rule that logs still counts as equal to the
    // intersection that holds its packets (list one's action for identical rules).
    struct LogCase {
        const char* name;
        bool log1, log2;
    };
    const LogCase cases[] = {{"list 1 logs", true, false}, {"list 2 logs", false, true}, {"both", true, true},
                             {"neither", false, false}};
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        ACLMerge m;
        auto one = Make({.source = "10.1.0.0/16"});
        one->mLog = c.log1;
        m.AddEntry(true, std::move(one));
        m.AddEntry(true, testing_algo::MatchAll(kActionPermit));
        auto two = Make({.action = kActionDeny, .source = "10.1.0.0/16"});
        two->mLog = c.log2;
        m.AddEntry(false, std::move(two));
        m.AddEntry(false, testing_algo::MatchAll(kActionPermit));
        // With specific and list-one priority, identical rules take list one's permit.
        m.mSpecificPriority = m.mListOnePriority = true;
        m.MergeLists();
        ASSERT_EQ(m.mResult.Count(), 2u) << ::testing::PrintToString(Texts(m.mResult));
        const ACLEntry& x = *m.mResult.mHead;
        EXPECT_EQ(x.mAction, uint32_t(kActionPermit)) << Line(x);
        EXPECT_EQ(x.mLog, c.log1 || c.log2) << Line(x);
        // The permit-all pair logs in neither list, so the tail must not log.
        EXPECT_FALSE(m.mResult.mTail->mLog);
    }
}

TEST(Merge, LogHoldsEveryStepInItsOwnWords)
{
    const std::string path = TempPath("merge_log_test.txt");
    // The log appends to the file and the expectation counts exactly two runs, so any earlier file
    // is removed first.
    std::remove(path.c_str());
    auto merged = [&](const ACLEntry& rule, bool defaultPermit) {
        std::remove(path.c_str());
        // Two merges write to the same path; each OpenLog appends, which is why the expected text
        // is once + once.
        for (int run = 0; run < 2; ++run) {
            ACLMerge m;
            m.mDefaultPermit = defaultPermit;
            EXPECT_TRUE(m.OpenLog(path.c_str()));
            m.AddEntry(true, std::make_unique<ACLEntry>(rule));
            bool cancelled = false;
            EXPECT_TRUE(m.Merge(&cancelled, false, true, false, false));
            EXPECT_TRUE(m.OpenLog(""));
        }
        return ReadFile(path);
    };
    const char* noEnd1 = "No deny/permit all statement found at end of list 1\n";
    const char* noEnd2 = "No deny/permit all statement found at end of list 2\n";
    {
        // The implicit deny: a permit that list 2 does not give is a conflict the restrictive
        // choice denies, and the result is the deny of everything.
        auto rule = Make({.protocol = 6, .target = "10.1.1.1", .tp1 = 8080, .tp2 = 8080});
        const std::string ruleText = Line(*rule);
        Spec denied{.action = kActionDeny, .protocol = 6, .target = "10.1.1.1", .tp1 = 8080, .tp2 = 8080};
        const std::string deniedText = Line(*Make(denied));
        ACLEntry denyAll;
        denyAll.mAction = kActionDeny;
        denyAll.SetNotes("Default Action");
        const std::string allText = Line(denyAll);
        // Trace: list 1 holds the permit and list 2 is empty, so each gets a deny-all. The
        // permit's region conflicts with list 2's deny-all, and the restrictive choice denies it.
        // Post-processing then leaves only the deny-all.
        const std::string once = "Beginning Merge\nList One:\n1: " + ruleText + "\nList Two:\n" + noEnd1 +
                                 "Adding deny all statement to end of list (implicit deny)\n" + noEnd2 +
                                 "Adding deny all statement to end of list (implicit deny)\n"
                                 "Pre-processing list 1:\nPre-processing list 2:\n"
                                 "Rules Conflict:\n List 1 Line 1: " + ruleText + "\n List 2 Line 1: " + allText +
                                 "\n Recommended Action: " + deniedText + "\n Automatically Taken\n"
                                 "Merged list prior to post-processing:\n1: " + deniedText + "\n2: " + allText +
                                 "\nPost-processing merged list:\n"
                                 "Final Merged List:\n1: " + allText + "\nDONE\n\n";
        EXPECT_EQ(merged(*rule, false), once + once);   // the log grows across merges
    }
    {
        // The earlier behaviour, word for word.
        auto rule = Make({.action = kActionDeny, .protocol = 6, .target = "10.1.1.1", .tp1 = 8080, .tp2 = 8080});
        const std::string ruleText = Line(*rule);
        ACLEntry permitAll;
        permitAll.SetNotes("Default Action");
        const std::string allText = Line(permitAll);
        // With permit-all ends, list 1's deny conflicts with list 2's permit-all. Restrictive
        // keeps the deny, and both lines survive post-processing.
        const std::string once = "Beginning Merge\nList One:\n1: " + ruleText + "\nList Two:\n" + noEnd1 +
                                 "Adding permit all statement to end of list (default action)\n" + noEnd2 +
                                 "Adding permit all statement to end of list (default action)\n"
                                 "Pre-processing list 1:\nPre-processing list 2:\n"
                                 "Rules Conflict:\n List 1 Line 1: " + ruleText + "\n List 2 Line 1: " + allText +
                                 "\n Recommended Action: " + ruleText + "\n Automatically Taken\n"
                                 "Merged list prior to post-processing:\n1: " + ruleText + "\n2: " + allText +
                                 "\nPost-processing merged list:\n"
                                 "Final Merged List:\n1: " + ruleText + "\n2: " + allText + "\nDONE\n\n";
        EXPECT_EQ(merged(*rule, true), once + once);
    }
    std::remove(path.c_str());
}

TEST(Merge, OpenLogFailsOnAnUnwritablePath)
{
    ACLMerge m;
    // A path under a missing directory cannot be opened; nullptr is accepted and returns true.
    EXPECT_FALSE(m.OpenLog("/nonexistent-dir/x/log.txt"));
    EXPECT_TRUE(m.OpenLog(nullptr));
}

TEST(Merge, ShowsStagesInOrder)
{
    RecordingProgress progress;
    ACLMerge m(&progress);
    Add(m, true, {{.source = "10.0.0.0/8"}});
    Add(m, false, {{.action = kActionDeny, .source = "10.1.0.0/16"}});
    bool cancelled = false;
    ASSERT_TRUE(m.Merge(&cancelled, false, true, false, false));
    // Each stage shows its label, then a simplification (except the merging stage), then one done.
    // The dialog opens first and closes last.
    const std::vector<std::string> expected = {
        "open Ovex - Merging Access Lists",
        "stage Preprocessing list 1...", "simplify", "done",
        "stage Preprocessing list 2...", "simplify", "done",
        "stage Merging lists...", "done",
        "stage Final processing of merged list...", "simplify", "done",
        "close"};
    EXPECT_EQ(progress.events, expected);

    // Specific priority skips the simplification of the inputs, never that of the result.
    RecordingProgress specific;
    ACLMerge s(&specific);
    // The second argument is specific priority; with it set, only the final stage simplifies.
    ASSERT_TRUE(s.Merge(&cancelled, true, true, false, false));
    EXPECT_EQ(std::count(specific.events.begin(), specific.events.end(), "simplify"), 1);
}

TEST(Merge, CancelFromTheProgressDialog)
{
    RecordingProgress progress;
    // The second pump answers cancel.
    progress.cancelAtPump = 1;
    ACLMerge m(&progress);
    Add(m, true, {{.source = "10.0.0.0/8"}, {.source = "10.2.0.0/16"}});
    Add(m, false, {{.action = kActionDeny, .source = "10.1.0.0/16"}});
    bool cancelled = false;
    // Specific priority keeps the inputs as they are, so list 1 has three rules to step through.
    EXPECT_FALSE(m.Merge(&cancelled, true, true, false, false));
    EXPECT_TRUE(cancelled);
    // After a cancel the dialog is still closed, and the result and both inputs end empty.
    EXPECT_EQ(progress.events.back(), "close");
    EXPECT_TRUE(m.mResult.Empty());
    EXPECT_TRUE(m.mList1.Empty());
    EXPECT_TRUE(m.mList2.Empty());
}

TEST(Merge, ConflictDialogAnswers)
{
    const std::string path = TempPath("merge_conflict_log.txt");
    std::remove(path.c_str());
    // Three denies in list 1 (no two of them fold; its final permit keeps them from being what
    // the list's end does anyway) against list 2's permits: three conflicts.
    const Spec rules[] = {{.action = kActionDeny, .source = "10.1.0.0/16"},
                          {.action = kActionDeny, .source = "10.4.0.0/16"},
                          {.action = kActionDeny, .source = "10.7.0.0/16"}};
    // List 2's /8 permit covers each of list 1's denies, which come before list 1's permit-all, so
    // each deny is a conflict.
    auto build = [&](ACLMerge& m) {
        for (const Spec& s : rules) m.AddEntry(true, Make(s));
        m.AddEntry(true, testing_algo::MatchAll(kActionPermit));
        Add(m, false, {{.source = "10.0.0.0/8"}});
    };
    {
        // Cancel: the merge ends without a result.
        ScriptedConflicts conflicts;
        conflicts.answers = {ScriptedConflicts::kCancel};
        ACLMerge m(nullptr, &conflicts);
        build(m);
        bool cancelled = false;
        // The last argument, confirm, sends each conflict to the handler. The first answer
        // cancels, so only one question is asked.
        EXPECT_FALSE(m.Merge(&cancelled, false, true, false, true));
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(conflicts.asked, 1u);
        EXPECT_TRUE(m.mResult.Empty());
    }
    {
        // Edit then Accept All: the edited rule is what the merge emits, and nobody is asked again.
        ScriptedConflicts conflicts;
        // The first conflict is edited to permit, the second is answered with Accept All, and the
        // third is then taken without asking.
        conflicts.answers = {ScriptedConflicts::kEditToPermit, ScriptedConflicts::kAcceptAll};
        ACLMerge m(nullptr, &conflicts);
        ASSERT_TRUE(m.OpenLog(path.c_str()));
        build(m);
        bool cancelled = false;
        ASSERT_TRUE(m.Merge(&cancelled, false, true, false, true));
        EXPECT_EQ(conflicts.asked, 2u);
        // Ends logging before the file is read back.
        m.OpenLog(nullptr);

        testing_fm::Packet p;
        p.protocol = 6;
        p.source[15] = 1;
        p.source[12] = 10;
        // Byte 12 is 10, so together with bytes 13 and 15 the address is 10.1.0.1.
        p.source[13] = 1;   // 10.1.0.1: permitted by the edit
        EXPECT_EQ(testing_algo::ActionOf(m.mResult, p, 99), uint32_t(kActionPermit));
        p.source[13] = 4;   // 10.4.0.1: denied as proposed
        EXPECT_EQ(testing_algo::ActionOf(m.mResult, p, 99), uint32_t(kActionDeny));

        Spec edited = rules[0];
        edited.action = kActionPermit;
        const std::string log = ReadFile(path);
        // A conflict the handler answered is logged as "Actual Manual Action" with the rule as
        // emitted. One taken after Accept All is logged as "Automatically Taken".
        EXPECT_NE(log.find("\n Actual Manual Action: " + Line(*Make(edited)) + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("\n Actual Manual Action: " + Line(*Make(rules[1])) + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find(Line(*Make(rules[2])) + "\n Automatically Taken\n"), std::string::npos) << log;
    }
    std::remove(path.c_str());
}

TEST(Merge, ConflictDescriptionForTheDialog)
{
    auto a = Make({.source = "10.1.0.0/16"});
    auto b = Make({.action = kActionDeny, .source = "10.0.0.0/8"});
    a->mIndex = 0;
    b->mIndex = 4;
    auto x = b->Intersection(*a);
    // Each part of the description ends in CR LF.
    EXPECT_EQ(ConflictDescription(*a, *b, *x),
              "Merging...\r\nLine 1\r\n" + Line(*a) + "\r\nConflicts with line 5\r\n" + Line(*b) +
                  "\r\nThe proposed result is\r\n" + Line(*x) + "\r\n");
}

TEST(MergeLists, WarnsOnceAboutAVeryLargeOutput)
{
    // 450 x 450 rules that all meet: 202,500 intersections.
    RecordingProgress progress;
    ACLMerge m(&progress);
    for (uint32_t i = 0; i < 450; ++i) {
        auto a = std::make_unique<ACLEntry>();
        // List-1 rules name only a source and list-2 rules only a target, so every pair meets: 450
        // x 450 distinct intersections.
        a->SetSourceIPv4(0x0A000000u + i, 32);
        m.AddEntry(true, std::move(a));
        auto b = std::make_unique<ACLEntry>();
        b->SetTargetIPv4(0x0B000000u + i, 32);
        m.AddEntry(false, std::move(b));
    }
    m.MergeLists();
    EXPECT_EQ(m.mResult.Count(), 450u * 450u);
    // However far the output grows past the limit, the warning appears once.
    EXPECT_EQ(std::count(progress.events.begin(), progress.events.end(),
                         "warning WARNING!\r\nOutput list is very large.  Merging process will be very lengthy"),
              1);
}

TEST(MergeProperty, RestrictiveMergeTakesTheRestrictiveChoiceForEveryPacket)
{
    const int n = testing_algo::Iterations(1200);
    for (int seed = 1; seed <= n; ++seed) {
        std::mt19937 rng(400000 + seed);
        // About two thirds of the seeds merge restrictively.
        const bool restrictive = rng() % 3 != 0;
        ACLList l1, l2;
        // Up to 7 rules per list, with rate-limit actions allowed.
        testing_algo::RandomList(rng, l1, rng() % 8, {true});
        testing_algo::RandomList(rng, l2, rng() % 8, {true});
        if (rng() % 4 == 0) l1.Append(testing_algo::MatchAll(rng() % 2 ? kActionPermit : kActionDeny));
        if (rng() % 4 == 0) l2.Append(testing_algo::MatchAll(rng() % 2 ? kActionPermit : kActionDeny));
        ACLMerge m;
        for (const ACLEntry* e = l1.mHead; e; e = e->mNext) m.AddEntry(true, std::make_unique<ACLEntry>(*e));
        for (const ACLEntry* e = l2.mHead; e; e = e->mNext) m.AddEntry(false, std::make_unique<ACLEntry>(*e));
        bool cancelled = false;
        // Without specific, list-one priority or confirmation, each packet must get the plain
        // restrictive or permissive choice.
        ASSERT_TRUE(m.Merge(&cancelled, false, restrictive, false, false)) << "seed " << 400000 + seed;

        std::mt19937 prng(seed);
        // Probe packets come from the rules of all three lists, drawn with their own generator so
        // that the lists' generator is not disturbed.
        for (const testing_fm::Packet& p : testing_fm::BoundaryPackets({&l1, &l2, &m.mResult}, prng, 1200)) {
            // Each list ends in the implicit deny.
            const uint32_t a1 = testing_algo::ActionOf(l1, p, kActionDeny);
            const uint32_t a2 = testing_algo::ActionOf(l2, p, kActionDeny);
            // Restrictive takes the larger action value and permissive the smaller one, which
            // makes deny the larger of deny and permit.
            const uint32_t expected = restrictive ? std::max(a1, a2) : std::min(a1, a2);
            const uint32_t got = testing_algo::ActionOf(m.mResult, p, 99);
            ASSERT_EQ(got, expected) << "seed " << 400000 + seed << " packet " << p.Text() << "\nlist 1:\n"
                                     << testing_algo::Dump(l1) << "list 2:\n" << testing_algo::Dump(l2)
                                     << "merged:\n" << testing_algo::Dump(m.mResult);
        }
    }
}

TEST(Merge, RefusesEntriesThatAreNoPlainRule)
{
    // An evaluate entry is no permit-all, a reflect entry feeds a reflexive list, an except entry
    // qualifies the entry before it and a reference stands for rules the engine does not hold: an
    // intersection keeps none of that. The merge of ["evaluate mirror", "deny ip any any"] with
    // ["permit ip any any"] used to give "permit ip any any".
    struct RefusalCase {
        const char* name;
        // Turns a default entry into the kind of entry to be refused.
        void (*mark)(ACLEntry&);
        bool inListOne;
    };
    const RefusalCase cases[] = {
        {"evaluate in list 1", [](ACLEntry& e) { e.mEvaluate = true; e.SetNotes("mirror"); }, true},
        {"evaluate in list 2", [](ACLEntry& e) { e.mEvaluate = true; e.SetNotes("mirror"); }, false},
        {"reflect", [](ACLEntry& e) { e.mReflect = true; e.SetNotes("mirror"); }, true},
        {"except", [](ACLEntry& e) { e.mAction = kActionExcept; }, false},
        {"sublist reference", [](ACLEntry& e) { e.mSublistRef = true; e.mSublistID = 3; }, true},
        {"network object", [](ACLEntry& e) { e.mSourceNetworkRef = true; e.mSourceNetworkID = 4; }, false},
        {"service object", [](ACLEntry& e) { e.mTargetServiceRef = true; e.mTargetServiceID = 5; }, true},
    };
    for (const RefusalCase& c : cases) {
        for (bool specific : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (specific ? ", specific" : ", mathematical"));
            const std::string path = TempPath("merge_refusal_log.txt");
            std::remove(path.c_str());
            ACLMerge m;
            ASSERT_TRUE(m.OpenLog(path.c_str()));
            auto odd = std::make_unique<ACLEntry>();
            c.mark(*odd);
            const std::string oddText = Line(*odd);
            m.AddEntry(c.inListOne, std::move(odd));
            // The odd entry's list ends in a deny-all and the other list is a permit-all, the
            // shape described above.
            m.AddEntry(c.inListOne, testing_algo::MatchAll(kActionDeny));
            m.AddEntry(!c.inListOne, testing_algo::MatchAll(kActionPermit));
            bool cancelled = true;
            // Each kind is tried with both priorities; the same flag is also passed as list-one
            // priority.
            EXPECT_FALSE(m.Merge(&cancelled, specific, true, specific, false));
            // A refusal is a failure, not a cancel, so cancelled (which started true) must be
            // cleared.
            EXPECT_FALSE(cancelled);
            EXPECT_TRUE(m.mResult.Empty()) << ::testing::PrintToString(Texts(m.mResult));
            // The refusal text and the log both name the list, the one-based line and the entry's
            // text.
            const std::string where = std::string(c.inListOne ? "List 1" : "List 2") + " Line 1: " + oddText;
            EXPECT_NE(m.mRefusal.find(where), std::string::npos) << m.mRefusal;
            m.OpenLog(nullptr);
            EXPECT_NE(ReadFile(path).find(where), std::string::npos) << ReadFile(path);
            std::remove(path.c_str());
        }
    }
    // The merging stage on its own refuses too, and consumes nothing.
    ACLMerge m;
    auto evaluate = std::make_unique<ACLEntry>();
    evaluate->mEvaluate = true;
    m.AddEntry(true, std::move(evaluate));
    m.AddEntry(false, testing_algo::MatchAll(kActionPermit));
    // A refused MergeLists leaves both inputs where they were.
    EXPECT_FALSE(m.MergeLists());
    EXPECT_TRUE(m.mResult.Empty());
    EXPECT_EQ(m.mList1.Count(), 1u);
    EXPECT_EQ(m.mList2.Count(), 1u);
}

TEST(Merge, ShadowedRuleOfListTwoStaysShadowed)
{
    // The merge command's proposals (specific priority, restrictive, list action): both lists permit
    // 10.1.0.1 to port 85 (list 2's deny comes after its own wider permit), so the merge must too.
    ACLMerge m;
    Add(m, true, {{.protocol = 6, .source = "10.0.0.0/8", .tp1 = 80, .tp2 = 90}});
    Add(m, false, {{.protocol = 6, .source = "10.1.0.0/16", .tp1 = 85, .tp2 = 100},
                   {.action = kActionDeny, .protocol = 6, .source = "10.1.0.1", .tp1 = 85, .tp2 = 85}});
    bool cancelled = false;
    // Specific, restrictive and list-one priority are all set, with no confirmation.
    ASSERT_TRUE(m.Merge(&cancelled, true, true, true, false));
    testing_fm::Packet p;
    p.protocol = 6;
    p.source[12] = 10;
    p.source[13] = 1;
    p.source[15] = 1;
    p.targetPort = 85;
    EXPECT_EQ(testing_algo::ActionOf(m.mResult, p, 99), uint32_t(kActionPermit)) << testing_algo::Dump(m.mResult);
}

namespace {

// The action a merge must give a packet: where the two lists agree, their action; otherwise the
// mode's conflict policy over the packet's first-matching rules of the two lists (each ending in
// the default the merge adds: the implicit deny, or a permit-all for the earlier behaviour).
uint32_t PolicyAction(const ACLEntry& e1, const ACLEntry& e2, bool specific, bool restrictive, bool listOne)
{
    const uint32_t a1 = e1.mAction, a2 = e2.mAction;
    // Agreement wins in every mode.
    if (a1 == a2) return a1;
    const uint32_t choice = restrictive ? std::max(a1, a2) : std::min(a1, a2);
    if (!specific) return choice;
    // Which rule lies inside the other, whatever either logs.
    ACLEntry plain1(e1), plain2(e2);
    plain1.mLog = plain2.mLog = false;
    auto x = plain2.Intersection(plain1);
    // s1 means the intersection is all of e1's traffic, so e1 lies inside e2; s2 is the reverse.
    const bool s1 = ovex::rel::SameTraffic(*x, plain1);
    const bool s2 = ovex::rel::SameTraffic(*x, plain2);
    // The strictly inner rule's action wins.
    if (s1 && !s2) return a1;
    if (s2 && !s1) return a2;
    // Equal traffic or a partial overlap: list one's action under list-one priority, otherwise the
    // mode's choice.
    return listOne ? a1 : choice;
}

const ACLEntry* FirstMatchingRule(const ACLList& list, const testing_fm::Packet& p)
{
    // The first match in list order, or null when the packet runs past the end.
    for (const ACLEntry* e = list.mHead; e; e = e->mNext)
        if (testing_fm::Matches(*e, p)) return e;
    return nullptr;
}

// Marks about a quarter of the rules as logging, from their own generator so that the lists stay
// those of the seed.
void MarkLogged(ACLList& list, uint32_t seed)
{
    // XOR with a fixed constant gives a generator apart from the lists' own, so the log bits do
    // not change which rules are drawn.
    std::mt19937 rng(seed ^ 0x5bd1e995u);
    for (ACLEntry* e = list.mHead; e; e = e->mNext) e->mLog = rng() % 4 == 0;
}

struct MergeOptionSet {
    bool specific, restrictive, listOne, confirm, defaultPermit;
    // Each of the five options is one bit, so the 32 values of bits cover every combination.
    explicit MergeOptionSet(int bits)
        : specific(bits & 1), restrictive(bits & 2), listOne(bits & 4), confirm(bits & 8), defaultPermit(bits & 16)
    {
    }
};
constexpr int kMergeOptionSets = 32;

// Merges copies of the two lists with the options; conflicts are all accepted as proposed.
::testing::AssertionResult MergeCopies(const ACLList& l1, const ACLList& l2, const MergeOptionSet& o, ACLList& out)
{
    class Accepting : public MergeConflictHandler {
        // Accepts every conflict and leaves the proposed rule and acceptAll untouched.
        bool ConfirmConflict(const ACLEntry&, const ACLEntry&, ACLEntry&, bool&) override { return true; }
    } accepting;
    ACLMerge m(nullptr, &accepting);
    m.mDefaultPermit = o.defaultPermit;
    for (const ACLEntry* e = l1.mHead; e; e = e->mNext) m.AddEntry(true, std::make_unique<ACLEntry>(*e));
    for (const ACLEntry* e = l2.mHead; e; e = e->mNext) m.AddEntry(false, std::make_unique<ACLEntry>(*e));
    bool cancelled = false;
    if (!m.Merge(&cancelled, o.specific, o.restrictive, o.listOne, o.confirm))
        return ::testing::AssertionFailure() << "merge failed: " << m.mRefusal;
    // out takes the merged entries from m.mResult before m goes out of scope.
    out.TakeAll(m.mResult);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(MergeProperty, PacketsBothListsTreatAlikeKeepThatTreatment)
{
    // Lists that mostly rely on the list's end: a packet both lists give the same action (their
    // end counted as the devices count it, or as a permit under the earlier behaviour) and log
    // alike gets that action and logging from the merged list, whatever the options.
    const int n = testing_algo::Iterations(150);
    for (int bits = 0; bits < kMergeOptionSets; ++bits) {
        const MergeOptionSet o(bits);
        // What a list's end does: the implicit deny, or a permit under default permit.
        const uint32_t end = o.defaultPermit ? kActionPermit : kActionDeny;
        for (int seed = 1; seed <= n; ++seed) {
            // A distinct seed per option set and iteration, so each failure message names a run
            // that can be repeated.
            const uint32_t runSeed = 700000 + uint32_t(bits) * 10000 + uint32_t(seed);
            std::mt19937 rng(runSeed);
            ACLList l1, l2, merged;
            // 1 to 6 rules per list with no added catch-all, so many packets fall to the list's
            // end.
            testing_algo::RandomList(rng, l1, 1 + rng() % 6, {true});
            testing_algo::RandomList(rng, l2, 1 + rng() % 6, {true});
            MarkLogged(l1, runSeed);
            MarkLogged(l2, runSeed + 1);
            ASSERT_TRUE(MergeCopies(l1, l2, o, merged)) << "seed " << runSeed;
            std::mt19937 prng(runSeed);
            for (const testing_fm::Packet& p : testing_fm::BoundaryPackets({&l1, &l2, &merged}, prng, 600)) {
                const ACLEntry* e1 = FirstMatchingRule(l1, p);
                const ACLEntry* e2 = FirstMatchingRule(l2, p);
                const uint32_t a1 = e1 ? e1->mAction : end, a2 = e2 ? e2->mAction : end;
                const bool log1 = e1 && e1->mLog, log2 = e2 && e2->mLog;
                // Only packets the two lists treat alike, in both action and logging, are checked.
                if (a1 != a2 || log1 != log2) continue;
                const ACLEntry* got = FirstMatchingRule(merged, p);
                // A merged list with no catch-all end would leave such a packet without a rule.
                ASSERT_TRUE(got) << "seed " << runSeed << ": the merged list has no end\n" << testing_algo::Dump(merged);
                ASSERT_TRUE(got->mAction == a1 && got->mLog == log1)
                    << "options " << bits << " seed " << runSeed << " packet " << p.Text() << ": both lists give "
                    << a1 << (log1 ? " with log" : "") << ", the merge " << Line(*got) << "\nlist 1:\n"
                    << testing_algo::Dump(l1) << "list 2:\n" << testing_algo::Dump(l2) << "merged:\n"
                    << testing_algo::Dump(merged);
            }
        }
    }
}

TEST(MergeProperty, EveryOptionCombinationKeepsAgreementAndItsPolicy)
{
    // The lists end as the merge ends them: in the implicit deny, or in a permit-all under the
    // earlier behaviour. A packet is logged when the rule deciding it in either list logs.
    const int n = testing_algo::Iterations(300);
    for (int bits = 0; bits < kMergeOptionSets; ++bits) {
        const MergeOptionSet o(bits);
        for (int seed = 1; seed <= n; ++seed) {
            const uint32_t runSeed = 500000 + uint32_t(bits) * 10000 + uint32_t(seed);
            std::mt19937 rng(runSeed);
            ACLList l1, l2, merged;
            // 0 to 8 rules per list, sometimes followed below by an explicit catch-all of either
            // action.
            testing_algo::RandomList(rng, l1, rng() % 9, {true});
            testing_algo::RandomList(rng, l2, rng() % 9, {true});
            if (rng() % 4 == 0) l1.Append(testing_algo::MatchAll(rng() % 2 ? kActionPermit : kActionDeny));
            if (rng() % 4 == 0) l2.Append(testing_algo::MatchAll(rng() % 2 ? kActionPermit : kActionDeny));
            MarkLogged(l1, runSeed);
            MarkLogged(l2, runSeed + 1);
            ASSERT_TRUE(MergeCopies(l1, l2, o, merged)) << "seed " << runSeed;

            // Lists without a catch-all end get the one the merge adds, so every probe finds a
            // rule in both lists for PolicyAction.
            for (ACLList* l : {&l1, &l2})
                if (!l->mTail || !l->mTail->IsMatchAll())
                    l->Append(testing_algo::MatchAll(o.defaultPermit ? kActionPermit : kActionDeny));
            std::mt19937 prng(runSeed);
            for (const testing_fm::Packet& p : testing_fm::BoundaryPackets({&l1, &l2, &merged}, prng, 600)) {
                const ACLEntry* e1 = FirstMatchingRule(l1, p);
                const ACLEntry* e2 = FirstMatchingRule(l2, p);
                ASSERT_TRUE(e1 && e2);
                const uint32_t expected = PolicyAction(*e1, *e2, o.specific, o.restrictive, o.listOne);
                const ACLEntry* got = FirstMatchingRule(merged, p);
                // The merged rule must log when either deciding rule logs.
                ASSERT_TRUE(got && got->mAction == expected && got->mLog == (e1->mLog || e2->mLog))
                    << "options " << bits << " seed " << runSeed << " packet " << p.Text() << " expected " << expected
                    << (e1->mLog || e2->mLog ? " with log" : "") << ", got " << (got ? Line(*got) : "nothing")
                    << "\nlist 1:\n" << testing_algo::Dump(l1) << "list 2:\n" << testing_algo::Dump(l2)
                    << "merged:\n" << testing_algo::Dump(merged);
            }
        }
    }
}

TEST(Merge, ReportsNumbersForAProgressBar)
{
    // Each stage reports done of total besides its text: 0 of n when it begins, n of n when it ends,
    // never going back or past the total in between; the simplifications report their own steps.
    class Numbers : public MergeProgress {
    public:
        struct Step {
            MergePhase phase;
            size_t done, total;
        };
        std::vector<Step> steps;
        size_t simplifySteps = 0;
        void SetCount(MergePhase phase, size_t done, size_t total) override { steps.push_back({phase, done, total}); }
        // Unlike RecordingProgress, this returns a real reporter, so simplification steps reach
        // Bar::Status.
        SimplifyProgress* OpenSimplify(size_t) override { return &mSimplify; }

    private:
        struct Bar : SimplifyProgress {
            Numbers* owner;
            explicit Bar(Numbers* o) : owner(o) {}
            bool Status(const SimplifyStatus& s) override
            {
                EXPECT_LE(s.done, s.total);
                ++owner->simplifySteps;
                return true;
            }
        } mSimplify{this};
    };
    Numbers progress;
    ACLMerge m(&progress);
    std::mt19937 rng(11);
    ACLList l1, l2;
    testing_algo::RandomList(rng, l1, 12);
    testing_algo::RandomList(rng, l2, 12);
    for (const ACLEntry* e = l1.mHead; e; e = e->mNext) m.AddEntry(true, std::make_unique<ACLEntry>(*e));
    for (const ACLEntry* e = l2.mHead; e; e = e->mNext) m.AddEntry(false, std::make_unique<ACLEntry>(*e));
    bool cancelled = false;
    ASSERT_TRUE(m.Merge(&cancelled, false, true, false, false));
    EXPECT_GT(progress.simplifySteps, 0u);

    ASSERT_FALSE(progress.steps.empty());
    int phase = 0;
    size_t last = 0;
    for (size_t i = 0; i < progress.steps.size(); ++i) {
        const auto& s = progress.steps[i];
        EXPECT_LE(s.done, s.total);
        // A change of phase must go to the next number, after the previous phase ended with done
        // equal to total, and the new phase must start at 0.
        if (int(s.phase) != phase) {
            EXPECT_EQ(int(s.phase), phase + 1) << "stages run in order";
            if (i > 0) {
                EXPECT_EQ(progress.steps[i - 1].done, progress.steps[i - 1].total) << "a stage ends full";
            }
            EXPECT_EQ(s.done, 0u) << "a stage begins empty";
            phase = int(s.phase);
        } else {
            // Within a phase, done never goes down.
            EXPECT_GE(s.done, last);
        }
        last = s.done;
    }
    // Phase starts at 0 and each change must add one, so phases run from 1 up to kMergePhases.
    EXPECT_EQ(phase, kMergePhases);
    EXPECT_EQ(progress.steps.back().done, progress.steps.back().total);
    // The first stage's total is list 1's rule count, plus one for the deny-all added when the
    // list has no catch-all end; for example, 12 rules with no catch-all give 13.
    EXPECT_EQ(progress.steps[0].total, l1.Count() + (l1.mTail->IsMatchAll() ? 0 : 1));   // with its default action
}
