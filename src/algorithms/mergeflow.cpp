/*
 * Drives a merge from input files to a result list. ReadMergeInput loads one file into a list.
 * RunMerge expands each list's references, moves every entry into the engine, runs it and turns
 * the engine's state into a MergeOutcome. A failure names its subject (a path, a list name or
 * "merge") with error text.
 */
#include "algorithms/mergeflow.h"

#include <cerrno>

#include "model/aclfile.h"
#include "support/cperror.h"
#include "support/cpfile.h"

namespace {

// Fills only subject and message; status keeps MergeOutcome's initial value.
MergeOutcome Failure(std::string subject, std::string message)
{
    MergeOutcome outcome;
    outcome.subject = std::move(subject);
    outcome.message = std::move(message);
    return outcome;
}

}  // namespace

bool ReadMergeInput(const std::string& path, ACLList& list, MergeOutcome& outcome)
{
    std::string image;
    // A read failure is reported with the system error and a parse failure as corrupt, each under
    // the file's path.
    if (!cpReadFile(path.c_str(), image)) {
        outcome = Failure(path, ErrorText(ErrorFromErrno(errno)));
        return false;
    }
    if (!LoadList(list, reinterpret_cast<const uint8_t*>(image.data()), image.size())) {
        outcome = Failure(path, ErrorText(kErrCorrupt));
        return false;
    }
    return true;
}

MergeOutcome RunMerge(ACLMerge& engine, ACLList& first, ACLList& second, const MergeOptions& options,
                      const std::string& firstName, const std::string& secondName, ACLList& result)
{
    // References are expanded first: the engine works on plain rules.
    for (ACLList* list : {&first, &second})
        if (!list->ExpandSublists() || !list->ExpandServices() || !list->ExpandNetworks() || !list->ApplyExcepts())
            return Failure(list == &first ? firstName : secondName, ErrorText(kErrOutOfMemory));
    // The log opens after expansion but before the entries move, so a log failure leaves both
    // lists still holding their expanded entries.
    if (!options.logPath.empty() && !engine.OpenLog(options.logPath.c_str()))
        return Failure(options.logPath, ErrorText(kErrIO));
    while (ACLEntry* e = first.mHead) engine.AddEntry(true, first.Remove(e, false));
    while (ACLEntry* e = second.mHead) engine.AddEntry(false, second.Remove(e, false));
    // By here first and second are empty: each entry was unlinked from the head in order and
    // handed to the engine.
    bool cancelled = false;
    const bool ok = engine.Merge(&cancelled, options.specificPriority, options.restrictive, options.listOnePriority,
                                 options.confirm);
    // Closes the log after every merge, whatever its result.
    engine.OpenLog(nullptr);
    MergeOutcome outcome;
    outcome.subject = "merge";
    if (ok) {
        outcome.status = MergeOutcome::Status::Merged;
        result.TakeAll(engine.mResult);
        return outcome;
    }
    // A refusal is checked before cancellation, and its message loses trailing newlines. Any other
    // failure means an entry could not be created and is reported as out of memory.
    if (!engine.mRefusal.empty()) {
        outcome.message = engine.mRefusal;
        while (!outcome.message.empty() && outcome.message.back() == '\n') outcome.message.pop_back();
    } else if (cancelled) {
        outcome.status = MergeOutcome::Status::Cancelled;
        outcome.message = ErrorText(kErrCancelled);
    } else {
        outcome.message = ErrorText(kErrOutOfMemory);
    }
    return outcome;
}
