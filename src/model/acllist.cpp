/*
 * Keeps an access list as a doubly linked chain of owned entries, plus three arrays of owned
 * object lists (sublists, network and service objects, each itself an ACLList) that entries name
 * by ID. Append, InsertBefore and Remove do the relinking that most of the rest builds on. The
 * passes rewrite the chain in place: ExpandSublists splices sublist members in, ExpandNetworks and
 * ExpandServices turn object references into one entry per member, ApplyExcepts cuts rules by the
 * except entries behind them, and DropNonIPv4 removes what is not IPv4. DescribeEntry and Dump
 * render entries as text, and BuildSequenceIndex indexes the chain's runs for FindLongestRun,
 * holding raw entry pointers that Clear empties.
 */
#include "model/acllist.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <ostream>

#include "model/acltext.h"
#include "support/cpassert.h"

ACLList::ACLList()
{
    // Zeroes the counter block; the chain is still empty here, so no entry counters are touched.
    ResetCounters();
}

ACLList::ACLList(const ACLList& other)
{
    ResetCounters();
    // The copy starts with zeroed counters because CopyFrom does not copy mCounterBlock; an
    // allocation failure leaves a partial copy, since a constructor cannot pass on CopyFrom's
    // false.
    CopyFrom(other);
}

ACLList& ACLList::operator=(const ACLList& other)
{
    // Self-assignment is skipped because CopyFrom clears this list first; its allocation result is
    // dropped here.
    if (this != &other) CopyFrom(other);
    return *this;
}

ACLList::~ACLList()
{
    // Only the chain is freed explicitly; the object arrays free their lists through unique_ptr.
    Clear();
}

bool ACLList::CopyFrom(const ACLList& other)
{
    // Returning early matters: the Clear below would otherwise destroy the source.
    if (this == &other) return true;
    // Clear also empties the sequence index, whose pointers would otherwise point into freed
    // entries.
    Clear();
    // Copies the whole fixed buffer, terminator and any bytes behind it included.
    std::memcpy(mName, other.mName, kListNameSize);
    mID = other.mID;
    mKind = other.mKind;
    mRecordSize = other.mRecordSize;
    mSublists.clear();
    mNetworks.clear();
    mServices.clear();
    try {
        // Entries are copied and appended in order, so the copy keeps the source's sequence;
        // Append only runs after new succeeded.
        for (const ACLEntry* e = other.mHead; e; e = e->mNext) Append(new ACLEntry(*e));
        auto copyObjects = [](const ObjectArray& from, ObjectArray& to) {
            to.reserve(from.size());
            // Each object list is copied through the copy constructor, which recurses into that
            // list's own object arrays.
            for (const auto& object : from) to.push_back(std::make_unique<ACLList>(*object));
        };
        copyObjects(other.mSublists, mSublists);
        copyObjects(other.mNetworks, mNetworks);
        copyObjects(other.mServices, mServices);
    } catch (const std::bad_alloc&) {
        // Entries and objects copied before the failure stay in this list.
        return false;
    }
    return true;
}

void ACLList::SetName(const char* name)
{
    // Zeroing first guarantees the terminator: at most kListNameSize - 1 (127) bytes are copied,
    // so a longer name is cut, and a null name leaves it empty.
    std::memset(mName, 0, kListNameSize);
    if (name) std::memcpy(mName, name, strnlen(name, kListNameSize - 1));
}

size_t ACLList::Count() const
{
    size_t n = 0;
    for (const ACLEntry* e = mHead; e; e = e->mNext) ++n;
    return n;
}

// Numbers entries 0, 1, 2 and so on in chain order and returns the count; FindLongestRun uses
// these indexes to break ties.
size_t ACLList::Renumber()
{
    uint32_t n = 0;
    for (ACLEntry* e = mHead; e; e = e->mNext) e->mIndex = n++;
    return n;
}

ACLEntry* ACLList::EntryAt(size_t position) const
{
    ACLEntry* e = mHead;
    while (e && position--) e = e->mNext;
    return e;
}

