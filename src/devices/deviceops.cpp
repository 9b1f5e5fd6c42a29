/*
 * Queues device operations on AclThreads as worker and completion lambda pairs that share one
 * OperationContext through a shared_ptr. Workers create a driver for the record and fill mResult.
 * Completions act once, guarded by mCompleted, hand results to the OperationHost and update the
 * device file and history. Retrievals fetch configuration or counters, deployments copy the lists
 * before queueing and may keep the device's prior lists, and rollbacks redeploy lists found in the
 * history.
 */
#include "devices/deviceops.h"

#include <chrono>
#include <new>

#include "devices/aclthreads.h"
#include "devices/cancelflag.h"
#include "devices/deploylog.h"
#include "devices/ovexrouter.h"
#include "model/acllist.h"

OperationContext::OperationContext() = default;
OperationContext::~OperationContext() = default;

namespace {

using Retrieval = std::optional<std::string> (RouterSupport::*)();

// The completion's copy of what the worker found; an operation whose worker never ran was
// cancelled while queued.
OperationResult TakeResult(OperationContext& context)
{
    // mResult is moved out, so this runs once per context, as the mCompleted guards ensure; a
    // result whose worker never set mStarted is reported as cancelled.
    OperationResult result = std::move(context.mResult);
    if (!result.mStarted)
        result.mCancelled = true;
    return result;
}

// Display/Save Configuration and Counters differ only in what the driver fetches and the title.
bool QueueRetrieval(AclThreads& threads, OperationHost& host, OvexRouter* selected, bool save,
                    Retrieval retrieve, const char* title, OperationKind kind)
{
    if (!selected || !selected->IsDevice())
        return false;
    // The context outlives this call because both lambdas hold a copy of the shared_ptr.
    std::shared_ptr<OperationContext> context;
    try {
        context = std::make_shared<OperationContext>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    context->mSave = save;
    context->mResult.mKind = kind;
    context->mResult.mSave = save;
    // host is captured by reference, so it must outlive the queued operation.
    auto worker = [context, &host, retrieve](OvexRouter& record) {
        context->mResult.mStarted = true;
        std::unique_ptr<RouterSupport> driver = RouterSupport::Create(record, host);
        // A null driver leaves mResultText empty, which the next line reports as failure.
        if (driver)
            context->mResultText = ((*driver).*retrieve)();
        context->mResult.mSuccess = context->mResultText.has_value();
        context->mResult.mCancelled = CancelFlag::CurrentIsCancelled();
    };
    const char* prefix = kind == OperationKind::Counters ? kCountersNamePrefix : kConfigurationNamePrefix;
    auto completion = [context, &host, title, prefix](OvexRouter& record) {
        // A second call finds mCompleted set and does nothing.
        if (context->mCompleted)
            return;
        context->mCompleted = true;
        OperationResult result = TakeResult(*context);
        if (context->mResultText) {
            if (context->mSave)
                host.SaveText(*context->mResultText, prefix, record.Address());
            else
                host.ShowText(*context->mResultText, title, prefix, record.Address());
        }
        // The text moves into the result only after it has been saved or shown.
        result.mText = std::move(context->mResultText);
        host.OperationFinished(record, result);
    };
    return threads.QueueOperation(*selected, std::move(worker), std::move(completion));
}

// A copy of the list for an operation; false when it could not be made whole.
bool CopyList(const ACLList* list, std::unique_ptr<ACLList>& copy)
{
    // A null list is not an error: copy stays empty and that direction is deployed as null.
    if (!list)
        return true;
    try {
        copy = std::make_unique<ACLList>();
        if (copy->CopyFrom(*list))
            return true;
    } catch (const std::bad_alloc&) {
    }
    // Both a false CopyFrom and an allocation failure leave copy null.
    copy.reset();
    return false;
}

}  // namespace

bool ShowConfiguration(AclThreads& threads, OperationHost& host, OvexRouter* selected, bool save)
{
    return QueueRetrieval(threads, host, selected, save, &RouterSupport::RetrieveConfiguration, kConfigurationTitle,
                          OperationKind::Configuration);
}

bool ShowCounters(AclThreads& threads, OperationHost& host, OvexRouter* selected, bool save)
{
    return QueueRetrieval(threads, host, selected, save, &RouterSupport::RetrieveAccessLists, kCountersTitle,
                          OperationKind::Counters);
}

bool RunDeployment(OvexRouter& record, DriverHost& host, const ACLList* inbound, const ACLList* outbound,
                   std::optional<std::string>* substitution, RouterSupport::PriorLists* prior)
{
    // The duration comes from a steady clock, so that a clock set back during a long deployment
    // cannot make it negative.
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<RouterSupport> driver = RouterSupport::Create(record, host);
    // KeepPriorLists is requested before Deploy, and only when the caller wants the prior lists.
    if (driver && prior)
        driver->KeepPriorLists();
    const bool success = driver && driver->Deploy(inbound, outbound);
    // The substitution and prior lists are read back even when Deploy failed.
    if (driver && substitution)
        *substitution = driver->SubstitutedInterfaces();
    if (driver && prior)
        *prior = driver->Prior();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // The deploy log entry is written whether or not a driver was created; a negative millisecond
    // count is clamped to zero.
    AppendDeployLog(record, success, inbound, outbound, std::time(nullptr),
                    static_cast<unsigned long>(ms < 0 ? 0 : ms));
    return success;
}

// Returns how many devices could not be queued because of an allocation, copy or queueing failure,
// not how many deployments failed; those results reach the host later.
int DeployToCheckedDevices(AclThreads& threads, OperationHost& host, std::span<OvexRouter* const> checked,
                           const ACLList* inbound, const ACLList* outbound)
{
    int failed = 0;
    for (OvexRouter* record : checked) {
        if (!record || !record->IsDevice())
            continue;
        // Until the program has changed the device, what it has bound is still its own: the first
        // deployment that reaches it keeps that for a rollback.
        const bool first = !HasPriorLists(record->Address(), record->Interfaces()) && !EverDeployedTo(record->Address());
        // Recorded before queueing: the history holds what was asked for even if the deployment fails.
        RecordDeployment(*record, inbound, outbound);

        std::shared_ptr<OperationContext> context;
        try {
            context = std::make_shared<OperationContext>();
        } catch (const std::bad_alloc&) {
            ++failed;
            continue;
        }
        // A list that cannot be copied whole is not deployed at all: half a filter is worse.
        if (!CopyList(inbound, context->mInbound) || !CopyList(outbound, context->mOutbound)) {
            ++failed;
            continue;
        }
        context->mResult.mKind = OperationKind::Deployment;
        context->mKeepPrior = first;
        // The worker reads only the context's own copies, so the caller's lists may go away once
        // this function returns.
        auto worker = [context, &host](OvexRouter& device) {
            OperationResult& result = context->mResult;
            result.mStarted = true;
            result.mSuccess = RunDeployment(device, host, context->mInbound.get(), context->mOutbound.get(),
                                            &result.mSubstitutedInterfaces,
                                            context->mKeepPrior ? &context->mPrior : nullptr);
            result.mCancelled = CancelFlag::CurrentIsCancelled();
            host.DeploymentFinished(device, result.mSuccess);
        };
        auto completion = [context, &host](OvexRouter& device) {
            if (context->mCompleted)
                return;
            context->mCompleted = true;
            // The list copies are released first, since the finished deployment no longer needs
            // them.
            context->mInbound.reset();
            context->mOutbound.reset();
            context->mResultText.reset();
            const OperationResult result = TakeResult(*context);
            // A substitution reported by the driver rewrites the record's interfaces and retags
            // its history.
            if (result.mSubstitutedInterfaces)
                ApplyInterfaceSubstitution(host, device, *result.mSubstitutedInterfaces);
            // Here, on the thread that records deployments, so the history is never shifted twice at once.
            if (context->mPrior.mInbound || context->mPrior.mOutbound)
                RecordPriorLists(device, context->mPrior.mInbound.get(), context->mPrior.mOutbound.get());
            // Resetting mPrior frees the prior lists once they are recorded.
            context->mPrior = {};
            host.OperationFinished(device, result);
        };
        if (!threads.QueueOperation(*record, std::move(worker), std::move(completion)))
            ++failed;
    }
    return failed;
}

void ApplyInterfaceSubstitution(OperationHost& host, OvexRouter& record, std::string_view interfaces)
{
    const std::string before = record.Interfaces();
    record.SetInterfaces(interfaces);
    // Comparing after SetInterfaces means nothing is saved or retagged when the stored interfaces
    // end up unchanged.
    if (record.Interfaces() == before)
        return;
    host.SaveDeviceFile();
    RetagHistory(record.Address(), before, record.Interfaces());
}

int RollbackDevice(AclThreads& threads, OperationHost& host, OvexRouter& record, bool byCount, uint32_t amount)
{
    ACLList inbound;
    ACLList outbound;
    // inbound and outbound are locals, which is enough because DeployToCheckedDevices copies them
    // before it returns.
    const HistoryLists found = FindRollbackLists(record, byCount, amount, inbound, outbound);
    // Returns 1 both when the history holds no list to roll back to and when queueing fails, so
    // RollbackDevices can sum the results.
    if (!found.mInbound && !found.mOutbound)
        return 1;
    OvexRouter* const device[] = {&record};
    if (DeployToCheckedDevices(threads, host, device, found.mInbound ? &inbound : nullptr,
                               found.mOutbound ? &outbound : nullptr) != 0)
        return 1;
    return 0;
}

// Counts the devices whose rollback could not be started; null entries and non-device records are
// skipped and not counted.
int RollbackDevices(AclThreads& threads, OperationHost& host, std::span<OvexRouter* const> devices, bool byCount,
                    uint32_t amount)
{
    int unavailable = 0;
    for (OvexRouter* record : devices) {
        if (record && record->IsDevice())
            unavailable += RollbackDevice(threads, host, *record, byCount, amount);
    }
    return unavailable;
}
