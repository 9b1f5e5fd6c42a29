// The JUNOS router: active configuration, commit, firewall counters, and the command line.

#include "junos.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "session.h"

namespace devicesim {

namespace {

const char* kVersion = "8.5R3.4";

// Returns the first direct child whose schema keyword and name both match. The name defaults to
// empty, so a call without a name finds only unnamed statements. A null node gives null, so
// lookups can be chained without checking each level. Interface entries are found with an empty
// keyword plus the interface name.
const JunosNode* Child(const JunosNode* node, std::string_view keyword, const std::string& name = {}) {
    if (!node) return nullptr;
    for (const JunosNode& c : node->children)
        if (c.schema->keyword == keyword && c.name == name) return &c;
    return nullptr;
}

// Collects every direct child with the keyword whatever its name, in stored order; a null node
// gives an empty list. Commit and InterfacesTerseText pass an empty keyword to list the interface
// entries under "interfaces".
std::vector<const JunosNode*> Children(const JunosNode* node, std::string_view keyword) {
    std::vector<const JunosNode*> out;
    if (!node) return out;
    for (const JunosNode& c : node->children)
        if (c.schema->keyword == keyword) out.push_back(&c);
    return out;
}

// Top-level "firewall filter" entries come first, then those under "firewall family inet". A
// missing firewall section gives an empty list because Child and Children both accept null.
std::vector<const JunosNode*> Filters(const JunosTree& tree) {
    const JunosNode* firewall = Child(&tree.Root(), "firewall");
    std::vector<const JunosNode*> out = Children(firewall, "filter");
    if (const JunosNode* inet = Child(firewall, "family", "inet")) {
        std::vector<const JunosNode*> more = Children(inet, "filter");
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// Linear search over Filters by name; if a name exists at both levels, the top-level filter is
// found because it is listed first.
const JunosNode* FindFilter(const JunosTree& tree, const std::string& name) {
    for (const JunosNode* f : Filters(tree))
        if (f->name == name) return f;
    return nullptr;
}

// Takes the first value of each term's "then count" statement; terms with no then or no count drop
// out because Child passes null along. The set merges terms that share a counter name and sorts
// the names, so rows appear in name order rather than term order.
std::vector<std::string> CounterNames(const JunosNode& filter) {
    std::set<std::string> names;
    for (const JunosNode* term : Children(&filter, "term"))
        if (const JunosNode* count = Child(Child(term, "then"), "count"))
            if (!count->values.empty()) names.insert(count->values[0]);
    return {names.begin(), names.end()};
}

// Each child name is parsed as a prefix, and the address matches when it agrees with that prefix
// on every masked bit. Children whose names do not parse are skipped, and a list with no children
// never matches.
bool AddressListMatches(const JunosNode* list, uint32_t address) {
    for (const JunosNode& c : list->children) {
        uint32_t a = 0;
        int prefix = 0;
        if (ParsePrefix(c.name, a, prefix) && ((address ^ a) & NetmaskOfPrefix(prefix)) == 0) return true;
    }
    return false;
}

// Each value goes through JunosPortRange, and the port matches if it lies in any range, including
// both ends. Values that do not parse are ignored rather than failing the term.
bool PortMatches(const JunosNode& node, uint16_t port) {
    for (const std::string& v : node.values) {
        int low = 0, high = 0;
        if (JunosPortRange(v, low, high) && port >= low && port <= high) return true;
    }
    return false;
}

// A term with no "from" clause matches every packet. Every condition under "from" must hold, while
// within one condition any listed value is enough. Keywords not handled below leave ok true, so
// they never exclude a packet. "is-fragment" always fails here.
bool TermMatches(const JunosNode& term, const Packet& p) {
    const JunosNode* from = Child(&term, "from");
    if (!from) return true;
    // Port conditions can only hold for protocols 6 and 17; for any other protocol a port
    // condition fails the whole term.
    bool ports = p.protocol == 6 || p.protocol == 17;
    for (const JunosNode& c : from->children) {
        const std::string& k = c.schema->keyword;
        bool ok = true;
        if (k == "source-address") ok = AddressListMatches(&c, p.source);
        else if (k == "destination-address") ok = AddressListMatches(&c, p.target);
        else if (k == "address") ok = AddressListMatches(&c, p.source) || AddressListMatches(&c, p.target);
        else if (k == "protocol")
            ok = std::any_of(c.values.begin(), c.values.end(),
                             [&](const std::string& v) { return JunosProtocolNumber(v) == p.protocol; });
        else if (k == "source-port") ok = ports && PortMatches(c, p.sourcePort);
        else if (k == "destination-port") ok = ports && PortMatches(c, p.targetPort);
        else if (k == "port") ok = ports && (PortMatches(c, p.sourcePort) || PortMatches(c, p.targetPort));
        else if (k == "icmp-type")
            ok = p.protocol == 1 && std::any_of(c.values.begin(), c.values.end(), [&](const std::string& v) {
                     // Each listed value goes through JunosIcmpNumber and is compared with the
                     // packet's type; non-ICMP packets fail before any value is checked.
                     return JunosIcmpNumber(v) == p.icmpType;
                 });
        else if (k == "icmp-code")
            ok = p.protocol == 1 && std::any_of(c.values.begin(), c.values.end(), [&](const std::string& v) {
                     // Codes are compared as decimal text against the packet's code.
                     return v == std::to_string(p.icmpCode);
                 });
        else if (k == "tcp-established") ok = p.protocol == 6 && p.established;
        else if (k == "tcp-initial") ok = p.protocol == 6 && !p.established;
        else if (k == "is-fragment") ok = false;
        // The first failing condition decides the term, so the remaining conditions are not
        // evaluated.
        if (!ok) return false;
    }
    return true;
}

// gmtime_r fills a local struct, so concurrent calls do not share static storage; the text becomes
// the last-commit time shown in the configuration header.
std::string Now() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buffer;
}

}  // namespace

// The commit time starts at construction, so the header has a value before the first commit.
JunosDevice::JunosDevice(DeviceOptions options) : Device(std::move(options)), mLastCommit(Now()) {}

// Read from the active configuration, never the candidate. Prompt calls this each time, so a
// committed host-name change shows at once. An absent statement, or one without a value, falls
// back to the factory name.
std::string JunosDevice::Hostname() const {
    const JunosNode* name = Child(Child(&mActive.Root(), "system"), "host-name");
    return name && !name->values.empty() ? name->values[0] : std::string(FactoryHostname());
}

// Parses a "system host-name <hostname>" statement with every word at column 0 and writes it
// straight into the active tree. This skips Commit's filter check and leaves the last-commit time
// alone. If the parse fails, the configuration is left unchanged and nothing is reported.
void JunosDevice::OverrideHostname(const std::string& hostname) {
    JunosStatement st;
    JunosError error;
    if (JunosTree::Parse({}, {{"system", 0}, {"host-name", 0}, {hostname, 0}}, 0, st, error)) mActive.Set(st);
}

// Replaces the active tree with a fixed configuration, and any warnings from Load are dropped.
// mCounters is left as it is.
void JunosDevice::FactoryState() {
    std::vector<std::string> warnings;
    mActive = JunosTree();
    mActive.Load("set system host-name m7i\n"
                 "set system services ssh\n"
                 "set system services telnet\n"
                 "set interfaces ge-0/0/0 description uplink\n"
                 "set interfaces ge-0/0/0 unit 0 family inet address 192.0.2.1/24\n"
                 "set interfaces ge-0/0/1 unit 0 family inet address 198.51.100.1/24\n"
                 "set interfaces fe-0/1/0 unit 0 family inet address 10.10.10.1/24\n"
                 "set interfaces fxp0 unit 0 family inet address 10.0.0.1/24\n"
                 "set interfaces lo0 unit 0 family inet address 10.255.0.1/32\n"
                 "set routing-options static route 0.0.0.0/0 next-hop 192.0.2.254\n",
                 warnings);
}

// Inverse of SaveState. "running" holds set-style lines; "counters" holds one line per counter
// made of filter name, counter name, bytes and packets. A missing section leaves the tree empty or
// no counters. Counter lines with a different word count or a bad number are skipped silently.
void JunosDevice::LoadState(const StateSections& state, std::vector<std::string>& warnings) {
    mActive = JunosTree();
    if (const std::string* running = state.Find("running")) mActive.Load(*running, warnings);
    mCounters.clear();
    if (const std::string* counters = state.Find("counters")) {
        for (const std::string& line : SplitLines(*counters)) {
            std::vector<Word> w = SplitWords(line);
            uint64_t bytes = 0, packets = 0;
            // Loaded values are capped at half of UINT64_MAX, so later additions in Simulate have
            // room before wrapping.
            if (w.size() == 4 && ParseUnsigned(w[2].text, UINT64_MAX / 2, bytes) &&
                ParseUnsigned(w[3].text, UINT64_MAX / 2, packets))
                mCounters[{w[0].text, w[1].text}] = {bytes, packets};
        }
    }
}

StateSections JunosDevice::SaveState() const {
    StateSections s;
    // Set lines for the whole tree, followed by the annotation lines, so LoadState's single Load
    // restores both.
    s.Set("running", mActive.SetLines({}) + mActive.AnnotateLines());
    std::string counters;
    for (const auto& [key, c] : mCounters)
        counters += key.first + " " + key.second + " " + std::to_string(c.bytes) + " " + std::to_string(c.packets) + "\n";
    s.Set("counters", counters);
    return s;
}

// The header with commit time and version is added only when requested and only for the whole
// tree, meaning an empty path. A sub-path shows just its subtree.
std::string JunosDevice::ConfigurationText(const JunosTree& tree, const JunosPath& path, bool header) const {
    std::string out;
    if (header && path.empty()) out = "## Last changed: " + mLastCommit + "\nversion " + kVersion + ";\n";
    return out + tree.Text(path);
}

// The only validation is that every input or output filter named under an interface unit's "family
// inet filter" is defined in the candidate itself. All such errors are collected before failing,
// so one attempt reports every dangling reference. ok carries the outcome, and the returned text
// is meant to be printed.
std::string JunosDevice::Commit(const JunosTree& candidate, bool checkOnly, bool& ok) {
    std::string errors;
    const JunosNode* interfaces = Child(&candidate.Root(), "interfaces");
    for (const JunosNode* itf : Children(interfaces, "")) {
        for (const JunosNode* unit : Children(itf, "unit")) {
            const JunosNode* filter = Child(Child(unit, "family", "inet"), "filter");
            for (const char* direction : {"input", "output"}) {
                const JunosNode* use = Child(filter, direction);
                // Skipped when there is no filter statement for this direction, when it has no
                // value, or when the named filter exists.
                if (!use || use->values.empty() || FindFilter(candidate, use->values[0])) continue;
                errors += "[edit interfaces " + itf->name + " unit " + unit->name + " family inet filter]\n  '" +
                          direction + " " + use->values[0] + "'\n    Referenced filter '" + use->values[0] +
                          "' is not defined\n";
            }
        }
    }
    if (!errors.empty()) {
        ok = false;
        return errors + "error: configuration check-out failed\n";
    }
    ok = true;
    // "commit check" stops here, so the active tree, the counters and the commit time are
    // untouched.
    if (checkOnly) return "configuration check succeeds\n";
    // A filter that changed starts counting again.
    for (auto it = mCounters.begin(); it != mCounters.end();) {
        const JunosNode* before = FindFilter(mActive, it->first.first);
        const JunosNode* after = FindFilter(candidate, it->first.first);
        // Whole filter nodes are compared with operator==, so any change inside a filter resets
        // its counters. A filter that was deleted or renamed also loses counters kept under its
        // old name.
        if (!before || !after || !(*before == *after))
            it = mCounters.erase(it);
        else
            ++it;
    }
    // After this the session's candidate equals the active tree, so LeaveConfiguration exits
    // without asking.
    mActive = candidate;
    mLastCommit = Now();
    MarkChanged();
    return "commit complete\n";
}

// Filters print in Filters order, optionally narrowed to one name. A filter with no count actions
// prints only its header line. Counters named in the configuration but never hit show zeros
// because a missing key yields a default Counter.
std::string JunosDevice::FirewallText(const std::string& only) const {
    std::string out;
    for (const JunosNode* f : Filters(mActive)) {
        if (!only.empty() && f->name != only) continue;
        out += "\nFilter: " + PadRight(f->name, 55) + "\n";
        std::vector<std::string> names = CounterNames(*f);
        if (names.empty()) continue;
        out += "Counters:\nName                                                Bytes              Packets\n";
        for (const std::string& name : names) {
            auto found = mCounters.find({f->name, name});
            Counter c = found == mCounters.end() ? Counter{} : found->second;
            out += PadRight(name, 40) + PadLeft(std::to_string(c.bytes), 17) + PadLeft(std::to_string(c.packets), 21) +
                   "\n";
        }
    }
    return out;
}

// Admin and link state are always printed as up. Each unit prints one line per family with its
// first address only. Extra families on the same unit are indented 34 spaces, which is the width
// of the unit line before the protocol column: 24 padded name plus 10 state characters. A unit
// with no family prints its unit line with trailing blanks trimmed.
std::string JunosDevice::InterfacesTerseText() const {
    std::string out = "Interface               Admin Link Proto    Local                 Remote\n";
    for (const JunosNode* itf : Children(Child(&mActive.Root(), "interfaces"), "")) {
        out += PadRight(itf->name, 24) + "up    up\n";
        for (const JunosNode* unit : Children(itf, "unit")) {
            std::string line = PadRight(itf->name + "." + unit->name, 24) + "up    up  ";
            bool first = true;
            for (const JunosNode* family : Children(unit, "family")) {
                std::vector<const JunosNode*> addresses = Children(family, "address");
                std::string local = addresses.empty() ? "" : addresses[0]->name;
                out += (first ? line : std::string(34, ' ')) + " " + PadRight(family->name, 8) + " " + local + "\n";
                first = false;
            }
            if (first) out += TrimRight(line) + "\n";
        }
    }
    return out;
}

// Every package line shows the same kVersion, and the model is fixed; only the hostname comes from
// the configuration.
std::string JunosDevice::VersionText() const {
    std::string v = kVersion;
    return "Hostname: " + Hostname() + "\nModel: m7i\nJUNOS Base OS boot [" + v + "]\nJUNOS Base OS Software Suite [" + v +
           "]\nJUNOS Kernel Software Suite [" + v + "]\nJUNOS Crypto Software Suite [" + v +
           "]\nJUNOS Packet Forwarding Engine Support (M/T Common) [" + v + "]\nJUNOS Online Documentation [" + v +
           "]\nJUNOS Routing Software Suite [" + v + "]\n";
}

// Resets values to zero but keeps the entries, so they are still saved and listed. An empty name
// clears all filters. An unknown name changes nothing but still calls MarkChanged.
void JunosDevice::ClearCounters(const std::string& only) {
    for (auto& [key, c] : mCounters)
        if (only.empty() || key.first == only) c = Counter{};
    MarkChanged();
}

// The name is split at its first dot: "fe-0/1/0.5" becomes interface fe-0/1/0, unit 5, and without
// a dot the unit is "0". A missing unit, family, filter statement or filter definition all answer
// "accepted (no filter)". Terms are tried in order, and the first match decides the action.
std::string JunosDevice::Simulate(const std::string& interfaceName, bool inbound, const Packet& packet,
                                  uint64_t count) {
    std::string name = interfaceName, unitName = "0";
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        unitName = name.substr(dot + 1);
        name = name.substr(0, dot);
    }
    const JunosNode* itf = Child(Child(&mActive.Root(), "interfaces"), "", name);
    if (!itf) return "error: device " + interfaceName + " not found";
    const JunosNode* use =
        Child(Child(Child(Child(itf, "unit", unitName), "family", "inet"), "filter"), inbound ? "input" : "output");
    if (!use || use->values.empty()) return "accepted (no filter)";
    const JunosNode* filter = FindFilter(mActive, use->values[0]);
    if (!filter) return "accepted (no filter)";
    for (const JunosNode* term : Children(filter, "term")) {
        if (!TermMatches(*term, packet)) continue;
        const JunosNode* then = Child(term, "then");
        if (const JunosNode* counter = Child(then, "count")) {
            // Any matching term with a count action increments, whatever its action. A count with
            // no name is stored under an empty name, which FirewallText never lists. Each
            // simulated packet adds 84 bytes, so count 3 adds 3 packets and 252 bytes.
            Counter& c = mCounters[{filter->name, counter->values.empty() ? "" : counter->values[0]}];
            c.packets += count;
            c.bytes += count * 84;
            MarkChanged();
        }
        // reject takes precedence over discard. A term whose "then" holds neither, or that has no
        // "then" at all, accepts.
        const char* action = Child(then, "reject") ? "rejected" : Child(then, "discard") ? "discarded" : "accepted";
        return std::string(action) + " by filter " + filter->name + " term " + term->name;
    }
    // No term matched, so the packet is discarded without touching any counter.
    return "discarded by the implicit discard of filter " + filter->name;
}

namespace {

// Command-line state machine for one connection. Telnet goes through Login and Password first,
// while SSH starts in operational mode. Each session edits its own candidate copy and edit
// position, and only Commit writes to the shared device.
class JunosSession : public Session {
public:
    JunosSession(JunosDevice& device, Transport transport, std::string user)
        : Session(device, transport), mJunos(device), mUser(std::move(user)) {
        mPager = Pager("---(more)---");
    }

protected:
    enum class Stage { Login, Password, Operational, Configuration, ExitQuestion };