void ACLList::Append(ACLEntry* entry)
{
    if (!entry) return;
    // The entry's old links are overwritten, so it must not still be linked into a chain.
    entry->mNext = nullptr;
    entry->mPrev = mTail;
    if (mTail)
        mTail->mNext = entry;
    else
        mHead = entry;
    mTail = entry;
}

ACLEntry* ACLList::Append(std::unique_ptr<ACLEntry> entry)
{
    // Ownership passes to the chain; a null pointer is ignored by Append and null is returned.
    ACLEntry* raw = entry.release();
    Append(raw);
    return raw;
}

void ACLList::InsertBefore(ACLEntry* entry, ACLEntry* before)
{
    if (!entry) return;
    // A null `before` means append; with an empty chain `before` cannot belong to it, so the entry
    // is appended then too.
    if (!before || !mHead) {
        Append(entry);
        return;
    }
    entry->mNext = before;
    entry->mPrev = before->mPrev;
    if (before->mPrev)
        before->mPrev->mNext = entry;
    else
        mHead = entry;
    before->mPrev = entry;
}

void ACLList::InsertAt(ACLEntry* entry, size_t position)
{
    // Position 0 inserts in front of the head; a position at or past the end appends, because
    // EntryAt returns null.
    InsertBefore(entry, EntryAt(position));
}

ACLEntry* ACLList::Remove(ACLEntry* entry, bool deleteIt)
{
    if (!entry) return nullptr;
    // With a single entry the entry must be the head, and both ends become null.
    if (mHead == mTail) {
        CP_ASSERT(entry == mHead);
        mHead = mTail = nullptr;
    } else if (entry == mHead) {
        mHead = entry->mNext;
        mHead->mPrev = nullptr;
    } else if (entry == mTail) {
        mTail = entry->mPrev;
        mTail->mNext = nullptr;
    } else {
        entry->mPrev->mNext = entry->mNext;
        entry->mNext->mPrev = entry->mPrev;
    }
    // Clearing the links lets a returned entry be appended or inserted elsewhere.
    entry->mNext = entry->mPrev = nullptr;
    if (deleteIt) {
        delete entry;
        return nullptr;
    }
    return entry;
}

void ACLList::Clear()
{
    // The index points at entries deleted below.
    mSequenceIndex.clear();
    ACLEntry* e = mHead;
    while (e) {
        ACLEntry* next = e->mNext;
        delete e;
        e = next;
    }
    mHead = mTail = nullptr;
}

void ACLList::TakeAll(ACLList& other)
{
    // Self-transfer and an empty source do nothing; the source's name and object lists, and this
    // list's sequence index, are left as they are.
    if (&other == this || !other.mHead) return;
    if (mTail) {
        mTail->mNext = other.mHead;
        other.mHead->mPrev = mTail;
    } else {
        mHead = other.mHead;
    }
    mTail = other.mTail;
    other.mHead = other.mTail = nullptr;
    other.mSequenceIndex.clear();
}

ACLList* ACLList::FindObject(ObjectArray& array, uint32_t id, bool create)
{
    // A linear scan; with duplicate IDs the first match wins.
    for (auto& object : array)
        if (object->mID == id) return object.get();
    if (!create) return nullptr;
    // The new object's kind follows from which of the three arrays was passed; any other array
    // gets kListService.
    uint32_t kind = &array == &mSublists ? kListSublist : &array == &mNetworks ? kListNetwork : kListService;
    try {
        auto object = std::make_unique<ACLList>();
        object->mID = id;
        object->mKind = kind;
        array.push_back(std::move(object));
    } catch (const std::bad_alloc&) {
        // Only an allocation failure makes a create request return null.
        return nullptr;
    }
    return array.back().get();
}

const ACLList* ACLList::FindObject(const ObjectArray& array, uint32_t id) const
{
    for (const auto& object : array)
        if (object->mID == id) return object.get();
    return nullptr;
}

void ACLList::ResetCounters()
{
    std::memset(mCounterBlock, 0, sizeof mCounterBlock);
    // Each entry keeps two counters, zeroed together with the list's counter block.
    for (ACLEntry* e = mHead; e; e = e->mNext) e->mCounters[0] = e->mCounters[1] = 0;
}

