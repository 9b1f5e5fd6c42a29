// Exact-meaning commands: diff and trace, analyze --exact, and the --verify self-check of
// simplify, merge and import (added to those commands when they are registered).
#include <fstream>
#include <memory>
#include <optional>
#include <iostream>
#include <sstream>

#include "analysis/exact.h"
#include "analysis/packetdecision.h"
#include "cli/cli.h"
#include "cli/json.h"
#include "devicetext/convert.h"
#include "devicetext/importlists.h"
#include "devicetext/render.h"
#include "model/acllist.h"
#include "support/cperror.h"
#include "support/cpfile.h"
#include "support/cpstringarray.h"

namespace cli {
namespace {

// These hold the run functions that Extend replaces; they stay null until Extend finds the
// command. Only the wrappers installed in the same call read them.
int (*gAnalyze)(const Args&) = nullptr;
int (*gSimplify)(const Args&) = nullptr;
int (*gMerge)(const Args&) = nullptr;
int (*gImport)(const Args&) = nullptr;

int AnalyzeExactCommand(const Args& args)
{
    // Without --exact the command behaves exactly as it did before it was extended.
    if (!args.Has("--exact")) return gAnalyze(args);
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    const ExactAnalysis result = AnalyzeExact(list);
    if (!result.error.empty()) return Fail(args.positional[0], result.error);
    if (JsonWanted(args)) return WriteJson(args, ExactAnalyzeJson(args.positional[0], result)) ? kOk : kFailed;
    std::ostringstream out;
    for (const LineResult& r : result.lines)
        if (const std::string text = FindingText(r); !text.empty()) out << r.line << ": " << text << '\n';
    return WriteOutput(args, out.str()) ? kOk : kFailed;
}

// Only the logging switch is taken from the command line; every other comparison option keeps its
// default.
DiffOptions Compared(const Args& args)
{
    DiffOptions options;
    options.ignoreLog = args.Has("--ignore-log");
    return options;
}

// The difference of two lists: 0 equivalent, 1 different, 2 on trouble (as diff(1) does).
int Diff(const Args& args)
{
    ACLList a, b;
    // A list that cannot be loaded returns kUsage, not kFailed, so status 1 is reserved for lists
    // that really differ.
    if (!LoadAcl(args.positional[0], a) || !LoadAcl(args.positional[1], b)) return kUsage;
    const DiffResult d = DiffLists(a, b, Compared(args));
    if (!d.error.empty()) {
        Fail("diff", d.error);
        return kUsage;
    }
    const char* nameA = args.positional[0].c_str();
    const char* nameB = args.positional[1].c_str();
    // The text report always goes to standard output; -o adds an HTML copy and does not replace
    // the text.
    std::cout << DiffText(d, nameA, nameB);
    if (args.Has("-o") && !WriteOutput(args, DiffHtml(d, nameA, nameB))) return kUsage;
    // Equivalent lists give kOk (0) and different ones kFailed (1), even when both reports were
    // written.
    return d.Equivalent() ? kOk : kFailed;
}

int Trace(const Args& args)
{
    std::vector<std::string> texts;
    // --packet may be given more than once, so all of its values are taken from the options map
    // and not through Get.
    if (auto it = args.options.find("--packet"); it != args.options.end()) texts = it->second;
    if (args.Has("--packets")) {
        const std::string path = args.Get("--packets");
        std::ifstream file;
        // "-" means standard input, which has no file to open; any other path that cannot be
        // opened is reported as not found.
        if (path != "-") {
            file.open(path);
            if (!file) return Fail(path, ErrorText(kErrNotFound));
        }
        std::istream& in = path == "-" ? std::cin : file;
        // Lines made only of spaces, tabs and carriage returns are skipped, so blank lines in a
        // packet file are not parsed as packets.
        for (std::string line; std::getline(in, line);)
            if (line.find_first_not_of(" \t\r") != std::string::npos) texts.push_back(line);
    }
    if (texts.empty()) return UsageError("trace", "missing --packet \"PACKET\"");
    std::vector<Packet> packets(texts.size());
    // Every packet is parsed before the list is loaded, so a bad packet stops the command without
    // reading or building anything.
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string why;
        if (!ParsePacket(texts[i], packets[i], &why)) return UsageError("trace", "bad packet '" + texts[i] + "': " + why);
    }
    ACLList list;
    if (!LoadAcl(args.positional[0], list)) return kFailed;
    PacketTracer tracer;
    std::string error;
    // The tracer is built once from the list and reused for every packet.
    if (!tracer.Build(list, &error)) return Fail(args.positional[0], error);
    std::ostringstream out;
    for (size_t i = 0; i < packets.size(); ++i) {
        // The packet's own text is echoed only when there are several packets; a single packet
        // gives just its decision line.
        if (packets.size() > 1) out << texts[i] << " => ";
        out << DecisionLine(DecidePacket(list, tracer, packets[i])) << '\n';
    }
    return WriteOutput(args, out.str()) ? kOk : kFailed;
}

// Reports a failed self-check on standard error; kFailed.
int VerifyFailed(const std::string& what, const DiffResult& d, const std::string& nameA, const std::string& nameB)
{
    // A diff that could not be computed is reported as an error; otherwise the differing packets
    // are printed to standard error, after the failure line.
    if (!d.error.empty()) return Fail(what, "could not be verified: " + d.error);
    std::cerr << "ovexctl: " << what << ": verification failed\n" << DiffText(d, nameA.c_str(), nameB.c_str());
    return kFailed;
}

int SimplifyVerified(const Args& args)
{
    // The wrapped command runs first; verification happens only after it succeeds and only when
    // --verify is given, otherwise its status passes through.
    const int status = gSimplify(args);
    if (status != kOk || !args.Has("--verify")) return status;
    ACLList before, after;
    // Both lists are read back from disk, so the check covers what was actually written to -o.
    if (!LoadAcl(args.positional[0], before) || !LoadAcl(args.Get("-o"), after)) return kFailed;
    const DiffResult d = DiffLists(before, after, Compared(args));
    if (!d.Equivalent()) return VerifyFailed("simplify", d, args.positional[0], args.Get("-o"));
    for (const std::string& n : d.notes) std::cerr << "note: " << n << '\n';
    std::cerr << "Verified: the simplified list treats every packet as the original does\n";
    return kOk;
}

int MergeVerified(const Args& args)
{
    const int status = gMerge(args);
    if (status != kOk || !args.Has("--verify")) return status;
    ACLList a, b, merged;
    if (!LoadAcl(args.positional[0], a) || !LoadAcl(args.positional[1], b) || !LoadAcl(args.Get("-o"), merged))
        return kFailed;
    // CheckMerge compares the merged list with both inputs at once, using the same logging option
    // as diff.
    const DiffResult d = CheckMerge(a, b, merged, Compared(args));
    if (!d.Equivalent()) return VerifyFailed("merge", d, args.positional[0], args.Get("-o"));
    for (const std::string& n : d.notes) std::cerr << "note: " << n << '\n';
    std::cerr << "Verified: the merged list gives every packet the action both lists agree on\n";
    return kOk;
}

// The list read back from its rendering in the configuration's dialect; false (with a reason) when
// the dialect's renderer cannot write every entry of it.
bool RoundTrip(const ACLList& list, const std::string& name, ConfigDialect dialect, ACLList& back, std::string& why)
{
    // Any entry that is not IPv4-only stops the round trip unless the dialect is ScreenOS, before
    // anything is rendered.
    for (const ACLEntry* e = list.mHead; e; e = e->mNext)
        if (!e->IsIPv4Only() && dialect != ConfigDialect::ScreenOs) {
            why = "the device renderer writes IPv4 entries only";
            return false;
        }
    RenderLines rendered;
    bool ok = false;
    ImportResult again;
    ImportOptions exact;
    std::vector<std::string_view> lines;
    // `lines` only views the strings in `rendered`; both are locals of this function, so the views
    // stay valid while the importer runs.
    auto read = [&](auto importer) {
        for (const std::string& l : rendered) lines.push_back(l);
        again = importer(lines);
    };
    switch (dialect) {
    case ConfigDialect::Junos:
        // The Junos rendering is preceded by an edit line naming the filter, so that the importer
        // can find the filter under `name`.
        rendered.push_back("edit firewall filter " + name);
        ok = RenderJuniperTerms(rendered, &list);
        if (ok) read([&](auto l) { return ImportJunosFilter(l, name, exact, back); });
        break;
    case ConfigDialect::ScreenOs: {
        // The ScreenOS name must contain a colon; the parts before and after the first colon are
        // passed separately, and a name without a colon leaves `ok` false.
        const size_t colon = name.find(':');
        ok = colon != std::string::npos &&
             RenderNetscreenPolicies(rendered, &list, name.substr(0, colon), name.substr(colon + 1));
        if (ok) read([&](auto l) { return ImportScreenOsPolicies(l, name, exact, back); });
        break;
    }
    case ConfigDialect::Pix:
    case ConfigDialect::Asa:
        ok = RenderPixAccessList(rendered, &list, name);
        if (ok) read([&](auto l) { return ImportConfigList(l, name, exact, back); });
        break;
    case ConfigDialect::Ios:
    case ConfigDialect::NxOs:
        ok = RenderCiscoAccessList(rendered, &list, name);
        if (ok) read([&](auto l) { return ImportConfigList(l, name, exact, back); });
        break;
    }
    // A dialect not handled in the switch also leaves `ok` false and ends up here.
    if (!ok) {
        why = "the list could not be rendered";
        return false;
    }
    // Rendering worked but the importer did not find the list again under `name`.
    if (!again.found) {
        why = "its rendering could not be read back";
        return false;
    }
    return true;
}

// The import checked two ways: against the other reader of classic IOS lists, where both read the
// list completely, and against its own rendering read back. Both compare exact meaning.
int ImportVerified(const Args& args)
{
    const int status = gImport(args);
    // Without all three of --verify, -o and --list there is nothing to compare, so the import's
    // status is returned unchanged.
    if (!args.Has("--verify") || !args.Has("-o") || !args.Has("--list")) return status;
    const std::string& path = args.positional[0];
    if (status != kOk) return Fail(path, "not verified: the conversion log lists entries left out or changed");
    const std::string name = args.Get("--list");
    std::string text;
    ACLList saved;
    // The configuration is re-read and re-imported with the same --approximate setting,
    // independently of the run that wrote -o.
    if (!cpReadFile(path.c_str(), text) || !LoadAcl(args.Get("-o"), saved)) return kFailed;
    const std::vector<std::string_view> lines = SplitConfigurationText(text);
    ImportOptions options;
    options.approximate = args.Has("--approximate");
    ACLList imported;
    const ImportResult result = ImportConfigList(lines, name, options, imported);
    // Any approximated entry makes an exact comparison meaningless, so verification stops here
    // with the count.
    if (result.approximations)
        return Fail(path, "not verified: " + std::to_string(result.approximations) +
                              " entries were kept on the safe side, so the list means something else there");
    std::vector<std::string> done;
    // Compares the saved list with a second reading under default options, so logging differences
    // count. Since VerifyFailed returns kFailed, a difference makes `check` return false after
    // printing.
    auto check = [&](const ACLList& other, const std::string& how) {
        const DiffResult d = DiffLists(saved, other);
        if (!d.Equivalent()) return VerifyFailed("import", d, args.Get("-o"), how) == kOk;
        for (const std::string& n : d.notes) std::cerr << "note: " << n << '\n';
        done.push_back(how);
        return true;
    };
    if (result.dialect == ConfigDialect::Ios) {
        cpStringArray copy;
        for (const std::string_view line : lines) copy.Append(line);
        ACLList classic, modern;
        std::optional<std::string> log;
        ConvertAccessListLines(copy, name.c_str(), classic, &log);
        // The classic reader's result is used only when it produced no log and a non-empty list;
        // otherwise this check is skipped, not failed.
        if (!log && classic.mHead && !check(classic, "the classic reader's reading")) return kFailed;
        // The configuration reader's reading is compared only when ImportCiscoList reports it as
        // exact.
        if (ImportCiscoList(lines, name, result.dialect, options, modern).Exact() &&
            !check(modern, "the configuration reader's reading"))
            return kFailed;
    }
    ACLList back;
    std::string why;
    // A round trip that cannot be done is only a note; the import fails only if no check at all
    // was possible.
    if (RoundTrip(saved, name, result.dialect, back, why)) {
        if (!check(back, "its own rendering read back")) return kFailed;
    } else {
        std::cerr << "note: no round trip through the device's commands: " << why << '\n';
    }
    if (done.empty()) return Fail(path, "not verified: no second reading of this list was possible");
    std::string how;
    // Joins the names: one gives "A", two give "A and B", three give "A, B and C".
    for (size_t i = 0; i < done.size(); ++i) how += (i ? (i + 1 == done.size() ? " and " : ", ") : "") + done[i];
    std::cerr << "Verified against " << how << ": every packet is treated the same\n";
    return kOk;
}

// Adds options and a help paragraph to an already registered command and routes it through
// `wrapper`, keeping the original run function for the plain case.
void Extend(std::vector<Command>& out, const char* name, std::vector<OptionSpec> options, const char* help,
            int (**original)(const Args&), int (*wrapper)(const Args&))
{
    // c.usage is a bare pointer, so the joined text must outlive this call. Each string sits
    // behind a unique_ptr, so its c_str() stays valid when the vector grows.
    static std::vector<std::unique_ptr<std::string>> usages;
    // Every command with a matching name is extended; a name that matches none leaves `out` and
    // `*original` untouched.
    for (Command& c : out) {
        if (std::string(c.name) != name) continue;
        usages.push_back(std::make_unique<std::string>(std::string(c.usage) + help));
        c.usage = usages.back()->c_str();
        c.options.insert(c.options.end(), options.begin(), options.end());
        *original = c.run;
        c.run = wrapper;
    }
}

}  // namespace

