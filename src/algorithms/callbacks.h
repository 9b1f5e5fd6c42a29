#pragma once
// What the list algorithms need from whoever runs them. The algorithms know no window: the GUI
// implements these with its progress dialogs and the conflict dialog, ovexctl with terminal output
// and fixed answers, tests with scripts. Any of the operations may also throw cpError{kErrCancelled}
// to abandon the running operation; the algorithms leave their lists consistent when that happens.

#include <cstddef>

class ACLEntry;

// One report of a simplification, with numbers for a progress bar.
struct SimplifyStatus {
    size_t removed = 0;   // entries removed so far
    size_t count = 0;     // the entry count Progress reports
    unsigned pass = 0;    // 0 while entries shadowed by later ones go, then 1, 2, ... per pass
    size_t done = 0;      // entries visited in this pass of the current stretch of the list
    size_t total = 0;     // entries of that stretch when the pass began
};

// Progress of one simplification.
class SimplifyProgress {
public:
    virtual ~SimplifyProgress() = default;
    // removed: entries removed so far; count: the entry count the step reports (the count at the
    // start of the step's segment, or the current count). False stops the simplification, which
    // keeps what it has done so far.
    virtual bool Progress(size_t removed, size_t count)
    {
        (void)removed;
        (void)count;
        return true;
    }
    // Every report comes here first; a progress bar overrides this, text shows override Progress.
    virtual bool Status(const SimplifyStatus& status) { return Progress(status.removed, status.count); }
};

// The stages of a merge, in the order they run.
enum class MergePhase { PreprocessList1 = 1, PreprocessList2 = 2, Merging = 3, FinalProcessing = 4 };
constexpr int kMergePhases = 4;

// Progress of a merge: one dialog with a stage label, a percentage and a warning line.
class MergeProgress {
public:
    virtual ~MergeProgress() = default;
    // The progress dialog opens before the first stage and closes after the last (also on cancel).
    virtual void Open(const char* title) { (void)title; }
    virtual void Close() {}
    // "Preprocessing list 1...", "Merging lists...", ...
    virtual void SetStage(const char* label) { (void)label; }
    // The stage's percentage as shown ("%5.2f%%"); refreshed at most every 150 ms, and "100.00%"
    // when a stage is done.
    virtual void SetPercent(const char* text) { (void)text; }
    // The stage's progress in numbers, reported with each stage label and percentage: done of
    // total entries (of list 1 while merging, of the list being simplified otherwise; a
    // simplification reports its own steps through OpenSimplify).
    virtual void SetCount(MergePhase phase, size_t done, size_t total)
    {
        (void)phase;
        (void)done;
        (void)total;
    }
    // The warning line shown once when the output grows very large.
    virtual void SetWarning(const char* text) { (void)text; }
    // Lets waiting messages run; false when the operator pressed Cancel.
    virtual bool ProcessMessages() { return true; }
    // A simplification run inside the merge shows its own progress over the merge dialog; the
    // returned object (owned by the implementer, null for none) lives until CloseSimplify.
    virtual SimplifyProgress* OpenSimplify(size_t entries) { (void)entries; return nullptr; }
    virtual void CloseSimplify() {}
};

// Asks the operator about one merge conflict.
class MergeConflictHandler {
public:
    virtual ~MergeConflictHandler() = default;
    // rule1 and rule2 conflict; proposed is the rule the merge will emit and may be edited in
    // place. True goes on (acceptAll set: stop asking for the rest of this merge); false cancels
    // the merge.
    virtual bool ConfirmConflict(const ACLEntry& rule1, const ACLEntry& rule2, ACLEntry& proposed,
                                 bool& acceptAll) = 0;
};
