#pragma once
// Simplification: rewrites an access list in place into a shorter list that gives every packet
// the same action. Entries that can never match or whose effect a later entry already has are
// deleted, pairs that differ in one field are folded, and entries move up where no packet's fate
// changes, so that more of them meet and fold.

#include <cstddef>

#include "algorithms/callbacks.h"

class ACLEntry;
class ACLList;

// Simplifies the list. Entries that stand for objects (references), evaluate and reflect entries,
// except entries and the entries they qualify are never moved, merged or deleted, and no entry
// crosses them. Returns true when it ran to the end, false when the progress asked to stop or
// memory ran out (what was done so far stays, in front of the untouched rest). A cpError thrown by
// the progress leaves the entries in the list and propagates. However it ends, the temporary deny
// that stands for the list's end is gone, with the entries it had come to shadow (they can never
// match).
bool Simplify(ACLList& list, SimplifyProgress* progress = nullptr);

// The same with a plain function and its context.
using SimplifyCallback = bool (*)(void* context, size_t removed, size_t count);
bool Simplify(ACLList& list, SimplifyCallback callback, void* context);

// Widens p so that it matches exactly the packets of p or e, when the two differ in one field only
// (port ranges that touch, sibling address blocks, or the established flag) and agree on
// everything else, action and device options included. False (and p unchanged) otherwise.
bool TryAbsorb(ACLEntry& p, const ACLEntry& e);

// Whether simplification keeps the entry in place as a segment boundary.
bool IsSimplifyBarrier(const ACLEntry& entry);
