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
constexpr long long kPercentIntervalMs = 150;

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Text(const ACLEntry& e, size_t bufSize)
{
    std::string text = EntryText(e);
    if (text.size() >= bufSize) text.resize(bufSize - 1);
    return text;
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

void ACLMerge::Pump()
{
    if (mProgress && !mProgress->ProcessMessages()) throw cpError{kErrCancelled};
}

void ACLMerge::StepPercent(size_t done, size_t total, bool force)
{
    if (!mProgress) return;
    const long long now = NowMs();
    if (!force && now - mLastPercentTime < kPercentIntervalMs) return;
    mLastPercentTime = now;
    char text[32];
    std::snprintf(text, sizeof text, "%5.2f%%", double(done) / double(total ? total : 1) * 100.0);
    mProgress->SetPercent(text);
}

uint32_t ACLMerge::Choose(uint32_t a1, uint32_t a2) const
{
    return mRestrictive ? std::max(a1, a2) : std::min(a1, a2);
}

void ACLMerge::AddDefaultAction(bool listOne)
{
    ACLList& list = listOne ? mList1 : mList2;
    if (list.mTail && list.mTail->IsMatchAll()) return;
    Log(listOne ? "No deny/permit all statement found at end of list 1\n"
                : "No deny/permit all statement found at end of list 2\n");
    Log("Adding permit all statement to end of list (default action)\n");
    auto entry = std::make_unique<ACLEntry>();
    entry->mAction = kActionPermit;
    entry->SetNotes("Default Action");
    AddEntry(listOne, std::move(entry));
}

void ACLMerge::Preprocess(ACLList& list)
{
    if (!mSpecificPriority) {
        SimplifyScope scope(mProgress, list.Count());
        Simplify(list, scope.shown);
    }
    // Simplification leaves the positions stale; the conflict records cite these numbers.
    list.Renumber();
    if (mProgress) mProgress->SetPercent(kDone);
}

bool ACLMerge::Merge(bool* cancelled, bool specificPriority, bool restrictive, bool listOnePriority, bool confirm)
{
    mSpecificPriority = specificPriority;
    mRestrictive = restrictive;
    mListOnePriority = listOnePriority;
    mConfirm = confirm;
    if (cancelled) *cancelled = false;
    mLastPercentTime = 0;

    DialogScope dialog(mProgress);
    try {
        if (mLogFile) {
            Log("Beginning Merge\n");
            Log("List One:\n");
            LogDump(mList1);
            Log("List Two:\n");
            LogDump(mList2);
        }
        AddDefaultAction(true);
        AddDefaultAction(false);

        if (mProgress) mProgress->SetStage("Preprocessing list 1...");
        mList1.Renumber();
        mList2.Renumber();
        Log("Pre-processing list 1:\n");
        Preprocess(mList1);
        if (mProgress) mProgress->SetStage("Preprocessing list 2...");
        Log("Pre-processing list 2:\n");
        Preprocess(mList2);

        if (mProgress) mProgress->SetStage("Merging lists...");
        MergeLists();

        if (mProgress) mProgress->SetStage("Final processing of merged list...");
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
        if (mProgress) mProgress->SetPercent(kDone);

        if (mLogFile) {
            Log("Final Merged List:\n");
            mResult.Renumber();
            LogDump(mResult);
            Log("DONE\n\n");
            mLogFile->flush();
        }
        return true;
    } catch (const cpError& error) {
        if (cancelled && error.code == kErrCancelled) *cancelled = true;
    } catch (const std::bad_alloc&) {
    }
    // A partial result must not be used: drop it with whatever was left of the inputs.
    mList1.Clear();
    mList2.Clear();
    mResult.Clear();
    if (mLogFile) mLogFile->flush();
    return false;
}

void ACLMerge::MergeLists()
{
    const size_t total = mList1.Count();
    size_t done = 0;
    size_t emitted = 0;
    bool warned = false;
    StepPercent(0, total, true);

    while (ACLEntry* e1 = mList1.mHead) {
        StepPercent(++done, total, false);
        if (emitted > kLargeOutput && !warned) {
            warned = true;
            if (mProgress) mProgress->SetWarning(kLargeWarning);
        }
        Pump();

        const bool plain1 = !e1->HasReference();
        for (ACLEntry* e2 = mList2.mHead; e2;) {
            // Most pairs share nothing; rule them out without building an entry.
            if (plain1 && !e2->HasReference() && !ovex::rel::Intersects(*e2, *e1)) {
                e2 = e2->mNext;
                continue;
            }
            std::unique_ptr<ACLEntry> x = e2->Intersection(*e1);
            if (!x) {
                e2 = e2->mNext;
                continue;
            }
            bool s1 = ovex::rel::SameTraffic(*x, *e1);   // e1 lies inside e2
            bool s2 = ovex::rel::SameTraffic(*x, *e2);   // e2 lies inside e1
            SetNote(*x, *e1, *e2, s1, s2);
            if (mListOnePriority && !s1 && !s2) {
                e2 = e2->mNext;
                continue;
            }
            if (e1->mAction != e2->mAction) {
                if (!mSpecificPriority)
                    x->mAction = Choose(e1->mAction, e2->mAction);
                else if (s1 && !s2)
                    x->mAction = e1->mAction;
                else if (s2 && !s1)
                    x->mAction = e2->mAction;
                else if (s1 && s2 && mListOnePriority)
                    x->mAction = e1->mAction;
                else
                    x->mAction = Choose(e1->mAction, e2->mAction);

                if (mLogFile) {
                    *mLogFile << "Rules Conflict:\n"
                              << " List 1 Line " << int(e1->mIndex + 1) << ": " << EntryText(*e1)
                              << "\n List 2 Line " << int(e2->mIndex + 1) << ": " << EntryText(*e2)
                              << "\n Recommended Action: " << EntryText(*x);
                }
                if (mConfirm && mConflicts) {
                    bool acceptAll = false;
                    if (!mConflicts->ConfirmConflict(*e1, *e2, *x, acceptAll)) {
                        Log("\n");
                        throw cpError{kErrCancelled};
                    }
                    if (acceptAll) mConfirm = false;
                    if (mLogFile) *mLogFile << "\n Actual Manual Action: " << EntryText(*x) << "\n";
                    s1 = ovex::rel::SameTraffic(*x, *e1);
                    s2 = ovex::rel::SameTraffic(*x, *e2);
                } else {
                    Log("\n Automatically Taken\n");
                }
            }
            mResult.Append(std::move(x));
            ++emitted;

            if (s1) {
                if (s2) mList2.Remove(e2, true);
                break;
            }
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
    if (mProgress) mProgress->SetPercent(kDone);
}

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
