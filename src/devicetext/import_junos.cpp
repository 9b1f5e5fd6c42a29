// JUNOS firewall filters, in brace and "set" forms (and the "set term" lines our own renderer
// writes under "edit firewall filter NAME"). Each term becomes the entries of its conditions.

#include <algorithm>
#include <map>
#include <set>

#include "devicetext/import_detail.h"
#include "support/cptext.h"

using namespace import_detail;

namespace {

// One configuration statement: its full path of words and the line it came from.
struct Statement {
    // For brace form, the words of every enclosing level followed by the statement's own; for set
    // form, the current edit context followed by the words after the verb, so both forms give the
    // same path.
    std::vector<std::string> words;
    // The 1-based number of the line on which the statement ended, which in brace form is the line
    // holding its ';'.
    uint32_t line = 0;
    // A view into the caller's line, so a Statement, and any Term holding its text, is only usable
    // while the lines passed in stay alive.
    std::string_view text;
};

// The quoted flag keeps a quoted "{", ";" or "[" an ordinary word rather than punctuation.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words, honouring quotes and the brace-form punctuation.
std::vector<Token> Tokens(std::string_view line, bool& inComment)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        if (inComment) {
            const size_t end = line.find("*/", i);
            if (end == std::string_view::npos) return out;
            inComment = false;
            i = end + 2;
            continue;
        }
        const char c = line[i];
        if (cpIsSpace(c)) {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
            inComment = true;
            i += 2;
        } else if (c == '{' || c == '}' || c == ';' || c == '[' || c == ']') {
            out.push_back({std::string(1, c), false});
            ++i;
        } else if (c == '"') {
            // A backslash keeps the next character literally, the closing quote is skipped, and an
            // unterminated quote takes the rest of the line.
            std::string text;
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                text += line[i++];
            }
            ++i;
            out.push_back({std::move(text), true});
        } else {
            // A bare word runs until whitespace, a punctuation character or a quote, so "term{"
            // splits into "term" and "{".
            const size_t start = i;
            while (i < line.size() && !cpIsSpace(line[i]) && line[i] != '{' && line[i] != '}' && line[i] != ';' &&
                   line[i] != '[' && line[i] != ']' && line[i] != '"')
                ++i;
            out.push_back({std::string(line.substr(start, i - start)), false});
        }
    }
    return out;
}

