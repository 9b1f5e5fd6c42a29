// The difference of two lists and the check of a merge: exact over every packet, worked out on
// boxes cut along the rules' boundaries, with the diagrams as the fallback when the boxes grow
// past their budget.
#include "analysis/exact.h"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_map>
#include <functional>
#include <map>

#include "analysis/exactpaths.h"
#include "analysis/packetspace.h"
#include "analysis/regions.h"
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
    bdd logged = bddfalse;           // decided by a rule that logs (when logging counts)
    bdd endDefault = bddfalse;       // decided by the default at the end
    bdd undetermined = bddfalse;     // reaching the stateful entry

    size_t ExactCount() const { return plain.statefulRule; }

    void Build(bool withLog)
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
                if (withLog && plain.rules[i].entry.mLog) logged |= reach.back();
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

}  // namespace

namespace {

void AddNotes(const PlainList& plain, const char* which, DiffResult& d)
{
    if (plain.statefulLine)
        d.notes.push_back(std::string(which) + " line " + std::to_string(plain.statefulLine) +
                          " is a reflect or evaluate entry: packets that reach it are not compared");
}

// A region for the deciding rules of A and B (null: the default), one example packet in it, and
// whether each side logs it.
DiffRegion MakeRegion(const PlainRule* ra, const PlainRule* rb, const Packet& example, bool logA, bool logB)
{
    DiffRegion r;
    r.logA = logA;
    r.logB = logB;
    r.lineA = ra ? ra->line : 0;
    r.actionA = ra ? ActionClass(ra->entry.mAction) : kActionDeny;
    r.lineB = rb ? rb->line : 0;
    r.actionB = rb ? ActionClass(rb->entry.mAction) : kActionDeny;
    std::unique_ptr<ACLEntry> both;
    if (ra && rb) both = ra->entry.Intersection(rb->entry);
    r.text = both ? RuleLikeText(*both) : RuleLikeText(ra ? ra->entry : rb ? rb->entry : ACLEntry());
    r.example = example;
    return r;
}

// Regions where A and B give different actions, or where B's logging is not `expectedLog`
// (when logging counts), within `within`.
void DiffCore(const ListSets& a, const ListSets& b, const bdd& within, const bdd& expectedLog, bool withLog,
              DiffResult& d)
{
    const bdd both = Minus(Minus(within, a.undetermined), b.undetermined);
    bdd differ = bddfalse;
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t k = 0; k < 3; ++k)
            if (c != k) differ |= a.byAction[c] & b.byAction[k];
    if (withLog) differ |= Minus(b.logged, expectedLog) | Minus(expectedLog, b.logged);
    differ &= both;
    CheckSpace();
    if (differ == bddfalse) return;
    const size_t na = a.ExactCount(), nb = b.ExactCount();
    for (size_t i = 0; i <= na; ++i) {
        bdd rest = (i < na ? a.reach[i] : a.endDefault) & differ;
        if (rest == bddfalse) continue;
        const PlainRule* ra = i < na ? &a.plain.rules[i] : nullptr;
        auto add = [&](const PlainRule* rb, const bdd& region) {
            ++d.totalRegions;
            if (d.regions.size() >= kMaxDiffRegions) return;
            const Packet example = AnyPacket(region);
            const bool logA = withLog && (PacketSet(example) & expectedLog) != bddfalse;
            d.regions.push_back(MakeRegion(ra, rb, example, logA, withLog && rb && rb->entry.mLog));
        };
        for (size_t j = 0; j < nb && rest != bddfalse; ++j) {
            const PlainRule& rb = b.plain.rules[j];
            if (ra && !ra->entry.Intersects(rb.entry)) continue;
            const bdd region = rest & b.match[j];
            if (region == bddfalse) continue;
            add(&rb, region);
            rest = Minus(rest, b.match[j]);
        }
        if (rest != bddfalse) add(nullptr, rest);
        CheckSpace();
    }
}

