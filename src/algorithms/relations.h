#pragma once
// Fast forms of the entry relations for plain entries (no object references), used in the inner
// loops of simplification and merging. They give the same answers as ACLEntry::Intersects,
// Covers and Intersection for entries whose addresses are masked to their prefixes (an invariant
// of every entry), but work on a packed copy of the matching fields and never allocate.

#include <cstdint>
#include <cstring>

#include "model/aclentry.h"

namespace ovex::rel {

inline uint64_t LoadBig64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

inline bool IsIcmp(uint8_t protocol)
{
    return protocol == kProtoICMP || protocol == kProtoICMPv6;
}

// The matching fields of a plain entry, packed for the inner loops: addresses as two big-endian
// words each, so that a block test is two XORs and a count of leading zeros.
struct Key {
    uint64_t source[2];
    uint64_t target[2];
    uint16_t sp1, sp2, tp1, tp2;
    uint16_t action;
    uint16_t icmpType, icmpCode;
    uint8_t sourceCIDR, targetCIDR;
    uint8_t protocol;
    bool established;
};

inline Key KeyOf(const ACLEntry& e)
{
    Key k;
    k.source[0] = LoadBig64(e.mSourceAddress);
    k.source[1] = LoadBig64(e.mSourceAddress + 8);
    k.target[0] = LoadBig64(e.mTargetAddress);
    k.target[1] = LoadBig64(e.mTargetAddress + 8);
    // Ports and prefix lengths of an entry never exceed 65535 and 128.
    auto port = [](uint32_t p) { return uint16_t(p < CP_MAX_PORT ? p : CP_MAX_PORT); };
    k.sp1 = port(e.mSourcePort1);
    k.sp2 = port(e.mSourcePort2);
    k.tp1 = port(e.mTargetPort1);
    k.tp2 = port(e.mTargetPort2);
    k.action = uint16_t(e.mAction < 0xFFFF ? e.mAction : 0xFFFF);
    k.icmpType = e.mICMPType;
    k.icmpCode = e.mICMPCode;
    k.sourceCIDR = uint8_t(e.mSourceCIDR);
    k.targetCIDR = uint8_t(e.mTargetCIDR);
    k.protocol = e.mProtocol;
    k.established = e.mTCPEstablished;
    return k;
}

inline int CommonPrefix(const uint64_t a[2], const uint64_t b[2])
{
    const uint64_t hi = a[0] ^ b[0];
    if (hi) return __builtin_clzll(hi);
    const uint64_t lo = a[1] ^ b[1];
    return lo ? 64 + __builtin_clzll(lo) : 128;
}

inline bool Intersects(const Key& a, const Key& b)
{
    if (a.protocol != 0 && b.protocol != 0 && a.protocol != b.protocol) return false;
    if ((a.tp1 > b.tp1 ? a.tp1 : b.tp1) > (a.tp2 < b.tp2 ? a.tp2 : b.tp2)) return false;
    if ((a.sp1 > b.sp1 ? a.sp1 : b.sp1) > (a.sp2 < b.sp2 ? a.sp2 : b.sp2)) return false;
    if (CommonPrefix(a.target, b.target) < int(a.targetCIDR < b.targetCIDR ? a.targetCIDR : b.targetCIDR)) return false;
    if (CommonPrefix(a.source, b.source) < int(a.sourceCIDR < b.sourceCIDR ? a.sourceCIDR : b.sourceCIDR)) return false;
    if (IsIcmp(a.protocol)) {
        if (a.icmpType == kICMPSplat || b.icmpType == kICMPSplat) return true;
        if (a.icmpType != b.icmpType) return false;
        return a.icmpCode == kICMPSplat || b.icmpCode == kICMPSplat || a.icmpCode == b.icmpCode;
    }
    return true;
}

inline bool Covers(const Key& a, const Key& b)
{
    if (a.protocol != 0 && a.protocol != b.protocol) return false;
    if (a.tp1 > b.tp1 || a.tp2 < b.tp2 || a.sp1 > b.sp1 || a.sp2 < b.sp2) return false;
    if (b.targetCIDR < a.targetCIDR || CommonPrefix(a.target, b.target) < a.targetCIDR) return false;
    if (b.sourceCIDR < a.sourceCIDR || CommonPrefix(a.source, b.source) < a.sourceCIDR) return false;
    if (a.protocol == kProtoTCP && a.established && !b.established) return false;
    if (IsIcmp(a.protocol)) {
        if (a.icmpType == kICMPSplat) return true;
        if (a.icmpType != b.icmpType) return false;
        return a.icmpCode == kICMPSplat || a.icmpCode == b.icmpCode;
    }
    return true;
}

// The intersection of two keys (which must intersect), action aside.
inline Key Intersect(const Key& a, const Key& b)
{
    Key r;
    const Key& src = a.sourceCIDR > b.sourceCIDR ? a : b;
    const Key& dst = a.targetCIDR > b.targetCIDR ? a : b;
    r.source[0] = src.source[0];
    r.source[1] = src.source[1];
    r.sourceCIDR = src.sourceCIDR;
    r.target[0] = dst.target[0];
    r.target[1] = dst.target[1];
    r.targetCIDR = dst.targetCIDR;
    r.protocol = a.protocol != 0 ? a.protocol : b.protocol;
    r.sp1 = a.sp1 > b.sp1 ? a.sp1 : b.sp1;
    r.sp2 = a.sp2 < b.sp2 ? a.sp2 : b.sp2;
    r.tp1 = a.tp1 > b.tp1 ? a.tp1 : b.tp1;
    r.tp2 = a.tp2 < b.tp2 ? a.tp2 : b.tp2;
    r.icmpType = uint16_t(a.icmpType & b.icmpType);
    r.icmpCode = uint16_t(a.icmpCode & b.icmpCode);
    r.established = r.protocol == kProtoTCP && (a.established || b.established);
    r.action = a.action;
    return r;
}

// Whether two keys hold exactly the same packets (ports count only for TCP and UDP, as in
// SameMatch; unlike SameMatch, IPv4 "any" and the whole address space differ).
inline bool SamePackets(const Key& a, const Key& b)
{
    if (a.protocol != b.protocol || a.sourceCIDR != b.sourceCIDR || a.targetCIDR != b.targetCIDR) return false;
    if (a.icmpType != b.icmpType || a.icmpCode != b.icmpCode || a.established != b.established) return false;
    if ((a.protocol == kProtoTCP || a.protocol == kProtoUDP) &&
        (a.sp1 != b.sp1 || a.sp2 != b.sp2 || a.tp1 != b.tp1 || a.tp2 != b.tp2))
        return false;
    return a.source[0] == b.source[0] && a.source[1] == b.source[1] && a.target[0] == b.target[0] &&
           a.target[1] == b.target[1];
}

// a.Intersects(b) and a.Covers(b) for entries without references.
inline bool Intersects(const ACLEntry& a, const ACLEntry& b)
{
    return Intersects(KeyOf(a), KeyOf(b));
}

inline bool Covers(const ACLEntry& a, const ACLEntry& b)
{
    return Covers(KeyOf(a), KeyOf(b));
}

// a.SameMatch(b), tightened in the same way: blocks equal only with equal prefix lengths.
inline bool SameTraffic(const ACLEntry& a, const ACLEntry& b)
{
    if (!a.SameMatch(b)) return false;
    if (a.mSublistRef) return true;
    if (!a.mSourceNetworkRef && a.mSourceCIDR != b.mSourceCIDR) return false;
    if (!a.mTargetNetworkRef && a.mTargetCIDR != b.mTargetCIDR) return false;
    return true;
}

}  // namespace ovex::rel
