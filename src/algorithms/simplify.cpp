#include "algorithms/simplify.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "algorithms/relations.h"
#include "model/aclentry.h"
#include "model/acllist.h"

namespace {

constexpr uint32_t kHandled = UINT32_MAX;
constexpr uint32_t kNil = UINT32_MAX;

// Thrown inside a segment when the progress asks to stop; caught by Simplify.
struct StopRequested {};

using ovex::rel::Key;

// What an entry does with its packets includes whether it logs them: entries that differ only in
// logging are kept apart as if their actions differed, so no packet gains or loses its logging.
constexpr uint16_t kLogged = 0x100;

Key KeyOf(const ACLEntry& e)
{
    Key k = ovex::rel::KeyOf(e);
    if (e.mLog) k.action |= kLogged;
    return k;
}

bool Logged(const Key& k)
{
    return (k.action & kLogged) != 0;
}

// One segment: a run of plain entries between barriers, simplified on its own list. The walks
// run over a packed mirror of the segment (the matching fields of each entry with the links of
// the chain), kept in step with the real list by every move and deletion, so that the backward
// and forward scans of the passes stay inside a small contiguous array.
class SegmentRun {
public:
    SegmentRun(ACLList& segment, size_t count, SimplifyProgress* progress, size_t removedBefore)
        : mSeg(segment), mProgress(progress), mRemovedBefore(removedBefore), mCount(count)
    {
    }

    ~SegmentRun()
    {
        // The temporary end entry goes whether the run finished, stopped or was cancelled. A pass
        // may have lifted it above entries it now shadows: those can never match, and a deny of
        // everything at the end of the list does what the list's end does. Left in place, it
        // would shadow every rule added to the list later.
        if (!mTemp) return;
        while (mSeg.mTail && mSeg.mTail != mTemp) mSeg.Remove(mSeg.mTail, true);
        mSeg.Remove(mTemp, true);
    }

    SegmentRun(const SegmentRun&) = delete;
    SegmentRun& operator=(const SegmentRun&) = delete;

    size_t Removed() const { return mRemoved; }

    void Run(bool endOfList)
    {
        // Only the segment at the end of the list meets the implicit deny; a segment that ends
        // at a barrier hands its unmatched traffic on to the barrier.
        if (endOfList && (mSeg.Empty() || !mSeg.mTail->IsMatchAll())) {
            mTemp = new (std::nothrow) ACLEntry();
            if (!mTemp) return;
            mTemp->mAction = kActionDeny;
            mTemp->SetNotes("Default Action");
            mSeg.Append(mTemp);
        }
        BuildNodes();
        RemoveShadowedByLater();
        // Passes go on while they remove entries. The last pass removes nothing but may still
        // have moved entries that do not meet; its moves are undone, so that the result is a list
        // on which a pass changes nothing, and simplifying it again gives it back unchanged.
        std::vector<ACLEntry*> order;
        for (;;) {
            const size_t erased = mErased;
            Snapshot(order);
            HoistPass();
            if (mErased == erased) {
                Restore(order);
                Report(mRemoved, mRemoved + mCount);
                break;
            }
            Report(mRemoved, mRemoved + mCount);
        }
    }

private:
    // One cache line per entry; the entry itself and the handled mark live beside it.
    struct alignas(64) Node {
        Key key;
        uint32_t prev;
        uint32_t next;
    };

    // Mirrors the segment's chain; positions become the entries' mIndex.
    void BuildNodes()
    {
        mNodes.clear();
        mEntries.clear();
        mHandled.clear();
        uint32_t i = 0;
        for (ACLEntry* e = mSeg.mHead; e; e = e->mNext, ++i) {
            e->mIndex = i;
            mNodes.push_back(Node{KeyOf(*e), i == 0 ? kNil : i - 1, i + 1});
            mEntries.push_back(e);
        }
        mHandled.assign(mNodes.size(), 0);
        if (!mNodes.empty()) mNodes.back().next = kNil;
        mHead = mNodes.empty() ? kNil : 0;
        mTail = mNodes.empty() ? kNil : i - 1;
    }

    void Snapshot(std::vector<ACLEntry*>& order) const
    {
        order.clear();
        for (ACLEntry* e = mSeg.mHead; e; e = e->mNext) order.push_back(e);
    }

