/*
 * Holds the session machinery shared by the drivers. Static helpers cut transcripts into lines,
 * words and marked spans. The login texts are chosen by the record from the host's operator
 * credentials. Connect and Finish open a terminal session and play it, logging failures to the
 * record. CheckAnswers traces a refusal back to the command whose echo precedes it. Retrieve ties
 * a subclass's RunSession to a reader, using the flag that Judge sets to decide whether to log the
 * failure.
 */
#include "devices/sessiondriver.h"

#include "devicetext/importlists.h"
#include "model/acllist.h"
#include "support/cptext.h"

void SessionDriver::RecordLog::AppendLog(const char* text, size_t length)
{
    mRecord.AppendLog(text, length);
}

void SessionDriver::RecordLog::LogError(std::string_view message)
{
    // Only one trailing line feed is removed, because LogMessage ends the line itself; "timeout\n"
    // is logged as "timeout".
    if (!message.empty() && message.back() == '\n')
        message.remove_suffix(1);
    // "%.*s" with an explicit length is used because a string_view need not end in a NUL.
    mRecord.LogMessage(true, "%.*s", static_cast<int>(message.size()), message.data());
}

std::vector<std::string> SessionDriver::SplitInterfaceNames(std::string_view text)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        // Example: " Fa0/0, ,Fa0/1" gives "Fa0/0" and "Fa0/1"; the blank middle piece is dropped,
        // and empty text gives an empty vector.
        const size_t comma = text.find(',', start);
        const std::string_view piece =
            cpTrimmed(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!piece.empty())
            names.emplace_back(piece);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return names;
}

std::string SessionDriver::NextFreeListNumber(std::set<std::string>& used)
{
    auto take = [&](unsigned number) -> std::optional<std::string> {
        std::string name = std::to_string(number);
        if (used.count(name))
            return std::nullopt;
        used.insert(name);
        return name;
    };
    // 101..199 are tried before 1..99; a number that is returned is also inserted, so later calls
    // skip it.
    for (unsigned n = 101; n <= 199; ++n)
        if (auto name = take(n))
            return *name;
    for (unsigned n = 1; n <= 99; ++n)
        if (auto name = take(n))
            return *name;
    // Every number of both ranges is already in `used` here; this fallback is not inserted into
    // it.
    return "151";
}

std::vector<std::string_view> SessionDriver::SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (;;) {
        // Example: "a\nb\n" gives "a", "b" and a final empty line.
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

size_t SessionDriver::FindAfter(std::string_view text, std::string_view marker, size_t from)
{
    if (from > text.size())
        return std::string_view::npos;
    const size_t at = text.find(marker, from);
    // Example: text "abc>def" with marker ">" gives 4, the index of 'd'.
    return at == std::string_view::npos ? at : at + marker.size();
}

std::vector<std::string_view> SessionDriver::SplitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && cpIsSpace(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !cpIsSpace(line[i]))
            ++i;
        // Runs of blanks, including trailing ones, leave i == start, so no empty word is ever
        // added.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<std::string> SessionDriver::TextBetween(std::string_view transcript, std::string_view start,
                                                      std::string_view end)
{
    // Line ends are unified first, so markers containing "\n" also match CRLF transcripts.
    const std::string text = cpUnifyLineEnds(transcript);
    const size_t from = FindAfter(text, start);
    if (from == std::string::npos)
        return std::nullopt;
    const size_t at = text.find(end, from);
    if (at == std::string::npos)
        return std::nullopt;
    // The length includes the first character of `end`. Example: text "X\nfoo\n#", start "X", end
    // "\n#" gives from 1 and at 5, so the result is "\nfoo\n".
    return text.substr(from, at + 1 - from);
}

SessionDriver::SessionDriver(OvexRouter& record, DriverHost& host, bool ssh)
    : RouterSupport(record, host, ssh), mLog(record)
{
}

std::string SessionDriver::LoginText() const
{
    // OperatorCredentials is asked afresh on each call; the record decides whether its own
    // override or the operator's login applies.
    return mRecord.LoginFor(mHost.OperatorCredentials());
}

std::string SessionDriver::PasswordText() const
{
    return mRecord.PasswordFor(mHost.OperatorCredentials());
}

std::string SessionDriver::EnablePasswordText() const
{
    return mRecord.EnablePasswordFor(mHost.OperatorCredentials());
}

std::unique_ptr<Plink> SessionDriver::OpenSession(PlinkLog& log, const PlinkTarget& target, bool telnet)
{
    auto link = std::make_unique<Plink>();
    // Nothing is logged on failure here; Connect reports it.
    if (!link->Connect(log, target, telnet))
        return nullptr;
    return link;
}

std::unique_ptr<Plink> SessionDriver::Connect()
{
    PlinkTarget target;
    target.kind = mRecord.Kind();
    target.address = mRecord.Address();
    target.login = LoginText();
    target.password = PasswordText();
    // Telnet is used exactly when the driver was not built for SSH.
    std::unique_ptr<Plink> link = OpenSession(mLog, target, !mSsh);
    if (!link) {
        LogError("Unable to connect to router.");
        return nullptr;
    }
    // With no limit set, the link keeps its own default.
    if (mSessionIdleLimit)
        link->SetIdleLimit(*mSessionIdleLimit);
    return link;
}

