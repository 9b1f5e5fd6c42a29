// List commands: show, names, import, analyze, search, csv, render, convert.
#include <iostream>
#include <sstream>

#include "cli/cli.h"
#include "cli/json.h"
#include "model/aclanalysis.h"
#include "model/aclcsv.h"
#include "model/acllist.h"
#include "devicetext/convert.h"
#include "devicetext/importlists.h"
#include "devicetext/render.h"
#include "support/cperror.h"
#include "support/cpfile.h"
#include "support/cpstringarray.h"

namespace cli {
namespace {

// Loads the first operand and prints it either as JSON or through Dump. The --names flag goes to
// both paths, so the text and JSON forms choose the same entry text. The exit status is kOk or
// kFailed, taken from whether the output could be written.
int Show(const Args& args)
{
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    if (JsonWanted(args)) return WriteJson(args, ShowJson(args.positional[0], list, args.Has("--names"))) ? kOk : kFailed;
    std::ostringstream out;
    list.Dump(out, args.Has("--names"));
    return WriteOutput(args, out.str()) ? kOk : kFailed;
}

int ConvertFile(const Args& args)
{
    // Both option checks come before LoadAcl, so a usage error is reported without reading the
    // input file. FileVersion only validates --version here; SaveAcl receives the whole Args and
    // picks the version itself.
    if (!args.Has("-o")) return UsageError("convert", "missing -o OUT.acl");
    if (!FileVersion(args)) return UsageError("convert", "--version must be 710, 700 or 600");
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    return SaveAcl(args.Get("-o"), list, args) ? kOk : kFailed;
}

// The configuration's text and lines (views into the text).
struct ConfigText {
    // Owns the characters that every view in lines points into. A copy of a ConfigText keeps views
    // into the source object's text, and reassigning text invalidates them, so the struct is
    // filled once in place and then only read.
    std::string text;
    std::vector<std::string_view> lines;
};

// Reads the whole file first and only then splits it, because the views in lines must refer to the
// string already stored in config.text. It returns false only when the read fails; splitting has
// no failure case here.
bool ReadConfig(const std::string& path, ConfigText& config)
{
    if (!cpReadFile(path.c_str(), config.text)) return false;
    config.lines = SplitConfigurationText(config.text);
    return true;
}

int Names(const Args& args)
{
    const std::string& path = args.positional[0];
    // Readability is checked before reading so that a missing file and a failed read give
    // different error texts.
    if (!cpIsReadableFile(path.c_str())) return Fail(path, ErrorText(kErrNotFound));
    ConfigText config;
    if (!ReadConfig(path, config)) return Fail(path, ErrorText(kErrIO));
    // FindConfigLists runs separately in each branch, so a text-mode run never builds the JSON
    // value.
    if (JsonWanted(args)) return WriteJson(args, NamesJson(path, FindConfigLists(config.lines))) ? kOk : kFailed;
    std::string text;
    for (const ConfigList& l : FindConfigLists(config.lines)) {
        // Each list becomes one tab-separated line. For example, name "X", kind "K", fromZone
        // "trust" and toZone "untrust" give "X\tK\tfrom trust to untrust\n". A list with no
        // fromZone stops after the kind, and a configuration with no lists writes empty output.
        text += l.name + '\t' + l.kind;
        if (!l.fromZone.empty()) text += "\tfrom " + l.fromZone + " to " + l.toZone;
        text += '\n';
    }
    return WriteOutput(args, text) ? kOk : kFailed;
}

int Import(const Args& args)
{
    const std::string& path = args.positional[0];
    // Every option check comes before the file is touched, so a usage error never depends on the
    // configuration's content.
    if (!args.Has("--list")) return UsageError("import", "missing --list NAME");
    if (!args.Has("-o")) return UsageError("import", "missing -o OUT.acl");
    if (!FileVersion(args)) return UsageError("import", "--version must be 710, 700 or 600");
    const std::string name = args.Get("--list");
    if (!cpIsReadableFile(path.c_str())) return Fail(path, ErrorText(kErrNotFound));
    ConfigText config;
    if (!ReadConfig(path, config)) return Fail(path, ErrorText(kErrIO));
    ImportOptions options;
    options.approximate = args.Has("--approximate");
    ACLList list;
    // ImportConfigList fills list and reports through result whether the name was found, the
    // conversion log and the failure count.
    const ImportResult result = ImportConfigList(config.lines, name, options, list);
    // An empty list saved under a name the file does not have would pass for a real import.
    if (!result.found) return Fail(path, "no access list named '" + name + "'; nothing was written");
    const std::string log = result.LogText();
    // The log goes to standard error with exactly one final line feed, whether or not LogText
    // ended with one.
    if (!log.empty()) std::cerr << log << (log.back() == '\n' ? "" : "\n");
    // A found list with no convertible entries is still saved; only this warning marks it.
    if (list.Empty())
        std::cerr << "ovexctl: " << path << ": access list '" << name << "' has no entries that could be converted\n";
    // Sets the saved list's name to the --list value, whatever name the import itself left in
    // list.
    list.SetName(name.c_str());
    // A save failure returns before the failure count is looked at, so no "the list was saved"
    // message follows it.
    if (!SaveAcl(args.Get("-o"), list, args)) return kFailed;
    // Every failure record is an entry left out or read differently from what the file says.
    if (result.failures != 0) {
        std::cerr << "ovexctl: " << path << ": the list was saved, but it differs from the configuration"
                  << " (see the conversion log above)\n";
        return kFailed;
    }
    return kOk;
}

int Search(const Args& args)
{
    // Without --relation the search uses intersect, the default named in the usage text.
    const std::string relation = args.Get("--relation", "intersect");
    if (relation != "exact" && relation != "subset" && relation != "superset" && relation != "intersect")
        return UsageError("search", "--relation must be exact, subset, superset or intersect");
    if (!args.Has("--rule")) return UsageError("search", "missing --rule \"RULE\"");
    // The rule is read as a line of a Cisco access list.
    ::Convert parsed(false);
    // The rule is parsed before the list is loaded, so an unreadable rule is a usage error (status
    // 2) and never an I/O failure. A parse that yields no entry is refused the same way as one
    // that reports failure.
    if (!parsed.ConvertEntryText(args.Get("--rule")) || !parsed.mHead) {
        std::string why = parsed.LogText();
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        return UsageError("search", "the rule could not be read" + (why.empty() ? std::string() : ":\n" + why));
    }
    // Only the first converted entry becomes the pattern; any further entries from the rule text
    // are ignored.
    const ACLEntry& pattern = *parsed.mHead;
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    std::vector<std::pair<unsigned, std::string>> matches;
    // Numbering starts at 1 and counts every entry, matched or not, so the numbers agree with
    // those of 'show'.
    unsigned line = 0;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
        ++line;
        // subset finds entries the rule covers, and superset finds entries that cover the rule.
        // With rule "permit tcp any any", an entry for TCP to one host is a subset hit and not a
        // superset hit.
        const bool hit = relation == "exact"      ? pattern.SameMatch(*e)
                         : relation == "subset"   ? pattern.Covers(*e)
                         : relation == "superset" ? e->Covers(pattern)
                                                  : pattern.Intersects(*e);
        if (hit) matches.emplace_back(line, list.DescribeEntry(*e));
    }
    if (JsonWanted(args))
        return WriteJson(args, SearchJson(args.positional[0], relation, args.Get("--rule"), matches)) ? kOk : kFailed;
    std::ostringstream out;
    for (const auto& [number, text] : matches) out << number << ": " << text << '\n';
    return WriteOutput(args, out.str()) ? kOk : kFailed;
}

int Analyze(const Args& args)
{
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    // AnalyzeList runs separately in each branch. Any finding whose result is not
    // kAnalysisConflict is printed as "useless".
    if (JsonWanted(args)) return WriteJson(args, AnalyzeJson(args.positional[0], AnalyzeList(list))) ? kOk : kFailed;
    std::ostringstream out;
    for (const auto& f : AnalyzeList(list))
        out << f.line << ": " << (f.result == kAnalysisConflict ? "conflict" : "useless") << ": " << f.message << '\n';
    return WriteOutput(args, out.str()) ? kOk : kFailed;
}

int Csv(const Args& args)
{
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    std::vector<std::string> lines;
    // Fail (exit 1) is used when ExportCsv refuses the list; the written text is the lines joined
    // by JoinCsvLines.
    if (!ExportCsv(lines, list)) return Fail(args.positional[0], "the list could not be exported");
    return WriteOutput(args, JoinCsvLines(lines)) ? kOk : kFailed;
}

int Render(const Args& args)
{
    // Only an empty --dialect is caught before loading; an unknown non-empty dialect is reported
    // after the file has been loaded. --direction is validated for every dialect but only the
    // netscreen branch reads it, and --name is used only by ios and pix.
    const std::string dialect = args.Get("--dialect");
    const std::string direction = args.Get("--direction", "in");
    if (dialect.empty()) return UsageError("render", "missing --dialect ios|pix|netscreen|junos");
    if (direction != "in" && direction != "out") return UsageError("render", "--direction must be in or out");
    const std::string name = args.Get("--name", "ovex");
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    RenderLines lines;
    RenderLosses losses;
    // Every branch of the following chain either assigns ok or returns, so ok is set before it is
    // read.
    bool ok;
    if (dialect == "ios")
        ok = RenderCiscoAccessList(lines, &list, name);
    else if (dialect == "pix")
        ok = RenderPixAccessList(lines, &list, name);
    else if (dialect == "netscreen")
        ok = RenderNetscreenAccessList(lines, &list, direction == "in", &losses);
    else if (dialect == "junos")
        ok = RenderJuniperTerms(lines, &list, &losses);
    else
        return UsageError("render", "unknown dialect '" + dialect + "'");
    if (!ok) return Fail(args.positional[0], "the list could not be rendered");
    // Written on the safe side, but not as the list says: the user must know.
    for (const std::string& loss : losses) std::cerr << "ovexctl: " << args.positional[0] << ": " << loss << '\n';
    std::string text;
    for (const auto& line : lines) text += line + '\n';
    return WriteOutput(args, text) ? kOk : kFailed;
}

}  // namespace

