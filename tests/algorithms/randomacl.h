#pragma once
// Random lists for the property tests of the list algorithms: small address and port universes so
// that rules overlap, nest, touch and repeat often; both kinds of "any" block (the whole address
// space and IPv4 any); TCP, UDP, ICMP with types and codes, other protocols, established.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/firstmatch.h"
#include "model/aclentry.h"
#include "model/acllist.h"
#include "model/acltext.h"

namespace testing_algo {

// Iterations of a property test: the default, or scaled by OVEX_PROPERTY_SCALE.
inline int Iterations(int base)
{
    if (const char* s = std::getenv("OVEX_PROPERTY_SCALE")) {
        const double scale = std::atof(s);
        if (scale > 0) return std::max(1, int(base * scale));
    }
    return base;
}

inline uint32_t Pick(std::mt19937& rng, uint32_t n)
{
    return uint32_t(rng() % n);
}

inline void RandomBlock(std::mt19937& rng, uint8_t address[16], int& prefix)
{
    // IPv4 prefix lengths over a handful of addresses inside 10.0.0.0/24 plus a neighbour.
    static const int ipv4Prefixes[] = {8, 16, 23, 24, 25, 26, 30, 31, 32, 32, 32};
    static const uint32_t hosts[] = {0x0A000000, 0x0A000001, 0x0A000002, 0x0A000003, 0x0A000040,
                                     0x0A000080, 0x0A000081, 0x0A0000C0, 0x0A000100, 0x0B000000};
    const uint32_t kind = Pick(rng, 12);
    if (kind == 0) {            // the whole address space
        std::memset(address, 0, 16);
        prefix = 0;
        return;
    }
    if (kind == 1) {            // IPv4 any
        IPv4ToBlock(0, address);
        prefix = 96;
        return;
    }
    IPv4ToBlock(hosts[Pick(rng, 10)], address);
    prefix = 96 + ipv4Prefixes[Pick(rng, 11)];
    MaskToPrefix(address, prefix);
}

inline void RandomRange(std::mt19937& rng, uint32_t& low, uint32_t& high)
{
    static const uint32_t edges[] = {0, 20, 21, 22, 23, 24, 80, 81, 1023, 1024, 65535};
    if (Pick(rng, 3) == 0) return;   // any
    uint32_t a = edges[Pick(rng, 11)], b = edges[Pick(rng, 11)];
    low = std::min(a, b);
    high = std::max(a, b);
}

struct RuleOptions {
    bool rateLimit = false;   // also draw action 1
};

inline std::unique_ptr<ACLEntry> RandomRule(std::mt19937& rng, const RuleOptions& options = {})
{
    auto e = std::make_unique<ACLEntry>();
    static const uint8_t protocols[] = {0, 0, 6, 6, 6, 17, 17, 1, 1, 47};
    e->mProtocol = protocols[Pick(rng, 10)];
    e->mAction = Pick(rng, 2) ? kActionPermit : kActionDeny;
    if (options.rateLimit && Pick(rng, 6) == 0) e->mAction = kActionRatelimit;
    RandomBlock(rng, e->mSourceAddress, e->mSourceCIDR);
    RandomBlock(rng, e->mTargetAddress, e->mTargetCIDR);
    if (e->mProtocol == kProtoTCP || e->mProtocol == kProtoUDP) {
        RandomRange(rng, e->mSourcePort1, e->mSourcePort2);
        RandomRange(rng, e->mTargetPort1, e->mTargetPort2);
    }
    if (e->mProtocol == kProtoICMP && Pick(rng, 2)) {
        e->mICMPType = uint16_t(Pick(rng, 2) ? 3 : 8);
        if (Pick(rng, 2)) e->mICMPCode = uint16_t(Pick(rng, 2));
    }
    if (e->mProtocol == kProtoTCP) e->mTCPEstablished = Pick(rng, 4) == 0;
    return e;
}

// A list of `count` random rules; sometimes a copy or a sibling of an earlier rule, so that folding
// and shadowing come up often.
inline void RandomList(std::mt19937& rng, ACLList& list, size_t count, const RuleOptions& options = {})
{
    std::vector<ACLEntry*> made;
    for (size_t i = 0; i < count; ++i) {
        std::unique_ptr<ACLEntry> e;
        if (!made.empty() && Pick(rng, 4) == 0) {
            e = std::make_unique<ACLEntry>(*made[Pick(rng, uint32_t(made.size()))]);
            switch (Pick(rng, 4)) {
            case 0:
                e->mAction = e->mAction == kActionPermit ? kActionDeny : kActionPermit;
                break;
            case 1:   // the sibling block
                if (e->mSourceCIDR > 96) e->mSourceAddress[(e->mSourceCIDR - 1) / 8] ^= uint8_t(0x80 >> ((e->mSourceCIDR - 1) % 8));
                break;
            case 2:   // a touching port range
                if (e->mProtocol == kProtoTCP || e->mProtocol == kProtoUDP) {
                    if (e->mTargetPort2 < 65535) {
                        const uint32_t width = e->mTargetPort2 - e->mTargetPort1;
                        e->mTargetPort1 = e->mTargetPort2 + 1;
                        e->mTargetPort2 = std::min<uint32_t>(65535, e->mTargetPort1 + width);
                    }
                }
                break;
            default:
                if (e->mProtocol == kProtoTCP) e->mTCPEstablished = !e->mTCPEstablished;
                break;
            }
        } else {
            e = RandomRule(rng, options);
        }
        made.push_back(list.Append(std::move(e)));
    }
}

inline std::unique_ptr<ACLEntry> MatchAll(uint32_t action)
{
    auto e = std::make_unique<ACLEntry>();
    e->mAction = action;
    return e;
}

// First-match action with the list's end standing for `fallback`.
inline uint32_t ActionOf(const ACLList& list, const testing_fm::Packet& p, uint32_t fallback)
{
    const std::optional<uint32_t> a = testing_fm::FirstMatch(list, p);
    return a ? *a : fallback;
}

inline std::string Dump(const ACLList& list)
{
    std::ostringstream out;
    list.Dump(out, false);
    return out.str();
}

}  // namespace testing_algo