    // SSH skips both login prompts and uses the user given at construction; telnet prints a banner
    // with the current hostname and waits for a login name.
    void Begin() override {
        if (mTransport == Transport::Ssh) {
            Welcome();
            return;
        }
        Print("\n" + mJunos.Hostname() + " (ttyp0)\n\n");
        mStage = Stage::Login;
    }

    // Only the password answer is kept off the screen.
    bool EchoInput() const override { return mStage != Stage::Password; }

    // The blank is returned only in operational or configuration mode, and only when the line is
    // non-empty and does not already end in a space.
    std::string EnterEcho(const std::string& line) const override {
        // The router completes the last word and prints the blank after it.
        if ((mStage == Stage::Operational || mStage == Stage::Configuration) && !line.empty() && line.back() != ' ')
            return " ";
        return {};
    }

    std::string Prompt() const override {
        // An empty user name is shown as root.
        std::string who = (mUser.empty() ? std::string("root") : mUser) + "@" + mJunos.Hostname();
        switch (mStage) {
            case Stage::Login: return "login: ";
            case Stage::Password: return "Password:";
            case Stage::Operational: return who + "> ";
            case Stage::ExitQuestion: return "Exit with uncommitted changes? [yes,no] (yes) ";
            case Stage::Configuration: break;
        }
        std::string at = JunosTree::PathText(mAt);
        // In configuration mode the edit path gets its own bracketed line, with the path after a
        // space only when not at the top.
        return "\n[edit" + (at.empty() ? "" : " " + at) + "]\n" + who + "# ";
    }