// ---------------------------------------------------------------------------------------------
// Expansion

namespace {

// Past its limit of new entries an expansion gives up as if memory had run out.
struct ExpansionBudget {
    // Most new entries one pass may create.
    size_t limit;
    size_t created = 0;
    void Take()
    {
        // Counted before each creation, so with limit 2 the third creation throws; the pass
        // catches bad_alloc and returns false with the list partly rewritten.
        if (++created > limit) throw std::bad_alloc();
    }
};

}  // namespace

// Replaces each sublist reference by that sublist's members and deletes entries whose network or
// service object does not exist; always returns true.
bool ACLList::ExpandSublists()
{
    ACLEntry* e = mHead;
    while (e) {
        if (e->mSublistRef) {
            ACLList* sub = FindSublist(e->mSublistID);
            ACLEntry* next = e->mNext;
            if (sub && sub->mHead) {
                // Move the members in behind the reference; the walk then meets them, so nested
                // references expand too, and a second or circular reference finds the sublist empty.
                ACLEntry* first = sub->mHead;
                ACLEntry* last = sub->mTail;
                // The sublist is emptied, so its members now belong to this chain.
                sub->mHead = sub->mTail = nullptr;
                first->mPrev = e;
                last->mNext = next;
                e->mNext = first;
                if (next)
                    next->mPrev = last;
                else
                    mTail = last;
                next = first;
            }
            // The reference entry goes whether or not it had members; a missing or empty sublist
            // just disappears.
            Remove(e, true);
            e = next;
            continue;
        }
        const ACLList* object = nullptr;
        bool referenced = true;
        // Only the first reference in this order is checked: source network, target network,
        // source service, target service.
        if (e->mSourceNetworkRef)
            object = FindNetwork(e->mSourceNetworkID);
        else if (e->mTargetNetworkRef)
            object = FindNetwork(e->mTargetNetworkID);
        else if (e->mSourceServiceRef)
            object = FindService(e->mSourceServiceID);
        else if (e->mTargetServiceRef)
            object = FindService(e->mTargetServiceID);
        else
            referenced = false;
        ACLEntry* next = e->mNext;
        // An entry naming a missing object is deleted; plain entries and entries whose object
        // exists are kept.
        if (referenced && !object) Remove(e, true);
        e = next;
    }
    return true;
}

