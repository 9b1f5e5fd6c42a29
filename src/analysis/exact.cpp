#include "analysis/exact.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "analysis/boxes.h"
#include "analysis/packetspace.h"
#include "analysis/regions.h"

using namespace packetspace;

namespace {

bdd Minus(const bdd& a, const bdd& b)
{
    return a & bdd_not(b);
}

std::string LineList(const std::vector<uint32_t>& lines)
{
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? ", " : "") + std::to_string(lines[i]);
    return s;
}

// The line ranges of the rules: rules of one line are consecutive.
std::map<uint32_t, std::pair<size_t, size_t>> LineRanges(const PlainList& plain, size_t count)
{
    std::map<uint32_t, std::pair<size_t, size_t>> ranges;
    for (size_t i = 0; i < count; ++i) {
        auto [it, fresh] = ranges.try_emplace(plain.rules[i].line, i, i + 1);
        if (!fresh) it->second.second = i + 1;
    }
    return ranges;
}

// The match sets of a flattened list, made when first asked for.
struct MatchSets {
    PlainList plain;
    std::vector<bdd> sets;
    std::vector<char> made;

    const bdd& Match(size_t i)
    {
        if (made.empty()) {
            sets.resize(plain.rules.size());
            made.assign(plain.rules.size(), 0);
        }
        if (!made[i]) {
            sets[i] = EntrySet(plain.rules[i].entry);
            made[i] = 1;
        }
        return sets[i];
    }
};

// A few packets inside a rule: its lowest and highest corners and random points.
std::vector<Packet> Candidates(const ACLEntry& e, std::mt19937& rng)
{
    static const uint8_t kProtocols[] = {kProtoTCP, kProtoUDP, kProtoICMP, 47};
    std::vector<Packet> out;
    for (int k = 0; k < 8; ++k) {
        Packet p;
        p.protocol = e.mProtocol ? e.mProtocol : kProtocols[k % 4];
        auto address = [&](std::array<uint8_t, 16>& a, const uint8_t* block, int prefix) {
            std::copy(block, block + 16, a.begin());
            // Inside IPv6 "any", mostly IPv4 addresses: that is where the other rules are.
            const int from = prefix == 0 && k % 4 != 3 ? 96 : prefix;
            for (int bit = from; bit < 128; ++bit) {
                const bool one = k == 0 ? false : k == 1 ? true : (rng() & 1);
                if (one) a[bit / 8] |= uint8_t(0x80 >> (bit % 8));
            }
        };
        address(p.source, e.mSourceAddress, e.mSourceCIDR);
        address(p.target, e.mTargetAddress, e.mTargetCIDR);
        auto port = [&](uint32_t low, uint32_t high) {
            if (low > high) return uint16_t(0);
            return uint16_t(k == 0 ? low : k == 1 ? high : low + rng() % (high - low + 1));
        };
        p.sourcePort = port(e.mSourcePort1, std::min<uint32_t>(e.mSourcePort2, 65535));
        p.targetPort = port(e.mTargetPort1, std::min<uint32_t>(e.mTargetPort2, 65535));
        p.icmpType = uint8_t(e.mICMPType != kICMPSplat ? e.mICMPType : rng() % 256);
        p.icmpCode = uint8_t(e.mICMPType != kICMPSplat && e.mICMPCode != kICMPSplat ? e.mICMPCode : rng() % 256);
        p.established = e.mTCPEstablished || (rng() & 1);
        CanonicalPacket(p);
        if (EntryMatches(e, p)) out.push_back(p);
    }
    return out;
}

// The union of sets, paired off in a balanced tree: each operand takes part in log n unions
// instead of one growing union meeting every operand.
bdd UnionOf(std::vector<bdd> sets)
{
    if (sets.empty()) return bddfalse;
    while (sets.size() > 1) {
        size_t out = 0;
        for (size_t k = 0; k + 1 < sets.size(); k += 2) sets[out++] = sets[k] | sets[k + 1];
        if (sets.size() % 2) sets[out++] = sets.back();
        sets.resize(out);
        CheckSpace();
    }
    return sets.front();
}