// Both forms as a flat list of statements; inactive ones are left out (the device ignores them).
std::vector<Statement> Statements(std::span<const std::string_view> lines, std::vector<Statement>& annotations)
{
    std::vector<Statement> out;
    std::vector<std::vector<std::string>> stack;   // brace form: the words of each open level
    // The inactive flag of each open level, kept in step with stack, so that an "inactive:" block
    // silences everything nested in it.
    std::vector<bool> inactiveStack;
    std::vector<std::string> words;
    // inList is set between "[" and "]"; each collected value in listValues becomes its own
    // statement at the following ';'.
    bool inactive = false, inComment = false, inList = false;
    std::vector<std::string> listValues;
    // The path set by "edit", put in front of every later set-form statement.
    std::vector<std::string> editContext;
    // Paths named by "deactivate"; they are applied only after all lines are read, so a
    // deactivation switches statements off whether they come before or after it.
    std::set<std::vector<std::string>> deactivated;

    // Example: with open levels firewall, filter f, term t and from, and pending words protocol
    // tcp, the path is firewall filter f term t from protocol tcp.
    auto path = [&](const std::vector<std::string>& tail) {
        std::vector<std::string> full;
        for (const auto& level : stack) full.insert(full.end(), level.begin(), level.end());
        full.insert(full.end(), tail.begin(), tail.end());
        return full;
    };
    auto anyInactive = [&] { return inactive || std::find(inactiveStack.begin(), inactiveStack.end(), true) != inactiveStack.end(); };

    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        const uint32_t number = uint32_t(n + 1);
        const std::string_view trimmed = cpTrimmed(line);
        // A set-form verb is recognised only outside a block comment and at the top of the brace
        // structure with no words pending, so the same words inside braces are read as brace-form
        // words.
        const bool setForm = !inComment && stack.empty() && words.empty() &&
                             (trimmed.starts_with("set ") || trimmed.starts_with("edit ") || trimmed == "top" ||
                              trimmed == "exit" || trimmed == "up" || trimmed.starts_with("deactivate ") ||
                              trimmed.starts_with("annotate ") || trimmed.starts_with("delete ") ||
                              trimmed.starts_with("activate ") || trimmed.starts_with("top ") ||
                              trimmed.starts_with("insert "));
        if (setForm) {
            std::vector<Token> t = Tokens(trimmed, inComment);
            // A block comment opened on a set-form line ends with that line.
            inComment = false;
            std::vector<std::string> rest;
            for (size_t k = 1; k < t.size(); ++k) rest.push_back(t[k].text);
            const std::string verb = t.empty() ? "" : t[0].text;
            // Example: after "edit firewall filter f", the line "set term t then accept" yields
            // firewall filter f term t then accept.
            std::vector<std::string> full = editContext;
            full.insert(full.end(), rest.begin(), rest.end());
            if (verb == "set") {
                out.push_back({full, number, line});
            } else if (verb == "edit") {
                editContext = full;
            } else if (verb == "top" || verb == "exit") {
                if (verb == "top" && !rest.empty()) {
                    out.push_back({rest, number, line});
                } else {
                    // Bare "top" and "exit" both return to the top level.
                    editContext.clear();
                }
            } else if (verb == "up") {
                // "up" removes a single word of the context, not a whole level: after "edit
                // firewall filter f" it leaves firewall filter.
                if (!editContext.empty()) editContext.pop_back();
            } else if (verb == "deactivate") {
                deactivated.insert(full);
            } else if (verb == "activate") {
                // Only the exact path given is switched back on; a deactivation of a shorter or
                // longer path stays in force.
                deactivated.erase(full);
            } else if (verb == "annotate") {
                // Annotations are kept apart because they attach notes to terms rather than adding
                // configuration.
                annotations.push_back({full, number, line});
            }
            continue;
        }
        for (Token& tok : Tokens(line, inComment)) {
            // Inside brackets every token, quoted or not, up to an unquoted "]" is a value.
            if (inList) {
                if (!tok.quoted && tok.text == "]")
                    inList = false;
                else
                    listValues.push_back(tok.text);
                continue;
            }
            if (!tok.quoted && tok.text == "[") {
                inList = true;
                listValues.clear();
            } else if (!tok.quoted && tok.text == "{") {
                // Opening a level saves the pending words and their inactive flag, and starts the
                // nested level empty.
                stack.push_back(words);
                inactiveStack.push_back(inactive);
                words.clear();
                inactive = false;
            } else if (!tok.quoted && tok.text == "}") {
                // An unmatched "}" leaves the stack as it is but still drops any pending words.
                if (!stack.empty()) {
                    stack.pop_back();
                    inactiveStack.pop_back();
                }
                words.clear();
                inactive = false;
            } else if (!tok.quoted && tok.text == ";") {
                if (!anyInactive()) {
                    // Example: "protocol [ tcp udp ];" under from yields ...from protocol tcp and
                    // ...from protocol udp as two statements.
                    if (!listValues.empty()) {
                        for (const std::string& v : listValues) {
                            std::vector<std::string> w = words;
                            w.push_back(v);
                            out.push_back({path(w), number, line});
                        }
                    } else if (!words.empty()) {
                        out.push_back({path(words), number, line});
                    }
                }
                listValues.clear();
                words.clear();
                inactive = false;
            } else if (!tok.quoted && words.empty() && (tok.text == "inactive:" || tok.text == "protect:")) {
                // "inactive:" or "protect:" counts only as a statement's first word; protect: is
                // just skipped, while inactive: drops this statement or, before "{", its whole
                // block.
                inactive = inactive || tok.text == "inactive:";
            } else {
                words.push_back(tok.text);
            }
        }
    }
    // "deactivate" of a path switches off every statement under it.
    if (!deactivated.empty()) {
        // Each statement's own prefixes are looked up, so that many deactivations stay cheap.
        std::erase_if(out, [&](const Statement& s) {
            // The empty prefix is checked first, so an empty deactivated path removes every
            // statement.
            std::vector<std::string> prefix;
            if (deactivated.contains(prefix)) return true;
            for (const std::string& word : s.words) {
                prefix.push_back(word);
                if (deactivated.contains(prefix)) return true;
            }
            return false;
        });
    }
    return out;
}

