/*
 * Drives a PIX through scripted sessions: RunSession queues log-in, enable and configuration-mode
 * lines on a Plink, then judges the echoed transcript with IsErrorLine. The configuration and the
 * access lists are cut out of transcripts between fixed markers. Deploy runs two phases through
 * BuildDeployCommands, which rereads the configuration each time. The analysis phase sets
 * mCurrentName and mTemporaryName via AnalyseListNames, and phase 2 reuses those names, so the
 * phases must run in that order. A final "write mem" session must answer [OK].
 */
#include "devices/pixsupport.h"

#include <algorithm>
#include <set>

#include "devicetext/render.h"
#include "support/cptext.h"

namespace {

constexpr const char* kNoInterfaces = "No router interfaces listed for this device";
constexpr const char* kDeployFailed = "Unable to deploy to this device";
constexpr const char* kNoOutbound =
    "A PIX binds access lists inbound only: the outbound list cannot be deployed to this device";

}  // namespace

PixSupport::PixSupport(OvexRouter& record, DriverHost& host, bool ssh) : SessionDriver(record, host, ssh) {}

PixSupport::~PixSupport() = default;

bool PixSupport::IsErrorLine(std::string_view line)
{
    // Each phase first clears its list's name, which the device may not have: deleting nothing is
    // no failure.
    if (line.rfind("ERROR: access-list <", 0) == 0 && line.ends_with("> not found"))
        return false;
    // In configuration mode a command the PIX does not take is answered with the help hint alone.
    for (std::string_view start : {"ERROR:", "Usage:", "Invalid password", "Access denied", "Type help or '?'"})
        if (line.rfind(start, 0) == 0)
            return true;
    // Any other line counts as accepted, even one that holds an error word past its start.
    return false;
}

std::optional<std::string> PixSupport::RunSession(const std::vector<std::string>& commands)
{
    // Without a link nothing is queued and the session yields none.
    std::unique_ptr<Plink> link = Connect();
    if (!link)
        return std::nullopt;
    link->SelfTest();
    if (!mSsh) {
        // Only the password: a PIX asks for no login name on telnet.
        link->QueueExpect("Password: ");
        link->QueueWrite(PasswordText());
    }
    // Over ssh the helper sends the credentials, so no prompt is allowed; over telnet the one
    // password prompt is. A further prompt or a refusal text fails the check, and a trailing ">"
    // passes it.
    link->QueueLoginCheck(mSsh ? 0 : 1, {">"});
    link->QueueWrite("enable");
    link->QueueWrite(EnablePasswordText());
    // The enable password prompt is the one prompt allowed here; "#" marks privileged mode.
    link->QueueLoginCheck(1, {"#"});
    // echoed holds, in order, every line the device should echo, for Judge. "enable" was written
    // above, so the loop starts at index 1. Example: commands {"write mem"} give seven entries and
    // six writes.
    std::vector<std::string> echoed = {"enable", "configure terminal", "no pager", "terminal width 0"};
    echoed.insert(echoed.end(), commands.begin(), commands.end());
    echoed.push_back("quit");
    echoed.push_back("quit");
    for (size_t i = 1; i < echoed.size(); ++i)
        link->QueueWrite(echoed[i]);
    std::optional<std::string> transcript = Finish(*link);
    if (!transcript)
        return std::nullopt;
    // The log-in greeting ends in the help hint: judging starts at the echo of "enable".
    const std::string text = cpUnifyLineEnds(*transcript);
    // from adds each line plus its single break after cpUnifyLineEnds. Without an echo of "enable"
    // it can pass the text's end by one when the last line has no break; std::min below bounds
    // that.
    size_t from = 0;
    for (std::string_view line : SplitLines(text)) {
        if (IsEcho(line, "enable"))
            break;
        from += line.size() + 1;
    }
    AnswerCheck check;
    check.isError = IsErrorLine;
    check.logout = "quit";
    // Two logouts match the two "quit" lines queued above.
    check.logouts = 2;
    if (!Judge(std::string_view(text).substr(std::min(from, text.size())), echoed, check))
        return std::nullopt;
    return transcript;
}

std::optional<std::string> PixSupport::ReadConfiguration(std::string_view transcript)
{
    // The configuration lies between the ": Saved" header and ": end"; a missing marker gives
    // none.
    return TextBetween(transcript, ": Saved\n:\n", "\n: end\n");
}

std::optional<std::string> PixSupport::ReadAccessLists(std::string_view transcript)
{
    const std::string text = cpUnifyLineEnds(transcript);
    const size_t from = FindAfter(text, "show access-list\n");
    if (from == std::string::npos)
        return std::nullopt;
    // The echo of the first quit closes the listing, and the cut falls at the line break before
    // it, dropping the prompt line. Example: "show access-list\nL1\nfw(config)# quit\n" yields
    // "L1".
    const size_t quit = text.find("# quit\n", from);
    if (quit == std::string::npos)
        return std::nullopt;
    const size_t lf = text.rfind('\n', quit);
    // A break before from means the quit directly follows the command line, so nothing was listed.
    if (lf == std::string::npos || lf < from)
        return std::nullopt;
    return text.substr(from, lf - from);
}

std::optional<std::string> PixSupport::RetrieveConfiguration()
{
    return Retrieve({"show running-config"}, ReadConfiguration, "Unable to read the configuration of this device");
}

std::optional<std::string> PixSupport::RetrieveAccessLists()
{
    return Retrieve({"show access-list"}, ReadAccessLists, "Unable to read the access lists of this device");
}

