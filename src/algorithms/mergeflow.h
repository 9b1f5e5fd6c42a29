#pragma once
// One merge as the window and `ovexctl merge` both run it: reading the inputs, expanding what the
// engine cannot take, the engine run, and the reason when it does not merge.

#include <string>

#include "algorithms/aclmerge.h"
#include "model/acllist.h"

// The choices of one merge run. Settings kept on the engine itself (set by the caller before the
// run) are left as the caller set them.
struct MergeOptions {
    bool specificPriority = false;
    bool restrictive = true;
    bool listOnePriority = false;
    bool confirm = false;
    std::string logPath;   // empty: no log
};

struct MergeOutcome {
    enum class Status { Merged, Cancelled, Failed };
    Status status = Status::Failed;
    std::string subject;   // what the message is about: a file, or "merge"
    std::string message;   // why nothing was merged; empty when merged

    bool Merged() const { return status == Status::Merged; }
    // The message for a person: a file it is about is named first.
    std::string Text() const { return subject == "merge" ? message : subject + ": " + message; }
};

// Reads one input list; false with the outcome naming the file and the error.
bool ReadMergeInput(const std::string& path, ACLList& list, MergeOutcome& outcome);

// Merges `first` (list 1) with `second`, consuming both, into `result`. `firstName` and
// `secondName` name the inputs in messages about one of them.
MergeOutcome RunMerge(ACLMerge& engine, ACLList& first, ACLList& second, const MergeOptions& options,
                      const std::string& firstName, const std::string& secondName, ACLList& result);