// Replaces each entry that refers to a network (or service) object by one copy per member with the
// member's block (or ports) filled in; members with the except action become except entries.
// Returns false when the budget or memory runs out, leaving the list partly expanded.
bool ACLList::ExpandObjects(bool networks, size_t limit)
{
    ExpansionBudget budget{limit};
    try {
        ACLEntry* e = mHead;
        while (e) {
            const bool sourceRef = networks ? e->mSourceNetworkRef : e->mSourceServiceRef;
            const bool targetRef = networks ? e->mTargetNetworkRef : e->mTargetServiceRef;
            if (!sourceRef && !targetRef) {
                e = e->mNext;
                continue;
            }
            // The source reference is expanded first; a target reference on the same entry is
            // handled when the walk meets the copies.
            const bool source = sourceRef;
            const uint32_t id = networks ? (source ? e->mSourceNetworkID : e->mTargetNetworkID)
                                         : (source ? e->mSourceServiceID : e->mTargetServiceID);
            const ACLList* object = networks ? FindNetwork(id) : FindService(id);
            // The except entries that follow the referencing entry belong to it: every copy gets
            // its own set, so that they still apply to all of it once excepts are applied.
            std::vector<const ACLEntry*> trailing;
            for (const ACLEntry* x = e->mNext; x && x->mAction == kActionExcept; x = x->mNext) trailing.push_back(x);
            // New entries go in front of `after`, that is between the reference and its own
            // trailing excepts, in member order.
            ACLEntry* const after = e->mNext;
            ACLEntry* firstNew = nullptr;
            auto insert = [&](std::unique_ptr<ACLEntry> created) {
                // Counted before linking; if it throws, `created` still owns the entry and frees
                // it.
                budget.Take();
                ACLEntry* raw = created.release();
                InsertBefore(raw, after);
                if (!firstNew) firstNew = raw;
            };
            bool sawMember = false;
            // A missing object has no members, so the rule and its excepts are removed below.
            for (const ACLEntry* m = object ? object->mHead : nullptr; m; m = m->mNext) {
                const bool exceptMember = m->mAction == kActionExcept;
                // An except member with no member before it excludes from nothing; as an except
                // entry it would cut into the rule in front of this one.
                if (exceptMember && !sawMember) continue;
                if (!exceptMember && sawMember)
                    for (const ACLEntry* x : trailing) insert(std::make_unique<ACLEntry>(*x));
                sawMember |= !exceptMember;
                // A member copy inherits everything from the rule; an except member becomes a
                // fresh entry carrying only the except action and the member's block or ports.
                auto created = exceptMember ? std::make_unique<ACLEntry>() : std::make_unique<ACLEntry>(*e);
                ACLEntry& c = *created;
                if (exceptMember) c.mAction = kActionExcept;
                if (networks) {
                    if (source) {
                        c.mSourceNetworkRef = false;
                        // Object members hold their block and ports on the source side; the values
                        // go to whichever side the rule referenced.
                        c.SetSource(m->mSourceAddress, m->mSourceCIDR);
                    } else {
                        c.mTargetNetworkRef = false;
                        c.SetTarget(m->mSourceAddress, m->mSourceCIDR);
                    }
                } else if (source) {
                    c.mSourceServiceRef = false;
                    c.mSourcePort1 = m->mSourcePort1;
                    c.mSourcePort2 = m->mSourcePort2;
                } else {
                    c.mTargetServiceRef = false;
                    c.mTargetPort1 = m->mSourcePort1;
                    c.mTargetPort2 = m->mSourcePort2;
                }
                insert(std::move(created));
            }
            ACLEntry* next = firstNew;
            if (!sawMember) {
                // Nothing left of the rule: its excepts go with it.
                next = after;
                // The original excepts sit right behind `after`, so removing trailing.size()
                // entries from there takes exactly them.
                for (size_t i = 0; i < trailing.size(); ++i) {
                    ACLEntry* x = next;
                    next = x->mNext;
                    Remove(x, true);
                }
            }
            Remove(e, true);
            // The copies may still carry the other side's reference; the walk meets them again.
            e = next;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ACLList::ExpandNetworks(size_t limit)
{
    return ExpandObjects(true, limit);
}

bool ACLList::ExpandServices(size_t limit)
{
    return ExpandObjects(false, limit);
}

namespace {

// Block bit `bit` (0 = most significant bit of the first byte).
bool GetBit(const uint8_t* address, int bit)
{
    // Example: bit 9 is mask 0x40 in byte 1.
    return address[bit / 8] & (0x80 >> (bit % 8));
}

void SetBit(uint8_t* address, int bit, bool value)
{
    const uint8_t mask = uint8_t(0x80 >> (bit % 8));
    if (value)
        address[bit / 8] |= mask;
    else
        address[bit / 8] &= uint8_t(~mask);
}

}  // namespace

// Turns each rule and the except entries right behind it into plain pieces covering the rule minus
// each except in turn, and deletes the except entries. Pieces take the rule's place; a rule left
// with nothing is removed. Returns false when the budget or memory runs out, with the list partly
// processed.
bool ACLList::ApplyExcepts(size_t limit)
{
    ExpansionBudget budget{limit};
    try {
        ACLEntry* e = mHead;
        while (e) {
            if (e->mAction == kActionExcept) {
                e = e->mNext;
                continue;
            }
            std::vector<std::unique_ptr<ACLEntry>> excepts;
            while (e->mNext && e->mNext->mAction == kActionExcept) excepts.emplace_back(Remove(e->mNext, false));
            // All pieces of this rule stay between it and `stop`.
            ACLEntry* const stop = e->mNext;
            ACLEntry* first = e;
            // Each except cuts every current piece, including pieces made by earlier excepts.
            for (const auto& x : excepts) {
                ACLEntry* r = first;
                while (r && r != stop) {
                    ACLEntry* next = r->mNext;
                    bool deleted = false;
                    auto subtractPorts = [&](uint32_t& low, uint32_t& high, uint32_t xLow, uint32_t xHigh) {
                        // Disjoint ranges are unchanged.
                        if (xHigh < low || xLow > high) return;
                        // Example: piece 100-200 minus 150-160 keeps 100-149 here and adds 161-200
                        // as a new piece.
                        if (xLow > low && xHigh < high) {
                            budget.Take();
                            auto upper = std::make_unique<ACLEntry>(*r);
                            const uint32_t oldHigh = high;
                            high = xLow - 1;
                            uint32_t& upperLow = &low == &r->mSourcePort1 ? upper->mSourcePort1 : upper->mTargetPort1;
                            uint32_t& upperHigh = &low == &r->mSourcePort1 ? upper->mSourcePort2 : upper->mTargetPort2;
                            upperLow = xHigh + 1;
                            upperHigh = oldHigh;
                            // Inserted before `next`: the upper part is not examined again for this except.
                            InsertBefore(upper.release(), next);
                        } else if (xLow <= low && xHigh >= high) {
                            // Example: 100-200 minus 90-210 leaves nothing.
                            deleted = true;
                        } else if (xLow <= low) {
                            // Example: 100-200 minus 50-120 leaves 121-200; the branch below turns
                            // 100-200 minus 180-250 into 100-179.
                            low = xHigh + 1;
                        } else {
                            high = xLow - 1;
                        }
                    };
                    auto subtractBlock = [&](bool sourceSide) {
                        const uint8_t* xAddr = sourceSide ? x->mSourceAddress : x->mTargetAddress;
                        const int xPrefix = sourceSide ? x->mSourceCIDR : x->mTargetCIDR;
                        ACLEntry* cur = r;
                        for (;;) {
                            uint8_t* addr = sourceSide ? cur->mSourceAddress : cur->mTargetAddress;
                            int32_t& prefix = sourceSide ? cur->mSourceCIDR : cur->mTargetCIDR;
                            if (!BlocksOverlap(addr, prefix, xAddr, xPrefix)) break;
                            // The piece lies inside the except and goes entirely; r itself is only
                            // marked, since the outer loop removes it and moves `first`.
                            if (xPrefix <= prefix) {
                                if (cur == r) {
                                    deleted = true;
                                } else {
                                    Remove(cur, true);
                                }
                                break;
                            }
                            const int bit = prefix;  // the new last bit of the grown prefix
                            ++prefix;
                            // The half matching the except is exactly the except, so only the
                            // other half is kept.
                            if (prefix == xPrefix) {
                                SetBit(addr, bit, !GetBit(xAddr, bit));
                                break;
                            }
                            budget.Take();
                            auto copy = std::make_unique<ACLEntry>(*cur);
                            SetBit(addr, bit, !GetBit(xAddr, bit));
                            uint8_t* copyAddr = sourceSide ? copy->mSourceAddress : copy->mTargetAddress;
                            SetBit(copyAddr, bit, GetBit(xAddr, bit));
                            // The copy still overlaps the except and is examined next.
                            ACLEntry* raw = copy.release();
                            // Linked right after cur, still before `next`, so the outer loop does
                            // not meet these pieces again for the current except.
                            InsertBefore(raw, cur->mNext);
                            cur = raw;
                        }
                    };

                    // An except narrows one dimension: source ports if they are not the full
                    // range, else target ports, else address blocks.
                    if (x->mSourcePort1 != CP_MIN_PORT || x->mSourcePort2 != CP_MAX_PORT) {
                        subtractPorts(r->mSourcePort1, r->mSourcePort2, x->mSourcePort1, x->mSourcePort2);
                    } else if (x->mTargetPort1 != CP_MIN_PORT || x->mTargetPort2 != CP_MAX_PORT) {
                        subtractPorts(r->mTargetPort1, r->mTargetPort2, x->mTargetPort1, x->mTargetPort2);
                    } else {
                        // A prefix of 0 or 96 counts as Any; with both blocks Any the except cuts
                        // nothing, and with both set only the source block is subtracted.
                        const bool srcAny = x->mSourceCIDR == 0 || x->mSourceCIDR == 96;
                        const bool dstAny = x->mTargetCIDR == 0 || x->mTargetCIDR == 96;
                        if (srcAny && !dstAny)
                            subtractBlock(false);
                        else if (!srcAny)
                            subtractBlock(true);
                    }
                    if (deleted) {
                        // If r was the last piece, first becomes null and later excepts have
                        // nothing left to cut.
                        if (r == first) first = r->mNext != stop ? r->mNext : nullptr;
                        Remove(r, true);
                    }
                    r = next;
                }
            }
            // Jumps over the pieces; they are not rules to process again.
            e = stop;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Deletes ICMPv6 entries and entries whose source or target block, or any member of the named
// network object, is not IPv4; a missing object counts as failing. Sublist references are kept.
// Always returns true.
bool ACLList::DropNonIPv4()
{
    // A block with non-zero upper 96 bits is IPv6 even with a long prefix; keeping it would turn a
    // rule for 2001:db8::1 into one for 0.0.0.1 once rendered for an IPv4 device.
    auto blockFails = [](uint8_t* address, int32_t& prefix) {
        // A prefix of 0 is rewritten to 96, the IPv4 form of Any, on every block checked.
        if (prefix == 0) prefix = 96;
        return prefix < 96 || !IsIPv4Form(address);
    };
    auto objectFails = [&](ACLList* object) {
        if (!object) return true;
        bool fails = false;
        for (ACLEntry* m = object->mHead; m; m = m->mNext)
            if (blockFails(m->mSourceAddress, m->mSourceCIDR)) fails = true;
        return fails;
    };
    ACLEntry* e = mHead;
    while (e) {
        ACLEntry* next = e->mNext;
        bool drop = e->mProtocol == kProtoICMPv6;
        if (!drop && !e->mSublistRef) {
            drop = e->mSourceNetworkRef ? objectFails(FindNetwork(e->mSourceNetworkID))
                                        : blockFails(e->mSourceAddress, e->mSourceCIDR);
            // The target is checked only when the source passed.
            if (!drop)
                drop = e->mTargetNetworkRef ? objectFails(FindNetwork(e->mTargetNetworkID))
                                            : blockFails(e->mTargetAddress, e->mTargetCIDR);
        }
        if (drop) Remove(e, true);
        e = next;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text

namespace {

// Appends " <word> <text>", dropping the blank before texts that start with ">", "<" or "=".
void AppendPortText(std::string& out, const char* lead, const std::string& text)
{
    // Example: lead "Source port " and text ">1023" give "Source port>1023".
    out += lead;
    if (!text.empty() && (text[0] == '>' || text[0] == '<' || text[0] == '=') && !out.empty() && out.back() == ' ')
        out.pop_back();
    out += text;
}

bool AnyPorts(uint32_t low, uint32_t high)
{
    // True for the full range, which prints no port text.
    return low == CP_MIN_PORT && high == CP_MAX_PORT;
}

size_t CopyCut(const std::string& text, char* buffer, size_t bufSize)
{
    CP_ASSERT(bufSize);
    // Cuts to bufSize - 1 bytes and always terminates; returns the length written.
    const size_t n = std::min(text.size(), bufSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

}  // namespace

// Resolves object IDs to names; EntryText prints only blocks and ports.
std::string ACLList::DescribeEntry(const ACLEntry& e) const
{
    std::string out;
    if (e.mSublistRef) {
        const ACLList* sub = FindSublist(e.mSublistID);
        // A missing sublist shows its ID as signed, e.g. 4294967295 prints as -1.
        if (sub)
            out = std::string("Sublist: ") + sub->mName;
        else
            out = "Sublist ID=" + std::to_string(int32_t(e.mSublistID));
        return out;
    }
    // An except shows only the first field that is set: source block, source port, destination
    // block, destination port.
    if (e.mAction == kActionExcept) {
        out = "--";
        out += ActionText(e.mAction);
        out += ' ';
        const std::string source = AddressBlockText(e.mSourceAddress, e.mSourceCIDR);
        const std::string target = AddressBlockText(e.mTargetAddress, e.mTargetCIDR);
        if (source != "Any")
            out += "Source " + source;
        else if (!AnyPorts(e.mSourcePort1, e.mSourcePort2))
            AppendPortText(out, "Source port ", PortRangeString(kProtoTCP, e.mSourcePort1, e.mSourcePort2));
        else if (target != "Any")
            out += "Destination " + target;
        else if (!AnyPorts(e.mTargetPort1, e.mTargetPort2))
            AppendPortText(out, "Destination port ", PortRangeString(kProtoTCP, e.mTargetPort1, e.mTargetPort2));
    } else {
        out = ActionText(e.mAction);
        out += ' ';
        out += ProtocolText(e.mProtocol);
        out += ' ';
        auto side = [&](bool netRef, uint32_t netID, const uint8_t* addr, int prefix, bool svcRef, uint32_t svcID,
                        uint32_t low, uint32_t high) {
            if (netRef) {
                const ACLList* object = FindNetwork(netID);
                // A missing object prints as its ID, e.g. "ID=7".
                out += object ? std::string(object->mName) : "ID=" + std::to_string(netID);
            } else {
                out += AddressBlockText(addr, prefix);
            }
            if (svcRef) {
                const ACLList* object = FindService(svcID);
                out += ' ';
                out += object ? std::string(object->mName) : "ID=" + std::to_string(svcID);
            } else if (!AnyPorts(low, high)) {
                AppendPortText(out, " port ", PortRangeString(e.mProtocol, low, high));
            }
        };
        side(e.mSourceNetworkRef, e.mSourceNetworkID, e.mSourceAddress, e.mSourceCIDR, e.mSourceServiceRef,
             e.mSourceServiceID, e.mSourcePort1, e.mSourcePort2);
        out += " to ";
        side(e.mTargetNetworkRef, e.mTargetNetworkID, e.mTargetAddress, e.mTargetCIDR, e.mTargetServiceRef,
             e.mTargetServiceID, e.mTargetPort1, e.mTargetPort2);
    }
    if (e.mProtocol == kProtoICMP || e.mProtocol == kProtoICMPv6)
        out += " " + IcmpText(e.mProtocol == kProtoICMPv6, e.mICMPType, e.mICMPCode);
    if (e.mProtocol == kProtoTCP && e.mTCPEstablished) out += " established";
    if (e.mLog) out += " log";
    // Reflect shows the notes as its name, Evaluate replaces everything built so far, and
    // otherwise non-empty notes go in parentheses.
    if (e.mReflect) {
        out += " reflect ";
        out += e.mNotes;
    } else if (e.mEvaluate) {
        out = "Evaluate Reflect ";
        out += e.mNotes;
    } else if (e.mNotes[0]) {
        out += " (";
        out += e.mNotes;
        out += ")";
    }
    if (e.mExpiration) out += " expires on " + ExpiryText(e.mExpiration);
    return out;
}

size_t ACLList::DescribeEntry(const ACLEntry* entry, char* buffer, size_t bufSize) const
{
    CP_ASSERT(bufSize);
    // A null entry gives an empty string.
    if (!entry) return CopyCut(std::string(), buffer, bufSize);
    return CopyCut(DescribeEntry(*entry), buffer, bufSize);
}

bool ACLList::Dump(std::ostream& out, bool withNames) const
{
    // Lines longer than 999 characters are cut.
    char text[1000];
    int line = 0;
    for (const ACLEntry* e = mHead; e; e = e->mNext) {
        if (withNames)
            DescribeEntry(e, text, sizeof text);
        else
            EntryText(*e, text, sizeof text);
        // Lines are numbered from 1.
        out << ++line << ": " << text << '\n';
        // Stops at the first failed write.
        if (!out) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sequence index

bool ACLList::BuildSequenceIndex()
{
    // Builds a suffix array: each index slot stands for the run from an entry to the end, ordered
    // by comparing runs entry by entry with CompareEntries. Clearing first leaves the index empty
    // if building fails.
    mSequenceIndex.clear();
    try {
        std::vector<ACLEntry*> entries;
        for (ACLEntry* e = mHead; e; e = e->mNext) entries.push_back(e);
        const size_t n = entries.size();
        if (n == 0) {
            mSequenceIndex.shrink_to_fit();
            return true;
        }
        // Sequences starting at each entry are the suffixes of the list: sort them by prefix
        // doubling over entry ranks (rank 0 stands for "past the end", which sorts first).
        std::vector<uint32_t> order(n), rank(n), next(n);
        for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return CompareEntries(entries[a], entries[b]) < 0; });
        // Equal entries share a rank; ranks start at 1 so that 0 can mean past the end.
        uint32_t r = 1;
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && CompareEntries(entries[order[i - 1]], entries[order[i]]) != 0) ++r;
            rank[order[i]] = r;
        }
        // Each round sorts by the pair (rank of i, rank of i+k), which orders runs by their first
        // 2k entries, and stops once all n ranks differ. Example: entries A B A start with ranks 1
        // 2 1; with k=1 the pairs (1,2), (2,1), (1,0) give order 2, 0, 1, i.e. runs "A", "A B A",
        // "B A".
        for (size_t k = 1; r < n && k < n; k *= 2) {
            auto second = [&](uint32_t i) { return i + k < n ? rank[i + k] : 0u; };
            auto less = [&](uint32_t a, uint32_t b) {
                return rank[a] != rank[b] ? rank[a] < rank[b] : second(a) < second(b);
            };
            std::sort(order.begin(), order.end(), less);
            r = 1;
            next[order[0]] = 1;
            for (size_t i = 1; i < n; ++i) {
                if (less(order[i - 1], order[i])) ++r;
                next[order[i]] = r;
            }
            rank.swap(next);
        }
        mSequenceIndex.reserve(n);
        for (uint32_t i : order) mSequenceIndex.push_back(entries[i]);
    } catch (const std::bad_alloc&) {
        mSequenceIndex.clear();
        return false;
    }
    return true;
}

// Returns the index entry whose run here matches the most entries from `start` on, with that
// length in *outLength; null and 0 when the index is empty or no entry here equals `start`. Needs
// BuildSequenceIndex first, and mIndex values from Renumber for ties.
ACLEntry* ACLList::FindLongestRun(const ACLEntry* start, size_t* outLength) const
{
    if (outLength) *outLength = 0;
    if (mSequenceIndex.empty() || !start) return nullptr;
    size_t pos = 0;
    // When the first run already starts with an equal entry, pos 0 is the answer and the search is
    // skipped.
    if (CompareEntries(mSequenceIndex[0], start) != 0) {
        // First sequence whose first entry is not below the given entry.
        auto it = std::lower_bound(mSequenceIndex.begin(), mSequenceIndex.end(), start,
                                   [](const ACLEntry* seq, const ACLEntry* key) { return CompareEntries(seq, key) < 0; });
        if (it == mSequenceIndex.end() || CompareEntries(*it, start) != 0) return nullptr;
        pos = size_t(it - mSequenceIndex.begin());
    }
    ACLEntry* ret = nullptr;
    size_t best = 0;
    // Runs starting with an equal entry are adjacent in the index, so the scan stops at the first
    // run that matches nothing.
    for (; pos < mSequenceIndex.size(); ++pos) {
        ACLEntry* candidate = mSequenceIndex[pos];
        size_t run = 0;
        for (const ACLEntry *a = candidate, *b = start; a && b && CompareEntries(a, b) == 0; a = a->mNext, b = b->mNext)
            ++run;
        if (run == 0) break;
        // Ties go to the entry with the smaller mIndex.
        if (run > best || (run == best && ret && candidate->mIndex < ret->mIndex)) {
            best = run;
            ret = candidate;
        }
    }
    // The first candidate matches at least one entry, so ret is set.
    CP_ASSERT(ret);
    if (outLength) *outLength = best;
    return ret;
}
