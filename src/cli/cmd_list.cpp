// List commands: show, convert (and the import, analysis and export commands).
#include <sstream>

#include "cli/cli.h"
#include "model/aclanalysis.h"
#include "model/aclcsv.h"
#include "model/acllist.h"
#include "devicetext/render.h"

namespace cli {
namespace {

int Show(const Args& args)
{
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    std::ostringstream out;
    list.Dump(out, args.Has("--names"));
    return WriteOutput(args, out.str()) ? kOk : kFailed;
}

int Convert(const Args& args)
{
    if (!args.Has("-o")) return UsageError("convert", "missing -o OUT.acl");
    if (!FileVersion(args)) return UsageError("convert", "--version must be 710, 700 or 600");
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    return SaveAcl(args.Get("-o"), list, args) ? kOk : kFailed;
}

int Analyze(const Args& args)
{
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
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
    if (!ExportCsv(lines, list)) return Fail(args.positional[0], "the list could not be exported");
    return WriteOutput(args, JoinCsvLines(lines)) ? kOk : kFailed;
}

int Render(const Args& args)
{
    const std::string dialect = args.Get("--dialect");
    const std::string direction = args.Get("--direction", "in");
    if (dialect.empty()) return UsageError("render", "missing --dialect ios|pix|netscreen|junos");
    if (direction != "in" && direction != "out") return UsageError("render", "--direction must be in or out");
    const std::string name = args.Get("--name", "ovex");
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    RenderLines lines;
    bool ok;
    if (dialect == "ios")
        ok = RenderCiscoAccessList(lines, &list, name);
    else if (dialect == "pix")
        ok = RenderPixAccessList(lines, &list, name);
    else if (dialect == "netscreen")
        ok = RenderNetscreenAccessList(lines, &list, direction == "in");
    else if (dialect == "junos")
        ok = RenderJuniperTerms(lines, &list);
    else
        return UsageError("render", "unknown dialect '" + dialect + "'");
    if (!ok) return Fail(args.positional[0], "the list could not be rendered");
    std::string text;
    for (const auto& line : lines) text += line + '\n';
    return WriteOutput(args, text) ? kOk : kFailed;
}

}  // namespace

void RegisterListCommands(std::vector<Command>& out)
{
    out.push_back({"show", "print the entries of a list, numbered",
                   "Usage: ovexctl show FILE.acl [--names] [-o FILE]\n"
                   "Prints every entry as \"N: text\". With --names, object and sublist references are\n"
                   "shown by the names of the objects they refer to.\n",
                   {{"--names", false}, {"-o", true}}, 1, 1, Show});
    out.push_back({"analyze", "report entries that can never act",
                   "Usage: ovexctl analyze FILE.acl [-o FILE]\n"
                   "Prints one line per entry with a finding: \"N: conflict: MESSAGE\" when an earlier\n"
                   "entry with another action takes all of its traffic, \"N: useless: MESSAGE\" when it\n"
                   "can never change what happens to a packet or refers to a missing or empty object.\n",
                   {{"-o", true}}, 1, 1, Analyze});
    out.push_back({"csv", "export a list as CSV",
                   "Usage: ovexctl csv FILE.acl [-o OUT.csv]\n"
                   "Writes the list, its object references expanded, as comma-separated values.\n",
                   {{"-o", true}}, 1, 1, Csv});
    out.push_back({"render", "print a list as device commands",
                   "Usage: ovexctl render --dialect ios|pix|netscreen|junos [--name NAME] [--direction in|out]\n"
                   "                      FILE.acl [-o FILE]\n"
                   "Prints the list as Cisco IOS or PIX access-list lines under NAME (\"ovex\" unless\n"
                   "given), as NetScreen service, address and policy commands for the inbound (default)\n"
                   "or outbound direction, or as JUNOS firewall filter term lines.\n",
                   {{"--dialect", true}, {"--name", true}, {"--direction", true}, {"-o", true}}, 1, 1, Render});
    out.push_back({"convert", "save a list in another file version",
                   "Usage: ovexctl convert FILE.acl -o OUT.acl [--version 710|700|600]\n"
                   "Writes the list in the given file version (7.10 unless told). Version 6.00 keeps\n"
                   "no sublists, network or service objects.\n",
                   {{"-o", true}, {"--version", true}}, 1, 1, Convert});
}

}  // namespace cli