std::optional<std::string> SessionDriver::Finish(Plink& link)
{
    link.Run();
    link.Close();
    // The link is run to its end and closed before its ending is read.
    mLoginFailed = link.HowEnded() == Plink::Ending::LoginFailed;
    if (mLoginFailed) {
        // A passed login check means the log-in itself succeeded and a later check failed, so the
        // enable refusal is logged before the general login failure.
        if (link.LoginChecksPassed() > 0)
            LogError("The device refused the enable password");
        LogError("Login failed for " + (mRecord.Description().empty() ? mRecord.Address() : mRecord.Description()));
        return std::nullopt;
    }
    std::string transcript = link.Transcript();
    // An empty transcript counts as failure without a log line.
    if (transcript.empty())
        return std::nullopt;
    return transcript;
}

void SessionDriver::LogError(const std::string& message) const
{
    mRecord.LogMessage(true, "%s", message.c_str());
}

void SessionDriver::LogWarning(const std::string& message) const
{
    mRecord.LogMessage(false, "%s", message.c_str());
}

std::optional<std::string> SessionDriver::Retrieve(const std::vector<std::string>& commands, const Reader& reader,
                                                   std::string_view failure)
{
    // The flag is reset so it reflects only this session; only Judge sets it, so a RunSession that
    // fails without judging logs nothing here.
    mSessionJudgedBad = false;
    std::optional<std::string> transcript = RunSession(commands);
    if (!transcript) {
        // A device that answered badly (not one that could not be reached): the read failed.
        if (mSessionJudgedBad && !failure.empty())
            LogError(std::string(failure));
        return std::nullopt;
    }
    std::optional<std::string> text = reader(*transcript);
    if (!text && !failure.empty())
        LogError(std::string(failure));
    return text;
}

bool SessionDriver::Judge(std::string_view transcript, const std::vector<std::string>& commands,
                          const AnswerCheck& check)
{
    std::optional<std::string> problem = CheckAnswers(transcript, commands, check);
    mSessionJudgedBad = problem.has_value();
    if (problem)
        LogError(*problem);
    return !problem;
}

bool SessionDriver::IsEcho(std::string_view line, std::string_view command)
{
    line = cpTrimmed(line);
    command = cpTrimmed(command);
    if (command.empty() || line.size() < command.size() ||
        line.substr(line.size() - command.size()) != command)
        return false;
    // Example: the line "router# show run" with command "show run" is an echo because ' ' precedes
    // it, while "xshow run" is not.
    if (line.size() == command.size())
        return true;
    const char before = line[line.size() - command.size() - 1];
    return before == '#' || before == '>' || before == ' ';
}

std::optional<std::string> SessionDriver::CheckAnswers(std::string_view transcript,
                                                       const std::vector<std::string>& commands,
                                                       const AnswerCheck& check)
{
    const std::string text = cpUnifyLineEnds(transcript);
    const std::vector<std::string_view> lines = SplitLines(text);
    // The command a line answers: the nearest echo before it.
    auto answered = [&](size_t at) -> std::optional<std::string> {
        // The search runs backwards from the line before `at`; on each line, commands are tried in
        // their given order.
        for (size_t j = at; j-- > 0;)
            for (const std::string& command : commands)
                if (IsEcho(lines[j], command))
                    return std::string(cpTrimmed(command));
        return std::nullopt;
    };
    size_t logouts = 0;
    bool scanning = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The scanUntil echo line is itself still scanned, because the test below it runs after
        // this one.
        if (scanning && check.isError && check.isError(cpTrimmed(lines[i]))) {
            const std::string line(cpTrimmed(lines[i]));
            std::optional<std::string> command = answered(i);
            // A refused "enable" is reported as a refused enable password rather than a refused
            // command.
            if (command == "enable")
                return "The device refused the enable password: " + line;
            if (command)
                return "The device refused \"" + *command + "\": " + line;
            return "The device answered: " + line;
        }
        if (check.scanUntil && IsEcho(lines[i], *check.scanUntil))
            scanning = false;
        if (!check.logout.empty() && IsEcho(lines[i], check.logout))
            ++logouts;
    }
    // Example: logouts = 2 with only one logout echo seen means the device stopped early.
    if (!check.logout.empty() && logouts < check.logouts) {
        std::string message = "The session ended before the device had answered every command";
        // Passing lines.size() searches back from the last line, naming the last command the
        // device echoed.
        if (std::optional<std::string> last = answered(lines.size()))
            message += " (the last one answered: \"" + *last + "\")";
        return message;
    }
    return std::nullopt;
}

void SessionDriver::ReadPriorLists(std::string_view configuration, const std::optional<std::string>& inbound,
                                   const std::optional<std::string>& outbound)
{
    const std::string text = cpUnifyLineEnds(configuration);
    const std::vector<std::string_view> lines = SplitLines(text);
    auto read = [&](const std::optional<std::string>& name) -> std::shared_ptr<ACLList> {
        if (!name)
            return nullptr;
        auto list = std::make_shared<ACLList>();
        // Each name gets a fresh list, and only an exact import is kept.
        const ImportResult result = ImportConfigList(lines, *name, ImportOptions{}, *list);
        if (result.Exact())
            return list;
        // A rollback must restore exactly what was there; an approximation could open or close
        // traffic nobody asked for.
        LogWarning("The list " + *name + " bound before this deployment cannot be kept for a rollback");
        return nullptr;
    };
    // Both slots are overwritten on each call; an absent name leaves that slot null.
    mPrior.mInbound = read(inbound);
    mPrior.mOutbound = read(outbound);
}
