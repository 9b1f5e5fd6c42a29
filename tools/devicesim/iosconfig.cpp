// The IOS router's configuration-mode commands, and the replay of a saved configuration through them.

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ios.h"

namespace devicesim {

namespace {

const std::vector<std::string_view> kInterfaceTypes = {
    "Ethernet", "FastEthernet", "GigabitEthernet", "Serial",      "BRI",           "ATM",
    "Async",    "Loopback",     "Tunnel",          "Dialer",      "Vlan",          "Multilink",
    "Port-channel", "Virtual-Template", "Virtual-Access", "Group-Async",
};

// Returns true only when the name starts with one of these types and a digit follows it directly,
// so "Loopback0" and "Tunnel12.3" count as virtual, while a bare "Tunnel" or "Serial0/0/0" does
// not.
bool IsVirtualType(const std::string& name) {
    for (const char* type : {"Loopback", "Tunnel", "Dialer", "Vlan", "Multilink", "Port-channel", "Virtual-Template",
                             "Virtual-Access", "Group-Async"})
        if (name.rfind(type, 0) == 0 && name.size() > std::strlen(type) &&
            std::isdigit(static_cast<unsigned char>(name[std::strlen(type)])))
            return true;
    return false;
}

using Outcome = IosDevice::Outcome;
using Result = IosDevice::Result;

// Success is a value-initialised Result, carrying no word index and no message.
Result Done() {
    return {};
}
// The word index tells the caller which word of the line the failure points at; the message, when
// given, replaces the default error text.
Result Fail(Outcome outcome, size_t word, std::string message = {}) {
    return {outcome, word, std::move(message)};
}
// A generic error at the given word, with no message of its own.
Result Invalid(size_t word) {
    return Fail(Outcome::Error, word);
}

// Lines of the fixed part of the configuration, regenerated on every show and skipped on replay.
bool IsGeneratedLine(const std::string& line) {
    // Each entry is matched as a prefix of the line. These are the lines ConfigText writes on its
    // own from the hostname, passwords and fixed header, so replaying them would only duplicate or
    // contradict that output.
    static const std::vector<std::string> prefixes = {
        "Building configuration",      "Current configuration",
        "version ",                    "service timestamps ",
        "no service password-encryption", "service password-encryption",
        "boot-start-marker",           "boot-end-marker",
        "enable secret ",              "enable password ",
        "username ",                   "no aaa new-model",
        "ip cef",                      "no ip domain lookup",
        "no ip domain-lookup",         "end",
    };
    for (const auto& p : prefixes)
        if (line.rfind(p, 0) == 0) return true;
    return false;
}

// Opaque commands that belong at the end of the configuration.
bool IsTailCommand(const std::string& head) {
    // Matched as prefixes. GlobalCommand tests either a whole command or a first word with a space
    // added, so "line" becomes "line " and matches.
    static const std::vector<std::string> prefixes = {"control-plane", "line ",   "banner ",
                                                      "scheduler ",    "ntp ",    "snmp-server ",
                                                      "alias ",        "webvpn"};
    for (const auto& p : prefixes)
        if (head.rfind(p, 0) == 0) return true;
    return false;
}

// Takes the raw text from where word i starts, so the spacing between later words is kept exactly
// as typed and only the right end is trimmed. Gives an empty string when i is past the last word.
std::string RestOfLine(const std::string& line, const std::vector<Word>& words, size_t i) {
    if (i >= words.size()) return {};
    return TrimRight(std::string_view(line).substr(words[i].column));
}

}  // namespace

// Splits the typed name into a leading run of letters and hyphens and the rest. For example,
// "fa0/0" splits into "fa" and "0/0", the type is matched to "FastEthernet", and the result is
// "FastEthernet0/0". Any failure gives an empty string.
std::string IosDevice::CanonicalInterface(const std::string& typed) {
    size_t i = 0;
    while (i < typed.size() && (std::isalpha(static_cast<unsigned char>(typed[i])) || typed[i] == '-')) ++i;
    if (i == 0) return {};
    // A negative result means the type is unknown or ambiguous; either way no name is produced.
    int type = MatchKeyword(std::string_view(typed).substr(0, i), kInterfaceTypes);
    if (type < 0) return {};
    std::string rest = Trim(std::string_view(typed).substr(i));
    // The number part must start with a digit and may contain only digits, '/', '.' and ':'.
    // Anything else, such as a letter after the number, rejects the whole name.
    if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0]))) return {};
    for (char c : rest)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '/' && c != '.' && c != ':')
            return {};
    return std::string(kInterfaceTypes[static_cast<size_t>(type)]) + rest;
}

