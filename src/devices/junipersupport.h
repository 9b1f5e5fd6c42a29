#pragma once
// The Juniper JUNOS driver. Every interface named in the record gets two firewall filters named
// after it, "in_IF" and "out_IF", rewritten completely on each deployment, bound to unit 0 of the
// interface, and committed.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/sessiondriver.h"

class JuniperSupport : public SessionDriver {
public:
    JuniperSupport(OvexRouter& record, DriverHost& host, bool ssh);
    ~JuniperSupport() override;

    bool Deploy(const ACLList* inbound, const ACLList* outbound) override;
    std::optional<std::string> RetrieveConfiguration() override;
    std::optional<std::string> RetrieveAccessLists() override;

    // One session: the commands, then "exit". Over ssh the transport has logged in; over telnet
    // the login and password are given at their prompts. A "commit" is awaited: its echo, then the
    // prompt after its answer, for up to the commit wait. The transcript, or none when the device
    // could not be reached; a session without "commit" (a read) is also none (logged) when the
    // device refused a line before its output or ended the session before the last "exit".
    std::optional<std::string> RunSession(const std::vector<std::string>& commands) override;

    // How long a commit may keep the device silent before the session gives up (two minutes
    // unless set).
    void SetCommitWait(std::chrono::milliseconds wait) { mCommitWait = wait; }

    // The whole deployment session: the filters of every interface, the bindings, "commit". A
    // direction without a list keeps the device's filter; a list without a term that JUNOS can
    // hold filters nothing there, as on the other kinds: the filter is deleted and unbound (a
    // filter without terms would discard every packet). What a filter cannot hold is added to
    // `losses` ("Inbound list: Entry N: ..." or "Outbound list: ...").
    static std::vector<std::string> BuildDeployCommands(const std::vector<std::string>& interfaces,
                                                        const ACLList* inbound, const ACLList* outbound,
                                                        bool* rendered = nullptr,
                                                        std::vector<std::string>* losses = nullptr);

    // Readers of session transcripts (line ends are unified first); none when the echo of the
    // command is missing.
    static std::optional<std::string> ReadConfiguration(std::string_view transcript);
    static std::optional<std::string> ReadFirewall(std::string_view transcript);
    // True when the device answered the last "commit" of the transcript with "commit complete"
    // and no error.
    static bool CommitSucceeded(std::string_view transcript);
    // A line JUNOS prints when it refuses what was typed.
    static bool IsErrorLine(std::string_view line);
    // The filters bound to unit 0 of the interface ("family inet { filter { input NAME; output
    // NAME; } }" in the brace form "show" prints), inbound and outbound.
    static std::pair<std::optional<std::string>, std::optional<std::string>>
    BoundFilterNames(std::string_view configuration, std::string_view interfaceName);

private:
    std::chrono::milliseconds mCommitWait{std::chrono::minutes(2)};
};
