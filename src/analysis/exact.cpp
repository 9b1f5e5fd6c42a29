#include "analysis/exact.h"

#include <algorithm>
#include <random>
#include <map>
#include <set>

#include "analysis/boxes.h"
#include "analysis/packetspace.h"
#include "model/acltext.h"
#include "support/cptext.h"

using namespace packetspace;

namespace {

bdd Minus(const bdd& a, const bdd& b)
{
    return a & bdd_not(b);
}

// The packet sets of one flattened list: what each rule matches and what reaches it first, the
// packets each action class gets, and what the exact part leaves undecided.
struct ListSets {
    PlainList plain;
    std::vector<bdd> match, reach;   // per rule of the exact part
    bdd byAction[3];                 // permit, rate-limit, deny (the default included)
    bdd endDefault = bddfalse;       // decided by the default at the end
    bdd undetermined = bddfalse;     // reaching the stateful entry

    size_t ExactCount() const { return plain.statefulRule; }

    void Build()
    {
        const size_t n = ExactCount();
        match.reserve(n);
        reach.reserve(n);
        for (bdd& b : byAction) b = bddfalse;
        bdd rest = Universe();
        for (size_t i = 0; i < n; ++i) {
            match.push_back(EntrySet(plain.rules[i].entry));
            reach.push_back(match.back() & rest);
            if (reach.back() != bddfalse) {
                rest = Minus(rest, match.back());
                bdd& cls = byAction[ActionClass(plain.rules[i].entry.mAction)];
                cls |= reach.back();
            }
            CheckSpace();
        }
        if (plain.statefulLine != 0) {
            undetermined = rest;
        } else {
            endDefault = rest;
            byAction[kActionDeny] |= rest;
        }
        CheckSpace();
    }
};

bool Load(const ACLList& list, ListSets& sets, std::string& error)
{
    if (!FlattenList(list, sets.plain, &error)) return false;
    sets.Build();
    return true;
}

std::string LineList(const std::vector<uint32_t>& lines)
{
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? ", " : "") + std::to_string(lines[i]);
    return s;
}

// The rule text without its action word.
std::string RuleLikeText(const ACLEntry& e)
{
    ACLEntry copy(e);
    copy.mLog = false;
    copy.mNotes[0] = 0;
    copy.mExpiration = 0;
    const std::string text = EntryText(copy);
    const size_t blank = text.find(' ');
    return blank == std::string::npos ? text : text.substr(blank + 1);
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

    const std::vector<boxes::Box>& Boxes(size_t i)
    {
        if (boxSets.empty()) boxSets.resize(plain.rules.size());
        if (!boxSets[i]) boxSets[i] = boxes::EntryBoxes(plain.rules[i].entry);
        return *boxSets[i];
    }
    bool Empty(size_t i) { return Boxes(i).empty(); }

    std::vector<std::optional<std::vector<boxes::Box>>> boxSets;
};

// Past this many pieces a rule's remainder goes to the diagrams.
constexpr size_t kMaxPieces = 65536;

// What of rule i no earlier rule takes, as boxes, and the earlier rules that take some of it, in
// order; nothing when the pieces grow past the cap.
std::optional<std::vector<boxes::Box>> LocalReachBoxes(MatchSets& s, size_t i, std::vector<size_t>* deciders)
{
    const ACLEntry& e = s.plain.rules[i].entry;
    std::vector<boxes::Box> pieces = s.Boxes(i);
    bool overflow = false;
    for (size_t j = 0; j < i && !pieces.empty(); ++j) {
        if (!s.plain.rules[j].entry.Intersects(e)) continue;
        if (boxes::Subtract(pieces, s.Boxes(j), kMaxPieces, overflow) && deciders) deciders->push_back(j);
        if (overflow) {
            if (deciders) deciders->clear();
            return std::nullopt;
        }
    }
    return pieces;
}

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

