/*
 * Converts between packets and their one-line text, and tests a packet against a plain entry.
 * ParsePacket reads the protocol, hands each endpoint to ParseEndpoint, which decides whether a
 * port may or must follow, then takes the protocol's own options. Fields a protocol lacks are
 * never set, so a parsed packet is already canonical. PacketText writes the same form back so that
 * its output parses again.
 */
#include "analysis/packet.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <sstream>
#include <vector>

#include "model/acltext.h"

namespace {

bool HasPorts(uint8_t protocol)
{
    return protocol == kProtoTCP || protocol == kProtoUDP;
}

bool IsIcmp(uint8_t protocol)
{
    return protocol == kProtoICMP || protocol == kProtoICMPv6;
}

// The packet's address is cut to the entry's prefix and then all 16 bytes are compared, so the
// entry's block needs zero bits past its prefix for any packet to match.
bool InBlock(const std::array<uint8_t, 16>& address, const uint8_t block[16], int prefix)
{
    uint8_t masked[16];
    std::memcpy(masked, address.data(), 16);
    MaskToPrefix(masked, prefix);
    return std::memcmp(masked, block, 16) == 0;
}

std::string AddressText(const std::array<uint8_t, 16>& a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (IsIPv4Form(a.data())) {
        inet_ntop(AF_INET, a.data() + 12, text, sizeof text);
        return text;
    }
    inet_ntop(AF_INET6, a.data(), text, sizeof text);
    return text;
}

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out)
{
    // Only plain decimal digits, at most ten, pass; the value must not exceed max, so "65536"
    // fails as a port.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoul(text);
    return out <= max;
}

// "a.b.c.d", "a.b.c.d:port", "[v6]", "[v6]:port", or a bare IPv6 address without a port.
bool ParseEndpoint(const std::string& text, bool wantPort, std::array<uint8_t, 16>& address, uint16_t& port,
                   std::string* error)
{
    std::string host = text, portText;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return (error && (*error = "missing ] in " + text).size()), false;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return (error && (*error = "bad address " + text).size()), false;
            portText = text.substr(close + 2);
        }
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        const size_t colon = text.find(':');
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    }
    address.fill(0);
    // IPv4 goes into the last four bytes of the zeroed array, the ::a.b.c.d form; only if that
    // fails is the host tried as IPv6.
    if (inet_pton(AF_INET, host.c_str(), address.data() + 12) != 1 &&
        inet_pton(AF_INET6, host.c_str(), address.data()) != 1) {
        if (error) *error = "bad address " + host;
        return false;
    }
    port = 0;
    if (!portText.empty()) {
        unsigned long value = 0;
        // A port is an error where the protocol has none, and a missing one where it needs one;
        // non-port protocols keep port 0.
        if (!wantPort || !ParseNumber(portText, 65535, value)) {
            if (error) *error = wantPort ? "bad port " + portText : "ports only go with tcp or udp";
            return false;
        }
        port = uint16_t(value);
    } else if (wantPort) {
        if (error) *error = "a tcp or udp packet needs both ports (" + text + ")";
        return false;
    }
    return true;
}

}  // namespace

void CanonicalPacket(Packet& p)
{
    if (!HasPorts(p.protocol)) p.sourcePort = p.targetPort = 0;
    if (!IsIcmp(p.protocol)) p.icmpType = p.icmpCode = 0;
    if (p.protocol != kProtoTCP) p.established = false;
}

bool EntryMatches(const ACLEntry& e, const Packet& p)
{
    if (e.mProtocol != 0 && e.mProtocol != p.protocol) return false;
    if (!InBlock(p.source, e.mSourceAddress, e.mSourceCIDR)) return false;
    if (!InBlock(p.target, e.mTargetAddress, e.mTargetCIDR)) return false;
    // Port ranges apply to every protocol; packets without ports carry 0, so they pass only ranges
    // that include 0.
    if (p.sourcePort < e.mSourcePort1 || p.sourcePort > e.mSourcePort2) return false;
    if (p.targetPort < e.mTargetPort1 || p.targetPort > e.mTargetPort2) return false;
    // Type and code are tested only when the entry names an ICMP protocol and a type; a code
    // without a type is ignored.
    if (IsIcmp(e.mProtocol) && e.mICMPType != kICMPSplat) {
        if (e.mICMPType != p.icmpType) return false;
        if (e.mICMPCode != kICMPSplat && e.mICMPCode != p.icmpCode) return false;
    }
    if (e.mProtocol == kProtoTCP && e.mTCPEstablished && !p.established) return false;
    return true;
}

bool ParsePacket(const std::string& text, Packet& out, std::string* error)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (words.size() < 4 || words[2] != ">") return fail("expected \"PROTOCOL SOURCE > DESTINATION ...\"");
    Packet p;
    const unsigned protocol = ParseProtocol(words[0].c_str());
    if (protocol > 255 || protocol == 0) return fail("unknown protocol " + words[0]);
    p.protocol = uint8_t(protocol);
    const bool ports = HasPorts(p.protocol);
    if (!ParseEndpoint(words[1], ports, p.source, p.sourcePort, error)) return false;
    if (!ParseEndpoint(words[3], ports, p.target, p.targetPort, error)) return false;
    for (size_t i = 4; i < words.size(); ++i) {
        const std::string& w = words[i];
        unsigned long value = 0;
        // Options count only where the protocol has them, so "established" on udp fails as
        // unexpected; a repeated option overwrites.
        if ((w == "type" || w == "code") && IsIcmp(p.protocol)) {
            if (i + 1 >= words.size() || !ParseNumber(words[i + 1], 255, value)) return fail("bad ICMP " + w);
            (w == "type" ? p.icmpType : p.icmpCode) = uint8_t(value);
            ++i;
        } else if ((w == "[established]" || w == "established") && p.protocol == kProtoTCP) {
            p.established = true;
        } else {
            return fail("unexpected " + w);
        }
    }
    out = p;
    return true;
}

std::string PacketText(const Packet& p)
{
    std::string name = ProtocolText(p.protocol);
    if (name.empty()) name = std::to_string(p.protocol);
    const bool ports = HasPorts(p.protocol);
    auto endpoint = [&](const std::array<uint8_t, 16>& a, uint16_t port) {
        std::string s = AddressText(a);
        if (!ports) return s;
        // IPv6 is bracketed only when a port follows, which ParseEndpoint needs to split the port
        // off.
        if (!IsIPv4Form(a.data())) s = "[" + s + "]";
        return s + ":" + std::to_string(port);
    };
    std::string s = name + " " + endpoint(p.source, p.sourcePort) + " > " + endpoint(p.target, p.targetPort);
    if (IsIcmp(p.protocol)) s += " type " + std::to_string(p.icmpType) + " code " + std::to_string(p.icmpCode);
    if (p.protocol == kProtoTCP && p.established) s += " [established]";
    return s;
}
