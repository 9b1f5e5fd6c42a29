/*
 * Builds ACLEntry objects for tests from compact Spec descriptions and makes random IPv4 rules
 * that overlap often. ParseV4 turns the dotted text of a Spec's source and target into an address
 * and a prefix, and Make then copies every Spec field into a new entry. RandomRule draws each
 * field from small tables using the caller's mt19937, so the same seed gives the same list.
 */
#pragma once
// Test-only builders for IPv4 entries and lists.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "model/aclentry.h"
#include "model/acllist.h"

namespace testing_entries {

// "10.1.0.0/16" (a bare address is a host; "any" is IPv4 any) to an IPv4 block.
inline void ParseV4(const char* text, uint32_t& address, int& bits)
{
    // "any" becomes address 0 with a /0 prefix, which matches every IPv4 address.
    if (std::string(text) == "any") {
        address = 0;
        bits = 0;
        return;
    }
    unsigned a = 0, b = 0, c = 0, d = 0;
    int n = 32;
    if (std::sscanf(text, "%u.%u.%u.%u/%d", &a, &b, &c, &d, &n) < 4) n = 32;
    address = a << 24 | b << 16 | c << 8 | d;
    bits = n;
}

// The defaults describe a permit of every protocol, address and port, with no ICMP type or code
// filter.
struct Spec {
    uint32_t action = kActionPermit;
    uint8_t protocol = 0;
    const char* source = "any";
    const char* target = "any";
    uint32_t sp1 = 0, sp2 = 65535, tp1 = 0, tp2 = 65535;
    uint16_t icmpType = kICMPSplat, icmpCode = kICMPSplat;
    bool established = false;
};

inline std::unique_ptr<ACLEntry> Make(const Spec& s)
{
    auto e = std::make_unique<ACLEntry>();
    uint32_t addr;
    int bits;
    e->mAction = s.action;
    e->mProtocol = s.protocol;
    ParseV4(s.source, addr, bits);
    e->SetSourceIPv4(addr, bits);
    ParseV4(s.target, addr, bits);
    e->SetTargetIPv4(addr, bits);
    e->mSourcePort1 = s.sp1;
    e->mSourcePort2 = s.sp2;
    e->mTargetPort1 = s.tp1;
    e->mTargetPort2 = s.tp2;
    e->mICMPType = s.icmpType;
    // A code given without a type is dropped: a type of kICMPSplat forces the code to kICMPSplat
    // as well.
    e->mICMPCode = s.icmpType == kICMPSplat ? kICMPSplat : s.icmpCode;
    e->mTCPEstablished = s.established;
    return e;
}

// A random IPv4 rule over a small universe (10.0.0.0/8 carved into few blocks, few ports), so
// that rules of a short list collide often.
inline std::unique_ptr<ACLEntry> RandomRule(std::mt19937& rng, bool withExcepts = false)
{
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    auto e = std::make_unique<ACLEntry>();
    // TCP appears twice among six, so about a third of the rules are TCP.
    static const uint8_t protocols[] = {0, 6, 6, 17, 1, 47};
    e->mProtocol = protocols[pick(6)];
    e->mAction = pick(2) ? kActionPermit : kActionDeny;
    if (withExcepts && pick(5) == 0) e->mAction = kActionExcept;
    auto block = [&](bool source) {
        static const int prefixes[] = {0, 8, 16, 24, 25, 30, 32};
        const int bits = prefixes[pick(7)];
        // Addresses stay inside 10.0–3.0–1.0–7, so blocks nest and overlap. A prefix of 0 stores
        // address 0, which is "any".
        const uint32_t address = 0x0A000000u | uint32_t(pick(4)) << 16 | uint32_t(pick(2)) << 8 | uint32_t(pick(8));
        if (source)
            e->SetSourceIPv4(bits ? address : 0, bits);
        else
            e->SetTargetIPv4(bits ? address : 0, bits);
    };
    block(true);
    block(false);
    // Port ranges are drawn only for TCP, UDP and except entries. Other entries keep the ports the
    // new entry was made with.
    if (e->mProtocol == 6 || e->mProtocol == 17 || e->mAction == kActionExcept) {
        static const uint32_t edges[] = {0, 20, 23, 80, 100, 1023, 1024, 65535};
        auto range = [&](uint32_t& lo, uint32_t& hi) {
            // Half the time a range is left as it is. Otherwise two edges are drawn and ordered so
            // lo ≤ hi, e.g. 1023 and 80 give 80–1023.
            if (pick(2)) return;
            uint32_t a = edges[pick(8)], b = edges[pick(8)];
            lo = std::min(a, b);
            hi = std::max(a, b);
        };
        range(e->mSourcePort1, e->mSourcePort2);
        range(e->mTargetPort1, e->mTargetPort2);
    }
    // About half the ICMP rules get type 3 or 8. Of those, about half also get code 0 or 1.
    if (e->mProtocol == 1 && pick(2)) {
        e->mICMPType = uint16_t(pick(2) ? 3 : 8);
        if (pick(2)) e->mICMPCode = uint16_t(pick(2));
    }
    // About one TCP rule in four is established-only.
    if (e->mProtocol == 6) e->mTCPEstablished = pick(4) == 0;
    return e;
}

}  // namespace testing_entries
