/*
 * Addresses are kept as 16-byte blocks in network byte order. An IPv4 address is stored as twelve
 * zero bytes followed by its four bytes, with its prefix raised by 96. Every setter masks the
 * block to its prefix, so bits past the prefix are zero; BlocksOverlap, BlockInside and the
 * comparisons rely on that. On top of these helpers ACLEntry answers matching questions against
 * another entry: whether one packet can match both, whether one matches everything the other does,
 * whether both match alike, and their common part. CompareEntries gives a three-way order.
 * Protocol 0 and kICMPSplat act as wildcards.
 */
#include "model/aclentry.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "support/cpassert.h"

namespace {

// Reads four bytes as one big-endian word, so byte 0 becomes the most significant.
uint32_t LoadWord(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void StoreWord(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t LeftMask(int bits)
{
    // The two ends are handled apart because shifting a 32-bit value by 32 is undefined. For
    // example, bits 20 gives ~0u << 12 = 0xFFFFF000, and bits 0 gives 0.
    return bits <= 0 ? 0u : bits >= 32 ? 0xFFFFFFFFu : ~0u << (32 - bits);
}

bool IsIcmpProtocol(uint8_t protocol)
{
    return protocol == kProtoICMP || protocol == kProtoICMPv6;
}

// The ICMP compatibility rule shared by Intersects and Intersection.
bool IcmpCompatible(const ACLEntry& a, const ACLEntry& b)
{
    // A wildcard type on either side accepts every type. Otherwise the types must be equal, and
    // then a wildcard code on either side, or equal codes, is required.
    if (a.mICMPType == kICMPSplat || b.mICMPType == kICMPSplat) return true;
    if (a.mICMPType != b.mICMPType) return false;
    if (a.mICMPCode == kICMPSplat || b.mICMPCode == kICMPSplat) return true;
    return a.mICMPCode == b.mICMPCode;
}

bool BlockInside(const uint8_t inner[16], int innerPrefix, const uint8_t outer[16], int outerPrefix)
{
    if (innerPrefix < outerPrefix) return false;
    uint8_t masked[16];
    std::memcpy(masked, inner, 16);
    MaskToPrefix(masked, outerPrefix);
    return std::memcmp(masked, outer, 16) == 0;
}

int Compare3(uint64_t a, uint64_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int CompareBlocks(bool refA, uint32_t idA, const uint8_t* addrA, int prefixA,
                  bool refB, uint32_t idB, const uint8_t* addrB, int prefixB)
{
    // Referenced blocks sort after literal ones and are ordered by object id alone.
    if (refA != refB) return refA ? 1 : -1;
    if (refA) return Compare3(idA, idB);
    const bool anyA = IsAnyAddress(addrA, prefixA);
    const bool anyB = IsAnyAddress(addrB, prefixB);
    // Both kinds of "any" compare equal: prefix 0, and IPv4 prefix 96.
    if (anyA && anyB) return 0;
    // Because bytes are in network order, memcmp orders addresses numerically. The prefix only
    // breaks ties between equal addresses.
    if (int c = std::memcmp(addrA, addrB, 16)) return c < 0 ? -1 : 1;
    return Compare3(uint32_t(prefixA), uint32_t(prefixB));
}

int ComparePorts(bool refA, uint32_t idA, uint32_t lowA, uint32_t highA,
                 bool refB, uint32_t idB, uint32_t lowB, uint32_t highB)
{
    // Referenced services sort after literal ranges. Literal ranges order by low port, then high
    // port.
    if (refA != refB) return refA ? 1 : -1;
    if (refA) return Compare3(idA, idB);
    if (int c = Compare3(lowA, lowB)) return c;
    return Compare3(highA, highB);
}

}  // namespace

void MaskToPrefix(uint8_t address[16], int prefixLength)
{
    // Word by word in network order: the word holding the prefix end is masked, later words zeroed.
    const int word = prefixLength <= 32 ? 0 : prefixLength <= 64 ? 1 : prefixLength <= 96 ? 2 : 3;
    const int bits = prefixLength - 32 * word;
    StoreWord(address + 4 * word, LoadWord(address + 4 * word) & LeftMask(bits));
    for (int w = word + 1; w < 4; ++w) StoreWord(address + 4 * w, 0);
}

bool BlocksOverlap(const uint8_t a[16], int prefixA, const uint8_t b[16], int prefixB)
{
    uint8_t ma[16], mb[16];
    std::memcpy(ma, a, 16);
    std::memcpy(mb, b, 16);
    MaskToPrefix(ma, prefixB);
    MaskToPrefix(mb, prefixA);
    return std::memcmp(ma, mb, 16) == 0;
}

bool IsIPv4Form(const uint8_t address[16])
{
    static const uint8_t zero[12] = {};
    return std::memcmp(address, zero, 12) == 0;
}

bool IsAnyAddress(const uint8_t address[16], int prefixLength)
{
    // Prefix 96 on an IPv4-form block is IPv4 /0, the IPv4 counterpart of prefix 0.
    return prefixLength == 0 || (prefixLength == 96 && IsIPv4Form(address));
}

void IPv4ToBlock(uint32_t ipv4, uint8_t address[16])
{
    std::memset(address, 0, 12);
    StoreWord(address + 12, ipv4);
}

uint32_t BlockToIPv4(const uint8_t address[16])
{
    return LoadWord(address + 12);
}

// Records the creation time as seconds, truncated to 32 bits.
ACLEntry::ACLEntry() : mCreated(uint32_t(std::time(nullptr))) {}

ACLEntry::ACLEntry(uint32_t action, uint8_t protocol,
                   const uint32_t source[4], int srcMask, uint32_t sourcePort1, uint32_t sourcePort2,
                   const uint32_t target[4], int dstMask, uint32_t targetPort1, uint32_t targetPort2,
                   uint16_t icmpType, uint16_t icmpCode, bool established,
                   uint32_t expiration, uint32_t spare, uint32_t created, const char* note)
    : mAction(action), mProtocol(protocol), mSourceCIDR(srcMask), mSourcePort1(sourcePort1),
      mSourcePort2(sourcePort2), mTargetCIDR(dstMask), mTargetPort1(targetPort1), mTargetPort2(targetPort2),
      mICMPType(icmpType), mICMPCode(icmpCode), mTCPEstablished(established), mExpiration(expiration),
      mSpare(spare), mCreated(created)
{
    CP_ASSERT(srcMask <= CP_MAX_CIDR);
    CP_ASSERT(dstMask <= CP_MAX_CIDR);
    // The source and target arrive as four 32-bit words, most significant first. Each is stored
    // big-endian and then masked to its prefix.
    for (int w = 0; w < 4; ++w) {
        StoreWord(mSourceAddress + 4 * w, source[w]);
        StoreWord(mTargetAddress + 4 * w, target[w]);
    }
    MaskToPrefix(mSourceAddress, mSourceCIDR);
    MaskToPrefix(mTargetAddress, mTargetCIDR);
    SetNotes(note);
}

ACLEntry::ACLEntry(const ACLEntry& other)
{
    *this = other;
    // A copy starts outside any list. Assignment, by contrast, copies mNext and mPrev as well.
    mNext = mPrev = nullptr;
}

ACLEntry& ACLEntry::operator=(const ACLEntry& other)
{
    // Self-assignment returns early, leaving the entry untouched.
    if (this == &other) return *this;
    mAction = other.mAction;
    mProtocol = other.mProtocol;
    std::memcpy(mSourceAddress, other.mSourceAddress, 16);
    mSourceCIDR = other.mSourceCIDR;
    mSourcePort1 = other.mSourcePort1;
    mSourcePort2 = other.mSourcePort2;
    std::memcpy(mTargetAddress, other.mTargetAddress, 16);
    mTargetCIDR = other.mTargetCIDR;
    mTargetPort1 = other.mTargetPort1;
    mTargetPort2 = other.mTargetPort2;
    mICMPType = other.mICMPType;
    mICMPCode = other.mICMPCode;
    mTCPEstablished = other.mTCPEstablished;
    std::memcpy(mNotes, other.mNotes, kNoteSize);
    mNext = other.mNext;
    mPrev = other.mPrev;
    mIndex = other.mIndex;
    mCounters[0] = other.mCounters[0];
    mCounters[1] = other.mCounters[1];
    mExpiration = other.mExpiration;
    mSpare = other.mSpare;
    mCreated = other.mCreated;
    mSublistRef = other.mSublistRef;
    mSublistID = other.mSublistID;
    mSourceNetworkRef = other.mSourceNetworkRef;
    mSourceNetworkID = other.mSourceNetworkID;
    mTargetNetworkRef = other.mTargetNetworkRef;
    mTargetNetworkID = other.mTargetNetworkID;
    mSourceServiceRef = other.mSourceServiceRef;
    mSourceServiceID = other.mSourceServiceID;
    mTargetServiceRef = other.mTargetServiceRef;
    mTargetServiceID = other.mTargetServiceID;
    mLog = other.mLog;
    mEvaluate = other.mEvaluate;
    mReflect = other.mReflect;
    return *this;
}

void ACLEntry::SetNotes(const char* note)
{
    // The whole buffer is zeroed first. A shorter note therefore leaves no bytes of the old one,
    // and a null note simply clears it.
    std::memset(mNotes, 0, kNoteSize);
    if (!note) return;
    // At most kMaxNoteLength bytes are copied; anything longer is cut.
    const size_t n = strnlen(note, kMaxNoteLength);
    std::memcpy(mNotes, note, n);
}

void ACLEntry::SetSource(const uint8_t address[16], int prefixLength)
{
    CP_ASSERT(prefixLength >= 0 && prefixLength <= CP_MAX_CIDR);
    std::memcpy(mSourceAddress, address, 16);
    mSourceCIDR = prefixLength;
    MaskToPrefix(mSourceAddress, prefixLength);
}

void ACLEntry::SetTarget(const uint8_t address[16], int prefixLength)
{
    CP_ASSERT(prefixLength >= 0 && prefixLength <= CP_MAX_CIDR);
    std::memcpy(mTargetAddress, address, 16);
    mTargetCIDR = prefixLength;
    MaskToPrefix(mTargetAddress, prefixLength);
}

void ACLEntry::SetSourceIPv4(uint32_t ipv4, int ipv4PrefixLength)
{
    uint8_t block[16];
    IPv4ToBlock(ipv4, block);
    // The IPv4 prefix is raised by 96, so an IPv4 /24 becomes block prefix 120.
    SetSource(block, 96 + ipv4PrefixLength);
}

void ACLEntry::SetTargetIPv4(uint32_t ipv4, int ipv4PrefixLength)
{
    uint8_t block[16];
    IPv4ToBlock(ipv4, block);
    SetTarget(block, 96 + ipv4PrefixLength);
}

bool ACLEntry::IsMatchAll() const
{
    // The answer rests on the two prefixes and the protocol alone. The assertion states that
    // ports, ICMP fields and the established flag are then at their wildcard values.
    if (mSourceCIDR != 0 || mTargetCIDR != 0 || mProtocol != 0) return false;
    CP_ASSERT_MSG(mSourcePort1 == CP_MIN_PORT && mSourcePort2 == CP_MAX_PORT && mTargetPort1 == CP_MIN_PORT &&
                      mTargetPort2 == CP_MAX_PORT && mICMPType == kICMPSplat && mICMPCode == kICMPSplat &&
                      !mTCPEstablished,
                  "mSourcePort1 == CP_MIN_PORT && mSourcePort2 == CP_MAX_PORT && mTargetPort1 == CP_MIN_PORT "
                  "&& mTargetPort2 == CP_MAX_PORT && mICMPType == kICMPSplat && mICMPCode == kICMPSplat "
                  "&& !mTCPEstablished");
    return true;
}

bool ACLEntry::HasReference() const
{
    return mSublistRef || mSourceNetworkRef || mTargetNetworkRef || mSourceServiceRef || mTargetServiceRef;
}

bool ACLEntry::IsIPv4Only() const
{
    auto ok = [](const uint8_t* addr, int prefix) {
        // Prefix 0 is accepted because masking to 0 clears the block, which makes it IPv4 form. A
        // prefix between 1 and 95 would reach into the twelve zero bytes.
        return IsIPv4Form(addr) && (prefix == 0 || prefix >= 96);
    };
    return ok(mSourceAddress, mSourceCIDR) && ok(mTargetAddress, mTargetCIDR);
}

bool ACLEntry::Intersects(const ACLEntry& o) const
{
    // Protocol 0 matches every protocol, so only two different nonzero protocols rule out an
    // overlap.
    if (mProtocol != 0 && o.mProtocol != 0 && mProtocol != o.mProtocol) return false;
    // A side held by an object reference is skipped here, so it counts as possibly overlapping.
    if (!mSourceNetworkRef && !o.mSourceNetworkRef &&
        !BlocksOverlap(mSourceAddress, mSourceCIDR, o.mSourceAddress, o.mSourceCIDR))
        return false;
    if (!mTargetNetworkRef && !o.mTargetNetworkRef &&
        !BlocksOverlap(mTargetAddress, mTargetCIDR, o.mTargetAddress, o.mTargetCIDR))
        return false;
    // Two port ranges overlap when the larger low end is at most the smaller high end. For
    // example, 80–90 and 85–100 give 85 ≤ 90.
    if (!mSourceServiceRef && !o.mSourceServiceRef &&
        std::max(mSourcePort1, o.mSourcePort1) > std::min(mSourcePort2, o.mSourcePort2))
        return false;
    if (!mTargetServiceRef && !o.mTargetServiceRef &&
        std::max(mTargetPort1, o.mTargetPort1) > std::min(mTargetPort2, o.mTargetPort2))
        return false;
    if (IsIcmpProtocol(mProtocol)) return IcmpCompatible(*this, o);
    return true;
}

bool ACLEntry::Covers(const ACLEntry& o) const
{
    // Address containment compares the literal blocks even when a network reference is set. Port
    // containment, below, is skipped for referenced services.
    if (!BlockInside(o.mSourceAddress, o.mSourceCIDR, mSourceAddress, mSourceCIDR)) return false;
    if (!BlockInside(o.mTargetAddress, o.mTargetCIDR, mTargetAddress, mTargetCIDR)) return false;
    // A protocol-0 entry covers every protocol. A specific protocol covers only the same one.
    if (mProtocol != 0 && mProtocol != o.mProtocol) return false;
    if (!mSourceServiceRef && !o.mSourceServiceRef &&
        (mSourcePort1 > o.mSourcePort1 || mSourcePort2 < o.mSourcePort2))
        return false;
    if (!mTargetServiceRef && !o.mTargetServiceRef &&
        (mTargetPort1 > o.mTargetPort1 || mTargetPort2 < o.mTargetPort2))
        return false;
    // A rule limited to established TCP does not cover one that also matches new connections.
    if (mProtocol == kProtoTCP && mTCPEstablished && !o.mTCPEstablished) return false;
    if (IsIcmpProtocol(mProtocol)) {
        // A wildcard type covers every type and code. Otherwise the type must match, and the code
        // must be a wildcard or equal.
        if (mICMPType == kICMPSplat) return true;
        if (mICMPType != o.mICMPType) return false;
        return mICMPCode == kICMPSplat || mICMPCode == o.mICMPCode;
    }
    return true;
}

bool ACLEntry::SameMatch(const ACLEntry& o) const
{
    // When either side uses a sublist, only the sublist ids decide, and every other field is
    // ignored.
    if (mSublistRef || o.mSublistRef) return mSublistRef && o.mSublistRef && mSublistID == o.mSublistID;
    if (mProtocol != o.mProtocol) return false;
    auto sameBlock = [](bool ref, uint32_t id, const uint8_t* addr, int prefix,
                        uint32_t oid, const uint8_t* oaddr, int oprefix) {
        if (ref) return id == oid;
        if (IsAnyAddress(addr, prefix) && IsAnyAddress(oaddr, oprefix)) return true;
        return prefix == oprefix && std::memcmp(addr, oaddr, 16) == 0;
    };
    if (!sameBlock(mSourceNetworkRef, mSourceNetworkID, mSourceAddress, mSourceCIDR, o.mSourceNetworkID,
                   o.mSourceAddress, o.mSourceCIDR))
        return false;
    if (!sameBlock(mTargetNetworkRef, mTargetNetworkID, mTargetAddress, mTargetCIDR, o.mTargetNetworkID,
                   o.mTargetAddress, o.mTargetCIDR))
        return false;
    // Log, reflect and evaluate take part, but the action does not. Two entries with opposite
    // actions can therefore match alike.
    if (mICMPType != o.mICMPType || mICMPCode != o.mICMPCode || mTCPEstablished != o.mTCPEstablished ||
        mLog != o.mLog || mReflect != o.mReflect || mEvaluate != o.mEvaluate)
        return false;
    // Ports and services are compared only for TCP and UDP.
    if (mProtocol == kProtoTCP || mProtocol == kProtoUDP) {
        if (mSourceServiceRef != o.mSourceServiceRef) return false;
        if (mSourceServiceRef ? mSourceServiceID != o.mSourceServiceID
                              : (mSourcePort1 != o.mSourcePort1 || mSourcePort2 != o.mSourcePort2))
            return false;
        if (mTargetServiceRef != o.mTargetServiceRef) return false;
        if (mTargetServiceRef ? mTargetServiceID != o.mTargetServiceID
                              : (mTargetPort1 != o.mTargetPort1 || mTargetPort2 != o.mTargetPort2))
            return false;
    }
    return true;
}

std::unique_ptr<ACLEntry> ACLEntry::Intersection(const ACLEntry& o) const
{
    // References must be the same kind and id on both sides, or there is no result. This holds for
    // both networks and both services, and the references are then copied from this entry.
    if (mSourceNetworkRef != o.mSourceNetworkRef ||
        (mSourceNetworkRef && mSourceNetworkID != o.mSourceNetworkID))
        return nullptr;
    if (!mSourceNetworkRef && !BlocksOverlap(mSourceAddress, mSourceCIDR, o.mSourceAddress, o.mSourceCIDR))
        return nullptr;
    if (mTargetNetworkRef != o.mTargetNetworkRef ||
        (mTargetNetworkRef && mTargetNetworkID != o.mTargetNetworkID))
        return nullptr;
    if (!mTargetNetworkRef && !BlocksOverlap(mTargetAddress, mTargetCIDR, o.mTargetAddress, o.mTargetCIDR))
        return nullptr;
    if (mProtocol != 0 && o.mProtocol != 0 && mProtocol != o.mProtocol) return nullptr;
    // When either protocol is 0, the common protocol is the other one. If both are 0 it stays 0.
    const uint8_t protocol = mProtocol != 0 ? mProtocol : o.mProtocol;

    uint32_t sp1 = mSourcePort1, sp2 = mSourcePort2, tp1 = mTargetPort1, tp2 = mTargetPort2;
    if (mSourceServiceRef != o.mSourceServiceRef ||
        (mSourceServiceRef && mSourceServiceID != o.mSourceServiceID))
        return nullptr;
    if (!mSourceServiceRef) {
        sp1 = std::max(mSourcePort1, o.mSourcePort1);
        sp2 = std::min(mSourcePort2, o.mSourcePort2);
        if (sp1 > sp2) return nullptr;
    }
    if (mTargetServiceRef != o.mTargetServiceRef ||
        (mTargetServiceRef && mTargetServiceID != o.mTargetServiceID))
        return nullptr;
    if (!mTargetServiceRef) {
        tp1 = std::max(mTargetPort1, o.mTargetPort1);
        tp2 = std::min(mTargetPort2, o.mTargetPort2);
        if (tp1 > tp2) return nullptr;
    }
    if (IsIcmpProtocol(mProtocol) && !IcmpCompatible(*this, o)) return nullptr;

    // Allocation uses nothrow, so running out of memory also yields null, just as disjoint entries
    // do.
    std::unique_ptr<ACLEntry> r(new (std::nothrow) ACLEntry());
    if (!r) return nullptr;
    r->mAction = mAction;
    r->mProtocol = protocol;
    // The two blocks were shown to overlap, so the one with the longer prefix lies inside the
    // other and is their common part. On equal prefixes `o` is taken.
    const ACLEntry& src = mSourceCIDR > o.mSourceCIDR ? *this : o;
    const ACLEntry& dst = mTargetCIDR > o.mTargetCIDR ? *this : o;
    std::memcpy(r->mSourceAddress, src.mSourceAddress, 16);
    r->mSourceCIDR = src.mSourceCIDR;
    std::memcpy(r->mTargetAddress, dst.mTargetAddress, 16);
    r->mTargetCIDR = dst.mTargetCIDR;
    r->mSourcePort1 = sp1;
    r->mSourcePort2 = sp2;
    r->mTargetPort1 = tp1;
    r->mTargetPort2 = tp2;
    // The result is established-only when either side is, but only for TCP.
    r->mTCPEstablished = protocol == kProtoTCP && (mTCPEstablished || o.mTCPEstablished);
    r->mICMPType = uint16_t(mICMPType & o.mICMPType);
    r->mICMPCode = uint16_t(mICMPCode & o.mICMPCode);
    // The result has no expiration and takes its creation time from `o` and its action from this
    // entry. Notes and flags keep their defaults.
    r->mExpiration = 0;
    r->mSpare = 0;
    r->mCreated = o.mCreated;
    r->mSourceNetworkRef = mSourceNetworkRef;
    r->mSourceNetworkID = mSourceNetworkID;
    r->mTargetNetworkRef = mTargetNetworkRef;
    r->mTargetNetworkID = mTargetNetworkID;
    r->mSourceServiceRef = mSourceServiceRef;
    r->mSourceServiceID = mSourceServiceID;
    r->mTargetServiceRef = mTargetServiceRef;
    r->mTargetServiceID = mTargetServiceID;
    return r;
}

int CompareEntries(const ACLEntry* a, const ACLEntry* b)
{
    // A null pointer sorts before any entry, and two nulls compare equal.
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    // Sublist references sort after all other entries and are ordered by sublist id alone.
    if (a->mSublistRef != b->mSublistRef) return a->mSublistRef ? 1 : -1;
    if (a->mSublistRef) return Compare3(a->mSublistID, b->mSublistID);
    if (int c = Compare3(a->mAction, b->mAction)) return c;
    if (int c = Compare3(a->mProtocol, b->mProtocol)) return c;
    if (int c = CompareBlocks(a->mSourceNetworkRef, a->mSourceNetworkID, a->mSourceAddress, a->mSourceCIDR,
                              b->mSourceNetworkRef, b->mSourceNetworkID, b->mSourceAddress, b->mSourceCIDR))
        return c;
    if (int c = ComparePorts(a->mSourceServiceRef, a->mSourceServiceID, a->mSourcePort1, a->mSourcePort2,
                             b->mSourceServiceRef, b->mSourceServiceID, b->mSourcePort1, b->mSourcePort2))
        return c;
    if (int c = CompareBlocks(a->mTargetNetworkRef, a->mTargetNetworkID, a->mTargetAddress, a->mTargetCIDR,
                              b->mTargetNetworkRef, b->mTargetNetworkID, b->mTargetAddress, b->mTargetCIDR))
        return c;
    if (int c = ComparePorts(a->mTargetServiceRef, a->mTargetServiceID, a->mTargetPort1, a->mTargetPort2,
                             b->mTargetServiceRef, b->mTargetServiceID, b->mTargetPort1, b->mTargetPort2))
        return c;
    // ICMP fields count only for ICMP protocols, and the established flag only for TCP.
    if (IsIcmpProtocol(a->mProtocol)) {
        if (int c = Compare3(a->mICMPType, b->mICMPType)) return c;
        if (int c = Compare3(a->mICMPCode, b->mICMPCode)) return c;
    }
    if (a->mProtocol == kProtoTCP && a->mTCPEstablished != b->mTCPEstablished) return a->mTCPEstablished ? 1 : -1;
    // Log, notes, counters, expiration and creation time do not take part. Entries that differ
    // only in those fields compare equal.
    if (a->mReflect != b->mReflect) return a->mReflect ? 1 : -1;
    if (a->mEvaluate != b->mEvaluate) return a->mEvaluate ? 1 : -1;
    return 0;
}
