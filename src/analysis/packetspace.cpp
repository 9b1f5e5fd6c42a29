/*
 * Keeps the process-wide BuDDy node table in which sets of packets are diagrams over one variable
 * range per packet field. Universe, EntrySet, PacketSet and AnyPacket take SpaceLock first, which
 * also starts the table on first use. The lock is recursive because EntrySet calls Universe while
 * holding it. The error hook only raises a flag, and CheckSpace turns it into a SpaceExhausted
 * throw after a set is built.
 */
#include "analysis/packetspace.h"

#include <atomic>

namespace packetspace {
namespace {

std::recursive_mutex gLock;
std::atomic<bool> gError{false};

void OnError(int)
{
    // Called by BuDDy on an exhausted table; the caller checks with CheckSpace.
    gError = true;
}

void Start()
{
    // A plain flag is enough: Start runs only from SpaceLock, with the lock already held.
    static bool started = false;
    if (started) return;
    started = true;
    bdd_init(1 << 22, 1 << 20);
    bdd_setvarnum(kVarCount);
    bdd_gbc_hook(nullptr);                 // no garbage-collection chatter on stdout
    bdd_error_hook(OnError);
    // About 800 MB of nodes at most: the engine fails cleanly instead of eating the machine.
    bdd_setmaxnodenum(40 * 1000 * 1000);
    bdd_setmaxincrease(4 << 20);
    bdd_setcacheratio(4);
}

// Bits first..first+width-1 hold `value`, most significant first.
bdd Equals(int first, int width, uint32_t value)
{
    bdd r = bddtrue;
    // Example: width 8, value 6 sets variables first+5 and first+6 and clears the other six.
    for (int i = width - 1; i >= 0; --i)
        r &= (value >> (width - 1 - i) & 1) ? bdd_ithvarpp(first + i) : bdd_nithvarpp(first + i);
    return r;
}

bdd InRange(int first, int width, uint32_t low, uint32_t high)
{
    const uint32_t max = (uint32_t(1) << width) - 1;
    // An inverted or out-of-range span gives the empty set, a high above the field is clamped, and
    // the full span needs no diagram.
    if (low > high || low > max) return bddfalse;
    if (high > max) high = max;
    if (low == 0 && high == max) return bddtrue;
    // Built from the least significant bit up: "at least low" and "at most high".
    bdd ge = bddtrue, le = bddtrue;
    for (int bit = 0; bit < width; ++bit) {
        const bdd x = bdd_ithvarpp(first + width - 1 - bit);
        // Example on 2 bits, low 1, high 2, x0 most significant: ge becomes x0|x1 (not zero), le
        // becomes !x0|!x1 (not three), leaving 1 and 2.
        ge = (low >> bit & 1) ? (x & ge) : (x | ge);
        const bdd notX = bdd_not(x);
        le = (high >> bit & 1) ? (notX | le) : (notX & le);
    }
    return ge & le;
}

bdd Prefix(int first, const uint8_t address[16], int prefix)
{
    bdd r = bddtrue;
    // Only the first prefix bits are constrained, each byte's most significant bit first; prefix 0
    // gives every address and anything above 128 counts as 128.
    for (int i = std::min(prefix, 128) - 1; i >= 0; --i)
        r &= (address[i / 8] >> (7 - i % 8) & 1) ? bdd_ithvarpp(first + i) : bdd_nithvarpp(first + i);
    return r;
}

uint32_t ReadBits(const bdd& cube, int first, int width)
{
    // bdd_satone gives a single path; walk it, free bits read as zero.
    uint32_t value = 0;
    bdd node = cube;
    while (node != bddtrue && node != bddfalse) {
        const int var = bdd_var(node);
        const bdd low = bdd_low(node);
        // On a single satisfying path each node has one branch to false, so a false low branch
        // means the variable is 1.
        const bool one = low == bddfalse;
        if (var >= first && var < first + width && one) value |= uint32_t(1) << (width - 1 - (var - first));
        node = one ? bdd_high(node) : low;
    }
    return value;
}

}  // namespace

std::unique_lock<std::recursive_mutex> SpaceLock()
{
    std::unique_lock<std::recursive_mutex> lock(gLock);
    Start();
    return lock;
}

void CheckSpace()
{
    // exchange clears the flag, so one exhaustion throws once and later work starts clean.
    if (gError.exchange(false)) throw SpaceExhausted();
}

const bdd& Universe()
{
    auto lock = SpaceLock();
    static const bdd* universe = [] {
        // The universe is the canonical form: protocol never 0, ports zero unless TCP or UDP, type
        // and code zero unless ICMP or ICMPv6, established only with TCP.
        const bdd tcp = Equals(kProtoVar, 8, kProtoTCP), udp = Equals(kProtoVar, 8, kProtoUDP);
        const bdd icmp = Equals(kProtoVar, 8, kProtoICMP) | Equals(kProtoVar, 8, kProtoICMPv6);
        const bdd noPorts = Equals(kSourcePortVar, 16, 0) & Equals(kTargetPortVar, 16, 0);
        const bdd noIcmp = Equals(kTypeVar, 8, 0) & Equals(kCodeVar, 8, 0);
        // Protocol 0 is "any" in rules, never the protocol of a packet.
        const bdd u = bdd_not(Equals(kProtoVar, 8, 0)) & (tcp | udp | noPorts) & (icmp | noIcmp) &
                      (tcp | bdd_nithvarpp(kEstablishedVar));
        return new bdd(u);   // lives as long as the node table
    }();
    return *universe;
}

bdd EntrySet(const ACLEntry& e)
{
    auto lock = SpaceLock();
    // Starting from Universe keeps only canonical packets, so an entry with any protocol and
    // target port 80 matches only TCP and UDP packets.
    bdd r = Universe();
    if (e.mProtocol != 0) r &= Equals(kProtoVar, 8, e.mProtocol);
    r &= Prefix(kSourceVar, e.mSourceAddress, e.mSourceCIDR);
    r &= Prefix(kTargetVar, e.mTargetAddress, e.mTargetCIDR);
    r &= InRange(kSourcePortVar, 16, e.mSourcePort1, e.mSourcePort2);
    r &= InRange(kTargetPortVar, 16, e.mTargetPort1, e.mTargetPort2);
    if ((e.mProtocol == kProtoICMP || e.mProtocol == kProtoICMPv6) && e.mICMPType != kICMPSplat) {
        r &= e.mICMPType > 255 ? bddfalse : Equals(kTypeVar, 8, e.mICMPType);
        if (e.mICMPCode != kICMPSplat) r &= e.mICMPCode > 255 ? bddfalse : Equals(kCodeVar, 8, e.mICMPCode);
    }
    if (e.mProtocol == kProtoTCP && e.mTCPEstablished) r &= bdd_ithvarpp(kEstablishedVar);
    CheckSpace();
    return r;
}

bdd PacketSet(const Packet& p)
{
    auto lock = SpaceLock();
    // Not intersected with Universe: a packet outside canonical form yields a point outside it.
    bdd r = Equals(kProtoVar, 8, p.protocol);
    r &= Prefix(kSourceVar, p.source.data(), 128);
    r &= Prefix(kTargetVar, p.target.data(), 128);
    r &= Equals(kSourcePortVar, 16, p.sourcePort) & Equals(kTargetPortVar, 16, p.targetPort);
    r &= Equals(kTypeVar, 8, p.icmpType) & Equals(kCodeVar, 8, p.icmpCode);
    r &= p.established ? bdd_ithvarpp(kEstablishedVar) : bdd_nithvarpp(kEstablishedVar);
    CheckSpace();
    return r;
}

Packet AnyPacket(const bdd& set)
{
    auto lock = SpaceLock();
    // An empty set has no path, so every field, protocol included, reads zero.
    const bdd cube = bdd_satone(set);
    Packet p;
    p.protocol = uint8_t(ReadBits(cube, kProtoVar, 8));
    for (int word = 0; word < 4; ++word) {
        const uint32_t s = ReadBits(cube, kSourceVar + 32 * word, 32);
        const uint32_t t = ReadBits(cube, kTargetVar + 32 * word, 32);
        for (int b = 0; b < 4; ++b) {
            p.source[word * 4 + b] = uint8_t(s >> (24 - 8 * b));
            p.target[word * 4 + b] = uint8_t(t >> (24 - 8 * b));
        }
    }
    p.sourcePort = uint16_t(ReadBits(cube, kSourcePortVar, 16));
    p.targetPort = uint16_t(ReadBits(cube, kTargetPortVar, 16));
    p.icmpType = uint8_t(ReadBits(cube, kTypeVar, 8));
    p.icmpCode = uint8_t(ReadBits(cube, kCodeVar, 8));
    p.established = ReadBits(cube, kEstablishedVar, 1) != 0;
    return p;
}

}  // namespace packetspace
