// ScreenOS policies: addresses, services, groups of both and the policies between two zones, one
// list per zone pair. Objects are looked up as they stand when the policy line is read, as the
// device does when the commands are entered in order. The tables the device prints for its user
// services, addresses and policies are read as the same objects and policies.

#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <set>

#include "devicetext/import_detail.h"
#include "devicetext/screenos_tables.h"
#include "support/cptext.h"

using namespace import_detail;

namespace {

// Words with ScreenOS quoting: "Untrust" and Untrust are the same word.
std::vector<std::string> QuotedWords(std::string_view line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && cpIsSpace(line[i])) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') word += line[i++];
            ++i;
        } else {
            while (i < line.size() && !cpIsSpace(line[i])) word += line[i++];
        }
        out.push_back(std::move(word));
    }
    return out;
}

// Thrown by command parsing and by name lookup; the constructor and Resolve catch it, and its
// message becomes the policy's error, which Import reports instead of emitting the rule.
struct PolicyError {
    std::string message;
};

// One entry per policy command, policy table row or failed policy line; its index in mPolicies is
// also its index in mRules. The address and service lists hold names, which are looked up only in
// Resolve.
struct Policy {
    // One-based line number, as passed to the importer.
    uint32_t line = 0;
    // Views the input line, so the lines given to the reader must outlive it.
    std::string_view text;
    // Zone names as written; lookups lowercase them through ZoneKey, while Lists and Import use
    // them unchanged.
    std::string from, to;
    std::vector<std::string> sources, targets, services;
    uint32_t action = kActionPermit;
    bool log = false;
    bool disabled = false;
    std::string name;
    // Features the rule cannot express; Resolve copies them into the rule.
    std::vector<std::string> unheld;
    // Non-empty means Import reports a failure for this policy and emits no rule.
    std::string error;
};

// Zone names are matched without regard to case; object names are matched exactly.
std::string ZoneKey(std::string_view zone)
{
    return Lower(zone);
}

class ScreenOsReader {
public:
    explicit ScreenOsReader(std::span<const std::string_view> lines);

    // One list per distinct from:to pair, in the order each pair's first policy appears; the pair
    // text is also the name Import matches.
    std::vector<ConfigList> Lists() const
    {
        std::vector<ConfigList> out;
        std::set<std::string> seen;
        for (const Policy& p : mPolicies) {
            if (p.from.empty() && p.to.empty()) continue;   // no zone pair to list it under
            const std::string name = p.from + ":" + p.to;
            if (seen.insert(name).second) out.push_back({name, "screenos policies", ConfigDialect::ScreenOs, p.from, p.to});
        }
        return out;
    }

    bool Import(std::string_view name, Importer& importer);

private:
    std::vector<Block> AddressMembers(const std::string& zone, const std::string& name, int depth);
    std::vector<Service> ServiceMembers(const std::string& name, int depth);
    void Resolve(Policy& p);
    void AddTablePolicy(const ScreenOsTables::PolicyRow& row, std::string_view text);
    // A name the policy table cut to its column's width, completed from the other tables.
    std::string Completed(const std::string& name, const std::string& zone) const;

    // Objects as they stand when a policy is read.
    std::map<std::string, std::vector<Block>> mAddresses;          // zone|name
    // Keys are the lowercased zone, a bar and the group name. Members stay names and are looked up
    // each time a policy is resolved.
    std::map<std::string, std::vector<std::string>> mAddressGroups; // zone|name -> members
    // Keyed by the service name exactly as written. An empty entry makes any policy that uses the
    // name fail.
    std::map<std::string, std::vector<Service>> mServices;
    std::map<std::string, std::vector<std::string>> mServiceGroups;
    std::map<std::string, std::string> mServiceUnheld;   // what a service table row could not show
    // Services have no zone, so their key starts with a bare bar; Completed searches it with an
    // empty zone.
    std::set<std::string> mTableNames;   // zone|name of table addresses, and |name of table services
    std::vector<Policy> mPolicies;
    std::map<std::string, std::vector<size_t>> mPoliciesById;   // lookups stay cheap in long configurations
    // Kept the same length as mPolicies, with an empty rule for policies that failed.
    std::vector<Rule> mRules;   // one per policy, resolved when the policy is complete
};