    void Line(const std::string& line) override {
        switch (mStage) {
            case Stage::Login:
                // A blank login line just asks again and does not count as a failed attempt.
                if (Trim(line).empty()) return;
                mUser = Trim(line);
                mStage = Stage::Password;
                return;
            case Stage::Password:
                if (mDevice.CheckLogin(mUser, line)) {
                    Print("\n");
                    Welcome();
                    return;
                }
                Print("Login incorrect\n");
                mStage = Stage::Login;
                // Failures are counted for the whole session, and the third wrong password closes
                // it.
                if (++mLoginTries >= 3) Close();
                return;
            case Stage::ExitQuestion: {
                std::string answer = Lower(Trim(line));
                // An empty answer counts as yes. Leaving keeps the uncommitted candidate in the
                // session, but the next "configure" replaces it with the active tree.
                if (answer.empty() || answer == "yes" || answer == "y") {
                    Print("Exiting configuration mode\n");
                    mStage = Stage::Operational;
                } else {
                    mStage = Stage::Configuration;
                }
                return;
            }
            case Stage::Operational: return Operational(line, 0);
            case Stage::Configuration: return Configuration(line);
        }
    }

private:
    void Welcome() {
        Print(std::string("--- JUNOS ") + kVersion + " built 2008-05-09 05:05:51 UTC\n");
        mStage = Stage::Operational;
    }