    // Relinks the entries in the given order; they must be exactly the entries of the segment.
    void Restore(const std::vector<ACLEntry*>& order)
    {
        for (ACLEntry* e : order) {
            mSeg.Remove(e, false);
            mSeg.Append(e);
        }
    }

    void Report(size_t removed, size_t count)
    {
        if (!mProgress) return;
        SimplifyStatus status;
        status.removed = mRemovedBefore + removed;
        status.count = count;
        status.pass = mPass;
        status.done = mDone < mTotal ? mDone : mTotal;
        status.total = mTotal;
        if (!mProgress->Status(status)) throw StopRequested{};
    }

    void BeginPass(unsigned pass)
    {
        mPass = pass;
        mDone = 0;
        mTotal = mNodes.size();   // built afresh at the start of every pass
    }

    void UnlinkNode(uint32_t i)
    {
        Node& n = mNodes[i];
        (n.prev == kNil ? mHead : mNodes[n.prev].next) = n.next;
        (n.next == kNil ? mTail : mNodes[n.next].prev) = n.prev;
        n.prev = n.next = kNil;
    }

    // Links node i in front of `before` (at the end for kNil), in the mirror and in the list.
    void LinkBefore(uint32_t i, uint32_t before)
    {
        Node& n = mNodes[i];
        n.next = before;
        n.prev = before == kNil ? mTail : mNodes[before].prev;
        (n.prev == kNil ? mHead : mNodes[n.prev].next) = i;
        (before == kNil ? mTail : mNodes[before].prev) = i;
        mSeg.Remove(mEntries[i], false);
        mSeg.InsertBefore(mEntries[i], before == kNil ? nullptr : mEntries[before]);
    }

    void MoveAfter(uint32_t e, uint32_t p)
    {
        if (mNodes[p].next == e) return;
        UnlinkNode(e);
        LinkBefore(e, mNodes[p].next);
    }

    void MoveBefore(uint32_t e, uint32_t place)
    {
        if (e == place) return;
        UnlinkNode(e);
        LinkBefore(e, place);
    }

    // Unlinks and destroys an entry without reporting.
    void Erase(uint32_t i)
    {
        ++mErased;
        if (i == mNextVisit) mNextVisit = mNodes[i].prev;
        ACLEntry* entry = mEntries[i];
        if (entry == mTemp) {
            mTemp = nullptr;
        } else {
            --mCount;
            ++mRemoved;
        }
        UnlinkNode(i);
        mEntries[i] = nullptr;
        mSeg.Remove(entry, true);
    }

    void Delete(uint32_t i)
    {
        Erase(i);
        Report(mRemoved, mCount + mRemoved);
    }

    const Key& K(uint32_t i) const { return mNodes[i].key; }

    // A later entry with e's action takes all of e's traffic before anything acts differently.
    // An entry that logs is kept: the operator asked for its log lines.
    bool IsRedundantByLater(uint32_t e) const
    {
        const Key& k = K(e);
        if (Logged(k)) return false;
        for (uint32_t l = mNodes[e].next; l != kNil; l = mNodes[l].next) {
            const Key& lk = K(l);
            if (lk.action == k.action) {
                if (ovex::rel::Covers(lk, k)) return true;
            } else if (ovex::rel::Intersects(k, lk)) {
                return false;
            }
        }
        return false;
    }

    bool IsCoveredByEarlier(uint32_t e) const
    {
        const Key& k = K(e);
        for (uint32_t x = mNodes[e].prev; x != kNil; x = mNodes[x].prev)
            if (ovex::rel::Covers(K(x), k)) return true;
        return false;
    }

    void RemoveShadowedByLater()
    {
        BeginPass(0);
        for (uint32_t e = mTail; e != kNil;) {
            ++mDone;
            const uint32_t prev = mNodes[e].prev;
            if (IsRedundantByLater(e))
                Delete(e);
            else
                Report(mRemoved, mCount + mRemoved);
            e = prev;
        }
    }