// Matches the exact canonical name. The returned pointer points into the vector, so it becomes
// invalid after any later insertion into or erase from config.interfaces.
IosDevice::Interface* IosDevice::FindInterface(Config& config, const std::string& name) {
    for (Interface& i : config.interfaces)
        if (i.name == name) return &i;
    return nullptr;
}

// Runs one configuration line in the mode held by context and may change that mode. Lenient is
// true during replay: unknown commands are then kept as text instead of being refused.
IosDevice::Result IosDevice::Configure(Config& config, Context& context, const std::string& line,
                                       bool lenient) {
    std::vector<Word> words = SplitWords(line);
    // Blank lines and '!' comment lines do nothing in every mode. Because words is non-empty from
    // here on, line[0] below always exists.
    if (words.empty() || words[0].text[0] == '!') return Done();
    switch (context.mode) {
        case Mode::Global: return GlobalCommand(config, context, words, line, lenient);
        case Mode::Interface: return InterfaceCommand(config, context, words, line, lenient);
        case Mode::StandardList:
        case Mode::ExtendedList: return ListCommand(config, context, words, line, lenient);
        case Mode::Text: {
            // An indented line is added as a child of the last block in the group chosen when text
            // mode began. The first line that is not indented ends text mode and is run again as a
            // global command.
            std::vector<Block>& group = context.tail ? config.tail : config.middle;
            if (!group.empty() && (line[0] == ' ' || line[0] == '\t')) {
                group.back().children.push_back(TrimRight(line));
                return Done();
            }
            context = {};
            return GlobalCommand(config, context, words, line, lenient);
        }
    }
    return Done();
}

