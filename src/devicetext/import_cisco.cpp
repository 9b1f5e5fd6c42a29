// Cisco IOS and IOS XE, NX-OS and ASA access lists: named and numbered lists, sequence numbers,
// object groups and objects, names and interface addresses. The three dialects share the entry
// grammar and differ in masks (wildcard or netmask), list headers and a few address words.

#include <bit>
#include <functional>
#include <map>
#include <set>

#include "devicetext/import_detail.h"
#include "support/cptext.h"

using namespace import_detail;

namespace {

// Group lookups start at depth 0 and refuse past 16, so at most 17 levels of nesting are followed;
// this also ends a group that names itself.
constexpr int kMaxNesting = 16;

bool Is(std::string_view word, std::string_view keyword)
{
    return cpEqualNoCase(word, keyword);
}

bool Indented(std::string_view line)
{
    return !line.empty() && cpIsSpace(line.front());
}

// A definition that other lines refer to: an object, an object group or an interface.
struct Definition {
    std::string type;      // "network", "service", "protocol", "icmp-type", "port" (lower case)
    std::string protocol;  // an ASA service group's "tcp", "udp" or "tcp-udp"
    // Member lines are trimmed views into the configuration text, kept with their 1-based line
    // number.
    std::vector<std::pair<uint32_t, std::string_view>> members;   // line number and text
};

// Thrown to abandon one entry; the message goes to the log.
struct EntryError {
    std::string message;
};

// Every refusal made while reading an entry is thrown; Import's entry callback catches it, reports
// it through importer.Fail and leaves out only that entry.
[[noreturn]] void Refuse(std::string message)
{
    throw EntryError{std::move(message)};
}

class CiscoReader {
public:
    // Definitions are collected once from the whole text, so an entry may use an object or group
    // that is defined further down.
    CiscoReader(std::span<const std::string_view> lines, ConfigDialect dialect) : mLines(lines), mDialect(dialect)
    {
        CollectDefinitions();
    }

    std::vector<ConfigList> Lists() const;
    // False when the text has no list of that name.
    bool Import(std::string_view name, Importer& importer);

private:
    struct Cursor {
        // words is borrowed. i may run past the end, since an "interval" skip adds two, and AtEnd
        // treats any index from the size on as the end.
        const std::vector<std::string_view>& words;
        size_t i = 0;
        bool AtEnd() const { return i >= words.size(); }
        // At the end Peek gives an empty view, so keyword tests on it are false instead of
        // failing.
        std::string_view Peek() const { return AtEnd() ? std::string_view() : words[i]; }
        std::string_view Next()
        {
            if (AtEnd()) Refuse("Missing word at the end of the entry");
            return words[i++];
        }
    };

    void CollectDefinitions();
    // The PIX dialect is read as ASA: netmasks, names, interface addresses and the ASA forms of
    // object and port groups.
    bool Asa() const { return mDialect == ConfigDialect::Asa || mDialect == ConfigDialect::Pix; }

    void ReadEntry(const std::vector<std::string_view>& words, size_t from, bool standard, bool ipv6, Rule& rule);
    std::vector<Block> ReadAddress(Cursor& c, bool ipv6, std::vector<std::string>& unheld);
    std::optional<std::vector<PortRange>> ReadPorts(Cursor& c);
    std::vector<PortRange> ReadPortOperator(Cursor& c);
    void ReadOptions(Cursor& c, Rule& rule);

    const Definition& Find(std::string_view name, std::string_view type);
    std::vector<Block> NetworkMembers(std::string_view name, int depth, std::vector<std::string>& unheld);
    std::vector<Service> ServiceMembers(std::string_view name, int depth);
    std::vector<PortRange> PortMembers(std::string_view name, int depth);
    std::vector<uint8_t> ProtocolMembers(std::string_view name, int depth);
    std::vector<std::pair<uint16_t, uint16_t>> IcmpMembers(std::string_view name, int depth);
    Service ReadServiceObject(Cursor& c, std::string_view protocolWord);
    std::vector<Block> MaskedBlock(uint32_t address, std::string_view maskWord, bool wildcard,
                                   std::vector<std::string>& unheld);

