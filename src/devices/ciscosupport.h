#pragma once
// The Cisco IOS driver. Sessions are written blind: the driver types the login, "enable", its
// commands and "quit" without waiting for prompts, and reads what came back from the transcript.
// Deployment runs in two phases so that an interface is never left without a filter: phase 1 writes
// the new lists under unused numbers and points the interfaces at them; phase 2 rebuilds them under
// the names the interfaces used before (or fresh numbers), points the interfaces back and deletes
// the phase 1 lists.

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/sessiondriver.h"

class ACLList;
class ACLEntry;

// The list names one deployment works with. The current names come from the interface's
// configuration or are fresh numbers; the temporary ones are always fresh. Absent until worked out.
struct CiscoListNames {
    std::optional<std::string> mRateLimitInbound;
    std::optional<std::string> mRateLimitOutbound;
    std::optional<std::string> mInbound;
    std::optional<std::string> mOutbound;
    std::optional<std::string> mTempRateLimitInbound;
    std::optional<std::string> mTempRateLimitOutbound;
    std::optional<std::string> mTempInbound;
    std::optional<std::string> mTempOutbound;
    // Every list number was taken, so some of these names belong to lists already on the device.
    bool mNumbersExhausted = false;
};

class CiscoSupport : public SessionDriver {
public:
    CiscoSupport(OvexRouter& record, DriverHost& host, bool ssh);
    ~CiscoSupport() override;

    bool Deploy(const ACLList* inbound, const ACLList* outbound) override;
    // "show running-config" from after "Building configuration..." up to the "end" line.
    std::optional<std::string> RetrieveConfiguration() override;
    // "show access-lists": what follows the echoed command, up to the logout line.
    std::optional<std::string> RetrieveAccessLists() override;

    // One session: login (telnet only), "enable" and its password, no paging, the commands, "quit".
    // The transcript, or none (logged) when the link could not be connected, the session ended
    // before the device echoed "quit", or the device refused a line: the enable password, or in a
    // configuration session any command.
    std::optional<std::string> RunSession(const std::vector<std::string>& commands) override;
    // The check of a session carrying these commands.
    static AnswerCheck SessionCheck(const std::vector<std::string>& commands);
    // A line IOS prints when it refuses what was typed ("% Invalid input detected at '^' marker.",
    // "% Bad secrets", "%Error opening ..."); log messages such as "%SYS-5-CONFIG_I" are not.
    static bool IsErrorLine(std::string_view line);

    // The commands of one deployment phase, read against a fresh copy of the configuration. With
    // analysis the wanted interfaces are checked against the device (and may be replaced by the
    // operator's choice) and the list names are worked out; without, phase 1's names are used and
    // its temporary lists deleted. False, with nothing appended, on failure.
    bool BuildDeployCommands(std::vector<std::string>& commands, std::vector<std::string>& interfaces,
                             const ACLList* inbound, const ACLList* outbound, bool analysis);

    // The commands of one phase for these names, without asking the device anything: phase 1
    // (analysis) writes the temporary lists, phase 2 the current ones and deletes the temporary.
    // False, with nothing appended, when a list could not be expanded.
    static bool RenderDeployCommands(std::vector<std::string>& commands, const std::vector<std::string>& interfaces,
                                     const CiscoListNames& names, const ACLList* inbound, const ACLList* outbound,
                                     bool analysis);

    // Offers a replacement for every wanted interface the device does not have. Holds the
    // process-wide interface lock throughout, so the questions of simultaneous deployments come one
    // after another. False when the device lists no interface or the operator cancelled.
    bool CheckInterfaces(const std::vector<std::string>& deviceInterfaces, std::vector<std::string>& wanted,
                         bool& substituted);

    // Works out the eight list names for the interface from the configuration (see FindListNames).
    void AnalyseListNames(std::string_view configuration, std::string_view interfaceName);
    const CiscoListNames& Names() const { return mNames; }

    // Readers of device text. Line ends of transcripts are unified first.
    static std::optional<std::string> ReadConfiguration(std::string_view transcript);
    static std::optional<std::string> ReadAccessLists(std::string_view transcript);
    // The name of every "interface " line, in the configuration's order.
    static std::vector<std::string> InterfaceNames(std::string_view configuration);
    // The names bound to the interface ("ip access-group", "rate-limit ... access-group"), each
    // serving one role, with fresh numbers for the roles left without one and for the four
    // temporary names. A current inbound or outbound name that the configuration defines as a
    // standard list is not reused: extended rules cannot be written into it.
    static CiscoListNames FindListNames(std::string_view configuration, std::string_view interfaceName);
    // The lists bound to the interface ("ip access-group NAME in|out"), inbound and outbound.
    static std::pair<std::optional<std::string>, std::optional<std::string>>
    BoundListNames(std::string_view configuration, std::string_view interfaceName);
    // The names an allocation must avoid: every "access-list" line's list, every named list, and
    // every list an interface refers to, defined or not.
    static std::set<std::string> UsedListNames(std::string_view configuration);

    // The driver's own IOS lines of a list under a name: a standard number is rewritten with
    // "access-list NAME" lines, any other name as a named extended list closed by "exit". Protocols
    // are written as numbers and only the "established" option is kept. False (nothing appended)
    // when the list could not be expanded into plain rules.
    static bool RenderAccessList(std::vector<std::string>& out, const ACLList& list, std::string_view name);
    // The remark lines and the rule line of one plain entry.
    static void RenderEntry(std::vector<std::string>& out, const ACLEntry& entry, std::string_view prefix);

private:
    CiscoListNames mNames;
};
