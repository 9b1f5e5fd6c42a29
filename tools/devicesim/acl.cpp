/*
 * Parses, prints and evaluates access-list entries in two dialects, Ios and Pix. Per-dialect
 * keyword tables for protocols, ports and ICMP types serve both directions: names become numbers
 * while parsing, and numbers become names while printing (for ports, only names marked `shown`).
 * ParseExtendedAce and ParseStandardAce step through a word vector with a Reader cursor, which
 * writes the failing word position and message into the caller's ParseError. They fill an Ace in
 * the order protocol, source, source ports, target, target ports, ICMP and options. FormatAce and
 * FormatIosListing turn an Ace back into command text, and AceMatches tests an Ace against a
 * Packet built by ParsePacket.
 */
#include "acl.h"

#include <algorithm>
#include <utility>

namespace devicesim {

namespace {

// Pairs a protocol keyword with its IP protocol number; the number-to-name lookups return the
// first entry in table order that matches.
struct NamedNumber {
    const char* name;
    int number;
};

// Protocol keywords each device knows; other protocols are written as numbers.
const std::vector<NamedNumber> kIosProtocols = {
    {"ip", 0},    {"icmp", 1},  {"igmp", 2},   {"ipinip", 4}, {"tcp", 6},   {"udp", 17}, {"gre", 47},
    {"esp", 50},  {"ahp", 51},  {"eigrp", 88}, {"ospf", 89},  {"nos", 94},  {"pim", 103}, {"pcp", 108},
};
// Differs from the Ios table: number 51 is named "ah" here, not "ahp", and "snp" is added.
const std::vector<NamedNumber> kPixProtocols = {
    {"ip", 0},   {"icmp", 1}, {"igmp", 2},   {"ipinip", 4}, {"tcp", 6},  {"udp", 17},  {"gre", 47},
    {"esp", 50}, {"ah", 51},  {"eigrp", 88}, {"ospf", 89},  {"nos", 94}, {"pim", 103}, {"pcp", 108},
    {"snp", 109},
};

// Port keywords; `shown` marks the ones the device prints instead of the number.
struct PortName {
    const char* name;
    int port;
    // A port name is accepted or printed only for protocol 6 when `tcp` is set, or for protocol 17
    // when `udp` is set.
    bool tcp;
    bool udp;
    bool shown;
};
// Some numbers appear twice and are told apart by the tcp/udp flags, so each protocol prints one
// name: 512 is "exec" for tcp and "biff" for udp, and 514 is "cmd" for tcp and "syslog" for udp.
const std::vector<PortName> kIosPorts = {
    {"bgp", 179, true, false, true},        {"biff", 512, false, true, true},
    {"bootpc", 68, false, true, true},      {"bootps", 67, false, true, true},
    {"chargen", 19, true, false, true},     {"cmd", 514, true, false, true},
    {"daytime", 13, true, false, true},     {"discard", 9, true, true, true},
    {"dnsix", 195, false, true, true},      {"domain", 53, true, true, true},
    {"drip", 3949, true, false, false},     {"echo", 7, true, true, true},
    {"exec", 512, true, false, true},       {"finger", 79, true, false, true},
    {"ftp", 21, true, false, true},         {"ftp-data", 20, true, false, true},
    {"gopher", 70, true, false, true},      {"hostname", 101, true, false, true},
    {"ident", 113, true, false, true},      {"irc", 194, true, false, true},
    {"isakmp", 500, false, true, true},     {"klogin", 543, true, false, true},
    {"kshell", 544, true, false, true},     {"login", 513, true, false, true},
    {"lpd", 515, true, false, true},        {"mobile-ip", 434, false, true, true},
    {"nameserver", 42, false, true, true},  {"netbios-dgm", 138, false, true, true},
    {"netbios-ns", 137, false, true, true}, {"netbios-ss", 139, false, true, true},
    {"nntp", 119, true, false, true},       {"non500-isakmp", 4500, false, true, false},
    {"ntp", 123, false, true, true},        {"pim-auto-rp", 496, true, true, true},
    {"pop2", 109, true, false, true},       {"pop3", 110, true, false, true},
    {"rip", 520, false, true, true},        {"smtp", 25, true, false, true},
    {"snmp", 161, false, true, true},       {"snmptrap", 162, false, true, true},
    {"sunrpc", 111, true, true, true},      {"syslog", 514, false, true, true},
    {"tacacs", 49, true, true, true},       {"talk", 517, true, true, true},
    {"telnet", 23, true, false, true},      {"tftp", 69, false, true, true},
    {"time", 37, true, true, true},         {"uucp", 540, true, false, true},
    {"who", 513, false, true, true},        {"whois", 43, true, false, true},
    {"www", 80, true, false, true},         {"xdmcp", 177, false, true, true},
};
// Names with `shown` false, such as "ldaps" or "radius", still parse, but their ports print as
// numbers.
const std::vector<PortName> kPixPorts = {
    {"aol", 5190, true, false, false},         {"bgp", 179, true, false, true},
    {"biff", 512, false, true, true},          {"bootpc", 68, false, true, true},
    {"bootps", 67, false, true, true},         {"chargen", 19, true, false, true},
    {"citrix-ica", 1494, true, false, false},  {"cmd", 514, true, false, true},
    {"ctiqbe", 2748, true, false, false},      {"daytime", 13, true, false, true},
    {"discard", 9, true, true, true},          {"dnsix", 195, false, true, true},
    {"domain", 53, true, true, true},          {"echo", 7, true, true, true},
    {"exec", 512, true, false, true},          {"finger", 79, true, false, true},
    {"ftp", 21, true, false, true},            {"ftp-data", 20, true, false, true},
    {"gopher", 70, true, false, true},         {"h323", 1720, true, false, false},
    {"hostname", 101, true, false, true},      {"https", 443, true, false, true},
    {"ident", 113, true, false, true},         {"imap4", 143, true, false, true},
    {"irc", 194, true, false, true},           {"isakmp", 500, false, true, true},
    {"kerberos", 750, true, true, false},      {"klogin", 543, true, false, true},
    {"kshell", 544, true, false, true},        {"ldap", 389, true, false, true},
    {"ldaps", 636, true, false, false},        {"login", 513, true, false, true},
    {"lotusnotes", 1352, true, false, false},  {"lpd", 515, true, false, true},
    {"mobile-ip", 434, false, true, true},     {"nameserver", 42, false, true, true},
    {"netbios-dgm", 138, false, true, true},   {"netbios-ns", 137, false, true, true},
    {"netbios-ssn", 139, true, false, false},  {"nntp", 119, true, false, true},
    {"ntp", 123, false, true, true},           {"pim-auto-rp", 496, true, true, true},
    {"pop2", 109, true, false, true},          {"pop3", 110, true, false, true},
    {"pptp", 1723, true, false, false},        {"radius", 1645, false, true, false},
    {"radius-acct", 1646, false, true, false}, {"rip", 520, false, true, true},
    {"smtp", 25, true, false, true},           {"snmp", 161, false, true, true},
    {"snmptrap", 162, false, true, true},      {"sqlnet", 1521, true, false, false},
    {"ssh", 22, true, false, true},            {"sunrpc", 111, true, true, true},
    {"syslog", 514, false, true, true},        {"tacacs", 49, true, true, true},
    {"talk", 517, true, true, true},           {"telnet", 23, true, false, true},
    {"tftp", 69, false, true, true},           {"time", 37, true, true, true},
    {"uucp", 540, true, false, true},          {"who", 513, false, true, true},
    {"whois", 43, true, false, true},          {"www", 80, true, false, true},
    {"xdmcp", 177, false, true, true},
};

// Maps an ICMP keyword to a type and, optionally, one code of that type.
struct IcmpName {
    const char* name;
    int type;
    int code;  // -1: any
};
// A type-only name and its code-specific names share a type. Printing matches type and code
// exactly, so (3, -1) prints "unreachable" and (3, 3) prints "port-unreachable".
const std::vector<IcmpName> kIosIcmp = {
    {"echo-reply", 0, -1},
    {"unreachable", 3, -1},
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
    {"source-quench", 4, -1},
    {"redirect", 5, -1},
    {"net-redirect", 5, 0},
    {"host-redirect", 5, 1},
    {"net-tos-redirect", 5, 2},
    {"host-tos-redirect", 5, 3},
    {"alternate-address", 6, -1},
    {"echo", 8, -1},
    {"router-advertisement", 9, -1},
    {"router-solicitation", 10, -1},
    {"time-exceeded", 11, -1},
    {"ttl-exceeded", 11, 0},
    {"reassembly-timeout", 11, 1},
    {"parameter-problem", 12, -1},
    {"general-parameter-problem", 12, 0},
    {"option-missing", 12, 1},
    {"no-room-for-option", 12, 2},
    {"timestamp-request", 13, -1},
    {"timestamp-reply", 14, -1},
    {"information-request", 15, -1},
    {"information-reply", 16, -1},
    {"mask-request", 17, -1},
    {"mask-reply", 18, -1},
    {"traceroute", 30, -1},
    {"conversion-error", 31, -1},
    {"mobile-redirect", 32, -1},
};
// PIX access lists name ICMP types only.
const std::vector<IcmpName> kPixIcmp = {
    {"echo-reply", 0, -1},           {"unreachable", 3, -1},         {"source-quench", 4, -1},
    {"redirect", 5, -1},             {"alternate-address", 6, -1},   {"echo", 8, -1},
    {"router-advertisement", 9, -1}, {"router-solicitation", 10, -1}, {"time-exceeded", 11, -1},
    {"parameter-problem", 12, -1},   {"timestamp-request", 13, -1},  {"timestamp-reply", 14, -1},
    {"information-request", 15, -1}, {"information-reply", 16, -1},  {"mask-request", 17, -1},
    {"mask-reply", 18, -1},          {"conversion-error", 31, -1},   {"mobile-redirect", 32, -1},
};

// Each of these three selectors returns the Ios table for Dialect::Ios and the Pix table for any
// other dialect value.
const std::vector<NamedNumber>& Protocols(Dialect d) {
    return d == Dialect::Ios ? kIosProtocols : kPixProtocols;
}
const std::vector<PortName>& Ports(Dialect d) {
    return d == Dialect::Ios ? kIosPorts : kPixPorts;
}
const std::vector<IcmpName>& Icmps(Dialect d) {
    return d == Dialect::Ios ? kIosIcmp : kPixIcmp;
}

// A decimal number from 0 to 255 is tried before any name, so numeric text never reaches the
// table. Names are compared with IEquals against the dialect's table.
bool ParseProtocol(Dialect d, std::string_view word, int& protocol) {
    uint64_t n = 0;
    if (ParseUnsigned(word, 255, n)) {
        protocol = static_cast<int>(n);
        return true;
    }
    for (const auto& p : Protocols(d)) {
        if (IEquals(word, p.name)) {
            protocol = p.number;
            return true;
        }
    }
    return false;
}

// Inverse of ParseProtocol: the first table name with that number, otherwise decimal text, so 6
// prints "tcp" and 200 prints "200".
std::string ProtocolText(Dialect d, int protocol) {
    for (const auto& p : Protocols(d))
        if (p.number == protocol) return p.name;
    return std::to_string(protocol);
}

// Any number from 0 to 65535 is accepted whatever the protocol. Names need the matching protocol
// flag, so "bootpc" is refused under tcp (6) but gives 68 under udp (17).
bool ParsePort(Dialect d, int protocol, std::string_view word, uint16_t& port) {
    uint64_t n = 0;
    if (ParseUnsigned(word, 65535, n)) {
        port = static_cast<uint16_t>(n);
        return true;
    }
    for (const auto& p : Ports(d)) {
        if (IEquals(word, p.name) && ((protocol == 6 && p.tcp) || (protocol == 17 && p.udp))) {
            port = static_cast<uint16_t>(p.port);
            return true;
        }
    }
    return false;
}

// Example on Ios: tcp 512 gives "exec", udp 512 gives "biff", and tcp 3949 gives "3949" because
// "drip" is not shown.
std::string PortText(Dialect d, int protocol, uint16_t port) {
    for (const auto& p : Ports(d)) {
        if (p.shown && p.port == port && ((protocol == 6 && p.tcp) || (protocol == 17 && p.udp)))
            return p.name;
    }
    return std::to_string(port);
}

// Cursor over `words`, starting at `first`. It holds references to the words and to the caller's
// ParseError, so both must outlive it. Peek indexes without a check, so callers test AtEnd first.
class Reader {
public:
    Reader(const std::vector<Word>& words, size_t first, ParseError& error)
        : mWords(words), mPos(first), mError(error) {}
    bool AtEnd() const { return mPos >= mWords.size(); }
    const std::string& Peek() const { return mWords[mPos].text; }
    size_t Pos() const { return mPos; }
    void Next() { ++mPos; }
    // Records the current word as the failing position and returns false, so a parser can stop
    // with `return r.Fail(...)`.
    bool Fail(std::string message) {
        mError.word = mPos;
        mError.message = std::move(message);
        return false;
    }
    // Same as Fail, but records the position passed in instead of the cursor.
    bool FailAt(size_t pos, std::string message) {
        mError.word = pos;
        mError.message = std::move(message);
        return false;
    }

private:
    const std::vector<Word>& mWords;
    size_t mPos;
    ParseError& mError;
};

// Reads one of three forms: "any", "host A", or "A M", where M is read by dialect. Each form
// consumes only its own words.
bool ReadAddress(Dialect d, Reader& r, AddressMatch& out) {
    if (r.AtEnd()) return r.Fail("incomplete command");
    const std::string& w = r.Peek();
    if (IEquals(w, "any")) {
        r.Next();
        // Reset to the default AddressMatch, the value this file uses for the "any" keyword.
        out = AddressMatch{};
        return true;
    }
    if (IEquals(w, "host")) {
        r.Next();
        uint32_t a = 0;
        if (r.AtEnd()) return r.Fail("incomplete command");
        if (!ParseIPv4(r.Peek(), a)) return r.Fail("invalid host address");
        r.Next();
        // A wildcard of 0 means every address bit must match, so only this one address matches.
        out.address = a;
        out.wildcard = 0;
        return true;
    }
    uint32_t a = 0;
    if (!ParseIPv4(w, a)) return r.Fail("invalid address");
    r.Next();
    uint32_t m = 0;
    if (r.AtEnd()) return r.Fail("incomplete command");
    if (!ParseIPv4(r.Peek(), m)) return r.Fail("invalid mask");
    if (d == Dialect::Ios) {
        out.wildcard = m;
        out.address = a & ~m;  // the router drops the bits the wildcard ignores
    } else {
        if (PrefixOfNetmask(m) < 0) return r.Fail("invalid netmask");
        out.wildcard = ~m;
        out.address = a;
    }
    // The cursor moves past the mask only after it has been checked, so an error points at the
    // mask word itself.
    r.Next();
    return true;
}

// Port operators apply only to protocols 6 and 17. For others, or when no operator follows, the
// result stays Any and no word is consumed.
bool ReadPorts(Dialect d, int protocol, Reader& r, PortMatch& out) {
    out = PortMatch{};
    if (protocol != 6 && protocol != 17) return true;
    if (r.AtEnd()) return true;
    static const std::vector<std::string_view> ops = {"eq", "lt", "gt", "neq", "range"};
    int op = MatchKeyword(r.Peek(), ops);
    // A word that MatchKeyword does not place among the operators, or one shorter than two
    // characters, is left for the next reader and is not refused here.
    if (op < 0 || r.Peek().size() < 2) return true;
    r.Next();
    uint16_t a = 0, b = 0;
    if (r.AtEnd()) return r.Fail("incomplete command");
    if (!ParsePort(d, protocol, r.Peek(), a)) return r.Fail("invalid port");
    r.Next();
    // Case numbers follow the order of `ops`: eq, lt, gt, neq, range.
    switch (op) {
        case 0: out = {PortOp::Eq, a, a}; break;
        case 1: out = {PortOp::Lt, a, a}; break;
        case 2: out = {PortOp::Gt, a, a}; break;
        case 3: out = {PortOp::Neq, a, a}; break;
        default:
            if (r.AtEnd()) return r.Fail("incomplete command");
            // A range must not run backwards: "range 80 79" is refused, while "range 80 80" is
            // accepted.
            if (!ParsePort(d, protocol, r.Peek(), b) || b < a) return r.Fail("invalid port range");
            r.Next();
            out = {PortOp::Range, a, b};
            break;
    }
    return true;
}

// ICMP type and code are optional. A numeric type is taken on either dialect, but a numeric code
// after it only on Ios. A word that is neither a number nor a known name is left unconsumed, and
// ReadOptions then reports it.
bool ReadIcmp(Dialect d, Reader& r, Ace& ace) {
    if (r.AtEnd()) return true;
    uint64_t n = 0;
    if (ParseUnsigned(r.Peek(), 255, n)) {
        ace.icmpType = static_cast<int>(n);
        r.Next();
        if (d == Dialect::Ios && !r.AtEnd() && ParseUnsigned(r.Peek(), 255, n)) {
            ace.icmpCode = static_cast<int>(n);
            r.Next();
        }
        return true;
    }
    for (const auto& i : Icmps(d)) {
        if (IEquals(r.Peek(), i.name)) {
            ace.icmpType = i.type;
            ace.icmpCode = i.code;
            r.Next();
            return true;
        }
    }
    return true;
}

// Every remaining word must be an option. "established" is allowed only on Ios, only for tcp in
// the non-generic form, and only once; a second one falls through to "invalid option". A second
// log word fails as "duplicate option".
bool ReadOptions(Dialect d, Reader& r, Ace& ace, bool generic) {
    while (!r.AtEnd()) {
        const std::string& w = r.Peek();
        if (d == Dialect::Ios && ace.protocol == 6 && !generic && IsKeyword(w, "established", 3) &&
            !ace.established) {
            ace.established = true;
        } else if (IEquals(w, "log") || (d == Dialect::Ios && IsKeyword(w, "log-input", 5))) {
            if (!ace.logWord.empty()) return r.Fail("duplicate option");
            // Stores the full keyword, so an accepted abbreviation of "log-input" prints as
            // "log-input".
            ace.logWord = IEquals(w, "log") ? "log" : "log-input";
        } else {
            return r.Fail("invalid option");
        }
        r.Next();
    }
    return true;
}

// Pix stores the mask as a wildcard, so inverting it again prints the netmask that was typed.
std::string AddressText(Dialect d, const AddressMatch& a) {
    if (a.Any()) return "any";
    if (a.Host()) return "host " + FormatIPv4(a.address);
    return FormatIPv4(a.address) + " " + FormatIPv4(d == Dialect::Ios ? a.wildcard : ~a.wildcard);
}

// Each text begins with its own space, so an Any match adds nothing to the line.
std::string PortsText(Dialect d, int protocol, const PortMatch& p) {
    switch (p.op) {
        case PortOp::Any: return "";
        case PortOp::Eq: return " eq " + PortText(d, protocol, p.low);
        case PortOp::Lt: return " lt " + PortText(d, protocol, p.low);
        case PortOp::Gt: return " gt " + PortText(d, protocol, p.low);
        case PortOp::Neq: return " neq " + PortText(d, protocol, p.low);
        case PortOp::Range:
            return " range " + PortText(d, protocol, p.low) + " " + PortText(d, protocol, p.high);
    }
    return "";
}

// Names need an exact type and code match. On Pix, whose names carry only code -1, type 3 with
// code 3 prints " 3 3".
std::string IcmpText(Dialect d, const Ace& ace) {
    if (ace.protocol != 1 || ace.icmpType < 0) return "";
    for (const auto& i : Icmps(d))
        if (i.type == ace.icmpType && i.code == ace.icmpCode) return std::string(" ") + i.name;
    std::string out = " " + std::to_string(ace.icmpType);
    if (ace.icmpCode >= 0) out += " " + std::to_string(ace.icmpCode);
    return out;
}

// Host entries print as the bare address without "host". The listing form spells out ", wildcard
// bits" before the wildcard.
std::string StandardSource(const AddressMatch& a, bool listing) {
    if (a.Any()) return "any";
    if (a.Host()) return FormatIPv4(a.address);
    return FormatIPv4(a.address) + (listing ? ", wildcard bits " : " ") + FormatIPv4(a.wildcard);
}

// Words are written in the same order ParseExtendedAce reads them: protocol, source, source ports,
// target, target ports, ICMP, established, log.
std::string ExtendedText(Dialect d, const Ace& ace) {
    std::string out = ace.permit ? "permit " : "deny ";
    out += ProtocolText(d, ace.protocol) + " " + AddressText(d, ace.source);
    out += PortsText(d, ace.protocol, ace.sourcePort);
    out += " " + AddressText(d, ace.target);
    out += PortsText(d, ace.protocol, ace.targetPort);
    out += IcmpText(d, ace);
    if (ace.established) out += " established";
    if (!ace.logWord.empty()) out += " " + ace.logWord;
    return out;
}

// Empty text is not counted as digits, so the number checks below refuse "".
bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Range is inclusive at both ends; Lt and Gt are strict.
bool PortMatch::Matches(uint16_t port) const {
    switch (op) {
        case PortOp::Any: return true;
        case PortOp::Eq: return port == low;
        case PortOp::Lt: return port < low;
        case PortOp::Gt: return port > low;
        case PortOp::Neq: return port != low;
        case PortOp::Range: return port >= low && port <= high;
    }
    return false;
}

// Rounds the highest sequence up to the next multiple of 10: highest 25 gives 30, highest 30 gives
// 40, and an empty list gives 10.
uint32_t AccessList::NextSequence() const {
    uint32_t highest = 0;
    for (const Ace& a : entries) highest = std::max(highest, a.sequence);
    return (highest / 10 + 1) * 10;
}

// Remarks are entries but not rules, so they are left out of the count.
size_t AccessList::RuleCount() const {
    return static_cast<size_t>(
        std::count_if(entries.begin(), entries.end(), [](const Ace& a) { return !a.remark; }));
}

// Protocol 0 ("ip") matches any packet protocol. Ports are compared only for tcp and udp entries,
// and ICMP only when an entry sets a type. A code of -1 accepts any packet code.
bool AceMatches(const Ace& ace, const Packet& p) {
    if (ace.remark) return false;
    if (ace.protocol != 0 && ace.protocol != p.protocol) return false;
    if (!ace.source.Matches(p.source) || !ace.target.Matches(p.target)) return false;
    if (ace.protocol == 6 || ace.protocol == 17) {
        if (!ace.sourcePort.Matches(p.sourcePort) || !ace.targetPort.Matches(p.targetPort))
            return false;
    }
    if (ace.protocol == 1 && ace.icmpType >= 0) {
        if (p.icmpType != ace.icmpType) return false;
        if (ace.icmpCode >= 0 && p.icmpCode != ace.icmpCode) return false;
    }
    if (ace.established && !p.established) return false;
    return true;
}

bool ParseExtendedAce(Dialect d, const std::vector<Word>& words, size_t first, Ace& ace,
                      ParseError& error) {
    Reader r(words, first, error);
    if (r.AtEnd()) return r.Fail("incomplete command");
    if (!ParseProtocol(d, r.Peek(), ace.protocol)) return r.Fail("invalid protocol");
    // IOS reads ports, ICMP types and "established" only in the tcp, udp and icmp forms: after a
    // protocol number (the generic form) such words are refused.
    uint64_t number = 0;
    // Generic form: Ios with a numeric protocol word such as "6" instead of "tcp". `ported` then
    // becomes 0, so ReadPorts and ReadIcmp skip, and ReadOptions refuses "established". On Pix,
    // "6" behaves like "tcp".
    const bool generic = d == Dialect::Ios && ParseUnsigned(r.Peek(), 255, number);
    const int ported = generic ? 0 : ace.protocol;
    // Comes after `generic` is computed, because that test peeks at the protocol word.
    r.Next();
    if (!ReadAddress(d, r, ace.source)) return false;
    if (!ReadPorts(d, ported, r, ace.sourcePort)) return false;
    if (!ReadAddress(d, r, ace.target)) return false;
    if (!ReadPorts(d, ported, r, ace.targetPort)) return false;
    if (ported == 1 && !ReadIcmp(d, r, ace)) return false;
    return ReadOptions(d, r, ace, generic);
}

// A standard entry has only a source and an optional "log". Its protocol is set to 0, so it
// matches every protocol.
bool ParseStandardAce(const std::vector<Word>& words, size_t first, Ace& ace, ParseError& error) {
    Reader r(words, first, error);
    if (r.AtEnd()) return r.Fail("incomplete command");
    ace.protocol = 0;
    const std::string& w = r.Peek();
    if (IEquals(w, "any")) {
        ace.source = AddressMatch{};
        r.Next();
    } else if (IEquals(w, "host")) {
        r.Next();
        if (r.AtEnd()) return r.Fail("incomplete command");
        if (!ParseIPv4(r.Peek(), ace.source.address)) return r.Fail("invalid host address");
        ace.source.wildcard = 0;
        r.Next();
    } else {
        uint32_t a = 0;
        if (!ParseIPv4(w, a)) return r.Fail("invalid address");
        r.Next();
        uint32_t m = 0;
        // The mask is optional: without one, `m` stays 0 and the entry matches a single host. A
        // word that is not an address is left for the option loop.
        if (!r.AtEnd() && ParseIPv4(r.Peek(), m)) {
            r.Next();
        }
        ace.source.wildcard = m;
        ace.source.address = a & ~m;
    }
    // Only one "log" is accepted; any other word, or a repeated "log", fails as "invalid option".
    while (!r.AtEnd()) {
        if (!IEquals(r.Peek(), "log") || !ace.logWord.empty()) return r.Fail("invalid option");
        ace.logWord = "log";
        r.Next();
    }
    return true;
}

// Remarks print their stored text. Standard entries use the non-listing source form.
std::string FormatAce(Dialect d, const Ace& ace, bool standard) {
    if (ace.remark) return "remark " + ace.text;
    if (standard) {
        std::string out = ace.permit ? "permit " : "deny ";
        out += StandardSource(ace.source, false);
        if (!ace.logWord.empty()) out += " " + ace.logWord;
        return out;
    }
    return ExtendedText(d, ace);
}

// "deny   " is padded to the seven characters of "permit ", so sources line up in a listing.
std::string FormatIosListing(const Ace& ace, bool standard) {
    if (!standard) return ExtendedText(Dialect::Ios, ace);
    std::string out = ace.permit ? "permit " : "deny   ";
    out += StandardSource(ace.source, true);
    if (!ace.logWord.empty()) out += " " + ace.logWord;
    return out;
}

// Accepts up to nine digits; longer digit strings are not taken as numbers.
bool IsNumber(std::string_view name) {
    return AllDigits(name) && name.size() <= 9;
}

// Ios standard list numbers are 1–99 and 1300–1999: "1300" passes, "100" does not. ParseUnsigned's
// limit of 99999 refuses longer values.
bool IsIosStandardNumber(std::string_view name) {
    uint64_t n = 0;
    if (!AllDigits(name) || !ParseUnsigned(name, 99999, n)) return false;
    return (n >= 1 && n <= 99) || (n >= 1300 && n <= 1999);
}

// Ios extended list numbers are 100–199 and 2000–2699.
bool IsIosExtendedNumber(std::string_view name) {
    uint64_t n = 0;
    if (!AllDigits(name) || !ParseUnsigned(name, 99999, n)) return false;
    return (n >= 100 && n <= 199) || (n >= 2000 && n <= 2699);
}

// Expects PROTOCOL SOURCE DESTINATION, with the protocol read by Ios names, followed by any of
// "sport N", "dport N", "icmp T [C]" or "established". A repeated keyword overwrites the earlier
// value. A keyword without a valid number after it fails as "unexpected" plus that word.
bool ParsePacket(const std::vector<Word>& words, size_t i, Packet& p, std::string& error) {
    // Resets the packet first, so fields the words leave out keep their Packet defaults.
    p = Packet{};
    if (words.size() < i + 3) {
        error = "expected PROTOCOL SOURCE DESTINATION";
        return false;
    }
    if (!ParseProtocol(Dialect::Ios, words[i].text, p.protocol)) {
        error = "unknown protocol " + words[i].text;
        return false;
    }
    if (!ParseIPv4(words[i + 1].text, p.source) || !ParseIPv4(words[i + 2].text, p.target)) {
        error = "bad address";
        return false;
    }
    for (i += 3; i < words.size(); ++i) {
        const std::string& w = words[i].text;
        uint64_t n = 0;
        if ((IEquals(w, "sport") || IEquals(w, "dport")) && i + 1 < words.size() &&
            ParseUnsigned(words[i + 1].text, 65535, n)) {
            (IEquals(w, "sport") ? p.sourcePort : p.targetPort) = static_cast<uint16_t>(n);
            ++i;
        } else if (IEquals(w, "icmp") && i + 1 < words.size() &&
                   ParseUnsigned(words[i + 1].text, 255, n)) {
            p.icmpType = static_cast<int>(n);
            ++i;
            if (i + 1 < words.size() && ParseUnsigned(words[i + 1].text, 255, n)) {
                p.icmpCode = static_cast<int>(n);
                ++i;
            }
        } else if (IEquals(w, "established")) {
            p.established = true;
        } else {
            error = "unexpected " + w;
            return false;
        }
    }
    return true;
}

}  // namespace devicesim