// Handles the top-level commands. It removes an optional leading "no", matches the keyword, and
// changes c or context. In lenient mode, commands it does not model are kept verbatim as blocks.
IosDevice::Result IosDevice::GlobalCommand(Config& c, Context& context, const std::vector<Word>& words,
                                           const std::string& line, bool lenient) {
    static const std::vector<std::string_view> kGlobal = {
        "hostname", "interface", "access-list", "ip", "end", "exit", "logging", "ntp", "snmp-server",
    };
    size_t i = 0;
    bool negate = false;
    // "no" is taken as negation only when the word has exactly two letters, so a longer word that
    // begins with "no" is not treated as a negation.
    if (IsKeyword(words[0].text, "no", 2) && words[0].text.size() == 2) {
        negate = true;
        i = 1;
        if (i >= words.size()) return Fail(Outcome::Incomplete, i);
    }
    // Stores a command it does not model as a block head. "no X" removes a block whose head is
    // exactly "X". If there is no such block, "no X" itself is stored, as with "no ip http
    // server". An identical head is never added twice.
    auto opaque = [&]() -> Result {
        std::string text = JoinWords(words, 0);
        std::string positive = JoinWords(words, 1);
        std::vector<Block>& group = IsTailCommand(negate ? positive : text) ? c.tail : c.middle;
        if (negate) {
            auto found = std::find_if(group.begin(), group.end(),
                                      [&](const Block& b) { return b.head == positive; });
            if (found != group.end()) {
                group.erase(found);
                return Done();
            }
        }
        if (std::none_of(group.begin(), group.end(), [&](const Block& b) { return b.head == text; }))
            group.push_back({text, {}});
        return Done();
    };
    // From here on, i indexes the keyword: it is 0 for a plain command and 1 after "no".
    int k = MatchKeyword(words[i].text, kGlobal);
    if (k == kAmbiguous) return Fail(Outcome::Ambiguous, i);
    if (k == kNoMatch) {
        // Interactively an unknown command is refused. During replay it is kept as text, and the
        // block group is chosen by the command's first word.
        if (!lenient) return Fail(Outcome::Unknown, i);
        // Kept as text, with the indented lines that follow it.
        std::vector<Block>& group = IsTailCommand(words[0].text + " ") ? c.tail : c.middle;
        group.push_back({TrimRight(line), {}});
        // Text mode stores which group it feeds, so that the indented lines that follow attach to
        // this block.
        context = {Mode::Text, {}, &group == &c.tail};
        return Done();
    }
    switch (k) {
        case 0: {  // hostname
            if (negate) {
                // "no hostname" restores the factory hostname and ignores any further words.
                c.hostname = FactoryHostname();
                return Done();
            }
            // Exactly one argument is allowed; a second word is an error that points at that word.
            if (i + 1 >= words.size()) return Fail(Outcome::Incomplete, i + 1);
            if (i + 2 < words.size()) return Invalid(i + 2);
            c.hostname = words[i + 1].text;
            return Done();
        }
        case 1: {  // interface
            if (i + 1 >= words.size()) return Fail(Outcome::Incomplete, i + 1);
            // "FastEthernet0/0", "fa 0/0"; a subinterface may be followed by its kind ("point-to-point").
            std::string typed = words[i + 1].text;
            size_t next = i + 2;
            // When the type and the number are typed as separate words, they are joined: "fa" plus
            // "0/0" becomes "fa0/0".
            if (typed.find_first_of("0123456789") == std::string::npos && next < words.size()) typed += words[next++].text;
            // Any word after the name is refused, with one exception: a subinterface (a name with
            // '.') may be followed by exactly one word, "point-to-point" or "multipoint". That
            // word is accepted but not stored.
            if (next < words.size() &&
                !(typed.find('.') != std::string::npos && next + 1 == words.size() &&
                  (IEquals(words[next].text, "point-to-point") || IEquals(words[next].text, "multipoint"))))
                return Invalid(next);
            std::string name = CanonicalInterface(typed);
            if (name.empty()) return Invalid(i + 1);
            Interface* existing = FindInterface(c, name);
            size_t dot = name.find('.');
            // A configuration being read defines the router's interfaces; typed commands cannot add
            // hardware.
            bool creatable = IsVirtualType(name) || lenient ||
                             (dot != std::string::npos && FindInterface(c, name.substr(0, dot)));
            if (negate) {
                if (!existing || !creatable) return Invalid(i + 1);
                // The element index is recovered from the pointer, because erase needs an
                // iterator.
                c.interfaces.erase(c.interfaces.begin() + (existing - c.interfaces.data()));
                return Done();
            }
            if (!existing) {
                if (!creatable) return Invalid(i + 1);
                Interface fresh;
                fresh.name = name;
                // Only hardware-style names count as physical; Replay uses this flag to decide
                // whether the saved configuration replaces the simulator's hardware.
                fresh.physical = !IsVirtualType(name) && dot == std::string::npos;
                c.interfaces.push_back(fresh);
            }
            // Interface mode stores the canonical name, not a pointer, so InterfaceCommand looks
            // the interface up again on each line.
            context = {Mode::Interface, name};
            return Done();
        }
        case 2: {  // access-list
            if (i + 1 >= words.size()) return Fail(Outcome::Incomplete, i + 1);
            const std::string& name = words[i + 1].text;
            // Numbered lines choose the list kind from the number alone; a number in neither range
            // is refused.
            bool standard = IsIosStandardNumber(name);
            if (!standard && !IsIosExtendedNumber(name)) return Invalid(i + 1);
            auto existing = std::find_if(c.lists.begin(), c.lists.end(),
                                         [&](const AccessList& l) { return l.name == name; });
            if (negate) {
                // "no access-list N" deletes the whole list, whatever follows the number, and is
                // not an error when the list does not exist.
                if (existing != c.lists.end()) c.lists.erase(existing);
                return Done();
            }
            if (i + 2 >= words.size()) return Fail(Outcome::Incomplete, i + 2);
            Ace ace;
            static const std::vector<std::string_view> kActions = {"permit", "deny", "remark"};
            int action = MatchKeyword(words[i + 2].text, kActions);
            if (action < 0) return Invalid(i + 2);
            if (action == 2) {
                ace.remark = true;
                // A remark takes the rest of the line, cut to 100 characters, and gets no sequence
                // number.
                ace.text = RestOfLine(line, words, i + 3).substr(0, 100);
                if (ace.text.empty()) return Fail(Outcome::Incomplete, i + 3);
            } else {
                ace.permit = action == 0;
                ParseError error;
                bool ok = standard ? ParseStandardAce(words, i + 3, ace, error)
                                   : ParseExtendedAce(Dialect::Ios, words, i + 3, ace, error);
                // An error word past the last word means the line stopped too early, so the result
                // is Incomplete instead of Error.
                if (!ok)
                    return Fail(error.word >= words.size() ? Outcome::Incomplete : Outcome::Error,
                                error.word);
            }
            if (existing == c.lists.end()) {
                AccessList fresh;
                fresh.name = name;
                fresh.standard = standard;
                c.lists.push_back(fresh);
                // The iterator is taken again after push_back, because the old one may no longer
                // be valid.
                existing = c.lists.end() - 1;
            }
            // NextSequence is asked only after the list exists, so the first entry of a new list
            // gets the list's starting number.
            if (!ace.remark) ace.sequence = existing->NextSequence();
            existing->entries.push_back(ace);
            return Done();
        }
        case 3: {  // ip ...
            static const std::vector<std::string_view> kIp = {
                "access-list", "route", "domain-name", "name-server", "http", "forward-protocol",
                "cef", "domain", "domain-lookup",
            };
            if (i + 1 >= words.size()) return Fail(Outcome::Incomplete, i + 1);
            int sub = MatchKeyword(words[i + 1].text, kIp);
            if (sub == kAmbiguous) return Fail(Outcome::Ambiguous, i + 1);
            if (sub < 0) {
                if (lenient) return opaque();
                return Invalid(i + 1);
            }
            // Indexes 6 to 8 are "cef", "domain" and "domain-lookup". ConfigText always prints
            // these lines itself, so they are accepted and dropped.
            if (sub >= 6) return Done();  // part of the fixed configuration
            // Indexes 1 to 5 (route, domain-name, name-server, http, forward-protocol) are stored
            // as opaque blocks.
            if (sub != 0) return opaque();
            static const std::vector<std::string_view> kKinds = {"extended", "standard"};
            if (i + 2 >= words.size()) return Fail(Outcome::Incomplete, i + 2);
            int kind = MatchKeyword(words[i + 2].text, kKinds);
            if (kind < 0) return Invalid(i + 2);
            if (i + 3 >= words.size()) return Fail(Outcome::Incomplete, i + 3);
            // "ip access-list KIND NAME" takes exactly one name; any further word is refused.
            if (i + 4 < words.size()) return Invalid(i + 4);
            const std::string& name = words[i + 3].text;
            bool standard = kind == 1;
            // A numeric name must lie in the number range of the chosen kind; non-numeric names
            // are accepted for both kinds.
            if (IsNumber(name) && (standard ? !IsIosStandardNumber(name) : !IsIosExtendedNumber(name)))
                return Fail(Outcome::Error, i + 3, "% Invalid access list name.");
            auto existing = std::find_if(c.lists.begin(), c.lists.end(),
                                         [&](const AccessList& l) { return l.name == name; });
            if (negate) {
                // Negation deletes the list only if its kind matches the one typed; otherwise it
                // silently does nothing.
                if (existing != c.lists.end() && existing->standard == standard) c.lists.erase(existing);
                return Done();
            }
            if (existing != c.lists.end() && existing->standard != standard)
                return Fail(Outcome::Error, i + 3,
                            std::string("% A named ") + (existing->standard ? "standard" : "extended") +
                                " IP access list with this name already exists");
            if (existing == c.lists.end()) {
                AccessList fresh;
                fresh.name = name;
                fresh.standard = standard;
                c.lists.push_back(fresh);
            }
            // List mode keeps the name; ListCommand finds the list again by that name for each
            // entry line.
            context = {standard ? Mode::StandardList : Mode::ExtendedList, name};
            return Done();
        }
        case 4:  // end
        case 5:  // exit
            // "end" and "exit" report Leave at word 0 and leave the context as it is. "no end" and
            // "no exit" are errors.
            if (negate) return Invalid(0);
            return Fail(Outcome::Leave, 0);
        default:  // logging, ntp, snmp-server
            return opaque();
    }
}

