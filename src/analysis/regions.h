#pragma once
// First-match decisions over packet space without diagrams: the space is cut into boxes along the
// rules' own boundaries (each cut at the median boundary of the field that splits the candidates
// best) until every list's decision is fixed on a box. A box carries, per list, only the rules
// that meet it, up to the first one that holds all of it, so work stays near the rules that
// overlap. Several lists walk together: a difference is a box where their fixed decisions part.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/boxes.h"
#include "analysis/flatten.h"

namespace regions {

constexpr size_t kDefault = SIZE_MAX;

// Outcome bits: the three action classes and the undetermined packets of a stateful entry; when
// logging counts, the three classes once more for the packets that are logged.
enum Outcome : uint8_t { kPermit = 1, kRatelimit = 2, kDeny = 4, kUndetermined = 8, kLoggedShift = 4 };
uint8_t OutcomeOf(uint32_t actionClass, bool logged = false);
// The action classes of a set of outcomes, logged or not; and the logged ones alone.
constexpr uint8_t ClassesOf(uint8_t outcomes)
{
    return uint8_t((outcomes | outcomes >> kLoggedShift) & (kPermit | kRatelimit | kDeny));
}
constexpr uint8_t LoggedOf(uint8_t outcomes)
{
    return uint8_t(outcomes >> kLoggedShift & (kPermit | kRatelimit | kDeny));
}

// One box of one rule. Equal keys mean equal box and equal outcome, across lists.
struct Item {
    boxes::Box box;
    uint32_t rule = 0;
    uint32_t key = 0;
    uint32_t shape = 0;   // the key of the box alone
    uint8_t outcome = 0;
};

// A flattened list as items in first-match order. The stateful entry becomes one item holding
// every packet (all packets reaching it are undetermined) and ends the list.
struct ItemList {
    std::vector<Item> items;
    std::vector<std::vector<uint32_t>> byRule;   // items of each rule
};

// Keys shared by the lists that will be compared.
struct KeyTable {
    std::unordered_map<std::string, uint32_t> keys;
    uint32_t Key(const boxes::Box& b, uint8_t outcome);
};

// The items of a list's exact part, then its stateful entry's; with `withLog` a rule that logs
// has the logged outcome of its class.
ItemList MakeItems(const PlainList& plain, KeyTable& keys, bool withLog = false);

using Cands = std::vector<uint32_t>;   // item indices of one list, in first-match order
using CandSpan = std::span<const uint32_t>;

constexpr size_t kMaxLists = 4;

bool Contains(const boxes::Box& outer, const boxes::Box& inner);

struct Walk {
    std::vector<const ItemList*> lists;   // at most kMaxLists
    // Unordered: any item holding a box decides it (questions of cover, where order is moot).
    bool ordered = true;
    // Work (candidates looked at) before the walk gives up.
    size_t budget = size_t(1) << 32;
    // A box where every list's decision is fixed: decided[k] is an item of list k or kDefault.
    // Returning false stops the walk.
    std::function<bool(const boxes::Box&, const size_t* decided)> leaf;
    // Items where the lists part (per list, by item; may be empty): boxes are cut along these
    // first, so that the rest of the space soon holds only candidates the lists share.
    std::vector<std::vector<char>> focus;
    // True when nothing in a box needs looking at (checked before cutting it).
    std::function<bool(const boxes::Box&, const CandSpan* cands)> skip;
};

enum class WalkEnd { Done, Stopped, OverBudget };

// Walks each root with the given candidates per list (null: every item of the list).
WalkEnd Run(const Walk& w, const std::vector<boxes::Box>& roots, const std::vector<Cands>* start = nullptr);

}  // namespace regions
