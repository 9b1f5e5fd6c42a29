/*
 * Runs device operations on background threads and finishes them on the thread that calls Tick. An
 * operation is owned by a unique_ptr, queued in mQueue and moved to mRunning when it starts. At
 * most kMaxRunning operations run at once, and no two at the same device address. The worker
 * thread sets mFinished as its last step; CompleteOneOperation then joins the thread, runs the
 * completion callback and notifies mEvents on the caller's thread. Cancelling sets an operation's
 * flag, which the worker sees through CancelFlag::Scope.
 */
#include "devices/aclthreads.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "devices/ovexrouter.h"
#include "support/cpassert.h"

AclThreads::~AclThreads()
{
    // A worker may still be talking to its device; its record and captured state must outlive it.
    JoinRunning();
}

void AclThreads::JoinRunning()
{
    for (auto& operation : mRunning) {
        if (operation->mThread.joinable())
            operation->mThread.join();
    }
}

// Returns false only when allocating or queueing the operation fails. Otherwise the operation is
// queued and started at once if a slot and its address are free.
bool AclThreads::QueueOperation(OvexRouter& record, DeviceWork worker, DeviceWork completion)
{
    CP_ASSERT(worker);
    try {
        auto operation = std::make_unique<DeviceOperation>();
        operation->mRecord = &record;
        operation->mWorker = std::move(worker);
        operation->mCompletion = std::move(completion);
        mQueue.push_back(std::move(operation));
    } catch (const std::bad_alloc&) {
        return false;
    }
    StartNextOperation();
    return true;
}

bool AclThreads::Launch(DeviceOperation& operation)
{
    try {
        // The lambda holds a reference to the operation. That stays valid because the unique_ptr's
        // object keeps its address while the owner moves from mQueue to mRunning. Exceptions from
        // the worker are logged on the record rather than escaping the thread. mFinished is stored
        // last with release order, so an acquire load that sees it also sees the worker's writes.
        operation.mThread = std::thread([&operation] {
            const CancelFlag::Scope current(&operation.mCancel);
            try {
                operation.mWorker(*operation.mRecord);
            } catch (const std::bad_alloc&) {
                operation.mRecord->LogMessage(true, "Out of memory");
            } catch (...) {
                operation.mRecord->LogMessage(true, "The device operation failed unexpectedly");
            }
            operation.mFinished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool AclThreads::StartNextOperation()
{
    if (mQueue.empty() || mRunning.size() >= kMaxRunning)
        return false;
    auto busyAddress = [this](const DeviceOperation& queued) {
        return std::any_of(mRunning.begin(), mRunning.end(), [&](const auto& running) {
            return running->mRecord->Address() == queued.mRecord->Address();
        });
    };
    // Takes the oldest queued operation whose address is not busy, so operations for one device
    // run one after another in queue order.
    auto next = std::find_if(mQueue.begin(), mQueue.end(), [&](const auto& queued) { return !busyAddress(*queued); });
    if (next == mQueue.end())
        return false;
    try {
        // Reserving first means the later push_back cannot throw after a thread has started. Such
        // a thread would be in neither list and would never be joined.
        mRunning.reserve(mRunning.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    DeviceOperation& operation = **next;
    // An operation cancelled before it starts gets no thread; it is moved to running already
    // finished, so its completion still runs on the next completion pass.
    if (operation.mCancel.IsCancelled()) {
        operation.mFinished.store(true, std::memory_order_release);
    } else {
        // The thread refers to the operation, which keeps its address when its owner moves to the
        // running list. One that cannot get a thread stays queued and is tried again on a later tick.
        if (!Launch(operation))
            return false;
        operation.mStarted = true;
    }
    mRunning.push_back(std::move(*next));
    mQueue.erase(next);
    // OperationStarted is sent only for operations that got a thread.
    if (operation.mStarted && mEvents)
        mEvents->OperationStarted(*operation.mRecord);
    return true;
}

// Completes at most one finished operation per call. The join returns quickly because the worker
// has already set mFinished as its last step.
bool AclThreads::CompleteOneOperation()
{
    auto done = std::find_if(mRunning.begin(), mRunning.end(), [](const auto& operation) {
        return operation->mFinished.load(std::memory_order_acquire);
    });
    if (done == mRunning.end())
        return false;
    std::unique_ptr<DeviceOperation> operation = std::move(*done);
    mRunning.erase(done);
    if (operation->mThread.joinable())
        operation->mThread.join();
    if (operation->mCompletion)
        operation->mCompletion(*operation->mRecord);
    if (mEvents)
        mEvents->OperationCompleted(*operation->mRecord);
    return true;
}

// A null record cancels every operation. Operations already cancelled are not counted again, so a
// repeated call returns 0.
size_t AclThreads::CancelOperations(const OvexRouter* record)
{
    size_t cancelled = 0;
    auto cancel = [&](DeviceOperation& operation) {
        if ((record && operation.mRecord != record) || operation.mCancel.IsCancelled())
            return;
        operation.mCancel.Cancel();
        ++cancelled;
    };
    for (auto& operation : mRunning)
        cancel(*operation);
    for (auto& operation : mQueue)
        cancel(*operation);
    return cancelled;
}

size_t AclThreads::CancelAll()
{
    return CancelOperations(nullptr);
}

// Returns false if operations are still running when the deadline passes. They stay in mRunning,
// and the destructor later waits for them.
bool AclThreads::Shutdown(std::chrono::milliseconds limit)
{
    CancelAll();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Queued operations start finished now that they are cancelled, so they complete too.
        while (StartNextOperation()) {
        }
        while (CompleteOneOperation()) {
        }
        if (mRunning.empty() && mQueue.empty())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Counts an operation as busy from queueing until its completion has been handled, whether it is
// queued, running or finished but not yet completed.
bool AclThreads::IsRecordBusy(const OvexRouter* record) const
{
    auto mine = [record](const auto& operation) { return operation->mRecord == record; };
    return std::any_of(mRunning.begin(), mRunning.end(), mine) || std::any_of(mQueue.begin(), mQueue.end(), mine);
}

size_t AclThreads::FinishedCount() const
{
    return size_t(std::count_if(mRunning.begin(), mRunning.end(), [](const auto& operation) {
        return operation->mFinished.load(std::memory_order_acquire);
    }));
}

// Starts at most one operation and completes at most one per tick. It returns true, and calls
// OnAllOperationsComplete, only on the tick that completes the last outstanding operation.
bool AclThreads::Tick()
{
    StartNextOperation();
    if (mRunning.empty())
        return false;
    if (!CompleteOneOperation())
        return false;
    if (!mRunning.empty() || !mQueue.empty())
        return false;
    OnAllOperationsComplete();
    return true;
}
