// The ScreenOS firewall's configuration: zones, addresses, services, policies, the "set"/"unset"
// commands that change them, and the "get" tables.

#include <algorithm>

#include "screenos.h"

namespace devicesim {

namespace {

using Result = ScreenOsDevice::Result;

// These are the spellings ZoneName returns. Every stored zone name is one of them, so config code
// compares zones with plain ==.
const std::vector<std::string> kZones = {"Trust", "Untrust", "DMZ",  "Global", "V1-Trust", "V1-Untrust",
                                         "V1-DMZ", "VLAN",   "Null", "Self",   "MGT",      "HA",
                                         "Untrust-Tun"};
// Zones with an address book, in the order "get address" lists them.
const std::vector<std::string> kBookZones = {"Trust", "Untrust", "DMZ", "Global"};

// Built-in service names that policies may use and "set service" may not redefine. Their source
// ports are always the full 0-65535 range, and protocol 0 (ANY) matches every packet in Simulate.
struct Predefined {
    const char* name;
    int protocol;
    int targetLow, targetHigh;
};
const std::vector<Predefined> kPredefined = {
    {"ANY", 0, 0, 65535},   {"DNS", 17, 53, 53},     {"FTP", 6, 21, 21},      {"HTTP", 6, 80, 80},
    {"HTTPS", 6, 443, 443}, {"ICMP-ANY", 1, 0, 65535}, {"IMAP", 6, 143, 143}, {"LDAP", 6, 389, 389},
    {"MAIL", 6, 25, 25},    {"NTP", 17, 123, 123},   {"PING", 1, 0, 65535},   {"POP3", 6, 110, 110},
    {"SMTP", 6, 25, 25},    {"SNMP", 17, 161, 161},  {"SSH", 6, 22, 22},      {"SYSLOG", 17, 514, 514},
    {"TELNET", 6, 23, 23},  {"TFTP", 17, 69, 69},
};

// Matched without regard to case. The pointer refers into the static table, so it stays valid.
const Predefined* FindPredefined(const std::string& name) {
    for (const Predefined& p : kPredefined)
        if (IEquals(name, p.name)) return &p;
    return nullptr;
}

// A failure whose caret points at a word. A word equal to the word count is printed as "incomplete
// command" by the session.
Result Unknown(size_t word) {
    Result r;
    r.ok = false;
    r.word = word;
    return r;
}
// A failure whose text the session prints verbatim instead of a caret.
Result Message(std::string message) {
    Result r;
    r.ok = false;
    r.message = std::move(message);
    return r;
}

// Only the "low-high" form is accepted, both ends up to 65535 and low not above high. For example,
// "1024-65535" gives 1024 and 65535, while "80" (no dash) and "90-80" fail. The outputs are left
// untouched on failure.
bool ParseRange(const std::string& text, int& low, int& high) {
    size_t dash = text.find('-');
    uint64_t a = 0, b = 0;
    if (dash == std::string::npos || !ParseUnsigned(text.substr(0, dash), 65535, a) ||
        !ParseUnsigned(text.substr(dash + 1), 65535, b) || a > b)
        return false;
    low = static_cast<int>(a);
    high = static_cast<int>(b);
    return true;
}

bool ParseProtocol(const std::string& text, int& protocol) {
    uint64_t n = 0;
    // A number up to 255 is tried before the names, so "6" and "tcp" both give 6. protocol is
    // unchanged when nothing matches.
    if (ParseUnsigned(text, 255, n)) protocol = static_cast<int>(n);
    else if (IEquals(text, "tcp")) protocol = 6;
    else if (IEquals(text, "udp")) protocol = 17;
    else if (IEquals(text, "icmp")) protocol = 1;
    else return false;
    return true;
}

// The inverse of ParseProtocol for the written config, so a replayed "protocol udp" reads back as
// 17.
std::string ProtocolWord(int protocol) {
    if (protocol == 6) return "tcp";
    if (protocol == 17) return "udp";
    if (protocol == 1) return "icmp";
    return std::to_string(protocol);
}

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

// Shown in "get service user" for services whose timeout is 0: 30 for TCP, 1 for every other
// protocol.
int DefaultTimeout(int protocol) {
    return protocol == 6 ? 30 : 1;
}

}  // namespace

ScreenOsDevice::ScreenOsDevice(DeviceOptions options) : Device(std::move(options)) {}

std::string ScreenOsDevice::ZoneName(const std::string& typed) {
    for (const std::string& z : kZones)
        if (IEquals(z, typed)) return z;
    return {};
}

void ScreenOsDevice::OverrideHostname(const std::string& hostname) {
    // Only the running config changes; mSaved keeps its hostname.
    mRunning.hostname = hostname;
}

// The factory config: opaque lines kept as text in other, three addressed interfaces, and a single
// permit-all policy with id 1 from Trust to Untrust. Running and saved are set equal, so
// Modified() starts false.
void ScreenOsDevice::FactoryState() {
    Config c;
    c.hostname = FactoryHostname();
    c.other = {"set clock timezone 0",
               "set vrouter trust-vr sharable",
               "unset vrouter \"trust-vr\" auto-route-export",
               "set auth-server \"Local\" id 0",
               "set auth-server \"Local\" server-name \"Local\"",
               "set auth default auth server \"Local\"",
               "set admin name \"netscreen\"",
               "set admin auth timeout 10",
               "set admin auth server \"Local\"",
               "set admin format dos",
               "set zone \"Trust\" vrouter \"trust-vr\"",
               "set zone \"Untrust\" vrouter \"trust-vr\"",
               "set zone \"DMZ\" vrouter \"trust-vr\"",
               "set zone \"Untrust\" block",
               "set zone \"Untrust\" screen tear-drop",
               "set zone \"Untrust\" screen syn-flood",
               "set zone \"Untrust\" screen ping-death",
               "set zone \"Untrust\" screen ip-filter-src",
               "set zone \"Untrust\" screen land",
               "set flow tcp-mss",
               "set route 0.0.0.0/0 interface untrust gateway 198.51.100.1"};
    auto itf = [](const char* name, const char* zone, const char* address, int prefix) {
        Interface i;
        i.name = name;
        i.zone = zone;
        ParseIPv4(address, i.address);
        i.prefix = prefix;
        return i;
    };
    c.interfaces = {itf("trust", "Trust", "192.168.1.1", 24), itf("untrust", "Untrust", "198.51.100.2", 24),
                    itf("dmz", "DMZ", "172.16.1.1", 24)};
    Policy p;
    p.id = 1;
    p.from = "Trust";
    p.to = "Untrust";
    p.source = p.target = "Any";
    p.service = "ANY";
    p.action = "permit";
    c.policies.push_back(p);
    mRunning = c;
    mSaved = c;
}

// Handles one set/unset line against c, which is either the running config or a config being
// replayed. Words 0 and 1 pick the verb and object, and each object case parses the rest by
// position. Any error returns before c is changed, so a rejected line leaves c as it was. In
// lenient mode, lines naming an unknown object, or unknown console and interface forms, are kept
// as text in c.other.
ScreenOsDevice::Result ScreenOsDevice::Configure(Config& c, const std::string& line, bool lenient) {
    std::vector<Word> words = SplitQuotedWords(line);
    Result ok;
    if (words.empty()) return ok;
    static const std::vector<std::string_view> kVerbs = {"set", "unset"};
    int verb = MatchKeyword(words[0].text, kVerbs);
    if (verb < 0) return Unknown(0);
    bool unset = verb == 1;
    static const std::vector<std::string_view> kObjects = {"service", "address", "policy", "hostname", "console",
                                                          "interface"};
    // kNoMatch when there is no second word, so a lone "set" still reaches the object < 0 branch.
    int object = words.size() > 1 ? MatchKeyword(words[1].text, kObjects) : kNoMatch;
    // Stores the line as text in c.other, never twice with the same text. An unset first looks for
    // a stored "set" line whose words after the verb, joined by JoinWords, equal its own. It
    // removes that line and keeps nothing. When none matches, the unset line itself is stored.
    auto keep = [&]() {
        std::string text = TrimRight(Trim(line));
        std::string normalized = JoinWords(words, 1);
        if (unset) {
            auto found = std::find_if(c.other.begin(), c.other.end(), [&](const std::string& o) {
                std::vector<Word> w = SplitQuotedWords(o);
                return !w.empty() && w[0].text == "set" && JoinWords(w, 1) == normalized;
            });
            if (found != c.other.end()) {
                c.other.erase(found);
                return ok;
            }
        }
        if (std::find(c.other.begin(), c.other.end(), text) == c.other.end()) c.other.push_back(text);
        return ok;
    };
    if (object < 0) {
        // A lone "set" or "unset" is incomplete even in lenient mode, so Replay warns about it.
        if (words.size() < 2) return Message("incomplete command");
        if (lenient) return keep();
        return Unknown(1);
    }
    auto arg = [&](size_t i) { return i < words.size() ? words[i].text : std::string(); };
    // The caret goes one past the last word, which the session shows as "incomplete command".
    auto missing = [&]() { return Unknown(words.size()); };
    switch (object) {
        case 0: {  // service
            // Service names are compared with ==, so user services are case-sensitive, while
            // predefined names match in any case.
            std::string name = Trim(arg(2));
            if (name.empty()) return missing();
            auto found = std::find_if(c.services.begin(), c.services.end(),
                                      [&](const Service& s) { return s.name == name; });
            if (unset) {
                // A service cannot be removed while any policy names it. The first such policy's
                // id is reported.
                if (found == c.services.end()) return Message("Service " + name + " doesn't exist");
                for (const Policy& p : c.policies)
                    if (p.service == name)
                        return Message("Service " + name + " is used by policy " + std::to_string(p.id));
                c.services.erase(found);
                return ok;
            }
            if (name.size() > 32) return Message("Service name too long");
            if (found != c.services.end() || FindPredefined(name))
                return Message("Service " + name + " already exists");
            Service s;
            s.name = name;
            size_t i = 3;
            bool haveProtocol = false;
            // The rest of the line is keyword-value pairs, so i steps by 2. For example, "set
            // service web protocol tcp dst-port 8080-8080" gives protocol 6, destination 8080-8080
            // and source 0-65535.
            while (i < words.size()) {
                const std::string& w = words[i].text;
                if (IsKeyword(w, "protocol", 4)) {
                    if (!ParseProtocol(arg(i + 1), s.protocol)) return arg(i + 1).empty() ? missing() : Unknown(i + 1);
                    haveProtocol = true;
                } else if (IsKeyword(w, "src-port", 5)) {
                    if (!ParseRange(arg(i + 1), s.sourceLow, s.sourceHigh)) return arg(i + 1).empty() ? missing() : Unknown(i + 1);
                } else if (IsKeyword(w, "dst-port", 5)) {
                    if (!ParseRange(arg(i + 1), s.targetLow, s.targetHigh)) return arg(i + 1).empty() ? missing() : Unknown(i + 1);
                } else if ((IsKeyword(w, "type", 4) || IsKeyword(w, "code", 4)) && haveProtocol && s.protocol == 1) {
                    uint64_t v = 0;
                    if (!ParseUnsigned(arg(i + 1), 255, v)) return arg(i + 1).empty() ? missing() : Unknown(i + 1);
                    (IsKeyword(w, "type", 4) ? s.icmpType : s.icmpCode) = static_cast<int>(v);
                } else if (IsKeyword(w, "timeout", 4)) {
                    uint64_t t = 0;
                    // Timeout is accepted from 0 up to 2160. Zero means the default from
                    // DefaultTimeout.
                    if (!ParseUnsigned(arg(i + 1), 2160, t)) return arg(i + 1).empty() ? missing() : Unknown(i + 1);
                    s.timeout = static_cast<int>(t);
                } else {
                    return Unknown(i);
                }
                i += 2;
            }
            // Every "set service" must name a protocol, even if it only gives ports.
            if (!haveProtocol) return missing();
            if (s.icmpCode >= 0 && s.icmpType < 0) return Message("ICMP code without a type");
            c.services.push_back(s);
            return ok;
        }
        case 1: {  // address
            // The empty-word check comes before the zone check, so a missing zone reads as
            // incomplete rather than "Zone  doesn't exist".
            std::string zone = ZoneName(arg(2));
            if (arg(2).empty()) return missing();
            if (zone.empty()) return Message("Zone " + arg(2) + " doesn't exist");
            std::string name = Trim(arg(3));
            if (name.empty()) return missing();
            auto found = std::find_if(c.addresses.begin(), c.addresses.end(),
                                      [&](const Address& a) { return a.zone == zone && a.name == name; });
            if (unset) {
                if (found == c.addresses.end()) return Message("Address " + name + " doesn't exist in zone " + zone);
                // An address is in use when a policy leaving its zone has it as source, or a
                // policy entering its zone has it as destination.
                for (const Policy& p : c.policies)
                    if ((p.from == zone && p.source == name) || (p.to == zone && p.target == name))
                        return Message("Address " + name + " is used by policy " + std::to_string(p.id));
                c.addresses.erase(found);
                return ok;
            }
            // "Any" and "Dial-Up VPN" are always listed by AddressesText, so they are reserved
            // names.
            if (found != c.addresses.end() || IEquals(name, "Any") || IEquals(name, "Dial-Up VPN"))
                return Message("Address " + name + " already exists in zone " + zone);
            Address a;
            a.zone = zone;
            a.name = name;
            size_t next = 5;
            int prefix = 0;
            if (arg(4).find('/') != std::string::npos) {
                if (!ParsePrefix(arg(4), a.address, prefix)) return Unknown(4);
                a.mask = NetmaskOfPrefix(prefix);
            } else {
                if (arg(4).empty()) return missing();
                if (!ParseIPv4(arg(4), a.address)) return Unknown(4);
                if (arg(5).empty()) return missing();
                if (!ParseIPv4(arg(5), a.mask) || PrefixOfNetmask(a.mask) < 0) return Unknown(5);
                next = 6;
            }
            if (next < words.size()) a.comment = arg(next);
            if (next + 1 < words.size()) return Unknown(next + 1);
            c.addresses.push_back(a);
            return ok;
        }
        case 2: {  // policy
            // Layout: [id N] [name X] from Z to Z SRC DST SERVICE ACTION [log] [count], with i
            // tracking the next word.
            size_t i = 2;
            uint64_t id = 0;
            bool haveId = false;
            if (IsKeyword(arg(i), "id", 2)) {
                if (!ParseUnsigned(arg(i + 1), 1000000, id)) return arg(i + 1).empty() ? missing() : Unknown(i + 1);
                haveId = true;
                i += 2;
            }
            // Without an id the predicate never matches, so found is end() and only the id form
            // can look up a policy.
            auto found = std::find_if(c.policies.begin(), c.policies.end(),
                                      [&](const Policy& p) { return haveId && p.id == id; });
            if (unset) {
                // Unset requires "id N" and nothing after it.
                if (!haveId) return arg(2).empty() ? missing() : Unknown(2);
                if (i < words.size()) return Unknown(i);
                if (found == c.policies.end()) return Message("Policy id " + std::to_string(id) + " doesn't exist");
                c.policies.erase(found);
                return ok;
            }
            Policy p;
            if (IsKeyword(arg(i), "name", 4)) {
                if (arg(i + 1).empty()) return missing();
                p.name = arg(i + 1);
                i += 2;
            }
            if (!IsKeyword(arg(i), "from", 4)) return arg(i).empty() ? missing() : Unknown(i);
            p.from = ZoneName(arg(i + 1));
            if (arg(i + 1).empty()) return missing();
            if (p.from.empty()) return Message("Zone " + arg(i + 1) + " doesn't exist");
            if (!IsKeyword(arg(i + 2), "to", 2)) return arg(i + 2).empty() ? missing() : Unknown(i + 2);
            p.to = ZoneName(arg(i + 3));
            if (arg(i + 3).empty()) return missing();
            if (p.to.empty()) return Message("Zone " + arg(i + 3) + " doesn't exist");
            i += 4;
            // Four more words are needed: source, destination, service and action.
            if (i + 3 >= words.size()) return missing();
            // "any" in any case is stored as "Any". Other names must match an address in that
            // exact zone, with matching case.
            auto address = [&](const std::string& zone, const std::string& name, std::string& out) {
                if (IEquals(name, "any")) {
                    out = "Any";
                    return true;
                }
                for (const Address& a : c.addresses)
                    if (a.zone == zone && a.name == name) {
                        out = name;
                        return true;
                    }
                return false;
            };
            if (!address(p.from, arg(i), p.source))
                return Message("Source address " + arg(i) + " not found in zone " + p.from);
            if (!address(p.to, arg(i + 1), p.target))
                return Message("Destination address " + arg(i + 1) + " not found in zone " + p.to);
            const std::string& service = arg(i + 2);
            // Predefined services are stored in their table spelling, e.g. "http" becomes "HTTP".
            // User services must match exactly.
            if (const Predefined* pre = FindPredefined(service)) {
                p.service = pre->name;
            } else if (std::any_of(c.services.begin(), c.services.end(),
                                   [&](const Service& s) { return s.name == service; })) {
                p.service = service;
            } else {
                return Message("Service " + service + " not found");
            }
            static const std::vector<std::string_view> kActions = {"permit", "deny", "reject"};
            int action = MatchKeyword(arg(i + 3), kActions);
            if (action < 0) return Unknown(i + 3);
            p.action = std::string(kActions[static_cast<size_t>(action)]);
            // Any words after the action may only be log or count, each in any order and more than
            // once.
            for (i += 4; i < words.size(); ++i) {
                if (IsKeyword(words[i].text, "log", 3)) p.log = true;
                else if (IsKeyword(words[i].text, "count", 3)) p.count = true;
                else return Unknown(i);
            }
            // The duplicate-id check comes after the whole line is parsed, so syntax errors are
            // reported first.
            if (haveId && found != c.policies.end()) return Message("Policy id " + std::to_string(id) + " exists");
            // Without an id, the policy gets one more than the highest existing id. For example,
            // ids 1 and 5 give 6, and an empty list gives 1. Policies are appended, so list order,
            // which Simulate searches, is insertion order, not id order.
            if (!haveId) {
                uint32_t highest = 0;
                for (const Policy& q : c.policies) highest = std::max(highest, q.id);
                id = highest + 1;
            }
            p.id = static_cast<uint32_t>(id);
            c.policies.push_back(p);
            Result r;
            r.output = "policy id = " + std::to_string(p.id) + "\n";
            return r;
        }
        case 3:  // hostname
            if (unset) {
                // Unset restores the factory hostname. Set needs exactly one word after
                // "hostname".
                c.hostname = FactoryHostname();
                return ok;
            }
            if (arg(2).empty()) return missing();
            if (words.size() > 3) return Unknown(3);
            c.hostname = arg(2);
            return ok;
        case 4: {  // console page N
            // The minimum of 1 means even "p" is taken as "page". Other console subcommands are
            // kept as text only in lenient mode.
            if (!IsKeyword(arg(2), "page", 1)) {
                if (lenient) return keep();
                return arg(2).empty() ? missing() : Unknown(2);
            }
            if (unset) {
                // Unset restores 22, the value ConfigText leaves out of the written config.
                c.consolePage = 22;
                return ok;
            }
            uint64_t n = 0;
            if (!ParseUnsigned(arg(3), 999, n)) return arg(3).empty() ? missing() : Unknown(3);
            c.consolePage = static_cast<int>(n);
            return ok;
        }
        // Only the three existing interfaces, matched in any case, can change: their zone, or an
        // address given as "A/L". Anything else is kept as text when lenient. Otherwise the caret
        // points at an unknown name, or at word 3 for a known name.
        default: {  // interface NAME zone ZONE | interface NAME ip A/L
            std::string name = arg(2);
            auto found = std::find_if(c.interfaces.begin(), c.interfaces.end(),
                                      [&](const Interface& i) { return IEquals(i.name, name); });
            if (found != c.interfaces.end() && !unset && IsKeyword(arg(3), "zone", 1) && !arg(4).empty()) {
                std::string zone = ZoneName(arg(4));
                if (zone.empty()) return Message("Zone " + arg(4) + " doesn't exist");
                found->zone = zone;
                return ok;
            }
            uint32_t a = 0;
            int prefix = 0;
            // ParsePrefix succeeding is not enough; the slash check also requires the word to be
            // written in the A/L form.
            if (found != c.interfaces.end() && !unset && IsKeyword(arg(3), "ip", 2) && ParsePrefix(arg(4), a, prefix) &&
                arg(4).find('/') != std::string::npos) {
                found->address = a;
                found->prefix = prefix;
                return ok;
            }
            if (lenient) return keep();
            if (found == c.interfaces.end()) return arg(2).empty() ? missing() : Unknown(2);
            return Unknown(3);
        }
    }
}

// Renders a config as set commands: first the kept text lines, then hostname, page size,
// interfaces, addresses, services and policies. The same text is the "get config" output and the
// state that Replay reads back, and Modified() compares it. Each object type is written in a form
// Configure parses.
std::string ScreenOsDevice::ConfigText(const Config& c) const {
    std::string t;
    for (const std::string& o : c.other) t += o + "\n";
    t += "set hostname " + c.hostname + "\n";
    if (c.consolePage != 22) t += "set console page " + std::to_string(c.consolePage) + "\n";
    for (const Interface& i : c.interfaces) t += "set interface " + Quote(i.name) + " zone " + Quote(i.zone) + "\n";
    // Interfaces without a prefix write no ip line; Replay's bare interfaces stay unaddressed.
    for (const Interface& i : c.interfaces)
        if (i.prefix) t += "set interface " + i.name + " ip " + FormatIPv4(i.address) + "/" + std::to_string(i.prefix) + "\n";
    for (const Address& a : c.addresses) {
        t += "set address " + Quote(a.zone) + " " + Quote(a.name) + " " + FormatIPv4(a.address) + " " +
             FormatIPv4(a.mask);
        if (!a.comment.empty()) t += " " + Quote(a.comment);
        t += "\n";
    }
    for (const Service& s : c.services) {
        t += "set service " + Quote(s.name) + " protocol " + ProtocolWord(s.protocol);
        // A service with an ICMP type is written with type and code instead of ports. Its ports
        // were never settable, so replay gives the same defaults.
        if (s.icmpType >= 0) {
            t += " type " + std::to_string(s.icmpType);
            if (s.icmpCode >= 0) t += " code " + std::to_string(s.icmpCode);
        } else {
            t += " src-port " + std::to_string(s.sourceLow) + "-" + std::to_string(s.sourceHigh) + " dst-port " +
                 std::to_string(s.targetLow) + "-" + std::to_string(s.targetHigh);
        }
        if (s.timeout) t += " timeout " + std::to_string(s.timeout);
        t += "\n";
    }
    for (const Policy& p : c.policies) {
        t += "set policy id " + std::to_string(p.id);
        if (!p.name.empty()) t += " name " + Quote(p.name);
        t += " from " + Quote(p.from) + " to " + Quote(p.to) + "  " + Quote(p.source) + " " + Quote(p.target) + " " +
             Quote(p.service) + " " + p.action + (p.log ? " log" : "") + (p.count ? " count" : "") + " \n";
    }
    return t;
}

bool ScreenOsDevice::Modified() const {
    // Text is compared rather than fields. Policy hit counters are not written into the text, so
    // counting alone never makes "exit" ask to save.
    return ConfigText(mRunning) != ConfigText(mSaved);
}

void ScreenOsDevice::SaveConfig() {
    // The whole running config is copied. MarkChanged follows, as it does after other state
    // changes.
    mSaved = mRunning;
    MarkChanged();
}

// Lists user services only, not predefined ones. The protocol is shown as a number, and a timeout
// of 0 is shown as its default.
std::string ScreenOsDevice::ServicesText() const {
    std::string t = "Individual Services:\n"
                    "Name                      Proto  Src-Port     Dst-Port     Timeout(min) Flag\n";
    for (const Service& s : mRunning.services)
        t += PadRight(s.name, 25) + " " + PadRight(std::to_string(s.protocol), 6) + " " +
             PadRight(std::to_string(s.sourceLow) + "-" + std::to_string(s.sourceHigh), 12) + " " +
             PadRight(std::to_string(s.targetLow) + "-" + std::to_string(s.targetHigh), 12) + " " +
             PadRight(std::to_string(s.timeout ? s.timeout : DefaultTimeout(s.protocol)), 12) + " 0\n";
    return t + "\n";
}

std::string ScreenOsDevice::AddressesText(const std::string& onlyZone) const {
    std::vector<std::string> zones;
    // The filter matches zone names in any case. A zone without an address book yields no blocks
    // and a total of 0.
    for (const std::string& z : kBookZones)
        if (onlyZone.empty() || IEquals(z, onlyZone)) zones.push_back(z);
    size_t total = 0;
    std::string blocks;
    for (const std::string& z : zones) {
        blocks += "addr zone name " + z + "\n" + z + " Addresses:\n" +
                  "Name                 Address         Netmask         Flag  Comments\n";
        // total counts built-in rows too. With no user addresses and all zones listed, Trust and
        // Untrust give 2 each and DMZ and Global 1 each, so the total is 6.
        auto row = [&](const std::string& name, uint32_t a, uint32_t m, const char* flag, const std::string& comment) {
            blocks += PadRight(name, 20) + " " + PadRight(FormatIPv4(a), 15) + " " + PadRight(FormatIPv4(m), 15) + "   " +
                      flag + "  " + comment + "\n";
            ++total;
        };
        row("Any", 0, 0, "02", "All Addr");
        if (z == "Trust" || z == "Untrust") row("Dial-Up VPN", 0xffffffffu, 0xffffffffu, "02", "Dial-Up VPN Addr");
        for (const Address& a : mRunning.addresses)
            if (a.zone == z) row(a.name, a.address, a.mask, "01", a.comment);
        blocks += "\n";
    }
    return "Total " + std::to_string(total) + " addresses and 0 groups in address book.\n\n" + blocks;
}

std::string ScreenOsDevice::PoliciesText() const {
    // Rows follow list order. In the flag column, log and count fill the fourth and fifth places.
    std::string t = "Total regular policies " + std::to_string(mRunning.policies.size()) + ", Default deny.\n" +
                    "    ID From     To       Src-address  Dst-address  Service  Action State   ASTLCB\n";
    for (const Policy& p : mRunning.policies) {
        std::string action = p.action;
        // Only the first letter is raised, so "permit" shows as "Permit".
        action[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(action[0])));
        t += PadLeft(std::to_string(p.id), 6) + " " + PadRight(p.from, 8) + " " + PadRight(p.to, 8) + " " +
             PadRight(p.source, 12) + " " + PadRight(p.target, 12) + " " + PadRight(p.service, 8) + " " +
             PadRight(action, 6) + " enabled ---" + (p.log ? "X" : "-") + (p.count ? "X" : "-") + "X\n";
    }
    return t;
}