// Rule i's fate, worked out within its own packets: the earlier rules that take them, in order,
// give exactly who decides what. Returns the packets no earlier rule takes.
bdd LocalReach(MatchSets& s, size_t i, std::vector<size_t>* deciders)
{
    const ACLEntry& e = s.plain.rules[i].entry;
    bdd uncovered = s.Match(i);
    if (!deciders) {
        // Only what is left matters: the earlier rules' share of rule i, united once.
        std::vector<bdd> parts;
        for (size_t j = 0; j < i; ++j) {
            if (!s.plain.rules[j].entry.Intersects(e)) continue;
            bdd part = s.Match(j) & uncovered;
            if (part != bddfalse) parts.push_back(std::move(part));
        }
        CheckSpace();
        return parts.empty() ? uncovered : Minus(uncovered, UnionOf(std::move(parts)));
    }
    for (size_t j = 0; j < i && uncovered != bddfalse; ++j) {
        if (!s.plain.rules[j].entry.Intersects(e)) continue;
        const bdd& m = s.Match(j);
        if ((uncovered & m) == bddfalse) continue;
        deciders->push_back(j);
        uncovered = Minus(uncovered, m);
        CheckSpace();
    }
    return uncovered;
}

// Past this much work a walk over one rule's boxes gives way to the diagrams.
constexpr size_t kWalkBudget = size_t(32) << 20;

// The rules of the exact part as boxes, for the questions about one rule's packets.
struct RuleBoxes {
    const PlainList& plain;
    regions::ItemList items;

    std::vector<boxes::Box> hulls;   // per rule, the smallest box holding its boxes

    RuleBoxes(const PlainList& p, regions::KeyTable& keys) : plain(p), items(regions::MakeItems(p, keys))
    {
        hulls.resize(items.byRule.size());
        for (size_t r = 0; r < hulls.size(); ++r) {
            const auto& mine = items.byRule[r];
            if (mine.empty()) continue;
            boxes::Box& h = hulls[r];
            h = items.items[mine.front()].box;
            for (uint32_t c : mine)
                for (int f = 0; f < boxes::kFields; ++f) {
                    h.lo[f] = std::min(h.lo[f], items.items[c].box.lo[f]);
                    h.hi[f] = std::max(h.hi[f], items.items[c].box.hi[f]);
                }
        }
    }

    bool Empty(size_t i) const { return items.byRule[i].empty(); }
    std::vector<boxes::Box> BoxesOf(size_t i) const
    {
        std::vector<boxes::Box> out;
        for (uint32_t c : items.byRule[i]) out.push_back(items.items[c].box);
        return out;
    }
    // The items of earlier rules that meet rule i, in order.
    regions::Cands Earlier(size_t i) const
    {
        regions::Cands out;
        if (Empty(i)) return out;
        const std::vector<boxes::Box> mine = BoxesOf(i);
        for (size_t j = 0; j < i; ++j) {
            if (Empty(j) || !boxes::Meet(hulls[j], hulls[i])) continue;
            for (uint32_t c : items.byRule[j])
                if (std::any_of(mine.begin(), mine.end(), [&](const boxes::Box& b) { return boxes::Meet(items.items[c].box, b); }))
                    out.push_back(c);
        }
        return out;
    }
};

enum class Fate { Reached, Covered, TooLarge };

// Whether the candidates together hold every packet of rule i; when not, a packet of rule i none
// of them holds.
Fate UncoveredPacket(const RuleBoxes& rb, size_t i, regions::Cands cover, Packet* witness)
{
    regions::Walk w;
    w.lists = {&rb.items};
    w.ordered = false;
    w.budget = kWalkBudget;
    w.leaf = [&](const boxes::Box& b, const size_t* decided) {
        if (decided[0] != regions::kDefault) return true;
        if (witness) *witness = boxes::Corner(b);
        return false;
    };
    const std::vector<regions::Cands> start{std::move(cover)};
    switch (regions::Run(w, rb.BoxesOf(i), &start)) {
    case regions::WalkEnd::Done:
        return Fate::Covered;
    case regions::WalkEnd::Stopped:
        return Fate::Reached;
    case regions::WalkEnd::OverBudget:
        break;
    }
    return Fate::TooLarge;
}

