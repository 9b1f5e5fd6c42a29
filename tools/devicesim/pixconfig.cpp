// The PIX firewall's configuration: its model, the configuration commands that change it, and the
// text of "show running-config", which is also what the state file keeps.

#include <algorithm>

#include "ios.h"
#include "pix.h"

namespace devicesim {

namespace {

using Outcome = PixDevice::Outcome;
using Result = PixDevice::Result;

// Default-constructed: Outcome::Done with an empty message.
Result Done() {
    return {};
}
Result Usage(std::string message = {}) {
    return {Outcome::Usage, std::move(message)};
}
Result Error(std::string message) {
    return {Outcome::Error, std::move(message)};
}

// The firewall prints passwords as 16 characters of their hash.
std::string EncryptedPassword(const std::string& password) {
    // Keeps only the last 16 characters of FakeSecret's result.
    std::string secret = FakeSecret(password);
    return secret.substr(secret.size() - 16);
}

// A xor-and-multiply hash runs over the whole text once per round, mixing the round number into
// each byte, and appends eight hex digits, lowest nibble first, per round. It stops at 32 digits,
// which takes four rounds. The eight 4-bit shifts leave h at zero, so each round after the first
// starts from zero. Identical text always gives an identical checksum.
std::string Checksum(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    uint32_t h = 2166136261u;
    for (int round = 0; out.size() < 32; ++round) {
        for (unsigned char c : text) {
            h ^= c + static_cast<unsigned>(round);
            h *= 16777619u;
        }
        for (int i = 0; i < 8; ++i, h >>= 4) out += kHex[h & 15];
    }
    return out;
}

// These are the lines ConfigText derives itself: the header, both password lines, the mtu lines,
// the checksum and the ": Saved"/": end" markers. Replay skips them so they are regenerated rather
// than stored in early or late.
bool IsGeneratedLine(const std::string& line) {
    static const std::vector<std::string> prefixes = {
        ": ", "PIX Version", "enable password", "passwd ", "Cryptochecksum", "Building configuration",
        "[OK]", "mtu ",
    };
    if (line == ":") return true;
    for (const auto& p : prefixes)
        if (line.rfind(p, 0) == 0) return true;
    return false;
}

// Stores a command verbatim at most once. A negated "no X" removes a stored "X" by dropping the
// first three characters; when no "X" is stored, the "no ..." line itself is kept. This is how
// lines like "no snmp-server location" sit in the factory list.
void Keep(std::vector<std::string>& group, const std::string& text, bool negate) {
    if (negate) {
        std::string positive = text.substr(3);
        auto found = std::find(group.begin(), group.end(), positive);
        if (found != group.end()) {
            group.erase(found);
            return;
        }
    }
    if (std::find(group.begin(), group.end(), text) == group.end()) group.push_back(text);
}

}  // namespace

PixDevice::PixDevice(DeviceOptions options) : Device(std::move(options)) {}

// Searches only the running configuration. The pointer refers into mRunning.lists and becomes
// stale once lists are added or removed.
AccessList* PixDevice::FindList(const std::string& name) {
    for (AccessList& l : mRunning.lists)
        if (l.name == name) return &l;
    return nullptr;
}

// This is the bare chassis: three shut-down interfaces, ethernet0 to ethernet2, named intf0 to
// intf2 with security levels 0, 5 and 10. Replay starts from it, so interface lines in the state
// file override these values.
PixDevice::Config PixDevice::Hardware() const {
    Config c;
    c.hostname = FactoryHostname();
    for (int n = 0; n < 3; ++n) {
        Interface i;
        i.hardware = "ethernet" + std::to_string(n);
        i.name = "intf" + std::to_string(n);
        i.security = n * 5;
        i.shutdown = true;
        c.interfaces.push_back(i);
    }
    return c;
}

// Starts from the bare chassis, names and addresses the three interfaces, and adds the kept early
// and late commands. Running and startup begin identical.
void PixDevice::FactoryState() {
    Config c = Hardware();
    struct Setup {
        const char* name;
        int security;
        const char* speed;
        const char* address;
        const char* mask;
    };
    const Setup setups[] = {{"outside", 0, "auto", "198.51.100.2", "255.255.255.0"},
                            {"inside", 100, "100full", "192.168.1.1", "255.255.255.0"},
                            {"dmz", 50, "auto", "172.16.1.1", "255.255.255.0"}};
    for (size_t n = 0; n < 3; ++n) {
        Interface& i = c.interfaces[n];
        i.name = setups[n].name;
        i.security = setups[n].security;
        i.speed = setups[n].speed;
        i.shutdown = false;
        ParseIPv4(setups[n].address, i.address);
        ParseIPv4(setups[n].mask, i.mask);
    }
    c.domain = "example.com";
    c.early = {"fixup protocol dns maximum-length 512", "fixup protocol ftp 21",
               "fixup protocol h323 h225 1720",         "fixup protocol http 80",
               "fixup protocol rsh 514",                "fixup protocol smtp 25",
               "fixup protocol sqlnet 1521",            "names"};
    c.late = {"logging on",
              "ip audit info action alarm",
              "ip audit attack action alarm",
              "pdm history enable",
              "arp timeout 14400",
              "global (outside) 1 interface",
              "nat (inside) 1 0.0.0.0 0.0.0.0 0 0",
              "route outside 0.0.0.0 0.0.0.0 198.51.100.1 1",
              "timeout xlate 3:00:00",
              "timeout conn 1:00:00 half-closed 0:10:00 udp 0:02:00 rpc 0:10:00 h225 1:00:00",
              "timeout uauth 0:05:00 absolute",
              "aaa-server TACACS+ protocol tacacs+",
              "aaa-server RADIUS protocol radius",
              "aaa-server LOCAL protocol local",
              "no snmp-server location",
              "no snmp-server contact",
              "snmp-server community public",
              "floodguard enable",
              "telnet 127.0.0.1 255.255.255.255 inside",
              "telnet 192.168.1.0 255.255.255.0 inside",
              "telnet timeout 5",
              "ssh 127.0.0.1 255.255.255.255 inside",
              "ssh timeout 5",
              "console timeout 0"};
    mRunning = c;
    mStartup = c;
}

// Sections always come in this fixed order, which Replay relies on to put kept lines back in the
// same place. Passwords come from the device rather than Config, so they are printed but never
// stored in the model. The checksum covers t but not the ": Saved" header or the checksum line
// itself.
std::string PixDevice::ConfigText(const Config& c) const {
    std::string t = "PIX Version 6.3(5)\n";
    for (const Interface& i : c.interfaces)
        t += "interface " + i.hardware + " " + i.speed + (i.shutdown ? " shutdown" : "") + "\n";
    for (const Interface& i : c.interfaces)
        t += "nameif " + i.hardware + " " + i.name + " security" + std::to_string(i.security) + "\n";
    t += "enable password " + EncryptedPassword(EnablePassword()) + " encrypted\n";
    t += "passwd " + EncryptedPassword(Password()) + " encrypted\n";
    t += "hostname " + c.hostname + "\n";
    if (!c.domain.empty()) t += "domain-name " + c.domain + "\n";
    for (const std::string& line : c.early) t += line + "\n";
    for (const AccessList& l : c.lists)
        for (const Ace& a : l.entries) t += "access-list " + l.name + " " + FormatAce(Dialect::Pix, a, false) + "\n";
    t += c.pagerLines > 0 ? "pager lines " + std::to_string(c.pagerLines) + "\n" : "no pager\n";
    for (const Interface& i : c.interfaces) t += "mtu " + i.name + " 1500\n";
    for (const Interface& i : c.interfaces) {
        // An interface with a zero mask has no address; it prints as "no ip address NAME", and
        // replaying that line clears the address again.
        if (i.mask)
            t += "ip address " + i.name + " " + FormatIPv4(i.address) + " " + FormatIPv4(i.mask) + "\n";
        else
            t += "no ip address " + i.name + "\n";
    }
    for (const Binding& b : c.bindings) t += "access-group " + b.list + " in interface " + b.interface + "\n";
    for (const std::string& line : c.late) t += line + "\n";
    t += "terminal width " + std::to_string(c.width) + "\n";
    std::string out = ": Saved\n:\n" + t;
    out += "Cryptochecksum:" + Checksum(t) + "\n: end\n";
    return out;
}

// An empty name shows every list, and an unknown name shows only the two header lines. Line
// numbers count remarks as well, but remarks carry no hitcnt.
std::string PixDevice::AccessListText(const std::string& only) const {
    std::string t = "access-list cached ACL log flows: total 0, denied 0 (deny-flow-max 1024)\n"
                    "            alert-interval 300\n";
    for (const AccessList& l : mRunning.lists) {
        if (!only.empty() && l.name != only) continue;
        t += "access-list " + l.name + "; " + std::to_string(l.RuleCount()) + " elements\n";
        size_t line = 0;
        for (const Ace& a : l.entries) {
            t += "access-list " + l.name + " line " + std::to_string(++line) + " " +
                 FormatAce(Dialect::Pix, a, false);
            if (!a.remark) t += " (hitcnt=" + std::to_string(a.hits) + ")";
            t += "\n";
        }
    }
    return t;
}

std::string PixDevice::VersionText() const {
    // For example, 90061 seconds gives "1 days 1 hours 1 mins"; under a day, the days part is
    // omitted.
    long up = UptimeSeconds();
    std::string uptime;
    if (up >= 86400) uptime += std::to_string(up / 86400) + " days ";
    uptime += std::to_string(up / 3600 % 24) + " hours " + std::to_string(up / 60 % 60) + " mins";
    return "\nCisco PIX Firewall Version 6.3(5)\n"
           "Cisco PIX Device Manager Version 3.0(4)\n\n"
           "Compiled on Thu 04-Aug-05 21:40 by morlee\n\n" +
           mRunning.hostname + " up " + uptime +
           "\n\nHardware:   PIX-515E, 64 MB RAM, CPU Pentium II 433 MHz\n"
           "Flash E28F128J3 @ 0x300, 16MB\n"
           "BIOS Flash AM29F400B @ 0xfffd8000, 32KB\n\n"
           "0: ethernet0: address is 000d.2807.4b40, irq 10\n"
           "1: ethernet1: address is 000d.2807.4b41, irq 11\n"
           "2: ethernet2: address is 000d.2807.4b42, irq 11\n"
           "Licensed Features:\n"
           "Failover:                    Disabled\n"
           "VPN-DES:                     Enabled\n"
           "VPN-3DES-AES:                Enabled\n"
           "Maximum Physical Interfaces: 3\n"
           "Maximum Interfaces:          5\n"
           "Throughput:                  Limited\n"
           "IKE peers:                   Unlimited\n\n"
           "This PIX has a Restricted (R) license.\n\n"
           "Serial Number: 808123456 (0x302b5d40)\n"
           "Running Activation Key: 0x3f0c8a21 0x5b1e7d44 0x2a9f6c13 0x1d4e8b07\n";
}

// Copies running to startup and marks the device changed so the state file keeps the new startup
// text. The 32-digit checksum is shown in four groups of eight.
std::string PixDevice::WriteMemory() {
    mStartup = mRunning;
    MarkChanged();
    std::string sum = Checksum(ConfigText(mRunning));
    return "Building configuration...\nCryptochecksum: " + sum.substr(0, 8) + " " + sum.substr(8, 8) + " " +
           sum.substr(16, 8) + " " + sum.substr(24, 8) + " \n[OK]\n";
}

// An empty name clears every list. An unknown name clears nothing, but the device is still marked
// changed.
void PixDevice::ClearCounters(const std::string& only) {
    for (AccessList& l : mRunning.lists)
        if (only.empty() || l.name == only)
            for (Ace& a : l.entries) a.hits = 0;
    MarkChanged();
}

// The interface is found by its nameif name; with duplicate names, the last one wins, and the same
// applies to bindings. Without an access-group, traffic is permitted only when the security level
// is above 0. Otherwise the first matching entry decides, its hit count grows by count, and a
// packet matching no entry meets the implicit deny.
std::string PixDevice::Simulate(const std::string& interfaceName, const Packet& packet, uint64_t count) {
    const Interface* itf = nullptr;
    for (const Interface& i : mRunning.interfaces)
        if (i.name == interfaceName) itf = &i;
    if (!itf) return "ERROR: interface " + interfaceName + " not found";
    const Binding* binding = nullptr;
    for (const Binding& b : mRunning.bindings)
        if (b.interface == interfaceName) binding = &b;
    if (!binding)
        return itf->security > 0 ? "permitted (no access-group, security level " + std::to_string(itf->security) + ")"
                                 : "denied (no access-group, security level 0)";
    AccessList* l = FindList(binding->list);
    if (!l) return "denied (access-list " + binding->list + " not defined)";
    size_t line = 0;
    for (Ace& a : l->entries) {
        ++line;
        if (!AceMatches(a, packet)) continue;
        a.hits += count;
        MarkChanged();
        return std::string(a.permit ? "permitted" : "denied") + " by access-list " + l->name + " line " +
               std::to_string(line);
    }
    return "denied by the implicit deny of access-list " + l->name;
}

// Both interactive configuration mode (lenient false, on the running config) and Replay (lenient
// true, on a fresh config) use this. Lines starting with '!' or ':' are ignored. A leading "no"
// moves i, so arg(n) counts from the command word, while text is the whole line including "no".
PixDevice::Result PixDevice::Configure(Config& c, const std::string& line, bool lenient) {
    std::vector<Word> words = SplitWords(line);
    if (words.empty() || words[0].text[0] == '!' || words[0].text[0] == ':') return Done();
    size_t i = 0;
    bool negate = words[0].text == "no";
    if (negate && ++i >= words.size()) return Usage();
    static const std::vector<std::string_view> kCommands = {
        "hostname", "domain-name", "interface", "nameif", "ip", "access-list", "access-group", "pager",
        "terminal", "names", "name", "fixup", "route", "telnet", "ssh", "http", "logging", "static",
        "nat", "global", "timeout", "snmp-server", "floodguard", "aaa-server", "arp", "pdm", "console",
        "sysopt", "isakmp", "crypto", "established",
    };
    int k = MatchKeyword(words[i].text, kCommands);
    std::string text = JoinWords(words, 0);
    // Interactively, an unrecognised command is reported as Unknown. During replay, it is kept
    // verbatim in late, so lines this model does not understand survive a load and save.
    if (k < 0) {
        if (!lenient) return {Outcome::Unknown, {}};
        Keep(c.late, text, false);
        return Done();
    }
    std::string_view command = kCommands[static_cast<size_t>(k)];
    auto arg = [&](size_t n) { return i + n < words.size() ? words[i + n].text : std::string(); };
    auto findInterface = [&](const std::string& name) -> Interface* {
        for (Interface& itf : c.interfaces)
            if (itf.name == name) return &itf;
        return nullptr;
    };
    auto findHardware = [&](const std::string& name) -> Interface* {
        for (Interface& itf : c.interfaces)
            if (IEquals(itf.hardware, name)) return &itf;
        return nullptr;
    };
    if (command == "established") {
        // established PROTOCOL DPORT [SPORT] [permitto ...] [permitfrom ...]: kept as typed.
        if (arg(1).empty() || arg(2).empty())
            return Usage("Usage: [no] established <protocol> <dport> [<sport>] [permitto <protocol> [<port>[-<port>]]]");
        Keep(c.late, text, negate);
        return Done();
    }
    // Takes exactly one argument and keeps at most its first 63 characters. "no hostname" restores
    // the factory name.
    if (command == "hostname") {
        if (negate) {
            c.hostname = FactoryHostname();
            return Done();
        }
        if (arg(1).empty() || !arg(2).empty()) return Usage("Usage: hostname <newname>");
        c.hostname = arg(1).substr(0, 63);
        return Done();
    }
    if (command == "domain-name") {
        if (negate) {
            c.domain.clear();
            return Done();
        }
        if (arg(1).empty()) return Usage("Usage: domain-name <name>");
        c.domain = arg(1);
        return Done();
    }
    // The hardware name matches case-insensitively and a speed is required; the speed is stored
    // lowercased. Any third word other than "shutdown" brings the interface up.
    if (command == "interface") {
        Interface* itf = findHardware(arg(1));
        if (!itf) return Error("ERROR: invalid hardware interface " + arg(1));
        static const std::vector<std::string> speeds = {"auto", "10baset", "10full", "100basetx", "100full",
                                                        "1000auto", "1000full", "aui", "bnc"};
        if (arg(2).empty() || std::find(speeds.begin(), speeds.end(), Lower(arg(2))) == speeds.end())
            return Usage("Usage: interface <hardware_id> [<hw_speed> [shutdown]]");
        itf->speed = Lower(arg(2));
        itf->shutdown = IEquals(arg(3), "shutdown");
        return Done();
    }
    // For example, "nameif ethernet2 dmz security50" gives security 50; levels above 100 fail the
    // parse. Bindings on the old name are renamed first, so an access-group follows its interface.
    if (command == "nameif") {
        Interface* itf = findHardware(arg(1));
        uint64_t security = 0;
        std::string level = arg(3);
        if (!itf || arg(2).empty() || !IStartsWith(level, "security") ||
            !ParseUnsigned(level.substr(8), 100, security))
            return Usage("Usage: nameif <hardware_id> <if_name> <security_level>");
        for (Binding& b : c.bindings)
            if (b.interface == itf->name) b.interface = arg(2);
        itf->name = arg(2);
        itf->security = static_cast<int>(security);
        return Done();
    }
    if (command == "ip") {
        if (IEquals(arg(1), "address")) {
            Interface* itf = findInterface(arg(2));
            if (!itf) return Error("ERROR: interface " + arg(2) + " not found");
            if (negate) {
                itf->address = itf->mask = 0;
                return Done();
            }
            uint32_t a = 0, m = 0;
            if (!ParseIPv4(arg(3), a) || !ParseIPv4(arg(4), m) || PrefixOfNetmask(m) < 1)
                return Usage("Usage: ip address <if_name> <ip_address> [<mask>]");
            itf->address = a;
            itf->mask = m;
            return Done();
        }
        // During replay, any other ip subcommand is kept verbatim; interactively, only audit and
        // local are kept.
        if (IEquals(arg(1), "audit") || IEquals(arg(1), "local") || lenient) {
            Keep(c.late, text, negate);
            return Done();
        }
        return {Outcome::Unknown, {}};
    }
    if (command == "access-list") {
        static const char* kUsage =
            "Usage: [no] access-list <id> [line <line-num>] deny|permit <protocol>|object-group <protocol_obj_grp_id>\n"
            "\t<sip> <smask> | interface <if_name> | object-group <network_obj_grp_id>\n"
            "\t[<operator> <port> [<port>] | object-group <service_obj_grp_id>]\n"
            "\t<dip> <dmask> | interface <if_name> | object-group <network_obj_grp_id>\n"
            "\t[<operator> <port> [<port>] | object-group <service_obj_grp_id>]\n"
            "\t[log [disable|default] | [<level>] [interval <secs>]]\n"
            "       [no] access-list <id> [line <line-num>] remark <text>";
        std::string name = arg(1);
        if (name.empty()) return Usage(kUsage);
        auto list = std::find_if(c.lists.begin(), c.lists.end(), [&](const AccessList& l) { return l.name == name; });
        size_t n = i + 2;
        // "no access-list NAME" with nothing after the name deletes the whole list and every
        // access-group that uses it.
        if (negate && n >= words.size()) {
            if (list == c.lists.end()) return Error("ERROR: access-list <" + name + "> not found");
            c.lists.erase(list);
            c.bindings.erase(std::remove_if(c.bindings.begin(), c.bindings.end(),
                                            [&](const Binding& b) { return b.list == name; }),
                             c.bindings.end());
            return Done();
        }
        uint64_t position = 0;
        if (n + 1 < words.size() && IEquals(words[n].text, "line")) {
            if (!ParseUnsigned(words[n + 1].text, 1000000, position) || position == 0) return Usage(kUsage);
            n += 2;
        }
        if (n < words.size() && IEquals(words[n].text, "extended")) ++n;
        if (n >= words.size()) return Usage(kUsage);
        Ace ace;
        if (IEquals(words[n].text, "remark")) {
            ace.remark = true;
            if (n + 1 >= words.size()) return Usage(kUsage);
            // Remark text is cut from the original line at the column of its first word, so inner
            // spacing is preserved. It is trimmed on the right and limited to 100 characters.
            ace.text = TrimRight(std::string_view(line).substr(words[n + 1].column)).substr(0, 100);
        } else if (IEquals(words[n].text, "permit") || IEquals(words[n].text, "deny")) {
            ace.permit = IEquals(words[n].text, "permit");
            ParseError error;
            if (!ParseExtendedAce(Dialect::Pix, words, n + 1, ace, error)) return Usage(kUsage);
        } else {
            return Usage(kUsage);
        }
        // The entry to remove is found by comparing the formatted text, so a line that formats
        // identically matches even if typed differently. Any "line N" is ignored here. Removing
        // the last entry also deletes the list and its bindings.
        if (negate) {
            if (list == c.lists.end()) return Error("ERROR: access-list <" + name + "> not found");
            std::string wanted = FormatAce(Dialect::Pix, ace, false);
            auto& entries = list->entries;
            auto found = std::find_if(entries.begin(), entries.end(), [&](const Ace& a) {
                return FormatAce(Dialect::Pix, a, false) == wanted;
            });
            if (found == entries.end()) return Error("ERROR: entry not found in access-list " + name);
            entries.erase(found);
            if (entries.empty()) {
                c.lists.erase(list);
                c.bindings.erase(std::remove_if(c.bindings.begin(), c.bindings.end(),
                                                [&](const Binding& b) { return b.list == name; }),
                                 c.bindings.end());
            }
            return Done();
        }
        if (list == c.lists.end()) {
            AccessList fresh;
            fresh.name = name;
            c.lists.push_back(fresh);
            // The iterator is re-taken after push_back, since growing the vector can invalidate
            // the earlier one.
            list = c.lists.end() - 1;
        }
        auto& entries = list->entries;
        if (position == 0 || position > entries.size())
            entries.push_back(ace);
        else
            entries.insert(entries.begin() + static_cast<long>(position - 1), ace);
        return Done();
    }
    if (command == "access-group") {
        static const char* kUsage = "Usage: [no] access-group <access-list> in interface <if_name>";
        std::string name = arg(1);
        // Exactly "access-group LIST in interface IF"; any extra word is a usage error, and the
        // interface must already have that name.
        if (name.empty() || !IEquals(arg(2), "in") || !IEquals(arg(3), "interface") || arg(4).empty() ||
            !arg(5).empty())
            return Usage(kUsage);
        std::string itfName = arg(4);
        if (!findInterface(itfName)) return Error("ERROR: interface " + itfName + " not found");
        auto bound = std::find_if(c.bindings.begin(), c.bindings.end(),
                                  [&](const Binding& b) { return b.interface == itfName; });
        if (negate) {
            // "no access-group" must name the list actually bound to that interface.
            if (bound == c.bindings.end() || bound->list != name)
                return Error("ERROR: access-group " + name + " not bound to interface " + itfName);
            c.bindings.erase(bound);
            return Done();
        }
        if (std::none_of(c.lists.begin(), c.lists.end(), [&](const AccessList& l) { return l.name == name; }))
            return Error("ERROR: access-list <" + name + "> does not exist");
        if (bound != c.bindings.end())
            bound->list = name;  // one list per interface: the new one replaces the old
        else
            c.bindings.push_back({name, itfName});
        return Done();
    }
    if (command == "pager") {
        if (negate) {
            c.pagerLines = 0;
            return Done();
        }
        uint64_t lines = 24;
        size_t at = IEquals(arg(1), "lines") ? 2 : 1;
        if (!arg(at).empty() && !ParseUnsigned(arg(at), 512, lines)) return Usage("Usage: pager [lines <lines>]");
        c.pagerLines = static_cast<int>(lines);
        return Done();
    }
    if (command == "terminal") {
        uint64_t width = 0;
        // Width 0 is accepted, as is any value from 40 to 511; 1 to 39 is rejected.
        if (!IEquals(arg(1), "width") || !ParseUnsigned(arg(2), 511, width) || (width != 0 && width < 40))
            return Usage("Usage: terminal width <0|40-511>");
        c.width = static_cast<int>(width);
        return Done();
    }
    // These go to early, which ConfigText prints before the access lists; every other kept command
    // goes to late, after the bindings. This keeps replayed lines in their original place.
    if (command == "names" || command == "name" || command == "fixup") {
        Keep(c.early, text, negate);
        return Done();
    }
    Keep(c.late, text, negate);
    return Done();
}

PixDevice::Config PixDevice::Replay(const std::string& text, std::vector<std::string>& warnings) {
    // Replay starts from the bare chassis rather than the factory setup, so interface details come
    // only from the text. Warnings use 1-based line numbers of the stored text.
    Config c = Hardware();
    std::vector<std::string> lines = SplitLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string line = Trim(lines[n]);
        if (line.empty() || IsGeneratedLine(line)) continue;
        Result r = Configure(c, line, true);
        if (r.outcome != Outcome::Done) warnings.push_back("line " + std::to_string(n + 1) + " not understood: " + line);
    }
    return c;
}