// Built-in service names, matched without regard to case. User services and groups are looked up
// first, so a user definition shadows these. Returns nullopt for unknown names.
std::optional<std::vector<Service>> Predefined(const std::string& name)
{
    auto tcp = [](uint32_t port) {
        Service s;
        s.protocol = kProtoTCP;
        s.target = {{port, port}};
        return s;
    };
    auto udp = [](uint32_t port) {
        Service s;
        s.protocol = kProtoUDP;
        s.target = {{port, port}};
        return s;
    };
    auto icmp = [](uint16_t type) {
        Service s;
        s.protocol = kProtoICMP;
        s.icmpType = type;
        return s;
    };
    const std::string key = Lower(name);
    // "any" is a single default-constructed Service.
    if (key == "any") return std::vector<Service>{Service{}};
    static const std::map<std::string, uint32_t> kTcp = {
        {"http", 80}, {"https", 443}, {"ssh", 22},  {"telnet", 23}, {"ftp", 21},   {"smtp", 25},  {"mail", 25},
        {"pop3", 110}, {"imap", 143}, {"ldap", 389}, {"bgp", 179},  {"nntp", 119}, {"ms-sql", 1433}, {"rdp", 3389}};
    static const std::map<std::string, uint32_t> kUdp = {{"ntp", 123}, {"snmp", 161}, {"syslog", 514}, {"tftp", 69},
                                                          {"ike", 500}, {"dhcp-relay", 67}, {"radius", 1812}};
    if (auto it = kTcp.find(key); it != kTcp.end()) return std::vector<Service>{tcp(it->second)};
    if (auto it = kUdp.find(key); it != kUdp.end()) return std::vector<Service>{udp(it->second)};
    // DNS gives two entries, one for TCP and one for UDP, both on port 53.
    if (key == "dns") return std::vector<Service>{tcp(53), udp(53)};
    if (key == "ping") return std::vector<Service>{icmp(8)};
    if (key == "icmp-any") return std::vector<Service>{icmp(kICMPSplat)};
    if (key == "gre") {
        Service s;
        s.protocol = 47;
        return std::vector<Service>{s};
    }
    return std::nullopt;
}

// "a-b" of a service line.
PortRange ServicePorts(const std::string& text)
{
    // Without a dash, substr(0, npos) takes the whole text and both ends are equal: "80" gives
    // 80-80. "90-80" or a value above CP_MAX_PORT throws.
    const size_t dash = text.find('-');
    const auto a = Decimal(std::string_view(text).substr(0, dash), CP_MAX_PORT);
    const auto b = dash == std::string::npos ? a : Decimal(std::string_view(text).substr(dash + 1), CP_MAX_PORT);
    if (!a || !b || *a > *b) throw PolicyError{"Invalid port range: " + text};
    return {*a, *b};
}