struct Term {
    std::string name;
    // The line of the first statement that named the term; entries and failures of the term are
    // logged against it.
    uint32_t line = 0;
    std::string_view text;
    // One entry per from statement in the order read: the condition keyword and the words after
    // it.
    std::vector<std::pair<std::string, std::vector<std::string>>> from;   // condition and its words
    // Each then statement's words after "then", starting with the action or modifier.
    std::vector<std::vector<std::string>> then;
    std::string note;
};

struct Filter {
    std::string name;
    std::string family;
    std::vector<Term> terms;
    std::map<std::string, size_t, std::less<>> termIndex;   // name -> position in terms
};

// The filter and term a statement belongs to: "firewall [family F] filter N term T REST".
struct Place {
    std::string family;
    std::string filter;
    std::string term;
    size_t rest = 0;   // index of the word after the term name
};

// Example: firewall family inet6 filter f term t from protocol tcp gives family inet6, filter f,
// term t and rest 7; without "family" the family is inet, and a bare "term t ..." gives an empty
// filter name. With needTerm false, rest points just past the filter name.
std::optional<Place> PlaceOf(const std::vector<std::string>& w, bool needTerm)
{
    size_t i = 0;
    // Under "firewall", or bare "filter"/"term" statements (documentation examples, and the
    // "set term" lines our renderer writes under "edit firewall filter NAME").
    if (i < w.size() && w[i] == "firewall") ++i;
    else if (w.empty() || (w[0] != "term" && w[0] != "filter" && w[0] != "family")) return std::nullopt;
    Place p;
    p.family = "inet";
    if (i < w.size() && w[i] == "family") {
        if (i + 1 >= w.size()) return std::nullopt;
        p.family = w[i + 1];
        i += 2;
    }
    if (i < w.size() && w[i] == "filter") {
        if (i + 1 >= w.size()) return std::nullopt;
        p.filter = w[i + 1];
        i += 2;
    } else if (w[0] != "term") {
        return std::nullopt;
    }
    if (!needTerm) {
        p.rest = i;
        return p;
    }
    // The term must follow the filter directly, so a statement such as "firewall filter f
    // interface-specific" has no term place.
    if (i + 1 >= w.size() || w[i] != "term") return std::nullopt;
    p.term = w[i + 1];
    p.rest = i + 2;
    return p;
}