std::string ScreenOsDevice::PolicyDetailText(uint32_t id) const {
    for (const Policy& p : mRunning.policies) {
        if (p.id != id) continue;
        std::string action = p.action;
        action[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(action[0])));
        // Octets are derived as hits times 84. For example, 3 hits show "total octets 252".
        return "name:\"" + (p.name.empty() ? std::string("none") : p.name) + "\" (id " + std::to_string(p.id) +
               "), zone " + p.from + " -> " + p.to + ",action " + action + ", status \"enabled\"\n" + "src \"" +
               p.source + "\", dst \"" + p.target + "\", serv \"" + p.service + "\"\n" +
               "Rules on this VPN policy: 0\nnat off, Web filtering : disabled\n" +
               "log " + (p.log ? "yes" : "no") + ", log count 0, alert no, counter " + (p.count ? "yes" : "no") +
               "(" + std::to_string(p.id) + ") byte rate(sec/min) 0/0\n" + "total octets " +
               std::to_string(p.hits * 84) + ", counter(packets) " + std::to_string(p.hits) + "\n" +
               "priority 7, diffserv marking Off\nNo Authentication\nNo User, User Group or Group expression set\n";
    }
    // Returned as text, not as an error, so "get policy id 99" simply prints it.
    return "Policy id " + std::to_string(id) + " doesn't exist\n";
}

