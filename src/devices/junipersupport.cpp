#include "devices/junipersupport.h"

#include "devicetext/render.h"
#include "support/cptext.h"

JuniperSupport::JuniperSupport(OvexRouter& record, DriverHost& host, bool ssh) : SessionDriver(record, host, ssh) {}

JuniperSupport::~JuniperSupport() = default;

std::optional<std::string> JuniperSupport::RunSession(const std::vector<std::string>& commands)
{
    std::unique_ptr<Plink> link = Connect();
    if (!link)
        return std::nullopt;
    if (!mSsh) {
        link->QueueExpect("login: ");
        link->QueueWrite(LoginText());
        link->QueueExpect("Password:");
        link->QueueWrite(PasswordText());
    }
    for (const std::string& command : commands)
        link->QueueWrite(command);
    link->QueueWrite("exit");
    return Finish(*link);
}

std::vector<std::string> JuniperSupport::BuildDeployCommands(const std::vector<std::string>& interfaces,
                                                             const ACLList* inbound, const ACLList* outbound,
                                                             bool* rendered)
{
    bool ok = true;
    std::vector<std::string> commands = {"set cli screen-length 0", "set cli screen-width 0", "configure"};
    // A direction without a list keeps the filter the device has: a filter with no terms
    // discards everything, so binding an empty one would cut the interface off.
    for (const std::string& name : interfaces) {
        for (const auto& [list, prefix] : {std::pair{inbound, "in_"}, std::pair{outbound, "out_"}}) {
            if (!list)
                continue;
            commands.push_back("delete firewall filter " + std::string(prefix) + name);
            commands.push_back("edit firewall filter " + std::string(prefix) + name);
            ok = RenderJuniperTerms(commands, list) && ok;
            commands.push_back("exit");
        }
        const std::string binding = "interfaces " + name + " unit 0 family inet filter";
        if (inbound && outbound)
            commands.push_back("delete " + binding);
        else if (inbound)
            commands.push_back("delete " + binding + " input");
        else if (outbound)
            commands.push_back("delete " + binding + " output");
        if (inbound)
            commands.push_back("set " + binding + " input in_" + name);
        if (outbound)
            commands.push_back("set " + binding + " output out_" + name);
    }
    commands.push_back("commit");
    commands.push_back("exit");
    if (rendered)
        *rendered = ok;
    return commands;
}

std::optional<std::string> JuniperSupport::ReadConfiguration(std::string_view transcript)
{
    const std::string text = cpUnifyLineEnds(transcript);
    const size_t from = FindAfter(text, "# show \n");
    if (from == std::string::npos)
        return std::nullopt;
    const size_t edit = text.find("[edit]\n", from);
    return text.substr(from, edit == std::string::npos ? std::string::npos : edit - from);
}

std::optional<std::string> JuniperSupport::ReadFirewall(std::string_view transcript)
{
    const std::string text = cpUnifyLineEnds(transcript);
    const size_t from = FindAfter(text, "> show firewall");
    if (from == std::string::npos)
        return std::nullopt;
    const size_t prompt = text.find("> ", from);
    return text.substr(from, prompt == std::string::npos ? std::string::npos : prompt - from);
}

bool JuniperSupport::CommitSucceeded(std::string_view transcript)
{
    return transcript.find("commit complete") != std::string_view::npos;
}

std::optional<std::string> JuniperSupport::RetrieveConfiguration()
{
    std::optional<std::string> transcript =
        RunSession({"set cli screen-length 0", "set cli screen-width 0", "configure", "show", "exit"});
    if (!transcript)
        return std::nullopt;
    std::optional<std::string> configuration = ReadConfiguration(*transcript);
    if (!configuration)
        LogError("Unable to read the configuration of this device");
    return configuration;
}

std::optional<std::string> JuniperSupport::RetrieveAccessLists()
{
    std::optional<std::string> transcript =
        RunSession({"set cli screen-length 0", "set cli screen-width 0", "show firewall", "exit"});
    if (!transcript)
        return std::nullopt;
    std::optional<std::string> firewall = ReadFirewall(*transcript);
    if (!firewall)
        LogError("Unable to read the firewall filters of this device");
    return firewall;
}

bool JuniperSupport::Deploy(const ACLList* inbound, const ACLList* outbound)
{
    const std::vector<std::string> interfaces = SplitInterfaceNames(mRecord.Interfaces());
    if (interfaces.empty()) {
        LogError("No router interfaces listed for this device");
        return false;
    }
    bool rendered = true;
    const std::vector<std::string> commands = BuildDeployCommands(interfaces, inbound, outbound, &rendered);
    if (!rendered) {
        LogError("Unable to prepare the access lists for this device");
        return false;
    }
    std::optional<std::string> transcript = RunSession(commands);
    if (!transcript)
        return false;
    // The session ends the same way whether or not the device took the change; only the commit's
    // answer tells.
    if (!CommitSucceeded(*transcript)) {
        LogError("The configuration was not committed on this device");
        return false;
    }
    return true;
}
