#pragma once
// Pieces the dialect readers share: address blocks and their arithmetic, port ranges, services,
// the rule a configuration line stands for, and the log of what could not be held.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicetext/importlists.h"
#include "model/aclentry.h"
#include "model/acllist.h"

namespace import_detail {

// An address block in the model's form: IPv4 as ::a.b.c.d with length 96 + IPv4 length; length 0
// is any address of either family.
struct Block {
    std::array<uint8_t, 16> address{};
    int cidr = 0;
    bool operator==(const Block&) const = default;
};

Block AnyBlock();
Block IPv4Block(uint32_t ipv4, int prefix);
std::optional<uint32_t> ParseDotted(std::string_view word);
// "a.b.c.d/len" or an IPv6 "x::y/len" (host bits cleared, as devices do); a bare address is a host.
std::optional<Block> ParsePrefix(std::string_view word);
std::optional<Block> ParseIPv6Address(std::string_view word);
// The smallest set of blocks covering the IPv4 addresses from `low` to `high`.
std::vector<Block> IPv4RangeBlocks(uint32_t low, uint32_t high);
// `block` without the addresses of `holes`, as blocks.
std::vector<Block> Subtract(const Block& block, const std::vector<Block>& holes);
bool Covers(const Block& outer, const Block& inner);
bool Overlap(const Block& a, const Block& b);
// Every IPv6 address: ::/0 without the IPv4 form ::/96.
std::vector<Block> AnyIPv6Blocks();

struct PortRange {
    uint32_t low = CP_MIN_PORT;
    uint32_t high = CP_MAX_PORT;
    bool operator==(const PortRange&) const = default;
};
// The ranges of all ports but `port`.
std::vector<PortRange> AllBut(uint32_t port);

// What a packet must be beside its addresses: protocol, ports, ICMP type and code.
struct Service {
    uint8_t protocol = 0;
    std::vector<PortRange> source{PortRange{}};
    std::vector<PortRange> target{PortRange{}};
    uint16_t icmpType = kICMPSplat;
    uint16_t icmpCode = kICMPSplat;
    bool established = false;
};

// One rule of a configuration: every combination of its sources, targets and services matches.
struct Rule {
    uint32_t action = kActionPermit;
    std::vector<Block> sources{AnyBlock()};
    std::vector<Block> targets{AnyBlock()};
    std::vector<Service> services{Service{}};
    bool log = false;
    std::string note;
    std::vector<std::string> unheld;   // match conditions the model cannot hold
};

// The state of one import: the list being built, the log and the counts.
class Importer {
public:
    Importer(const ImportOptions& options, ACLList& out, ImportResult& result)
        : mOptions(options), mOut(out), mResult(result)
    {
    }

    // A line (1-based number and text) that could not be read, or a rule left out or changed.
    void Fail(uint32_t line, std::string_view text, std::string_view message);
    // Appends the entries of a rule, or leaves it out or widens it when it holds conditions the
    // model cannot hold.
    void Emit(uint32_t line, std::string_view text, const Rule& rule);

    const ImportOptions& Options() const { return mOptions; }

private:
    void Record(uint32_t line, std::string_view text, std::string_view message);

    const ImportOptions& mOptions;
    ACLList& mOut;
    ImportResult& mResult;
};

// Runs `read` (which returns whether the list was found) with an importer on a fresh list, then
// replaces the content of `out` by that list.
template <typename Read>
ImportResult RunImport(ConfigDialect dialect, const ImportOptions& options, ACLList& out, Read read)
{
    ImportResult result;
    result.dialect = dialect;
    ACLList entries;
    Importer importer(options, entries, result);
    result.found = read(importer);
    out.Clear();
    out.TakeAll(entries);
    return result;
}

// Entries past this many from one rule are refused (object groups multiply).
constexpr size_t kMaxEntriesPerRule = 100000;

std::string Lower(std::string_view text);
std::vector<std::string_view> Words(std::string_view line);
bool IsDecimal(std::string_view word);
std::optional<uint32_t> Decimal(std::string_view word, uint32_t max);
// A port number (at most 65535) or a service name.
std::optional<uint32_t> PortValue(std::string_view word);
// A protocol number or name; nullopt when unknown.
std::optional<uint8_t> ProtocolValue(std::string_view word);
// ICMP (or ICMPv6) message name, any case, to type and code.
bool IcmpValue(bool ipv6, std::string_view word, uint16_t& type, uint16_t& code);
// The note text of a remark or description: control characters become blanks.
std::string NoteText(std::string_view text);

}  // namespace import_detail
