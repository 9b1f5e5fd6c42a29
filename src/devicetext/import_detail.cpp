/*
 * Helpers for turning device ACL text into ACLEntry records. Addresses are parsed into 16-byte
 * Block values, with IPv4 held in the low 32 bits at cidr 96 plus its prefix. Other helpers split
 * ranges into aligned blocks, subtract blocks from one another, and resolve port, protocol and
 * ICMP keywords to numbers. Importer::Emit expands a Rule into the cross product of its services,
 * sources, targets and port ranges and appends each entry to mOut. Record and Fail write formatted
 * lines to mResult.log, and Fail also counts the failure.
 */
#include "devicetext/import_detail.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "model/acltext.h"
#include "support/cptext.h"

namespace import_detail {

Block AnyBlock()
{
    return Block{};
}

Block IPv4Block(uint32_t ipv4, int prefix)
{
    Block b;
    // Prefixes 0 and 32 are handled apart because shifting a 32-bit value by 32 is undefined; for
    // example, prefix 24 gives ~0u << 8 = 0xFFFFFF00, which clears the host bits.
    const uint32_t mask = prefix <= 0 ? 0 : prefix >= 32 ? ~0u : ~0u << (32 - prefix);
    IPv4ToBlock(ipv4 & mask, b.address.data());
    // An IPv4 /24 becomes cidr 120 here; a prefix outside 0..32 is clamped, matching the mask
    // chosen above.
    b.cidr = 96 + std::clamp(prefix, 0, 32);
    return b;
}

std::optional<uint32_t> ParseDotted(std::string_view word)
{
    uint32_t value = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= word.size() || word[pos] != '.') return std::nullopt;
            ++pos;
        }
        uint32_t octet = 0;
        size_t digits = 0;
        // Leading zeros are accepted, so "010" reads as 10; rejecting above 255 inside the loop
        // keeps octet from overflowing on long digit runs.
        while (pos < word.size() && word[pos] >= '0' && word[pos] <= '9') {
            octet = octet * 10 + uint32_t(word[pos] - '0');
            if (octet > 255) return std::nullopt;
            ++pos;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        value = (value << 8) | octet;
    }
    if (pos != word.size()) return std::nullopt;
    return value;
}

std::optional<Block> ParseIPv6Address(std::string_view word)
{
    // The colon check keeps plain dotted IPv4 out of this path; the 45-character limit is the
    // longest IPv6 text form.
    if (word.size() > 45 || word.find(':') == std::string_view::npos) return std::nullopt;
    // inet_pton needs a NUL-terminated string, and a string_view is not one.
    const std::string text(word);
    Block b;
    if (inet_pton(AF_INET6, text.c_str(), b.address.data()) != 1) return std::nullopt;
    b.cidr = 128;
    return b;
}

std::optional<Block> ParsePrefix(std::string_view word)
{
    const size_t slash = word.find('/');
    const std::string_view address = word.substr(0, slash);
    std::optional<uint32_t> length;
    if (slash != std::string_view::npos) {
        // A slash with an empty or non-numeric length fails here rather than being read as having
        // no length.
        length = Decimal(word.substr(slash + 1), 128);
        if (!length) return std::nullopt;
    }
    if (const auto v4 = ParseDotted(address)) {
        if (length && *length > 32) return std::nullopt;
        // Without a length an IPv4 address is a host, /32, and an IPv6 address stays at cidr 128.
        return IPv4Block(*v4, length ? int(*length) : 32);
    }
    auto v6 = ParseIPv6Address(address);
    if (!v6) return std::nullopt;
    if (length) {
        v6->cidr = int(*length);
        // Host bits past the given length are cleared, so "2001:db8::1/32" becomes the network
        // block.
        MaskToPrefix(v6->address.data(), v6->cidr);
    }
    return v6;
}

std::vector<Block> IPv4RangeBlocks(uint32_t low, uint32_t high)
{
    std::vector<Block> out;
    if (low > high) return out;
    uint64_t at = low;
    // at is 64-bit so stepping past 0xFFFFFFFF ends the loop instead of wrapping to 0.
    while (at <= high) {
        int size = 0;   // the largest aligned block starting at `at` that stays within the range
        // Worked trace for 1..6: 1/32, then 2/31, 4/31, 6/32; the cap at 32 lets 0..0xFFFFFFFF
        // become a single /0 block.
        while (size < 32 && (at & ((uint64_t(1) << (size + 1)) - 1)) == 0 && at + (uint64_t(1) << (size + 1)) - 1 <= high)
            ++size;
        out.push_back(IPv4Block(uint32_t(at), 32 - size));
        at += uint64_t(1) << size;
    }
    return out;
}