ScreenOsReader::ScreenOsReader(std::span<const std::string_view> lines)
{
    // The tables come in the order the device prints them (services, addresses, policies), so their
    // objects are in place before any policy row.
    const ScreenOsTables tables = ReadScreenOsTables(lines);
    // A table row replaces any earlier entry of the same name. Its unheld note is kept apart so
    // Resolve can attach it to each policy that uses the service.
    for (const auto& row : tables.services) {
        mServices[row.name] = {row.service};
        if (!row.unheld.empty()) mServiceUnheld[row.name] = row.unheld;
        mTableNames.insert("|" + row.name);
    }
    for (const auto& row : tables.addresses) {
        const std::string key = ZoneKey(row.zone) + "|" + row.name;
        mAddresses[key] = row.blocks;
        mTableNames.insert(key);
    }
    // Keyed by the zero-based input line of each table row; that line goes to AddTablePolicy and
    // is not read as a command.
    std::map<size_t, const ScreenOsTables::PolicyRow*> tablePolicies;
    for (const auto& row : tables.policies) tablePolicies[row.line] = &row;

    Policy* open = nullptr;   // the policy a "set policy id N" line entered
    // Resolves the policy again, now including the members its block added.
    auto finish = [&](Policy& p) { Resolve(p); };
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        // A table row also ends any open policy block.
        if (const auto row = tablePolicies.find(n); row != tablePolicies.end()) {
            if (open) finish(*open);
            open = nullptr;
            AddTablePolicy(*row->second, line);
            continue;
        }
        const std::vector<std::string> w = QuotedWords(line);
        if (w.empty()) continue;
        if (open) {
            if (w[0] == "exit") {
                finish(*open);
                open = nullptr;
                continue;
            }
            // Adds one more address or service name to the open policy's lists.
            if (w[0] == "set" && w.size() >= 3 && (w[1] == "src-address" || w[1] == "dst-address" || w[1] == "service")) {
                (w[1] == "src-address" ? open->sources : w[1] == "dst-address" ? open->targets : open->services).push_back(w[2]);
                continue;
            }
            // "count" is accepted with no effect; "log" turns logging on.
            if (w[0] == "set" && w.size() >= 2 && (w[1] == "log" || w[1] == "count")) {
                open->log |= w[1] == "log";
                continue;
            }
            // Any other subcommand in the block is recorded as unheld under its second word, for
            // example "schedule" for "set schedule x".
            if (w[0] == "set" && w.size() >= 2 && w[1] != "policy") {
                open->unheld.push_back(w[1]);
                continue;
            }
            // Any other line closes the block and is then read as an ordinary command below, so a
            // "set policy" line here both ends one block and starts the next policy.
            finish(*open);
            open = nullptr;
        }
        if (w[0] != "set" || w.size() < 2) continue;
        try {
            if (w[1] == "address" && w.size() >= 5) {
                const std::string key = ZoneKey(w[2]) + "|" + w[3];
                const std::string& a = w[4];
                std::vector<Block> blocks;
                if (a.find('/') != std::string::npos) {
                    if (auto p = ParsePrefix(a)) blocks.push_back(*p);
                } else if (auto v4 = ParseDotted(a)) {
                    const auto mask = w.size() >= 6 ? ParseDotted(w[5]) : std::nullopt;
                    const uint32_t host = mask ? ~*mask : 0;
                    if (mask && (host & (host + 1)) == 0) blocks.push_back(IPv4Block(*v4, 32 - std::popcount(host)));
                    else if (!mask) blocks.push_back(IPv4Block(*v4, 32));
                }
                // Replaces any earlier definition. Policies already resolved keep the blocks they
                // were given.
                mAddresses[key] = blocks;   // an empty entry: a name the model cannot hold (FQDN, mask)
            } else if (w[1] == "service" && w.size() >= 5) {
                // For example, "set service web protocol tcp dst-port 8080-8080", with "+" lines
                // adding further entries. A command-line definition drops any note from the
                // service table.
                std::vector<Service>& def = mServices[w[2]];
                mServiceUnheld.erase(w[2]);
                // "protocol" starts the definition over; "+" appends one more entry to it.
                if (w[3] == "protocol") def.clear();
                else if (w[3] != "+") continue;
                Service s;
                const std::string& proto = w[4];
                if (proto == "icmp" || proto == "1") s.protocol = kProtoICMP;
                else if (auto v = ProtocolValue(proto)) s.protocol = *v;
                else throw PolicyError{"Invalid protocol: " + proto};
                // The remaining words are read as keyword-value pairs. Ports apply only to TCP and
                // UDP, type and code only to ICMP. A type or code above 255, or one that cannot be
                // read, is ignored, as is any unknown keyword.
                for (size_t i = 5; i + 1 < w.size(); i += 2) {
                    if (w[i] == "src-port" && (s.protocol == kProtoTCP || s.protocol == kProtoUDP)) s.source = {ServicePorts(w[i + 1])};
                    else if (w[i] == "dst-port" && (s.protocol == kProtoTCP || s.protocol == kProtoUDP)) s.target = {ServicePorts(w[i + 1])};
                    else if (w[i] == "type" && s.protocol == kProtoICMP) {
                        if (auto t = Decimal(w[i + 1], 255)) s.icmpType = uint16_t(*t);
                    } else if (w[i] == "code" && s.protocol == kProtoICMP) {
                        if (auto c = Decimal(w[i + 1], 255)) s.icmpCode = uint16_t(*c);
                    }
                }
                def.push_back(s);
            } else if (w[1] == "group" && w.size() >= 4 && w[2] == "address" && w.size() >= 5) {
                auto& members = mAddressGroups[ZoneKey(w[3]) + "|" + w[4]];
                if (w.size() >= 7 && w[5] == "add") members.push_back(w[6]);
            } else if (w[1] == "group" && w.size() >= 4 && w[2] == "service") {
                auto& members = mServiceGroups[w[3]];
                if (w.size() >= 6 && w[4] == "add") members.push_back(w[5]);
            } else if (w[1] == "policy") {
                // set policy [id N] [name X] from Z1 to Z2 SRC DST SVC ACTION [options]
                size_t i = 2;
                std::string id;
                if (i + 1 < w.size() && w[i] == "id") {
                    id = w[i + 1];
                    i += 2;
                }
                // The policy name is skipped; the id is what the policy is known by.
                if (i + 1 < w.size() && w[i] == "name") i += 2;
                if (i < w.size() && w[i] == "top") ++i;
                const auto known = mPoliciesById.find(id);
                if (i >= w.size()) {
                    // "set policy id N": the lines after it belong to that policy (the last one of
                    // that id); its rule is read again when the block ends.
                    if (known != mPoliciesById.end()) open = &mPolicies[known->second.back()];
                    continue;
                }
                if (w[i] == "disable" || w[i] == "move" || w[i] == "application") {
                    // Every policy with that id is disabled; "move" and "application" lines change
                    // nothing.
                    if (w[i] == "disable" && known != mPoliciesById.end())
                        for (size_t index : known->second) mPolicies[index].disabled = true;
                    continue;
                }
                Policy p;
                p.line = uint32_t(n + 1);
                p.text = line;
                p.name = id;
                // For example, "set policy id 1 from Trust to Untrust any any HTTP permit": i is 4
                // at "from", the zones are words 5 and 7, the members are words 8 to 10, and the
                // action is at 11. The check i + 7 < size guarantees that the action word exists.
                if (w[i] != "from" || i + 7 >= w.size() || w[i + 2] != "to") throw PolicyError{"Cannot read policy"};
                p.from = w[i + 1];
                p.to = w[i + 3];
                p.sources.push_back(w[i + 4]);
                p.targets.push_back(w[i + 5]);
                p.services.push_back(w[i + 6]);
                size_t k = i + 7;
                if (w[k] == "nat") {
                    p.unheld.push_back("nat");
                    while (k < w.size() && w[k] != "permit" && w[k] != "deny" && w[k] != "reject" && w[k] != "tunnel") ++k;
                }
                if (k >= w.size()) throw PolicyError{"Missing policy action"};
                if (w[k] == "permit") p.action = kActionPermit;
                else if (w[k] == "deny" || w[k] == "reject") p.action = kActionDeny;
                else p.unheld.push_back(w[k]);
                for (++k; k < w.size(); ++k) {
                    if (w[k] == "log") p.log = true;
                    else if (w[k] == "count" || w[k] == "traffic" || w[k] == "alert") continue;
                    else if (w[k] == "schedule") p.unheld.push_back("schedule " + (k + 1 < w.size() ? w[++k] : ""));
                    else if (w[k] == "auth" || w[k] == "webauth" || w[k] == "url-filter" || w[k] == "av") p.unheld.push_back(w[k]);
                }
                // The index is taken before the push, so it is the new policy's position.
                if (!id.empty()) mPoliciesById[id].push_back(mPolicies.size());
                mPolicies.push_back(std::move(p));
                // Resolved at once, against the objects as they stand at this line.
                Resolve(mPolicies.back());
            }
        } catch (const PolicyError& e) {
            if (w[1] == "service" && w.size() >= 3) mServices[w[2]].clear();   // refused when used
            // Only policy lines keep a record of their failure; a failed address or service
            // command leaves none.
            Policy p;
            p.line = uint32_t(n + 1);
            p.text = line;
            p.error = e.message;
            if (w[1] == "policy") {
                // Keep it in the order of its zone pair if it names one.
                for (size_t i = 2; i + 3 < w.size(); ++i)
                    if (w[i] == "from" && w[i + 2] == "to") {
                        p.from = w[i + 1];
                        p.to = w[i + 3];
                    }
                mPolicies.push_back(std::move(p));
                // An empty rule keeps mRules aligned with mPolicies.
                mRules.emplace_back();
            }
        }
    }
    // The end of input closes a block that is still open.
    if (open) finish(*open);
}

