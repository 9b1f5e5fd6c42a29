#pragma once
// The decision on one packet as `ovexctl trace` and the window's Test Packet both report it: the
// deciding line (or the default), its text, and whether it depends on traffic because the packet
// passed a reflect or evaluate entry first.

#include <string>

#include "analysis/exact.h"
#include "model/acllist.h"

struct PacketDecision {
    uint32_t line = 0;              // 0: no line matches, the default at the end decides
    uint32_t action = kActionDeny;  // action class of the deciding line
    bool dependsOnTraffic = false;  // a reflect or evaluate entry comes first (or decides)
    bool statefulLine = false;      // the deciding line is itself a reflect or evaluate entry
    std::string lineText;           // the deciding line as the list describes it
};

PacketDecision DecidePacket(const ACLList& list, const PacketTracer& tracer, const Packet& packet);

// One line of `ovexctl trace`, without its line end: "default: Deny (no line matches)" or
// "LINE: TEXT" with the traffic note.
std::string DecisionLine(const PacketDecision& decision);

// The decision as a sentence for a person: "Line 4 decides: Permit", or why it does not alone.
std::string DecisionSentence(const PacketDecision& decision);