bool Covers(const Block& outer, const Block& inner)
{
    // A longer outer prefix is a smaller block and cannot contain a shorter one.
    if (outer.cidr > inner.cidr) return false;
    uint8_t masked[16];
    std::memcpy(masked, inner.address.data(), 16);
    MaskToPrefix(masked, outer.cidr);
    return std::memcmp(masked, outer.address.data(), 16) == 0;
}

bool Overlap(const Block& a, const Block& b)
{
    // CIDR blocks either nest or are disjoint, so testing containment both ways is enough.
    return Covers(a, b) || Covers(b, a);
}

namespace {

void SubtractInto(const Block& block, const std::vector<Block>& holes, std::vector<Block>& out)
{
    bool touched = false;
    for (const Block& h : holes) {
        // A hole covering the whole block removes it, whatever the other holes do.
        if (Covers(h, block)) return;
        touched |= Overlap(h, block);
    }
    // No hole touches the block, so it is kept whole.
    if (!touched) {
        out.push_back(block);
        return;
    }
    // A hole lies strictly inside: split in two halves.
    Block low = block, high = block;
    // Overlap without cover means a hole sits strictly inside, so block.cidr is below 128 and the
    // split is well formed; the low half keeps the bit at index cidr clear, and the high half sets
    // it.
    low.cidr = high.cidr = block.cidr + 1;
    const int bit = block.cidr;
    high.address[size_t(bit / 8)] |= uint8_t(0x80 >> (bit % 8));
    // The low half recurses first, so output comes out in ascending address order.
    SubtractInto(low, holes, out);
    SubtractInto(high, holes, out);
}

}  // namespace

std::vector<Block> Subtract(const Block& block, const std::vector<Block>& holes)
{
    std::vector<Block> out;
    SubtractInto(block, holes, out);
    return out;
}

std::vector<Block> AnyIPv6Blocks()
{
    Block v4;
    v4.cidr = 96;
    // Subtracting ::/96, the IPv4 space in this encoding, yields 96 blocks: the upper sibling at
    // each depth from 1 to 96.
    return Subtract(AnyBlock(), {v4});
}

std::vector<PortRange> AllBut(uint32_t port)
{
    std::vector<PortRange> out;
    // Port 80 gives [min, 79] and [81, max]; a port at either bound yields only one range.
    if (port > CP_MIN_PORT) out.push_back({CP_MIN_PORT, port - 1});
    if (port < CP_MAX_PORT) out.push_back({port + 1, CP_MAX_PORT});
    return out;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = cpToLower(c);
    return out;
}

// The views point into line, so line must outlive the returned vector.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && cpIsSpace(line[pos])) ++pos;
        const size_t start = pos;
        while (pos < line.size() && !cpIsSpace(line[pos])) ++pos;
        // Runs of spaces and leading or trailing space produce no empty words.
        if (pos > start) words.push_back(line.substr(start, pos - start));
    }
    return words;
}

