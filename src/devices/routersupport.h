#pragma once
// The device driver interface. A driver knows how to log into one kind of device, deploy access
// lists to it and fetch its configuration and access-list listing. Drivers live for one device
// operation on a worker thread: create, call one operation, destroy.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devices/ovexrouter.h"

class ACLList;

// What a driver needs from the program besides its record. The GUI and ovexctl implement it; the
// defaults suit a caller that has nobody to ask (no login, every question answered "Cancel").
// Every call except SaveDeviceFile comes from a worker thread and blocks that worker until the
// answer is known; an implementation must not wait for the worker's own operation to complete.
class DriverHost {
public:
    virtual ~DriverHost() = default;

    // The operator's login (Log In). Called on workers, by several at once: it must not change
    // while device operations run (the window program refuses Log In while busy).
    virtual OvexCredentials OperatorCredentials() const { return {}; }
    // A message box with an error icon; returns when the operator has closed it.
    virtual void ShowError(const char* text, const char* caption)
    {
        (void)text;
        (void)caption;
    }
    // "Interface Not Found in Router": offers the device's interfaces in place of `missing`. True
    // with `chosen` set when the operator picked one, false on Cancel.
    virtual bool ChooseAlternateInterface(const OvexRouter& record, const std::string& missing,
                                          const std::vector<std::string>& deviceInterfaces,
                                          std::string& chosen)
    {
        (void)record;
        (void)missing;
        (void)deviceInterfaces;
        (void)chosen;
        return false;
    }
    // A substitution changed the record's interfaces: the device file must be saved. Called on
    // the window thread by the deployment's completion, after it applied the substitution.
    virtual void SaveDeviceFile() {}
};

class RouterSupport;

// Builds the driver of one device family; `ssh` selects the transport.
using DriverFactory =
    std::function<std::unique_ptr<RouterSupport>(OvexRouter& record, DriverHost& host, bool ssh)>;

class RouterSupport {
public:
    // Logged to the device when a record holds a kind outside 0..6.
    static constexpr const char* kUnknownKindMessage = "Can't happen in RouterSupport::Create()";

    RouterSupport(OvexRouter& record, DriverHost& host, bool ssh) : mRecord(record), mHost(host), mSsh(ssh) {}
    RouterSupport(const RouterSupport&) = delete;
    RouterSupport& operator=(const RouterSupport&) = delete;
    virtual ~RouterSupport() = default;

    // Replaces the permanent lists of the device's interfaces with these (either may be absent).
    // Failures are logged to the device as "Error: " lines.
    virtual bool Deploy(const ACLList* inbound, const ACLList* outbound) = 0;
    // The device's configuration, or nothing on failure.
    virtual std::optional<std::string> RetrieveConfiguration() = 0;
    // The device's access-list listing with counters, or nothing on failure.
    virtual std::optional<std::string> RetrieveAccessLists() = 0;

    // The driver for the record's kind, or null: for a kind outside 0..6 and for a family whose
    // driver is not part of this build the reason is logged to the device as an error line; an
    // allocation failure logs nothing. Never ends the process: workers call it.
    static std::unique_ptr<RouterSupport> Create(OvexRouter& record, DriverHost& host);
    // The same for an explicit kind (records never hold an invalid one; tests do).
    static std::unique_ptr<RouterSupport> CreateForKind(OvexRouter& record, DriverHost& host, uint32_t kind);

    // Installs the factory of a family in place of the built-in driver (an empty factory restores
    // it) and returns the one it replaces. Change factories only while no operation runs.
    static DriverFactory SetDriverFactory(DeviceFamily family, DriverFactory factory);

    // The process-wide lock that keeps the interface dialogs of simultaneous deployments one after
    // another.
    static std::mutex& InterfaceLock();

    OvexRouter& Record() const { return mRecord; }
    DriverHost& Host() const { return mHost; }
    bool UsesSsh() const { return mSsh; }
    // After a Deploy in which the operator replaced missing interfaces: the record's interface text
    // with the replacements. Drivers never change the record (other threads read it); the
    // deployment's completion applies this on the window thread.
    const std::optional<std::string>& SubstitutedInterfaces() const { return mSubstitutedInterfaces; }

    // Asks Deploy to keep what the device's first interface had bound before the deployment
    // changed anything: a device's first deployment keeps it so that a rollback can return to it.
    void KeepPriorLists() { mKeepPriorLists = true; }
    // The kept lists, each absent when nothing was bound that way or the list could not be read
    // into the model exactly.
    struct PriorLists {
        std::shared_ptr<ACLList> mInbound;
        std::shared_ptr<ACLList> mOutbound;
    };
    const PriorLists& Prior() const { return mPrior; }

protected:
    std::optional<std::string> mSubstitutedInterfaces;
    bool mKeepPriorLists = false;
    PriorLists mPrior;
    OvexRouter& mRecord;
    DriverHost& mHost;
    bool mSsh;
};