// Handles the commands under "interface". The full keyword list is matched, but only a few
// commands are modelled as fields; the rest are stored as free text lines in itf->extra.
IosDevice::Result IosDevice::InterfaceCommand(Config& c, Context& context,
                                              const std::vector<Word>& words, const std::string& line,
                                              bool lenient) {
    Interface* itf = FindInterface(c, context.target);
    // The interface may have been removed, for example by "no interface" on an earlier line. The
    // line then runs as a global command.
    if (!itf) {
        context = {};
        return GlobalCommand(c, context, words, line, lenient);
    }
    static const std::vector<std::string_view> kInterface = {
        "description", "ip",      "shutdown",      "duplex",     "speed",         "clock",
        "bandwidth",   "encapsulation", "rate-limit", "load-interval", "keepalive", "mtu",
        "exit",        "end",
    };
    size_t i = 0;
    bool negate = false;
    // Negation is recognised only for these three spellings.
    if (words[0].text == "no" || words[0].text == "No" || words[0].text == "NO") {
        negate = true;
        i = 1;
        if (i >= words.size()) return Fail(Outcome::Incomplete, i);
    }
    // Stores a command as a line of itf->extra, without any leading "no". With replaceSameWord,
    // there is one line per first word: "speed 100" overwrites "speed auto", and "no speed"
    // removes every line starting with "speed". Without it, lines are matched as whole text, so
    // "no ip nat inside" removes only that exact line.
    auto keepExtra = [&](bool replaceSameWord) -> Result {
        std::string text = JoinWords(words, i);
        std::string first = words[i].text;
        auto& extra = itf->extra;
        if (negate) {
            extra.erase(std::remove_if(extra.begin(), extra.end(),
                                       [&](const std::string& e) {
                                           return replaceSameWord ? e.rfind(first + " ", 0) == 0 || e == first
                                                                  : e == text;
                                       }),
                        extra.end());
            return Done();
        }
        if (replaceSameWord) {
            for (std::string& e : extra) {
                if (e.rfind(first + " ", 0) == 0 || e == first) {
                    e = text;
                    return Done();
                }
            }
        }
        if (std::find(extra.begin(), extra.end(), text) == extra.end()) extra.push_back(text);
        return Done();
    };
    int k = MatchKeyword(words[i].text, kInterface);
    if (k == kAmbiguous) return Fail(Outcome::Ambiguous, i);
    if (k == kNoMatch) {
        if (lenient) {
            // In lenient mode an unknown command is kept whole, including a leading "no", and is
            // added even if the same line already exists.
            itf->extra.push_back(JoinWords(words, 0));
            return Done();
        }
        return Fail(Outcome::Unknown, i);
    }
    switch (k) {
        case 0:  // description
            if (negate) {
                itf->description.clear();
                return Done();
            }
            if (i + 1 >= words.size()) return Fail(Outcome::Incomplete, i + 1);
            // The description is the raw rest of the line, cut to 240 characters.
            itf->description = RestOfLine(line, words, i + 1).substr(0, 240);
            return Done();
        case 1: {  // ip ...
            static const std::vector<std::string_view> kIp = {
                "address", "access-group", "nat", "helper-address", "redirects", "unreachables",
                "proxy-arp", "directed-broadcast", "route-cache", "ospf", "mtu", "tcp", "virtual-reassembly",
            };
            if (i + 1 >= words.size()) return Fail(Outcome::Incomplete, i + 1);
            int sub = MatchKeyword(words[i + 1].text, kIp);
            if (sub == kAmbiguous) return Fail(Outcome::Ambiguous, i + 1);
            if (sub < 0) {
                if (lenient) return keepExtra(false);
                return Invalid(i + 1);
            }
            if (sub == 0) {  // address
                if (negate) {
                    // A zero mask means "no address"; ConfigText prints "no ip address" and
                    // InterfaceBriefText prints "unassigned" for it.
                    itf->address = itf->mask = 0;
                    return Done();
                }
                // The Incomplete index is the word count, meaning the line ended before the
                // address and mask were both given.
                if (i + 3 >= words.size()) return Fail(Outcome::Incomplete, words.size());
                uint32_t a = 0, m = 0;
                if (!ParseIPv4(words[i + 2].text, a)) return Invalid(i + 2);
                if (!ParseIPv4(words[i + 3].text, m)) return Invalid(i + 3);
                // The mask is refused when its prefix length, as computed by PrefixOfNetmask, is
                // below 1. The message shows that computed length.
                if (PrefixOfNetmask(m) < 1)
                    return Fail(Outcome::Error, i + 3, "Bad mask /" + std::to_string(PrefixOfNetmask(m)) +
                                                           " for address " + words[i + 2].text);
                itf->address = a;
                itf->mask = m;
                return Done();
            }
            if (sub == 1) {  // access-group NAME in|out
                // The direction is read from the last word. For example, in "ip access-group 101
                // in", i is 0 and last is 3, which equals i + 3. After "no", i is 1, so "no ip
                // access-group in" gives last = i + 2 and still clears the inbound list.
                size_t last = words.size() - 1;
                if (last < i + 2 && !negate) return Fail(Outcome::Incomplete, words.size());
                bool in = IsKeyword(words[last].text, "in", 2);
                bool out = IsKeyword(words[last].text, "out", 1);
                if (!in && !out) {
                    if (last == i + 2 && !negate) return Fail(Outcome::Incomplete, words.size());
                    return Invalid(last);
                }
                if (negate) {
                    // Negation allows the list name to be left out, and ignores it when given;
                    // only the direction decides which list is cleared.
                    if (last > i + 3) return Invalid(i + 3);
                    (in ? itf->accessIn : itf->accessOut).clear();
                    return Done();
                }
                // A positive command needs exactly a name and a direction: too few words gives
                // Incomplete, extra words gives Invalid.
                if (last != i + 3) return last < i + 3 ? Fail(Outcome::Incomplete, last) : Invalid(i + 3);
                (in ? itf->accessIn : itf->accessOut) = words[i + 2].text;
                return Done();
            }
            // Other "ip" subcommands, such as "ip nat inside", are kept as exact text lines.
            return keepExtra(false);
        }
        case 2:  // shutdown
            itf->shutdown = !negate;
            return Done();
        // Exact-text storage lets several different rate-limit lines exist side by side.
        case 8:  // rate-limit: several may stand side by side
            if (!negate && i + 1 >= words.size()) return Fail(Outcome::Incomplete, i + 1);
            return keepExtra(false);
        case 12:  // exit
            context = {};
            return Done();
        case 13:  // end
            context = {};
            // "end" leaves interface mode and also ends configuration mode, while "exit" above
            // only goes back to global mode.
            return Fail(Outcome::Leave, 0);
        default:
            // The remaining commands (duplex, speed, clock, bandwidth, encapsulation,
            // load-interval, keepalive, mtu) keep one line per keyword. Index 10, "keepalive", is
            // the only one allowed without an argument.
            if (!negate && i + 1 >= words.size() && k != 10) return Fail(Outcome::Incomplete, i + 1);
            return keepExtra(true);
    }
}

