#include "model/aclanalysis.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

__extension__ typedef unsigned __int128 Address;

// Work allowed to one top-level deep test; sublists shared many times over (or a cycle behind a
// long chain) would otherwise multiply it without bound. Running out counts like the depth guard.
constexpr size_t kDeepBudget = size_t(1) << 20;

// A set of values as sorted, disjoint, non-adjacent inclusive ranges.
template <typename T>
class RangeSet {
public:
    void Add(T lo, T hi)
    {
        std::vector<std::pair<T, T>> out;
        out.reserve(mRanges.size() + 1);
        bool placed = false;
        for (const auto& r : mRanges) {
            if (r.second < lo && lo - r.second > 1) {
                out.push_back(r);
            } else if (r.first > hi && r.first - hi > 1) {
                if (!placed) out.emplace_back(lo, hi), placed = true;
                out.push_back(r);
            } else {
                lo = std::min(lo, r.first);
                hi = std::max(hi, r.second);
            }
        }
        if (!placed) out.emplace_back(lo, hi);
        mRanges = std::move(out);
    }

    void Subtract(T lo, T hi)
    {
        std::vector<std::pair<T, T>> out;
        out.reserve(mRanges.size() + 1);
        for (const auto& r : mRanges) {
            if (r.second < lo || r.first > hi) {
                out.push_back(r);
                continue;
            }
            if (r.first < lo) out.emplace_back(r.first, lo - 1);
            if (r.second > hi) out.emplace_back(hi + 1, r.second);
        }
        mRanges = std::move(out);
    }

    void Subtract(const RangeSet& other)
    {
        for (const auto& r : other.mRanges) Subtract(r.first, r.second);
    }

    // Every value of `other` is in this set.
    bool Contains(const RangeSet& other) const
    {
        for (const auto& r : other.mRanges) {
            auto it = std::upper_bound(mRanges.begin(), mRanges.end(), r.first,
                                       [](T v, const std::pair<T, T>& range) { return v < range.first; });
            if (it == mRanges.begin()) return false;
            --it;
            if (it->second < r.second) return false;
        }
        return true;
    }