void PixDevice::LoadState(const StateSections& state, std::vector<std::string>& warnings) {
    // A missing running section yields just the bare chassis. A missing startup section copies
    // running, and warnings from the startup text are dropped.
    const std::string* running = state.Find("running");
    mRunning = Replay(running ? *running : std::string(), warnings);
    std::vector<std::string> ignored;
    const std::string* startup = state.Find("startup");
    mStartup = startup ? Replay(*startup, ignored) : mRunning;
    if (const std::string* counters = state.Find("counters")) {
        // Each counters line is "LIST INDEX HITS" with a 1-based INDEX. Malformed lines, unknown
        // lists and indexes past the end are skipped without a warning, and counters apply only to
        // the running lists.
        for (const std::string& line : SplitLines(*counters)) {
            std::vector<Word> w = SplitWords(line);
            uint64_t index = 0, hits = 0;
            if (w.size() != 3 || !ParseUnsigned(w[1].text, 1000000, index) ||
                !ParseUnsigned(w[2].text, UINT64_MAX / 2, hits) || index == 0)
                continue;
            if (AccessList* l = FindList(w[0].text))
                if (index <= l->entries.size()) l->entries[index - 1].hits = hits;
        }
    }
}

// Hit counts are kept in their own section because the configuration text omits them. Only
// non-zero counts are written, in the 1-based format LoadState reads.
StateSections PixDevice::SaveState() const {
    StateSections s;
    s.Set("running", ConfigText(mRunning));
    s.Set("startup", ConfigText(mStartup));
    std::string counters;
    for (const AccessList& l : mRunning.lists)
        for (size_t n = 0; n < l.entries.size(); ++n)
            if (l.entries[n].hits > 0)
                counters += l.name + " " + std::to_string(n + 1) + " " + std::to_string(l.entries[n].hits) + "\n";
    s.Set("counters", counters);
    return s;
}

}  // namespace devicesim