    // Prints the caret line for the column, then the message, each on its own line.
    void Error(size_t column, const std::string& message) { Print(Caret(column) + "\n" + message + "\n"); }
    void Refuse(const std::string& line) override {
        // Lines beginning with "commit" get the check-out failure text; anything else gets a
        // syntax error at column 0.
        if (Trim(line).rfind("commit", 0) == 0)
            Print("error: configuration check-out failed\n");
        else
            Error(0, "syntax error.");
    }

    // Splits "command | pipe words" and answers the output filter to apply.
    struct Pipe {
        bool displaySet = false;
        bool noMore = false;
        std::string match;
        // Cleared when anything after the first bar is not one of the recognized pipe forms.
        bool ok = true;
    };
    // Words before the first "|" are the command, and every later segment must be "| display set",
    // "| no-more" or "| match TEXT". Example: "show configuration | match host | no-more" leaves
    // words [show, configuration], match "host" and noMore true. The word list is always cut back
    // to the command, even when ok is false.
    static Pipe ReadPipes(std::vector<Word>& words) {
        Pipe pipe;
        size_t bar = 0;
        while (bar < words.size() && words[bar].text != "|") ++bar;
        for (size_t i = bar; i < words.size();) {
            if (words[i].text != "|" || i + 1 >= words.size()) {
                pipe.ok = false;
                break;
            }
            const std::string& what = words[i + 1].text;
            // "display" must be followed by "set"; any other display option makes the pipe
            // invalid.
            if (IsKeyword(what, "display", 2) && i + 2 < words.size() && IsKeyword(words[i + 2].text, "set")) {
                pipe.displaySet = true;
                i += 3;
            } else if (IsKeyword(what, "no-more", 3)) {
                pipe.noMore = true;
                i += 2;
            } else if (IsKeyword(what, "match", 1) && i + 2 < words.size()) {
                pipe.match = words[i + 2].text;
                i += 3;
            } else {
                pipe.ok = false;
                break;
            }
        }
        words.resize(bar);
        return pipe;
    }

