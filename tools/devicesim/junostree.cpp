/*
 * Builds one static schema of the configuration hierarchy and implements the statement tree that
 * is checked against it. Parse turns words into a path of (schema, name) steps plus any leaf
 * values. Set, Delete, Touch and Annotate apply such a path to the node tree, and Render and
 * RenderSet print the tree back. Children are printed in schema order through Ordered, and
 * statements of one kind keep the order they were added in. Load reads either "set" lines or the
 * brace layout by making the same Parse, Set and Touch calls. Schema entries are compared by
 * address, so every node and step must point into the tree that JunosSchema::Root returns.
 */
#include "junostree.h"

#include <algorithm>
#include <cctype>

namespace devicesim {

namespace {

using S = JunosSchema;
using T = JunosSchema::Type;
using V = JunosSchema::Value;

// Builds one schema entry. The defaults give a keyword that takes any value and has no children
// and no choice group.
S Make(std::string keyword, T type, V value = V::Any, std::vector<S> children = {}, int choice = 0) {
    S s;
    s.keyword = std::move(keyword);
    s.type = type;
    s.value = value;
    s.children = std::move(children);
    s.choice = choice;
    return s;
}

S AddressList(const char* keyword) {
    return Make(keyword, T::Container, V::Any, {Make("", T::Identifier, V::Prefix)});
}

// A filter is built fresh each time this is called, because it appears both directly under
// firewall and under "firewall family NAME". The two copies are different schema objects, so nodes
// from one never match steps from the other.
S FilterSchema() {
    S from = Make("from", T::Container, V::Any,
                  {AddressList("source-address"), AddressList("destination-address"), AddressList("address"),
                   Make("protocol", T::MultiLeaf, V::Protocol), Make("source-port", T::MultiLeaf, V::Port),
                   Make("destination-port", T::MultiLeaf, V::Port), Make("port", T::MultiLeaf, V::Port),
                   Make("icmp-type", T::MultiLeaf, V::IcmpType), Make("icmp-code", T::MultiLeaf, V::Number),
                   Make("tcp-established", T::Flag), Make("tcp-initial", T::Flag), Make("is-fragment", T::Flag)});
    // accept, reject and discard share choice 1. Touch removes the other two when one of them is
    // added to a term.
    S then = Make("then", T::Container, V::Any,
                  {Make("policer", T::Leaf, V::Name), Make("count", T::Leaf, V::Name), Make("log", T::Flag),
                   Make("syslog", T::Flag), Make("accept", T::Flag, V::Any, {}, 1),
                   Make("reject", T::Flag, V::Any, {}, 1), Make("discard", T::Flag, V::Any, {}, 1)});
    // Terms are Named, so several can sit side by side. They are the one kind whose typed order is
    // kept when printing and comparing.
    S term = Make("term", T::Named, V::Name, {from, then});
    return Make("filter", T::Named, V::Name, {Make("interface-specific", T::Flag), term});
}

// The root has an empty keyword. Head, PathText and Parse never print or match it, because paths
// start below it.
S BuildRoot() {
    S system = Make("system", T::Container, V::Any,
                    {Make("host-name", T::Leaf), Make("domain-name", T::Leaf), Make("time-zone", T::Leaf),
                     Make("services", T::Container, V::Any,
                          {Make("ssh", T::Container), Make("telnet", T::Container)})});
    S family = Make("family", T::Named, V::Family,
                    {Make("address", T::Named, V::Prefix),
                     Make("filter", T::Container, V::Any,
                          {Make("input", T::Leaf, V::Name), Make("output", T::Leaf, V::Name)})});
    // A unit number must pass the Number check, which means an unsigned value up to 4294967295.
    S unit = Make("unit", T::Named, V::Number, {Make("description", T::Leaf), family});
    S interfaces = Make("interfaces", T::Container, V::Any,
                        {Make("", T::Identifier, V::Interface, {Make("description", T::Leaf), unit})});
    // The family form comes first, so in printed output "family inet { filter ... }" comes before
    // the bare filters.
    S firewall = Make("firewall", T::Container, V::Any,
                      {Make("family", T::Named, V::Family, {FilterSchema()}), FilterSchema()});
    S routing = Make("routing-options", T::Container, V::Any,
                     {Make("static", T::Container, V::Any,
                           {Make("route", T::Named, V::Prefix, {Make("next-hop", T::Leaf, V::Address)})}),
                      Make("router-id", T::Leaf, V::Address), Make("autonomous-system", T::Leaf, V::Number)});
    // The order of this list is the order in which top-level sections are printed.
    return Make("", T::Container, V::Any, {system, interfaces, firewall, routing});
}

// One row of the tables below: a name JUNOS accepts and the number it stands for.
struct Named {
    const char* name;
    int number;
};
const std::vector<Named> kProtocols = {
    {"ah", 51},   {"egp", 8},    {"esp", 50}, {"gre", 47},  {"icmp", 1},    {"icmp6", 58}, {"igmp", 2},
    {"ipip", 4},  {"ospf", 89},  {"pim", 103}, {"rsvp", 46}, {"sctp", 132}, {"tcp", 6},    {"udp", 17},
    {"vrrp", 112},
};
const std::vector<Named> kPorts = {
    {"afs", 1483},         {"bgp", 179},          {"biff", 512},        {"bootpc", 68},
    {"bootps", 67},        {"cmd", 514},          {"cvspserver", 2401}, {"dhcp", 67},
    {"domain", 53},        {"eklogin", 2105},     {"ekshell", 2106},    {"exec", 512},
    {"finger", 79},        {"ftp", 21},           {"ftp-data", 20},     {"http", 80},
    {"https", 443},        {"ident", 113},        {"imap", 143},        {"kerberos-sec", 88},
    {"klogin", 543},       {"kpasswd", 761},      {"krb-prop", 754},    {"krbupdate", 760},
    {"kshell", 544},       {"ldap", 389},         {"login", 513},       {"mobileip-agent", 434},
    {"mobilip-mn", 435},   {"msdp", 639},         {"netbios-dgm", 138}, {"netbios-ns", 137},
    {"netbios-ssn", 139},  {"nfsd", 2049},        {"nntp", 119},        {"ntalk", 518},
    {"ntp", 123},          {"pop3", 110},         {"pptp", 1723},       {"printer", 515},
    {"radacct", 1813},     {"radius", 1812},      {"rip", 520},         {"rkinit", 2108},
    {"smtp", 25},          {"snmp", 161},         {"snmptrap", 162},    {"snpp", 444},
    {"socks", 1080},       {"ssh", 22},           {"sunrpc", 111},      {"syslog", 514},
    {"tacacs", 49},        {"tacacs-ds", 65},     {"talk", 517},        {"telnet", 23},
    {"tftp", 69},          {"timed", 525},        {"who", 513},         {"xdmcp", 177},
    {"zephyr-clt", 2103},  {"zephyr-hm", 2104},   {"zephyr-srv", 2102},
};
const std::vector<Named> kIcmpTypes = {
    {"echo-reply", 0},         {"unreachable", 3},  {"source-quench", 4},  {"redirect", 5},
    {"echo-request", 8},       {"router-advertisement", 9}, {"router-solicit", 10},
    {"time-exceeded", 11},     {"parameter-problem", 12},   {"timestamp", 13},
    {"timestamp-reply", 14},   {"info-request", 15}, {"info-reply", 16},  {"mask-request", 17},
    {"mask-reply", 18},
};

// Numeric text that ParseUnsigned accepts with the given maximum wins over the table. For example,
// "22" gives 22 and "ssh" gives 22 from kPorts. An unknown name answers -1.
int Lookup(const std::vector<Named>& table, const std::string& value, uint64_t max) {
    uint64_t n = 0;
    if (ParseUnsigned(value, max, n)) return static_cast<int>(n);
    for (const Named& entry : table)
        if (value == entry.name) return entry.number;
    return -1;
}

// Text is left bare only when it is non-empty and holds none of the layout characters. Otherwise
// it is wrapped in double quotes, with backslashes and quotes escaped. For example, "my filter"
// becomes "\"my filter\"", and the empty string prints as "\"\"".
std::string Quoted(const std::string& value) {
    bool plain = !value.empty();
    for (char c : value)
        if (std::isspace(static_cast<unsigned char>(c)) || c == ';' || c == '{' || c == '}' || c == '"' ||
            c == '#' || c == '[' || c == ']')
            plain = false;
    // Load's brace reader undoes this escaping by dropping the backslash before each escaped
    // character.
    if (plain) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The words that open a statement. An identifier prints only its name, a Named entry prints its
// keyword and quoted name, and the rest print only their keyword.
std::string Head(const JunosNode& node) {
    const S& s = *node.schema;
    if (s.type == T::Identifier) return Quoted(node.name);
    if (s.type == T::Named) return s.keyword + " " + Quoted(node.name);
    return s.keyword;
}

// The child's position among the parent schema's children, found by pointer difference. This works
// only because a node's schema points into its parent schema's children vector.
size_t Rank(const S& parent, const JunosNode& child) {
    return static_cast<size_t>(child.schema - parent.children.data());
}

// stable_sort keeps the insertion order among children of one schema entry. For example, terms t2
// and t1 stay as added, while a "then" typed before "from" still prints after it.
std::vector<const JunosNode*> Ordered(const JunosNode& node) {
    std::vector<const JunosNode*> out;
    for (const JunosNode& c : node.children) out.push_back(&c);
    std::stable_sort(out.begin(), out.end(), [&](const JunosNode* a, const JunosNode* b) {
        return Rank(*node.schema, *a) < Rank(*node.schema, *b);
    });
    return out;
}

void Render(const JunosNode& node, int indent, std::string& out) {
    std::string pad(static_cast<size_t>(indent) * 4, ' ');
    if (!node.annotation.empty()) out += pad + "/* " + node.annotation + " */\n";
    const S& s = *node.schema;
    std::string head = Head(node);
    switch (s.type) {
        // A leaf with no value prints as `keyword "";` because Quoted never leaves an empty string
        // bare.
        case T::Leaf: out += pad + head + " " + Quoted(node.values.empty() ? "" : node.values[0]) + ";\n"; return;
        case T::MultiLeaf:
            // One value prints as a plain leaf. Any other count uses brackets: two ports give
            // `port [ ssh telnet ];`.
            if (node.values.size() == 1) {
                out += pad + head + " " + Quoted(node.values[0]) + ";\n";
            } else {
                out += pad + head + " [";
                for (const std::string& v : node.values) out += " " + Quoted(v);
                out += " ];\n";
            }
            return;
        case T::Flag: out += pad + head + ";\n"; return;
        default: break;
    }
    // A container with nothing inside prints as `keyword;`, for example `ssh;` under services.
    // Load reads that back as a container through Touch.
    if (node.children.empty()) {
        out += pad + head + ";\n";
        return;
    }
    out += pad + head + " {\n";
    for (const JunosNode* c : Ordered(node)) Render(*c, indent + 1, out);
    out += pad + "}\n";
}

// Gives one "set" line for each leaf, flag or empty container. Each line carries the full path,
// built up in `prefix`. A multi-valued leaf produces a separate line per value, for example "set
// ... protocol tcp" and "set ... protocol udp".
void RenderSet(const JunosNode& node, const std::string& prefix, std::string& out) {
    const S& s = *node.schema;
    std::string here = prefix + Head(node);
    switch (s.type) {
        case T::Leaf: out += "set " + here + " " + Quoted(node.values.empty() ? "" : node.values[0]) + "\n"; return;
        case T::MultiLeaf:
            for (const std::string& v : node.values) out += "set " + here + " " + Quoted(v) + "\n";
            return;
        case T::Flag: out += "set " + here + "\n"; return;
        default: break;
    }
    if (node.children.empty()) {
        out += "set " + here + "\n";
        return;
    }
    // The trailing space joins this node's head to each child's head.
    for (const JunosNode* c : Ordered(node)) RenderSet(*c, here + " ", out);
}

// Produces an "edit PATH", "annotate HEAD COMMENT", "top" sequence for each annotated node, or
// "top" first for annotations at the top level. Running the sequence from the top brings each
// comment back to the same statement.
void RenderAnnotations(const JunosNode& node, const std::string& path, std::string& out) {
    for (const JunosNode* c : Ordered(node)) {
        if (!c->annotation.empty())
            out += (path.empty() ? std::string("top") : "edit " + path) + "\nannotate " + Head(*c) + " " +
                   Quoted(c->annotation) + "\ntop\n";
        // Only statements that can have children are walked. Leaves and flags can carry an
        // annotation but have nothing below them.
        if (c->schema->HasChildren()) RenderAnnotations(*c, path.empty() ? Head(*c) : path + " " + Head(*c), out);
    }
}

std::string Normalized(const S& s, const std::string& word) {
    if (s.value == V::Prefix && word.find('/') == std::string::npos) return word + "/32";
    return word;
}

}  // namespace

// Built once. Its address and the addresses of all its descendants are what nodes and steps
// compare, so it must never be copied for that use.
const JunosSchema& JunosSchema::Root() {
    static const JunosSchema root = BuildRoot();
    return root;
}

// Checks a single word against this entry's value kind. Empty words and bare brackets are refused
// for every kind, so the bracket words of a list never become values.
bool JunosSchema::Accepts(const std::string& word) const {
    if (word.empty() || word == "[" || word == "]") return false;
    uint32_t a = 0;
    int p = 0;
    switch (value) {
        case V::Any: return true;
        case V::Number: {
            uint64_t n = 0;
            return ParseUnsigned(word, 4294967295u, n);
        }
        case V::Prefix: return ParsePrefix(word, a, p);
        case V::Address: return ParseIPv4(word, a);
        case V::Protocol: return JunosProtocolNumber(word) >= 0;
        case V::Port: {
            int low = 0, high = 0;
            return JunosPortRange(word, low, high);
        }
        case V::IcmpType: return JunosIcmpNumber(word) >= 0;
        case V::Interface:
            // Indexing word[0] is sound here because empty words were refused above. The name must
            // begin with a letter, and after that may use letters, digits and - / . :
            if (!std::isalpha(static_cast<unsigned char>(word[0]))) return false;
            return std::all_of(word.begin(), word.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == '.' || c == ':';
            });
        case V::Family: return word == "inet" || word == "inet6" || word == "mpls" || word == "iso";
        case V::Name:
            return std::none_of(word.begin(), word.end(), [](char c) {
                return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == ';' || c == '{' || c == '}';
            });
    }
    return false;
}

// Protocol names from kProtocols, or any number from 0 to 255.
int JunosProtocolNumber(const std::string& value) {
    return Lookup(kProtocols, value, 255);
}

// First, the whole text is tried as one port name or number, which covers "ftp-data" (20). Only
// after that is it split at its first dash. For example, "1024-65535" gives low 1024 and high
// 65535, and "ssh-telnet" gives 22 to 23.
bool JunosPortRange(const std::string& value, int& low, int& high) {
    size_t dash = value.find('-');
    // Port names contain dashes too ("ftp-data"): a range is two numbers or names around one dash
    // where the whole text is not itself a name.
    int whole = Lookup(kPorts, value, 65535);
    if (whole >= 0) {
        low = high = whole;
        return true;
    }
    // The split is made at the first dash only. If either side is itself a dashed name, the lookup
    // of that side fails.
    if (dash == std::string::npos) return false;
    low = Lookup(kPorts, value.substr(0, dash), 65535);
    high = Lookup(kPorts, value.substr(dash + 1), 65535);
    // A reversed range such as "80-22" is refused.
    return low >= 0 && high >= 0 && low <= high;
}

int JunosIcmpNumber(const std::string& value) {
    return Lookup(kIcmpTypes, value, 255);
}

// Matches a child by schema identity and name. Containers, leaves and flags have empty names, so
// among those only the schema has to match.
const JunosNode* JunosNode::Find(const JunosSchema* s, const std::string& n) const {
    for (const JunosNode& c : children)
        if (c.schema == s && c.name == n) return &c;
    return nullptr;
}

JunosNode* JunosNode::Find(const JunosSchema* s, const std::string& n) {
    for (JunosNode& c : children)
        if (c.schema == s && c.name == n) return &c;
    return nullptr;
}

// Two trees are equal when they hold the same statements, values and annotations in each schema
// position. Leaf values compare in stored order.
bool JunosNode::operator==(const JunosNode& other) const {
    // Statements of different kinds stand in the schema's order whatever order they were typed in;
    // only the order among statements of one kind (terms) means something.
    if (schema != other.schema || name != other.name || values != other.values || annotation != other.annotation ||
        children.size() != other.children.size())
        return false;
    // Both sides are sorted the same way, so statements at the same index are statements of the
    // same kind whenever the trees match.
    std::vector<const JunosNode*> mine = Ordered(*this), theirs = Ordered(other);
    for (size_t i = 0; i < mine.size(); ++i)
        if (!(*mine[i] == *theirs[i])) return false;
    return true;
}

// The root node points at the root schema, so Parse, Touch and FindNode can start from it.
JunosTree::JunosTree() {
    mRoot.schema = &JunosSchema::Root();
}

const JunosSchema* JunosTree::SchemaAt(const JunosPath& path) {
    return path.empty() ? &JunosSchema::Root() : path.back().schema;
}

// Walks the schema one word at a time, starting at the schema at `at`. Containers and identifiers
// use one word each, and Named entries use two. A leaf, multi-valued leaf or flag must end the
// statement. For example, at the top, "firewall filter f1 term t1 then accept" pushes five steps
// and then returns at the flag. A statement that stops at a container is complete, with no values.
bool JunosTree::Parse(const JunosPath& at, const std::vector<Word>& words, size_t first,
                      JunosStatement& statement, JunosError& error, bool bareLeaves) {
    statement.path = at;
    statement.values.clear();
    const S* s = SchemaAt(at);
    auto fail = [&](size_t word, const char* message) {
        error.word = word;
        error.message = message;
        return false;
    };
    // When there are no words after `first`, the caret goes just past the end, which matches
    // JunosError's "missing" convention.
    if (first >= words.size()) return fail(first, "missing argument.");
    std::vector<std::string_view> keywords;
    for (size_t i = first; i < words.size();) {
        const std::string& w = words[i].text;
        if (!s->HasChildren()) return fail(i, "syntax error.");
        keywords.clear();
        const S* identifier = nullptr;
        // The first nameless child is kept apart as the identifier slot. Keyword children are
        // collected for prefix matching.
        for (const S& c : s->children) {
            if (c.keyword.empty())
                identifier = &c;
            else
                keywords.push_back(c.keyword);
        }
        const S* child = nullptr;
        // Keyword matches are tried before the identifier. Only when no keyword matches may the
        // word itself be taken as a name.
        int k = MatchKeyword(w, keywords);
        if (k >= 0) {
            for (const S& c : s->children)
                if (!c.keyword.empty() && c.keyword == keywords[static_cast<size_t>(k)]) child = &c;
        } else if (identifier && identifier->Accepts(w)) {
            child = identifier;
        }
        // An ambiguous abbreviation gets its own message. Any other word the schema does not know
        // is a plain syntax error.
        if (!child) return fail(i, k == kAmbiguous ? "syntax error, ambiguous." : "syntax error.");
        switch (child->type) {
            case T::Container: statement.path.push_back({child, ""}); ++i; break;
            // Identifier steps store the word itself, after Normalized, as their name.
            case T::Identifier: statement.path.push_back({child, Normalized(*child, w)}); ++i; break;
            // Named entries need the following word as their name, and it must pass this entry's
            // value check.
            case T::Named:
                if (i + 1 >= words.size()) return fail(i + 1, "missing argument.");
                if (!child->Accepts(words[i + 1].text)) return fail(i + 1, "syntax error.");
                statement.path.push_back({child, Normalized(*child, words[i + 1].text)});
                i += 2;
                break;
            // A flag must be the last word. Nothing may follow it.
            case T::Flag:
                statement.path.push_back({child, ""});
                if (i + 1 < words.size()) return fail(i + 1, "syntax error.");
                return true;
            case T::Leaf:
                // With bareLeaves, "system host-name" stands alone and gives a step without
                // values, for show and delete.
                if (i + 1 >= words.size() && bareLeaves) {
                    statement.path.push_back({child, ""});
                    return true;
                }
                if (i + 1 >= words.size()) return fail(i + 1, "missing argument.");
                if (!child->Accepts(words[i + 1].text)) return fail(i + 1, "syntax error.");
                statement.path.push_back({child, ""});
                statement.values = {words[i + 1].text};
                if (i + 2 < words.size()) return fail(i + 2, "syntax error.");
                return true;
            // The step is pushed before the values are read, so with bareLeaves a value-less path
            // to the leaf comes back.
            case T::MultiLeaf: {
                statement.path.push_back({child, ""});
                size_t v = i + 1;
                if (v >= words.size() && bareLeaves) return true;
                if (v >= words.size()) return fail(v, "missing argument.");
                // The bracket form collects every word up to "]" and checks each one. For example,
                // "[ tcp udp ]" gives two values.
                if (words[v].text == "[") {
                    for (++v; v < words.size() && words[v].text != "]"; ++v) {
                        if (!child->Accepts(words[v].text)) return fail(v, "syntax error.");
                        statement.values.push_back(words[v].text);
                    }
                    // A missing "]" reports at the end of the words, and "[ ]" with nothing inside
                    // is refused at the "]".
                    if (v >= words.size()) return fail(v, "missing argument.");
                    if (statement.values.empty()) return fail(v, "syntax error.");
                    ++v;
                } else {
                    if (!child->Accepts(words[v].text)) return fail(v, "syntax error.");
                    statement.values.push_back(words[v].text);
                    ++v;
                }
                // Nothing may follow the value or the closing bracket.
                if (v < words.size()) return fail(v, "syntax error.");
                return true;
            }
        }
        s = child;
    }
    // Reached when the words end on a container, identifier or Named step. The path leads to a
    // block, and there are no values.
    return true;
}

// Walks the path and creates each missing node with its name but no values. Nodes that already
// exist, with their contents, are left alone.
void JunosTree::Touch(const JunosPath& path) {
    JunosNode* node = &mRoot;
    for (const JunosStep& step : path) {
        JunosNode* child = node->Find(step.schema, step.name);
        if (!child) {
            // A new member of a choice group replaces its rivals. Adding "accept" to a term
            // removes an existing "reject" or "discard". An existing member stays as it is.
            if (step.schema->choice != 0) {
                auto& siblings = node->children;
                siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                              [&](const JunosNode& c) {
                                                  return c.schema->choice == step.schema->choice &&
                                                         c.schema != step.schema;
                                              }),
                               siblings.end());
            }
            JunosNode fresh;
            fresh.schema = step.schema;
            fresh.name = step.name;
            node->children.push_back(std::move(fresh));
            // The pointer to the node just pushed is used right away, before anything else can
            // change this vector.
            child = &node->children.back();
        }
        node = child;
    }
}

