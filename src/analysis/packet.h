#pragma once
// One concrete packet as the exact analysis sees it, and its one-line text form:
//   "tcp 10.1.2.3:40000 > 192.0.2.10:443 [established]"
//   "icmp 10.0.0.1 > 10.0.0.2 type 3 code 1"      "udp [2001:db8::1]:53 > [2001:db8::2]:53"
// Ports exist only for TCP and UDP, ICMP type and code only for ICMP and ICMPv6, established only
// for TCP; elsewhere they are zero (the canonical form every packet of the engine has).

#include <array>
#include <cstdint>
#include <string>

#include "model/aclentry.h"

struct Packet {
    uint8_t protocol = kProtoTCP;
    std::array<uint8_t, 16> source{};   // IPv4 in the ::a.b.c.d form of the entries
    std::array<uint8_t, 16> target{};
    uint16_t sourcePort = 0;
    uint16_t targetPort = 0;
    uint8_t icmpType = 0;
    uint8_t icmpCode = 0;
    bool established = false;

    bool operator==(const Packet&) const = default;
};

// Clears the fields that mean nothing for the packet's protocol.
void CanonicalPacket(Packet& p);
// Whether a plain entry (no references, not an except) matches the packet.
bool EntryMatches(const ACLEntry& e, const Packet& p);

// Parses the text form; false with a reason when it is not one.
bool ParsePacket(const std::string& text, Packet& out, std::string* error);
std::string PacketText(const Packet& p);