    void Output(const std::string& text, const Pipe& pipe) {
        std::string out = text;
        // Matching is a plain, case-sensitive substring test applied to each line.
        if (!pipe.match.empty()) {
            out.clear();
            for (const std::string& line : SplitLines(text))
                if (line.find(pipe.match) != std::string::npos) out += line + "\n";
        }
        size_t saved = mPageLength;
        // no-more turns paging off for this output only; the page length is restored right after,
        // so the user's screen-length setting survives.
        if (pipe.noMore) mPageLength = 0;
        Show(out);
        mPageLength = saved;
    }

    // offset is the column where this text starts in the typed line, so carets still line up when
    // the command arrives through "run" in configuration mode.
    void Operational(const std::string& line, size_t offset) {
        std::vector<Word> words = SplitQuotedWords(line);
        Pipe pipe = ReadPipes(words);
        if (words.empty()) return;
        static const std::vector<std::string_view> kCommands = {"configure", "show", "set",      "exit",
                                                               "quit",      "clear", "simulate"};
        int k = MatchKeyword(words[0].text, kCommands);
        // A bad pipe is reported as an unknown command at the first word, just like an
        // unrecognized command.
        if (k < 0 || !pipe.ok) return Error(offset + words[0].column, "unknown command.");
        std::string_view command = kCommands[static_cast<size_t>(k)];
        auto arg = [&](size_t i) { return i < words.size() ? words[i].text : std::string(); };
        if (command == "exit" || command == "quit") {
            Close();
        } else if (command == "configure") {
            if (!arg(1).empty() && !IsKeyword(arg(1), "private") && !IsKeyword(arg(1), "exclusive"))
                return Error(offset + words[1].column, "syntax error, expecting <command>.");
            // Copies the active tree into this session's candidate, dropping any earlier
            // uncommitted edits. "private" and "exclusive" are accepted but behave like a plain
            // configure.
            mCandidate = mJunos.Active();
            mAt.clear();
            mEditStack.clear();
            mStage = Stage::Configuration;
            Print("Entering configuration mode\n");
        } else if (command == "set") {
            if (!IsKeyword(arg(1), "cli")) return Error(offset + (words.size() > 1 ? words[1].column : line.size()), "syntax error.");
            uint64_t n = 0;
            // The page length is stored for this session only; 0 is the same value no-more uses.
            if (IsKeyword(arg(2), "screen-length", 8) && ParseUnsigned(arg(3), 100000, n)) {
                mPageLength = n;
                Print("Screen length set to " + std::to_string(n) + "\n");
            } else if (IsKeyword(arg(2), "screen-width", 8) && ParseUnsigned(arg(3), 1024, n)) {
                Print("Screen width set to " + std::to_string(n) + "\n");
            } else {
                Error(offset + (words.size() > 2 ? words[2].column : line.size()), "syntax error.");
            }
        } else if (command == "show") {
            static const std::vector<std::string_view> kTopics = {"configuration", "firewall", "interfaces", "version"};
            int t = MatchKeyword(arg(1), kTopics);
            if (t < 0) return Error(offset + (words.size() > 1 ? words[1].column : line.size()), "syntax error, expecting <command>.");
            if (t == 0) {
                JunosStatement st;
                JunosError error;
                // An optional path after "configuration" selects a subtree, and a parse error
                // places the caret under the failing word or at the line end.
                if (words.size() > 2 && !JunosTree::Parse({}, words, 2, st, error, true))
                    return Error(offset + (error.word < words.size() ? words[error.word].column : line.size()), error.message);
                const JunosTree& active = mJunos.Active();
                Output(pipe.displaySet ? active.SetLines(st.path) : mJunos.ConfigurationText(active, st.path, true), pipe);
            } else if (t == 1) {
                // Only "filter NAME" narrows the output; other words after "firewall" are ignored
                // and every filter is shown.
                std::string only = IsKeyword(arg(2), "filter") ? arg(3) : "";
                Output(mJunos.FirewallText(only), pipe);
            } else if (t == 2) {
                Output(mJunos.InterfacesTerseText(), pipe);
            } else {
                Output(mJunos.VersionText(), pipe);
            }
        } else if (command == "clear") {
            if (!IsKeyword(arg(1), "firewall")) return Error(offset + (words.size() > 1 ? words[1].column : line.size()), "syntax error.");
            if (IsKeyword(arg(2), "all")) mJunos.ClearCounters("");
            else if (IsKeyword(arg(2), "filter") && !arg(3).empty()) mJunos.ClearCounters(arg(3));
            else Error(offset + (words.size() > 2 ? words[2].column : line.size()), "syntax error.");
        } else if (command == "simulate") {
            std::vector<Word> w = words;
            uint64_t count = 1;
            // A trailing "count N" is removed first, with N up to one billion. The remaining words
            // must be "packet", the interface, "in" or "out", and then packet fields starting at
            // word 4.
            if (w.size() >= 2 && IEquals(w[w.size() - 2].text, "count") && ParseUnsigned(w.back().text, 1000000000, count))
                w.resize(w.size() - 2);
            Packet packet;
            std::string error;
            if (w.size() < 7 || !IEquals(w[1].text, "packet") || (!IEquals(w[3].text, "in") && !IEquals(w[3].text, "out")) ||
                !ParsePacket(w, 4, packet, error)) {
                // Any layout or packet parse failure prints the usage line instead of a caret
                // error.
                Print("usage: simulate packet INTERFACE in|out PROTOCOL SOURCE DESTINATION [sport N] [dport N] "
                      "[icmp TYPE [CODE]] [established] [count N]\n");
                return;
            }
            Print(mJunos.Simulate(w[2].text, IEquals(w[3].text, "in"), packet, count) + "\n");
        }
    }