class JunosReader {
public:
    explicit JunosReader(std::span<const std::string_view> lines)
    {
        std::vector<Statement> annotations;
        // Statements are read once; prefix lists and filter terms are sorted out of them, and
        // annotations are applied after all terms exist.
        const std::vector<Statement> statements = Statements(lines, annotations);
        for (const Statement& s : statements) {
            const auto& w = s.words;
            // A prefix-list entry has its prefix as the fourth word; entries are kept whole and
            // parsed only when a term uses the list.
            if (w.size() >= 4 && w[0] == "policy-options" && w[1] == "prefix-list") {
                auto& list = mPrefixLists[w[2]];
                list.push_back(s);
                continue;
            }
            if (w.size() >= 3 && w[0] == "policy-options" && w[1] == "prefix-list") {
                // A list named with no entry still exists, so a term using it resolves to no
                // addresses rather than failing as unknown.
                mPrefixLists[w[2]];
                continue;
            }
            const auto place = PlaceOf(w, false);
            if (!place || place->filter.empty()) continue;   // terms outside any filter
            // The filter is created even for statements that name no term, so a filter with only
            // such statements is still listed, with no terms.
            Filter& f = FilterFor(*place);
            const auto termPlace = PlaceOf(w, true);
            if (!termPlace) continue;
            // Terms keep the order in which they were first named, which is the order they are
            // imported in.
            Term& t = TermFor(f, termPlace->term, s);
            size_t i = termPlace->rest;
            // A bare "term t" statement still creates the term; with no from and no then it
            // imports as an accept without conditions.
            if (i >= w.size()) continue;
            // A "from" or "then" with nothing after it adds nothing to the term.
            if (w[i] == "from" && i + 1 < w.size()) {
                t.from.emplace_back(w[i + 1], std::vector<std::string>(w.begin() + long(i) + 2, w.end()));
            } else if (w[i] == "then" && i + 1 < w.size()) {
                t.then.emplace_back(w.begin() + long(i) + 1, w.end());
            }
        }
        // "annotate term T "note"" under the filter being edited names the term's note.
        for (const Statement& a : annotations) {
            const auto& w = a.words;
            const auto place = PlaceOf(w, false);
            if (!place || place->filter.empty() || w.size() < place->rest + 3) continue;
            if (w[place->rest] != "term") continue;
            // FilterFor adds the filter when nothing else named it, so an annotation alone makes a
            // filter appear in Lists with no terms.
            Filter& f = FilterFor(*place);
            // Annotations of terms that no statement named are ignored.
            if (const auto it = f.termIndex.find(w[place->rest + 1]); it != f.termIndex.end())
                f.terms[it->second].note = NoteText(w[place->rest + 2]);
        }
    }

    std::vector<ConfigList> Lists() const
    {
        std::vector<ConfigList> out;
        // One list per family and name pair, in first-seen order, labelled with the family.
        for (const Filter& f : mFilters) out.push_back({f.name, "junos " + f.family, ConfigDialect::Junos, "", ""});
        return out;
    }

    const Filter* Find(std::string_view name) const
    {
        // Matches by name alone, so when one name exists in several families the first-seen filter
        // is the one imported.
        for (const Filter& f : mFilters)
            if (f.name == name) return &f;
        return nullptr;
    }

    void ImportTerm(const Filter& filter, const Term& term, Importer& importer);

private:
    // Both by map: a configuration may hold many filters, and a filter tens of thousands of terms.
    Filter& FilterFor(const Place& p)
    {
        // Keyed by family and name, so filter f under inet and filter f under inet6 are separate
        // filters.
        const auto [it, added] = mFilterIndex.try_emplace({p.family, p.filter}, mFilters.size());
        if (added) mFilters.push_back({p.filter, p.family, {}, {}});
        return mFilters[it->second];
    }

    static Term& TermFor(Filter& f, const std::string& name, const Statement& s)
    {
        // The line and text kept for a term are those of the first statement that named it.
        const auto [it, added] = f.termIndex.try_emplace(name, f.terms.size());
        if (added) f.terms.push_back({name, s.line, s.text, {}, {}, ""});
        return f.terms[it->second];
    }

    std::vector<Block> Addresses(const std::vector<std::vector<std::string>>& values, const std::string& keyword,
                                 bool prefixLists);

    std::vector<Filter> mFilters;
    std::map<std::pair<std::string, std::string>, size_t> mFilterIndex;   // (family, name) -> position
    // Each list name maps to its entry statements in the order read.
    std::map<std::string, std::vector<Statement>> mPrefixLists;
};

// Thrown by the condition readers to abandon the whole term; ImportTerm catches it and logs the
// term as left out.
struct TermError {
    std::string message;
};

