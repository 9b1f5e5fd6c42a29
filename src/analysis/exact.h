#pragma once
// Exact meaning of access lists, on the packet-set engine: which lines some packet reaches first,
// which earlier lines take the packets of those no packet reaches, and which packets two lists
// treat differently. Everything here is exact over every packet (128-bit addresses, protocol,
// ports, ICMP and ICMPv6 type and code, established), after object references are expanded.
// Reflect and evaluate entries depend on traffic: the first one ends the exact part of a list.
//
// Thread safety: the engine's node table is shared by the process; the functions here serialise
// on its lock, so they may be called from any thread, one at a time in effect.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/flatten.h"
#include "analysis/packet.h"
#include "model/acllist.h"

enum class LineState {
    Reached,      // some packet is decided by this line; `witness` is one
    Blocked,      // every packet it matches is decided by earlier lines (`blockers`)
    Empty,        // it matches no packet at all (or its objects expand to nothing)
    Stateful,     // the first reflect or evaluate entry: the exact part ends here
    Beyond,       // after the stateful entry: not analysed
};

struct LineResult {
    uint32_t line = 0;                 // 1-based
    LineState state = LineState::Reached;
    bool conflict = false;             // Blocked, and some of its packets get another action
    std::vector<uint32_t> blockers;    // Blocked: a small set of earlier lines covering all its packets
    std::vector<uint32_t> otherAction; // the blockers whose action differs
    std::optional<Packet> witness;     // Reached: a packet this line decides
};

struct ExactAnalysis {
    std::vector<LineResult> lines;     // one per line of the list, in order
    std::string error;                 // not empty when the analysis could not be done
};

ExactAnalysis AnalyzeExact(const ACLList& list);

// The finding text of a line ("useless: lines 2, 5 together take all its packets"), empty for a
// reached or beyond line.
std::string FindingText(const LineResult& r);

// What counts as treating a packet differently: the action, and unless ignored, whether the
// packet is logged.
struct DiffOptions {
    bool ignoreLog = false;
};

// One region of packets two lists treat differently.
struct DiffRegion {
    std::string text;          // rule-like description of the packets both deciding lines match
    uint32_t actionA = 0;      // action class in A (kActionDeny for the default)
    uint32_t lineA = 0;        // deciding line in A, 0 for the default at the end of the list
    uint32_t actionB = 0;
    uint32_t lineB = 0;
    bool logA = false;         // A logs the example (in a merge check: A or B asks for its log)
    bool logB = false;
    Packet example;            // one packet of the region
};

struct DiffResult {
    std::vector<DiffRegion> regions;
    size_t totalRegions = 0;   // regions found; only the first kMaxDiffRegions are kept
    std::vector<std::string> notes;   // exact-part limits of either list
    std::string error;
    bool Equivalent() const { return error.empty() && totalRegions == 0; }
};

constexpr size_t kMaxDiffRegions = 1000;

DiffResult DiffLists(const ACLList& a, const ACLList& b, const DiffOptions& options = {});
// The check of a merge: packets that `a` and `b` give the same action but `merged` does not, or
// that `merged` logs other than `a` and `b` together ask (logged when either logs them).
// Regions name A's line as lineA and the merged list's line as lineB.
DiffResult CheckMerge(const ACLList& a, const ACLList& b, const ACLList& merged, const DiffOptions& options = {});

std::string DiffText(const DiffResult& d, const char* nameA, const char* nameB);
std::string DiffHtml(const DiffResult& d, const char* nameA, const char* nameB);

// Which line decides a packet; built once per list, then cheap per packet (no BDD work).
struct TraceResult {
    uint32_t line = 0;           // 0: no line matches, the default decides
    uint32_t action = kActionDeny;
    bool beyondExact = false;    // the packet reaches a reflect or evaluate entry first (at `line` or above)
};

class PacketTracer {
public:
    PacketTracer();
    ~PacketTracer();
    PacketTracer(const PacketTracer&) = delete;
    PacketTracer& operator=(const PacketTracer&) = delete;

    bool Build(const ACLList& list, std::string* error);
    bool Build(PlainList plain);
    TraceResult Trace(const Packet& p) const;
    // Index of the deciding rule among the flattened rules, SIZE_MAX when none matches.
    size_t RuleIndex(const Packet& p) const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};