    // Whether the packed fields allow p to absorb e: one field differs, and the two touch there.
    // Most pairs fail here; the entries themselves are looked at only for a likely fold.
    static bool MayAbsorb(const Key& p, const Key& e)
    {
        if (p.action != e.action || p.protocol != e.protocol || p.sourceCIDR != e.sourceCIDR ||
            p.targetCIDR != e.targetCIDR)
            return false;
        if (ovex::rel::IsIcmp(p.protocol) && (p.icmpType != e.icmpType || p.icmpCode != e.icmpCode)) return false;
        const bool sourcePorts = p.sp1 != e.sp1 || p.sp2 != e.sp2;
        const bool targetPorts = p.tp1 != e.tp1 || p.tp2 != e.tp2;
        const bool source = p.source[0] != e.source[0] || p.source[1] != e.source[1];
        const bool target = p.target[0] != e.target[0] || p.target[1] != e.target[1];
        const bool established = p.protocol == kProtoTCP && p.established != e.established;
        if (int(sourcePorts) + int(targetPorts) + int(source) + int(target) + int(established) != 1) return false;
        if (sourcePorts) return uint64_t(p.sp1) <= uint64_t(e.sp2) + 1 && uint64_t(e.sp1) <= uint64_t(p.sp2) + 1;
        if (targetPorts) return uint64_t(p.tp1) <= uint64_t(e.tp2) + 1 && uint64_t(e.tp1) <= uint64_t(p.tp2) + 1;
        if (source) return p.sourceCIDR > 0 && ovex::rel::CommonPrefix(p.source, e.source) >= p.sourceCIDR - 1;
        if (target) return p.targetCIDR > 0 && ovex::rel::CommonPrefix(p.target, e.target) >= p.targetCIDR - 1;
        return true;
    }

    bool TryAbsorbNode(uint32_t p, uint32_t e)
    {
        if (!MayAbsorb(K(p), K(e))) return false;
        if (!TryAbsorb(*mEntries[p], *mEntries[e])) return false;
        mNodes[p].key = KeyOf(*mEntries[p]);
        return true;
    }

    // The nearest entry from `from` upwards that absorbs e or shares packets with it. Entries
    // already handled in this pass are passed over, except one that shares packets with e under
    // another action: e must not cross it, so it stops the search like any partner.
    uint32_t FindPartnerFrom(uint32_t from, uint32_t e)
    {
        const Key& k = K(e);
        for (uint32_t p = from; p != kNil; p = mNodes[p].prev) {
            const Key& pk = K(p);
            if (mHandled[p]) {
                if (pk.action != k.action && ovex::rel::Intersects(pk, k)) return p;
                continue;
            }
            if (TryAbsorbNode(p, e)) return p;
            if (ovex::rel::Intersects(pk, k)) return p;
        }
        return kNil;
    }

    void HoistPass()
    {
        BuildNodes();
        BeginPass(mPass + 1);
        for (uint32_t e = mTail; e != kNil;) {
            if (mHandled[e]) {
                e = mNodes[e].prev;
                continue;
            }
            ++mDone;
            mNextVisit = mNodes[e].prev;
            Visit(e);
            e = mNextVisit;
        }
        mNextVisit = kNil;
        mDone = mTotal;
    }