std::optional<PortRange> JunosPort(const std::string& word)
{
    // The dash is searched from the second character, and a range is read only when the part
    // before it is decimal, so a service name holding a dash goes to PortValue whole. Example:
    // "1024-2047" gives 1024 to 2047, while "2047-1024" is refused.
    const size_t dash = word.find('-', 1);
    if (dash != std::string::npos && IsDecimal(word.substr(0, dash))) {
        const auto a = PortValue(std::string_view(word).substr(0, dash));
        const auto b = PortValue(std::string_view(word).substr(dash + 1));
        if (!a || !b || *a > *b) return std::nullopt;
        return PortRange{*a, *b};
    }
    const auto p = PortValue(word);
    if (!p) return std::nullopt;
    return PortRange{*p, *p};
}

std::optional<uint16_t> JunosIcmpType(const std::string& word, bool inet6)
{
    // A decimal type up to 255 is taken as is; a name is accepted only when it fixes no code,
    // since icmp-type carries a type alone.
    if (auto v = Decimal(word, 255)) return uint16_t(*v);
    uint16_t type = kICMPSplat, code = kICMPSplat;
    if (!IcmpValue(inet6, word, type, code) || code != kICMPSplat) return std::nullopt;
    return type;
}

// The complement of a set of port ranges.
std::vector<PortRange> Complement(std::vector<PortRange> ranges)
{
    // Sorting by low lets one pass walk the gaps; next is the first port not yet covered, and
    // overlapping or nested ranges only move it forward. Example: 80 and 443 give MIN to 79, 81 to
    // 442 and 444 to MAX; an empty input gives the whole range.
    std::sort(ranges.begin(), ranges.end(), [](const PortRange& a, const PortRange& b) { return a.low < b.low; });
    std::vector<PortRange> out;
    uint32_t next = CP_MIN_PORT;
    bool done = false;
    for (const PortRange& r : ranges) {
        if (done) break;
        if (r.low > next) out.push_back({next, r.low - 1});
        // A range reaching the top port ends the walk, which also keeps high + 1 from going past
        // the top port.
        if (r.high >= CP_MAX_PORT) done = true;
        else next = std::max(next, r.high + 1);
    }
    if (!done) out.push_back({next, CP_MAX_PORT});
    return out;
}

// Addresses with "except": a packet's longest matching prefix decides, so each listed prefix
// keeps the addresses no longer listed prefix takes.
std::vector<Block> LongestMatch(const std::vector<std::pair<Block, bool>>& listed)
{
    std::vector<Block> out;
    // Each plain block loses every longer listed block it covers, plain or except; the plain ones
    // come back on their own turn. Example: 10/8, 10.1/16 except and 10.1.1/24 give 10/8 without
    // 10.1/16, plus 10.1.1/24. Blocks of equal length are not subtracted from each other, and an
    // except block under no plain block adds nothing.
    for (const auto& [block, except] : listed) {
        if (except) continue;
        std::vector<Block> inner;
        for (const auto& [other, otherExcept] : listed)
            if (other.cidr > block.cidr && Covers(block, other)) inner.push_back(other);
        const auto kept = Subtract(block, inner);
        out.insert(out.end(), kept.begin(), kept.end());
    }
    return out;
}

std::vector<Block> JunosReader::Addresses(const std::vector<std::vector<std::string>>& values, const std::string& keyword,
                                          bool prefixLists)
{
    // Pairs each block with its except mark; the except mark of a prefix list applies to all of
    // its entries.
    std::vector<std::pair<Block, bool>> listed;
    for (const auto& v : values) {
        if (v.empty()) throw TermError{"Missing value of " + keyword};
        // except is read from the second word only.
        const bool except = v.size() >= 2 && v[1] == "except";
        if (!prefixLists) {
            const auto p = ParsePrefix(v[0]);
            if (!p) throw TermError{"Invalid address: " + v[0]};
            listed.emplace_back(*p, except);
            continue;
        }
        const auto it = mPrefixLists.find(v[0]);
        if (it == mPrefixLists.end()) throw TermError{"Unknown prefix list: " + v[0]};
        for (const Statement& s : it->second) {
            if (s.words.size() < 4) continue;
            // A list built by apply-path takes its addresses from other configuration paths, which
            // are not read here, so the term is refused.
            if (s.words[3] == "apply-path") throw TermError{"Cannot hold prefix list " + v[0] + " built by apply-path"};
            const auto p = ParsePrefix(s.words[3]);
            if (!p) throw TermError{"Invalid address in prefix list " + v[0] + ": " + s.words[3]};
            listed.emplace_back(*p, except);
        }
    }
    return LongestMatch(listed);
}

