#pragma once
// What the device drivers share: terminal sessions that log to the device record, the credentials
// to send, the record's interface names, and list-number allocation.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "devices/plink.h"
#include "devices/routersupport.h"

class SessionDriver : public RouterSupport {
public:
    // The device log of a record, as a terminal session writes to it.
    class RecordLog final : public PlinkLog {
    public:
        explicit RecordLog(OvexRouter& record) : mRecord(record) {}
        void AppendLog(const char* text, size_t length) override;
        // Logged as an "Error: " line; the link's own line feed is not doubled.
        void LogError(std::string_view message) override;

    private:
        OvexRouter& mRecord;
    };

    SessionDriver(OvexRouter& record, DriverHost& host, bool ssh);

    // The record's interface text split at commas, each name trimmed; empty names are dropped.
    static std::vector<std::string> SplitInterfaceNames(std::string_view text);
    // The first of 101..199, then 1..99 (as decimal text) that is not in `used`; it is added to
    // `used`. "151" when every number is taken.
    static std::string NextFreeListNumber(std::set<std::string>& used);
    // Lines split at line feeds; the text after the last one is a line too (possibly empty).
    static std::vector<std::string_view> SplitLines(std::string_view text);
    // The position just after the first `marker` at or after `from`, or npos.
    static size_t FindAfter(std::string_view text, std::string_view marker, size_t from = 0);
    // The runs of non-blank characters of a line.
    static std::vector<std::string_view> SplitWords(std::string_view line);
    // The text of a transcript (line ends unified) after `start`, up to and including the line
    // feed that begins `end`; none when either marker is missing.
    static std::optional<std::string> TextBetween(std::string_view transcript, std::string_view start,
                                                  std::string_view end);

    // Credentials to send: the record's own with its override on, else the operator's.
    std::string LoginText() const;
    std::string PasswordText() const;
    std::string EnablePasswordText() const;

    // Sessions end after this long without traffic (the link's ten seconds unless set).
    void SetSessionIdleLimit(std::chrono::milliseconds limit) { mSessionIdleLimit = limit; }

    // One session with the device carrying these commands: the transcript, or none when the device
    // could not be reached or (logged) did not answer as it should.
    virtual std::optional<std::string> RunSession(const std::vector<std::string>& commands) = 0;

    // How a session's transcript is judged.
    struct AnswerCheck {
        // A line the device prints when it refuses a command.
        std::function<bool(std::string_view line)> isError;
        // The command that ends the session and how many times it is typed: a device that echoed
        // the last of them had read and answered everything before. Empty: not checked.
        std::string logout;
        size_t logouts = 1;
        // When set, lines after the echo of this command are not scanned (a read whose output is
        // the device's own text, in which any line may appear).
        std::optional<std::string> scanUntil;
    };
    // What went wrong in a session, as a message naming the refused command, or none. `commands` are
    // the typed lines whose echoes the transcript shows (passwords excluded), in order.
    static std::optional<std::string> CheckAnswers(std::string_view transcript,
                                                   const std::vector<std::string>& commands,
                                                   const AnswerCheck& check);
    // Whether the (trimmed) line is the echo of `command` after a prompt.
    static bool IsEcho(std::string_view line, std::string_view command);

protected:
    // CheckAnswers for a session of this driver: the problem is logged, and false answered then.
    bool Judge(std::string_view transcript, const std::vector<std::string>& commands, const AnswerCheck& check);

    using Reader = std::function<std::optional<std::string>(std::string_view transcript)>;
    // A read: one session with the commands, its transcript given to the reader; `failure` is
    // logged when the reader finds nothing (unless empty).
    std::optional<std::string> Retrieve(const std::vector<std::string>& commands, const Reader& reader,
                                        std::string_view failure);

    // A connected session to the device, or null (nothing is logged here). Tests replace it to talk
    // to a device of their own.
    virtual std::unique_ptr<Plink> OpenSession(PlinkLog& log, const PlinkTarget& target, bool telnet);

    // OpenSession for this record; logs "Unable to connect to router." when it fails.
    std::unique_ptr<Plink> Connect();
    // Plays the queued script; the transcript, or none when nothing came back or the device
    // refused the log-in (logged as "Login failed for NAME"). A session's first login check is
    // the log-in, a later one the enable password.
    std::optional<std::string> Finish(Plink& link);
    // The last session ended on refused credentials.
    bool LoginFailed() const { return mLoginFailed; }

    // Reads the lists of these names out of the configuration into Prior(), each only when the
    // model holds it exactly (a warning says why one is not kept).
    void ReadPriorLists(std::string_view configuration, const std::optional<std::string>& inbound,
                        const std::optional<std::string>& outbound);

    void LogError(const std::string& message) const;
    void LogWarning(const std::string& message) const;

    PlinkLog& SessionLog() { return mLog; }

private:
    RecordLog mLog;
    std::optional<std::chrono::milliseconds> mSessionIdleLimit;
    bool mSessionJudgedBad = false;  // the last Judge found a problem
    bool mLoginFailed = false;
};