// Handles entry lines inside "ip access-list" mode, for the list named by context.target. Unlike
// the other modes, there is no lenient path, so during replay an unknown word is reported as a
// warning.
IosDevice::Result IosDevice::ListCommand(Config& c, Context& context, const std::vector<Word>& words,
                                         const std::string& line, bool lenient) {
    auto list = std::find_if(c.lists.begin(), c.lists.end(),
                             [&](const AccessList& l) { return l.name == context.target; });
    if (list == c.lists.end()) {
        context = {};
        return GlobalCommand(c, context, words, line, lenient);
    }
    bool standard = list->standard;
    static const std::vector<std::string_view> kList = {"permit", "deny", "remark", "exit", "end"};
    size_t i = 0;
    bool negate = false;
    if (IEquals(words[0].text, "no")) {
        negate = true;
        i = 1;
        if (i >= words.size()) return Fail(Outcome::Incomplete, i);
    }
    // A leading number is an explicit sequence number, from 1 to 2147483647; zero is refused. "no
    // 20" deletes the non-remark entry with sequence 20 and allows no further words.
    uint64_t sequence = 0;
    if (IsNumber(words[i].text)) {
        if (!ParseUnsigned(words[i].text, 2147483647, sequence) || sequence == 0) return Invalid(i);
        if (negate) {
            if (i + 1 < words.size()) return Invalid(i + 1);
            list->entries.erase(std::remove_if(list->entries.begin(), list->entries.end(),
                                               [&](const Ace& a) {
                                                   return !a.remark && a.sequence == sequence;
                                               }),
                                list->entries.end());
            return Done();
        }
        ++i;
        if (i >= words.size()) return Fail(Outcome::Incomplete, i);
    }
    int k = MatchKeyword(words[i].text, kList);
    if (k == kAmbiguous) return Fail(Outcome::Ambiguous, i);
    if (k == kNoMatch) return Fail(Outcome::Unknown, i);
    if (k == 3) {
        context = {};
        return Done();
    }
    if (k == 4) {
        context = {};
        return Fail(Outcome::Leave, 0);
    }
    Ace ace;
    if (k == 2) {
        ace.remark = true;
        ace.text = RestOfLine(line, words, i + 1).substr(0, 100);
        if (ace.text.empty()) return Fail(Outcome::Incomplete, i + 1);
    } else {
        ace.permit = k == 0;
        ParseError error;
        bool ok = standard ? ParseStandardAce(words, i + 1, ace, error)
                           : ParseExtendedAce(Dialect::Ios, words, i + 1, ace, error);
        if (!ok)
            return Fail(error.word >= words.size() ? Outcome::Incomplete : Outcome::Error, error.word);
    }
    auto& entries = list->entries;
    if (negate) {
        // Without a sequence number, "no permit ..." compares formatted text, so different
        // spellings of the same entry still match. Only the first matching entry is removed.
        std::string text = FormatAce(Dialect::Ios, ace, standard);
        auto found = std::find_if(entries.begin(), entries.end(), [&](const Ace& a) {
            return FormatAce(Dialect::Ios, a, standard) == text;
        });
        if (found != entries.end()) entries.erase(found);
        return Done();
    }
    // Remarks are added at the end without a sequence number, even when one was typed.
    if (ace.remark) {
        entries.push_back(ace);
        return Done();
    }
    if (sequence == 0) {
        ace.sequence = list->NextSequence();
        entries.push_back(ace);
        return Done();
    }
    // An explicit sequence number already used by a non-remark entry is refused.
    for (const Ace& a : entries)
        if (!a.remark && a.sequence == sequence)
            return Fail(Outcome::Error, 0, "% Duplicate sequence number");
    ace.sequence = static_cast<uint32_t>(sequence);
    // The entry goes in before the first entry with a higher sequence. With entries 10, 20 and 30,
    // "15 permit ..." lands between 10 and 20.
    auto at = std::find_if(entries.begin(), entries.end(),
                           [&](const Ace& a) { return !a.remark && a.sequence > sequence; });
    entries.insert(at, ace);
    return Done();
}

