/*
 * Turns access entries into boxes, which are closed ranges per field over protocol, both
 * addresses, both ports, ICMP type and code, and the established flag. It also carves boxes out of
 * sets of boxes. UniverseBoxes gives the canonical packet space. EntryBoxes clips one box built
 * from an entry against each universe piece, so fields that do not apply to a protocol collapse to
 * zero. Subtract removes cut boxes from a piece set under a size cap, and Corner picks one
 * concrete packet from a box.
 */
#include "analysis/boxes.h"

#include <algorithm>

namespace boxes {
namespace {

// Indexes into Box::lo and Box::hi; this order is also the order in which Subtract peels fields
// off a piece.
enum Field { kProto, kTarget, kSource, kTargetPort, kSourcePort, kType, kCode, kEstablished };

constexpr u128 kAll128 = ~u128(0);

// The canonical packets by protocol: ports only for TCP and UDP, ICMP values only for ICMP and
// ICMPv6, established only for TCP; protocol 0 is never a packet's.
std::vector<Box> Universe()
{
    struct Piece { unsigned low, high; };
    // ICMP, TCP, UDP and ICMPv6 each get a piece of their own so their extra fields can be opened,
    // the protocols between them share ranges, and 0 is left out.
    static const Piece kProtocols[] = {{1, 1}, {2, 5}, {6, 6}, {7, 16}, {17, 17}, {18, 57}, {58, 58}, {59, 255}};
    std::vector<Box> out;
    for (const Piece& p : kProtocols) {
        Box b;
        b.lo[kProto] = p.low;
        b.hi[kProto] = p.high;
        b.lo[kTarget] = b.lo[kSource] = 0;
        b.hi[kTarget] = b.hi[kSource] = kAll128;
        const bool ports = p.low == kProtoTCP || p.low == kProtoUDP;
        const bool icmp = p.low == kProtoICMP || p.low == kProtoICMPv6;
        for (int f : {kTargetPort, kSourcePort}) {
            b.lo[f] = 0;
            b.hi[f] = ports ? 65535 : 0;
        }
        for (int f : {kType, kCode}) {
            b.lo[f] = 0;
            b.hi[f] = icmp ? 255 : 0;
        }
        b.lo[kEstablished] = 0;
        b.hi[kEstablished] = p.low == kProtoTCP ? 1 : 0;
        out.push_back(b);
    }
    return out;
}

// Reads the 16 bytes most significant first into one number and spans the prefix's block: prefix
// 120 gives host 0xFF, so lo clears the last byte and hi sets it, 256 addresses. Prefix 0 spans
// everything, and out-of-range prefixes are clamped.
void Block(const uint8_t address[16], int prefix, u128& lo, u128& hi)
{
    u128 v = 0;
    for (int i = 0; i < 16; ++i) v = v << 8 | address[i];
    const int bits = std::clamp(prefix, 0, 128);
    const u128 host = bits == 0 ? kAll128 : bits == 128 ? u128(0) : (u128(1) << (128 - bits)) - 1;
    lo = v & ~host;
    hi = lo | host;
}

}  // namespace

std::vector<Box> UniverseBoxes()
{
    return Universe();
}

std::vector<Box> EntryBoxes(const ACLEntry& e)
{
    Box r;
    r.lo[kProto] = e.mProtocol;
    // Protocol 0 opens 0..255, and since every universe piece starts at 1 or above, it meets every
    // real protocol.
    r.hi[kProto] = e.mProtocol ? e.mProtocol : 255;
    Block(e.mTargetAddress, e.mTargetCIDR, r.lo[kTarget], r.hi[kTarget]);
    Block(e.mSourceAddress, e.mSourceCIDR, r.lo[kSource], r.hi[kSource]);
    r.lo[kTargetPort] = e.mTargetPort1;
    r.hi[kTargetPort] = std::min<uint32_t>(e.mTargetPort2, 65535);
    r.lo[kSourcePort] = e.mSourcePort1;
    r.hi[kSourcePort] = std::min<uint32_t>(e.mSourcePort2, 65535);
    r.lo[kType] = r.lo[kCode] = 0;
    r.hi[kType] = r.hi[kCode] = 255;
    // A splat type leaves type and code fully open; a fixed type with a splat code opens only the
    // code.
    if ((e.mProtocol == kProtoICMP || e.mProtocol == kProtoICMPv6) && e.mICMPType != kICMPSplat) {
        r.lo[kType] = r.hi[kType] = e.mICMPType;
        if (e.mICMPCode != kICMPSplat) r.lo[kCode] = r.hi[kCode] = e.mICMPCode;
    }
    // Only a TCP entry that asks for established narrows the flag to 1; universe pieces of other
    // protocols hold it at 0.
    r.lo[kEstablished] = e.mProtocol == kProtoTCP && e.mTCPEstablished ? 1 : 0;
    r.hi[kEstablished] = 1;
    std::vector<Box> out;
    // Intersecting with each piece drops what cannot apply: a protocol-0 entry with target ports
    // 80..80 keeps only its TCP and UDP pieces, since the others hold ports at 0..0.
    for (Box u : Universe()) {
        bool empty = false;
        for (int f = 0; f < kFields; ++f) {
            u.lo[f] = std::max(u.lo[f], r.lo[f]);
            u.hi[f] = std::min(u.hi[f], r.hi[f]);
            empty = empty || u.lo[f] > u.hi[f];
        }
        if (!empty) out.push_back(u);
    }
    return out;
}

// Returns whether any piece met any cut. Once the pieces exceed cap after a cut, overflow is set
// and it returns at once, leaving the pieces part-way subtracted; overflow is never cleared here.
bool Subtract(std::vector<Box>& pieces, const std::vector<Box>& cut, size_t cap, bool& overflow)
{
    bool touched = false;
    std::vector<Box> fresh;
    for (const Box& c : cut) {
        fresh.clear();
        // Pieces c meets leave (the last piece fills the hole); their parts outside c come back.
        for (size_t k = 0; k < pieces.size();) {
            if (!Meet(pieces[k], c)) {
                ++k;
                continue;
            }
            touched = true;
            // Peel off the parts below and above c, field by field; what stays lies in c.
            Box core = pieces[k];
            // Each field yields at most two disjoint slabs outside c: in one field, [0,10] less
            // [3,5] leaves [0,2] and [6,10]. The minus one and plus one cannot wrap, since they
            // run only when c.lo exceeds or c.hi falls below a value.
            for (int f = 0; f < kFields; ++f) {
                if (core.lo[f] < c.lo[f]) {
                    fresh.push_back(core);
                    fresh.back().hi[f] = c.lo[f] - 1;
                    core.lo[f] = c.lo[f];
                }
                if (core.hi[f] > c.hi[f]) {
                    fresh.push_back(core);
                    fresh.back().lo[f] = c.hi[f] + 1;
                    core.hi[f] = c.hi[f];
                }
            }
            // k stays put, because the last piece has moved into slot k and must still be tested
            // against c.
            pieces[k] = pieces.back();
            pieces.pop_back();
        }
        // The new slabs join only after the pass over c, so they are not tested against c again,
        // and they lie outside it anyway.
        pieces.insert(pieces.end(), fresh.begin(), fresh.end());
        if (pieces.size() > cap) {
            overflow = true;
            return touched;
        }
    }
    return touched;
}

// Takes the lowest value of every field, writing addresses back most significant byte first as
// Block read them.
Packet Corner(const Box& b)
{
    Packet p;
    p.protocol = uint8_t(b.lo[kProto]);
    for (int i = 0; i < 16; ++i) {
        p.target[i] = uint8_t(b.lo[kTarget] >> (8 * (15 - i)));
        p.source[i] = uint8_t(b.lo[kSource] >> (8 * (15 - i)));
    }
    p.targetPort = uint16_t(b.lo[kTargetPort]);
    p.sourcePort = uint16_t(b.lo[kSourcePort]);
    p.icmpType = uint8_t(b.lo[kType]);
    p.icmpCode = uint8_t(b.lo[kCode]);
    p.established = b.lo[kEstablished] != 0;
    return p;
}

}  // namespace boxes
