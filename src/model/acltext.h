#pragma once
// Text forms of entry members: actions, address blocks, port ranges, protocols, ICMP types and the
// one-line text of an entry. Every list window, report, log, importer and renderer uses these, so
// they must agree byte for byte. Nothing here keeps shared state: results are returned by value
// or written into the caller's buffer, so device workers may format concurrently.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "model/aclentry.h"

constexpr unsigned kNoSuchProtocol = 256;

// Constant tables, in their fixed order. Some protocol numbers have two names.
struct ProtocolRow {
    uint8_t number;
    const char* name;
};
std::span<const ProtocolRow> ProtocolTable();      // 262 rows, ascending, covering 0-255
struct IcmpRow {
    const char* name;
    uint16_t type;
    uint16_t code;                                 // kICMPSplat: any code
};
std::span<const IcmpRow> IcmpTable(bool ipv6);     // ICMP (60 rows) or ICMPv6 (27 rows)

const char* ActionText(uint32_t action);

// "Any", "10.0.0.0/8", "2001:db8::/32".
std::string AddressBlockText(const uint8_t address[16], int prefixLength);

// One port number: "0", "65535", "8080", "23(telnet)".
std::string PortText(uint32_t port);
// Port range in the program's own notation: "-", "Any", "<1024", ">1023", "1-1023", "23(telnet)".
std::string PortRangeString(uint8_t protocol, uint32_t low, uint32_t high);
// Port range in device operator notation: "", "eq 25", "lt 1024", "gt 1023", "range 10 20".
std::string PortOperatorText(uint32_t low, uint32_t high);
// Number or service name ("=www", " 80", "23(telnet)") to a port; false when unknown.
bool ParsePort(const char* text, uint32_t* outPort);

// "ip", "tcp", ... or the protocol table's first name for the number; "" above 255.
const char* ProtocolText(unsigned protocol);
// Number or name to a protocol number; kNoSuchProtocol when unknown.
unsigned ParseProtocol(const char* text);

// Table name of (type, code) or "%d/%d", "%d/*", "*/%d", "*/*".
std::string IcmpText(bool ipv6, uint16_t type, uint16_t code);
// Exact, case-sensitive table name (or "*/*") to type and code; false when unknown.
bool ParseIcmp(bool ipv6, const char* name, uint16_t* type, uint16_t* code);
// Table name of exactly (type, code), or null.
const char* IcmpName(bool ipv6, uint16_t type, uint16_t code);

// Entries of the editor's drop-down lists.
struct ChoiceItem {
    std::string text;
    uint32_t value;
};
std::vector<ChoiceItem> ProtocolChoices();
std::vector<ChoiceItem> IcmpMessageChoices();      // value = type * 65536 + code
std::vector<ChoiceItem> IcmpTypeChoices();
std::vector<ChoiceItem> IcmpCodeChoices(uint16_t type);
// Position of the first item with the value (the one to select), or items.size() when none.
size_t ChoiceIndex(const std::vector<ChoiceItem>& items, uint32_t value);

// All decimal digits, value 1-99 or 1300-1999.
bool IsStandardListNumber(const char* text);

// The entry's own one-line text, cut to fit bufSize (which must not be 0); returns its length.
size_t EntryText(const ACLEntry& entry, char* buffer, size_t bufSize);
std::string EntryText(const ACLEntry& entry);
// Writes EntryText formed with a buffer of 1000.
std::ostream& operator<<(std::ostream& out, const ACLEntry& entry);

// "%m/%d/%Y %H:%M" of a time in local time (entry expiry).
std::string ExpiryText(uint32_t time);