    void Visit(uint32_t e)
    {
        if (IsRedundantByLater(e)) {
            Delete(e);
            return;
        }
        const Key& k = K(e);
        uint32_t p = FindPartnerFrom(mNodes[e].prev, e);
        bool placed = false;
        while (p != kNil && !placed) {
            const Key& pk = K(p);
            if (pk.action == k.action) {
                if (ovex::rel::Covers(k, pk) && Logged(pk)) {
                    // e would take the packets of an entry that logs them: it stays below it.
                    MoveAfter(e, p);
                    placed = true;
                } else if (ovex::rel::Covers(k, pk)) {
                    const uint32_t above = mNodes[p].prev;
                    Delete(p);
                    p = FindPartnerFrom(above, e);
                } else if (ovex::rel::Covers(pk, k)) {
                    Delete(e);
                    return;
                } else {
                    p = FindPartnerFrom(mNodes[p].prev, e);
                }
                continue;
            }
            // p takes part of e's traffic under another action: e can rise to just below p, or
            // replace an earlier entry that already decides exactly that part of e's traffic.
            const Key taken = ovex::rel::Intersect(k, pk);
            uint32_t replaced = kNil;
            for (uint32_t s = mNodes[p].prev; s != kNil; s = mNodes[s].prev) {
                const Key& sk = K(s);
                if (!ovex::rel::Intersects(k, sk)) continue;
                if (ovex::rel::SamePackets(ovex::rel::Intersect(k, sk), taken)) {
                    // Only an entry with e's own action may give way, or its traffic would
                    // change action.
                    if (sk.action == k.action && ovex::rel::Covers(k, sk) && !Logged(sk)) {
                        replaced = s;
                        break;
                    }
                    continue;
                }
                if (sk.action != k.action) break;
            }
            if (replaced != kNil) {
                MoveBefore(e, replaced);
                Erase(replaced);
                Report(mRemoved, mCount);
                p = FindPartnerFrom(mNodes[e].prev, e);
                continue;
            }
            MoveAfter(e, p);
            placed = true;
        }
        if (!placed) MoveBefore(e, mHead);
        mHandled[e] = 1;
        mEntries[e]->mIndex = kHandled;
        if (IsCoveredByEarlier(e))
            Delete(e);
        else
            Report(mRemoved, mCount);
    }

    ACLList& mSeg;
    SimplifyProgress* mProgress;
    size_t mRemovedBefore;
    size_t mCount;
    size_t mRemoved = 0;
    size_t mErased = 0;          // entries erased, the temporary one included
    ACLEntry* mTemp = nullptr;
    std::vector<Node> mNodes;
    std::vector<ACLEntry*> mEntries;   // null once erased
    std::vector<uint8_t> mHandled;
    uint32_t mHead = kNil;
    uint32_t mTail = kNil;
    uint32_t mNextVisit = kNil;  // next entry to visit in the running pass
    unsigned mPass = 0;          // for the progress: 0 the shadow removal, then the hoist passes
    size_t mDone = 0;            // entries visited in this pass
    size_t mTotal = 0;           // entries when this pass began
};

// Adapts a plain function and its context.
class FunctionProgress : public SimplifyProgress {
public:
    FunctionProgress(SimplifyCallback callback, void* context) : mCallback(callback), mContext(context) {}
    bool Progress(size_t removed, size_t count) override { return mCallback(mContext, removed, count); }

private:
    SimplifyCallback mCallback;
    void* mContext;
};

bool SameBlock(const uint8_t a[16], const uint8_t b[16])
{
    return std::memcmp(a, b, 16) == 0;
}

// Folds two sibling blocks of equal prefix length into their parent.
bool AbsorbBlock(uint8_t address[16], int32_t& cidr, const uint8_t other[16])
{
    if (cidr <= 0) return false;
    uint8_t a[16], b[16];
    std::memcpy(a, address, 16);
    std::memcpy(b, other, 16);
    MaskToPrefix(a, cidr - 1);
    MaskToPrefix(b, cidr - 1);
    if (!SameBlock(a, b)) return false;
    std::memcpy(address, a, 16);
    --cidr;
    return true;
}

bool AbsorbRange(uint32_t& low, uint32_t& high, uint32_t otherLow, uint32_t otherHigh)
{
    if (low > uint64_t(otherHigh) + 1 || otherLow > uint64_t(high) + 1) return false;
    if (otherLow < low) low = otherLow;
    if (otherHigh > high) high = otherHigh;
    return true;
}

}  // namespace

bool IsSimplifyBarrier(const ACLEntry& e)
{
    return e.HasReference() || e.mEvaluate || e.mReflect || e.mAction == kActionExcept ||
           (e.mNext && e.mNext->mAction == kActionExcept);
}

