/*
 * Builds the --json output as nlohmann ordered_json values, so keys come out in the order they are
 * inserted. The list commands get one builder each, fed by the same data the text output uses;
 * device tree records are converted recursively, and deploy log lines are parsed into fields when
 * they fit the expected form. WriteJson serialises any of these values with two-space indentation
 * and sends it to WriteOutput, so JSON and text share the -o handling.
 */
#include "cli/json.h"

#include <charconv>

#include "analysis/exact.h"
#include "devices/ovexrouter.h"
#include "devicetext/importlists.h"
#include "model/aclanalysis.h"
#include "model/acllist.h"
#include "model/acltext.h"

namespace cli {

bool WriteJson(const Args& args, const Json& value)
{
    // Invalid UTF-8 in a note or a device's output is replaced rather than refused.
    return WriteOutput(args, value.dump(2, ' ', false, Json::error_handler_t::replace) + '\n');
}

Json EntryJson(unsigned line, std::string_view text)
{
    return Json{{"line", line}, {"text", text}};
}

namespace {
// The table is indexed by the kind value itself, so its order must follow the numbering of device
// kinds. An invalid kind yields "unknown" instead of reading past the table.
const char* KindName(uint32_t kind)
{
    static const char* const names[] = {"ios-telnet", "junos-ssh",       "ios-ssh",     "pix-telnet",
                                        "pix-ssh",    "screenos-telnet", "screenos-ssh"};
    return IsValidDeviceKind(kind) ? names[kind] : "unknown";
}

// Splits a comma-separated list, trims spaces and tabs and drops empty names: " eth0, ,eth1" gives
// ["eth0","eth1"]. The loop runs while start <= size so the piece after the last comma is handled,
// and empty text gives []. An all-blank piece becomes empty because erase(0, npos) clears it and
// the second erase then has position 0.
Json InterfaceList(const std::string& text)
{
    Json out = Json::array();
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string name = text.substr(start, comma - start);
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (!name.empty()) out.push_back(name);
        start = comma + 1;
    }
    return out;
}
}  // namespace

// Recurses over the children, so nesting follows the tree's depth. Device-only fields appear only
// for device records; kindLabel is "" when DeviceKindLabel returns null, and login appears only
// when the record overrides the login.
Json RecordJson(const OvexRouter& record)
{
    Json out;
    out["description"] = record.Description();
    out["junction"] = record.IsJunction();
    if (record.IsDevice()) {
        out["kind"] = KindName(record.Kind());
        out["kindLabel"] = DeviceKindLabel(record.Kind()) ? DeviceKindLabel(record.Kind()) : "";
        out["address"] = record.Address();
        out["interfaces"] = InterfaceList(record.Interfaces());
        out["ownCredentials"] = record.OverrideLogin();
        if (record.OverrideLogin()) out["login"] = record.Login();
    }
    Json children = Json::array();
    for (const OvexRouter* c = record.FirstChild(); c; c = c->NextSibling()) children.push_back(RecordJson(*c));
    out["children"] = std::move(children);
    return out;
}

