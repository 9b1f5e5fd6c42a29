// The ICMP and ICMPv6 message tables and the ICMP text forms.

#include <cstdio>
#include <cstring>
#include <iterator>

#include "model/acltext.h"
#include "support/cpassert.h"

namespace {

// Short alias so the rows below stay on one line; a row with this code names the whole type rather
// than one of its codes.
constexpr uint16_t kAny = kICMPSplat;

// Rows are in type order, and for a type with named codes the whole-type row comes first, followed
// by one row per code, e.g. (3, kAny) "unreachable" then (3, 3) "port-unreachable".
constexpr IcmpRow kIcmpRows[] = {
    {"echo-reply", 0, kAny},
    {"unreachable", 3, kAny},
    {"net-unreachable", 3, 0},
    {"host-unreachable", 3, 1},
    {"protocol-unreachable", 3, 2},
    {"port-unreachable", 3, 3},
    {"packet-too-big", 3, 4},
    {"source-route-failed", 3, 5},
    {"network-unknown", 3, 6},
    {"host-unknown", 3, 7},
    {"host-isolated", 3, 8},
    {"dod-net-prohibited", 3, 9},
    {"dod-host-prohibited", 3, 10},
    {"net-tos-unreachable", 3, 11},
    {"host-tos-unreachable", 3, 12},
    {"administratively-prohibited", 3, 13},
    {"host-precedence-unreachable", 3, 14},
    {"precedence-unreachable", 3, 15},
    {"source-quench", 4, kAny},
    {"redirect", 5, kAny},
    {"net-redirect", 5, 0},
    {"host-redirect", 5, 1},
    {"net-tos-redirect", 5, 2},
    {"host-tos-redirect", 5, 3},
    {"alternate-address", 6, kAny},
    {"echo", 8, kAny},
    {"router-advertisement", 9, kAny},
    {"normal-router-advertisement", 9, 0},
    {"router-advertisement-dnr-common", 9, 16},
    {"router-solicitation", 10, kAny},
    {"time-exceeded", 11, kAny},
    {"ttl-exceeded", 11, 0},
    {"reassembly-timeout", 11, 1},
    {"parameter-problem", 12, kAny},
    {"general-parameter-problem", 12, 0},
    {"option-missing", 12, 1},
    {"no-room-for-option", 12, 2},
    {"timestamp-request", 13, kAny},
    {"timestamp-reply", 14, kAny},
    {"information-request", 15, kAny},
    {"information-reply", 16, kAny},
    {"mask-request", 17, kAny},
    {"mask-reply", 18, kAny},
    {"traceroute", 30, kAny},
    {"conversion-error", 31, kAny},
    {"mobile-redirect", 32, kAny},
    {"ipv6-where-are-you", 33, kAny},
    {"ipv6-i-am-here", 34, kAny},
    {"mobile-registration-request", 35, kAny},
    {"mobile-registration-reply", 36, kAny},
    {"domain-name-request", 37, kAny},
    {"domain-name-reply", 38, kAny},
    {"skip", 39, kAny},
    {"photouris", 40, kAny},
    {"photouris-bad-spi", 40, 0},
    {"photouris-authentication-failed", 40, 1},
    {"photouris-decompression-failed", 40, 2},
    {"photouris-decryption-failed", 40, 3},
    {"photouris-need-authentication", 40, 4},
    {"photouris-need-authorization", 40, 5},
};
// The count must match the one stated in acltext.h, so adding or removing a row stops the build
// here until both are changed.
static_assert(std::size(kIcmpRows) == 60);

// Each ICMPv6 row covers a whole type; types 100 and 101 share a name, so ParseIcmp of that name
// always yields 100.
constexpr IcmpRow kIcmpV6Rows[] = {
    {"Destination Unreachable", 1, kAny},
    {"Packet Too Big", 2, kAny},
    {"Time Exceeded", 3, kAny},
    {"Parameter Problem", 4, kAny},
    {"Private experimentation", 100, kAny},
    {"Private experimentation", 101, kAny},
    {"Reserved for expansion of ICMPv6 error messages", 127, kAny},
    {"Echo Request", 128, kAny},
    {"Echo Reply", 129, kAny},
    {"Multicast Listener Query", 130, kAny},
    {"Multicast Listener Report", 131, kAny},
    {"Multicast Listener Done", 132, kAny},
    {"Router Solicitation", 133, kAny},
    {"Router Advertisement", 134, kAny},
    {"Neighbor Solicitation", 135, kAny},
    {"Neighbor Advertisement", 136, kAny},
    {"Redirect Message", 137, kAny},
    {"Router Renumbering", 138, kAny},
    {"ICMP Node Information Query", 139, kAny},
    {"ICMP Node Information Response", 140, kAny},
    {"Inverse Neighbor Discovery Solicitation Message", 141, kAny},
    {"Inverse Neighbor Discovery Advertisement Message", 142, kAny},
    {"Version 2 Multicast Listener Report", 143, kAny},
    {"Home Agent Address Discovery Request Message", 144, kAny},
    {"Home Agent Address Discovery Reply Message", 145, kAny},
    {"Mobile Prefix Solicitation", 146, kAny},
    {"Mobile Prefix Advertisement", 147, kAny},
};
static_assert(std::size(kIcmpV6Rows) == 27);

}  // namespace

