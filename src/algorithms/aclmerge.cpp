/*
 * Merges two access lists by intersecting each rule of list 1, in order, with every overlapping
 * rule of list 2 and collecting the intersections in a result list. Callers fill both lists
 * through AddEntry and may open a log before calling Merge. Merge refuses lists with non-plain
 * entries, appends a match-all default where one is missing, prepares each list, runs MergeLists
 * and simplifies the result. Conflicting actions are settled by the priority flags and Choose,
 * optionally confirmed by a MergeConflictHandler. Every failure ends in Merge's catch blocks,
 * which empty all three lists.
 */
#include "algorithms/aclmerge.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "algorithms/relations.h"
#include "algorithms/simplify.h"
#include "model/acltext.h"
#include "support/cperror.h"

namespace {

constexpr const char* kTitle = "Ovex - Merging Access Lists";
constexpr const char* kDone = "100.00%";
constexpr const char* kLargeWarning = "WARNING!\r\nOutput list is very large.  Merging process will be very lengthy";
// Progress text is refreshed at most once per this many milliseconds unless StepPercent is forced.
constexpr long long kPercentIntervalMs = 150;
constexpr const char* kRefusalReason =
    " Cannot be merged: evaluate, reflect and except entries and object or sublist references are no "
    "plain rules; expand or remove them first";

// An intersection holds only packets: it keeps neither an entry's reflexive part (evaluate,
// reflect), nor what an except entry takes from the entry before it, nor what a reference stands for.
bool IsPlainRule(const ACLEntry& e)
{
    return !e.HasReference() && !e.mEvaluate && !e.mReflect && e.mAction != kActionExcept;
}

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Cuts the entry's text to bufSize - 1 characters, so a size of 260 leaves at most 259.
std::string Text(const ACLEntry& e, size_t bufSize)
{
    std::string text = EntryText(e);
    if (text.size() >= bufSize) text.resize(bufSize - 1);
    return text;
}

struct Refused {};

// Whether two plain rules match the same packets, whatever they log.
bool SamePackets(const ACLEntry& a, const ACLEntry& b)
{
    return ovex::rel::SamePackets(ovex::rel::KeyOf(a), ovex::rel::KeyOf(b));
}

// Opens and closes the progress dialog around the merge, whatever way it ends.
struct DialogScope {
    MergeProgress* progress;
    explicit DialogScope(MergeProgress* p) : progress(p)
    {
        if (progress) progress->Open(kTitle);
    }
    ~DialogScope()
    {
        if (progress) progress->Close();
    }
};

// Hands Simplify the object that OpenSimplify returns, which stays null without a dialog, and
// calls CloseSimplify on every way out of the scope, exceptions included.
struct SimplifyScope {
    MergeProgress* progress;
    SimplifyProgress* shown = nullptr;
    SimplifyScope(MergeProgress* p, size_t entries) : progress(p)
    {
        if (progress) shown = progress->OpenSimplify(entries);
    }
    ~SimplifyScope()
    {
        if (progress) progress->CloseSimplify();
    }
};

// When the intersection covers exactly one of the two rules, it takes that rule's note. Otherwise
// the note is empty when e1 has none, both notes joined by " and " when they differ and neither is
// empty, and e1's note in every other case.
void SetNote(ACLEntry& x, const ACLEntry& e1, const ACLEntry& e2, bool s1, bool s2)
{
    if (s1 && !s2) {
        x.SetNotes(e1.mNotes);
    } else if (s2 && !s1) {
        x.SetNotes(e2.mNotes);
    } else if (e1.mNotes[0] == '\0') {
        x.SetNotes("");
    } else if (e2.mNotes[0] != '\0' && std::strcmp(e1.mNotes, e2.mNotes) != 0) {
        char joined[2 * kNoteSize + 8];
        std::snprintf(joined, sizeof joined, "%s and %s", e1.mNotes, e2.mNotes);
        x.SetNotes(joined);   // keeps the first 143 characters
    } else {
        x.SetNotes(e1.mNotes);
    }
}

}  // namespace

ACLMerge::ACLMerge(MergeProgress* progress, MergeConflictHandler* conflicts)
    : mProgress(progress), mConflicts(conflicts)
{
}

ACLMerge::~ACLMerge() = default;