// The earlier rules that decide some packet of rule i, in order; false when the walk grew too large.
bool Deciders(const RuleBoxes& rb, size_t i, const regions::Cands& earlier, std::vector<size_t>& out)
{
    std::vector<char> known(rb.items.byRule.size(), 0);
    regions::Walk w;
    w.lists = {&rb.items};
    w.budget = kWalkBudget;
    w.leaf = [&](const boxes::Box&, const size_t* decided) {
        if (decided[0] != regions::kDefault) known[rb.items.items[decided[0]].rule] = 1;
        return true;
    };
    // Whatever decides a box is one of its candidates: known ones need no second look.
    w.skip = [&](const boxes::Box&, const regions::CandSpan* c) {
        return std::all_of(c[0].begin(), c[0].end(), [&](uint32_t k) { return known[rb.items.items[k].rule] != 0; });
    };
    const std::vector<regions::Cands> start{earlier};
    if (regions::Run(w, rb.BoxesOf(i), &start) != regions::WalkEnd::Done) return false;
    out.clear();
    for (size_t j = 0; j < known.size(); ++j)
        if (known[j]) out.push_back(j);
    return true;
}

// log2 of the number of packets two boxes share (minus infinity when none).
double LogShare(const boxes::Box& a, const boxes::Box& b)
{
    double v = 0;
    for (int f = 0; f < boxes::kFields; ++f) {
        const boxes::u128 lo = std::max(a.lo[f], b.lo[f]), hi = std::min(a.hi[f], b.hi[f]);
        if (lo > hi) return -std::numeric_limits<double>::infinity();
        v += std::log2(double(hi - lo) + 1.0);
    }
    return v;
}

// `earlierOf[i - first]`: the earlier items meeting rule i of the line.
void AnalyzeBlocked(MatchSets& s, const RuleBoxes& rb, const std::map<uint32_t, std::pair<size_t, size_t>>& ranges,
                    const std::vector<regions::Cands>& earlierOf, LineResult& r)
{
    const auto [first, last] = ranges.at(r.line);
    std::set<uint32_t> deciding, other;
    std::map<uint32_t, double> share;
    std::vector<size_t> rules;
    std::vector<regions::Cands> earlier;
    for (size_t i = first; i < last; ++i) {
        if (rb.Empty(i)) continue;
        rules.push_back(i);
        earlier.push_back(earlierOf[i - first]);
        std::vector<size_t> deciders;
        if (!Deciders(rb, i, earlier.back(), deciders)) LocalReach(s, i, &deciders);
        const uint32_t action = ActionClass(s.plain.rules[i].entry.mAction);
        const std::vector<boxes::Box> mine = rb.BoxesOf(i);
        for (size_t j : deciders) {
            const uint32_t l = s.plain.rules[j].line;
            deciding.insert(l);
            if (ActionClass(s.plain.rules[j].entry.mAction) != action) other.insert(l);
            double& w = share.try_emplace(l, -std::numeric_limits<double>::infinity()).first->second;
            for (uint32_t c : rb.items.byRule[j])
                for (const boxes::Box& b : mine) w = std::max(w, LogShare(rb.items.items[c].box, b));
        }
    }
    auto covers = [&](const std::vector<uint32_t>& lines) {
        const std::set<uint32_t> set(lines.begin(), lines.end());
        for (size_t k = 0; k < rules.size(); ++k) {
            regions::Cands cover;
            for (uint32_t c : earlier[k])
                if (set.count(s.plain.rules[rb.items.items[c].rule].line)) cover.push_back(c);
            if (UncoveredPacket(rb, rules[k], std::move(cover), nullptr) != Fate::Covered) return false;
        }
        return true;
    };
    // A small cover: the fewest lines, taken by the share of its packets they decide, that hold
    // them all (the deciding lines together always do) ...
    std::vector<std::pair<double, uint32_t>> shares;
    for (uint32_t l : deciding) shares.emplace_back(-share[l], l);
    std::sort(shares.begin(), shares.end());
    std::vector<uint32_t> byShare;
    for (const auto& [negative, l] : shares) byShare.push_back(l);
    size_t low = 1, high = byShare.size();
    if (high > 1 && covers({byShare.front()})) high = 1;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (covers(std::vector<uint32_t>(byShare.begin(), byShare.begin() + std::ptrdiff_t(mid))))
            high = mid;
        else
            low = mid + 1;
    }
    byShare.resize(high);
    // ... then without the lines the others already cover, same-action lines first.
    std::set<uint32_t> kept(byShare.begin(), byShare.end());
    if (kept.size() > 1 && kept.size() <= 64) {
        std::vector<uint32_t> order;
        for (uint32_t l : kept) if (!other.count(l)) order.push_back(l);
        for (uint32_t l : kept) if (other.count(l)) order.push_back(l);
        std::vector<uint32_t> keptBefore;
        for (size_t p = 0; p < order.size(); ++p) {
            std::vector<uint32_t> rest = keptBefore;
            rest.insert(rest.end(), order.begin() + std::ptrdiff_t(p + 1), order.end());
            if (covers(rest))
                kept.erase(order[p]);
            else
                keptBefore.push_back(order[p]);
        }
    }
    r.blockers.assign(kept.begin(), kept.end());
    r.otherAction.assign(other.begin(), other.end());
    r.conflict = !other.empty();
}

}  // namespace

