#pragma once
// The device operations: display or save a device's configuration or its access-list counters,
// and deploy lists to the checked devices. Each is queued on the scheduler; the driver work runs on
// a worker thread and the completion (showing or saving text) on the window thread.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devices/routersupport.h"

class ACLList;
class AclThreads;
class OvexRouter;

constexpr const char* kConfigurationTitle = "Device Configuration Information";
constexpr const char* kCountersTitle = "Access List Information";
// Saved and shown texts are suggested a file name built from this prefix and the device address.
constexpr const char* kConfigurationNamePrefix = "config-";

// What the operations need from the program that runs them. The driver part (DriverHost) is
// called from worker threads; ShowText and SaveText from completions on the window thread. The
// host must outlive every operation queued with it.
class OperationHost : public DriverHost {
public:
    // Opens a text viewer titled with `title`; Save As suggests the name built from namePrefix and
    // name.
    virtual void ShowText(std::string_view text, const char* title, std::string_view namePrefix,
                          std::string_view name) = 0;
    // Asks for a file (suggesting the name built from namePrefix and name) and saves the text.
    virtual void SaveText(std::string_view text, std::string_view namePrefix, std::string_view name) = 0;
    // A deployment (or rollback) of the device ended; called on its worker thread.
    virtual void DeploymentFinished(OvexRouter& record, bool success)
    {
        (void)record;
        (void)success;
    }
};

// The state one operation keeps between its worker and its completion.
struct OperationContext {
    std::unique_ptr<ACLList> mInbound;     // copies of the lists to deploy, or absent
    std::unique_ptr<ACLList> mOutbound;
    std::optional<std::string> mResultText;
    bool mCompleted = false;
    bool mSave = false;                    // save the result instead of showing it

    OperationContext();
    ~OperationContext();
};

// Display Configuration (save false) / Save Configuration (save true) for the selected record.
// Nothing happens unless it is a device. True when an operation was queued.
bool ShowConfiguration(AclThreads& threads, OperationHost& host, OvexRouter* selected, bool save);
// Display Counters / Save Counters, likewise.
bool ShowCounters(AclThreads& threads, OperationHost& host, OvexRouter* selected, bool save);

// For each checked device, in tree order: records the lists in its rollback history, then queues a
// deployment of copies of them. Junctions in `checked` are passed over. Returns the number of
// devices whose operation could not be prepared (0 normally).
int DeployToCheckedDevices(AclThreads& threads, OperationHost& host, std::span<OvexRouter* const> checked,
                           const ACLList* inbound, const ACLList* outbound);

// The deploy worker: creates the driver, deploys, and appends the deployment log line. True when
// the driver's Deploy succeeded.
bool RunDeployment(OvexRouter& record, DriverHost& host, const ACLList* inbound, const ACLList* outbound);