// Clamps both prefix lengths into 0..CP_MAX_CIDR and clears the address bits past them, so a
// prefix of 200 becomes CP_MAX_CIDR and later comparisons see canonical addresses. A null entry is
// ignored.
void ACLMerge::AddEntry(bool listOne, std::unique_ptr<ACLEntry> entry)
{
    if (!entry) return;
    entry->mSourceCIDR = std::clamp(entry->mSourceCIDR, 0, CP_MAX_CIDR);
    entry->mTargetCIDR = std::clamp(entry->mTargetCIDR, 0, CP_MAX_CIDR);
    MaskToPrefix(entry->mSourceAddress, entry->mSourceCIDR);
    MaskToPrefix(entry->mTargetAddress, entry->mTargetCIDR);
    (listOne ? mList1 : mList2).Append(std::move(entry));
}

void ACLMerge::AddEntry(bool listOne, ACLEntry* entry)
{
    AddEntry(listOne, std::unique_ptr<ACLEntry>(entry));
}

// Any earlier log is closed first. A null or empty path leaves logging off and still succeeds;
// false comes only from a file that cannot be opened for appending.
bool ACLMerge::OpenLog(const char* path)
{
    mLogFile.reset();
    if (!path || !*path) return true;
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!file->is_open()) return false;
    mLogFile = std::move(file);
    return true;
}

void ACLMerge::Log(const char* text)
{
    if (mLogFile) *mLogFile << text;
}

void ACLMerge::LogDump(const ACLList& list)
{
    if (mLogFile) list.Dump(*mLogFile, false);
}

// A false answer from ProcessMessages counts as cancellation, and the throw unwinds to Merge's
// catch.
void ACLMerge::Pump()
{
    if (mProgress && !mProgress->ProcessMessages()) throw cpError{kErrCancelled};
}

// Updates are throttled unless forced, and a total of zero divides by one instead. For example, 3
// done of 8 shows "37.50%".
void ACLMerge::StepPercent(size_t done, size_t total, bool force)
{
    if (!mProgress) return;
    const long long now = NowMs();
    if (!force && now - mLastPercentTime < kPercentIntervalMs) return;
    mLastPercentTime = now;
    char text[32];
    std::snprintf(text, sizeof text, "%5.2f%%", double(done) / double(total ? total : 1) * 100.0);
    mProgress->SetPercent(text);
    mProgress->SetCount(mPhase, done, total);
}

// Under restrictive merging the larger action code wins, otherwise the smaller; which action that
// is follows from the values of the action constants.
uint32_t ACLMerge::Choose(uint32_t a1, uint32_t a2) const
{
    return mRestrictive ? std::max(a1, a2) : std::min(a1, a2);
}

// Skipped when the list already ends in a match-all rule. Otherwise appends one through AddEntry:
// permit when mDefaultPermit is set, deny when it is not.
void ACLMerge::AddDefaultAction(bool listOne)
{
    ACLList& list = listOne ? mList1 : mList2;
    if (list.mTail && list.mTail->IsMatchAll()) return;
    Log(listOne ? "No deny/permit all statement found at end of list 1\n"
                : "No deny/permit all statement found at end of list 2\n");
    // Every device ends a list with an implicit deny; the merge must see it as the device does.
    Log(mDefaultPermit ? "Adding permit all statement to end of list (default action)\n"
                       : "Adding deny all statement to end of list (implicit deny)\n");
    auto entry = std::make_unique<ACLEntry>();
    entry->mAction = mDefaultPermit ? kActionPermit : kActionDeny;
    entry->SetNotes("Default Action");
    AddEntry(listOne, std::move(entry));
}

void ACLMerge::Stage(MergePhase phase, const char* label, size_t total)
{
    mPhase = phase;
    mPhaseTotal = total;
    if (!mProgress) return;
    mProgress->SetStage(label);
    mProgress->SetCount(phase, 0, total);
}

void ACLMerge::StageDone()
{
    if (!mProgress) return;
    mProgress->SetPercent(kDone);
    mProgress->SetCount(mPhase, mPhaseTotal, mPhaseTotal);
}