ExactAnalysis AnalyzeExact(const ACLList& list)
{
    ExactAnalysis out;
    auto lock = SpaceLock();
    try {
        MatchSets s;
        if (!FlattenList(list, s.plain, &out.error)) return out;
        PacketTracer tracer;
        tracer.Build(s.plain);
        regions::KeyTable keys;
        const RuleBoxes rb(s.plain, keys);
        std::mt19937 rng(1);
        const size_t n = s.plain.statefulRule;
        const auto ranges = LineRanges(s.plain, n);
        const uint32_t stateful = s.plain.statefulLine;
        for (uint32_t line = 1; line <= s.plain.lineCount; ++line) {
            LineResult r;
            r.line = line;
            auto it = ranges.find(line);
            if (stateful && line > stateful) {
                r.state = LineState::Beyond;
            } else if (line == stateful) {
                r.state = LineState::Stateful;
            } else if (it == ranges.end()) {
                r.state = LineState::Empty;
            } else {
                // A packet found by trying is checked by first match; only when none turns up
                // do the boxes (or, past their budget, the diagrams) decide.
                for (size_t i = it->second.first; i < it->second.second && !r.witness; ++i)
                    for (const Packet& p : Candidates(s.plain.rules[i].entry, rng))
                        if (tracer.RuleIndex(p) == i) {
                            r.witness = p;
                            break;
                        }
                bool any = r.witness.has_value();
                std::vector<regions::Cands> earlierOf;
                for (size_t i = it->second.first; i < it->second.second && !r.witness; ++i) {
                    earlierOf.push_back(rb.Empty(i) ? regions::Cands() : rb.Earlier(i));
                    if (rb.Empty(i)) continue;
                    any = true;
                    Packet p;
                    const Fate fate = UncoveredPacket(rb, i, earlierOf.back(), &p);
                    if (fate == Fate::Reached) {
                        r.witness = p;
                    } else if (fate == Fate::TooLarge) {
                        const bdd left = LocalReach(s, i, nullptr);
                        if (left != bddfalse) r.witness = AnyPacket(left);
                    }
                }
                if (r.witness) {
                    r.state = LineState::Reached;
                } else if (!any) {
                    r.state = LineState::Empty;
                } else {
                    r.state = LineState::Blocked;
                    AnalyzeBlocked(s, rb, ranges, earlierOf, r);
                }
            }
            out.lines.push_back(std::move(r));
        }
    } catch (const SpaceExhausted& e) {
        out.lines.clear();
        out.error = e.what();
    }
    return out;
}

std::string FindingText(const LineResult& r)
{
    // A wide line behind many narrow ones: the first few of those name the conflict well enough.
    constexpr size_t kNamedOthers = 8;
    switch (r.state) {
    case LineState::Reached:
    case LineState::Beyond:
        return std::string();
    case LineState::Empty:
        return "useless: matches no packet";
    case LineState::Stateful:
        return "stateful: its packets depend on traffic; the lines after it are not analysed exactly";
    case LineState::Blocked:
        break;
    }
    std::string s = r.conflict ? "conflict: " : "useless: ";
    if (r.blockers.size() == 1)
        s += "line " + LineList(r.blockers) + " takes all its packets";
    else
        s += "lines " + LineList(r.blockers) + " together take all its packets";
    if (r.conflict && r.otherAction == r.blockers)
        s += " with another action";
    else if (r.conflict && r.otherAction.size() > kNamedOthers)
        s += "; lines " + LineList({r.otherAction.begin(), r.otherAction.begin() + kNamedOthers}) + " and " +
             std::to_string(r.otherAction.size() - kNamedOthers) + " more give some of them another action";
    else if (r.conflict)
        s += r.otherAction.size() == 1 ? "; line " + LineList(r.otherAction) + " gives some of them another action"
                                       : "; lines " + LineList(r.otherAction) + " give some of them another action";
    return s;
}