std::string ScreenOsDevice::SystemText() const {
    // Seconds are split by integer division. For example, 93784 s gives 1 day, 2 hours, 3 minutes
    // and 4 seconds.
    long up = UptimeSeconds();
    return "Serial Number: 0064012006000123, Control Number: 00000000\n"
           "Hardware Version: 4010(0)-(04), FPGA checksum: 00000000, VLAN1 IP (0.0.0.0)\n"
           "Flash Type: Samsung\n"
           "Software Version: 5.4.0r4.0, Type: Firewall+VPN\n"
           "Feature: NS-5GT-103\n"
           "BOOT Loader Version: 1.3.2\n"
           "System up time: " +
           std::to_string(up / 86400) + " days " + std::to_string(up / 3600 % 24) + " hours " +
           std::to_string(up / 60 % 60) + " minutes " + std::to_string(up % 60) + " seconds\n";
}

std::string ScreenOsDevice::InterfacesText() const {
    std::string t = "\nA - Active, I - Inactive, U - Up, D - Down, R - Ready \n\nInterfaces in vsys Root: \n"
                    "Name           IP Address                  Zone        MAC            VLAN State VSD\n";
    // The last MAC octet counts up from 0x10 in list order. The factory trust, untrust and dmz
    // interfaces end in 10, 11 and 12.
    int mac = 0x10;
    for (const Interface& i : mRunning.interfaces) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "0010.db5f.2d%02x", unsigned(mac++ & 0xff));
        t += PadRight(i.name, 14) + " " + PadRight(FormatIPv4(i.address) + "/" + std::to_string(i.prefix), 27) + " " +
             PadRight(i.zone, 11) + " " + buffer + "    -   U   -  \n";
    }
    return t;
}