Json DeployLogLineJson(std::string_view line)
{
    // "TIME - ADDRESS - deployed|FAILED: N in, M out, D ms", TIME in the 24-character ctime form,
    // N and M "no" when no list went that way.
    std::string text(line);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    // Any line that does not fit the expected form comes back as this object with only "text", so
    // a malformed line never causes an error.
    const Json plain{{"text", text}};
    // A number too large for 64 bits (a damaged log) makes the line plain rather than an error.
    auto number = [](std::string_view n, Json& out) {
        unsigned long long value = 0;
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), value);
        // The end check refuses trailing characters such as "3x", and the empty check refuses an
        // empty field.
        if (ec != std::errc() || end != n.data() + n.size() || n.empty()) return false;
        out = value;
        return true;
    };
    auto strip = [](std::string_view& s, std::string_view suffix) {
        if (s.size() < suffix.size() || s.substr(s.size() - suffix.size()) != suffix) return false;
        s.remove_suffix(suffix.size());
        return true;
    };
    constexpr size_t kTime = 24;
    // The length test comes first, so compare never reads past the text.
    if (text.size() < kTime + 3 || text.compare(kTime, 3, " - ") != 0) return plain;
    std::string_view rest = std::string_view(text).substr(kTime + 3);
    // rfind picks the last " - ", so an address that itself contains " - " stays whole.
    const size_t dash = rest.rfind(" - ");
    if (dash == std::string_view::npos) return plain;
    const std::string_view address = rest.substr(0, dash);
    rest.remove_prefix(dash + 3);
    bool success;
    if (rest.substr(0, 10) == "deployed: ")
        success = true, rest.remove_prefix(10);
    else if (rest.substr(0, 8) == "FAILED: ")
        success = false, rest.remove_prefix(8);
    else
        return plain;
    // c2 is searched for only when c1 was found; otherwise it stays npos and the line is returned
    // plain.
    const size_t c1 = rest.find(", "), c2 = c1 == std::string_view::npos ? c1 : rest.find(", ", c1 + 2);
    if (c2 == std::string_view::npos) return plain;
    std::string_view in = rest.substr(0, c1), out = rest.substr(c1 + 2, c2 - c1 - 2), ms = rest.substr(c2 + 2);
    // A "no" count leaves its value as JSON null. For example, "<24-char time> - ADDR - deployed:
    // 3 in, no out, 250 ms" gives inbound 3, outbound null, durationMs 250 and success true.
    Json inbound, outbound, duration;
    if (!strip(in, " in") || !strip(out, " out") || !strip(ms, " ms")) return plain;
    if ((in != "no" && !number(in, inbound)) || (out != "no" && !number(out, outbound)) || !number(ms, duration))
        return plain;
    return Json{{"time", text.substr(0, kTime)}, {"address", address}, {"success", success},
                {"inbound", inbound},            {"outbound", outbound}, {"durationMs", duration},
                {"text", text}};
}


Json ShowJson(const std::string& file, const ACLList& list, bool withNames)
{
    Json entries = Json::array();
    unsigned line = 0;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext)
        entries.push_back(EntryJson(++line, withNames ? list.DescribeEntry(*e) : EntryText(*e)));
    return Json{{"file", file}, {"name", list.mName}, {"entries", std::move(entries)}};
}

Json NamesJson(const std::string& file, const std::vector<ConfigList>& lists)
{
    Json out = Json::array();
    for (const ConfigList& l : lists) {
        Json one{{"name", l.name}, {"kind", l.kind}};
        // "from" and "to" are written only for lists with a from zone, matching the text output.
        if (!l.fromZone.empty()) {
            one["from"] = l.fromZone;
            one["to"] = l.toZone;
        }
        out.push_back(std::move(one));
    }
    return Json{{"file", file}, {"lists", std::move(out)}};
}

Json AnalyzeJson(const std::string& file, const std::vector<AnalysisFinding>& findings)
{
    Json out = Json::array();
    for (const auto& f : findings)
        out.push_back({{"line", f.line},
                       {"finding", f.result == kAnalysisConflict ? "conflict" : "useless"},
                       {"message", f.message}});
    return Json{{"file", file}, {"findings", std::move(out)}};
}

Json ExactAnalyzeJson(const std::string& file, const ExactAnalysis& analysis)
{
    Json out = Json::array();
    for (const LineResult& r : analysis.lines) {
        // Lines with an empty finding text are skipped. The kind is split off at the first ": ";
        // when the text has no colon, both "finding" and "message" receive the whole text.
        const std::string text = FindingText(r);
        if (text.empty()) continue;
        // "useless: MESSAGE": the kind before the first colon, as the text output prints it.
        const size_t colon = text.find(": ");
        Json one{{"line", r.line},
                 {"finding", text.substr(0, colon)},
                 {"message", colon == std::string::npos ? text : text.substr(colon + 2)}};
        // Only blocked lines carry blockers and otherAction.
        if (r.state == LineState::Blocked) {
            one["blockers"] = r.blockers;
            one["otherAction"] = r.otherAction;
        }
        out.push_back(std::move(one));
    }
    return Json{{"file", file}, {"findings", std::move(out)}};
}

Json SearchJson(const std::string& file, const std::string& relation, const std::string& rule,
                const std::vector<std::pair<unsigned, std::string>>& matches)
{
    Json out = Json::array();
    for (const auto& [line, text] : matches) out.push_back(EntryJson(line, text));
    return Json{{"file", file}, {"relation", relation}, {"rule", rule}, {"matches", std::move(out)}};
}

}  // namespace cli