    void LeaveConfiguration() {
        // Any difference between the candidate and the active tree leads to the exit question
        // instead of leaving.
        if (!(mCandidate == mJunos.Active())) {
            Print("The configuration has been changed but not committed\n");
            mStage = Stage::ExitQuestion;
            return;
        }
        Print("Exiting configuration mode\n");
        mStage = Stage::Operational;
    }

    void Configuration(const std::string& line) {
        std::vector<Word> words = SplitQuotedWords(line);
        Pipe pipe = ReadPipes(words);
        if (words.empty()) return;
        static const std::vector<std::string_view> kCommands = {"set",   "delete", "edit",     "up",
                                                               "top",   "exit",   "quit",     "show",
                                                               "commit", "rollback", "annotate", "run"};
        int k = MatchKeyword(words[0].text, kCommands);
        if (k < 0 || !pipe.ok) return Error(words[0].column, "unknown command.");
        std::string_view command = kCommands[static_cast<size_t>(k)];
        // Falls back to the end of the line for a missing word, so the caret points just past what
        // was typed.
        auto column = [&](size_t word) { return word < words.size() ? words[word].column : line.size(); };
        JunosStatement st;
        JunosError error;
        if (command == "set" || command == "delete" || command == "edit") {
            // Paths are resolved relative to the current edit position; delete and show pass true
            // as Parse's last argument, set and edit do not.
            if (!JunosTree::Parse(mAt, words, 1, st, error, command == "delete"))
                return Error(column(error.word), error.message);
            if (command == "set") {
                mCandidate.Set(st);
            } else if (command == "delete") {
                if (!mCandidate.Delete(st)) Print("warning: statement not found\n");
            } else {
                // edit only descends into statements that can hold children. Touch is applied to
                // the path, and the old position is pushed so "exit" can return to it.
                if (!st.path.back().schema->HasChildren())
                    return Error(column(words.size() - 1), "syntax error, expecting <statement> or <identifier>.");
                mCandidate.Touch(st.path);
                mEditStack.push_back(mAt);
                mAt = st.path;
            }
        } else if (command == "annotate") {
            // The last word is the comment text, and the words between the command and it name the
            // statement.
            if (words.size() < 3) return Error(column(words.size()), "missing argument.");
            std::vector<Word> target(words.begin(), words.end() - 1);
            if (!JunosTree::Parse(mAt, target, 1, st, error)) return Error(column(error.word), error.message);
            if (!mCandidate.Annotate(st.path, words.back().text)) Print("warning: statement not found\n");
        } else if (command == "up") {
            uint64_t levels = 1;
            if (words.size() > 1 && !ParseUnsigned(words[1].text, 100, levels)) return Error(column(1), "syntax error.");
            if (mAt.empty()) {
                Print("warning: Already at top of configuration.\n");
                return;
            }
            // Going up more levels than exist stops at the top, so "up 5" at depth 2 lands at the
            // top. The edit stack is not popped, so a later "exit" still returns to the position
            // saved by the last edit.
            mAt.resize(mAt.size() > levels ? mAt.size() - levels : 0);
        } else if (command == "top") {
            mAt.clear();
            mEditStack.clear();
        } else if (command == "exit" || command == "quit") {
            // "exit configuration-mode" leaves from any depth. A plain exit returns to the last
            // edit position, then to the top, and leaves only when already at the top.
            if (words.size() > 1 && IsKeyword(words[1].text, "configuration-mode")) return LeaveConfiguration();
            if (!mEditStack.empty()) {
                mAt = mEditStack.back();
                mEditStack.pop_back();
            } else if (!mAt.empty()) {
                mAt.clear();
            } else {
                LeaveConfiguration();
            }
        } else if (command == "show") {
            JunosPath path = mAt;
            if (words.size() > 1) {
                if (!JunosTree::Parse(mAt, words, 1, st, error, true)) return Error(column(error.word), error.message);
                path = st.path;
            }
            // Shows the candidate, not the active tree, starting from the current position unless
            // a path is given.
            Output(pipe.displaySet ? mCandidate.SetLines(path) : mJunos.ConfigurationText(mCandidate, path, true), pipe);
        } else if (command == "commit") {
            // Only the first argument is inspected. "commit comment ..." is accepted, but the
            // comment is not passed to Commit.
            bool check = words.size() > 1 && IsKeyword(words[1].text, "check");
            bool andQuit = words.size() > 1 && IsKeyword(words[1].text, "and-quit");
            if (words.size() > 1 && !check && !andQuit && !IsKeyword(words[1].text, "comment"))
                return Error(column(1), "syntax error, expecting <command>.");
            bool ok = false;
            Print(mJunos.Commit(mCandidate, check, ok));
            // and-quit leaves only after a successful commit. No exit question is needed because
            // the candidate now equals the active tree.
            if (ok && andQuit) {
                Print("Exiting configuration mode\n");
                mStage = Stage::Operational;
            }
        } else if (command == "rollback") {
            // Only "rollback" or "rollback 0" works. It recopies the active tree into the
            // candidate and keeps the edit position.
            if (words.size() > 1 && words[1].text != "0") {
                Print("error: rollback " + words[1].text + " not available\n");
                return;
            }
            mCandidate = mJunos.Active();
            Print("load complete\n");
        } else if (command == "run") {
            if (words.size() < 2) return Error(column(1), "missing argument.");
            // The text from the second word onward runs as an operational command, with that
            // word's column as offset so error carets align with the typed line.
            Operational(line.substr(words[1].column), words[1].column);
        }
    }

    // Shared device; every session sees the same active tree and counters.
    JunosDevice& mJunos;
    std::string mUser;
    // Operational is the SSH default; Begin switches telnet sessions to Login.
    Stage mStage = Stage::Operational;
    // Private working copy, filled from the active tree by "configure" and "rollback".
    JunosTree mCandidate;
    // Current edit position; empty means the top of the configuration.
    JunosPath mAt;
    // Positions saved by each "edit", popped by "exit" and cleared by "top" or "configure".
    std::vector<JunosPath> mEditStack;
    int mLoginTries = 0;
};

}  // namespace

// The session keeps a reference to this device, so the device must outlive every session it
// creates.
std::unique_ptr<Session> JunosDevice::NewSession(Transport transport, const std::string& user) {
    return std::make_unique<JunosSession>(*this, transport, user);
}

}  // namespace devicesim