// Follows the path one step at a time and answers null at the first step that has no node.
JunosNode* JunosTree::FindNode(const JunosPath& path) {
    JunosNode* node = &mRoot;
    for (const JunosStep& step : path) {
        node = node->Find(step.schema, step.name);
        if (!node) return nullptr;
    }
    return node;
}

const JunosNode* JunosTree::Find(const JunosPath& path) const {
    const JunosNode* node = &mRoot;
    for (const JunosStep& step : path) {
        node = node->Find(step.schema, step.name);
        if (!node) return nullptr;
    }
    return node;
}

// Touch makes sure the whole path exists first. Leaves then have their value replaced, while
// multi-valued leaves gain only values they do not already hold. For example, adding "udp" to [tcp
// udp] changes nothing. Containers and flags need nothing more.
void JunosTree::Set(const JunosStatement& statement) {
    Touch(statement.path);
    JunosNode* node = FindNode(statement.path);
    // An empty path means the root, which carries no values.
    if (!node || statement.path.empty()) return;
    if (node->schema->type == T::Leaf) {
        node->values = statement.values;
    } else if (node->schema->type == T::MultiLeaf) {
        for (const std::string& v : statement.values)
            if (std::find(node->values.begin(), node->values.end(), v) == node->values.end())
                node->values.push_back(v);
    }
}