    bool Overlaps(const RangeSet& other) const
    {
        size_t i = 0, j = 0;
        while (i < mRanges.size() && j < other.mRanges.size()) {
            const auto& a = mRanges[i];
            const auto& b = other.mRanges[j];
            if (a.second < b.first) {
                ++i;
            } else if (b.second < a.first) {
                ++j;
            } else {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::pair<T, T>> mRanges;
};

using PortSet = RangeSet<uint32_t>;
using BlockSet = RangeSet<Address>;

void AddPortRange(PortSet& set, uint32_t lo, uint32_t hi, bool remove)
{
    lo = std::min(lo, CP_MAX_PORT);
    hi = std::min(hi, CP_MAX_PORT);
    if (lo > hi) return;
    if (remove) {
        set.Subtract(lo, hi);
    } else {
        set.Add(lo, hi);
    }
}

std::pair<Address, Address> BlockRange(const uint8_t address[16], int prefix)
{
    prefix = std::clamp(prefix, 0, CP_MAX_CIDR);
    Address a = 0;
    for (int i = 0; i < 16; ++i) a = (a << 8) | address[i];
    const Address host = prefix >= 128 ? Address(0) : ~Address(0) >> prefix;
    return {a & ~host, (a & ~host) | host};
}

const char* KindWord(ACLReferenceKind kind)
{
    switch (kind) {
    case ACLReferenceKind::Sublist: return "sublist";
    case ACLReferenceKind::SourceNetwork: return "source network";
    case ACLReferenceKind::TargetNetwork: return "target network";
    case ACLReferenceKind::SourceService: return "source service";
    case ACLReferenceKind::TargetService: return "target service";
    }
    return "";
}

bool PortsAreAny(uint32_t lo, uint32_t hi)
{
    return lo == CP_MIN_PORT && hi == CP_MAX_PORT;
}

bool RangesOverlap(uint32_t lo1, uint32_t hi1, uint32_t lo2, uint32_t hi2)
{
    return std::max(lo1, lo2) <= std::min(hi1, hi2);
}

// Whether an except entry standing after an entry could take away some of `e`'s traffic from it.
// The except removes one dimension only (as the expansion applies it); anything it cannot be
// sure about counts as touching.
bool ExceptTouches(const ACLEntry& x, const ACLEntry& e)
{
    if (e.mSublistRef || x.HasReference()) return true;
    if (!PortsAreAny(x.mSourcePort1, x.mSourcePort2))
        return e.mSourceServiceRef || RangesOverlap(x.mSourcePort1, x.mSourcePort2, e.mSourcePort1, e.mSourcePort2);
    if (!PortsAreAny(x.mTargetPort1, x.mTargetPort2))
        return e.mTargetServiceRef || RangesOverlap(x.mTargetPort1, x.mTargetPort2, e.mTargetPort1, e.mTargetPort2);
    const bool sourceAny = x.mSourceCIDR == 0 || x.mSourceCIDR == 96;
    const bool targetAny = x.mTargetCIDR == 0 || x.mTargetCIDR == 96;
    if (sourceAny && !targetAny)
        return e.mTargetNetworkRef || BlocksOverlap(x.mTargetAddress, x.mTargetCIDR, e.mTargetAddress, e.mTargetCIDR);
    if (!sourceAny)
        return e.mSourceNetworkRef || BlocksOverlap(x.mSourceAddress, x.mSourceCIDR, e.mSourceAddress, e.mSourceCIDR);
    return false;
}

// Whether the except entries that directly follow `decider` could carve some of `e`'s traffic out
// of it, so that `decider` does not decide all of that traffic.
bool ExceptRunTouches(const ACLEntry& decider, const ACLEntry& e)
{
    for (const ACLEntry* x = decider.mNext; x && x->mAction == kActionExcept; x = x->mNext)
        if (ExceptTouches(*x, e)) return true;
    return false;
}

// One analysis: the object sets built so far, the sublists on the current path, and results of
// sublist descents that did not meet the guard (those do not depend on the path).
class DeepTester {
public:
    explicit DeepTester(ACLList& list) : mList(list) {}

    bool Covers(const ACLEntry& x, const ACLEntry& e)
    {
        mBudget = kDeepBudget;
        return CoversDeep(x, e);
    }

    bool Intersects(const ACLEntry& y, const ACLEntry& e)
    {
        mBudget = kDeepBudget;
        return IntersectsDeep(y, e);
    }

private:
    using Key = std::pair<const ACLEntry*, const ACLEntry*>;

    bool Spend()
    {
        if (mBudget == 0) {
            ++mGuardHits;
            return false;
        }
        --mBudget;
        return true;
    }

    // Puts the sublist on the current path; false (and the guard counted) when it is already on
    // it or the path is as deep as allowed.
    bool Enter(const ACLList* sublist)
    {
        if (mPath.size() >= kMaxSublistDepth ||
            std::find(mPath.begin(), mPath.end(), sublist) != mPath.end()) {
            ++mGuardHits;
            return false;
        }
        mPath.push_back(sublist);
        return true;
    }

    void Leave() { mPath.pop_back(); }

    // Lookups never create: a missing object means what an empty one means, and analysis must not
    // change the list (nor make a later message say "empty" where the object is missing).
    const ACLList* Sublist(uint32_t id) const { return std::as_const(mList).FindSublist(id); }

    const PortSet& ServicePorts(uint32_t id)
    {
        const ACLList* object = std::as_const(mList).FindService(id);
        auto found = mServiceSets.find(object);
        if (found != mServiceSets.end()) return found->second;
        PortSet& set = mServiceSets[object];
        if (object)
            for (const ACLEntry* m = object->mHead; m; m = m->mNext)
                AddPortRange(set, m->mSourcePort1, m->mSourcePort2, m->mAction == kActionExcept);
        return set;
    }

    const BlockSet& NetworkBlocks(uint32_t id)
    {
        const ACLList* object = std::as_const(mList).FindNetwork(id);
        auto found = mNetworkSets.find(object);
        if (found != mNetworkSets.end()) return found->second;
        BlockSet& set = mNetworkSets[object];
        if (object) {
            BlockSet excluded;
            for (const ACLEntry* m = object->mHead; m; m = m->mNext) {
                auto [lo, hi] = BlockRange(m->mSourceAddress, m->mSourceCIDR);
                (m->mAction == kActionExcept ? excluded : set).Add(lo, hi);
            }
            set.Subtract(excluded);
        }
        return set;
    }

    const PortSet& PortsOf(const ACLEntry& entry, bool source, PortSet& scratch)
    {
        const bool ref = source ? entry.mSourceServiceRef : entry.mTargetServiceRef;
        if (ref) return ServicePorts(source ? entry.mSourceServiceID : entry.mTargetServiceID);
        scratch = PortSet();
        if (source) {
            AddPortRange(scratch, entry.mSourcePort1, entry.mSourcePort2, false);
        } else {
            AddPortRange(scratch, entry.mTargetPort1, entry.mTargetPort2, false);
        }
        return scratch;
    }

    const BlockSet& BlocksOf(const ACLEntry& entry, bool source, BlockSet& scratch)
    {
        const bool ref = source ? entry.mSourceNetworkRef : entry.mTargetNetworkRef;
        if (ref) return NetworkBlocks(source ? entry.mSourceNetworkID : entry.mTargetNetworkID);
        auto [lo, hi] = source ? BlockRange(entry.mSourceAddress, entry.mSourceCIDR)
                               : BlockRange(entry.mTargetAddress, entry.mTargetCIDR);
        scratch = BlockSet();
        scratch.Add(lo, hi);
        return scratch;
    }

    bool PortSetsRelate(const ACLEntry& a, const ACLEntry& b, bool source, bool cover)
    {
        PortSet sa, sb;
        const PortSet& pa = PortsOf(a, source, sa);
        const PortSet& pb = PortsOf(b, source, sb);
        return cover ? pa.Contains(pb) : pa.Overlaps(pb);
    }

    bool BlockSetsRelate(const ACLEntry& a, const ACLEntry& b, bool source, bool cover)
    {
        BlockSet sa, sb;
        const BlockSet& ba = BlocksOf(a, source, sa);
        const BlockSet& bb = BlocksOf(b, source, sb);
        return cover ? ba.Contains(bb) : ba.Overlaps(bb);
    }

    bool PlainCovers(const ACLEntry& x, const ACLEntry& e)
    {
        const bool sourceNet = x.mSourceNetworkRef || e.mSourceNetworkRef;
        const bool targetNet = x.mTargetNetworkRef || e.mTargetNetworkRef;
        if ((x.mSourceServiceRef || e.mSourceServiceRef) && !PortSetsRelate(x, e, true, true)) return false;
        if ((x.mTargetServiceRef || e.mTargetServiceRef) && !PortSetsRelate(x, e, false, true)) return false;
        if (sourceNet && !BlockSetsRelate(x, e, true, true)) return false;
        if (targetNet && !BlockSetsRelate(x, e, false, true)) return false;
        if (!sourceNet && !targetNet) return x.Covers(e);
        // The address fields of an entry with a network object mean nothing; the sets above decided
        // those sides, so Covers compares only the rest.
        ACLEntry xc(x), ec(e);
        if (sourceNet) {
            std::memset(xc.mSourceAddress, 0, 16), xc.mSourceCIDR = 0;
            std::memset(ec.mSourceAddress, 0, 16), ec.mSourceCIDR = 0;
        }
        if (targetNet) {
            std::memset(xc.mTargetAddress, 0, 16), xc.mTargetCIDR = 0;
            std::memset(ec.mTargetAddress, 0, 16), ec.mTargetCIDR = 0;
        }
        return xc.Covers(ec);
    }

    bool PlainIntersects(const ACLEntry& y, const ACLEntry& e)
    {
        if ((y.mSourceServiceRef || e.mSourceServiceRef) && !PortSetsRelate(y, e, true, false)) return false;
        if ((y.mTargetServiceRef || e.mTargetServiceRef) && !PortSetsRelate(y, e, false, false)) return false;
        if ((y.mSourceNetworkRef || e.mSourceNetworkRef) && !BlockSetsRelate(y, e, true, false)) return false;
        if ((y.mTargetNetworkRef || e.mTargetNetworkRef) && !BlockSetsRelate(y, e, false, false)) return false;
        return y.Intersects(e);
    }

    template <typename Compute>
    bool Memoized(std::map<Key, bool>& memo, Key key, Compute compute)
    {
        auto found = memo.find(key);
        if (found != memo.end()) return found->second;
        const size_t guardsBefore = mGuardHits;
        const bool result = compute();
        if (mGuardHits == guardsBefore) memo.emplace(key, result);
        return result;
    }

    bool CoversDeep(const ACLEntry& x, const ACLEntry& e)
    {
        if (!Spend()) return false;
        if (x.mSublistRef) {
            return Memoized(mCoverMemo, Key(&x, &e), [&] {
                const ACLList* sub = Sublist(x.mSublistID);
                if (!sub || !Enter(sub)) return false;
                bool result = false;
                for (const ACLEntry* s = sub->mHead; s && !result; s = s->mNext)
                    if (s->mAction != kActionExcept && CoversDeep(*s, e) && !ExceptRunTouches(*s, e)) result = true;
                Leave();
                return result;
            });
        }
        if (e.mSublistRef) {
            return Memoized(mCoverMemo, Key(&x, &e), [&] {
                const ACLList* sub = Sublist(e.mSublistID);
                if (!sub || !Enter(sub)) return false;
                // Except members only take traffic away, so the others decide.
                bool any = false, result = true;
                for (const ACLEntry* s = sub->mHead; s && result; s = s->mNext) {
                    if (s->mAction == kActionExcept) continue;
                    any = true;
                    result = CoversDeep(x, *s);
                }
                Leave();
                return any && result;
            });
        }
        return PlainCovers(x, e);
    }

    bool IntersectsDeep(const ACLEntry& y, const ACLEntry& e)
    {
        if (!Spend()) return true;
        if (y.mSublistRef || e.mSublistRef) {
            return Memoized(mIntersectMemo, Key(&y, &e), [&] {
                const bool onY = y.mSublistRef;
                const ACLList* sub = Sublist(onY ? y.mSublistID : e.mSublistID);
                if (!sub || !sub->mHead) return false;
                if (!Enter(sub)) return true;
                bool result = false;
                for (const ACLEntry* s = sub->mHead; s && !result; s = s->mNext)
                    if (s->mAction != kActionExcept) result = onY ? IntersectsDeep(*s, e) : IntersectsDeep(y, *s);
                Leave();
                return result;
            });
        }
        return PlainIntersects(y, e);
    }

    ACLList& mList;
    std::vector<const ACLList*> mPath;
    size_t mBudget = kDeepBudget;
    size_t mGuardHits = 0;
    std::unordered_map<const ACLList*, PortSet> mServiceSets;
    std::unordered_map<const ACLList*, BlockSet> mNetworkSets;
    std::map<Key, bool> mCoverMemo;
    std::map<Key, bool> mIntersectMemo;
};

void WriteMessage(char* message, size_t messageSize, const char* format, uint32_t line)
{
    if (message && messageSize) std::snprintf(message, messageSize, format, unsigned(line));
}

}  // namespace

int CheckReference(const ACLList& list, ACLReferenceKind kind, uint32_t id, char* message,
                   size_t messageSize)
{
    const ACLList* object = nullptr;
    switch (kind) {
    case ACLReferenceKind::Sublist: object = list.FindSublist(id); break;
    case ACLReferenceKind::SourceNetwork:
    case ACLReferenceKind::TargetNetwork: object = list.FindNetwork(id); break;
    case ACLReferenceKind::SourceService:
    case ACLReferenceKind::TargetService: object = list.FindService(id); break;
    }
    if (object && object->mHead) return kAnalysisClean;
    if (message && messageSize) {
        if (object) {
            std::snprintf(message, messageSize, "This entry references %s %s id: %u %.*s", "empty", KindWord(kind),
                          unsigned(id), int(strnlen(object->mName, kListNameSize)), object->mName);
        } else {
            std::snprintf(message, messageSize, "This entry references %s %s id: %u", "missing", KindWord(kind),
                          unsigned(id));
        }
    }
    return kAnalysisUseless;
}

int CheckReferences(const ACLList& list, const ACLEntry& entry, char* message, size_t messageSize)
{
    const struct {
        bool present;
        ACLReferenceKind kind;
        uint32_t id;
    } references[] = {
        {entry.mSublistRef, ACLReferenceKind::Sublist, entry.mSublistID},
        {entry.mSourceNetworkRef, ACLReferenceKind::SourceNetwork, entry.mSourceNetworkID},
        {entry.mTargetNetworkRef, ACLReferenceKind::TargetNetwork, entry.mTargetNetworkID},
        {entry.mSourceServiceRef, ACLReferenceKind::SourceService, entry.mSourceServiceID},
        {entry.mTargetServiceRef, ACLReferenceKind::TargetService, entry.mTargetServiceID},
    };
    for (const auto& ref : references) {
        if (!ref.present) continue;
        const int result = CheckReference(list, ref.kind, ref.id, message, messageSize);
        if (result != kAnalysisClean) return result;
    }
    return kAnalysisClean;
}

namespace {

// The analysis of one entry. `earlier(visit)` and `later(visit)` hand the entries that may relate
// to it to `visit` in list order until it returns true; they may leave out entries that cannot.
template <typename Earlier, typename Later>
int AnalyzeOver(ACLList& list, const ACLEntry& entry, char* message, size_t messageSize, Earlier&& earlier,
                Later&& later)
{
    if (message && messageSize) message[0] = '\0';
    if (entry.mAction == kActionExcept) return kAnalysisClean;

    const int referenceResult = CheckReferences(list, entry, message, messageSize);
    if (referenceResult != kAnalysisClean) return referenceResult;

    DeepTester tester(list);
    int result = kAnalysisClean;

    // Earlier entries: the first one that decides all of the entry's traffic. Except entries decide
    // nothing, and an entry whose excepts carve some of that traffic out does not decide all of it.
    earlier([&](const ACLEntry* x) {
        if (x == &entry || x->mSublistRef || x->mAction == kActionExcept) return false;
        if (!tester.Covers(*x, entry) || ExceptRunTouches(*x, entry)) return false;
        if (x->mAction == entry.mAction) {
            WriteMessage(message, messageSize, "Rule at line %u makes this rule useless", x->mIndex + 1);
            result = kAnalysisUseless;
        } else {
            WriteMessage(message, messageSize, "Rule at line %u conflicts with this rule", x->mIndex + 1);
            result = kAnalysisConflict;
        }
        return true;
    });
    if (result != kAnalysisClean) return result;

    // Later entries: the first one that meets the entry's traffic must take all of it with the same
    // action. A sublist that meets it may decide part of it otherwise, so it ends the search.
    later([&](const ACLEntry* y) {
        if (y == &entry || y->mAction == kActionExcept) return false;
        if (!tester.Intersects(*y, entry)) return false;
        if (y->mSublistRef) return true;
        if (y->mAction == entry.mAction && tester.Covers(*y, entry) && !ExceptRunTouches(*y, entry)) {
            WriteMessage(message, messageSize, "Rule at line %u makes this rule useless", y->mIndex + 1);
            result = kAnalysisUseless;
        }
        return true;
    });
    return result;
}

}  // namespace

int AnalyzeEntry(ACLList& list, const ACLEntry& entry, char* message, size_t messageSize, bool notInList,
                 const ACLEntry* position, const ACLEntry* position2)
{
    const ACLEntry* pos = position ? position : position2 ? position2 : &entry;
    const ACLEntry* start = notInList ? (pos == &entry ? nullptr : pos) : entry.mNext;
    return AnalyzeOver(
        list, entry, message, messageSize,
        [&](auto&& visit) {
            for (const ACLEntry* x = list.mHead; x && x != pos; x = x->mNext)
                if (visit(x)) return;
        },
        [&](auto&& visit) {
            for (const ACLEntry* y = start; y; y = y->mNext)
                if (visit(y)) return;
        });
}

int AnalyzeEntry(ACLList& list, const ACLEntry& entry, std::string* message, bool notInList,
                 const ACLEntry* position, const ACLEntry* position2)
{
    char buffer[512];
    const int result = AnalyzeEntry(list, entry, message ? buffer : nullptr, message ? sizeof buffer : 0,
                                    notInList, position, position2);
    if (message) message->assign(buffer);
    return result;
}

bool CoversDeep(ACLList& list, const ACLEntry& x, const ACLEntry& e)
{
    return DeepTester(list).Covers(x, e);
}

bool IntersectsDeep(ACLList& list, const ACLEntry& y, const ACLEntry& e)
{
    return DeepTester(list).Intersects(y, e);
}

namespace {

using Block = std::array<uint8_t, 16>;

// An address block that the prefix tests treat as a plain block: no host bits past its prefix.
bool CanonicalBlock(const uint8_t address[16], int prefix)
{
    if (prefix < 0 || prefix > 128) return false;
    uint8_t masked[16];
    std::memcpy(masked, address, 16);
    MaskToPrefix(masked, prefix);
    return std::memcmp(masked, address, 16) == 0;
}

Block Masked(const uint8_t address[16], int prefix)
{
    Block block;
    std::memcpy(block.data(), address, 16);
    MaskToPrefix(block.data(), prefix);
    return block;
}

struct PrefixKey {
    Block address;
    int prefix;
    bool operator==(const PrefixKey&) const = default;
};

struct PrefixKeyHash {
    size_t operator()(const PrefixKey& key) const
    {
        uint64_t h = 1469598103934665603ull ^ uint64_t(key.prefix);
        for (uint8_t byte : key.address) h = (h ^ byte) * 1099511628211ull;
        return size_t(h);
    }
};

// Entries whose blocks can take part in the index: plain addresses on both sides, no sublist.
bool Indexable(const ACLEntry& e)
{
    return !e.mSublistRef && !e.mSourceNetworkRef && !e.mTargetNetworkRef &&
           CanonicalBlock(e.mSourceAddress, e.mSourceCIDR) && CanonicalBlock(e.mTargetAddress, e.mTargetCIDR);
}

// An address side compared as a block (no network object) whose address has bits past its prefix
// holds no block, so such an entry covers no indexable entry.
bool MayCoverPlain(const ACLEntry& x)
{
    if (x.mSublistRef) return true;
    if (!x.mSourceNetworkRef && !CanonicalBlock(x.mSourceAddress, x.mSourceCIDR)) return false;
    if (!x.mTargetNetworkRef && !CanonicalBlock(x.mTargetAddress, x.mTargetCIDR)) return false;
    return true;
}

}  // namespace

// Both blocks of one indexed entry, as the key of the entries with exactly those blocks.
struct RectKey {
    PrefixKey source, target;
    bool operator==(const RectKey&) const = default;
};

struct RectKeyHash {
    size_t operator()(const RectKey& key) const
    {
        return PrefixKeyHash()(key.source) * 31 + PrefixKeyHash()(key.target);
    }
};

// For two indexable entries, covering needs each block of the coverer to hold the other's, and
// meeting needs one block to hold the other on each side. So the earlier entries that may cover an
// entry are found by looking up its own blocks cut to each pair of prefix lengths in use, and the
// later entries that meet its blocks likewise, group by group in list order; every entry the index
// cannot describe is always visited.
struct ListAnalyzer::Index {
    std::vector<const ACLEntry*> entries;
    std::unordered_map<const ACLEntry*, uint32_t> positions;
    std::vector<uint32_t> others;         // not indexable and not except
    std::vector<uint32_t> othersCovering; // those of them that may still cover an indexable entry
    std::unordered_map<RectKey, std::vector<uint32_t>, RectKeyHash> byRect;  // positions ascending
    std::vector<std::pair<int, int>> prefixPairs;                             // in use

    void Earlier(const ACLEntry& e, uint32_t position, std::vector<uint32_t>& out) const
    {
        out.clear();
        for (auto [sourcePrefix, targetPrefix] : prefixPairs) {
            if (sourcePrefix > e.mSourceCIDR || targetPrefix > e.mTargetCIDR) continue;
            const RectKey key{{Masked(e.mSourceAddress, sourcePrefix), sourcePrefix},
                              {Masked(e.mTargetAddress, targetPrefix), targetPrefix}};
            auto found = byRect.find(key);
            if (found == byRect.end()) continue;
            const auto& list = found->second;
            out.insert(out.end(), list.begin(), std::lower_bound(list.begin(), list.end(), position));
        }
        out.insert(out.end(), othersCovering.begin(),
                   std::lower_bound(othersCovering.begin(), othersCovering.end(), position));
        std::sort(out.begin(), out.end());
    }

    // The indexed entries with the given prefix lengths, grouped by their blocks cut to the given
    // shorter lengths; built when first asked for. An entry with lengths (s, t) meets both blocks
    // of an entry with lengths (es, et) exactly when their blocks agree cut to (min(s, es),
    // min(t, et)).
    using Groups = std::unordered_map<RectKey, std::vector<uint32_t>, RectKeyHash>;
    std::map<std::array<int, 4>, Groups> cuts;

    const Groups& CutGroups(int sourcePrefix, int targetPrefix, int sourceCut, int targetCut)
    {
        const std::array<int, 4> which{sourcePrefix, targetPrefix, sourceCut, targetCut};
        auto found = cuts.find(which);
        if (found != cuts.end()) return found->second;
        Groups& groups = cuts[which];
        for (uint32_t p = 0; p < entries.size(); ++p) {
            const ACLEntry& y = *entries[p];
            if (y.mAction == kActionExcept || !Indexable(y) || y.mSourceCIDR != sourcePrefix ||
                y.mTargetCIDR != targetPrefix)
                continue;
            groups[RectKey{{Masked(y.mSourceAddress, sourceCut), sourceCut},
                           {Masked(y.mTargetAddress, targetCut), targetCut}}]
                .push_back(p);
        }
        return groups;
    }

    // Hands the later entries that may meet `e` to `visit` in list order until it returns true.
    template <typename Visit>
    void Later(const ACLEntry& e, uint32_t position, Visit&& visit)
    {
        using Cursor = std::pair<const uint32_t*, const uint32_t*>;
        auto later = [](const Cursor& a, const Cursor& b) { return *a.first > *b.first; };
        std::vector<Cursor> heap;
        auto add = [&](const std::vector<uint32_t>& list) {
            auto it = std::upper_bound(list.begin(), list.end(), position);
            if (it != list.end()) heap.emplace_back(&*it, list.data() + list.size());
        };
        for (auto [sourcePrefix, targetPrefix] : prefixPairs) {
            const int sourceCut = std::min(sourcePrefix, int(e.mSourceCIDR));
            const int targetCut = std::min(targetPrefix, int(e.mTargetCIDR));
            const Groups& groups = CutGroups(sourcePrefix, targetPrefix, sourceCut, targetCut);
            auto found = groups.find(RectKey{{Masked(e.mSourceAddress, sourceCut), sourceCut},
                                             {Masked(e.mTargetAddress, targetCut), targetCut}});
            if (found != groups.end()) add(found->second);
        }
        add(others);
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            Cursor& next = heap.back();
            if (visit(entries[*next.first])) return;
            if (++next.first == next.second) {
                heap.pop_back();
            } else {
                std::push_heap(heap.begin(), heap.end(), later);
            }
        }
    }
};

ListAnalyzer::ListAnalyzer(ACLList& list, size_t nearby)
    : mList(list), mNearby(nearby), mIndex(std::make_unique<Index>())
{
    Index& index = *mIndex;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
        const auto position = uint32_t(index.entries.size());
        index.entries.push_back(e);
        index.positions.emplace(e, position);
        if (e->mAction == kActionExcept) continue;
        if (!Indexable(*e)) {
            index.others.push_back(position);
            if (MayCoverPlain(*e)) index.othersCovering.push_back(position);
            continue;
        }
        const RectKey key{{Masked(e->mSourceAddress, e->mSourceCIDR), e->mSourceCIDR},
                          {Masked(e->mTargetAddress, e->mTargetCIDR), e->mTargetCIDR}};
        auto& positions = index.byRect[key];
        if (positions.empty()) index.prefixPairs.emplace_back(e->mSourceCIDR, e->mTargetCIDR);
        positions.push_back(position);
    }
    std::sort(index.prefixPairs.begin(), index.prefixPairs.end());
    index.prefixPairs.erase(std::unique(index.prefixPairs.begin(), index.prefixPairs.end()), index.prefixPairs.end());
}

