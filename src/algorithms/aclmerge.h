#pragma once
// The merge engine: combines two access lists into one that treats every packet as the two lists
// together would, a conflict policy deciding between their actions.

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>

#include "algorithms/callbacks.h"
#include "model/acllist.h"

class ACLMerge {
public:
    ACLList mList1;                 // consumed by the merge
    ACLList mList2;                 // consumed by the merge
    ACLList mResult;                // the merged list
    bool mRestrictive = true;       // the restrictive choice takes the higher action code
    bool mSpecificPriority = false; // the inner rule's action wins; inputs are not simplified first
    bool mConfirm = false;          // each conflict goes to the conflict handler
    bool mListOnePriority = false;  // partial overlaps are dropped, identical rules keep list 1's action
    // A list without a final match-all ends in a permit-all instead of the devices' implicit deny
    // (the behaviour of earlier versions, for those who rely on it).
    bool mDefaultPermit = false;
    std::unique_ptr<std::ofstream> mLogFile;
    std::string mRefusal;           // why the last merge was refused; empty when it was not

    // Either callback may be null: no progress shown, conflicts taken automatically.
    explicit ACLMerge(MergeProgress* progress = nullptr, MergeConflictHandler* conflicts = nullptr);
    virtual ~ACLMerge();

    ACLMerge(const ACLMerge&) = delete;
    ACLMerge& operator=(const ACLMerge&) = delete;

    // Takes the entry, clamps its prefix lengths to 128, masks its addresses and appends it to
    // list 1 (listOne) or list 2.
    void AddEntry(bool listOne, std::unique_ptr<ACLEntry> entry);
    void AddEntry(bool listOne, ACLEntry* entry);

    // A non-empty path opens the log for appending (false when that fails); an empty or null
    // path closes an open log.
    bool OpenLog(const char* path);

    // Runs the whole merge. True when it finished: the caller takes the entries of mResult. False
    // with *cancelled set when the operator cancelled, false without it when an entry could not
    // be created or when the merge was refused (mRefusal says why); the three lists are empty then.
    // Evaluate, reflect and except entries and references are refused: an intersection cannot
    // carry them, so the caller expands references and excepts first.
    bool Merge(bool* cancelled, bool specificPriority, bool restrictive, bool listOnePriority, bool confirm);

    // The merging stage on its own: emits into mResult the intersections of every pair of
    // rules in first-match order, consuming both lists. Throws cpError{kErrCancelled} on cancel.
    // False (nothing consumed, mRefusal set) when a list holds an entry that is no plain rule.
    bool MergeLists();

    // Output size above which the operator is warned that the merge will take long.
    static constexpr size_t kLargeOutput = 200000;

private:
    uint32_t Choose(uint32_t a1, uint32_t a2) const;
    // Sets mRefusal and logs it when the list holds an entry the merge cannot take.
    bool Refuse(const ACLList& list, int number);
    void AddDefaultAction(bool listOne);
    void Preprocess(ACLList& list);
    void Log(const char* text);
    void LogDump(const ACLList& list);
    void Pump();
    void StepPercent(size_t done, size_t total, bool force);
    void Stage(MergePhase phase, const char* label, size_t total);
    void StageDone();

    MergeProgress* mProgress;
    MergeConflictHandler* mConflicts;
    long long mLastPercentTime = 0;
    MergePhase mPhase = MergePhase::Merging;
    size_t mPhaseTotal = 0;
};

// The text of the conflict dialog: the two rules with their line numbers and the proposed rule.
std::string ConflictDescription(const ACLEntry& rule1, const ACLEntry& rule2, const ACLEntry& proposed);