// The any names match in every zone and without regard to case. A name defined both as an address
// and as a group resolves as the address.
std::vector<Block> ScreenOsReader::AddressMembers(const std::string& zone, const std::string& name, int depth)
{
    if (Lower(name) == "any" || Lower(name) == "any-ipv4") return {IPv4Block(0, 0)};
    if (Lower(name) == "any-ipv6") return AnyIPv6Blocks();
    // A group that contains itself fails here after 17 levels instead of recursing forever.
    if (depth > 16) throw PolicyError{"Address groups nested too deep: " + name};
    const std::string key = ZoneKey(zone) + "|" + name;
    if (auto it = mAddresses.find(key); it != mAddresses.end()) {
        if (it->second.empty()) throw PolicyError{"Cannot hold address " + name + " (not a network)"};
        return it->second;
    }
    if (auto it = mAddressGroups.find(key); it != mAddressGroups.end()) {
        std::vector<Block> out;
        for (const std::string& m : it->second) {
            const auto more = AddressMembers(zone, m, depth + 1);
            out.insert(out.end(), more.begin(), more.end());
            // The size is checked after each member, so a large group fails as soon as it passes
            // kMaxEntriesPerRule.
            if (out.size() > kMaxEntriesPerRule) throw PolicyError{"Address group too large: " + name};
        }
        return out;
    }
    throw PolicyError{"Unknown address " + name + " in zone " + zone};
}