// The spans view static arrays, so callers may keep them for the life of the program.
std::span<const IcmpRow> IcmpTable(bool ipv6) {
    if (ipv6)
        return kIcmpV6Rows;
    return kIcmpRows;
}

// Linear search that needs both fields equal: (3, 3) gives "port-unreachable" and (3, kICMPSplat)
// gives "unreachable", but (3, 20) matches no row and gives null.
const char* IcmpName(bool ipv6, uint16_t type, uint16_t code) {
    for (const IcmpRow& row : IcmpTable(ipv6)) {
        if (row.type == type && row.code == code)
            return row.name;
    }
    return nullptr;
}

std::string IcmpText(bool ipv6, uint16_t type, uint16_t code) {
    if (const char* name = IcmpName(ipv6, type, code))
        return name;
    char text[32];
    if (type == kICMPSplat) {
        if (code == kICMPSplat)
            return "*/*";
        std::snprintf(text, sizeof text, "*/%d", code);
    } else if (code == kICMPSplat) {
        std::snprintf(text, sizeof text, "%d/*", type);
    } else {
        std::snprintf(text, sizeof text, "%d/%d", type, code);
    }
    return text;
}

bool ParseIcmp(bool ipv6, const char* name, uint16_t* type, uint16_t* code) {
    CP_ASSERT(type && code);
    if (name == nullptr)
        return false;
    if (std::strcmp(name, "*/*") == 0) {
        *type = kICMPSplat;
        *code = kICMPSplat;
        return true;
    }
    for (const IcmpRow& row : IcmpTable(ipv6)) {
        if (std::strcmp(row.name, name) == 0) {
            *type = row.type;
            *code = row.code;
            return true;
        }
    }
    return false;
}

// Only the IPv4 table is offered. Each value packs the type above the code, e.g. port-unreachable
// (3, 3) gives 3 * 65536 + 3 = 196611, so one number selects a row through ChoiceIndex.
std::vector<ChoiceItem> IcmpMessageChoices() {
    std::vector<ChoiceItem> items{
        {"Any", static_cast<uint32_t>(kICMPSplat) * 65536u + kICMPSplat},
        {"Other", 65534u * 65536u + 65534u},
    };
    for (const IcmpRow& row : kIcmpRows)
        items.push_back({row.name, static_cast<uint32_t>(row.type) * 65536u + row.code});
    return items;
}

namespace {

// Builds 257 items: "Any" with value kICMPSplat, then one item for each n from 0 to 255, whose
// value is n and whose text is the table name or the plain number. Listing codes looks up (type,
// n), e.g. type 3 and n = 13 gives "administratively-prohibited". Listing types looks up (n,
// kICMPSplat), so n = 3 gives "unreachable" and n = 1 gives "1".
std::vector<ChoiceItem> NumberedChoices(uint16_t type, bool listCodes) {
    std::vector<ChoiceItem> items{{"Any", kICMPSplat}};
    // n is 16-bit so it can reach 256 and end the loop; an 8-bit counter would wrap to 0 and never
    // stop.
    for (uint16_t n = 0; n <= 255; ++n) {
        const char* name = listCodes ? IcmpName(false, type, n) : IcmpName(false, n, kICMPSplat);
        items.push_back({name ? std::string(name) : std::to_string(n), n});
    }
    return items;
}

}  // namespace

// The type argument is not read when types are listed.
std::vector<ChoiceItem> IcmpTypeChoices() {
    return NumberedChoices(0, false);
}

std::vector<ChoiceItem> IcmpCodeChoices(uint16_t type) {
    return NumberedChoices(type, true);
}