bool IsDecimal(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<uint32_t> Decimal(std::string_view word, uint32_t max)
{
    // More than 10 digits is rejected before accumulating; up to 10 digits fits in uint64, so the
    // max check below sees the true value.
    if (!IsDecimal(word) || word.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : word) value = value * 10 + uint64_t(c - '0');
    if (value > max) return std::nullopt;
    return uint32_t(value);
}

std::optional<uint32_t> PortValue(std::string_view word)
{
    if (IsDecimal(word)) return Decimal(word, CP_MAX_PORT);
    // The NUL check matters because ParsePort reads a C string, and an embedded NUL would cut the
    // key short.
    if (word.empty() || word.size() > 40 || word.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string key = Lower(word);
    // "dnsix" is resolved here before the general port table.
    if (key == "dnsix") return 195;
    uint32_t port = 0;
    if (!ParsePort(key.c_str(), &port)) return std::nullopt;
    return port;
}

std::optional<uint8_t> ProtocolValue(std::string_view word)
{
    if (IsDecimal(word)) {
        const auto v = Decimal(word, 255);
        return v ? std::optional<uint8_t>(uint8_t(*v)) : std::nullopt;
    }
    if (word.empty() || word.size() > 40 || word.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string key = Lower(word);
    // Device keywords the program's table does not name.
    static const std::map<std::string, uint8_t> kAliases = {{"vrrp", 112}, {"sctp", 132}, {"ipinip", 4}, {"nos", 94}};
    // Aliases are checked before ParseProtocol, so they take priority over the table.
    if (const auto it = kAliases.find(key); it != kAliases.end()) return it->second;
    const unsigned p = ParseProtocol(key.c_str());
    if (p == kNoSuchProtocol) return std::nullopt;
    return uint8_t(p);
}

bool IcmpValue(bool ipv6, std::string_view word, uint16_t& type, uint16_t& code)
{
    if (word.empty() || word.size() > 60 || word.find('\0') != std::string_view::npos) return false;
    const std::string key = Lower(word);
    // The devices' own keywords (Cisco and JUNOS) beside the names of the program's table.
    static const std::map<std::string, uint16_t> kIPv4 = {
        {"echo-request", 8},     {"router-advertisement", 9}, {"router-solicit", 10}, {"timestamp", 13},
        {"info-request", 15},    {"info-reply", 16},          {"mask-request", 17},   {"mask-reply", 18}};
    static const std::map<std::string, uint16_t> kIPv6 = {
        {"unreachable", 1},      {"destination-unreachable", 1}, {"packet-too-big", 2}, {"time-exceeded", 3},
        {"parameter-problem", 4}, {"echo-request", 128},        {"echo-reply", 129},   {"mld-query", 130},
        {"mld-report", 131},     {"mld-reduction", 132},        {"router-solicitation", 133}, {"router-solicit", 133},
        {"router-advertisement", 134}, {"nd-ns", 135},          {"neighbor-solicit", 135}, {"nd-na", 136},
        {"neighbor-advertisement", 136}, {"redirect", 137},     {"router-renumbering", 138}};
    // The same name can differ by family, for example "echo-request" is 8 for IPv4 and 128 for
    // IPv6.
    const auto& table = ipv6 ? kIPv6 : kIPv4;
    if (const auto it = table.find(key); it != table.end()) {
        type = it->second;
        // A keyword names only a type, so the code is set to kICMPSplat.
        code = kICMPSplat;
        return true;
    }
    return ParseIcmp(ipv6, key.c_str(), &type, &code);
}

std::string NoteText(std::string_view text)
{
    std::string note(cpTrimmed(text));
    for (char& c : note)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';
    // The trim happens before truncation, so a cut note may still end in a space.
    if (note.size() > kMaxNoteLength) note.resize(kMaxNoteLength);
    return note;
}

void Importer::Record(uint32_t line, std::string_view text, std::string_view message)
{
    std::string record = "Input Config File Line Number:  " + std::to_string(line) + "\r\n\t";
    // Only the first 300 characters of the source line are logged.
    record.append(text.substr(0, 300));
    record += "\r\n\t";
    record.append(message);
    record += "\r\n";
    mResult.log.push_back(std::move(record));
}

void Importer::Fail(uint32_t line, std::string_view text, std::string_view message)
{
    ++mResult.failures;
    Record(line, text, message);
}

void Importer::Emit(uint32_t line, std::string_view text, const Rule& rule)
{
    // Unheld conditions are conditions of the rule that the entry cannot express.
    if (!rule.unheld.empty()) {
        std::string conditions;
        for (const std::string& c : rule.unheld) conditions += (conditions.empty() ? "" : ", ") + c;
        if (!mOptions.approximate) {
            Fail(line, text, "Cannot hold condition: " + conditions + "; entry left out");
            return;
        }
        ++mResult.approximations;
        // Leaving out a permit only narrows what is allowed, while keeping a deny without its
        // condition makes it match more traffic.
        if (rule.action != kActionDeny) {
            Record(line, text, "Cannot hold condition: " + conditions + "; permit left out (approximate)");
            return;
        }
        Record(line, text, "Cannot hold condition: " + conditions + "; deny kept without it, wider (approximate)");
    }
    // Entries are counted as the full product; for example, 2 sources, 3 targets and one service
    // with 2 source ranges and 1 target range give 12.
    size_t count = rule.sources.size() * rule.targets.size();
    size_t perService = 0;
    for (const Service& s : rule.services) perService += s.source.size() * s.target.size();
    count *= perService;
    // Any empty list makes the product zero, so nothing is emitted and nothing is logged.
    if (count == 0) return;   // an empty group matches nothing
    if (count > kMaxEntriesPerRule) {
        Fail(line, text, "Too many entries (" + std::to_string(count) + "); entry left out");
        return;
    }
    for (const Service& s : rule.services) {
        for (const Block& src : rule.sources) {
            for (const Block& dst : rule.targets) {
                for (const PortRange& sp : s.source) {
                    for (const PortRange& tp : s.target) {
                        auto e = std::make_unique<ACLEntry>();
                        e->mAction = rule.action;
                        e->mProtocol = s.protocol;
                        e->SetSource(src.address.data(), src.cidr);
                        e->SetTarget(dst.address.data(), dst.cidr);
                        e->mSourcePort1 = sp.low;
                        e->mSourcePort2 = sp.high;
                        e->mTargetPort1 = tp.low;
                        e->mTargetPort2 = tp.high;
                        e->mICMPType = s.icmpType;
                        e->mICMPCode = s.icmpCode;
                        // The established flag is carried only for TCP, even if the service set it
                        // for another protocol.
                        e->mTCPEstablished = s.established && s.protocol == kProtoTCP;
                        e->mLog = rule.log;
                        if (!rule.note.empty()) e->SetNotes(rule.note.c_str());
                        mOut.Append(std::move(e));
                    }
                }
            }
        }
    }
}

}  // namespace import_detail
