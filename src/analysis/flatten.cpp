/*
 * Turns an access list into the plain rules a device evaluates, each tagged with the line it came
 * from. FlattenList works on a private copy: it numbers the top-level entries, carries each number
 * into the sublists they reference through the first counter, and runs the list's own expansions.
 * It then copies out every remaining non-except entry with its tag and records where the first
 * reflect or evaluate rule sits. ActionClass folds action codes into three classes.
 */
#include "analysis/flatten.h"

#include <set>

namespace {

// The tag rides in the first counter of the private copy: every expansion copies whole entries,
// so each piece keeps the line of the entry it came from.
void TagSublist(ACLList& copy, ACLList* sublist, uint32_t line, std::set<const ACLList*>& seen)
{
    // The seen set stops the walk at a sublist already visited, so references that loop back end.
    if (!sublist || !seen.insert(sublist).second) return;
    for (ACLEntry* e = sublist->mHead; e; e = e->mNext) {
        if (e->mCounters[0] == 0) e->mCounters[0] = line;
        if (e->mSublistRef) TagSublist(copy, copy.FindSublist(e->mSublistID, false), line, seen);
    }
}

}  // namespace

uint32_t ActionClass(uint32_t action)
{
    return action == kActionPermit || action == kActionRatelimit ? action : kActionDeny;
}

bool FlattenList(const ACLList& list, PlainList& out, std::string* error)
{
    out = PlainList();
    ACLList copy;
    if (!copy.CopyFrom(list)) {
        if (error) *error = "out of memory";
        return false;
    }
    // Clearing every sublist counter first lets TagSublist tell untagged entries (zero) from ones
    // already given a line.
    for (auto& s : copy.mSublists)
        for (ACLEntry* e = s->mHead; e; e = e->mNext) e->mCounters[0] = 0;
    uint32_t line = 0;
    std::set<const ACLList*> seen;
    for (ACLEntry* e = copy.mHead; e; e = e->mNext) {
        e->mCounters[0] = ++line;
        if (e->mSublistRef) TagSublist(copy, copy.FindSublist(e->mSublistID, false), line, seen);
    }
    out.lineCount = line;
    if (!copy.ExpandSublists() || !copy.ExpandNetworks() || !copy.ExpandServices() || !copy.ApplyExcepts()) {
        if (error) *error = "the list's objects could not be expanded (out of memory)";
        return false;
    }
    out.statefulRule = SIZE_MAX;
    for (ACLEntry* e = copy.mHead; e; e = e->mNext) {
        if (e->mAction == kActionExcept) continue;   // an except with nothing before it
        PlainRule r;
        r.entry = *e;
        r.entry.mNext = r.entry.mPrev = nullptr;
        r.line = uint32_t(e->mCounters[0]);
        if ((e->mReflect || e->mEvaluate) && out.statefulRule == SIZE_MAX) {
            out.statefulRule = out.rules.size();
            out.statefulLine = r.line;
        }
        out.rules.push_back(r);
    }
    if (out.statefulRule == SIZE_MAX) out.statefulRule = out.rules.size();
    return true;
}