// Simplification runs only when specific priority is off; renumbering and the completion report
// happen either way.
void ACLMerge::Preprocess(ACLList& list)
{
    if (!mSpecificPriority) {
        SimplifyScope scope(mProgress, list.Count());
        Simplify(list, scope.shown);
    }
    // Simplification leaves the positions stale; the conflict records cite these numbers.
    list.Renumber();
    StageDone();
}

// Returns true only after the whole sequence finishes. On cancellation, allocation failure or
// refusal it returns false with both inputs and the result emptied, and mRefusal keeps any refusal
// text.
bool ACLMerge::Merge(bool* cancelled, bool specificPriority, bool restrictive, bool listOnePriority, bool confirm)
{
    mSpecificPriority = specificPriority;
    mRestrictive = restrictive;
    mListOnePriority = listOnePriority;
    mConfirm = confirm;
    if (cancelled) *cancelled = false;
    mLastPercentTime = 0;
    mRefusal.clear();

    DialogScope dialog(mProgress);
    try {
        if (mLogFile) {
            Log("Beginning Merge\n");
            Log("List One:\n");
            LogDump(mList1);
            Log("List Two:\n");
            LogDump(mList2);
        }
        if (Refuse(mList1, 1) || Refuse(mList2, 2)) throw Refused{};
        AddDefaultAction(true);
        AddDefaultAction(false);

        Stage(MergePhase::PreprocessList1, "Preprocessing list 1...", mList1.Count());
        mList1.Renumber();
        mList2.Renumber();
        Log("Pre-processing list 1:\n");
        Preprocess(mList1);
        Stage(MergePhase::PreprocessList2, "Preprocessing list 2...", mList2.Count());
        Log("Pre-processing list 2:\n");
        Preprocess(mList2);

        Stage(MergePhase::Merging, "Merging lists...", mList1.Count());
        if (!MergeLists()) throw Refused{};

        Stage(MergePhase::FinalProcessing, "Final processing of merged list...", mResult.Count());
        if (mLogFile) {
            mResult.Renumber();
            Log("Merged list prior to post-processing:\n");
            LogDump(mResult);
            Log("Post-processing merged list:\n");
        }
        {
            SimplifyScope scope(mProgress, mResult.Count());
            Simplify(mResult, scope.shown);
        }
        StageDone();

        if (mLogFile) {
            Log("Final Merged List:\n");
            mResult.Renumber();
            LogDump(mResult);
            Log("DONE\n\n");
            mLogFile->flush();
        }
        return true;
    } catch (const cpError& error) {
        // Only kErrCancelled sets *cancelled; any other cpError, an allocation failure or a
        // refusal just falls through to the clean-up.
        if (cancelled && error.code == kErrCancelled) *cancelled = true;
    } catch (const std::bad_alloc&) {
    } catch (const Refused&) {
    }
    // A partial result must not be used: drop it with whatever was left of the inputs.
    mList1.Clear();
    mList2.Clear();
    mResult.Clear();
    if (mLogFile) mLogFile->flush();
    return false;
}

// Stops at the first entry that is not a plain rule, counting lines from 1, and stores and logs a
// message citing its list, line and text. Returns false when every entry is plain, an empty list
// included.
bool ACLMerge::Refuse(const ACLList& list, int number)
{
    size_t line = 0;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
        ++line;
        if (IsPlainRule(*e)) continue;
        mRefusal = "List " + std::to_string(number) + " Line " + std::to_string(line) + ": " +
                   EntryText(*e) + "\n" + kRefusalReason + "\n";
        Log(mRefusal.c_str());
        return true;
    }
    return false;
}

