#pragma once
// Pieces shared by the device renderers: appending numbers and dotted quads without formatting
// calls (rendering must stay cheap for very long lists), and the preparation of a list.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/aclentry.h"
#include "model/acllist.h"

namespace render_detail {

inline void AppendNumber(std::string& out, uint64_t value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

inline void AppendSigned(std::string& out, int64_t value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// "%04d": at least four digits, zero-padded.
inline void AppendPadded4(std::string& out, uint64_t value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    for (auto length = result.ptr - digits; length < 4; ++length) out += '0';
    out.append(digits, result.ptr);
}

inline void AppendDotted(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        AppendNumber(out, (value >> shift) & 0xFF);
        if (shift) out += '.';
    }
}

// The IPv4 address of a block: its last four bytes.
inline void AppendIPv4(std::string& out, const uint8_t address[16])
{
    AppendDotted(out, uint32_t(address[12]) << 24 | uint32_t(address[13]) << 16 | uint32_t(address[14]) << 8 |
                          uint32_t(address[15]));
}

// The IPv4 prefix length of a block held as 96 + the IPv4 length, kept within 0 to 32.
inline int IPv4Prefix(int32_t cidr)
{
    return cidr <= 96 ? 0 : cidr >= 128 ? 32 : int(cidr - 96);
}

inline uint32_t Netmask(int ipv4Prefix)
{
    return ipv4Prefix <= 0 ? 0u : ipv4Prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> ipv4Prefix);
}

void AppendPortRange(std::string& out, uint32_t low, uint32_t high);

// The list a renderer works on. Plain lists are rendered as they stand; a list holding references
// or except entries is copied into `storage` and expanded there, the Cisco way (with non-IPv4
// entries dropped) or without that step. Null when the copy or its expansion failed.
const ACLList* PrepareList(const ACLList& list, ACLList& storage, bool dropNonIPv4);

}  // namespace render_detail