std::string ScreenOsDevice::Simulate(const std::string& fromTyped, const std::string& toTyped, const Packet& packet,
                                     uint64_t count) {
    // Zones are resolved in any case; the first unknown one is named in the reply. Policies for
    // the zone pair are tried in list order and the first match decides. Only a matching policy
    // with the count flag adds to its hits.
    std::string from = ZoneName(fromTyped), to = ZoneName(toTyped);
    if (from.empty() || to.empty()) return "Zone " + (from.empty() ? fromTyped : toTyped) + " doesn't exist";
    auto addressMatches = [&](const std::string& zone, const std::string& name, uint32_t ip) {
        if (name == "Any") return true;
        for (const Address& a : mRunning.addresses)
            if (a.zone == zone && a.name == name) return ((ip ^ a.address) & a.mask) == 0;
        return false;
    };
    // Protocol 0 (ANY) matches every packet. ICMP compares type and code, with -1 meaning any. TCP
    // and UDP check both port ranges. Other protocols match on number alone.
    auto serviceMatches = [&](const std::string& name) {
        int protocol = 0, sl = 0, sh = 65535, tl = 0, th = 65535, type = -1, code = -1;
        if (const Predefined* pre = FindPredefined(name)) {
            protocol = pre->protocol;
            tl = pre->targetLow;
            th = pre->targetHigh;
        } else {
            for (const Service& s : mRunning.services)
                if (s.name == name) {
                    protocol = s.protocol;
                    sl = s.sourceLow, sh = s.sourceHigh, tl = s.targetLow, th = s.targetHigh;
                    type = s.icmpType, code = s.icmpCode;
                }
        }
        if (protocol == 0) return true;
        if (protocol != packet.protocol) return false;
        if (protocol == 1)
            return (type < 0 || type == packet.icmpType) && (code < 0 || code == packet.icmpCode);
        if (protocol != 6 && protocol != 17) return true;
        return packet.sourcePort >= sl && packet.sourcePort <= sh && packet.targetPort >= tl && packet.targetPort <= th;
    };
    for (Policy& p : mRunning.policies) {
        if (p.from != from || p.to != to) continue;
        if (!addressMatches(from, p.source, packet.source) || !addressMatches(to, p.target, packet.target) ||
            !serviceMatches(p.service))
            continue;
        if (p.count) {
            // count comes from the command's "count N", so one simulation can add many hits.
            p.hits += count;
            MarkChanged();
        }
        // Both deny and reject are reported as "denied".
        return std::string(p.action == "permit" ? "permitted" : "denied") + " by policy " + std::to_string(p.id);
    }
    return "denied by the default policy";
}

