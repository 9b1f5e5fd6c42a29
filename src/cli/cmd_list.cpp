// List commands: show, convert (and the import, analysis and export commands).
#include <sstream>

#include "cli/cli.h"
#include "model/acllist.h"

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

}  // namespace

void RegisterListCommands(std::vector<Command>& out)
{
    out.push_back({"show", "print the entries of a list, numbered",
                   "Usage: ovexctl show FILE.acl [--names] [-o FILE]\n"
                   "Prints every entry as \"N: text\". With --names, object and sublist references are\n"
                   "shown by the names of the objects they refer to.\n",
                   {{"--names", false}, {"-o", true}}, 1, 1, Show});
    out.push_back({"convert", "save a list in another file version",
                   "Usage: ovexctl convert FILE.acl -o OUT.acl [--version 710|700|600]\n"
                   "Writes the list in the given file version (7.10 unless told). Version 6.00 keeps\n"
                   "no sublists, network or service objects.\n",
                   {{"-o", true}, {"--version", true}}, 1, 1, Convert});
}

}  // namespace cli
