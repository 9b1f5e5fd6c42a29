// Editing the device tree: devices add, add-junction, edit, remove and move. Every change loads
// router.ini, changes the records and saves the file through the core (backups, owner-only mode);
// nothing is written while the file cannot be read, and no password is ever printed.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "devices/ovexrouter.h"
#include "devices/routerfile.h"
#include "support/cperror.h"

namespace cli {
namespace {

struct KindName {
    const char* name;
    uint32_t kind;
};
constexpr KindName kKindNames[] = {
    {"ios-telnet", kDeviceCiscoIosTelnet},       {"ios-ssh", kDeviceCiscoIosSsh},
    {"pix-telnet", kDevicePixTelnet},            {"pix-ssh", kDevicePixSsh},
    {"junos-ssh", kDeviceJuniperSsh},            {"screenos-telnet", kDeviceNetscreenTelnet},
    {"screenos-ssh", kDeviceNetscreenSsh},
};

// Linear search over kKindNames; the match is case-sensitive and exact, so "IOS-SSH" or " ios-ssh"
// is not found. `kind` is written only on a match.
bool KindFromName(const std::string& name, uint32_t& kind)
{
    for (const auto& k : kKindNames)
        if (name == k.name) {
            kind = k.kind;
            return true;
        }
    return false;
}

// Space plus the characters 9 through 13 (tab, newline, vertical tab, form feed, carriage return),
// the same set as the C locale's isspace, without depending on the locale.
bool IsSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Drops leading and trailing whitespace; text that is all whitespace, or empty, gives an empty
// string because `b` stops at `e`.
std::string Trimmed(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b])) ++b;
    while (e > b && IsSpace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// The one record whose description (or, for a device, address) is `name`. Prints why there is none
// or more than one; `junctionsOnly` limits the search to junctions.
OvexRouter* FindRecord(const Args& args, OvexRouter& root, const std::string& name, bool junctionsOnly)
{
    // Every match is collected, not just the first, so an ambiguous name can be reported instead
    // of silently picking one record.
    std::vector<OvexRouter*> found;
    // The root is never tested itself: the walk starts with what NextInSubtree gives after the
    // root and stops when it returns null.
    for (OvexRouter* r = root.NextInSubtree(&root); r; r = root.NextInSubtree(r)) {
        if (junctionsOnly && !r->IsJunction()) continue;
        if (r->Description() == name || (r->IsDevice() && r->Address() == Trimmed(name))) found.push_back(r);
    }
    if (found.size() == 1) return found[0];
    // Two records described as "core" give "'core' names 2 records; rename one first"; no match
    // gives "no junction" or "no record", depending on `junctionsOnly`.
    Fail(DeviceFilePath(args), found.empty() ? std::string(junctionsOnly ? "no junction" : "no record") + " named '" + name + "'"
                                             : "'" + name + "' names " + std::to_string(found.size()) +
                                                   " records; rename one first");
    return nullptr;
}

// The record --under names, or the root when the option is absent.
OvexRouter* Parent(const Args& args, OvexRouter& root)
{
    // Only junctions are searched, so naming a device after --under gives "no junction named ...";
    // a null result means the message has already been printed.
    return args.Has("--under") ? FindRecord(args, root, args.Get("--under"), true) : &root;
}

// The password (first line) and enable password (second line, when present) from standard input.
bool ReadPasswords(std::string& password, std::string& enable, bool& hasEnable)
{
    // Reads one line into `out`; false only when nothing more can be read, so an empty line still
    // counts as a value.
    auto line = [](std::string& out) {
        if (!std::getline(std::cin, out)) return false;
        // One trailing carriage return is dropped so that input with CRLF line ends gives the same
        // password as input with LF.
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return true;
    };
    if (!line(password)) return false;
    // A missing second line leaves hasEnable false, and the caller then stores an empty enable
    // password.
    hasEnable = line(enable);
    return true;
}

bool Save(const Args& args, const OvexRouter& root)
{
    const std::string path = DeviceFilePath(args);
    // SaveRouterFile returns 0 on success; any other code is turned into a message by ErrorText
    // and printed against the file's path.
    if (const int code = SaveRouterFile(root, path.c_str())) {
        Fail(path, ErrorText(code));
        return false;
    }
    return true;
}

// The device fields given on the command line, applied to a record. Returns kOk or a usage error.
int ApplyDeviceOptions(const Args& args, const std::string& command, OvexRouter& record)
{
    // Conflicting options are rejected before any field is touched. Later errors can leave
    // `record` half-changed, but the callers shown return before Save, so nothing is written.
    if (args.Has("--password-stdin") && args.Has("--use-global"))
        return UsageError(command, "give --password-stdin or --use-global, not both");
    if (args.Has("--login") && args.Has("--use-global"))
        return UsageError(command, "give --login or --use-global, not both");
    if (args.Has("--kind")) {
        uint32_t kind = 0;
        if (!KindFromName(args.Get("--kind"), kind))
            return UsageError(command, "unknown kind '" + args.Get("--kind") +
                                           "' (ios-telnet, ios-ssh, pix-telnet, pix-ssh, junos-ssh, "
                                           "screenos-telnet, screenos-ssh)");
        record.SetKind(kind);
    }
    if (args.Has("--address")) {
        // An address made only of whitespace is refused; the value is stored as given, not
        // trimmed.
        if (Trimmed(args.Get("--address")).empty()) return UsageError(command, "the address is empty");
        record.SetAddress(args.Get("--address"));
    }
    if (args.Has("--interfaces")) record.SetInterfaces(args.Get("--interfaces"));
    // The checks above mean --use-global never arrives together with --login or --password-stdin,
    // so this and the branch below never both run.
    if (args.Has("--use-global")) record.SetOverrideLogin(false);
    if (args.Has("--login") || args.Has("--password-stdin")) {
        // When a record switches from the operator's credentials to its own, the old stored login
        // is cleared first. --password-stdin alone then leaves the login empty rather than reusing
        // a stale one.
        if (!record.OverrideLogin()) {
            record.SetOverrideLogin(true);
            record.SetLogin("");
        }
        if (args.Has("--login")) record.SetLogin(args.Get("--login"));
    }
    if (args.Has("--password-stdin")) {
        std::string password, enable;
        bool hasEnable = false;
        if (!ReadPasswords(password, enable, hasEnable))
            return UsageError(command, "--password-stdin: no password on standard input");
        record.SetPassword(password);
        // Without a second input line, any enable password the record had before is replaced by an
        // empty one.
        record.SetEnablePassword(hasEnable ? enable : std::string());
    }
    return kOk;
}

int Add(const Args& args)
{
    const std::string command = "devices add";
    // The device's description is taken from the single positional argument; an empty string is
    // refused before router.ini is loaded.
    if (args.positional[0].empty()) return UsageError(command, "the description is empty");
    if (!args.Has("--kind")) return UsageError(command, "give the device's --kind");
    if (!args.Has("--address")) return UsageError(command, "give the device's --address HOST[:PORT]");
    OvexRouter root;
    // Loading comes first so that --under can be looked up; on failure nothing is written.
    if (!LoadDevices(args, root)) return kFailed;
    OvexRouter* parent = Parent(args, root);
    if (!parent) return kFailed;
    // The record stays owned by `record` until AppendChild, so any usage error from
    // ApplyDeviceOptions destroys it without touching the tree.
    auto record = std::make_unique<OvexRouter>();
    record->SetJunction(false);
    record->SetDescription(args.positional[0]);
    // Without credentials of its own a device uses the operator's.
    if (!args.Has("--login") && !args.Has("--password-stdin")) record->SetOverrideLogin(false);
    // ApplyDeviceOptions returns kOk, which tests false here; any other status is returned
    // unchanged.
    if (const int status = ApplyDeviceOptions(args, command, *record)) return status;
    parent->AppendChild(std::move(record));
    return Save(args, root) ? kOk : kFailed;
}

int AddJunction(const Args& args)
{
    if (args.positional[0].empty()) return UsageError("devices add-junction", "the description is empty");
    OvexRouter root;
    if (!LoadDevices(args, root)) return kFailed;
    OvexRouter* parent = Parent(args, root);
    if (!parent) return kFailed;
    // The parent owns the new child from AddNewChild on; only its description is set here, so its
    // other fields are whatever AddNewChild gives.
    parent->AddNewChild()->SetDescription(args.positional[0]);
    return Save(args, root) ? kOk : kFailed;
}

int Edit(const Args& args)
{
    const std::string command = "devices edit";
    OvexRouter root;
    if (!LoadDevices(args, root)) return kFailed;
    // The record is found by its current name, so --description can rename it in the same call.
    OvexRouter* record = FindRecord(args, root, args.positional[0], false);
    if (!record) return kFailed;
    // The description is changed before the junction checks below; if one of those fails, the
    // function returns before Save and the rename is not written.
    if (args.Has("--description")) {
        if (args.Get("--description").empty()) return UsageError(command, "the description is empty");
        record->SetDescription(args.Get("--description"));
    }
    // Each device-only option is refused for a junction, and the first one found is named in the
    // message.
    if (record->IsJunction()) {
        for (const char* option : {"--kind", "--address", "--interfaces", "--login", "--password-stdin", "--use-global"})
            if (args.Has(option))
                return UsageError(command, "'" + args.positional[0] + "' is a junction: " + option + " does not apply");
    } else if (const int status = ApplyDeviceOptions(args, command, *record)) {
        return status;
    }
    return Save(args, root) ? kOk : kFailed;
}

int Remove(const Args& args)
{
    OvexRouter root;
    if (!LoadDevices(args, root)) return kFailed;
    OvexRouter* record = FindRecord(args, root, args.positional[0], false);
    if (!record) return kFailed;
    // A record with children is removed only with --recursive; a device with no children goes
    // straight through.
    if (record->ChildCount() && !args.Has("--recursive"))
        return Fail(args.positional[0], "holds " + std::to_string(record->ChildCount()) +
                                            " records; give --recursive to remove them too");
    // FindRecord never returns the root, so Parent() has a record to unlink from.
    record->Parent()->UnlinkChild(record);  // the returned owner destroys the record and its subtree
    return Save(args, root) ? kOk : kFailed;
}

int Move(const Args& args)
{
    const std::string command = "devices move";
    // With neither --under nor --top (or both), --after is the only way to give a place. Both
    // together with --after passes this test and is caught by the next one.
    if (args.Has("--under") == args.Has("--top") && !args.Has("--after"))
        return UsageError(command, "give --under JUNCTION, --top or --after NAME");
    if (args.Has("--under") && args.Has("--top")) return UsageError(command, "give --under or --top, not both");
    OvexRouter root;
    if (!LoadDevices(args, root)) return kFailed;
    OvexRouter* record = FindRecord(args, root, args.positional[0], false);
    if (!record) return kFailed;
    OvexRouter* after = nullptr;
    // The assignment inside the test keeps `after` null when --after is absent, and stops with
    // kFailed when NAME2 is not found.
    if (args.Has("--after") && !(after = FindRecord(args, root, args.Get("--after"), false))) return kFailed;
    // The parent comes from --top, else --under, else NAME2's own parent; the last case is what
    // "alone it means beside NAME2" in the help text refers to.
    OvexRouter* parent = args.Has("--top") ? &root : args.Has("--under") ? Parent(args, root) : after->Parent();
    if (!parent) return kFailed;
    // With --under JUNCTION and --after NAME2, NAME2 must be a direct child of that junction, or
    // the After placement would have no sibling to follow.
    if (after && after->Parent() != parent)
        return Fail(args.Get("--after"), "is not directly under the junction named");
    // --after takes precedence over --first when both are given; without either, the record goes
    // last.
    const bool moved = after ? record->MoveTo(parent, OvexRouter::Place::After, after)
                             : args.Has("--first") ? record->MoveTo(parent, OvexRouter::Place::First)
                                                   : record->MoveTo(parent, OvexRouter::Place::Last);
    // MoveTo returns false when the target parent lies in the record's own subtree, and in that
    // case the tree is left as it was.
    if (!moved) return Fail(args.positional[0], "cannot be moved inside itself");
    return Save(args, root) ? kOk : kFailed;
}

}  // namespace

