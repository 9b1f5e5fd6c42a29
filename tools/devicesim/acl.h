#pragma once
// Access-list entries as Cisco IOS routers and PIX firewalls keep them: parsing of the permit/deny
// words in either dialect, the text forms each device prints (configuration and listing), and
// first-match evaluation of a simulated packet, which drives the per-entry hit counters.

#include <cstdint>
#include <string>
#include <vector>

#include "text.h"

namespace devicesim {

enum class Dialect { Ios, Pix };

enum class PortOp { Any, Eq, Lt, Gt, Neq, Range };

struct PortMatch {
    PortOp op = PortOp::Any;
    uint16_t low = 0;
    uint16_t high = 0;
    bool Matches(uint16_t port) const;
};

struct AddressMatch {
    uint32_t address = 0;
    uint32_t wildcard = 0xffffffffu;  // bits that do not matter
    bool Any() const { return wildcard == 0xffffffffu; }
    bool Host() const { return wildcard == 0; }
    bool Matches(uint32_t a) const { return (a & ~wildcard) == (address & ~wildcard); }
};

struct Ace {
    bool remark = false;
    std::string text;  // the remark
    bool permit = true;
    int protocol = 0;
    AddressMatch source;
    AddressMatch target;
    PortMatch sourcePort;
    PortMatch targetPort;
    int icmpType = -1;  // -1: any
    int icmpCode = -1;
    bool established = false;
    std::string logWord;  // "", "log" or "log-input"
    uint32_t sequence = 0;  // IOS sequence number
    uint64_t hits = 0;
};

struct AccessList {
    std::string name;
    bool standard = false;
    std::vector<Ace> entries;

    uint32_t NextSequence() const;
    size_t RuleCount() const;
};

struct Packet {
    int protocol = 6;
    uint32_t source = 0;
    uint32_t target = 0;
    uint16_t sourcePort = 1024;
    uint16_t targetPort = 80;
    int icmpType = 8;
    int icmpCode = 0;
    bool established = false;
};

bool AceMatches(const Ace& ace, const Packet& packet);

struct ParseError {
    size_t word = 0;  // the rejected word (words.size() when a word is missing)
    std::string message;
};

// The words after "permit"/"deny" of an extended entry, from words[first] on.
bool ParseExtendedAce(Dialect dialect, const std::vector<Word>& words, size_t first, Ace& ace,
                      ParseError& error);
// The words after "permit"/"deny" of a standard entry (IOS): a source and "log".
bool ParseStandardAce(const std::vector<Word>& words, size_t first, Ace& ace, ParseError& error);

// The entry as the configuration shows it, from "permit"/"deny"/"remark" on.
std::string FormatAce(Dialect dialect, const Ace& ace, bool standard);
// The entry as "show access-lists" shows it on IOS (standard lists align the address after the action
// and spell wildcards out).
std::string FormatIosListing(const Ace& ace, bool standard);

// IOS standard numbers: 1-99 and 1300-1999; extended numbers: 100-199 and 2000-2699.
bool IsIosStandardNumber(std::string_view name);
bool IsIosExtendedNumber(std::string_view name);
bool IsNumber(std::string_view name);

// Packet description words "PROTO SRC DST [sport N] [dport N] [icmp T [C]] [established]".
bool ParsePacket(const std::vector<Word>& words, size_t first, Packet& packet, std::string& error);

}  // namespace devicesim