// An empty path clears the whole configuration and answers whether there was anything to clear.
bool JunosTree::Delete(const JunosStatement& statement) {
    if (statement.path.empty()) {
        bool had = !mRoot.children.empty();
        mRoot.children.clear();
        return had;
    }
    JunosPath parentPath(statement.path.begin(), statement.path.end() - 1);
    JunosNode* parent = FindNode(parentPath);
    if (!parent) return false;
    const JunosStep& last = statement.path.back();
    auto& siblings = parent->children;
    auto found = std::find_if(siblings.begin(), siblings.end(), [&](const JunosNode& c) {
        return c.schema == last.schema && c.name == last.name;
    });
    if (found == siblings.end()) return false;
    // Named values remove only themselves. The leaf goes once its last value is gone, and the
    // answer says whether any of the named values was present.
    if (found->schema->type == T::MultiLeaf && !statement.values.empty()) {
        bool removed = false;
        for (const std::string& v : statement.values) {
            auto at = std::find(found->values.begin(), found->values.end(), v);
            if (at != found->values.end()) {
                found->values.erase(at);
                removed = true;
            }
        }
        // `found` is not used after this erase.
        if (found->values.empty()) siblings.erase(found);
        return removed;
    }
    // A leaf is deleted only when the value given matches the one stored. For example, "delete
    // system host-name r1" fails while the host-name is r2. A bare leaf is deleted whatever its
    // value.
    if (found->schema->type == T::Leaf && !statement.values.empty() && found->values != statement.values)
        return false;
    siblings.erase(found);
    return true;
}

