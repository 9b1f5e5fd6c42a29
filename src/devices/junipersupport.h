#pragma once
// The Juniper JUNOS driver. Every interface named in the record gets two firewall filters named
// after it, "in_IF" and "out_IF", rewritten completely on each deployment, bound to unit 0 of the
// interface, and committed.

#include <optional>
#include <string>
#include <string_view>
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
    // the login and password are given at their prompts. The transcript, or none when the device
    // could not be reached.
    virtual std::optional<std::string> RunSession(const std::vector<std::string>& commands);

    // The whole deployment session: both filters of every interface, the bindings, "commit".
    static std::vector<std::string> BuildDeployCommands(const std::vector<std::string>& interfaces,
                                                        const ACLList* inbound, const ACLList* outbound,
                                                        bool* rendered = nullptr);

    // Readers of session transcripts (line ends are unified first); none when the echo of the
    // command is missing.
    static std::optional<std::string> ReadConfiguration(std::string_view transcript);
    static std::optional<std::string> ReadFirewall(std::string_view transcript);
    // True when the transcript shows that the commit went through.
    static bool CommitSucceeded(std::string_view transcript);
};