std::vector<Command> DeviceTreeCommands()
{
    // The second field is true for the options read with Get and false for those only tested with
    // Has.
    const OptionSpec devices{"--devices", true};
    const std::vector<OptionSpec> fields = {devices,         {"--kind", true},           {"--address", true},
                                            {"--interfaces", true}, {"--login", true},   {"--password-stdin", false},
                                            {"--use-global", false}};
    // Puts the command's own options first and then appends the shared device fields, which
    // already include --devices.
    auto with = [&](std::vector<OptionSpec> extra) {
        extra.insert(extra.end(), fields.begin(), fields.end());
        return extra;
    };
    std::vector<Command> out;
    // Each command here is registered with 1, 1 and a run function; the run functions read only
    // positional[0].
    out.push_back({"devices add", "add a device",
                   "Usage: ovexctl devices add DESCRIPTION --kind KIND --address HOST[:PORT] [--interfaces LIST]\n"
                   "                           [--login USER] [--password-stdin | --use-global]\n"
                   "                           [--under JUNCTION] [--devices FILE]\n"
                   "Adds a device as the last record of the top level or of JUNCTION. KIND is one of\n"
                   "ios-telnet, ios-ssh, pix-telnet, pix-ssh, junos-ssh, screenos-telnet, screenos-ssh.\n"
                   "LIST names the interfaces the lists are bound to, separated by commas.\n"
                   "--password-stdin reads the device's password from the first line of standard input\n"
                   "and its enable password from the second; with --login or --password-stdin the device\n"
                   "keeps credentials of its own, otherwise (or with --use-global) it uses the operator's.\n"
                   "router.ini keeps ten backups and is readable by its owner only.\n",
                   with({{"--under", true}}), 1, 1, Add});
    out.push_back({"devices add-junction", "add a junction (a group of records)",
                   "Usage: ovexctl devices add-junction DESCRIPTION [--under JUNCTION] [--devices FILE]\n"
                   "Adds a junction as the last record of the top level or of JUNCTION.\n",
                   {devices, {"--under", true}}, 1, 1, AddJunction});
    out.push_back({"devices edit", "change a device or junction",
                   "Usage: ovexctl devices edit NAME [--description TEXT] [--kind KIND] [--address HOST[:PORT]]\n"
                   "                            [--interfaces LIST] [--login USER]\n"
                   "                            [--password-stdin | --use-global] [--devices FILE]\n"
                   "Changes the record whose description (or address) is NAME; fields not given stay.\n"
                   "--login or --password-stdin gives the device credentials of its own (passwords as for\n"
                   "'devices add'); --use-global drops them in favour of the operator's.\n",
                   with({{"--description", true}}), 1, 1, Edit});
    out.push_back({"devices remove", "remove a device or junction",
                   "Usage: ovexctl devices remove NAME [--recursive] [--devices FILE]\n"
                   "Removes the record whose description (or address) is NAME. A junction that holds\n"
                   "records is removed only with --recursive, together with them.\n",
                   {devices, {"--recursive", false}}, 1, 1, Remove});
    out.push_back({"devices move", "move a device or junction in the tree",
                   "Usage: ovexctl devices move NAME (--under JUNCTION | --top) [--first | --after NAME2]\n"
                   "                            [--devices FILE]\n"
                   "Moves the record NAME with everything under it: under JUNCTION or to the top level,\n"
                   "as the last record there, the first (--first) or right after NAME2 (--after; alone\n"
                   "it means beside NAME2).\n",
                   {devices, {"--under", true}, {"--top", false}, {"--first", false}, {"--after", true}}, 1, 1, Move});
    return out;
}

}  // namespace cli