// The root has no statement to carry a comment, so an empty path is refused.
bool JunosTree::Annotate(const JunosPath& path, const std::string& comment) {
    JunosNode* node = FindNode(path);
    if (!node || path.empty()) return false;
    node->annotation = comment;
    return true;
}

// A leaf or flag prints as one statement. Any other node prints only its children, without its own
// braces, as "show" does inside an edit level.
std::string JunosTree::Text(const JunosPath& path) const {
    const JunosNode* node = Find(path);
    std::string out;
    if (!node) return out;
    // An unknown path gives empty text, not an error.
    if (!node->schema->HasChildren()) {
        Render(*node, 0, out);
        return out;
    }
    for (const JunosNode* c : Ordered(*node)) Render(*c, 0, out);
    return out;
}

// Each line carries the full path from the top. The top level lists each top-level statement, and
// a leaf at `path` prints with its parent's path in front.
std::string JunosTree::SetLines(const JunosPath& path) const {
    const JunosNode* node = Find(path);
    std::string out;
    if (!node) return out;
    std::string prefix = PathText(path);
    if (!prefix.empty()) prefix += " ";
    // A leaf needs its parent's path as the prefix, because RenderSet adds the node's own head.
    if (!node->schema->HasChildren() || path.empty()) {
        if (path.empty()) {
            for (const JunosNode* c : Ordered(*node)) RenderSet(*c, "", out);
        } else {
            JunosPath parent(path.begin(), path.end() - 1);
            std::string p = PathText(parent);
            RenderSet(*node, p.empty() ? "" : p + " ", out);
        }
        return out;
    }
    // An empty container still gives one line, so it is not lost when the lines are run back in.
    if (node->children.empty()) return "set " + PathText(path) + "\n";
    for (const JunosNode* c : Ordered(*node)) RenderSet(*c, prefix, out);
    return out;
}