void PixSupport::AnalyseListNames(std::string_view configuration, std::string_view interface)
{
    // Each call starts afresh, dropping names and the bound flag from any earlier deployment.
    mCurrentName.reset();
    mTemporaryName.reset();
    mBoundBefore = false;
    const std::vector<std::string_view> lines = SplitLines(configuration);

    // "access-group NAME in interface IF" at the start of a line.
    for (std::string_view line : lines) {
        // Only lines beginning with access-group are read as bindings, and the first one matching
        // the interface wins.
        if (line.rfind("access-group", 0) != 0)
            continue;
        const std::vector<std::string_view> words = SplitWords(line);
        // Example: "access-group 101 in interface outside" gives the current name 101 for outside.
        if (words.size() >= 5 && words[0] == "access-group" && words[2] == "in" && words[3] == "interface" &&
            words[4] == interface) {
            mCurrentName = std::string(words[1]);
            mBoundBefore = true;
            break;
        }
    }

    std::set<std::string> used;
    for (std::string_view line : lines) {
        // Names come from trimmed lines as well, so every list in use, bound or not, is avoided.
        const std::vector<std::string_view> words = SplitWords(cpTrimmed(line));
        if (words.size() >= 2 && words[0] == "access-list")
            used.insert(std::string(words[1]));
    }
    // With every number taken the allocation answers a name that is already in use, and the
    // temporary list would then be the current one (deleted at the end of phase 2).
    mNumbersExhausted = false;
    // Exhaustion is read from whether NextFreeListNumber grew used.
    auto allocate = [&] {
        const size_t before = used.size();
        std::string name = NextFreeListNumber(used);
        if (used.size() == before)
            mNumbersExhausted = true;
        return name;
    };
    // An interface with no bound list gets a fresh number as its current name, allocated before
    // the temporary one.
    if (!mCurrentName)
        mCurrentName = allocate();
    mTemporaryName = allocate();
}

bool PixSupport::BuildDeployCommands(std::vector<std::string>& commands, const std::vector<std::string>& interfaces,
                                     const ACLList* inbound, bool analysis)
{
    std::optional<std::string> configuration = RetrieveConfiguration();
    if (!configuration)
        return false;
    if (analysis) {
        // Only the first interface is searched for a bound list; every interface is later bound to
        // the result.
        AnalyseListNames(*configuration, interfaces.empty() ? std::string_view() : std::string_view(interfaces.front()));
        if (mKeepPriorLists && mBoundBefore && inbound)
            ReadPriorLists(*configuration, mCurrentName, std::nullopt);
        // Exhaustion stops the phase before any command is built.
        if (mNumbersExhausted) {
            LogError("No free access-list number is left on this device");
            return false;
        }
    }
    // A phase without analysis needs the names from an earlier analysis, and fails without them.
    if (!mCurrentName || !mTemporaryName)
        return false;
    if (!RenderDeployCommands(commands, interfaces, *mCurrentName, *mTemporaryName, inbound, analysis)) {
        LogError("Unable to prepare the access list for this device");
        return false;
    }
    return true;
}

bool PixSupport::RenderDeployCommands(std::vector<std::string>& commands, const std::vector<std::string>& interfaces,
                                      std::string_view currentName, std::string_view temporaryName,
                                      const ACLList* inbound, bool analysis)
{
    const std::string name(analysis ? temporaryName : currentName);
    // Lines collect locally, so commands stays untouched when the list cannot be expanded.
    std::vector<std::string> lines;
    if (!RenderPixAccessList(lines, inbound, name))
        return false;
    // With no inbound list nothing is bound and no temporary list is deleted. Example: with
    // current 101, temporary 102 and interface outside, phase 1 adds list 102 and "access-group
    // 102 in interface outside". Phase 2 adds list 101, "access-group 101 in interface outside"
    // and "no access-list 102".
    if (inbound) {
        for (const std::string& interface : interfaces)
            lines.push_back("access-group " + name + " in interface " + interface);
        if (!analysis)
            lines.push_back("no access-list " + std::string(temporaryName));
    }
    commands.insert(commands.end(), lines.begin(), lines.end());
    return true;
}

bool PixSupport::Deploy(const ACLList* inbound, const ACLList* outbound)
{
    // An empty outbound list passes, as a null one does.
    if (outbound && !outbound->Empty()) {
        LogError(kNoOutbound);
        LogError(kDeployFailed);
        return false;
    }
    // An empty interfaces text and one that splits into no names fail alike.
    if (mRecord.Interfaces().empty()) {
        LogError(kNoInterfaces);
        return false;
    }
    const std::vector<std::string> interfaces = SplitInterfaceNames(mRecord.Interfaces());
    if (interfaces.empty()) {
        LogError(kNoInterfaces);
        return false;
    }

    // Each step needs the one before it: a later phase on top of a failed one would bind lists that
    // were never written, and "write mem" would save a half-done change.
    bool ok = true;
    std::vector<std::string> phase1;
    ok = BuildDeployCommands(phase1, interfaces, inbound, true) && RunSession(phase1).has_value();
    if (ok) {
        std::vector<std::string> phase2;
        ok = BuildDeployCommands(phase2, interfaces, inbound, false) && RunSession(phase2).has_value();
    }
    if (ok) {
        std::optional<std::string> saved = RunSession({"write mem"});
        // A session that returns without "[OK]" counts as a failed save.
        if (!saved || saved->find("[OK]") == std::string::npos) {
            LogError("The device did not confirm saving its configuration");
            ok = false;
        }
    }
    // Every failure ends with the general deploy error after its specific one.
    if (!ok)
        LogError(kDeployFailed);
    return ok;
}
