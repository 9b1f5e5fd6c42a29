// List algorithm commands: simplify, merge, compare.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "algorithms/aclmerge.h"
#include "algorithms/callbacks.h"
#include "algorithms/compare.h"
#include "algorithms/mergeflow.h"
#include "algorithms/simplify.h"
#include "cli/cli.h"
#include "model/acllist.h"
#include "model/acltext.h"
#include "support/cperror.h"

namespace cli {
namespace {

// Ctrl-C asks the running operation to stop; the output file is then not written.
std::atomic<bool> gInterrupted{false};

// The handler only sets the flag. The work stops when the progress callbacks or the conflict
// prompt next read it.
void OnInterrupt(int)
{
    gInterrupted = true;
}

class InterruptGuard {
public:
    // The handler stays installed for the guard's lifetime, and the destructor puts back the
    // previous disposition. sa_flags is left zero, so system calls interrupted by the signal are
    // not restarted.
    InterruptGuard()
    {
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &mPrevious);
    }
    ~InterruptGuard() { sigaction(SIGINT, &mPrevious, nullptr); }

private:
    struct sigaction mPrevious;
};

// One status line on standard error, rewritten in place, only when it is a terminal.
class StatusLine {
public:
    void Show(const std::string& text)
    {
        // mShown is fixed when the line is created, so nothing is drawn when standard error is
        // redirected. The carriage return goes back to the line start, and ESC [K erases whatever
        // a longer earlier text left behind.
        if (!mShown) return;
        std::cerr << '\r' << text << "\x1b[K" << std::flush;
    }
    void Clear()
    {
        if (mShown) std::cerr << "\r\x1b[K" << std::flush;
    }

private:
    bool mShown = ProgressWanted();
};

class TerminalSimplifyProgress : public SimplifyProgress {
public:
    explicit TerminalSimplifyProgress(StatusLine& line, size_t original) : mLine(line), mOriginal(original) {}
    // The line reads, for example, "Simplifying: original entries 120, current 95, removed 25".
    // Returning false asks Simplify to stop, which happens once Ctrl-C has set the flag.
    bool Progress(size_t removed, size_t count) override
    {
        mLine.Show("Simplifying: original entries " + std::to_string(mOriginal) + ", current " +
                   std::to_string(count) + ", removed " + std::to_string(removed));
        return !gInterrupted;
    }

private:
    StatusLine& mLine;
    size_t mOriginal;
};

class TerminalMergeProgress : public MergeProgress {
public:
    // The stage label is kept so that SetPercent can show its text after it on the same status
    // line.
    void SetStage(const char* label) override
    {
        mStage = label;
        mLine.Show(mStage);
    }
    void SetPercent(const char* text) override { mLine.Show(mStage + " " + text); }
    // The status line is cleared first, so the warning starts on an empty line instead of running
    // into the progress text.
    void SetWarning(const char* text) override
    {
        mLine.Clear();
        std::cerr << "ovexctl: " << text << '\n';
    }
    bool ProcessMessages() override { return !gInterrupted; }
    // The simplify progress draws on this object's status line and is owned here until
    // CloseSimplify. Opening another one replaces and destroys the earlier one.
    SimplifyProgress* OpenSimplify(size_t entries) override
    {
        mSimplify = std::make_unique<TerminalSimplifyProgress>(mLine, entries);
        return mSimplify.get();
    }
    void CloseSimplify() override { mSimplify.reset(); }
    void Close() override { mLine.Clear(); }

private:
    StatusLine mLine;
    std::string mStage;
    std::unique_ptr<TerminalSimplifyProgress> mSimplify;
};

// Asks on the terminal for each conflict: accept, accept all, or cancel the merge.
class TerminalConflicts : public MergeConflictHandler {
public:
    // An unrecognised answer asks again, and an empty answer accepts. End of input, or Ctrl-C seen
    // after a line is read, cancels the merge. "All" sets acceptAll and accepts. proposed is
    // passed through unchanged.
    bool ConfirmConflict(const ACLEntry& rule1, const ACLEntry& rule2, ACLEntry& proposed, bool& acceptAll) override
    {
        std::cerr << "\n" << ConflictDescription(rule1, rule2, proposed);
        for (;;) {
            std::cerr << "[a]ccept, accept a[l]l, [c]ancel the merge? " << std::flush;
            std::string answer;
            if (!std::getline(std::cin, answer) || gInterrupted) return false;
            if (answer == "a" || answer == "accept" || answer.empty()) return true;
            if (answer == "l" || answer == "all") {
                acceptAll = true;
                return true;
            }
            if (answer == "c" || answer == "cancel") return false;
        }
    }
};

int Simplify(const Args& args)
{
    // Both usage checks run before the list is read, so a bad command line costs no file access.
    if (!args.Has("-o")) return UsageError("simplify", "missing -o OUT.acl");
    if (!FileVersion(args)) return UsageError("simplify", "--version must be 710, 700 or 600");
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    const size_t before = list.Count();
    // The guard, status line and progress are set up only around the work, so Ctrl-C while the
    // file is loading still ends the program at once.
    InterruptGuard guard;
    StatusLine line;
    TerminalSimplifyProgress progress(line, before);
    const bool ok = ::Simplify(list, &progress);
    line.Clear();
    // The interrupt flag is checked first, so a stopped run is reported as cancelled whatever
    // Simplify returned. In neither failure case is the output written.
    if (gInterrupted) return Fail(args.positional[0], ErrorText(kErrCancelled));
    if (!ok) return Fail(args.positional[0], ErrorText(kErrOutOfMemory));
    const size_t after = list.Count();
    if (!SaveAcl(args.Get("-o"), list, args)) return kFailed;
    // The summary is printed only after the save succeeded. For 120 entries reduced to 95, it
    // reports a total reduction of 25.
    std::fprintf(stderr, "List has been reduced from %zu items to %zu items\n For a total reduction of %zu Items\n",
                 before, after, before - after);
    return kOk;
}

int Merge(const Args& args)
{
    if (!args.Has("-o")) return UsageError("merge", "missing -o OUT.acl");
    if (!FileVersion(args)) return UsageError("merge", "--version must be 710, 700 or 600");
    // --confirm prompts on standard input, so it is refused before any work when standard input is
    // not a terminal.
    if (args.Has("--confirm") && !isatty(STDIN_FILENO))
        return UsageError("merge", "--confirm needs a terminal on standard input");
    ACLList one, two;
    MergeOutcome outcome;
    // Both reads share outcome. The first failure leaves its subject and message there, and the
    // second file is then not read.
    if (!ReadMergeInput(args.positional[0], one, outcome) || !ReadMergeInput(args.positional[1], two, outcome))
        return Fail(outcome.subject, outcome.message);

    InterruptGuard guard;
    TerminalMergeProgress progress;
    TerminalConflicts conflicts;
    ACLMerge merge(&progress, &conflicts);
    merge.mDefaultPermit = args.Has("--default-permit");
    MergeOptions options;
    options.specificPriority = args.Has("--specific");
    // The restrictive policy is the default: only --permissive turns it off.
    options.restrictive = !args.Has("--permissive");
    options.listOnePriority = args.Has("--list-one");
    options.confirm = args.Has("--confirm");
    options.logPath = args.Get("--log");
    ACLList result;
    // outcome is replaced by the merge's own result. The file is saved only when Merged reports
    // success, so a cancelled or failed merge writes no OUT.acl.
    outcome = RunMerge(merge, one, two, options, args.positional[0], args.positional[1], result);
    if (!outcome.Merged()) return Fail(outcome.subject, outcome.message);
    return SaveAcl(args.Get("-o"), result, args) ? kOk : kFailed;
}

int Compare(const Args& args)
{
    if (!args.Has("-o")) return UsageError("compare", "missing -o REPORT.htm");
    ACLList one, two;
    if (!LoadAcl(args.positional[0], one) || !LoadAcl(args.positional[1], two)) return kFailed;
    auto report = CompareLists(one, two, args.positional[0].c_str(), args.positional[1].c_str());
    // An empty report from CompareLists is reported as out of memory.
    if (!report) return Fail("compare", ErrorText(kErrOutOfMemory));
    return WriteOutput(args, *report) ? kOk : kFailed;
}

}  // namespace

