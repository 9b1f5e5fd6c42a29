// The Cisco IOS driver: its sessions, the two-phase deployment and the interface check.

#include "devices/ciscosupport.h"

#include <algorithm>
#include <mutex>

#include "model/acltext.h"
#include "support/cptext.h"

namespace {

constexpr const char* kNoInterfaces = "No router interfaces listed for this device";
constexpr const char* kDeployFailed = "Unable to deploy to this device";
constexpr const char* kNoDeviceInterfaces = "Could not find any interfaces on device";
constexpr const char* kNoDeviceInterfacesCaption = "Interfaces not found";

// Puts the separator only between names: {"Gi0/0","Gi0/1"} with "," gives "Gi0/0,Gi0/1", and an
// empty list gives an empty string.
std::string Join(const std::vector<std::string>& names, std::string_view separator)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            text += separator;
        text += names[i];
    }
    return text;
}

}  // namespace

CiscoSupport::CiscoSupport(OvexRouter& record, DriverHost& host, bool ssh) : SessionDriver(record, host, ssh) {}

CiscoSupport::~CiscoSupport() = default;

// rfind at position 0 is a starts-with test: IOS starts its error answers with "% " or "%Error".
bool CiscoSupport::IsErrorLine(std::string_view line)
{
    return line.rfind("% ", 0) == 0 || line.rfind("%Error", 0) == 0;
}

// Builds the check Judge applies to a session transcript: IsErrorLine recognises the error lines
// and "quit" marks the logout.
SessionDriver::AnswerCheck CiscoSupport::SessionCheck(const std::vector<std::string>& commands)
{
    AnswerCheck check;
    check.isError = IsErrorLine;
    check.logout = "quit";
    // What a read prints is the device's own text (a banner may hold any line): only what changes
    // the device is judged line by line.
    if (std::find(commands.begin(), commands.end(), "config terminal") == commands.end() && !commands.empty())
        check.scanUntil = commands.front();
    return check;
}

// Types the log-in, enable and the given commands into one connection and returns the transcript
// once Judge accepts it; null when the connection, the session or the check fails.
std::optional<std::string> CiscoSupport::RunSession(const std::vector<std::string>& commands)
{
    std::unique_ptr<Plink> link = Connect();
    if (!link)
        return std::nullopt;
    // Over ssh the transport has already logged in with these.
    unsigned typed = 0;
    if (!mSsh) {
        const std::string login = LoginText();
        if (!login.empty()) {
            link->QueueWrite(login);
            // typed counts the lines sent before the first login check: two with a login name, one
            // with only a password, none over ssh.
            ++typed;
        }
        link->QueueWrite(PasswordText());
        ++typed;
    }
    // Nothing more is typed until the device shows its prompt: after a refused log-in every line
    // would land at the next "Username:".
    link->QueueLoginCheck(typed, {">", "#"});
    link->QueueWrite("enable");
    link->QueueWrite(EnablePasswordText());
    link->QueueLoginCheck(1, {"#"});
    // echoed holds every line typed after the log-in, in order, for Judge to match against the
    // transcript. "enable" heads it because it was already queued before the enable check, so the
    // loop starts at index 1.
    std::vector<std::string> echoed = {"enable", "terminal length 0", "terminal width 0"};
    echoed.insert(echoed.end(), commands.begin(), commands.end());
    echoed.push_back("quit");
    for (size_t i = 1; i < echoed.size(); ++i)
        link->QueueWrite(echoed[i]);
    std::optional<std::string> transcript = Finish(*link);
    if (!transcript)
        return std::nullopt;
    if (!Judge(*transcript, echoed, SessionCheck(commands)))
        return std::nullopt;
    return transcript;
}

std::optional<std::string> CiscoSupport::RetrieveConfiguration()
{
    return Retrieve({"show running-config"}, ReadConfiguration, "Unable to read the configuration of this device");
}

std::optional<std::string> CiscoSupport::RetrieveAccessLists()
{
    // The reader logs its own messages instead of relying on an error text passed to Retrieve.
    return Retrieve(
        {"show access-lists"},
        [this](std::string_view transcript) {
            // ReadAccessLists also fails when the command's echo is missing, so the echo is looked
            // for again to tell an empty answer from an unreadable transcript.
            std::optional<std::string> lists = ReadAccessLists(transcript);
            // The command went through but printed nothing: the device simply has no lists.
            if (!lists && FindAfter(cpUnifyLineEnds(transcript), "show access-lists\n") != std::string::npos)
                LogWarning("No access lists found on this device");
            else if (!lists)
                LogError("Unable to read the access lists of this device");
            return lists;
        },
        {});
}

// Makes every wanted interface one the device has and asks the host for a replacement for each
// missing one; a replacement overwrites the name in wanted and sets substituted. The interface
// lock is held for the whole check, including the host's prompts.
bool CiscoSupport::CheckInterfaces(const std::vector<std::string>& deviceInterfaces,
                                   std::vector<std::string>& wanted, bool& substituted)
{
    std::lock_guard<std::mutex> hold(InterfaceLock());
    substituted = false;
    // A device with no interfaces is reported in the log and in a dialog, and no replacement is
    // asked for.
    if (deviceInterfaces.empty()) {
        LogError(kNoDeviceInterfaces);
        mHost.ShowError(kNoDeviceInterfaces, kNoDeviceInterfacesCaption);
        return false;
    }
    for (std::string& name : wanted) {
        if (std::find(deviceInterfaces.begin(), deviceInterfaces.end(), name) != deviceInterfaces.end())
            continue;
        std::string chosen;
        const bool picked = mHost.ChooseAlternateInterface(mRecord, name, deviceInterfaces, chosen);
        // Only a name the device has may stand in; anything else counts as a cancel.
        if (!picked || std::find(deviceInterfaces.begin(), deviceInterfaces.end(), chosen) == deviceInterfaces.end()) {
            LogError("I could not find the interface: " + name);
            return false;
        }
        mRecord.LogMessage(false, "Interface %s replaced by %s", name.c_str(), chosen.c_str());
        name = chosen;
        substituted = true;
    }
    return true;
}

