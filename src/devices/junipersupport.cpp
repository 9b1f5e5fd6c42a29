/*
 * Builds and runs JUNOS CLI sessions and reads their transcripts. Deploy renders both lists into
 * one configuration-mode session (BuildDeployCommands), optionally reads the running configuration
 * first to keep what was bound before, runs the session (RunSession), and then judges the result
 * by the commit's answer (CommitSucceeded) and by the echoed lines (CheckAnswers). The retrievals
 * send a fixed command list through Retrieve and cut their text out of the transcript with
 * ReadConfiguration or ReadFirewall. The callers of IsErrorLine trim a line first where the device
 * may indent it, because the match is on the line's start.
 */
#include "devices/junipersupport.h"

#include <algorithm>

#include "devicetext/render.h"
#include "support/cptext.h"

JuniperSupport::JuniperSupport(OvexRouter& record, DriverHost& host, bool ssh) : SessionDriver(record, host, ssh) {}

JuniperSupport::~JuniperSupport() = default;

bool JuniperSupport::IsErrorLine(std::string_view line)
{
    for (std::string_view start : {"error:", "syntax error", "unknown command", "missing argument"})
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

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
    // Over ssh no login prompts are counted, because the transport has already logged in; over
    // telnet the two answers written above are.
    link->QueueLoginCheck(mSsh ? 0 : 2, {">"});
    bool commits = false;
    for (const std::string& command : commands) {
        link->QueueWrite(command);
        if (command == "commit") {
            // The echo comes after every earlier line was answered; the prompt after it ends the
            // commit's answer, however long the device works on it in silence.
            link->QueueExpect("# commit");
            link->QueueExpect("[edit]\n", mCommitWait);
            commits = true;
        }
    }
    link->QueueWrite("exit");
    std::optional<std::string> transcript = Finish(*link);
    // A session that commits is passed back unjudged: Deploy checks it with CheckAnswers and
    // CommitSucceeded, because an error line there does not by itself mean nothing was committed.
    if (!transcript || commits)
        return transcript;
    // The "exit" written above is echoed too, so it is added to the list that Judge compares the
    // transcript with.
    std::vector<std::string> echoed = commands;
    echoed.push_back("exit");
    AnswerCheck check;
    check.isError = IsErrorLine;
    // In operational mode the first "exit" already ends the session.
    check.logout = "exit";
    // The first "show" command becomes scanUntil, so that only refusals before the command's
    // output count, as the header states.
    for (const std::string& command : commands)
        if (command.rfind("show", 0) == 0) {
            check.scanUntil = command;
            break;
        }
    if (!Judge(*transcript, echoed, check))
        return std::nullopt;
    return transcript;
}

std::vector<std::string> JuniperSupport::BuildDeployCommands(const std::vector<std::string>& interfaces,
                                                             const ACLList* inbound, const ACLList* outbound,
                                                             bool* rendered, std::vector<std::string>* losses)
{
    bool ok = true;
    std::vector<std::string> commands = {"set cli screen-length 0", "set cli screen-width 0", "configure"};
    struct Direction {
        const ACLList* list;
        const char* prefix;   // of the filter's name
        const char* binding;  // the binding's last word
        const char* caption;  // of its losses
        std::vector<std::string> terms;
    };
    Direction directions[] = {{inbound, "in_", "input", "Inbound list: ", {}},
                              {outbound, "out_", "output", "Outbound list: ", {}}};
    for (Direction& d : directions) {
        if (!d.list)
            continue;
        RenderLosses lost;
        // The render call comes before "&& ok" so that the second direction is still rendered, and
        // its losses collected, after the first has failed.
        ok = RenderJuniperTerms(d.terms, d.list, &lost) && ok;
        if (losses)
            for (const std::string& loss : lost)
                losses->push_back(d.caption + loss);
    }
    for (const std::string& name : interfaces) {
        for (const Direction& d : directions) {
            if (!d.list)
                continue;
            // Each filter is deleted before it is edited, so the terms replace the old filter
            // whole. When a list renders to no terms, the filter stays deleted, and no "set"
            // binding follows it further down.
            commands.push_back("delete firewall filter " + std::string(d.prefix) + name);
            if (d.terms.empty())
                continue;
            commands.push_back("edit firewall filter " + std::string(d.prefix) + name);
            commands.insert(commands.end(), d.terms.begin(), d.terms.end());
            commands.push_back("exit");
        }
        const std::string binding = "interfaces " + name + " unit 0 family inet filter";
        // With both lists the whole filter stanza of unit 0 is deleted. With one list only that
        // direction's binding goes, so the device keeps the other. Example with inbound only on
        // ge-0/0/0: "delete interfaces ge-0/0/0 unit 0 family inet filter input", then "set ...
        // filter input in_ge-0/0/0".
        if (inbound && outbound)
            commands.push_back("delete " + binding);
        else
            for (const Direction& d : directions)
                if (d.list)
                    commands.push_back("delete " + binding + " " + d.binding);
        for (const Direction& d : directions)
            if (d.list && !d.terms.empty())
                commands.push_back("set " + binding + " " + d.binding + " " + d.prefix + name);
    }
    // This "exit" leaves configuration mode. RunSession then adds one more "exit", which ends the
    // session.
    commands.push_back("commit");
    commands.push_back("exit");
    // The commands are returned even when rendering failed. The caller has to check `rendered`
    // before it sends them.
    if (rendered)
        *rendered = ok;
    return commands;
}