// The cover check on the diagrams, for covers whose boxes grow past the cap.
void MinimalCoverBdd(MatchSets& s, const std::map<uint32_t, std::pair<size_t, size_t>>& ranges,
                     const std::vector<size_t>& rules, const std::vector<uint32_t>& order, std::set<uint32_t>& kept)
{
    bdd all = bddfalse;
    for (size_t i : rules) all |= s.Match(i);
    std::map<uint32_t, bdd> sets;
    for (uint32_t l : kept) {
        bdd u = bddfalse;
        const auto [a, b] = ranges.at(l);
        for (size_t k = a; k < b; ++k) u |= s.Match(k);
        sets[l] = u;
    }
    std::vector<bdd> after(order.size() + 1, bddfalse);
    for (size_t p = order.size(); p-- > 0;) after[p] = after[p + 1] | sets[order[p]];
    bdd keptBefore = bddfalse;
    for (size_t p = 0; p < order.size(); ++p) {
        if (Minus(all, keptBefore | after[p + 1]) == bddfalse)
            kept.erase(order[p]);
        else
            keptBefore |= sets[order[p]];
    }
    CheckSpace();
}

void AnalyzeBlocked(MatchSets& s, const std::map<uint32_t, std::pair<size_t, size_t>>& ranges, LineResult& r)
{
    const auto [first, last] = ranges.at(r.line);
    std::set<uint32_t> deciding, other;
    std::vector<size_t> rules;
    for (size_t i = first; i < last; ++i) {
        if (s.Empty(i)) continue;
        rules.push_back(i);
        std::vector<size_t> deciders;
        if (!LocalReachBoxes(s, i, &deciders)) LocalReach(s, i, &deciders);
        const uint32_t action = ActionClass(s.plain.rules[i].entry.mAction);
        for (size_t j : deciders) {
            deciding.insert(s.plain.rules[j].line);
            if (ActionClass(s.plain.rules[j].entry.mAction) != action) other.insert(s.plain.rules[j].line);
        }
    }
    // A smaller cover: drop lines the others already cover, same-action lines first.
    std::vector<uint32_t> order;
    for (uint32_t l : deciding) if (!other.count(l)) order.push_back(l);
    for (uint32_t l : deciding) if (other.count(l)) order.push_back(l);
    std::set<uint32_t> kept = deciding;
    if (kept.size() > 1 && kept.size() <= 64) {
        // Line l goes when the lines kept before it and all lines after it still cover.
        std::vector<uint32_t> keptBefore;
        bool overflow = false;
        for (size_t p = 0; p < order.size() && !overflow; ++p) {
            std::vector<size_t> cover;
            auto add = [&](uint32_t l) {
                const auto [a, b] = ranges.at(l);
                for (size_t k = a; k < b; ++k) cover.push_back(k);
            };
            for (uint32_t l : keptBefore) add(l);
            for (size_t q = p + 1; q < order.size(); ++q) add(order[q]);
            bool covered = true;
            for (size_t i : rules) {
                if (overflow || !covered) break;
                std::vector<boxes::Box> pieces = s.Boxes(i);
                for (size_t k = 0; k < cover.size() && !pieces.empty() && !overflow; ++k)
                    if (s.plain.rules[cover[k]].entry.Intersects(s.plain.rules[i].entry))
                        boxes::Subtract(pieces, s.Boxes(cover[k]), kMaxPieces, overflow);
                covered = covered && pieces.empty();
            }
            if (overflow) break;
            if (covered)
                kept.erase(order[p]);
            else
                keptBefore.push_back(order[p]);
        }
        if (overflow) {
            kept = deciding;
            MinimalCoverBdd(s, ranges, rules, order, kept);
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
                // do the sets decide.
                for (size_t i = it->second.first; i < it->second.second && !r.witness; ++i)
                    for (const Packet& p : Candidates(s.plain.rules[i].entry, rng))
                        if (tracer.RuleIndex(p) == i) {
                            r.witness = p;
                            break;
                        }
                bool any = r.witness.has_value();
                for (size_t i = it->second.first; i < it->second.second && !r.witness; ++i) {
                    if (s.Empty(i)) continue;
                    any = true;
                    if (const auto pieces = LocalReachBoxes(s, i, nullptr)) {
                        if (!pieces->empty()) r.witness = boxes::Corner(pieces->front());
                        continue;
                    }
                    const bdd left = LocalReach(s, i, nullptr);
                    if (left != bddfalse) r.witness = AnyPacket(left);
                }
                if (r.witness) {
                    r.state = LineState::Reached;
                } else if (!any) {
                    r.state = LineState::Empty;
                } else {
                    r.state = LineState::Blocked;
                    AnalyzeBlocked(s, ranges, r);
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
    else if (r.conflict)
        s += r.otherAction.size() == 1 ? "; line " + LineList(r.otherAction) + " gives some of them another action"
                                       : "; lines " + LineList(r.otherAction) + " give some of them another action";
    return s;
}

namespace {

void AddNotes(const ListSets& s, const char* which, DiffResult& d)
{
    if (s.plain.statefulLine)
        d.notes.push_back(std::string(which) + " line " + std::to_string(s.plain.statefulLine) +
                          " is a reflect or evaluate entry: packets that reach it are not compared");
}

// Regions where A and B give different actions, within `within`.
void DiffCore(const ListSets& a, const ListSets& b, const bdd& within, DiffResult& d)
{
    const bdd both = Minus(Minus(within, a.undetermined), b.undetermined);
    bdd differ = bddfalse;
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t k = 0; k < 3; ++k)
            if (c != k) differ |= a.byAction[c] & b.byAction[k];
    differ &= both;
    CheckSpace();
    if (differ == bddfalse) return;
    const size_t na = a.ExactCount(), nb = b.ExactCount();
    for (size_t i = 0; i <= na; ++i) {
        bdd rest = (i < na ? a.reach[i] : a.endDefault) & differ;
        if (rest == bddfalse) continue;
        const ACLEntry* ea = i < na ? &a.plain.rules[i].entry : nullptr;
        auto add = [&](const ACLEntry* eb, uint32_t lineB, const bdd& region) {
            ++d.totalRegions;
            if (d.regions.size() >= kMaxDiffRegions) return;
            DiffRegion r;
            r.lineA = ea ? a.plain.rules[i].line : 0;
            r.actionA = ea ? ActionClass(ea->mAction) : kActionDeny;
            r.lineB = lineB;
            r.actionB = eb ? ActionClass(eb->mAction) : kActionDeny;
            std::unique_ptr<ACLEntry> both;
            if (ea && eb) both = ea->Intersection(*eb);
            r.text = both ? RuleLikeText(*both) : RuleLikeText(ea ? *ea : eb ? *eb : ACLEntry());
            r.example = AnyPacket(region);
            d.regions.push_back(std::move(r));
        };
        for (size_t j = 0; j < nb && rest != bddfalse; ++j) {
            const ACLEntry& eb = b.plain.rules[j].entry;
            if (ea && !ea->Intersects(eb)) continue;
            const bdd region = rest & b.match[j];
            if (region == bddfalse) continue;
            add(&eb, b.plain.rules[j].line, region);
            rest = Minus(rest, b.match[j]);
        }
        if (rest != bddfalse) add(nullptr, 0, rest);
        CheckSpace();
    }
}

}  // namespace

DiffResult DiffLists(const ACLList& a, const ACLList& b)
{
    DiffResult d;
    auto lock = SpaceLock();
    try {
        ListSets sa, sb;
        if (!Load(a, sa, d.error) || !Load(b, sb, d.error)) return d;
        AddNotes(sa, "A", d);
        AddNotes(sb, "B", d);
        DiffCore(sa, sb, Universe(), d);
    } catch (const SpaceExhausted& e) {
        d.regions.clear();
        d.error = e.what();
    }
    return d;
}

DiffResult CheckMerge(const ACLList& a, const ACLList& b, const ACLList& merged)
{
    DiffResult d;
    auto lock = SpaceLock();
    try {
        ListSets sa, sb, sm;
        if (!Load(a, sa, d.error) || !Load(b, sb, d.error) || !Load(merged, sm, d.error)) return d;
        AddNotes(sa, "A", d);
        AddNotes(sb, "B", d);
        AddNotes(sm, "The merged list's", d);
        bdd agree = bddfalse;
        for (uint32_t c = 0; c < 3; ++c) agree |= sa.byAction[c] & sb.byAction[c];
        DiffCore(sa, sm, agree, d);
    } catch (const SpaceExhausted& e) {
        d.regions.clear();
        d.error = e.what();
    }
    return d;
}

namespace {

std::string Decider(uint32_t action, uint32_t line)
{
    return std::string(ActionText(action)) + (line ? " (line " + std::to_string(line) + ")" : " (default)");
}

}  // namespace

std::string DiffText(const DiffResult& d, const char* nameA, const char* nameB)
{
    std::string s;
    for (const std::string& n : d.notes) s += "note: " + n + "\n";
    if (d.totalRegions == 0) return s + "The lists treat every packet the same way\n";
    s += "The lists differ in " + std::to_string(d.totalRegions) + (d.totalRegions == 1 ? " region" : " regions") +
         " (A is " + nameA + ", B is " + nameB + ")\n";
    for (const DiffRegion& r : d.regions)
        s += r.text + ": A " + Decider(r.actionA, r.lineA) + ", B " + Decider(r.actionB, r.lineB) +
             "; example: " + PacketText(r.example) + "\n";
    if (d.totalRegions > d.regions.size())
        s += "... and " + std::to_string(d.totalRegions - d.regions.size()) + " more regions\n";
    return s;
}

std::string DiffHtml(const DiffResult& d, const char* nameA, const char* nameB)
{
    std::string s = "<HTML>\n<HEAD>\n<TITLE>ACCESS LIST DIFFERENCE</TITLE>\n</HEAD>"
                    "<BODY BGCOLOR=FFFFFF TEXT=000000><FONT SIZE=+2>ACCESS LIST DIFFERENCE</FONT><BR>\n<BR>\n";
    s += "List A File is: " + cpHtmlEscape(nameA) + "<BR>\nList B File is: " + cpHtmlEscape(nameB) + "<BR>\n<BR>\n";
    for (const std::string& n : d.notes) s += "<FONT COLOR=\"#00aa11\">" + cpHtmlEscape(n) + "</FONT><BR>\n";
    if (d.totalRegions == 0) return s + "The lists treat every packet the same way<BR>\n</BODY>\n</HTML>";
    s += "<B>" + std::to_string(d.totalRegions) + (d.totalRegions == 1 ? " region" : " regions") +
         " treated differently</B><BR>\n<BR>\n";
    for (const DiffRegion& r : d.regions) {
        s += cpHtmlEscape(r.text) + "<BR>\n";
        s += "&nbsp;&nbsp;<FONT COLOR=\"#FF0000\">List A: " + cpHtmlEscape(Decider(r.actionA, r.lineA)) + "</FONT><BR>\n";
        s += "&nbsp;&nbsp;<FONT COLOR=\"#0000FF\">List B: " + cpHtmlEscape(Decider(r.actionB, r.lineB)) + "</FONT><BR>\n";
        s += "&nbsp;&nbsp;Example: " + cpHtmlEscape(PacketText(r.example)) + "<BR>\n<BR>\n";
    }
    if (d.totalRegions > d.regions.size())
        s += "... and " + std::to_string(d.totalRegions - d.regions.size()) + " more regions<BR>\n";
    return s + "</BODY>\n</HTML>";
}
