#include "analysis/regions.h"

#include <algorithm>
#include <cstring>

namespace regions {

using boxes::Box;
using boxes::kFields;
using boxes::u128;

uint8_t OutcomeOf(uint32_t actionClass, bool logged)
{
    const uint8_t c = actionClass == kActionPermit ? kPermit : actionClass == kActionRatelimit ? kRatelimit : kDeny;
    return logged ? uint8_t(c << kLoggedShift) : c;
}

uint32_t KeyTable::Key(const Box& b, uint8_t outcome)
{
    std::string bytes(sizeof(Box) + 1, '\0');
    std::memcpy(bytes.data(), &b, sizeof(Box));
    bytes.back() = char(outcome);
    return keys.try_emplace(std::move(bytes), uint32_t(keys.size())).first->second;
}

ItemList MakeItems(const PlainList& plain, KeyTable& keys, bool withLog)
{
    ItemList out;
    const size_t n = std::min(plain.statefulRule, plain.rules.size());
    out.byRule.resize(plain.rules.size());
    auto add = [&](const Box& b, uint32_t rule, uint8_t outcome) {
        Item it;
        it.box = b;
        it.rule = rule;
        it.outcome = outcome;
        it.key = keys.Key(b, outcome);
        it.shape = keys.Key(b, 0);
        out.byRule[rule].push_back(uint32_t(out.items.size()));
        out.items.push_back(it);
    };
    for (size_t r = 0; r < n; ++r) {
        const ACLEntry& e = plain.rules[r].entry;
        const uint8_t outcome = OutcomeOf(ActionClass(e.mAction), withLog && e.mLog);
        for (const Box& b : boxes::EntryBoxes(e)) add(b, uint32_t(r), outcome);
    }
    if (n < plain.rules.size())
        for (const Box& b : boxes::UniverseBoxes()) add(b, uint32_t(n), kUndetermined);
    return out;
}

bool Contains(const Box& outer, const Box& inner)
{
    for (int f = 0; f < kFields; ++f)
        if (inner.lo[f] < outer.lo[f] || inner.hi[f] > outer.hi[f]) return false;
    return true;
}

namespace {

// A box waiting in the walk; its candidates lie in the arena from `begin`, list after list.
struct Frame {
    Box box;
    size_t begin = 0;
    uint32_t count[kMaxLists] = {};
};

// The cut of a box that splits its candidates best: at the median inner boundary of the field
// whose worse half holds the fewest candidates. Many candidates are judged by an even sample
// that keeps each list's first (which, not holding the box, always has an inner boundary).
bool ChooseCut(const Walk& w, const Frame& n, const std::vector<uint32_t>& arena, int& field, u128& value)
{
    constexpr size_t kSample = 48;
    const Box* sample[kSample + kMaxLists];   // the lists' firsts come on top of the sample
    size_t sampled = 0, total = 0, focused = 0;
    auto inFocus = [&](size_t k, uint32_t c) { return !w.focus.empty() && !w.focus[k].empty() && w.focus[k][c]; };
    for (size_t k = 0, at = n.begin; k < w.lists.size(); at += n.count[k], ++k) {
        total += n.count[k];
        for (uint32_t j = 0; j < n.count[k]; ++j) focused += inFocus(k, arena[at + j]);
    }
    // A focused candidate that meets the box without holding it has an inner boundary too.
    auto holds = [&](size_t k, uint32_t c) { return Contains(w.lists[k]->items[c].box, n.box); };
    size_t usable = 0;
    if (focused)
        for (size_t k = 0, at = n.begin; k < w.lists.size(); at += n.count[k], ++k)
            for (uint32_t j = 0; j < n.count[k]; ++j)
                usable += inFocus(k, arena[at + j]) && !holds(k, arena[at + j]);
    const bool byFocus = usable > 0;
    const size_t pool = byFocus ? usable : total;
    const size_t stride = std::max<size_t>(1, (pool + kSample - 1) / kSample);
    size_t seen = 0;
    for (size_t k = 0, at = n.begin; k < w.lists.size(); at += n.count[k], ++k) {
        for (uint32_t j = 0; j < n.count[k]; ++j) {
            const uint32_t c = arena[at + j];
            if (byFocus) {
                if (!inFocus(k, c) || holds(k, c)) continue;
                if (seen++ % stride == 0 && sampled < kSample) sample[sampled++] = &w.lists[k]->items[c].box;
            } else if ((j == 0 && sampled < kSample + kMaxLists) || (seen % stride == 0 && sampled < kSample)) {
                sample[sampled++] = &w.lists[k]->items[c].box;
            }
            if (!byFocus) ++seen;
        }
    }
    u128 points[2 * (kSample + kMaxLists)];
    size_t bestWorse = SIZE_MAX, bestSum = SIZE_MAX;
    for (int f = 0; f < kFields; ++f) {
        size_t np = 0;
        for (size_t s = 0; s < sampled; ++s) {
            const Box* b = sample[s];
            if (b->lo[f] > n.box.lo[f]) points[np++] = b->lo[f];
            if (b->hi[f] < n.box.hi[f]) points[np++] = b->hi[f] + 1;
        }
        if (np == 0) continue;
        std::nth_element(points, points + np / 2, points + np);
        const u128 v = points[np / 2];
        size_t left = 0, right = 0;
        for (size_t s = 0; s < sampled; ++s) {
            left += sample[s]->lo[f] < v;
            right += sample[s]->hi[f] >= v;
        }
        const size_t worse = std::max(left, right), sum = left + right;
        if (worse < bestWorse || (worse == bestWorse && sum < bestSum)) {
            bestWorse = worse;
            bestSum = sum;
            field = f;
            value = v;
        }
    }
    return bestWorse != SIZE_MAX;
}

// Appends to the arena the candidates (from `from`) meeting the box, up to the first that holds
// it (ordered), or only one that holds it (unordered).
uint32_t Narrow(const Walk& w, const ItemList& list, const Box& box, const uint32_t* from, size_t count,
                std::vector<uint32_t>& arena, size_t& work)
{
    const size_t start = arena.size();
    work += count;
    for (size_t j = 0; j < count; ++j) {
        const uint32_t c = from[j];
        const Box& b = list.items[c].box;
        bool meet = true, holds = true;
        for (int f = 0; f < kFields && meet; ++f) {
            meet = b.lo[f] <= box.hi[f] && box.lo[f] <= b.hi[f];
            holds = holds && b.lo[f] <= box.lo[f] && box.hi[f] <= b.hi[f];
        }
        if (!meet) continue;
        if (holds) {
            if (!w.ordered) arena.resize(start);
            arena.push_back(c);
            break;
        }
        arena.push_back(c);
    }
    return uint32_t(arena.size() - start);
}

}  // namespace

WalkEnd Run(const Walk& w, const std::vector<Box>& roots, const std::vector<Cands>* start)
{
    const size_t lists = w.lists.size();
    std::vector<Cands> all;
    if (!start) {
        all.resize(lists);
        for (size_t k = 0; k < lists; ++k) {
            all[k].resize(w.lists[k]->items.size());
            for (size_t i = 0; i < all[k].size(); ++i) all[k][i] = uint32_t(i);
        }
        start = &all;
    }
    size_t work = 0;
    size_t decided[kMaxLists];
    CandSpan spans[kMaxLists];
    std::vector<uint32_t> arena;
    std::vector<Frame> stack;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
        // Roots wait in the arena in the order they are taken up: the first root on top.
        Frame f;
        f.box = *root;
        f.begin = arena.size();
        for (size_t k = 0; k < lists; ++k)
            f.count[k] = Narrow(w, *w.lists[k], f.box, (*start)[k].data(), (*start)[k].size(), arena, work);
        stack.push_back(f);
    }
    while (!stack.empty()) {
        if (work > w.budget) return WalkEnd::OverBudget;
        const Frame n = stack.back();
        stack.pop_back();
        bool fixed = true;
        size_t at = n.begin;
        for (size_t k = 0; k < lists; ++k) {
            spans[k] = CandSpan(arena.data() + at, n.count[k]);
            at += n.count[k];
            if (n.count[k] == 0) {
                decided[k] = kDefault;
            } else if (Contains(w.lists[k]->items[spans[k].front()].box, n.box)) {
                decided[k] = spans[k].front();
            } else {
                fixed = false;
            }
        }
        const size_t end = at;
        const bool skip = w.skip && w.skip(n.box, spans);
        if (skip || fixed) {
            if (!skip && !w.leaf(n.box, decided)) return WalkEnd::Stopped;
            arena.resize(n.begin);
            continue;
        }
        int field = 0;
        u128 value = 0;
        if (!ChooseCut(w, n, arena, field, value)) return WalkEnd::OverBudget;   // cannot happen: see ChooseCut
        Frame low, high;
        low.box = high.box = n.box;
        low.box.hi[field] = value - 1;
        high.box.lo[field] = value;
        // Both halves are built after the box's own candidates, then moved down over them; the
        // room is made first, as the candidates are read from the arena while it grows.
        arena.reserve(end + 2 * (end - n.begin));
        high.begin = end;
        at = n.begin;
        for (size_t k = 0; k < lists; ++k) {
            high.count[k] = Narrow(w, *w.lists[k], high.box, arena.data() + at, n.count[k], arena, work);
            at += n.count[k];
        }
        low.begin = arena.size();
        at = n.begin;
        for (size_t k = 0; k < lists; ++k) {
            low.count[k] = Narrow(w, *w.lists[k], low.box, arena.data() + at, n.count[k], arena, work);
            at += n.count[k];
        }
        const size_t shift = end - n.begin;
        std::copy(arena.begin() + std::ptrdiff_t(end), arena.end(), arena.begin() + std::ptrdiff_t(n.begin));
        arena.resize(arena.size() - shift);
        high.begin -= shift;
        low.begin -= shift;
        stack.push_back(high);
        stack.push_back(low);   // the lower half first: examples come out lowest first
    }
    return WalkEnd::Done;
}

}  // namespace regions
