#pragma once
// The NetScreen ScreenOS driver. ScreenOS has no access lists: a list becomes services, addresses
// and policies between the zones "untrust" and "trust", named with the prefix "ovex_". A deployment
// reads the device's services, addresses and policies, removes every policy and the program's own
// services and addresses, writes the new ones, and when the device took every line saves the
// configuration.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/sessiondriver.h"

class NetscreenSupport : public SessionDriver {
public:
    NetscreenSupport(OvexRouter& record, DriverHost& host, bool ssh);
    ~NetscreenSupport() override;

    // The record's interfaces play no part: policies are zone-based.
    bool Deploy(const ACLList* inbound, const ACLList* outbound) override;
    // The output of "get service user", "get address" and "get policy all", without prompts.
    std::optional<std::string> RetrieveConfiguration() override;
    // ScreenOS keeps no access-list counters this driver reads: always none.
    std::optional<std::string> RetrieveAccessLists() override;

    // One session: the login over telnet, each command after the "->" prompt, then "exit", and "n"
    // when the device asks whether to save: a read never saves someone's unsaved changes, and a
    // deployment saves with a "save" session of its own once every line was taken. The transcript,
    // or none when the device could not be reached.
    std::optional<std::string> RunSession(const std::vector<std::string>& commands) override;
    // A line ScreenOS prints when it refuses what was typed.
    static bool IsErrorLine(std::string_view line);

    // The deployment commands for a device whose configuration (as RetrieveConfiguration answers
    // it) is given. False when a list could not be rendered. What the policies could not hold
    // exactly is added to `losses` ("Inbound list: Entry N: ..." or "Outbound list: ...").
    static bool BuildDeployCommands(std::vector<std::string>& commands, std::string_view configuration,
                                    const ACLList* inbound, const ACLList* outbound,
                                    std::vector<std::string>* losses = nullptr);

    // Readers of the "get" tables in a configuration. Services: the first 25 characters of each
    // "ovex_" row (blanks kept). Addresses: "ZONE NAME" for each "ovex_" row. Policy ids: every
    // policy, the operator's too; a policy with several addresses or services continues on rows
    // whose id column is blank.
    static std::vector<std::string> FindOwnServices(std::string_view configuration);
    static std::vector<std::string> FindOwnAddresses(std::string_view configuration);
    static std::vector<std::string> FindPolicyIds(std::string_view configuration);

    // The configuration out of a session transcript (line ends are unified first); none when the
    // echo of "get service user" is missing.
    static std::optional<std::string> ReadConfiguration(std::string_view transcript);
};