void RegisterAlgorithmCommands(std::vector<Command>& out)
{
    // Each Command gives its options, then the minimum and maximum operand counts, then the
    // handler. simplify takes exactly one list, and merge and compare take exactly two.
    out.push_back({"simplify", "rewrite a list as an equivalent shorter one",
                   "Usage: ovexctl simplify FILE.acl -o OUT.acl [--version 710|700|600]\n"
                   "Deletes entries that can never act, folds neighbours and moves entries where no\n"
                   "packet's fate changes. An entry with log that some packet reaches is kept, and is\n"
                   "never widened or folded with an entry without log. The reduction is reported on\n"
                   "standard error; Ctrl-C stops without writing OUT.acl.\n",
                   {{"-o", true}, {"--version", true}}, 1, 1, Simplify});
    out.push_back({"merge", "merge two lists under a conflict policy",
                   "Usage: ovexctl merge A.acl B.acl -o OUT.acl [--specific] [--permissive] [--list-one]\n"
                   "                     [--default-permit] [--log FILE] [--confirm] [--version 710|700|600]\n"
                   "Without options the merge is strictly mathematical and conflicts take the more\n"
                   "restrictive action. A list that does not end in a rule matching every packet ends\n"
                   "in the implicit deny, as on the devices: the restrictive choice permits what both\n"
                   "lists permit, the permissive choice what either permits. Where either rule logs,\n"
                   "the merged rule logs.\n"
                   "  --specific    more specific rules have priority over less specific ones\n"
                   "  --permissive  conflicts take the less restrictive action\n"
                   "  --list-one    with --specific, overlapping conflicting rules take A's action\n"
                   "  --default-permit\n"
                   "                a list without a final rule ends in permit (earlier behaviour)\n"
                   "  --log FILE    append the merge log to FILE\n"
                   "  --confirm     ask on the terminal for each conflict: accept, accept all, cancel\n"
                   "Ctrl-C cancels without writing OUT.acl.\n",
                   {{"-o", true}, {"--specific", false}, {"--permissive", false}, {"--list-one", false},
                    {"--default-permit", false}, {"--log", true}, {"--confirm", false}, {"--version", true}},
                   2, 2, Merge});
    out.push_back({"compare", "compare two lists in an HTML report",
                   "Usage: ovexctl compare A.acl B.acl -o REPORT.htm\n"
                   "Writes an HTML report of the lines the two lists share, move, copy or do not share.\n",
                   {{"-o", true}}, 2, 2, Compare});
}

}  // namespace cli
