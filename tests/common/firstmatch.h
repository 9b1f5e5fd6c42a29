#pragma once
// Test-only packet model: a tiny first-match evaluator and a generator of interesting packets
// (the boundaries of every rule), used by the tests that check an operation keeps a list's meaning.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/aclentry.h"
#include "model/acllist.h"

namespace testing_fm {

struct Packet {
    uint8_t protocol = 6;
    std::array<uint8_t, 16> source{};
    std::array<uint8_t, 16> target{};
    uint32_t sourcePort = 0;
    uint32_t targetPort = 0;
    uint16_t icmpType = 0;
    uint16_t icmpCode = 0;
    bool established = false;

    std::string Text() const
    {
        std::ostringstream s;
        s << "proto " << unsigned(protocol) << " src ";
        for (int i = 12; i < 16; ++i) s << unsigned(source[i]) << (i < 15 ? "." : "");
        s << ":" << sourcePort << " dst ";
        for (int i = 12; i < 16; ++i) s << unsigned(target[i]) << (i < 15 ? "." : "");
        s << ":" << targetPort << " icmp " << icmpType << "/" << icmpCode << (established ? " est" : "");
        return s.str();
    }
};

inline bool InBlock(const std::array<uint8_t, 16>& addr, const uint8_t block[16], int prefix)
{
    uint8_t masked[16];
    std::memcpy(masked, addr.data(), 16);
    MaskToPrefix(masked, prefix);
    return std::memcmp(masked, block, 16) == 0;
}

// Whether an entry (without references, not an except) matches a packet.
inline bool Matches(const ACLEntry& e, const Packet& p)
{
    if (e.mProtocol != 0 && e.mProtocol != p.protocol) return false;
    if (!InBlock(p.source, e.mSourceAddress, e.mSourceCIDR)) return false;
    if (!InBlock(p.target, e.mTargetAddress, e.mTargetCIDR)) return false;
    if (p.sourcePort < e.mSourcePort1 || p.sourcePort > e.mSourcePort2) return false;
    if (p.targetPort < e.mTargetPort1 || p.targetPort > e.mTargetPort2) return false;
    if (e.mProtocol == kProtoICMP || e.mProtocol == kProtoICMPv6) {
        if (e.mICMPType != kICMPSplat && e.mICMPType != p.icmpType) return false;
        if (e.mICMPType != kICMPSplat && e.mICMPCode != kICMPSplat && e.mICMPCode != p.icmpCode) return false;
    }
    if (e.mProtocol == kProtoTCP && e.mTCPEstablished && !p.established) return false;
    return true;
}

// Whether an except entry takes the packet out of the entry it follows: the except removes one
// dimension only (source ports, else target ports, else the target or the source block).
inline bool Excluded(const ACLEntry& x, const Packet& p)
{
    if (x.mSourcePort1 != CP_MIN_PORT || x.mSourcePort2 != CP_MAX_PORT)
        return p.sourcePort >= x.mSourcePort1 && p.sourcePort <= x.mSourcePort2;
    if (x.mTargetPort1 != CP_MIN_PORT || x.mTargetPort2 != CP_MAX_PORT)
        return p.targetPort >= x.mTargetPort1 && p.targetPort <= x.mTargetPort2;
    const bool srcAny = x.mSourceCIDR == 0 || x.mSourceCIDR == 96;
    const bool dstAny = x.mTargetCIDR == 0 || x.mTargetCIDR == 96;
    if (srcAny && !dstAny) return InBlock(p.target, x.mTargetAddress, x.mTargetCIDR);
    if (!srcAny) return InBlock(p.source, x.mSourceAddress, x.mSourceCIDR);
    return false;
}

// First-match action of a plain list (except entries apply to the entry they follow);
// nullopt when no entry matches.
inline std::optional<uint32_t> FirstMatch(const ACLList& list, const Packet& p)
{
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
        if (e->mAction == kActionExcept) continue;
        bool hit = Matches(*e, p);
        const ACLEntry* x = e->mNext;
        for (; x && x->mAction == kActionExcept; x = x->mNext)
            if (hit && Excluded(*x, p)) hit = false;
        if (hit) return e->mAction;
    }
    return std::nullopt;
}

// Packets at the boundaries of every rule of the given lists: each dimension is drawn from the
// union of the rules' edges (first, last, one below, one above), so rules collide often.
inline std::vector<Packet> BoundaryPackets(const std::vector<const ACLList*>& lists, std::mt19937& rng,
                                           size_t count)
{
    std::set<std::array<uint8_t, 16>> sources, targets;
    std::set<uint32_t> sports, dports;
    std::set<uint8_t> protocols{0, 1, 6, 17, 47};
    std::set<uint16_t> types{0, 3, 8}, codes{0, 1};
    auto addBlock = [](std::set<std::array<uint8_t, 16>>& out, const uint8_t* addr, int prefix) {
        std::array<uint8_t, 16> lo{}, hi{};
        std::memcpy(lo.data(), addr, 16);
        hi = lo;
        for (int bit = prefix; bit < 128; ++bit) hi[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        out.insert(lo);
        out.insert(hi);
        auto below = lo, above = hi;
        for (int i = 15; i >= 12; --i) { if (below[i]-- != 0) break; }
        for (int i = 15; i >= 12; --i) { if (++above[i] != 0) break; }
        out.insert(below);
        out.insert(above);
    };
    auto addPorts = [](std::set<uint32_t>& out, uint32_t lo, uint32_t hi) {
        out.insert(lo);
        out.insert(hi);
        if (lo > 0) out.insert(lo - 1);
        if (hi < 65535) out.insert(hi + 1);
    };
    for (const ACLList* l : lists) {
        for (const ACLEntry* e = l->mHead; e; e = e->mNext) {
            addBlock(sources, e->mSourceAddress, e->mSourceCIDR);
            addBlock(targets, e->mTargetAddress, e->mTargetCIDR);
            addPorts(sports, e->mSourcePort1, e->mSourcePort2);
            addPorts(dports, e->mTargetPort1, e->mTargetPort2);
            protocols.insert(e->mProtocol);
            if (e->mICMPType != kICMPSplat) types.insert(e->mICMPType);
            if (e->mICMPCode != kICMPSplat) codes.insert(e->mICMPCode);
        }
    }
    auto pick = [&rng](const auto& set) {
        auto it = set.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, set.size() - 1)(rng));
        return *it;
    };
    std::vector<Packet> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Packet p;
        p.protocol = pick(protocols);
        if (p.protocol == 0) p.protocol = 6;
        p.source = pick(sources);
        p.target = pick(targets);
        if (p.protocol == kProtoTCP || p.protocol == kProtoUDP) {
            p.sourcePort = pick(sports);
            p.targetPort = pick(dports);
        }
        p.icmpType = pick(types);
        p.icmpCode = pick(codes);
        p.established = p.protocol == kProtoTCP && (rng() & 1);
        out.push_back(p);
    }
    return out;
}

}  // namespace testing_fm
