// Text forms of actions, address blocks, ports and whole entries.

#include "model/acltext.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <ostream>

#include "model/servicename.h"
#include "model/textlookup.h"
#include "support/cpassert.h"

namespace {

// Values above the maximum port print as the maximum.
uint32_t ClampPort(uint32_t port) {
    return port > CP_MAX_PORT ? CP_MAX_PORT : port;
}

std::string Format(const char* format, uint32_t a) {
    char text[16];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string Format(const char* format, uint32_t a, uint32_t b) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

void AppendDottedQuad(std::string& out, const uint8_t* octets) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    out += text;
}

// The text form of the BSD inet_ntop routine.
void AppendIPv6(std::string& out, const uint8_t address[16]) {
    // Example: 2001:db8:0:0:0:0:0:1 prints as 2001:db8::1, the five zero groups from group 2 on
    // becoming "::".
    unsigned words[8];
    for (int i = 0; i < 8; ++i)
        words[i] = (static_cast<unsigned>(address[2 * i]) << 8) | address[2 * i + 1];

    // The longest run of zero groups, the first of equally long ones; a single zero is no run.
    int bestBase = -1, bestLength = 0;
    for (int i = 0; i < 8;) {
        if (words[i] != 0) {
            ++i;
            continue;
        }
        int start = i;
        while (i < 8 && words[i] == 0)
            ++i;
        if (i - start > bestLength) {
            bestBase = start;
            bestLength = i - start;
        }
    }
    // A lone zero group stays a "0" group.
    if (bestLength < 2)
        bestBase = -1;

    char group[8];
    for (int i = 0; i < 8; ++i) {
        if (bestBase != -1 && i >= bestBase && i < bestBase + bestLength) {
            // The run prints one ':' here; the other comes from the next group's separator or from
            // the trailing ':' below.
            if (i == bestBase)
                out += ':';
            continue;
        }
        if (i != 0)
            out += ':';
        // Six zero groups, or five then ffff, end in dotted form, e.g. ::ffff:192.0.2.1.
        if (i == 6 && bestBase == 0 &&
            (bestLength == 6 || (bestLength == 5 && words[5] == 0xffff))) {
            AppendDottedQuad(out, address + 12);
            return;
        }
        std::snprintf(group, sizeof group, "%x", words[i]);
        out += group;
    }
    // A run reaching the end needs a second ':', e.g. fe80:: for fe80 followed by seven zero
    // groups.
    if (bestBase != -1 && bestBase + bestLength == 8)
        out += ':';
}

void AppendPortPart(std::string& out, uint8_t protocol, uint32_t low, uint32_t high) {
    // The full range adds nothing.
    if (low == CP_MIN_PORT && high == CP_MAX_PORT)
        return;
    const std::string range = PortRangeString(protocol, low, high);
    // ">1023", "<1024" read as one word with "port".
    if (!range.empty() && (range[0] == '>' || range[0] == '<' || range[0] == '='))
        out += " port";
    else
        out += " port ";
    out += range;
}

}  // namespace

const char* ActionText(uint32_t action) {
    switch (action) {
    case kActionPermit: return "Permit";
    case kActionRatelimit: return "Ratelimit";
    case kActionExcept: return "Except";
    // Any unknown action reads as Deny.
    default: return "Deny";
    }
}

std::string AddressBlockText(const uint8_t address[16], int prefixLength) {
    std::string out;
    if (IsIPv4Form(address)) {
        // In IPv4 form the prefix counts from bit 96, e.g. 120 prints as /24; anything below 96 is
        // Any.
        const unsigned maskbits = prefixLength < 96 ? 0u : static_cast<unsigned>(prefixLength - 96);
        if (maskbits == 0)
            return "Any";
        CP_ASSERT_MSG(maskbits <= 32, "maskbits <= 32");
        AppendDottedQuad(out, address + 12);
        out += '/';
        out += std::to_string(maskbits);
        return out;
    }
    const unsigned maskbits = static_cast<unsigned>(prefixLength);
    // Otherwise the prefix is shown as is, 0 meaning Any.
    if (maskbits == 0)
        return "Any";
    CP_ASSERT_MSG(maskbits <= 128, "maskbits <= 128");
    AppendIPv6(out, address);
    out += '/';
    out += std::to_string(maskbits);
    return out;
}

std::string PortText(uint32_t port) {
    port = ClampPort(port);
    std::string out = std::to_string(port);
    // The two range ends print without a service name.
    if (port == CP_MIN_PORT || port == CP_MAX_PORT)
        return out;
    if (const char* name = ServiceName(port)) {
        out += '(';
        out += name;
        out += ')';
    }
    return out;
}