// Whether no pair of deciders of a box (one of list A's candidates or its default, one of B's)
// can be `fresh`. The candidates are lined up by box: a packet decided by a candidate both lists
// have is decided in the other list by that one or by a candidate only the other list has; a
// packet decided by a candidate only one list has, by anything of the other list from there on
// or by one only it has. Long candidate lists are not judged (false).
bool AllPairsKnown(regions::CandSpan a, const regions::ItemList& la, regions::CandSpan b, const regions::ItemList& lb,
                   const boxes::Box& box, const std::function<bool(size_t, size_t)>& fresh)
{
    constexpr size_t kLongest = 24;
    if (a.size() > kLongest || b.size() > kLongest) return false;
    struct Step { size_t a, b; };   // kDefault where the list has no candidate of this box
    std::vector<Step> steps;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && la.items[a[i]].shape == lb.items[b[j]].shape) {
            steps.push_back({a[i++], b[j++]});
        } else if (i < a.size() && std::none_of(b.begin() + std::ptrdiff_t(j), b.end(), [&](uint32_t y) {
                       return lb.items[y].shape == la.items[a[i]].shape;
                   })) {
            steps.push_back({a[i++], regions::kDefault});
        } else if (j < b.size()) {
            steps.push_back({regions::kDefault, b[j++]});
        } else {
            steps.push_back({a[i++], regions::kDefault});
        }
    }
    const bool coveredA = !a.empty() && regions::Contains(la.items[a.back()].box, box);
    const bool coveredB = !b.empty() && regions::Contains(lb.items[b.back()].box, box);
    std::vector<size_t> onlyA, onlyB;
    for (const Step& s : steps) {
        if (s.b == regions::kDefault) onlyA.push_back(s.a);
        if (s.a == regions::kDefault) onlyB.push_back(s.b);
    }
    for (size_t k = 0; k < steps.size(); ++k) {
        const Step& s = steps[k];
        if (s.a != regions::kDefault && s.b != regions::kDefault) {
            if (fresh(s.a, s.b)) return false;
            for (size_t y : onlyB) if (fresh(s.a, y)) return false;
            for (size_t x : onlyA) if (fresh(x, s.b)) return false;
            continue;
        }
        const bool inA = s.a != regions::kDefault;
        const size_t mine = inA ? s.a : s.b;
        for (size_t other : inA ? onlyB : onlyA)
            if (inA ? fresh(mine, other) : fresh(other, mine)) return false;
        for (size_t m = k + 1; m < steps.size(); ++m) {
            const size_t other = inA ? steps[m].b : steps[m].a;
            if (other != regions::kDefault && (inA ? fresh(mine, other) : fresh(other, mine))) return false;
        }
        if (inA ? (!coveredB && fresh(mine, regions::kDefault)) : (!coveredA && fresh(regions::kDefault, mine)))
            return false;
    }
    return true;
}

// Work the boxes may do before a difference goes to the diagrams.
constexpr size_t kDiffBudget = size_t(1) << 28;

// The outcomes a merge of outcomes from X and Z may be expected to give: the class both give,
// logged when either logs.
uint8_t ExpectedOutcomes(uint8_t x, uint8_t z)
{
    using namespace regions;
    constexpr uint8_t kClasses = kPermit | kRatelimit | kDeny;
    const uint8_t xu = x & kClasses, zu = z & kClasses, xl = LoggedOf(x), zl = LoggedOf(z);
    const uint8_t plain = xu & zu, logged = uint8_t((xl & ClassesOf(z)) | (zl & ClassesOf(x)));
    return uint8_t(plain | logged << kLoggedShift);
}

