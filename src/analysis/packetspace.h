#pragma once
// The BDD layer of the exact analysis (BuDDy). Internal to src/analysis: BuDDy keeps one node
// table per process that is not thread-safe, so every use of a bdd value — creating, combining
// and destroying one — happens while SpaceLock() is held. Public classes of this folder hide their
// bdd values and take the lock in every operation and in their destructors.
//
// Variables, first to last: protocol (8), target address (128), target port (16), source address
// (128), source port (16), ICMP type (8), ICMP code (8), established (1); each number most
// significant bit first, so address prefixes and port ranges stay small diagrams. The target
// comes first: lists name few services and many clients, and a target-first order keeps the
// union of their rules near linear in size where a source-first order grows with the product.

#include <bdd.h>

#include <mutex>
#include <stdexcept>

#include "analysis/packet.h"
#include "model/aclentry.h"

namespace packetspace {

constexpr int kTargetVar = 0;
constexpr int kSourceVar = 128;
constexpr int kProtoVar = 256;
constexpr int kTargetPortVar = 264;
constexpr int kSourcePortVar = 280;
constexpr int kTypeVar = 296;
constexpr int kCodeVar = 304;
constexpr int kEstablishedVar = 312;
constexpr int kVarCount = 313;

// The node table ran out of its memory cap; the operation in progress is abandoned.
struct SpaceExhausted : std::runtime_error {
    SpaceExhausted() : std::runtime_error("the packet-set engine ran out of memory") {}
};

// The one lock of the node table; starts BuDDy on first use.
std::unique_lock<std::recursive_mutex> SpaceLock();
// Throws SpaceExhausted when BuDDy reported an error since the last call.
void CheckSpace();

// Every canonical packet (no ports outside TCP/UDP, no ICMP values outside ICMP, no
// established outside TCP).
const bdd& Universe();
// The packets a plain entry (no references, not an except) matches, within the universe.
bdd EntrySet(const ACLEntry& entry);
// The single packet as a set.
bdd PacketSet(const Packet& p);
// One packet of a non-empty set (free bits taken as zero).
Packet AnyPacket(const bdd& set);

}  // namespace packetspace