std::string PortRangeString(uint8_t protocol, uint32_t low, uint32_t high) {
    // Ports are shown only for TCP and UDP.
    if (protocol != kProtoTCP && protocol != kProtoUDP)
        return "-";
    low = ClampPort(low);
    high = ClampPort(high);
    if (low == high)
        return PortText(low);
    if (low != CP_MIN_PORT && high != CP_MAX_PORT)
        return Format("%u-%u", low, high);
    // Open ranges print as one bound, e.g. 1024 up to the maximum gives ">1023" and the minimum up
    // to 1023 gives "<1024".
    if (low != CP_MIN_PORT)
        return Format(">%u", low - 1);
    if (high != CP_MAX_PORT)
        return Format("<%u", high + 1);
    return "Any";
}

// Operator-word form, e.g. 80-80 gives "eq 80", 1024 up to the maximum "gt 1023", 100-200 "range
// 100 200", and the full range an empty string.
std::string PortOperatorText(uint32_t low, uint32_t high) {
    low = ClampPort(low);
    high = ClampPort(high);
    if (low == CP_MIN_PORT && high == CP_MAX_PORT)
        return "";
    if (low == high)
        return Format("eq %u", low);
    if (low == CP_MIN_PORT)
        return Format("lt %u", high + 1);
    if (high != CP_MAX_PORT)
        return Format("range %u %u", low, high);
    return Format("gt %u", low - 1);
}

bool ParsePort(const char* text, uint32_t* outPort) {
    CP_ASSERT(outPort);
    if (text == nullptr)
        return false;
    // Leading blanks and '=' are skipped, then a number is tried before a service name.
    text = acltext::SkipBlanksAndEquals(text);
    if (acltext::LeadingNumber(text, 50, CP_MAX_PORT, outPort))
        return true;
    return ServicePort(text, outPort);
}

bool IsStandardListNumber(const char* text) {
    if (text == nullptr || *text == '\0')
        return false;
    uint32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // The value stops growing past 100000, so long strings cannot overflow and still fail the
        // range check.
        if (value < 100000)
            value = value * 10 + static_cast<uint32_t>(*p - '0');
    }
    // Example: "99" and "1300" pass, "100" and "2000" fail; leading zeros are allowed, so "099"
    // counts as 99.
    return (value >= 1 && value <= 99) || (value >= 1300 && value <= 1999);
}

std::string ExpiryText(uint32_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    // A time that cannot be converted gives an empty string.
    if (localtime_r(&t, &local) == nullptr)
        return "";
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%m/%d/%Y %H:%M", &local);
    return std::string(text, length);
}

std::string EntryText(const ACLEntry& entry) {
    // Notes need not be terminated; strnlen bounds them to the field.
    const size_t noteLength = strnlen(entry.mNotes, sizeof entry.mNotes);
    const std::string_view note(entry.mNotes, noteLength);
    // Evaluate entries print only the fixed text and their notes.
    if (entry.mEvaluate)
        return "Evaluate Reflect " + std::string(note);

    std::string out;
    if (entry.mAction == kActionExcept)
        out += "--";
    out += ActionText(entry.mAction);
    out += ' ';
    out += ProtocolText(entry.mProtocol);
    out += ' ';
    out += AddressBlockText(entry.mSourceAddress, entry.mSourceCIDR);
    AppendPortPart(out, entry.mProtocol, entry.mSourcePort1, entry.mSourcePort2);
    out += " to ";
    out += AddressBlockText(entry.mTargetAddress, entry.mTargetCIDR);
    AppendPortPart(out, entry.mProtocol, entry.mTargetPort1, entry.mTargetPort2);
    if (entry.mProtocol == kProtoICMP || entry.mProtocol == kProtoICMPv6) {
        out += ' ';
        out += IcmpText(entry.mProtocol == kProtoICMPv6, entry.mICMPType, entry.mICMPCode);
    }
    if (entry.mProtocol == kProtoTCP && entry.mTCPEstablished)
        out += " established";
    if (entry.mLog)
        out += " log";
    if (entry.mReflect)
        out += " reflect";
    if (entry.mExpiration != 0) {
        out += " expires on ";
        out += ExpiryText(entry.mExpiration);
    }
    if (!note.empty()) {
        out += " (";
        out += note;
        out += ')';
    }
    return out;
}

size_t EntryText(const ACLEntry& entry, char* buffer, size_t bufSize) {
    CP_ASSERT(bufSize);
    const std::string text = EntryText(entry);
    // Cut to bufSize - 1 characters; the result is always terminated.
    const size_t length = text.size() < bufSize ? text.size() : bufSize - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length;
}

std::ostream& operator<<(std::ostream& out, const ACLEntry& entry) {
    // Entries longer than 999 characters print cut.
    char text[1000];
    EntryText(entry, text, sizeof text);
    return out << text;
}