std::optional<std::string> JuniperSupport::ReadConfiguration(std::string_view transcript)
{
    const std::string text = cpUnifyLineEnds(transcript);
    // The configuration runs from just after the echo of "show" up to the next "[edit]" prompt
    // line. When no prompt follows, it runs to the end of the text.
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
    // The next operational prompt ("> ") ends the firewall output. Without one, the rest of the
    // text is taken.
    const size_t prompt = text.find("> ", from);
    return text.substr(from, prompt == std::string::npos ? std::string::npos : prompt - from);
}

bool JuniperSupport::CommitSucceeded(std::string_view transcript)
{
    const std::string text = cpUnifyLineEnds(transcript);
    const std::vector<std::string_view> lines = SplitLines(text);
    // Notes are echoed in "annotate" lines: only what follows the last echo of the command counts.
    size_t at = lines.size();
    // If "commit" is never echoed, `at` stays at lines.size(), the loop below does not run, and
    // the result is false. An empty transcript is judged the same way.
    for (size_t i = lines.size(); i-- > 0;)
        if (IsEcho(lines[i], "commit")) {
            at = i;
            break;
        }
    bool complete = false;
    for (size_t i = at + 1; i < lines.size(); ++i) {
        const std::string_view line = cpTrimmed(lines[i]);
        // The prompt after the commit's answer ends the scan, so later lines (the final exits) are
        // not examined.
        if (line.rfind("[edit", 0) == 0)
            break;
        if (IsErrorLine(line))
            return false;
        complete = complete || line == "commit complete";
    }
    return complete;
}

std::optional<std::string> JuniperSupport::RetrieveConfiguration()
{
    // Screen length and width 0 turn off paging and wrapping, so the whole output arrives in one
    // answer. "show" runs in configuration mode, which prints the brace form that BoundFilterNames
    // reads.
    return Retrieve({"set cli screen-length 0", "set cli screen-width 0", "configure", "show", "exit"},
                    ReadConfiguration, "Unable to read the configuration of this device");
}

std::optional<std::string> JuniperSupport::RetrieveAccessLists()
{
    return Retrieve({"set cli screen-length 0", "set cli screen-width 0", "show firewall", "exit"}, ReadFirewall,
                    "Unable to read the firewall filters of this device");
}

bool JuniperSupport::Deploy(const ACLList* inbound, const ACLList* outbound)
{
    const std::vector<std::string> interfaces = SplitInterfaceNames(mRecord.Interfaces());
    if (interfaces.empty()) {
        LogError("No router interfaces listed for this device");
        return false;
    }
    bool rendered = true;
    std::vector<std::string> losses;
    const std::vector<std::string> commands = BuildDeployCommands(interfaces, inbound, outbound, &rendered, &losses);
    if (!rendered) {
        LogError("Unable to prepare the access lists for this device");
        return false;
    }
    for (const std::string& loss : losses)
        LogWarning(loss);
    if (mKeepPriorLists) {
        // This driver reads nothing before it changes the device: a first deployment looks first.
        std::optional<std::string> configuration = RetrieveConfiguration();
        // A failed read is fatal only when the login itself failed. Otherwise the deployment goes
        // ahead without the prior lists being kept.
        if (!configuration && LoginFailed())
            return false;
        if (configuration) {
            // Only the first interface's bindings are read. A direction that is not being deployed
            // passes none, so nothing is kept for it.
            const auto [in, out] = BoundFilterNames(*configuration, interfaces.front());
            ReadPriorLists(*configuration, inbound ? in : std::nullopt, outbound ? out : std::nullopt);
        }
    }
    std::optional<std::string> transcript = RunSession(commands);
    if (!transcript)
        return false;
    // The session ends the same way whether or not the device took the change; only the commit's
    // answer tells. A refused line may still leave a commit behind it (a term without one of its
    // conditions): that is a failure too.
    std::vector<std::string> echoed = commands;
    echoed.push_back("exit");
    AnswerCheck check;
    check.isError = IsErrorLine;
    check.logouts = 0;  // judged by the commit's answer
    const std::optional<std::string> problem = CheckAnswers(*transcript, echoed, check);
    if (problem)
        LogError(*problem);
    // The commit is judged before the refused line, so a device that committed nothing reports
    // that first.
    if (!CommitSucceeded(*transcript)) {
        LogError("The configuration was not committed on this device");
        return false;
    }
    if (problem) {
        LogError("The device committed the change without the refused line");
        return false;
    }
    return true;
}

std::pair<std::optional<std::string>, std::optional<std::string>>
JuniperSupport::BoundFilterNames(std::string_view configuration, std::string_view interfaceName)
{
    std::pair<std::optional<std::string>, std::optional<std::string>> bound;
    const std::string text = cpUnifyLineEnds(configuration);
    // The names of the blocks around the current line, outermost first.
    std::vector<std::string> path;
    const std::vector<std::string> wanted = {"interfaces", std::string(interfaceName), "unit 0", "family inet", "filter"};
    for (std::string_view line : SplitLines(text)) {
        line = cpTrimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.back() == '{') {
            path.emplace_back(cpTrimmed(line.substr(0, line.size() - 1)));
            continue;
        }
        if (line[0] == '}') {
            if (!path.empty())
                path.pop_back();
            continue;
        }
        // Only statements directly inside the wanted filter block count. When a direction appears
        // twice, the later statement wins.
        if (path != wanted || line.back() != ';')
            continue;
        const std::vector<std::string_view> words = SplitWords(line.substr(0, line.size() - 1));
        // A statement that does not have exactly two words, such as one with extra qualifiers, is
        // skipped.
        if (words.size() != 2)
            continue;
        if (words[0] == "input")
            bound.first = std::string(words[1]);
        else if (words[0] == "output")
            bound.second = std::string(words[1]);
    }
    return bound;
}