// Rebuilds a Config by running each saved line through Configure in lenient mode, collecting one
// warning per line it could not accept.
IosDevice::Config IosDevice::Replay(const std::string& text, std::vector<std::string>& warnings) {
    Config c = Hardware();
    std::vector<Interface> hardware;
    // The hardware interfaces are moved aside so that the interfaces in the saved text define the
    // router; they are put back at the end only if needed.
    hardware.swap(c.interfaces);
    Context context;
    std::vector<std::string> lines = SplitLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::string trimmed = Trim(line);
        // Because trimmed is not empty here, line[0] below always exists.
        if (trimmed.empty() || trimmed[0] == '!') continue;
        bool indented = line[0] == ' ' || line[0] == '\t';
        if (!indented) {
            // Every line that is not indented closes the previous block, so indentation alone
            // decides which lines belong to a block.
            context = {};
            if (IsGeneratedLine(trimmed)) continue;
        } else if (context.mode == Mode::Global) {
            // Indented lines under a skipped generated line would otherwise run as global
            // commands.
            continue;  // under a line the configuration regenerates
        }
        Result r = Configure(c, context, line, true);
        // Leave comes from "end" or "exit", which are valid lines in a saved configuration, so it
        // is not reported. Warning line numbers count from 1.
        if (r.outcome != Outcome::Done && r.outcome != Outcome::Leave)
            warnings.push_back("line " + std::to_string(n + 1) + " not understood: " + trimmed);
    }
    // A configuration that names physical interfaces describes the hardware; one that does not
    // keeps the simulator's own.
    if (std::none_of(c.interfaces.begin(), c.interfaces.end(), [](const Interface& i) { return i.physical; }))
        c.interfaces.insert(c.interfaces.begin(), hardware.begin(), hardware.end());
    return c;
}

}  // namespace devicesim
