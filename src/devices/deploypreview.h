#pragma once
// What a deployment would send to one device, worked out without connecting to it: the drivers'
// own command builders run on the lists, and whatever the device's answers decide at deploy time
// (list names on Cisco devices, the objects a NetScreen already holds, an interface question) is
// named in notes instead of guessed.

#include <span>
#include <string>
#include <vector>

class ACLList;
class OvexRouter;

// One session of the deployment that changes the device, in the order the driver opens them.
struct DeploySession {
    std::string mTitle;
    std::vector<std::string> mCommands;
};

struct DeployPreview {
    // What the device's answers decide at deploy time, and what the listing leaves out.
    std::vector<std::string> mNotes;
    std::vector<DeploySession> mSessions;
    // Why the driver would stop before sending anything ("" when it would go ahead).
    std::string mError;
};

// Placeholders for the list names a Cisco driver picks from the device's configuration.
inline constexpr const char* kPreviewInboundList = "{IN-LIST}";
inline constexpr const char* kPreviewOutboundList = "{OUT-LIST}";
inline constexpr const char* kPreviewTempInboundList = "{TEMP-IN-LIST}";
inline constexpr const char* kPreviewTempOutboundList = "{TEMP-OUT-LIST}";

// The preview of deploying the lists (either may be null) to the device.
DeployPreview PreviewDeployment(const OvexRouter& record, const ACLList* inbound, const ACLList* outbound);

// The preview as text, under a heading that names the device and its kind.
std::string DeployPreviewText(const OvexRouter& record, const DeployPreview& preview);
// The previews of every device record (junctions are skipped), one after another.
std::string DeployPreviewText(std::span<const OvexRouter* const> devices, const ACLList* inbound,
                              const ACLList* outbound);