    std::span<const std::string_view> mLines;
    ConfigDialect mDialect;
    // Objects and groups share one map. The key prefix keeps an object and a group of the same
    // name apart, and a later definition under the same key replaces the earlier one.
    std::map<std::string, Definition> mObjects;   // key: "object NAME" or "group NAME"
    std::map<std::string, uint32_t> mNames;       // ASA "name" lines
    std::map<std::string, std::vector<Block>> mInterfaces;   // nameif to addresses
};

void CiscoReader::CollectDefinitions()
{
    // open is the definition whose indented member lines are being gathered; every non-indented
    // line closes it.
    Definition* open = nullptr;
    std::vector<Block>* interfaceBlocks = nullptr;
    std::optional<Block> pendingInterface;   // an ASA interface's address before its nameif
    std::string pendingNameif;
    auto closeInterface = [&] {
        // An interface enters the map only when both its nameif and an address were seen, in
        // either order; the address is kept as a /32 host and its mask is not used.
        if (!pendingNameif.empty() && pendingInterface) mInterfaces[pendingNameif].push_back(*pendingInterface);
        pendingNameif.clear();
        pendingInterface.reset();
    };
    bool inInterface = false;
    for (size_t n = 0; n < mLines.size(); ++n) {
        const std::string_view line = mLines[n];
        const std::vector<std::string_view> w = Words(line);
        // A non-indented line ends any open definition or interface before it is examined, even
        // when the line is empty.
        if (!Indented(line)) {
            open = nullptr;
            if (inInterface) closeInterface();
            inInterface = false;
            interfaceBlocks = nullptr;
        }
        if (w.empty()) continue;
        if (Indented(line)) {
            if (open) {
                open->members.emplace_back(uint32_t(n + 1), cpTrimmed(line));
            } else if (inInterface) {
                if (w.size() >= 2 && Is(w[0], "nameif")) pendingNameif = std::string(w[1]);
                // Only "ip address A MASK" with all four words sets the address, and only when A
                // is dotted.
                if (w.size() >= 4 && Is(w[0], "ip") && Is(w[1], "address"))
                    if (auto a = ParseDotted(w[2])) pendingInterface = IPv4Block(*a, 32);
            }
            continue;
        }
        if (Is(w[0], "interface")) {
            inInterface = true;
            continue;
        }
        // ASA "name A N": the name N stands for address A in later address fields.
        if (Is(w[0], "name") && w.size() >= 3) {
            if (auto a = ParseDotted(w[1])) mNames[std::string(w[2])] = *a;
            continue;
        }
        if (Is(w[0], "object") && w.size() >= 3) {
            // "object TYPE NAME": the type is stored in lower case, and the lines indented below
            // it become its members.
            Definition& d = mObjects["object " + std::string(w[2])];
            d = Definition{Lower(w[1]), "", {}};
            open = &d;
        } else if (Is(w[0], "object-group") && w.size() >= 3) {
            std::string type = Lower(w[1]);
            std::string name(w[2]);
            std::string protocol;
            // Example: NX-OS "object-group ip port WEB" gives type port and name WEB, while
            // "object-group ip address NET" gives type network.
            if (type == "ip" && w.size() >= 4) {   // NX-OS: "object-group ip address|port NAME"
                type = Lower(w[2]) == "port" ? "port" : "network";
                name = std::string(w[3]);
            } else if (type == "ipv6" && w.size() >= 4) {
                type = "network";
                name = std::string(w[3]);
            } else if (type == "service" && w.size() >= 4) {
                // ASA "object-group service NAME tcp": the fourth word is kept as the group's
                // protocol for its port-object members.
                protocol = Lower(w[3]);
            }
            Definition& d = mObjects["group " + name];
            d = Definition{type, protocol, {}};
            open = &d;
        }
    }
    // A text that ends inside an interface block still records that interface.
    if (inInterface) closeInterface();
    (void)interfaceBlocks;
}

const Definition& CiscoReader::Find(std::string_view name, std::string_view type)
{
    // type is "object" or "group", matching the key prefix; a miss throws, naming either an object
    // group or an object.
    const auto it = mObjects.find(std::string(type) + " " + std::string(name));
    if (it == mObjects.end()) Refuse("Unknown " + std::string(type == "group" ? "object group" : "object") + ": " + std::string(name));
    return it->second;
}

std::vector<Block> CiscoReader::MaskedBlock(uint32_t address, std::string_view maskWord, bool wildcard,
                                            std::vector<std::string>& unheld)
{
    const auto mask = ParseDotted(maskWord);
    if (!mask) Refuse("Invalid mask: " + std::string(maskWord));
    const uint32_t v = wildcard ? *mask : ~*mask;   // the host part
    if ((v & (v + 1)) != 0) {
        // Not a block: the smallest block holding every address it matches stands for it when
        // approximating (it widens a deny; a permit is left out).
        unheld.push_back("non-contiguous mask " + std::string(maskWord));
        return {IPv4Block(address, std::countl_zero(v))};
    }
    return {IPv4Block(address, 32 - std::popcount(v))};
}

std::vector<Block> CiscoReader::NetworkMembers(std::string_view name, int depth, std::vector<std::string>& unheld)
{
    if (depth > kMaxNesting) Refuse("Object groups nested too deep: " + std::string(name));
    std::vector<Block> out;
    auto add = [&](std::vector<Block> blocks) {
        out.insert(out.end(), blocks.begin(), blocks.end());
        // Blocks added through add are checked against kMaxEntriesPerRule after each insert, so a
        // large range or a large nested group fails the entry.
        if (out.size() > kMaxEntriesPerRule) Refuse("Object group too large: " + std::string(name));
    };
    auto member = [&](const Definition& d, bool isObject) {
        // A definition used as an address must be of network type; service and port groups are
        // refused.
        if (d.type != "network") Refuse("Not a network object: " + std::string(name));
        for (const auto& [line, text] : d.members) {
            const std::vector<std::string_view> w = Words(text);
            size_t i = 0;
            // Only NX-OS group members may start with a sequence number; object members are read
            // as they stand.
            if (!isObject && mDialect == ConfigDialect::NxOs && i < w.size() && IsDecimal(w[i])) ++i;   // sequence
            if (i >= w.size() || Is(w[i], "description")) continue;
            std::string_view kw = w[i];
            // ASA members start with "network-object", which is stepped over to reach the real
            // keyword.
            if (Is(kw, "network-object")) {
                ++i;
                if (i >= w.size()) Refuse("Missing network object");
                kw = w[i];
            }
            auto word = [&](size_t k) -> std::string_view {
                if (k >= w.size()) Refuse("Missing address in object " + std::string(name));
                return w[k];
            };
            if (Is(kw, "group-object")) {
                add(NetworkMembers(word(i + 1), depth + 1, unheld));
            } else if (Is(kw, "object")) {
                // Find throws when no object of this name exists; the recursion then resolves the
                // name, preferring a network object.
                const Definition& o = Find(word(i + 1), "object");
                (void)o;
                add(NetworkMembers(word(i + 1), depth + 1, unheld));
            } else if (Is(kw, "host")) {
                const std::string_view a = word(i + 1);
                if (auto v4 = ParseDotted(a))
                    out.push_back(IPv4Block(*v4, 32));
                else if (auto v6 = ParseIPv6Address(a))
                    out.push_back(*v6);
                else if (auto named = mNames.find(std::string(a)); named != mNames.end())
                    out.push_back(IPv4Block(named->second, 32));
                else
                    Refuse("Invalid address: " + std::string(a));
            } else if (Is(kw, "subnet")) {
                // "subnet" takes either a dotted address with a netmask or a prefix.
                const std::string_view a = word(i + 1);
                if (auto v4 = ParseDotted(a))
                    add(MaskedBlock(*v4, word(i + 2), false, unheld));
                else if (auto p = ParsePrefix(a))
                    out.push_back(*p);
                else
                    Refuse("Invalid address: " + std::string(a));
            } else if (Is(kw, "range")) {
                const auto lo = ParseDotted(word(i + 1));
                const auto hi = ParseDotted(word(i + 2));
                // Both ends must be dotted and in order; IPv4RangeBlocks turns the range into
                // blocks.
                if (!lo || !hi || *lo > *hi) Refuse("Invalid address range in object " + std::string(name));
                add(IPv4RangeBlocks(*lo, *hi));
            } else if (Is(kw, "any")) {
                out.push_back(IPv4Block(0, 0));
            } else if (Is(kw, "fqdn")) {
                // An fqdn member adds no block; it is only noted as unheld.
                unheld.push_back("fqdn object " + std::string(name));
            } else if (Is(kw, "nat")) {
                // nat lines inside an object add nothing to the address.
                continue;
            } else if (auto v4 = ParseDotted(kw)) {
                // "A MASK" (IOS and ASA netmask, NX-OS wildcard) or a bare host.
                if (i + 1 < w.size())
                    add(MaskedBlock(*v4, w[i + 1], mDialect == ConfigDialect::NxOs, unheld));
                else
                    out.push_back(IPv4Block(*v4, 32));
            } else if (auto p = ParsePrefix(kw)) {
                out.push_back(*p);
            } else if (auto named = mNames.find(std::string(kw)); named != mNames.end()) {
                if (i + 1 < w.size())
                    add(MaskedBlock(named->second, w[i + 1], false, unheld));
                else
                    out.push_back(IPv4Block(named->second, 32));
            } else {
                Refuse("Cannot read network object member: " + std::string(text));
            }
        }
    };
    // A name is first taken as a network object; otherwise it must be a group, and Find throws
    // when neither exists.
    const auto obj = mObjects.find("object " + std::string(name));
    if (obj != mObjects.end() && obj->second.type == "network")
        member(obj->second, true);
    else
        member(Find(name, "group"), false);
    return out;
}

std::vector<PortRange> CiscoReader::ReadPortOperator(Cursor& c)
{
    // The operator word is consumed first; each value then comes from PortValue, and a word that
    // is no port throws.
    const std::string_view op = c.Next();
    auto port = [&] {
        const std::string_view w = c.Next();
        const auto p = PortValue(w);
        if (!p) Refuse("Invalid port value: " + std::string(w));
        return *p;
    };
    if (Is(op, "eq")) {
        // Some releases take several ports after "eq": each is an alternative.
        std::vector<PortRange> out;
        do {
            const uint32_t p = port();
            out.push_back({p, p});
        } while (!c.AtEnd() && !Is(c.Peek(), "log") && c.Peek().find_first_of("./:") == std::string_view::npos &&
                 PortValue(c.Peek()));
        return out;
    }
    // "neq" hands its single port to AllBut.
    if (Is(op, "neq")) return AllBut(port());
    if (Is(op, "lt")) {
        const uint32_t p = port();
        if (p == CP_MIN_PORT) Refuse("Invalid port value: lt 0");
        return {{CP_MIN_PORT, p - 1}};
    }
    if (Is(op, "gt")) {
        const uint32_t p = port();
        if (p == CP_MAX_PORT) Refuse("Invalid port value: gt 65535");
        return {{p + 1, CP_MAX_PORT}};
    }
    if (Is(op, "range")) {
        const uint32_t a = port();
        const uint32_t b = port();
        if (a > b) Refuse("Invalid port range");
        return {{a, b}};
    }
    // Any other operator word throws; since Refuse does not return, this also ends the function.
    Refuse("Invalid port operator: " + std::string(op));
}

std::vector<PortRange> CiscoReader::PortMembers(std::string_view name, int depth)
{
    if (depth > kMaxNesting) Refuse("Object groups nested too deep: " + std::string(name));
    // Any group of this name is read, whatever its type; each member line is an operator with its
    // values.
    const Definition& d = Find(name, "group");
    std::vector<PortRange> out;
    for (const auto& [line, text] : d.members) {
        const std::vector<std::string_view> w = Words(text);
        Cursor c{w};
        if (mDialect == ConfigDialect::NxOs && IsDecimal(c.Peek())) ++c.i;
        if (c.AtEnd() || Is(c.Peek(), "description")) continue;
        // An ASA "port-object" keyword is stepped over, just as an NX-OS sequence number is above.
        if (Is(c.Peek(), "port-object")) ++c.i;
        if (out.size() > kMaxEntriesPerRule) Refuse("Object group too large: " + std::string(name));
        if (Is(c.Peek(), "group-object")) {
            ++c.i;
            const auto more = PortMembers(c.Next(), depth + 1);
            out.insert(out.end(), more.begin(), more.end());
            continue;
        }
        const auto ranges = ReadPortOperator(c);
        out.insert(out.end(), ranges.begin(), ranges.end());
    }
    return out;
}

std::vector<uint8_t> CiscoReader::ProtocolMembers(std::string_view name, int depth)
{
    if (depth > kMaxNesting) Refuse("Object groups nested too deep: " + std::string(name));
    std::vector<uint8_t> out;
    for (const auto& [line, text] : Find(name, "group").members) {
        const std::vector<std::string_view> w = Words(text);
        // A member line needs two words; the second is the protocol, and the first is checked only
        // for "group-object".
        if (w.size() < 2 || Is(w[0], "description")) continue;
        if (out.size() > kMaxEntriesPerRule) Refuse("Object group too large: " + std::string(name));
        if (Is(w[0], "group-object")) {
            const auto more = ProtocolMembers(w[1], depth + 1);
            out.insert(out.end(), more.begin(), more.end());
        } else if (auto p = ProtocolValue(w[1])) {
            out.push_back(*p);
        } else {
            Refuse("Invalid protocol: " + std::string(w[1]));
        }
    }
    return out;
}

std::vector<std::pair<uint16_t, uint16_t>> CiscoReader::IcmpMembers(std::string_view name, int depth)
{
    if (depth > kMaxNesting) Refuse("Object groups nested too deep: " + std::string(name));
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (const auto& [line, text] : Find(name, "group").members) {
        const std::vector<std::string_view> w = Words(text);
        if (w.size() < 2 || Is(w[0], "description")) continue;
        if (out.size() > kMaxEntriesPerRule) Refuse("Object group too large: " + std::string(name));
        if (Is(w[0], "group-object")) {
            const auto more = IcmpMembers(w[1], depth + 1);
            out.insert(out.end(), more.begin(), more.end());
            continue;
        }
        uint16_t type = kICMPSplat, code = kICMPSplat;
        // A decimal type alone leaves the code as a wildcard; a name is looked up in the IPv4
        // table and may set both type and code.
        if (auto t = Decimal(w[1], 255))
            type = uint16_t(*t);
        else if (!IcmpValue(false, w[1], type, code))
            Refuse("Unknown ICMP type: " + std::string(w[1]));
        out.emplace_back(type, code);
    }
    return out;
}

// "PROTO [source OP ...] [destination OP ...]" or "icmp [TYPE [CODE]]" of a service object, an
// IOS service group member or an ASA service-object line.
Service CiscoReader::ReadServiceObject(Cursor& c, std::string_view protocolWord)
{
    Service s;
    // icmp6 and icmpv6 are taken as ICMPv6 before the general protocol lookup.
    const bool ipv6Icmp = Is(protocolWord, "icmp6") || Is(protocolWord, "icmpv6");
    const auto protocol = ipv6Icmp ? std::optional<uint8_t>(kProtoICMPv6) : ProtocolValue(protocolWord);
    if (!protocol) Refuse("Invalid protocol: " + std::string(protocolWord));
    s.protocol = *protocol;
    if (s.protocol == kProtoTCP || s.protocol == kProtoUDP) {
        // Example: "tcp source eq 1024 destination eq 80" takes the source ranges from the first
        // operator and the target ranges from the second; "tcp eq 80" sets only the target.
        if (Is(c.Peek(), "source")) {
            ++c.i;
            s.source = ReadPortOperator(c);
        }
        if (Is(c.Peek(), "destination")) ++c.i;
        if (!c.AtEnd()) s.target = ReadPortOperator(c);
    } else if ((s.protocol == kProtoICMP || s.protocol == kProtoICMPv6) && !c.AtEnd()) {
        const std::string_view t = c.Next();
        if (auto v = Decimal(t, 255)) {
            s.icmpType = uint16_t(*v);
            if (auto code = Decimal(c.Peek(), 255)) {
                s.icmpCode = uint16_t(*code);
                ++c.i;
            }
        } else if (!IcmpValue(s.protocol == kProtoICMPv6, t, s.icmpType, s.icmpCode)) {
            Refuse("Unknown ICMP type: " + std::string(t));
        }
    }
    // Any word left over throws, so a service is read whole or not at all.
    if (!c.AtEnd()) Refuse("Cannot read service: " + std::string(c.Peek()));
    return s;
}

std::vector<Service> CiscoReader::ServiceMembers(std::string_view name, int depth)
{
    if (depth > kMaxNesting) Refuse("Object groups nested too deep: " + std::string(name));
    std::vector<Service> out;
    const auto obj = mObjects.find("object " + std::string(name));
    // An ASA service object: each "service PROTO ..." line is one service, and other member lines,
    // such as a description, are skipped.
    if (obj != mObjects.end() && obj->second.type == "service") {
        for (const auto& [line, text] : obj->second.members) {
            const std::vector<std::string_view> w = Words(text);
            if (w.size() < 2 || !Is(w[0], "service")) continue;
            Cursor c{w, 2};
            out.push_back(ReadServiceObject(c, w[1]));
        }
        return out;
    }
    const Definition& d = Find(name, "group");
    // A protocol group becomes services that carry only their protocol.
    if (d.type == "protocol") {
        for (uint8_t p : ProtocolMembers(name, depth)) {
            Service s;
            s.protocol = p;
            out.push_back(s);
        }
        return out;
    }
    if (d.type != "service") Refuse("Not a service group: " + std::string(name));
    for (const auto& [line, text] : d.members) {
        const std::vector<std::string_view> w = Words(text);
        Cursor c{w};
        if (c.AtEnd() || Is(c.Peek(), "description")) continue;
        const std::string_view first = c.Next();
        if (out.size() > kMaxEntriesPerRule) Refuse("Object group too large: " + std::string(name));
        if (Is(first, "group-object")) {
            const auto more = ServiceMembers(c.Next(), depth + 1);
            out.insert(out.end(), more.begin(), more.end());
        } else if (Is(first, "port-object")) {
            // A port group of an ASA "object-group service NAME tcp|udp|tcp-udp".
            const auto ranges = ReadPortOperator(c);
            // The group's protocol decides which of TCP and UDP get the ranges: "udp" skips TCP,
            // "tcp" skips UDP, and "tcp-udp" or no protocol gives both.
            for (uint8_t p : {kProtoTCP, kProtoUDP}) {
                if ((p == kProtoTCP && d.protocol == "udp") || (p == kProtoUDP && d.protocol == "tcp")) continue;
                Service s;
                s.protocol = p;
                s.target = ranges;
                out.push_back(s);
            }
        } else if (Is(first, "service-object")) {
            const std::string_view what = c.Next();
            if (Is(what, "object")) {
                const auto more = ServiceMembers(c.Next(), depth + 1);
                out.insert(out.end(), more.begin(), more.end());
            } else if (Is(what, "tcp-udp")) {
                for (const char* p : {"tcp", "udp"}) {
                    // Each protocol reads from a copy of the cursor, so both reads start at the
                    // same word.
                    Cursor again = c;
                    out.push_back(ReadServiceObject(again, p));
                }
            } else {
                out.push_back(ReadServiceObject(c, what));
            }
        } else if (Is(first, "tcp-udp")) {
            for (const char* p : {"tcp", "udp"}) {
                Cursor again = c;
                out.push_back(ReadServiceObject(again, p));
            }
        } else {
            // Otherwise the first word is the protocol of an IOS-style member.
            out.push_back(ReadServiceObject(c, first));
        }
    }
    return out;
}

std::vector<Block> CiscoReader::ReadAddress(Cursor& c, bool ipv6, std::vector<std::string>& unheld)
{
    const std::string_view w = c.Next();
    // "any" gives AnyBlock in IPv6 entries and on the ASA, and IPv4 0/0 elsewhere; any4 and any6
    // each choose one family.
    if (Is(w, "any")) return {ipv6 ? AnyBlock() : (Asa() ? AnyBlock() : IPv4Block(0, 0))};
    if (Is(w, "any4")) return {IPv4Block(0, 0)};
    if (Is(w, "any6")) return AnyIPv6Blocks();
    if (Is(w, "host")) {
        const std::string_view a = c.Next();
        if (auto v4 = ParseDotted(a)) return {IPv4Block(*v4, 32)};
        if (auto v6 = ParseIPv6Address(a)) return {*v6};
        // A host may be IPv4, IPv6 or an ASA name; anything else throws.
        if (auto named = mNames.find(std::string(a)); named != mNames.end()) return {IPv4Block(named->second, 32)};
        Refuse("Invalid address: " + std::string(a));
    }
    // A network object or group name follows, and its members are expanded in full.
    if (Is(w, "object") || Is(w, "object-group") || Is(w, "addrgroup")) return NetworkMembers(c.Next(), 0, unheld);
    if (Is(w, "interface") && Asa()) {
        const std::string_view nameif = c.Next();
        const auto it = mInterfaces.find(std::string(nameif));
        // Only the addresses collected from interface blocks are known; an interface without both
        // a nameif and an address throws here.
        if (it == mInterfaces.end()) Refuse("No address known for interface " + std::string(nameif));
        return it->second;
    }
    if (Is(w, "user") || Is(w, "user-group") || Is(w, "object-group-user") || Is(w, "security-group") ||
        Is(w, "object-group-security")) {
        const std::string_view what = c.Next();
        // Identity and security-group conditions are noted as unheld, and the address after them
        // is read in their place.
        unheld.push_back(std::string(w) + " " + std::string(what));
        // "security-group" takes two words, "name X" or "tag X", so one more word is skipped.
        if (Is(w, "security-group")) c.Next();   // "security-group name|tag X"
        return ReadAddress(c, ipv6, unheld);
    }
    std::optional<uint32_t> v4 = ParseDotted(w);
    if (!v4 && Asa())
        if (auto named = mNames.find(std::string(w)); named != mNames.end()) v4 = named->second;
    if (v4) {
        // A mask follows (a wildcard except on the ASA), or nothing: a host.
        if (const auto mask = ParseDotted(c.Peek())) {
            (void)mask;
            // Only a dotted next word is taken as a mask, so an address followed by a port
            // operator or an option stays a host; the mask is a wildcard except on the ASA.
            return MaskedBlock(*v4, c.Next(), !Asa(), unheld);
        }
        return {IPv4Block(*v4, 32)};
    }
    // A prefix is accepted only when it contains a '/', so a bare word cannot pass as one.
    if (auto p = ParsePrefix(w); p && w.find('/') != std::string_view::npos) return {*p};
    Refuse("Missing or invalid address field: " + std::string(w));
}

std::optional<std::vector<PortRange>> CiscoReader::ReadPorts(Cursor& c)
{
    const std::string_view w = c.Peek();
    // A port operator is read in full by ReadPortOperator.
    if (Is(w, "eq") || Is(w, "neq") || Is(w, "lt") || Is(w, "gt") || Is(w, "range")) return ReadPortOperator(c);
    if (Is(w, "portgroup")) {
        ++c.i;
        // NX-OS "portgroup NAME" brings in the ranges of a port group.
        return PortMembers(c.Next(), 0);
    }
    if (Is(w, "object-group") && c.i + 1 < c.words.size()) {
        // On the ASA a service group of ports may stand here; a network group is the next address.
        const auto it = mObjects.find("group " + std::string(c.words[c.i + 1]));
        // Only a port group, or a service group that carries a protocol, is read as ports here;
        // any other group is left for the address reader.
        if (it != mObjects.end() && (it->second.type == "port" || (it->second.type == "service" && !it->second.protocol.empty()))) {
            c.i += 2;
            std::vector<PortRange> out;
            // substr(6) drops the "group " prefix of the key to get the name back; only the
            // members' target ranges are used.
            for (const Service& s : ServiceMembers(it->first.substr(6), 0))
                out.insert(out.end(), s.target.begin(), s.target.end());
            return out;
        }
    }
    // With no port words, nothing is consumed and the caller keeps the ranges it had.
    return std::nullopt;
}

void CiscoReader::ReadOptions(Cursor& c, Rule& rule)
{
    // condition records the keyword and up to `arguments` following words as one unheld note,
    // stopping at the end of the words.
    auto condition = [&](std::string_view word, int arguments) {
        std::string text(word);
        for (int k = 0; k < arguments && !c.AtEnd(); ++k) text += " " + std::string(c.Next());
        rule.unheld.push_back(text);
    };
    while (!c.AtEnd()) {
        const std::string_view w = c.Next();
        if (Is(w, "log") || Is(w, "log-input")) {
            rule.log = true;
            // ASA: "log [LEVEL] [interval N] | log disable | log default".
            while (!c.AtEnd()) {
                const std::string_view a = c.Peek();
                if (Is(a, "interval")) {
                    // "interval" takes a value, so two words are skipped; an index past the end
                    // counts as the end.
                    c.i += 2;
                } else if (IsDecimal(a) || Is(a, "default") || Is(a, "emergencies") || Is(a, "alerts") ||
                           Is(a, "critical") || Is(a, "errors") || Is(a, "warnings") || Is(a, "notifications") ||
                           Is(a, "informational") || Is(a, "debugging")) {
                    ++c.i;
                } else if (Is(a, "disable")) {
                    rule.log = false;
                    ++c.i;
                } else {
                    break;
                }
            }
        } else if (Is(w, "established")) {
            bool any = false;
            // "established" marks every TCP service of the rule, and it throws when the rule has
            // no TCP service.
            for (Service& s : rule.services)
                if (s.protocol == kProtoTCP) any = s.established = true;
            if (!any) Refuse("Cannot convert option: established");
        } else if (Is(w, "sequence") || Is(w, "timeout")) {
            c.Next();   // an IPv6 entry's sequence number; a reflexive entry's timeout
        } else if (Is(w, "reflect")) {
            // "reflect" takes a name, which is consumed and not kept.
            c.Next();
            rule.unheld.push_back("reflect");
        } else if (Is(w, "inactive")) {
            rule.unheld.push_back("inactive");
        } else if (Is(w, "fragments") || Is(w, "match-any") || Is(w, "match-all") || Is(w, "ack") || Is(w, "fin") ||
                   Is(w, "psh") || Is(w, "rst") || Is(w, "syn") || Is(w, "urg") || Is(w, "routing") ||
                   Is(w, "hop-by-hop") || Is(w, "undetermined-transport") || Is(w, "unreachables")) {
            std::string text(w);
            // "match-any +syn -ack ...": the flags belong to it.
            while (!c.AtEnd() && (c.Peek().front() == '+' || c.Peek().front() == '-')) text += " " + std::string(c.Next());
            rule.unheld.push_back(text);
        } else if (Is(w, "time-range") || Is(w, "dscp") || Is(w, "precedence") || Is(w, "tos") || Is(w, "option") ||
                   Is(w, "flow-label") || Is(w, "vlan") || Is(w, "udf") || Is(w, "http-method") ||
                   Is(w, "tcp-option-length") || Is(w, "dest-option") || Is(w, "mobility") || Is(w, "routing-type")) {
            condition(w, 1);
        } else if (Is(w, "ttl") || Is(w, "packet-length")) {
            // ttl and packet-length take an operator and one value, or "range" and two values, so
            // they consume two or three words.
            const bool range = Is(c.Peek(), "range");
            condition(w, range ? 3 : 2);
        } else {
            Refuse("Cannot convert option: " + std::string(w));
        }
    }
}

void CiscoReader::ReadEntry(const std::vector<std::string_view>& words, size_t from, bool standard, bool ipv6, Rule& rule)
{
    Cursor c{words, from};
    const std::string_view action = c.Next();
    if (Is(action, "permit"))
        rule.action = kActionPermit;
    else if (Is(action, "deny"))
        rule.action = kActionDeny;
    else
        Refuse("Parsing " + std::string(action) + ": Expecting permit, deny, or remark");

    if (standard) {
        // A standard entry has one default service, a source address and any target.
        rule.services = {Service{}};
        rule.sources = ReadAddress(c, ipv6, rule.unheld);
        rule.targets = {AnyBlock()};
        ReadOptions(c, rule);
        return;
    }

    // The protocol: a name or number, or an object or group of services or protocols.
    const std::string_view p = c.Next();
    bool portsFromServices = false;
    // "object-group" names a service or protocol group in any dialect, while "object" names a
    // service object only on the ASA.
    if (Is(p, "object-group") || (Is(p, "object") && Asa())) {
        rule.services = ServiceMembers(c.Next(), 0);
        portsFromServices = true;
    } else {
        Service s;
        // tcp-udp becomes two services, one TCP and one UDP, which then receive the same ports.
        if (Is(p, "tcp-udp")) {
            Service udp;
            s.protocol = kProtoTCP;
            udp.protocol = kProtoUDP;
            rule.services = {s, udp};
        } else if (ipv6 && (Is(p, "ipv6") || Is(p, "ip")))
            s.protocol = kProtoAny;
        else if (Is(p, "icmp6") || Is(p, "icmpv6") || (ipv6 && Is(p, "icmp")))
            s.protocol = kProtoICMPv6;
        else if (auto v = ProtocolValue(p))
            s.protocol = *v;
        else
            Refuse("Invalid protocol: " + std::string(p));
        if (!Is(p, "tcp-udp")) rule.services = {s};
    }
    // Ports may follow the addresses for a protocol, or for a group of protocols (not for services,
    // which bring their own).
    bool ports = false;
    // Ports may be read after the addresses only when every service still has the one default
    // range on both sides and at least one service is TCP or UDP. Example: a protocol group of tcp
    // and icmp allows ports, while a service group with port ranges forbids them.
    for (const Service& s : rule.services) {
        const bool portless = s.source == std::vector<PortRange>{PortRange{}} && s.target == std::vector<PortRange>{PortRange{}};
        if (!portless) {
            ports = false;
            break;
        }
        ports |= s.protocol == kProtoTCP || s.protocol == kProtoUDP;
    }
    // Ports that are read go to every TCP and UDP service of the rule, on the side given.
    auto applyPorts = [&](bool source) {
        if (!ports) return;
        if (auto r = ReadPorts(c))
            for (Service& s : rule.services)
                if (s.protocol == kProtoTCP || s.protocol == kProtoUDP) (source ? s.source : s.target) = *r;
    };
    // The order is source address, source ports, target address, target ports.
    rule.sources = ReadAddress(c, ipv6, rule.unheld);
    applyPorts(true);
    rule.targets = ReadAddress(c, ipv6, rule.unheld);
    applyPorts(false);

    // (An empty service group matches nothing; its entry has no ICMP words to read.)
    Service none;
    // none is a throwaway target for the ICMP writes when the rule has no service.
    Service& first = rule.services.empty() ? none : rule.services[0];
    if (!portsFromServices && (first.protocol == kProtoICMP || first.protocol == kProtoICMPv6) && !c.AtEnd()) {
        const std::string_view t = c.Peek();
        // An ICMP group replaces the services with one copy of the first service for each type and
        // code it lists.
        if (Is(t, "object-group")) {
            c.i++;
            std::vector<Service> icmp;
            for (auto [type, code] : IcmpMembers(c.Next(), 0)) {
                Service s = first;
                s.icmpType = type;
                s.icmpCode = code;
                icmp.push_back(s);
            }
            rule.services = icmp;
        } else if (auto v = Decimal(t, 255)) {
            ++c.i;
            first.icmpType = uint16_t(*v);
            if (auto code = Decimal(c.Peek(), 255)) {
                first.icmpCode = uint16_t(*code);
                ++c.i;
            }
        } else if (IcmpValue(first.protocol == kProtoICMPv6, t, first.icmpType, first.icmpCode)) {
            // A word that is no ICMP name stays in place for ReadOptions.
            ++c.i;
        }
    }
    ReadOptions(c, rule);
}

std::vector<ConfigList> CiscoReader::Lists() const
{
    std::vector<ConfigList> out;
    std::set<std::string> seen;
    auto add = [&](std::string_view name, std::string kind) {
        // Empty names and names already listed are skipped, so each list appears once, in the
        // order of its first line.
        if (name.empty() || !seen.emplace(name).second) return;
        out.push_back(ConfigList{std::string(name), std::move(kind), mDialect, "", ""});
    };
    const std::string prefix = mDialect == ConfigDialect::Asa ? "asa" : mDialect == ConfigDialect::NxOs ? "nx-os" : "ios";
    for (const std::string_view line : mLines) {
        if (Indented(line)) continue;
        const std::vector<std::string_view> w = Words(line);
        // For numbered lines, an explicit standard, webtype or ethertype word wins; on the ASA the
        // rest are extended; elsewhere a number from 1 to 99 or from 1300 to 1999 is standard.
        // Example: "access-list 10 ..." is standard and "access-list 110 ..." is extended.
        if (w.size() >= 2 && w[0] == "access-list") {
            if (w.size() >= 3 && Is(w[2], "standard"))
                add(w[1], prefix + " standard");
            else if (w.size() >= 3 && (Is(w[2], "webtype") || Is(w[2], "ethertype")))
                add(w[1], prefix + " " + Lower(w[2]));
            else if (mDialect == ConfigDialect::Asa)
                add(w[1], "asa extended");
            else if (auto number = Decimal(w[1], 2699); number && ((*number >= 1 && *number <= 99) || (*number >= 1300 && *number <= 1999)))
                add(w[1], prefix + " standard");
            else
                add(w[1], prefix + " extended");
        } else if (w.size() >= 4 && Is(w[0], "ip") && Is(w[1], "access-list") &&
                   (Is(w[2], "extended") || Is(w[2], "standard"))) {
            add(w[3], prefix + " " + Lower(w[2]));
        } else if (w.size() >= 3 && Is(w[0], "ip") && Is(w[1], "access-list") && !Is(w[2], "logging") &&
                   !Is(w[2], "log-update") && !Is(w[2], "role-based") && !Is(w[2], "resequence")) {
            // "ip access-list NAME" without extended or standard names a list, except for the few
            // global "ip access-list" commands excluded above.
            add(w[2], prefix + " ip");
        } else if (w.size() >= 3 && Is(w[0], "ipv6") && Is(w[1], "access-list")) {
            add(w[2], prefix + " ipv6");
        }
    }
    return out;
}

bool CiscoReader::Import(std::string_view name, Importer& importer)
{
    bool found = false;
    std::string note;
    bool inBlock = false, blockStandard = false, blockIpv6 = false;
    auto entry = [&](uint32_t number, std::string_view line, const std::vector<std::string_view>& w, size_t from,
                     bool standard, bool ipv6) {
        // A line with nothing after its sequence number or prefix makes no entry.
        if (from >= w.size()) return;
        if (Is(w[from], "remark")) {
            // The note is taken from the raw line after the keyword, since w[from] is a view into
            // line; "remark end" clears it, and a note stays on every later entry until it is
            // replaced.
            const size_t at = size_t(w[from].data() - line.data()) + w[from].size();
            note = NoteText(line.substr(at));
            if (Is(note, "end")) note.clear();
            return;
        }
        if (Is(w[from], "statistics") || Is(w[from], "ignore") || Is(w[from], "exit")) return;
        if (Is(w[from], "evaluate") || Is(w[from], "dynamic")) {
            importer.Fail(number, line, "Cannot hold entry: " + std::string(w[from]) + "; entry left out");
            return;
        }
        // "fragments" on a line of its own, rather than inside a permit or deny, is a list option
        // that cannot be held.
        if (Is(w[from], "fragments") && !Is(w[0], "permit") && !Is(w[0], "deny")) {
            importer.Fail(number, line, "Cannot hold list option: fragments");
            return;
        }
        Rule rule;
        // Any refusal inside ReadEntry leaves this entry out with its message; the rule is emitted
        // only when the whole entry has been read.
        try {
            ReadEntry(w, from, standard, ipv6, rule);
        } catch (const EntryError& e) {
            importer.Fail(number, line, e.message + "; entry left out");
            return;
        }
        rule.note = note;
        importer.Emit(number, line, rule);
    };

    for (size_t n = 0; n < mLines.size(); ++n) {
        const std::string_view line = mLines[n];
        // Line numbers given to the importer are 1-based.
        const uint32_t number = uint32_t(n + 1);
        // A block ends at the first non-indented line, before that line is checked as a header.
        if (inBlock && !Indented(line)) inBlock = false;
        // Words from the first one starting with '!' onward are dropped below, so a comment line
        // becomes empty and is skipped.
        std::vector<std::string_view> w = Words(line);
        // "!" starts a comment, on a line of its own or after an entry.
        for (size_t k = 0; k < w.size(); ++k)
            if (w[k].front() == '!') {
                w.resize(k);
                break;
            }
        if (w.empty()) continue;
        if (inBlock) {
            size_t from = 0;
            // In a block, a leading number is a sequence number and the entry starts after it.
            if (IsDecimal(w[0])) from = 1;                      // IOS and NX-OS sequence numbers
            if (Is(w[0], "sequence") && w.size() > 2) from = 2;   // "sequence N permit ..." (IOS XE IPv6)
            entry(number, line, w, from, blockStandard, blockIpv6);
            continue;
        }
        if (w.size() >= 4 && Is(w[0], "ip") && Is(w[1], "access-list") && (Is(w[2], "extended") || Is(w[2], "standard"))) {
            // The name must match exactly, case included; lines under another list's header are
            // skipped, because inBlock stays false.
            if (w[3] == name) {
                inBlock = found = true;
                blockStandard = Is(w[2], "standard");
                blockIpv6 = false;
            }
        } else if (w.size() >= 3 && (Is(w[0], "ip") || Is(w[0], "ipv6")) && Is(w[1], "access-list") && w[2] == name) {
            // NX-OS and IPv6 headers give the name as the third word, and their blocks are never
            // standard.
            inBlock = found = true;
            blockStandard = false;
            blockIpv6 = Is(w[0], "ipv6");
        } else if (w.size() >= 2 && w[0] == "access-list" && w[1] == name) {
            // A numbered line matches the list even with nothing after the name, so found becomes
            // true.
            found = true;
            if (w.size() < 3) continue;   // a bare "access-list NAME" line makes no entry
            size_t from = 2;
            // ASA "line N" positions are skipped.
            if (Is(w[from], "line") && from + 1 < w.size()) from += 2;
            bool standard = false;
            if (Is(w[from], "extended")) {
                ++from;
            } else if (Is(w[from], "standard")) {
                ++from;
                standard = true;
            } else if (Is(w[from], "webtype") || Is(w[from], "ethertype")) {
                importer.Fail(number, line, "Cannot hold " + Lower(w[from]) + " entries; entry left out");
                continue;
            } else if (!Asa()) {
                // Outside the ASA, a numbered list from 1 to 99 or from 1300 to 1999 is standard
                // unless the line says otherwise.
                if (auto v = Decimal(name, 2699); v && ((*v >= 1 && *v <= 99) || (*v >= 1300 && *v <= 1999)))
                    standard = true;
            }
            // "dynamic NAME" entries are refused before they are read.
            if (from + 1 < w.size() && Is(w[from], "dynamic")) {
                importer.Fail(number, line, "Cannot hold entry: dynamic; entry left out");
                continue;
            }
            entry(number, line, w, from, standard, false);
        }
    }
    return found;
}

}  // namespace

std::vector<ConfigList> FindCiscoLists(std::span<const std::string_view> lines, ConfigDialect dialect)
{
    // A fresh reader is built for each call, so the definitions are collected again every time.
    return CiscoReader(lines, dialect).Lists();
}

ImportResult ImportCiscoList(std::span<const std::string_view> lines, std::string_view name, ConfigDialect dialect,
                             const ImportOptions& options, ACLList& out)
{
    CiscoReader reader(lines, dialect);
    // RunImport is handed a callback that runs Import for the name on this reader and returns
    // whether the list was found.
    return RunImport(dialect, options, out, [&](Importer& importer) { return reader.Import(name, importer); });
}
