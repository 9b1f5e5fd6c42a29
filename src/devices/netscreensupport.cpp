#include "devices/netscreensupport.h"

#include "devicetext/render.h"
#include "support/cptext.h"

namespace {

constexpr std::string_view kOwnPrefix = "ovex_";
// Both directions number their objects from 1, so the outbound ones need names of their own: under
// the common prefix the second "set service ovex_0001" would be refused and the outbound policy
// would use the inbound service of that name (and a trust-zone address likewise).
constexpr const char* kOutboundPrefix = "ovex_out_";
constexpr const char* kPrompt = "->";

bool Contains(std::string_view line, std::string_view what)
{
    return line.find(what) != std::string_view::npos;
}

bool StartsWith(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

size_t SkipSpace(std::string_view text, size_t at)
{
    while (at < text.size() && cpIsSpace(text[at]))
        ++at;
    return at;
}

// Removes the prompt line that echoes `echo` (from the start of its line through the echo and the
// white space after it).
void RemoveEcho(std::string& text, std::string_view echo)
{
    const size_t at = text.find(echo);
    if (at == std::string::npos)
        return;
    const size_t lf = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    const size_t lineStart = lf == std::string::npos ? 0 : lf + 1;
    const size_t end = SkipSpace(text, at + echo.size());
    text.erase(lineStart, end - lineStart);
}

// Skips to the table header after `i`: the next line that holds "Name" (empty lines and others are
// passed over). Answers the index of the first row.
size_t PastHeader(const std::vector<std::string_view>& lines, size_t i)
{
    while (i < lines.size() && (lines[i].empty() || !Contains(lines[i], "Name")))
        ++i;
    return i < lines.size() ? i + 1 : i;
}

size_t CountPrompts(std::string_view transcript)
{
    size_t count = 0;
    for (size_t at = transcript.find(kPrompt); at != std::string_view::npos; at = transcript.find(kPrompt, at + 2))
        ++count;
    return count;
}

}  // namespace

NetscreenSupport::NetscreenSupport(OvexRouter& record, DriverHost& host, bool ssh) : SessionDriver(record, host, ssh) {}

NetscreenSupport::~NetscreenSupport() = default;

std::optional<std::string> NetscreenSupport::RunSession(const std::vector<std::string>& commands)
{
    std::unique_ptr<Plink> link = Connect();
    if (!link)
        return std::nullopt;
    if (!mSsh) {
        link->QueueWrite(LoginText());
        link->QueueWrite(PasswordText());
    }
    link->QueueLoginCheck(mSsh ? 0 : 2, {">"});
    for (const std::string& command : commands) {
        link->QueueExpect(kPrompt);
        link->QueueWrite(command);
    }
    // Leaving with unsaved changes makes the device ask; without, it closes at once. The answer is
    // always no: a read must not save someone's changes, and a deployment saves with "save" only
    // once the device took every line.
    link->QueueExpect(kPrompt);
    link->QueueWrite("exit");
    link->QueueExpect("save?");
    link->QueueWrite("n");
    return Finish(*link);
}

bool NetscreenSupport::IsErrorLine(std::string_view line)
{
    // Syntax errors point at the word with "^-----"; refused objects are named in a sentence.
    for (std::string_view what : {"-----", "doesn't exist", "already exists", "not found", "is used by",
                                  "too long", "incomplete command", "failed", "Failed"})
        if (Contains(line, what))
            return true;
    return line.rfind("Policy id ", 0) == 0 && line.size() > 7 && line.substr(line.size() - 7) == " exists";
}

std::optional<std::string> NetscreenSupport::ReadConfiguration(std::string_view transcript)
{
    std::string text = cpUnifyLineEnds(transcript);
    const size_t from = FindAfter(text, "-> get service user\n");
    if (from == std::string::npos)
        return std::nullopt;
    text.erase(0, SkipSpace(text, from));
    RemoveEcho(text, "-> get policy all\n");
    RemoveEcho(text, "-> get address\n");
    const size_t exit = text.find("-> exit\n");
    if (exit != std::string::npos) {
        const size_t lf = exit == 0 ? std::string::npos : text.rfind('\n', exit - 1);
        text.erase(lf == std::string::npos ? 0 : lf + 1);
    }
    return text;
}

std::optional<std::string> NetscreenSupport::RetrieveConfiguration()
{
    return Retrieve({"set console page 0", "get service user", "get address", "get policy all"}, ReadConfiguration,
                    "Unable to read the configuration of this device");
}

std::optional<std::string> NetscreenSupport::RetrieveAccessLists()
{
    LogWarning("Access-list counters are not available for NetScreen devices");
    return std::nullopt;
}

std::vector<std::string> NetscreenSupport::FindOwnServices(std::string_view configuration)
{
    std::vector<std::string> services;
    const std::vector<std::string_view> lines = SplitLines(configuration);
    size_t i = 0;
    while (i < lines.size() && !Contains(lines[i], "Individual Services:"))
        ++i;
    if (i == lines.size())
        return services;
    for (i = PastHeader(lines, i + 1); i < lines.size() && !lines[i].empty(); ++i)
        if (StartsWith(lines[i], kOwnPrefix))
            services.emplace_back(lines[i].substr(0, 25));
    return services;
}

std::vector<std::string> NetscreenSupport::FindOwnAddresses(std::string_view configuration)
{
    std::vector<std::string> addresses;
    const std::vector<std::string_view> lines = SplitLines(configuration);
    constexpr std::string_view kBlock = "addr zone name ";
    constexpr std::string_view kZoneEnd = "Addresses:";
    size_t i = 0;
    while (i < lines.size() && !Contains(lines[i], kBlock))
        ++i;
    // Blocks follow one another: the line after a block's closing empty line starts the next.
    while (i < lines.size() && Contains(lines[i], kBlock)) {
        ++i;
        std::string zone;
        if (i < lines.size()) {
            const std::string_view line = lines[i];
            if (line.size() > kZoneEnd.size() && line.substr(line.size() - kZoneEnd.size()) == kZoneEnd)
                zone = std::string(line.substr(0, line.size() - kZoneEnd.size() - 1));
        }
        for (i = PastHeader(lines, i + 1); i < lines.size() && !lines[i].empty(); ++i) {
            std::string name(lines[i].substr(0, 21));
            cpTrimRight(name);
            if (StartsWith(name, kOwnPrefix))
                addresses.push_back(zone + " " + name);
        }
        ++i;
    }
    return addresses;
}

std::vector<std::string> NetscreenSupport::FindPolicyIds(std::string_view configuration)
{
    std::vector<std::string> ids;
    const std::vector<std::string_view> lines = SplitLines(configuration);
    size_t i = 0;
    while (i < lines.size() && !Contains(lines[i], "Total regular policies"))
        ++i;
    if (i + 1 >= lines.size() || !StartsWith(lines[i + 1], "    ID"))
        return ids;
    // Rows up to the first empty line; a blank id column continues the policy above.
    for (i += 2; i < lines.size() && !cpTrimmed(lines[i]).empty(); ++i) {
        const std::string_view id = cpTrimmed(lines[i].substr(0, 6));
        if (id.empty())
            continue;
        if (!cpAllDigits(id))
            break;
        ids.emplace_back(id);
    }
    return ids;
}

bool NetscreenSupport::BuildDeployCommands(std::vector<std::string>& commands, std::string_view configuration,
                                           const ACLList* inbound, const ACLList* outbound,
                                           std::vector<std::string>* losses)
{
    std::vector<std::string> lines = {"set console page 0"};
    for (const std::string& id : FindPolicyIds(configuration))
        lines.push_back("unset policy id " + id);
    for (const std::string& service : FindOwnServices(configuration))
        lines.push_back("unset service " + service);
    for (const std::string& address : FindOwnAddresses(configuration))
        lines.push_back("unset address " + address);
    RenderLosses inboundLosses, outboundLosses;
    if (!RenderNetscreenAccessList(lines, inbound, true, &inboundLosses) ||
        !RenderNetscreenPolicies(lines, outbound, "trust", "untrust", kOutboundPrefix, &outboundLosses))
        return false;
    if (losses) {
        for (const std::string& loss : inboundLosses) losses->push_back("Inbound list: " + loss);
        for (const std::string& loss : outboundLosses) losses->push_back("Outbound list: " + loss);
    }
    commands.insert(commands.end(), lines.begin(), lines.end());
    return true;
}

bool NetscreenSupport::Deploy(const ACLList* inbound, const ACLList* outbound)
{
    std::optional<std::string> configuration = RetrieveConfiguration();
    if (!configuration) {
        LogError("Unable to deploy to this device");
        return false;
    }
    std::vector<std::string> commands;
    std::vector<std::string> losses;
    if (!BuildDeployCommands(commands, *configuration, inbound, outbound, &losses)) {
        LogError("Unable to prepare the access lists for this device");
        return false;
    }
    for (const std::string& loss : losses) LogWarning(loss);
    std::optional<std::string> transcript = RunSession(commands);
    if (!transcript) {
        LogError("Unable to deploy to this device");
        return false;
    }
    AnswerCheck check;
    check.isError = IsErrorLine;
    if (!Judge(*transcript, commands, check)) {
        LogError("Unable to deploy to this device");
        return false;
    }
    // Every command waits for a prompt: fewer prompts than commands plus the one before "exit"
    // means the device stopped answering or closed part way.
    if (CountPrompts(*transcript) < commands.size() + 1) {
        LogError("The device ended the session before all commands were sent");
        LogError("Unable to deploy to this device");
        return false;
    }
    // The save: its prompt and the one after it show it was done; asked on leaving, the device
    // says its configuration still differs from the saved one.
    const std::vector<std::string> save = {"save"};
    std::optional<std::string> saved = RunSession(save);
    const bool judged = saved && Judge(*saved, save, check);
    if (judged && (CountPrompts(*saved) < 2 || Contains(*saved, "save?")))
        LogError("The device did not save its configuration");
    if (!judged || CountPrompts(*saved) < 2 || Contains(*saved, "save?")) {
        LogError("Unable to deploy to this device");
        return false;
    }
    return true;
}