// The difference on boxes: packets X and Y treat differently and, when `z` is given, X and Z
// treat alike (the merge check). False when the boxes grew past their budget.
bool BoxDiff(const PlainList& x, const PlainList& y, const PlainList* z, bool withLog, DiffResult& d)
{
    using namespace regions;
    using boxes::Box;
    KeyTable keys;
    const ItemList ix = MakeItems(x, keys, withLog), iy = MakeItems(y, keys, withLog);
    const ItemList iz = z ? MakeItems(*z, keys, withLog) : ItemList();
    Walk w;
    w.lists = {&ix, &iy};
    if (z) w.lists.push_back(&iz);
    w.budget = kDiffBudget;
    // Items whose key the lists hold a different number of times: where they part.
    {
        std::unordered_map<uint32_t, std::array<uint32_t, 3>> counts;
        for (size_t k = 0; k < w.lists.size(); ++k)
            for (const Item& it : w.lists[k]->items) ++counts[it.key][k];
        w.focus.resize(w.lists.size());
        for (size_t k = 0; k < w.lists.size(); ++k) {
            const std::vector<Item>& items = w.lists[k]->items;
            w.focus[k].resize(items.size());
            for (size_t i = 0; i < items.size(); ++i) {
                const auto& c = counts[items[i].key];
                bool differs = false;
                for (size_t m = 0; m < w.lists.size(); ++m) differs = differs || c[m] != c[k];
                w.focus[k][i] = differs;
            }
        }
    }
    auto sameKeys = [&](CandSpan a, const ItemList& la, CandSpan b, const ItemList& lb) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (la.items[a[k]].key != lb.items[b[k]].key) return false;
        return true;
    };
    // The outcomes a list may give in a box (without the undetermined ones).
    auto outcomes = [&](const Box& box, CandSpan c, const ItemList& l) {
        uint8_t m = 0;
        for (uint32_t k : c) m |= l.items[k].outcome;
        if (c.empty() || !Contains(l.items[c.back()].box, box)) m |= kDeny;
        return uint8_t(m & ~kUndetermined);
    };
    std::map<std::pair<size_t, size_t>, DiffRegion> found;
    auto outcome = [](const ItemList& l, size_t item) { return item == kDefault ? uint8_t(kDeny) : l.items[item].outcome; };
    auto rule = [](const ItemList& l, size_t item) { return item == kDefault ? SIZE_MAX : size_t(l.items[item].rule); };
    // Whether a pair of deciders could still add a region: different outcomes, not found yet.
    auto fresh = [&](size_t a, size_t b) {
        const uint8_t oa = outcome(ix, a), ob = outcome(iy, b);
        return oa != ob && oa != kUndetermined && ob != kUndetermined && !found.count({rule(ix, a), rule(iy, b)});
    };
    auto anyLogged = [](CandSpan c, const ItemList& l) {
        return std::any_of(c.begin(), c.end(), [&](uint32_t k) { return LoggedOf(l.items[k].outcome) != 0; });
    };
    w.skip = [&](const Box& box, const CandSpan* c) {
        // Alike candidates decide alike; in a merge check, unless the third list adds a log.
        if (sameKeys(c[0], ix, c[1], iy) && !(z && anyLogged(c[2], iz))) return true;
        if (z && sameKeys(c[2], iz, c[1], iy) && !anyLogged(c[0], ix)) return true;
        uint8_t mx = outcomes(box, c[0], ix);
        const uint8_t my = outcomes(box, c[1], iy);
        if (z) mx = ExpectedOutcomes(mx, outcomes(box, c[2], iz));
        if (!mx || !my || (mx == my && std::has_single_bit(mx))) return true;
        // The pairs of deciders judge X against Y alone: where Z may add a log, Y may differ
        // from what is expected while it decides as X does.
        if (z && anyLogged(c[2], iz)) return false;
        return AllPairsKnown(c[0], ix, c[1], iy, box, fresh);
    };
    w.leaf = [&](const Box& box, const size_t* decided) {
        const uint8_t ox = outcome(ix, decided[0]), oy = outcome(iy, decided[1]);
        if (ox == kUndetermined || oy == kUndetermined) return true;
        uint8_t want = ox;
        if (z) {
            const uint8_t oz = outcome(iz, decided[2]);
            if (oz == kUndetermined || ClassesOf(oz) != ClassesOf(ox)) return true;
            want = ExpectedOutcomes(ox, oz);
        }
        if (oy == want) return true;
        const size_t rx = rule(ix, decided[0]), ry = rule(iy, decided[1]);
        if (!found.count({rx, ry}))
            found.emplace(std::pair{rx, ry},
                          MakeRegion(rx == SIZE_MAX ? nullptr : &x.rules[rx], ry == SIZE_MAX ? nullptr : &y.rules[ry],
                                     boxes::Corner(box), LoggedOf(want) != 0, LoggedOf(oy) != 0));
        return true;
    };
    if (Run(w, boxes::UniverseBoxes()) != WalkEnd::Done) return false;
    d.totalRegions = found.size();
    for (auto& [pair, region] : found) {
        if (d.regions.size() >= kMaxDiffRegions) break;
        d.regions.push_back(std::move(region));
    }
    return true;
}