bool TryAbsorb(ACLEntry& p, const ACLEntry& e)
{
    if (p.mAction != e.mAction || p.mProtocol != e.mProtocol) return false;
    if (p.mSublistRef || e.mSublistRef) return false;
    if (p.mSourceNetworkRef != e.mSourceNetworkRef || p.mSourceNetworkID != e.mSourceNetworkID) return false;
    if (p.mTargetNetworkRef != e.mTargetNetworkRef || p.mTargetNetworkID != e.mTargetNetworkID) return false;
    if (p.mSourceServiceRef != e.mSourceServiceRef || p.mSourceServiceID != e.mSourceServiceID) return false;
    if (p.mTargetServiceRef != e.mTargetServiceRef || p.mTargetServiceID != e.mTargetServiceID) return false;
    if (!p.mSourceNetworkRef && p.mSourceCIDR != e.mSourceCIDR) return false;
    if (!p.mTargetNetworkRef && p.mTargetCIDR != e.mTargetCIDR) return false;
    if ((p.mProtocol == kProtoICMP || p.mProtocol == kProtoICMPv6) &&
        (p.mICMPType != e.mICMPType || p.mICMPCode != e.mICMPCode))
        return false;
    // Folding must not spread or drop a device option over the other entry's traffic.
    if (p.mLog != e.mLog || p.mReflect || e.mReflect || p.mEvaluate || e.mEvaluate) return false;

    enum Field { kNone, kSourcePorts, kTargetPorts, kSource, kTarget, kEstablished };
    Field differs = kNone;
    int differences = 0;
    auto note = [&](bool different, Field field) {
        if (different) {
            differs = field;
            ++differences;
        }
    };
    if (!p.mSourceServiceRef)
        note(p.mSourcePort1 != e.mSourcePort1 || p.mSourcePort2 != e.mSourcePort2, kSourcePorts);
    if (!p.mTargetServiceRef)
        note(p.mTargetPort1 != e.mTargetPort1 || p.mTargetPort2 != e.mTargetPort2, kTargetPorts);
    if (!p.mSourceNetworkRef) note(!SameBlock(p.mSourceAddress, e.mSourceAddress), kSource);
    if (!p.mTargetNetworkRef) note(!SameBlock(p.mTargetAddress, e.mTargetAddress), kTarget);
    if (p.mProtocol == kProtoTCP) note(p.mTCPEstablished != e.mTCPEstablished, kEstablished);
    if (differences != 1) return false;

    switch (differs) {
    case kSourcePorts:
        return AbsorbRange(p.mSourcePort1, p.mSourcePort2, e.mSourcePort1, e.mSourcePort2);
    case kTargetPorts:
        return AbsorbRange(p.mTargetPort1, p.mTargetPort2, e.mTargetPort1, e.mTargetPort2);
    case kSource:
        return AbsorbBlock(p.mSourceAddress, p.mSourceCIDR, e.mSourceAddress);
    case kTarget:
        return AbsorbBlock(p.mTargetAddress, p.mTargetCIDR, e.mTargetAddress);
    case kEstablished:
        p.mTCPEstablished = false;
        return true;
    case kNone:
        break;
    }
    return false;
}

bool Simplify(ACLList& list, SimplifyProgress* progress)
{
    // Entries flow from `rest` through `segment` to `done`; whatever happens, they all go back to
    // the list in that order.
    ACLList done, segment, rest;
    rest.TakeAll(list);
    struct Reassemble {
        ACLList& list;
        ACLList& done;
        ACLList& segment;
        ACLList& rest;
        ~Reassemble()
        {
            list.TakeAll(done);
            list.TakeAll(segment);
            list.TakeAll(rest);
        }
    } reassemble{list, done, segment, rest};

    size_t removed = 0;
    try {
        for (;;) {
            ACLEntry* barrier = nullptr;
            size_t count = 0;
            while (ACLEntry* e = rest.mHead) {
                if (IsSimplifyBarrier(*e)) {
                    barrier = e;
                    break;
                }
                segment.Append(rest.Remove(e, false));
                ++count;
            }
            {
                SegmentRun run(segment, count, progress, removed);
                run.Run(barrier == nullptr);
                removed += run.Removed();
            }
            done.TakeAll(segment);
            if (!barrier) break;
            done.Append(rest.Remove(barrier, false));
        }
    } catch (const StopRequested&) {
        return false;
    } catch (const std::bad_alloc&) {
        // Out of memory for the working arrays: what was done so far stays, as when stopped.
        return false;
    }
    return true;
}

bool Simplify(ACLList& list, SimplifyCallback callback, void* context)
{
    if (!callback) return Simplify(list, static_cast<SimplifyProgress*>(nullptr));
    FunctionProgress progress(callback, context);
    return Simplify(list, &progress);
}