bool CiscoSupport::Deploy(const ACLList* inbound, const ACLList* outbound)
{
    // Deploying needs at least one interface listed on the record.
    std::vector<std::string> interfaces = SplitInterfaceNames(mRecord.Interfaces());
    if (interfaces.empty()) {
        LogError(kNoInterfaces);
        return false;
    }

    // Phase 2 stands on phase 1's names and lists: it runs only when phase 1 was sent.
    std::vector<std::string> phase1;
    // Phase 1 writes the lists under the temporary names and binds the interfaces to them. Phase 2
    // writes them under the final names, rebinds the interfaces and removes the temporary lists.
    bool ok = BuildDeployCommands(phase1, interfaces, inbound, outbound, true) && RunSession(phase1).has_value();
    if (ok) {
        std::vector<std::string> phase2;
        ok = BuildDeployCommands(phase2, interfaces, inbound, outbound, false) && RunSession(phase2).has_value();
    }
    if (!ok)
        LogError(kDeployFailed);
    return ok;
}

// Each phase reads the running configuration afresh. Only the analysis phase checks interfaces,
// reads prior lists and picks the names into mNames. Phase 2 reuses those names and the interface
// vector as phase 1 left it, substitutions included.
bool CiscoSupport::BuildDeployCommands(std::vector<std::string>& commands, std::vector<std::string>& interfaces,
                                       const ACLList* inbound, const ACLList* outbound, bool analysis)
{
    if (interfaces.empty())
        return false;
    std::optional<std::string> configuration = RetrieveConfiguration();
    if (!configuration)
        return false;

    if (analysis) {
        bool substituted = false;
        if (!CheckInterfaces(InterfaceNames(*configuration), interfaces, substituted))
            return false;
        if (substituted)
            mSubstitutedInterfaces = Join(interfaces, ",");
        if (mKeepPriorLists) {
            // Prior bindings are read from the first interface only.
            const auto [in, out] = BoundListNames(*configuration, interfaces.front());
            // Only the directions this deployment replaces.
            ReadPriorLists(*configuration, inbound ? in : std::nullopt, outbound ? out : std::nullopt);
        }
        // The names are chosen against the first interface's bindings as well.
        AnalyseListNames(*configuration, interfaces.front());
        // With the extended numbers used up, the fresh names are standard numbers (or names in use):
        // extended rules written there would be refused and leave the interfaces bound to empty
        // lists, which filter nothing.
        auto writable = [](const std::optional<std::string>& name) {
            return name && !IsStandardListNumber(name->c_str());
        };
        if (mNames.mNumbersExhausted || (inbound && !(writable(mNames.mInbound) && writable(mNames.mTempInbound))) ||
            (outbound && !(writable(mNames.mOutbound) && writable(mNames.mTempOutbound)))) {
            LogError("No free access-list number is left on this device");
            return false;
        }
    }
    if (!RenderDeployCommands(commands, interfaces, mNames, inbound, outbound, analysis)) {
        LogError("Unable to prepare the access lists for this device");
        return false;
    }
    return true;
}

bool CiscoSupport::RenderDeployCommands(std::vector<std::string>& commands, const std::vector<std::string>& interfaces,
                                        const CiscoListNames& names, const ACLList* inbound, const ACLList* outbound,
                                        bool analysis)
{
    // Phase 1 binds the temporary names and phase 2 the final ones; a list that has no name for
    // its phase fails the render.
    const std::optional<std::string>& inboundName = analysis ? names.mTempInbound : names.mInbound;
    const std::optional<std::string>& outboundName = analysis ? names.mTempOutbound : names.mOutbound;
    if ((inbound && !inboundName) || (outbound && !outboundName))
        return false;

    // With inbound names N (final) and T (temporary) on Gi0/0, phase 2 gives: config terminal, N's
    // list lines, interface Gi0/0, ip access-group N in, exit, no access-list T, end.
    std::vector<std::string> lines = {"config terminal"};
    // The lists are written before any interface line, so no binding refers to a list that does
    // not exist yet.
    if ((inbound && !RenderAccessList(lines, *inbound, *inboundName)) ||
        (outbound && !RenderAccessList(lines, *outbound, *outboundName)))
        return false;
    for (const std::string& name : interfaces) {
        lines.push_back("interface " + name);
        if (inbound)
            lines.push_back("ip access-group " + *inboundName + " in");
        if (outbound)
            lines.push_back("ip access-group " + *outboundName + " out");
        lines.push_back("exit");
    }
    if (!analysis) {
        // Temporary lists are removed only in phase 2, after every interface has been rebound to
        // the final names.
        if (inbound && names.mTempInbound)
            lines.push_back("no access-list " + *names.mTempInbound);
        if (outbound && names.mTempOutbound)
            lines.push_back("no access-list " + *names.mTempOutbound);
    }
    // "end" leaves configuration mode before RunSession types "quit".
    lines.push_back("end");
    commands.insert(commands.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    return true;
}

// Keeps the chosen names in mNames, where the second phase finds them.
void CiscoSupport::AnalyseListNames(std::string_view configuration, std::string_view interfaceName)
{
    mNames = FindListNames(configuration, interfaceName);
}