ListAnalyzer::~ListAnalyzer() = default;

int ListAnalyzer::Analyze(const ACLEntry& entry, std::string* message)
{
    Index& index = *mIndex;
    auto found = index.positions.find(&entry);
    if (found == index.positions.end() || !Indexable(entry)) return AnalyzeEntry(mList, entry, message);

    const uint32_t position = found->second;
    std::vector<uint32_t> candidates;
    auto walk = [&](auto&& visit) {
        for (uint32_t p : candidates)
            if (visit(index.entries[p])) return;
    };
    char buffer[512];
    const int result = AnalyzeOver(
        mList, entry, message ? buffer : nullptr, message ? sizeof buffer : 0,
        [&](auto&& visit) {
            index.Earlier(entry, position, candidates);
            walk(visit);
        },
        [&](auto&& visit) {
            // The entry that ends the search is usually close: look there first.
            uint32_t last = position;
            const ACLEntry* y = entry.mNext;
            for (size_t step = 0; y && step < mNearby; ++step, y = y->mNext, ++last)
                if (visit(y)) return;
            if (y) index.Later(entry, last, visit);
        });
    if (message) message->assign(buffer);
    return result;
}

std::vector<AnalysisFinding> AnalyzeList(ACLList& list)
{
    list.Renumber();
    std::vector<AnalysisFinding> findings;
    std::string message;
    ListAnalyzer analyzer(list);
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
        const int result = analyzer.Analyze(*e, &message);
        if (result != kAnalysisClean) findings.push_back({e->mIndex + 1, result, message});
    }
    return findings;
}