void JunosReader::ImportTerm(const Filter& filter, const Term& term, Importer& importer)
{
    // Any family other than "inet6" is read as IPv4.
    const bool inet6 = filter.family == "inet6";
    // Failures and entries are logged against "term NAME" rather than a source line.
    std::string text = "term " + term.name;
    Rule rule;
    rule.note = term.note;
    // Conditions gathered by kind; every value of one kind is an alternative.
    std::map<std::string, std::vector<std::vector<std::string>>> from;
    // The map runs the kinds in keyword order, not in statement order.
    for (const auto& [keyword, words] : term.from) from[keyword].push_back(words);
    try {
        // Without an address condition an inet filter matches every IPv4 address only, while an
        // inet6 filter starts from AnyBlock, which covers both families.
        std::vector<Block> sources{inet6 ? AnyBlock() : IPv4Block(0, 0)};
        std::vector<Block> targets = sources;
        std::vector<Block> either;   // "address": source or destination
        bool haveEither = false;
        std::vector<uint8_t> protocols;
        // The single full range is the no-condition value; later steps compare against it to tell
        // whether a port condition was given.
        std::vector<PortRange> sourcePorts{PortRange{}}, targetPorts{PortRange{}}, eitherPorts;
        bool haveEitherPorts = false;
        std::vector<std::pair<uint16_t, uint16_t>> icmp;   // type, code
        std::vector<uint16_t> icmpCodes;
        bool established = false;
        // Only the first word of each value counts; further words are ignored.
        auto single = [](const std::vector<std::vector<std::string>>& values, const std::string& keyword) {
            std::vector<std::string> out;
            for (const auto& v : values) {
                if (v.empty()) throw TermError{"Missing value of " + keyword};
                out.push_back(v[0]);
            }
            return out;
        };
        auto ports = [&](const std::vector<std::vector<std::string>>& values, const std::string& keyword) {
            std::vector<PortRange> out;
            for (const std::string& v : single(values, keyword)) {
                const auto r = JunosPort(v);
                if (!r) throw TermError{"Invalid port: " + v};
                out.push_back(*r);
            }
            return out;
        };
        for (const auto& [keyword, values] : from) {
            if (keyword == "source-address") sources = Addresses(values, keyword, false);
            else if (keyword == "destination-address") targets = Addresses(values, keyword, false);
            else if (keyword == "source-prefix-list") sources = Addresses(values, keyword, true);
            else if (keyword == "destination-prefix-list") targets = Addresses(values, keyword, true);
            else if (keyword == "address" || keyword == "prefix-list") {
                either = Addresses(values, keyword, keyword == "prefix-list");
                haveEither = true;
            } else if (keyword == "protocol" || keyword == "next-header" || keyword == "payload-protocol") {
                for (const std::string& v : single(values, keyword)) {
                    // "icmp6" and "icmpv6" always mean ICMPv6, and in an inet6 filter so does
                    // "icmp".
                    std::optional<uint8_t> p = (v == "icmp6" || v == "icmpv6") ? std::optional<uint8_t>(kProtoICMPv6)
                                                                                : ProtocolValue(v);
                    if (inet6 && v == "icmp") p = kProtoICMPv6;
                    if (!p) throw TermError{"Invalid protocol: " + v};
                    protocols.push_back(*p);
                }
            } else if (keyword == "source-port") sourcePorts = ports(values, keyword);
            else if (keyword == "destination-port") targetPorts = ports(values, keyword);
            else if (keyword == "source-port-except") sourcePorts = Complement(ports(values, keyword));
            else if (keyword == "destination-port-except") targetPorts = Complement(ports(values, keyword));
            else if (keyword == "port") {
                eitherPorts = ports(values, keyword);
                haveEitherPorts = true;
            } else if (keyword == "icmp-type") {
                for (const std::string& v : single(values, keyword)) {
                    const auto t = JunosIcmpType(v, inet6);
                    if (!t) throw TermError{"Unknown ICMP type: " + v};
                    icmp.emplace_back(*t, kICMPSplat);
                }
            } else if (keyword == "icmp-code") {
                for (const std::string& v : single(values, keyword)) {
                    const auto c = Decimal(v, 255);
                    // A code given by name becomes an unheld condition rather than failing the
                    // term.
                    if (!c) {
                        rule.unheld.push_back("icmp-code " + v);
                        continue;
                    }
                    icmpCodes.push_back(uint16_t(*c));
                }
            } else if (keyword == "tcp-established") {
                established = true;
            } else {
                // An unknown condition is recorded with its keyword and the first word of its
                // first value.
                std::string condition = keyword;
                if (!values.empty() && !values[0].empty()) condition += " " + values[0][0];
                rule.unheld.push_back(condition);
            }
        }

        // The action: the first terminating one; none at all means accept.
        bool terminated = false;
        // The first accept, discard or reject decides, with reject read as deny like discard;
        // later ones are ignored, while log, syslog and count apply wherever they stand.
        for (const auto& t : term.then) {
            if (t.empty()) continue;
            const std::string& a = t[0];
            if (a == "accept" && !terminated) {
                rule.action = kActionPermit;
                terminated = true;
            } else if ((a == "discard" || a == "reject") && !terminated) {
                rule.action = kActionDeny;
                terminated = true;
            } else if (a == "log" || a == "syslog") {
                rule.log = true;
            } else if (a == "count") {
                // count names the note only when no annotation gave one, and the first count wins.
                if (rule.note.empty() && t.size() >= 2) rule.note = NoteText("count " + t[1]);
            } else if (a == "next" || a == "routing-instance" || a == "policer" || a == "three-color-policer" ||
                       a == "forwarding-class" || a == "loss-priority" || a == "port-mirror" || a == "sample" ||
                       a == "next-hop-group" || a == "dscp" || a == "traffic-class") {
                if (a == "forwarding-class" || a == "loss-priority" || a == "port-mirror" || a == "sample" ||
                    a == "dscp" || a == "traffic-class")
                    continue;   // marks the packet; what happens to it stays the same
                // Actions that send the packet elsewhere or go on to later terms cannot be held
                // and make the term unheld.
                rule.unheld.push_back("then " + a);
            }
        }
        // Example: "destination-port 53" alone yields TCP and UDP, each with target port 53;
        // adding tcp-established leaves TCP only; neither kind of condition gives any protocol.
        if (protocols.empty()) {
            // Ports or ICMP words without a protocol stand for the protocols that have them.
            if (!icmp.empty() || !icmpCodes.empty()) protocols.push_back(inet6 ? kProtoICMPv6 : kProtoICMP);
            if (haveEitherPorts || sourcePorts != std::vector<PortRange>{PortRange{}} ||
                targetPorts != std::vector<PortRange>{PortRange{}} || established) {
                protocols.push_back(kProtoTCP);
                if (!established) protocols.push_back(kProtoUDP);
            }
            if (protocols.empty()) protocols.push_back(kProtoAny);
        }
        if (!icmpCodes.empty()) {
            // Codes need a type to pair with; without one the term is unheld.
            if (icmp.empty()) {
                rule.unheld.push_back("icmp-code without icmp-type");
            } else {
                // Every type pairs with every code: types 3 and 11 with codes 0 and 1 give four
                // pairs.
                std::vector<std::pair<uint16_t, uint16_t>> both;
                for (auto [type, unused] : icmp)
                    for (uint16_t code : icmpCodes) both.emplace_back(type, code);
                icmp = both;
            }
        }
        auto services = [&](const std::vector<PortRange>& sp, const std::vector<PortRange>& tp) {
            // One service per protocol, or per ICMP type and code pair.
            std::vector<Service> out;
            for (uint8_t p : protocols) {
                Service s;
                s.protocol = p;
                // Established is set only on TCP and UDP services.
                if (p == kProtoTCP || p == kProtoUDP) {
                    s.source = sp;
                    s.target = tp;
                    s.established = established;
                } else if ((p == kProtoICMP || p == kProtoICMPv6) && !icmp.empty()) {
                    // Each type and code pair is its own service; ICMP with no type condition
                    // instead falls through to the port check below, so a port condition drops it
                    // too.
                    for (auto [type, code] : icmp) {
                        s.icmpType = type;
                        s.icmpCode = code;
                        out.push_back(s);
                    }
                    continue;
                } else if (established || sp != std::vector<PortRange>{PortRange{}} || tp != std::vector<PortRange>{PortRange{}}) {
                    continue;   // a protocol without ports never matches a port condition
                }
                out.push_back(s);
            }
            return out;
        };
        // "address" and "port" match either side: one rule per side, one after the other.
        std::vector<std::pair<std::vector<Block>, std::vector<Block>>> sides;
        if (haveEither) {
            sides.emplace_back(either, targets);
            sides.emplace_back(sources, either);
        } else {
            sides.emplace_back(sources, targets);
        }
        // A term with unheld conditions goes on only when the approximate option is set and its
        // action is deny; otherwise the rule, with its unheld list, goes to Emit once for the
        // record.
        if (!rule.unheld.empty() && (!importer.Options().approximate || rule.action != kActionDeny)) {
            importer.Emit(term.line, text, rule);   // records why the term is left out
            return;
        }
        for (const auto& [src, dst] : sides) {
            // Each side gets a copy of the rule, so clearing unheld further down affects only
            // later sides.
            Rule r = rule;
            r.sources = src;
            r.targets = dst;
            if (haveEitherPorts) {
                // "port" also matches either side: first the source ports with the "port" ranges
                // as targets, then the "port" ranges as sources with the destination ports, and
                // unheld is cleared between them. With both "address" and "port" a term emits four
                // times.
                r.services = services(sourcePorts, eitherPorts);
                importer.Emit(term.line, text, r);
                r.unheld.clear();
                r.services = services(eitherPorts, targetPorts);
            } else {
                r.services = services(sourcePorts, targetPorts);
            }
            importer.Emit(term.line, text, r);
            // Conditions are reported once per term.
            rule.unheld.clear();
        }
    } catch (const TermError& e) {
        // Every TermError comes while conditions are read, before any Emit, so a failed term adds
        // no entries.
        importer.Fail(term.line, text, e.message + "; term left out");
    }
}

}  // namespace

std::vector<ConfigList> FindJunosFilters(std::span<const std::string_view> lines)
{
    // Each call parses the whole text anew.
    return JunosReader(lines).Lists();
}

ImportResult ImportJunosFilter(std::span<const std::string_view> lines, std::string_view name,
                               const ImportOptions& options, ACLList& out)
{
    // The text is parsed before RunImport, and the lines must outlive the import because terms
    // hold views into them.
    JunosReader reader(lines);
    return RunImport(ConfigDialect::Junos, options, out, [&](Importer& importer) {
        const Filter* f = reader.Find(name);
        // An unknown name reports the list as not found, and RunImport still replaces the content
        // of out with the empty list.
        if (!f) return false;
        // Terms are imported in the order first named, each on its own, so a failing term does not
        // stop the rest.
        for (const Term& t : f->terms) reader.ImportTerm(*f, t, importer);
        return true;
    });
}
