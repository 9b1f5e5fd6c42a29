// The IOS text the driver reads and writes: transcripts of "show" commands, the interface blocks
// and list names of a running configuration, and the access-list lines it sends when deploying.

#include <cstring>

#include "devices/ciscosupport.h"
#include "devicetext/render.h"
#include "devicetext/render_detail.h"
#include "model/aclentry.h"
#include "model/acllist.h"
#include "support/cptext.h"

namespace {

// Longer configuration lines are not read for list bindings.
constexpr size_t kLongestBindingLine = 255;
constexpr std::string_view kInterfacePrefix = "interface ";

// The configuration's lines; a configuration saved with CR LF reads the same.
std::vector<std::string_view> ConfigLines(std::string_view configuration)
{
    std::vector<std::string_view> lines = SessionDriver::SplitLines(configuration);
    for (std::string_view& line : lines)
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    return lines;
}

// The interface an "interface " line opens, or nothing for any other line.
std::optional<std::string_view> InterfaceOf(std::string_view line)
{
    if (line.substr(0, kInterfacePrefix.size()) != kInterfacePrefix)
        return std::nullopt;
    std::string_view rest = line.substr(kInterfacePrefix.size());
    size_t end = 0;
    while (end < rest.size() && !cpIsSpace(rest[end]))
        ++end;
    return rest.substr(0, end);
}

// A list binding of an interface block.
struct Binding {
    enum Role { RateLimitInbound, RateLimitOutbound, Inbound, Outbound } role;
    std::string_view name;
};

std::optional<Binding> BindingOf(const std::vector<std::string_view>& words)
{
    if (words.size() < 4)
        return std::nullopt;
    if (words[0] == "rate-limit" && words[2] == "access-group") {
        if (words[1] == "input")
            return Binding{Binding::RateLimitInbound, words[3]};
        if (words[1] == "output")
            return Binding{Binding::RateLimitOutbound, words[3]};
    }
    if (words[0] == "ip" && words[1] == "access-group") {
        if (words[3] == "in")
            return Binding{Binding::Inbound, words[2]};
        if (words[3] == "out")
            return Binding{Binding::Outbound, words[2]};
    }
    return std::nullopt;
}

// "ip access-list standard|extended NAME": the name, and whether it is a standard list.
std::optional<std::pair<std::string_view, bool>> NamedListOf(const std::vector<std::string_view>& words)
{
    if (words.size() < 4 || words[0] != "ip" || words[1] != "access-list")
        return std::nullopt;
    if (words[2] == "standard")
        return std::make_pair(words[3], true);
    if (words[2] == "extended")
        return std::make_pair(words[3], false);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CiscoSupport::ReadConfiguration(std::string_view transcript)
{
    return TextBetween(transcript, "Building configuration...", "\nend\n");
}

std::optional<std::string> CiscoSupport::ReadAccessLists(std::string_view transcript)
{
    const std::string text = cpUnifyLineEnds(transcript);
    const size_t from = FindAfter(text, "show access-lists\n");
    if (from == std::string::npos || from >= text.size())
        return std::nullopt;
    const std::string_view rest = std::string_view(text).substr(from);
    // The logout line is the last to hold "quit"; it goes, with everything after it.
    size_t cut = rest.rfind("quit");
    if (cut == std::string_view::npos)
        cut = rest.size();
    const size_t lf = cut == 0 ? std::string_view::npos : rest.rfind('\n', cut - 1);
    if (lf == std::string_view::npos)
        return std::nullopt;
    return std::string(rest.substr(0, lf + 1));
}

std::pair<std::optional<std::string>, std::optional<std::string>>
CiscoSupport::BoundListNames(std::string_view configuration, std::string_view interfaceName)
{
    std::pair<std::optional<std::string>, std::optional<std::string>> bound;
    bool inBlock = false;
    for (std::string_view line : ConfigLines(configuration)) {
        if (std::optional<std::string_view> name = InterfaceOf(line)) {
            inBlock = *name == interfaceName;
            continue;
        }
        if (!inBlock || line.size() > kLongestBindingLine)
            continue;
        if (std::optional<Binding> binding = BindingOf(SplitWords(line))) {
            if (binding->role == Binding::Inbound)
                bound.first = std::string(binding->name);
            else if (binding->role == Binding::Outbound)
                bound.second = std::string(binding->name);
        }
    }
    return bound;
}

std::vector<std::string> CiscoSupport::InterfaceNames(std::string_view configuration)
{
    std::vector<std::string> names;
    for (std::string_view line : ConfigLines(configuration))
        if (std::optional<std::string_view> name = InterfaceOf(line); name && !name->empty())
            names.emplace_back(*name);
    return names;
}

std::set<std::string> CiscoSupport::UsedListNames(std::string_view configuration)
{
    std::set<std::string> used;
    for (std::string_view line : ConfigLines(configuration)) {
        const std::vector<std::string_view> words = SplitWords(line);
        if (words.size() >= 2 && words[0] == "access-list") {
            used.emplace(words[1]);
        } else if (auto named = NamedListOf(words)) {
            used.emplace(named->first);
        } else if (auto binding = BindingOf(words)) {
            // A list an interface refers to but that does not exist yet would start filtering that
            // interface the moment it was written.
            used.emplace(binding->name);
        }
    }
    return used;
}

CiscoListNames CiscoSupport::FindListNames(std::string_view configuration, std::string_view interfaceName)
{
    CiscoListNames names;
    std::set<std::string> standardNames;
    bool inBlock = false;
    for (std::string_view line : ConfigLines(configuration)) {
        if (std::optional<std::string_view> name = InterfaceOf(line)) {
            inBlock = *name == interfaceName;
            continue;
        }
        const std::vector<std::string_view> words = SplitWords(line);
        if (auto named = NamedListOf(words); named && named->second)
            standardNames.emplace(named->first);
        if (!inBlock || line.size() > kLongestBindingLine)
            continue;
        if (std::optional<Binding> binding = BindingOf(words)) {
            std::optional<std::string>* role = nullptr;
            switch (binding->role) {
            case Binding::RateLimitInbound: role = &names.mRateLimitInbound; break;
            case Binding::RateLimitOutbound: role = &names.mRateLimitOutbound; break;
            case Binding::Inbound: role = &names.mInbound; break;
            case Binding::Outbound: role = &names.mOutbound; break;
            }
            *role = std::string(binding->name);
        }
    }

    // A name serves one role only.
    auto same = [](const std::optional<std::string>& a, const std::optional<std::string>& b) { return a && b && *a == *b; };
    if (same(names.mRateLimitOutbound, names.mRateLimitInbound) || same(names.mRateLimitOutbound, names.mInbound) ||
        same(names.mRateLimitOutbound, names.mOutbound))
        names.mRateLimitOutbound.reset();
    if (same(names.mRateLimitInbound, names.mInbound) || same(names.mRateLimitInbound, names.mOutbound))
        names.mRateLimitInbound.reset();
    if (same(names.mOutbound, names.mInbound))
        names.mOutbound.reset();

    // Rebuilding a standard list with extended rules would fail on the device and leave the
    // interface bound to an empty list, which filters nothing: such a binding gets a fresh list.
    auto standard = [&](const std::optional<std::string>& name) {
        return name && (IsStandardListNumber(name->c_str()) || standardNames.count(*name));
    };
    if (standard(names.mInbound))
        names.mInbound.reset();
    if (standard(names.mOutbound))
        names.mOutbound.reset();

    std::set<std::string> used = UsedListNames(configuration);
    auto fresh = [&](std::optional<std::string>& name) {
        // Only with every number taken can the answer be a name that was already in use.
        const bool wasUsed = used.count("151") != 0;
        name = NextFreeListNumber(used);
        if (*name == "151" && wasUsed)
            names.mNumbersExhausted = true;
    };
    for (std::optional<std::string>* role :
         {&names.mInbound, &names.mOutbound, &names.mRateLimitInbound, &names.mRateLimitOutbound})
        if (!*role)
            fresh(*role);
    for (std::optional<std::string>* role : {&names.mTempRateLimitInbound, &names.mTempRateLimitOutbound,
                                             &names.mTempInbound, &names.mTempOutbound})
        fresh(*role);
    return names;
}

void CiscoSupport::RenderEntry(std::vector<std::string>& out, const ACLEntry& entry, std::string_view prefix)
{
    // The export's renderer: both give a device the same lines for an entry.
    RenderCiscoEntry(out, entry, prefix, false);
}

bool CiscoSupport::RenderAccessList(std::vector<std::string>& out, const ACLList& list, std::string_view name)
{
    // Object references and excepts become plain rules first, on a copy.
    ACLList storage;
    const ACLList* prepared = render_detail::PrepareList(list, storage, true);
    if (!prepared)
        return false;

    const std::string nameText(name);
    const bool standard = IsStandardListNumber(nameText.c_str());
    std::vector<std::string> lines;
    std::string prefix;
    if (standard) {
        lines.push_back("no access-list " + nameText);
        prefix = "access-list " + nameText;
    } else {
        lines.push_back("no ip access-list extended " + nameText);
        lines.push_back("ip access-list extended " + nameText);
    }
    for (const ACLEntry* e = prepared->mHead; e; e = e->mNext)
        if (CiscoRenders(*e))
            RenderEntry(lines, *e, prefix);
    if (!standard)
        lines.push_back("exit");
    out.insert(out.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    return true;
}