std::string JunosTree::AnnotateLines() const {
    std::string out;
    RenderAnnotations(mRoot, "", out);
    return out;
}

// Uses the same words as Head for each step, joined by spaces and without the root. For example,
// "firewall filter f1 term t1".
std::string JunosTree::PathText(const JunosPath& path) {
    std::string out;
    for (const JunosStep& step : path) {
        if (!out.empty()) out += ' ';
        if (step.schema->type == T::Identifier)
            out += Quoted(step.name);
        else if (step.schema->type == T::Named)
            out += step.schema->keyword + " " + Quoted(step.name);
        else
            out += step.schema->keyword;
    }
    return out;
}

// The format is decided once for the whole text: any line that starts with "set " after trimming
// turns on set mode.
void JunosTree::Load(const std::string& text, std::vector<std::string>& warnings) {
    bool setFormat = false;
    for (const std::string& line : SplitLines(text)) {
        std::string t = Trim(line);
        if (t.rfind("set ", 0) == 0) setFormat = true;
    }
    if (setFormat) {
        JunosPath at;
        for (const std::string& line : SplitLines(text)) {
            std::vector<Word> words = SplitQuotedWords(line);
            // Blank lines and lines whose first word starts with '#' are skipped.
            if (words.empty() || words[0].text[0] == '#') continue;
            JunosStatement st;
            JunosError error;
            const std::string& verb = words[0].text;
            bool ok = true;
            // The verbs work as in configuration mode. "edit" moves the level that later relative
            // statements are read from, and "top" goes back to the root.
            if (verb == "top") {
                at.clear();
            } else if (verb == "set" || verb == "edit") {
                ok = Parse(at, words, 1, st, error);
                if (ok && verb == "set") Set(st);
                if (ok && verb == "edit") {
                    Touch(st.path);
                    at = st.path;
                }
            } else if (verb == "annotate" && words.size() >= 3) {
                // The last word is the comment. Only the words before it are parsed as the
                // statement being annotated.
                std::vector<Word> target(words.begin(), words.end() - 1);
                ok = Parse(at, target, 1, st, error) && Annotate(st.path, words.back().text);
            } else {
                ok = false;
            }
            // A line that fails keeps none of its own changes, and reading goes on with the next
            // line.
            if (!ok) warnings.push_back("statement not understood: " + Trim(line));
        }
        return;
    }
    // The brace layout: statements end in ";" or open a block with "{".
    std::vector<JunosPath> stack(1);
    // The words of the statement being built. They are reset at each ';', '{' and '}'.
    std::vector<Word> words;
    std::string comment;
    // The next statement does not start in the middle of a skipped block. Every '{' inside that
    // block is counted, so nested blocks are passed over whole.
    size_t skipping = 0;  // depth inside a block that could not be read
    size_t i = 0;
    auto statementText = [&]() { return JoinWords(words, 0); };
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // A '#' comment runs to the end of its line.
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) end = text.size();
            comment = Trim(std::string_view(text).substr(i + 2, end - i - 2));
            i = end + 2;
            continue;
        }
        // A statement is parsed relative to the innermost open block in `stack`.
        if (c == '{' || c == ';') {
            ++i;
            if (skipping) {
                if (c == '{') ++skipping;
                words.clear();
                continue;
            }
            // A "version ...;" line is passed over, and a stray ';' or '{' with no words does
            // nothing.
            if (words.empty() || (c == ';' && words[0].text == "version")) {
                words.clear();
                continue;
            }
            JunosStatement st;
            JunosError error;
            bool ok = Parse(stack.back(), words, 0, st, error);
            // Only statements that can have children may open a block. For example, "host-name r1
            // {" is refused.
            if (ok && c == '{' && !st.path.back().schema->HasChildren()) ok = false;
            if (!ok) {
                warnings.push_back("statement not understood: " + statementText());
                // An unreadable block is skipped to its matching '}', so its contents are not read
                // against the wrong level.
                if (c == '{') skipping = 1;
            } else {
                if (c == ';')
                    Set(st);
                else
                    Touch(st.path);
                if (!comment.empty()) Annotate(st.path, comment);
                // A block that was opened becomes the level for the statements inside it until its
                // '}'.
                if (c == '{') stack.push_back(st.path);
            }
            comment.clear();
            words.clear();
            continue;
        }
        // The root level is never popped, so an extra '}' is passed over.
        if (c == '}') {
            ++i;
            words.clear();
            if (skipping) {
                --skipping;
            } else if (stack.size() > 1) {
                stack.pop_back();
            }
            continue;
        }
        // Brackets are separate words even when they touch a value, so "[tcp udp]" parses like "[
        // tcp udp ]".
        if (c == '[' || c == ']') {
            words.push_back({std::string(1, c), i});
            ++i;
            continue;
        }
        Word w;
        w.column = i;
        // Inside quotes, a backslash makes the next character literal. This reverses Quoted.
        if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                w.text += text[i++];
            }
            ++i;
        } else {
            // A bare word stops at whitespace and at each layout character, so "tcp;" gives the
            // word "tcp" followed by the end of the statement.
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ';' &&
                   text[i] != '{' && text[i] != '}' && text[i] != '[' && text[i] != ']')
                w.text += text[i++];
        }
        words.push_back(std::move(w));
    }
}

}  // namespace devicesim
