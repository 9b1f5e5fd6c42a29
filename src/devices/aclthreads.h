#pragma once
// The device-operation scheduler. Everything that talks to a device runs as an operation on a
// worker thread: at most ten at once and never two for the same device address, so the sessions of
// one device run one after another in queue order. The window thread queues operations and calls
// Tick periodically (every 750 ms in the GUI); Tick starts queued operations and hands finished ones
// back to the window thread, where their completions run.
//
// For the window program: every queued operation completes exactly once on the window thread,
// also when it was cancelled (its worker may then never have run); OperationEvents reports each
// start and completion, IsRecordBusy tells whether a record has work; CancelOperations and
// CancelAll end running sessions early (terminal sessions watch the operation's CancelFlag);
// Shutdown waits a bounded time.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "devices/cancelflag.h"

class OvexRouter;

// The function of an operation; it receives the operation's device record. Whatever the operation
// needs besides the record (lists, results) is captured by the functions and lives as long as the
// operation: it is freed after the completion ran, or when an operation is dropped.
using DeviceWork = std::function<void(OvexRouter& record)>;

// One queued or running operation. The finished flag is the only state that its worker thread
// shares with the window thread.
struct DeviceOperation {
    OvexRouter* mRecord = nullptr;  // not owned; outlives the operation
    DeviceWork mWorker;             // runs on the worker thread
    DeviceWork mCompletion;         // runs on the window thread; may be empty
    CancelFlag mCancel;             // set by the window thread; the current flag of the worker
    bool mStarted = false;          // window thread: the worker thread was started
    std::atomic<bool> mFinished{false};
    std::thread mThread;
};

// Told of every operation on the window thread: when its worker starts, and when its completion
// has run (also for one cancelled before it started, which has no start).
class OperationEvents {
public:
    virtual ~OperationEvents() = default;
    virtual void OperationStarted(OvexRouter& record) { (void)record; }
    virtual void OperationCompleted(OvexRouter& record) { (void)record; }
};

class AclThreads {
public:
    static constexpr size_t kMaxRunning = 10;

    AclThreads() = default;
    AclThreads(const AclThreads&) = delete;
    AclThreads& operator=(const AclThreads&) = delete;
    // Waits for the running workers; queued operations and the completions of finished ones are
    // dropped without running.
    virtual ~AclThreads();

    // Window thread only, from here on.

    // Waits for every running worker to return; their completions stay pending. A derived class
    // that owns what the workers use (the device records) calls it first in its destructor.
    void JoinRunning();

    // Appends an operation to the queue, then tries to start one. False when it could not be
    // queued (it is dropped, and what its functions captured is freed).
    bool QueueOperation(OvexRouter& record, DeviceWork worker, DeviceWork completion = {});
    // Starts the first queued operation whose address no running operation has, unless ten are
    // running. At most one per call; true when one started. A cancelled one moves to the running
    // list as finished, without a thread, so that it completes like the others.
    bool StartNextOperation();
    // Runs the completion of the first finished operation and frees it. At most one per call; true
    // when one completed.
    bool CompleteOneOperation();
    // The periodic poll: start one, complete one, and when that completion emptied both the
    // running list and the queue, OnAllOperationsComplete. True exactly on that tick, so a batch
    // ends once.
    bool Tick();

    // Cancels the operations of a record (or of every record): a running one sees its flag (its
    // session ends within a fraction of a second), a queued one will not start. Each still
    // completes on a later Tick. The number cancelled.
    size_t CancelOperations(const OvexRouter* record);
    size_t CancelAll();
    // Cancels everything and waits at most `limit` for the running workers to return, running the
    // completions of those that did. True when nothing runs any more; false when a worker is still
    // busy (blocked in a host dialog, say): the destructor would wait for it, so a program that
    // must end now exits without destroying the scheduler or the records.
    bool Shutdown(std::chrono::milliseconds limit);

    // True while an operation of this record is queued, running or waiting for its completion.
    bool IsRecordBusy(const OvexRouter* record) const;
    // Receives the start and completion events (null: none). Set it while no operation runs.
    void SetEvents(OperationEvents* events) { mEvents = events; }

    // True while at least one operation runs (queued ones do not count).
    bool IsBusy() const { return !mRunning.empty(); }
    // True while anything is queued or running.
    bool HasWork() const { return !mRunning.empty() || !mQueue.empty(); }
    size_t RunningCount() const { return mRunning.size(); }
    size_t QueuedCount() const { return mQueue.size(); }
    // Running operations whose worker has returned, waiting for their completion.
    size_t FinishedCount() const;

protected:
    // The last operation of a batch has completed ("All Operations Complete").
    virtual void OnAllOperationsComplete() {}

private:
    // Starts the operation's worker thread; false when no thread could be made.
    static bool Launch(DeviceOperation& operation);

    std::vector<std::unique_ptr<DeviceOperation>> mRunning;
    std::deque<std::unique_ptr<DeviceOperation>> mQueue;
    OperationEvents* mEvents = nullptr;
};