// This must run after analyze, simplify, import and merge are in `out`, since Extend only changes
// commands it finds there.
void RegisterExactCommands(std::vector<Command>& out)
{
    Extend(out, "analyze", {{"--exact", false}},
           "  --exact       exact analysis over every packet: a line no packet reaches names the\n"
           "                earlier lines that together take its packets (conflict when some of them\n"
           "                act otherwise); lines matching no packet; the first reflect or evaluate\n"
           "                entry ends the exact part. With --json: {\"file\", \"findings\": [{\"line\",\n"
           "                \"finding\": \"conflict\"|\"useless\"|\"stateful\", \"message\", \"blockers\",\n"
           "                \"otherAction\"}]} (blockers and otherAction for lines no packet reaches)\n",
           &gAnalyze, AnalyzeExactCommand);
    Extend(out, "simplify", {{"--verify", false}, {"--ignore-log", false}},
           "  --verify      prove that OUT.acl treats every packet as FILE.acl does, or print the\n"
           "                packets it treats differently and exit 1; a packet logged in one list and\n"
           "                not in the other counts as treated differently\n"
           "  --ignore-log  with --verify, compare actions only, not logging\n",
           &gSimplify, SimplifyVerified);
    Extend(out, "import", {{"--verify", false}},
           "  --verify      check the conversion by exact meaning: the saved list is compared with a\n"
           "                second reading of the configuration (classic IOS lists are read by two\n"
           "                independent readers) and with its own rendering in the device's commands\n"
           "                read back. This finds a reader that disagrees with the other or with the\n"
           "                renderer; a misreading shared by both ways is not found. Exit 1 when a\n"
           "                check finds a difference (printed), the log lists failures, entries were\n"
           "                approximated, or no second reading was possible (IPv6 entries outside\n"
           "                ScreenOS have no rendering to read back)\n",
           &gImport, ImportVerified);
    Extend(out, "merge", {{"--verify", false}, {"--ignore-log", false}},
           "  --verify      prove that OUT.acl gives every packet the action A and B agree on, and\n"
           "                logs it where A or B logs it, or print the packets where it does not and\n"
           "                exit 1\n"
           "  --ignore-log  with --verify, compare actions only, not logging\n",
           &gMerge, MergeVerified);
    // diff is a new command and not an extension, and its two positional lists become A and B in
    // Diff.
    out.push_back({"diff", "show the packets two lists treat differently",
                   "Usage: ovexctl diff A.acl B.acl [-o REPORT.htm] [--ignore-log]\n"
                   "Prints the regions of packets the two lists treat differently, each as a rule-like\n"
                   "text with the action and deciding line in A and in B and one example packet.\n"
                   "A packet one list logs and the other does not is treated differently.\n"
                   "With -o the same is also written as an HTML page. Exit status: 0 when the lists\n"
                   "are equivalent, 1 when they differ, 2 on trouble.\n"
                   "  --ignore-log  compare actions only, not logging\n",
                   {{"-o", true}, {"--ignore-log", false}}, 2, 2, Diff});
    // --packet is the only option here given a third field, which matches Trace reading all of its
    // values.
    out.push_back({"trace", "show which line decides a packet",
                   "Usage: ovexctl trace FILE.acl --packet PACKET... [--packets FILE|-] [-o FILE]\n"
                   "Prints the line that decides each packet and its text, or the default.\n"
                   "A packet reads like\n"
                   "  tcp 10.1.2.3:40000 > 192.0.2.10:443 [established]\n"
                   "  udp [2001:db8::1]:53 > [2001:db8::2]:53\n"
                   "  icmp 10.0.0.1 > 10.0.0.2 type 3 code 1\n"
                   "--packets reads one packet a line from FILE (- for standard input).\n",
                   {{"--packet", true, true}, {"--packets", true}, {"-o", true}}, 1, 1, Trace});
}

}  // namespace cli
