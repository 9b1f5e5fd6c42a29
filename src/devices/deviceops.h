#pragma once
// The device operations: display or save a device's configuration or its access-list counters,
// deploy lists to the checked devices, and roll devices back. Each is queued on the scheduler; the
// driver work runs on a worker thread and only reads the record; the completion (showing or saving
// text, applying what the worker found to the record, OperationFinished) runs on the window thread.

#include <cstdint>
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
constexpr const char* kCountersNamePrefix = "counters-";

// What one operation came to, handed to OperationHost::OperationFinished.
enum class OperationKind {
    Configuration,  // Display / Save Configuration
    Counters,       // Display / Save Counters
    Deployment,     // Deploy, and the deployments a rollback queues
};

struct OperationResult {
    OperationKind mKind = OperationKind::Deployment;
    bool mSave = false;       // display and save: the text was to be saved, not shown
    bool mStarted = false;    // the worker ran (false: cancelled while queued)
    bool mSuccess = false;    // the text was retrieved, or the driver's Deploy succeeded
    bool mCancelled = false;  // cancelled while queued or running
    std::optional<std::string> mText;  // the retrieved text
    // A deployment in which the operator replaced missing interfaces: the record's new interface
    // text. The completion has applied it to the record and saved the device file (SaveDeviceFile)
    // before OperationFinished, and moved the device's rollback history along.
    std::optional<std::string> mSubstitutedInterfaces;
};

// What the operations need from the program that runs them. The driver part (DriverHost) is
// called from worker threads; ShowText, SaveText, SaveDeviceFile and OperationFinished from
// completions on the thread that calls the scheduler's Tick (the window thread). The host must
// outlive every operation queued with it.
class OperationHost : public DriverHost {
public:
    // Opens a text viewer titled with `title`; Save As suggests the name built from namePrefix and
    // name.
    virtual void ShowText(std::string_view text, const char* title, std::string_view namePrefix,
                          std::string_view name) = 0;
    // Asks for a file (suggesting the name built from namePrefix and name) and saves the text.
    virtual void SaveText(std::string_view text, std::string_view namePrefix, std::string_view name) = 0;
    // A deployment (or rollback) of the device ended; called on its worker thread. Prefer
    // OperationFinished, which comes on the window thread.
    virtual void DeploymentFinished(OvexRouter& record, bool success)
    {
        (void)record;
        (void)success;
    }
    // Every operation queued by the functions below ends with exactly one call, on the window
    // thread, failures and cancellations included (after ShowText or SaveText on success).
    virtual void OperationFinished(OvexRouter& record, const OperationResult& result)
    {
        (void)record;
        (void)result;
    }
};

// The state one operation keeps between its worker and its completion.
struct OperationContext {
    std::unique_ptr<ACLList> mInbound;     // copies of the lists to deploy, or absent
    std::unique_ptr<ACLList> mOutbound;
    std::optional<std::string> mResultText;
    bool mCompleted = false;
    bool mSave = false;                    // save the result instead of showing it
    OperationResult mResult;               // written by the worker, read by the completion
    // A device's first deployment: the worker keeps what the device had bound before, and the
    // completion records it in the history.
    bool mKeepPrior = false;
    RouterSupport::PriorLists mPrior;

    OperationContext();
    ~OperationContext();
};

// Display Configuration (save false) / Save Configuration (save true) for the selected record.
// Nothing happens unless it is a device. True when an operation was queued.
bool ShowConfiguration(AclThreads& threads, OperationHost& host, OvexRouter* selected, bool save);
// Display Counters / Save Counters, likewise.
bool ShowCounters(AclThreads& threads, OperationHost& host, OvexRouter* selected, bool save);

// For each checked device, in tree order: records the lists in its rollback history, then queues a
// deployment of copies of them. Before a device's first deployment the history also gets what the
// device had bound until then, once the deployment has read it. Junctions in `checked` are passed over. Returns the number of
// devices whose operation could not be prepared (0 normally).
int DeployToCheckedDevices(AclThreads& threads, OperationHost& host, std::span<OvexRouter* const> checked,
                           const ACLList* inbound, const ACLList* outbound);

// The deploy worker: creates the driver, deploys, and appends the deployment log line. True when
// the driver's Deploy succeeded. The record is only read: an interface substitution the operator
// made goes to `substitution` (when given) for the window thread to apply.
// With `prior` given, the lists the device had bound before are kept there (see
// RouterSupport::KeepPriorLists).
bool RunDeployment(OvexRouter& record, DriverHost& host, const ACLList* inbound, const ACLList* outbound,
                   std::optional<std::string>* substitution = nullptr, RouterSupport::PriorLists* prior = nullptr);

// Window thread: applies an interface substitution a deployment reported: the record's interface
// text, the device file (host.SaveDeviceFile) and the device's rollback history, whose files are
// keyed by the interface text, so that a rollback still finds them. Nothing when it is the same text.
void ApplyInterfaceSubstitution(OperationHost& host, OvexRouter& record, std::string_view interfaces);

// Rolls one device back by a number of its configurations (byCount) or to how it stood `amount`
// seconds ago (see FindRollbackLists), and deploys what it finds through DeployToCheckedDevices.
// 0 when a deployment was queued, 1 when no rollback was available (the reasons are in the device
// log).
int RollbackDevice(AclThreads& threads, OperationHost& host, OvexRouter& record, bool byCount,
                   uint32_t amount);
// Rolls each device back in turn (tree order); the number of devices without an available
// rollback.
int RollbackDevices(AclThreads& threads, OperationHost& host, std::span<OvexRouter* const> devices,
                    bool byCount, uint32_t amount);
