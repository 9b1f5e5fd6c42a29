#pragma once
// The Cisco PIX driver. A PIX binds access lists inbound only, so only the inbound list is
// deployed. Like the IOS driver it deploys in two phases, so that an interface is never left
// without a filter: phase 1 installs the list under a free number and binds it, phase 2 rebuilds it
// under the name the interface used before, binds that and deletes the temporary list; "write mem"
// then saves the configuration.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/sessiondriver.h"

class PixSupport : public SessionDriver {
public:
    PixSupport(OvexRouter& record, DriverHost& host, bool ssh);
    ~PixSupport() override;

    // A PIX binds lists inbound only: a deployment with an outbound list that has entries fails
    // before anything is sent (an empty one filters nothing, as no list does).
    bool Deploy(const ACLList* inbound, const ACLList* outbound) override;
    std::optional<std::string> RetrieveConfiguration() override;
    std::optional<std::string> RetrieveAccessLists() override;

    // One session: log in, enable, configuration mode, the commands, "quit" twice. The transcript,
    // or none (logged) when the device could not be reached, refused a line, or ended the session
    // before it echoed the last "quit".
    std::optional<std::string> RunSession(const std::vector<std::string>& commands) override;
    // A line a PIX prints when it refuses what was typed.
    static bool IsErrorLine(std::string_view line);

    // The commands of one phase, after reading the configuration afresh. With analysis the current
    // and temporary names are worked out and the list goes under the temporary name; without, it
    // goes under the current name and the temporary list is deleted. False when the configuration
    // could not be read (nothing is appended then).
    bool BuildDeployCommands(std::vector<std::string>& commands, const std::vector<std::string>& interfaces,
                             const ACLList* inbound, bool analysis);
    // The commands of one phase for these names, without asking the device anything. False, with
    // nothing appended, when the list could not be expanded.
    static bool RenderDeployCommands(std::vector<std::string>& commands, const std::vector<std::string>& interfaces,
                                     std::string_view currentName, std::string_view temporaryName,
                                     const ACLList* inbound, bool analysis);
    // Finds the list bound inbound to `interface` and picks the temporary name; a fresh number
    // stands in for a missing current name.
    void AnalyseListNames(std::string_view configuration, std::string_view interface);

    const std::optional<std::string>& CurrentName() const { return mCurrentName; }
    const std::optional<std::string>& TemporaryName() const { return mTemporaryName; }
    // Every list number was taken when the names were worked out: a deployment cannot go ahead.
    bool NumbersExhausted() const { return mNumbersExhausted; }

    // Readers of session transcripts (line ends are unified first). None when the markers of the
    // device's answer are missing.
    static std::optional<std::string> ReadConfiguration(std::string_view transcript);
    static std::optional<std::string> ReadAccessLists(std::string_view transcript);

private:
    std::optional<std::string> mCurrentName;
    std::optional<std::string> mTemporaryName;
    bool mNumbersExhausted = false;
    bool mBoundBefore = false;  // mCurrentName was bound to the interface, not allocated
};