std::vector<Service> ScreenOsReader::ServiceMembers(const std::string& name, int depth)
{
    if (depth > 16) throw PolicyError{"Service groups nested too deep: " + name};
    // User services are found first, then service groups, then built-in names.
    if (auto it = mServices.find(name); it != mServices.end()) {
        if (it->second.empty()) throw PolicyError{"Cannot read service " + name};
        return it->second;
    }
    if (auto it = mServiceGroups.find(name); it != mServiceGroups.end()) {
        std::vector<Service> out;
        for (const std::string& m : it->second) {
            const auto more = ServiceMembers(m, depth + 1);
            out.insert(out.end(), more.begin(), more.end());
            if (out.size() > kMaxEntriesPerRule) throw PolicyError{"Service group too large: " + name};
        }
        return out;
    }
    if (auto p = Predefined(name)) return *p;
    throw PolicyError{"Unknown service " + name};
}

// Example: with table names "trust|webserver-01" and "trust|db", the name "webserv" in zone
// "trust" becomes "webserver-01". An exact match, no match, or two or more matches leave the name
// unchanged.
std::string ScreenOsReader::Completed(const std::string& name, const std::string& zone) const
{
    // Names the device defines itself are never cut.
    const std::string lower = Lower(name);
    // Services, which have an empty zone, keep any built-in name; addresses keep only the any
    // forms.
    if (zone.empty() ? Predefined(name).has_value() : lower == "any" || lower == "any-ipv4" || lower == "any-ipv6")
        return name;
    const std::string key = zone + "|" + name;
    // Every key that starts with the prefix sorts at or after it and next to the others, so the
    // first one found and its successor show whether the match is unique.
    auto it = mTableNames.lower_bound(key);
    if (it == mTableNames.end() || *it == key || !it->starts_with(key)) return name;
    const auto next = std::next(it);
    if (next != mTableNames.end() && next->starts_with(key)) return name;   // more than one: left for the lookup to refuse
    return it->substr(zone.size() + 1);
}

void ScreenOsReader::AddTablePolicy(const ScreenOsTables::PolicyRow& row, std::string_view text)
{
    Policy p;
    // Table rows carry zero-based lines, as the constructor's map does.
    p.line = row.line + 1;
    p.text = text;
    p.name = row.id;
    p.from = row.from;
    p.to = row.to;
    p.disabled = row.disabled;
    p.log = row.log;
    p.unheld = row.unheld;
    // The completion keys are lowercased zones, because mTableNames stores them that way.
    for (const std::string& s : row.sources) p.sources.push_back(Completed(s, ZoneKey(row.from)));
    for (const std::string& t : row.targets) p.targets.push_back(Completed(t, ZoneKey(row.to)));
    for (const std::string& s : row.services) p.services.push_back(Completed(s, ""));
    if (row.action == "permit") p.action = kActionPermit;
    else if (row.action == "deny" || row.action == "reject") p.action = kActionDeny;
    else p.unheld.push_back(row.action);
    if (!row.id.empty()) mPoliciesById[row.id].push_back(mPolicies.size());
    mPolicies.push_back(std::move(p));
    if (!row.error.empty()) {
        mPolicies.back().error = row.error;
        // A row the table reader could not read keeps an empty rule so the indices stay aligned.
        mRules.resize(mPolicies.size());
        return;
    }
    Resolve(mPolicies.back());
}