// The difference worked out by the chosen path; `z` as in BoxDiff.
DiffResult Work(const ACLList& x, const ACLList& y, const ACLList* z, exactpaths::Path path, const DiffOptions& options)
{
    const bool withLog = !options.ignoreLog;
    DiffResult d;
    std::unique_lock<std::recursive_mutex> lock;   // taken before the sets' diagrams, freed after them
    ListSets sx, sy, sz;
    if (!FlattenList(x, sx.plain, &d.error) || !FlattenList(y, sy.plain, &d.error) ||
        (z && !FlattenList(*z, sz.plain, &d.error)))
        return d;
    AddNotes(sx.plain, "A", d);
    if (z) {
        AddNotes(sz.plain, "B", d);
        AddNotes(sy.plain, "The merged list's", d);
    } else {
        AddNotes(sy.plain, "B", d);
    }
    if (path != exactpaths::Path::Diagrams) {
        if (BoxDiff(sx.plain, sy.plain, z ? &sz.plain : nullptr, withLog, d)) return d;
        if (path == exactpaths::Path::Boxes) {
            d.error = "the lists are too large for the box comparison";
            return d;
        }
    }
    lock = SpaceLock();
    try {
        sx.Build(withLog);
        sy.Build(withLog);
        if (z) sz.Build(withLog);
        bdd agree = Universe();
        bdd expectedLog = sx.logged;
        if (z) {
            agree = bddfalse;
            for (uint32_t c = 0; c < 3; ++c) agree |= sx.byAction[c] & sz.byAction[c];
            expectedLog |= sz.logged;
        }
        DiffCore(sx, sy, agree, expectedLog, withLog, d);
    } catch (const SpaceExhausted& e) {
        d.regions.clear();
        d.totalRegions = 0;
        d.error = e.what();
    }
    return d;
}

}  // namespace

namespace exactpaths {

DiffResult Diff(const ACLList& a, const ACLList& b, Path path, const DiffOptions& options)
{
    return Work(a, b, nullptr, path, options);
}

DiffResult Merge(const ACLList& a, const ACLList& b, const ACLList& merged, Path path, const DiffOptions& options)
{
    return Work(a, merged, &b, path, options);
}

}  // namespace exactpaths

DiffResult DiffLists(const ACLList& a, const ACLList& b, const DiffOptions& options)
{
    return exactpaths::Diff(a, b, exactpaths::Path::Auto, options);
}

DiffResult CheckMerge(const ACLList& a, const ACLList& b, const ACLList& merged, const DiffOptions& options)
{
    return exactpaths::Merge(a, b, merged, exactpaths::Path::Auto, options);
}

namespace {

std::string Decider(uint32_t action, uint32_t line, bool log)
{
    return std::string(ActionText(action)) + (log ? " with log" : "") +
           (line ? " (line " + std::to_string(line) + ")" : " (default)");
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
        s += r.text + ": A " + Decider(r.actionA, r.lineA, r.logA) + ", B " + Decider(r.actionB, r.lineB, r.logB) +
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
        s += "&nbsp;&nbsp;<FONT COLOR=\"#FF0000\">List A: " + cpHtmlEscape(Decider(r.actionA, r.lineA, r.logA)) + "</FONT><BR>\n";
        s += "&nbsp;&nbsp;<FONT COLOR=\"#0000FF\">List B: " + cpHtmlEscape(Decider(r.actionB, r.lineB, r.logB)) + "</FONT><BR>\n";
        s += "&nbsp;&nbsp;Example: " + cpHtmlEscape(PacketText(r.example)) + "<BR>\n<BR>\n";
    }
    if (d.totalRegions > d.regions.size())
        s += "... and " + std::to_string(d.totalRegions - d.regions.size()) + " more regions<BR>\n";
    return s + "</BODY>\n</HTML>";
}
