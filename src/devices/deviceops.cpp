#include "devices/deviceops.h"

#include <chrono>
#include <new>

#include "devices/aclthreads.h"
#include "devices/deploylog.h"
#include "devices/ovexrouter.h"
#include "model/acllist.h"

OperationContext::OperationContext() = default;
OperationContext::~OperationContext() = default;

namespace {

using Retrieval = std::optional<std::string> (RouterSupport::*)();

// Display/Save Configuration and Counters differ only in what the driver fetches and the title.
bool QueueRetrieval(AclThreads& threads, OperationHost& host, OvexRouter* selected, bool save,
                    Retrieval retrieve, const char* title)
{
    if (!selected || !selected->IsDevice())
        return false;
    std::shared_ptr<OperationContext> context;
    try {
        context = std::make_shared<OperationContext>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    context->mSave = save;
    auto worker = [context, &host, retrieve](OvexRouter& record) {
        std::unique_ptr<RouterSupport> driver = RouterSupport::Create(record, host);
        if (driver)
            context->mResultText = ((*driver).*retrieve)();
    };
    auto completion = [context, &host, title](OvexRouter& record) {
        if (context->mCompleted)
            return;
        context->mCompleted = true;
        if (!context->mResultText)
            return;
        if (context->mSave)
            host.SaveText(*context->mResultText, kConfigurationNamePrefix, record.Address());
        else
            host.ShowText(*context->mResultText, title, kConfigurationNamePrefix, record.Address());
    };
    return threads.QueueOperation(*selected, std::move(worker), std::move(completion));
}

// A copy of the list for an operation; false when it could not be made whole.
bool CopyList(const ACLList* list, std::unique_ptr<ACLList>& copy)
{
    if (!list)
        return true;
    try {
        copy = std::make_unique<ACLList>();
        if (copy->CopyFrom(*list))
            return true;
    } catch (const std::bad_alloc&) {
    }
    copy.reset();
    return false;
}

}  // namespace

bool ShowConfiguration(AclThreads& threads, OperationHost& host, OvexRouter* selected, bool save)
{
    return QueueRetrieval(threads, host, selected, save, &RouterSupport::RetrieveConfiguration, kConfigurationTitle);
}

bool ShowCounters(AclThreads& threads, OperationHost& host, OvexRouter* selected, bool save)
{
    return QueueRetrieval(threads, host, selected, save, &RouterSupport::RetrieveAccessLists, kCountersTitle);
}

bool RunDeployment(OvexRouter& record, DriverHost& host, const ACLList* inbound, const ACLList* outbound)
{
    // The duration comes from a steady clock, so that a clock set back during a long deployment
    // cannot make it negative.
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<RouterSupport> driver = RouterSupport::Create(record, host);
    const bool success = driver && driver->Deploy(inbound, outbound);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    AppendDeployLog(record, success, inbound, outbound, std::time(nullptr),
                    static_cast<unsigned long>(ms < 0 ? 0 : ms));
    return success;
}

int DeployToCheckedDevices(AclThreads& threads, OperationHost& host, std::span<OvexRouter* const> checked,
                           const ACLList* inbound, const ACLList* outbound)
{
    int failed = 0;
    for (OvexRouter* record : checked) {
        if (!record || !record->IsDevice())
            continue;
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
        auto worker = [context, &host](OvexRouter& device) {
            host.DeploymentFinished(device, RunDeployment(device, host, context->mInbound.get(), context->mOutbound.get()));
        };
        auto completion = [context](OvexRouter&) {
            context->mCompleted = true;
            context->mInbound.reset();
            context->mOutbound.reset();
            context->mResultText.reset();
        };
        if (!threads.QueueOperation(*record, std::move(worker), std::move(completion)))
            ++failed;
    }
    return failed;
}