// Repeats the refusal check itself. It then takes list 1's head as e1, walks list 2 in order and
// appends each non-empty intersection to the result. After each walk e1 is removed, so the loop
// ends when list 1 is empty.
bool ACLMerge::MergeLists()
{
    if (Refuse(mList1, 1) || Refuse(mList2, 2)) return false;
    const size_t total = mList1.Count();
    size_t done = 0;
    size_t emitted = 0;
    bool warned = false;
    mPhase = MergePhase::Merging;
    mPhaseTotal = total;
    StepPercent(0, total, true);

    while (ACLEntry* e1 = mList1.mHead) {
        StepPercent(++done, total, false);
        if (emitted > kLargeOutput && !warned) {
            warned = true;
            if (mProgress) mProgress->SetWarning(kLargeWarning);
        }
        Pump();

        for (ACLEntry* e2 = mList2.mHead; e2;) {
            // Most pairs share nothing; rule them out without building an entry.
            if (!ovex::rel::Intersects(*e2, *e1)) {
                e2 = e2->mNext;
                continue;
            }
            std::unique_ptr<ACLEntry> x = e2->Intersection(*e1);
            if (!x) {
                e2 = e2->mNext;
                continue;
            }
            // Logging more never changes an action: the common packets are logged when either
            // rule asks for it.
            x->mLog = e1->mLog || e2->mLog;
            bool s1 = SamePackets(*x, *e1);   // e1 lies inside e2
            bool s2 = SamePackets(*x, *e2);   // e2 lies inside e1
            SetNote(*x, *e1, *e2, s1, s2);
            // Every intersection is emitted, partial overlaps under list-one priority too: this
            // pair is the first match of its packets in both lists, and a dropped intersection let
            // the later rules that e1 and e2 shadow decide them.
            if (e1->mAction != e2->mAction) {
                // For example, with specific priority, a permit for one host inside a deny for its
                // subnet gives s1 true and s2 false, so the host's permit wins. Identical rules
                // and partial overlaps fall to list-one priority or Choose.
                if (!mSpecificPriority)
                    x->mAction = Choose(e1->mAction, e2->mAction);
                else if (s1 && !s2)
                    x->mAction = e1->mAction;
                else if (s2 && !s1)
                    x->mAction = e2->mAction;
                else if (mListOnePriority)
                    x->mAction = e1->mAction;   // identical rules and partial overlaps
                else
                    x->mAction = Choose(e1->mAction, e2->mAction);

                if (mLogFile) {
                    *mLogFile << "Rules Conflict:\n"
                              << " List 1 Line " << int(e1->mIndex + 1) << ": " << EntryText(*e1)
                              << "\n List 2 Line " << int(e2->mIndex + 1) << ": " << EntryText(*e2)
                              << "\n Recommended Action: " << EntryText(*x);
                }
                // The handler may answer for all later conflicts through acceptAll, which turns
                // confirmation off. s1 and s2 are taken again afterwards, so the removals below
                // follow the entry as it now stands.
                if (mConfirm && mConflicts) {
                    bool acceptAll = false;
                    if (!mConflicts->ConfirmConflict(*e1, *e2, *x, acceptAll)) {
                        Log("\n");
                        // Declining a conflict cancels the whole merge.
                        throw cpError{kErrCancelled};
                    }
                    if (acceptAll) mConfirm = false;
                    if (mLogFile) *mLogFile << "\n Actual Manual Action: " << EntryText(*x) << "\n";
                    s1 = SamePackets(*x, *e1);
                    s2 = SamePackets(*x, *e2);
                } else {
                    Log("\n Automatically Taken\n");
                }
            }
            mResult.Append(std::move(x));
            ++emitted;

            // e1 is covered whole, so no later list-2 rule can be the first match of its packets;
            // when e2 equals the intersection too, it is removed as well.
            if (s1) {
                if (s2) mList2.Remove(e2, true);
                break;
            }
            // e1 covers e2 whole, so e2 is removed and cannot match a later list-1 rule.
            if (s2) {
                ACLEntry* next = e2->mNext;
                mList2.Remove(e2, true);
                e2 = next;
                continue;
            }
            e2 = e2->mNext;
        }
        mList1.Remove(e1, true);
    }
    mList2.Clear();
    StageDone();
    return true;
}

// Builds the conflict dialog text with CRLF line breaks, 1-based line numbers taken from mIndex,
// and each entry's text cut to 259 characters.
std::string ConflictDescription(const ACLEntry& rule1, const ACLEntry& rule2, const ACLEntry& proposed)
{
    std::string out = "Merging...\r\nLine ";
    out += std::to_string(static_cast<unsigned long>(rule1.mIndex) + 1);
    out += "\r\n";
    out += Text(rule1, 260);
    out += "\r\nConflicts with line ";
    out += std::to_string(static_cast<unsigned long>(rule2.mIndex) + 1);
    out += "\r\n";
    out += Text(rule2, 260);
    out += "\r\nThe proposed result is\r\n";
    out += Text(proposed, 260);
    out += "\r\n";
    return out;
}