void ScreenOsReader::Resolve(Policy& p)
{
    // p must be an element of mPolicies; its position is also its place in mRules.
    const size_t index = size_t(&p - mPolicies.data());
    if (mRules.size() <= index) mRules.resize(index + 1);
    Rule rule;
    rule.action = p.action;
    rule.log = p.log;
    rule.unheld = p.unheld;
    if (!p.name.empty()) rule.note = NoteText("policy " + p.name);
    rule.sources.clear();
    rule.targets.clear();
    rule.services.clear();
    try {
        // Sources are looked up in the from-zone and targets in the to-zone.
        for (const std::string& s : p.sources) {
            const auto b = AddressMembers(p.from, s, 0);
            rule.sources.insert(rule.sources.end(), b.begin(), b.end());
        }
        for (const std::string& t : p.targets) {
            const auto b = AddressMembers(p.to, t, 0);
            rule.targets.insert(rule.targets.end(), b.begin(), b.end());
        }
        for (const std::string& s : p.services) {
            // Each distinct note from the service table is added only once per rule.
            if (const auto unheld = mServiceUnheld.find(s); unheld != mServiceUnheld.end() &&
                std::find(rule.unheld.begin(), rule.unheld.end(), unheld->second) == rule.unheld.end())
                rule.unheld.push_back(unheld->second);
            auto more = ServiceMembers(s, 0);
            for (Service& m : more) {
                // Handles only entries that have a code but an any type. The code is dropped,
                // which widens the entry, and the condition is recorded as unheld.
                if (m.icmpCode == kICMPSplat || m.icmpType != kICMPSplat) continue;
                // The list looks at a code only under a type: without the code the entry would
                // stand for every ICMP message.
                const std::string condition = "icmp code " + std::to_string(m.icmpCode) + " without a type";
                if (std::find(rule.unheld.begin(), rule.unheld.end(), condition) == rule.unheld.end())
                    rule.unheld.push_back(condition);
                m.icmpCode = kICMPSplat;
            }
            rule.services.insert(rule.services.end(), more.begin(), more.end());
        }
        // Clears an error left by an earlier resolution of the same policy, for example before its
        // block added members.
        p.error.clear();
    } catch (const PolicyError& e) {
        // The partly built rule is still stored below, but Import does not emit a policy with an
        // error.
        p.error = e.message;
    }
    mRules[index] = std::move(rule);
}

// Emits the pair's policies in input order. Returns true when any policy belongs to the pair, even
// if every one of them is disabled or failed.
bool ScreenOsReader::Import(std::string_view name, Importer& importer)
{
    bool found = false;
    for (size_t i = 0; i < mPolicies.size(); ++i) {
        const Policy& p = mPolicies[i];
        if (p.from + ":" + p.to != name) continue;
        found = true;
        if (p.disabled) continue;   // the device does not apply it
        if (!p.error.empty()) {
            importer.Fail(p.line, p.text, p.error + "; policy left out");
            continue;
        }
        importer.Emit(p.line, p.text, mRules[i]);
    }
    return found;
}

}  // namespace

// Reads the whole configuration just to list its zone pairs.
std::vector<ConfigList> FindScreenOsPolicies(std::span<const std::string_view> lines)
{
    return ScreenOsReader(lines).Lists();
}

// Builds a fresh reader from the lines and imports the one named zone pair through RunImport.
ImportResult ImportScreenOsPolicies(std::span<const std::string_view> lines, std::string_view name,
                                    const ImportOptions& options, ACLList& out)
{
    ScreenOsReader reader(lines);
    return RunImport(ConfigDialect::ScreenOs, options, out,
                     [&](Importer& importer) { return reader.Import(name, importer); });
}