// Rebuilds a config from written text, starting bare: factory hostname and three unaddressed
// interfaces, with no text lines and no policies. Each line goes through Configure in lenient
// mode. Warnings number lines from 1, counting the skipped blank ones.
ScreenOsDevice::Config ScreenOsDevice::Replay(const std::string& text, std::vector<std::string>& warnings) {
    Config c;
    c.hostname = FactoryHostname();
    auto itf = [](const char* name, const char* zone) {
        Interface i;
        i.name = name;
        i.zone = zone;
        return i;
    };
    c.interfaces = {itf("trust", "Trust"), itf("untrust", "Untrust"), itf("dmz", "DMZ")};
    std::vector<std::string> lines = SplitLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string line = Trim(lines[n]);
        if (line.empty() || line.rfind("Total Config size", 0) == 0) continue;
        Result r = Configure(c, line, true);
        if (!r.ok) warnings.push_back("line " + std::to_string(n + 1) + " not understood: " + line);
    }
    return c;
}

void ScreenOsDevice::LoadState(const StateSections& state, std::vector<std::string>& warnings) {
    const std::string* running = state.Find("running");
    // A missing running section replays as empty text, which gives the bare config.
    mRunning = Replay(running ? *running : std::string(), warnings);
    std::vector<std::string> ignored;
    const std::string* saved = state.Find("saved");
    // Without a saved section, saved equals running, so Modified() starts false. Warnings from the
    // saved text are dropped.
    mSaved = saved ? Replay(*saved, ignored) : mRunning;
    if (const std::string* counters = state.Find("counters")) {
        for (const std::string& line : SplitLines(*counters)) {
            std::vector<Word> w = SplitWords(line);
            uint64_t id = 0, hits = 0;
            // Counter lines are "ID HITS". Malformed lines and ids without a policy are skipped.
            // Counters apply to running policies only.
            if (w.size() == 2 && ParseUnsigned(w[0].text, 1000000, id) && ParseUnsigned(w[1].text, UINT64_MAX / 2, hits))
                for (Policy& p : mRunning.policies)
                    if (p.id == id) p.hits = hits;
        }
    }
}

// Writes three sections: both configs as set commands, and hit counters for policies with nonzero
// hits only, which LoadState reads back.
StateSections ScreenOsDevice::SaveState() const {
    StateSections s;
    s.Set("running", ConfigText(mRunning));
    s.Set("saved", ConfigText(mSaved));
    std::string counters;
    for (const Policy& p : mRunning.policies)
        if (p.hits) counters += std::to_string(p.id) + " " + std::to_string(p.hits) + "\n";
    s.Set("counters", counters);
    return s;
}

}  // namespace devicesim