// Registration order is the order 'ovexctl -h' lists commands and the order main searches them by
// name. Each command is registered with its name, summary, usage text, options as {name, takes a
// value}, the minimum and maximum count of positional operands (here always 1, 1) and its handler.
void RegisterListCommands(std::vector<Command>& out)
{
    out.push_back({"show", "print the entries of a list, numbered",
                   "Usage: ovexctl show FILE.acl [--names] [--json] [-o FILE]\n"
                   "Prints every entry as \"N: text\". With --names, object and sublist references are\n"
                   "shown by the names of the objects they refer to.\n"
                   "--json: {\"file\", \"name\", \"entries\": [{\"line\", \"text\"}]}.\n",
                   {{"--names", false}, {"-o", true}, {"--json", false}}, 1, 1, Show});
    out.push_back({"names", "list the access lists a configuration defines",
                   "Usage: ovexctl names CONFIG.txt [--json] [-o FILE]\n"
                   "Prints every access list of a Cisco IOS, NX-OS, ASA or PIX configuration, every JUNOS\n"
                   "filter and every ScreenOS zone pair with policies, one a line: NAME, a tab and its kind\n"
                   "(for ScreenOS also a tab and \"from ZONE to ZONE\"). A ScreenOS configuration is either\n"
                   "\"set\" commands or what 'config' reads from a ScreenOS device: the tables of \"get\n"
                   "service user\", \"get address\" and \"get policy all\".\n"
                   "--json: {\"file\", \"lists\": [{\"name\", \"kind\", \"from\", \"to\"}]} (from and to for\n"
                   "ScreenOS only).\n",
                   {{"-o", true}, {"--json", false}}, 1, 1, Names});
    out.push_back({"import", "convert an access list of a configuration into a list file",
                   "Usage: ovexctl import CONFIG.txt --list NAME -o OUT.acl [--approximate]\n"
                   "                      [--version 710|700|600]\n"
                   "Converts the list NAME (as 'names' prints it) of a configuration; the dialect is found\n"
                   "from the text. What could not be converted exactly is reported on standard error in\n"
                   "the conversion log; the rest is saved, and the exit status is 1. With --approximate\n"
                   "an entry whose conditions the list cannot hold is kept on the safe side instead (a\n"
                   "permit is left out, a deny is kept wider) and the log says so. An unknown NAME\n"
                   "writes nothing.\n"
                   "ScreenOS: NAME is a zone pair, FROM:TO, and the list holds its policies in order.\n"
                   "Besides \"set\" commands, the import reads what 'config' saves from a ScreenOS device:\n"
                   "the user services (\"get service user\"), the addresses of each zone (\"get address\")\n"
                   "and the policies (\"get policy all\": zones, source, destination, service, action,\n"
                   "state and the log flag; disabled policies are left out). A policy naming an object\n"
                   "the tables do not define (a group, a domain name) or using what the list cannot hold\n"
                   "(a schedule, attack objects, a tunnel, an ICMP service, whose type and code the\n"
                   "service table does not show) is reported in the log.\n",
                   {{"--list", true}, {"-o", true}, {"--version", true}, {"--approximate", false}}, 1, 1, Import});
    out.push_back({"search", "find the entries related to a rule",
                   "Usage: ovexctl search FILE.acl --relation exact|subset|superset|intersect\n"
                   "                      --rule \"permit tcp any host 10.1.1.1 eq 80\" [--json] [-o FILE]\n"
                   "Prints the entries (numbered as in 'show') that the rule matches exactly, that are\n"
                   "subsets of it, supersets of it, or that share packets with it (the default). The\n"
                   "rule is written as a line of a Cisco access list.\n"
                   "--json: {\"file\", \"relation\", \"rule\", \"matches\": [{\"line\", \"text\"}]}.\n",
                   {{"--relation", true}, {"--rule", true}, {"-o", true}, {"--json", false}}, 1, 1, Search});
    out.push_back({"analyze", "report entries that can never act",
                   "Usage: ovexctl analyze FILE.acl [--json] [-o FILE]\n"
                   "Prints one line per entry with a finding: \"N: conflict: MESSAGE\" when an earlier\n"
                   "entry with another action takes all of its traffic, \"N: useless: MESSAGE\" when it\n"
                   "can never change what happens to a packet or refers to a missing or empty object.\n"
                   "--json: {\"file\", \"findings\": [{\"line\", \"finding\": \"conflict\"|\"useless\",\n"
                   "\"message\"}]}.\n",
                   {{"-o", true}, {"--json", false}}, 1, 1, Analyze});
    out.push_back({"csv", "export a list as CSV",
                   "Usage: ovexctl csv FILE.acl [-o OUT.csv]\n"
                   "Writes the list, its object references expanded, as comma-separated values.\n",
                   {{"-o", true}}, 1, 1, Csv});
    out.push_back({"render", "print a list as device commands",
                   "Usage: ovexctl render --dialect ios|pix|netscreen|junos [--name NAME] [--direction in|out]\n"
                   "                      FILE.acl [-o FILE]\n"
                   "Prints the list as Cisco IOS or PIX access-list lines under NAME (\"ovex\" unless\n"
                   "given), as NetScreen service, address and policy commands for the inbound (default)\n"
                   "or outbound direction, or as JUNOS firewall filter term lines. What NetScreen policies\n"
                   "or JUNOS filters cannot hold exactly (\"established\" and reflexive entries on\n"
                   "NetScreen, \"evaluate\" on both, a deny of an ICMP type without a code on NetScreen) is\n"
                   "written on the safe side (a permit left out, a deny wider) and reported on standard\n"
                   "error.\n",
                   {{"--dialect", true}, {"--name", true}, {"--direction", true}, {"-o", true}}, 1, 1, Render});
    out.push_back({"convert", "save a list in another file version",
                   "Usage: ovexctl convert FILE.acl -o OUT.acl [--version 710|700|600]\n"
                   "Writes the list in the given file version (7.10 unless told). Version 6.00 keeps\n"
                   "no sublists, network or service objects.\n",
                   {{"-o", true}, {"--version", true}}, 1, 1, ConvertFile});
}

}  // namespace cli
