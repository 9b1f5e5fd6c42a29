#pragma once
// Exact packet sets as unions of disjoint boxes (one interval per packet field), for the work
// where a rule's packets meet only a few other rules: there a box difference stays a handful of
// pieces, where a diagram of the same set copies one field's tree under every path of another.
// Callers fall back to the diagrams when the pieces grow past their cap.

#include <optional>
#include <vector>

#include "analysis/packet.h"
#include "model/aclentry.h"

namespace boxes {

using u128 = unsigned __int128;

// Fields: protocol, target, source, target port, source port, ICMP type, ICMP code, established.
constexpr int kFields = 8;

struct Box {
    u128 lo[kFields], hi[kFields];
};

// The canonical packets a plain entry matches, as disjoint boxes (none when it matches nothing).
std::vector<Box> EntryBoxes(const ACLEntry& e);

inline bool Meet(const Box& a, const Box& b)
{
    // The addresses tell boxes apart most often: they go first.
    for (int f : {1, 2, 3, 0, 4, 5, 6, 7})
        if (a.hi[f] < b.lo[f] || b.hi[f] < a.lo[f]) return false;
    return true;
}

// Every canonical packet, one box per protocol piece.
std::vector<Box> UniverseBoxes();

// Takes `cut` out of `pieces`; false when nothing of `pieces` was in `cut`. Sets `overflow` and
// stops when the pieces would pass `cap`.
bool Subtract(std::vector<Box>& pieces, const std::vector<Box>& cut, size_t cap, bool& overflow);

// The lowest packet of a box.
Packet Corner(const Box& b);

}  // namespace boxes
