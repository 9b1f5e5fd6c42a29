// The device-operation scheduler, the display and deploy operations and the driver factory.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "devices/aclthreads.h"
#include "devices/deploylog.h"
#include "devices/deviceops.h"
#include "devices/ovexrouter.h"
#include "devices/routersupport.h"
#include "opsfixture.h"

using namespace opsfixture;

namespace {

// The fixture's members are built in declaration order and torn down in reverse: ScopedHome first,
// then the fake lab, then ScopedFakeDrivers, which is bound to that lab and so must stay declared
// after it. `threads` is a CountingThreads, whose mAllComplete the tests read as the number of
// batch-end notifications.
class SchedulerTest : public ::testing::Test {
protected:
    ScopedHome home;
    FakeLab lab;
    ScopedFakeDrivers drivers{lab};
    RecordingHost host;
    OvexRouter root;
    CountingThreads threads;
    // A list named "in" for ports 80 and 443; every deployment below is checked to carry exactly
    // those two ports.
    ACLList inbound = MakeList("in", {80, 443});

    void TearDown() override
    {
        // Held drivers are released before draining, so a test that stopped early with operations
        // still blocked in the lab does not leave RunAll waiting on them.
        lab.ReleaseAll();
        EXPECT_TRUE(threads.RunAll());
    }
};

TEST_F(SchedulerTest, TwelveDevicesRunTenAtATimeAndTheRestStartOnePerTick)
{
    std::vector<OvexRouter*> devices;
    for (int i = 1; i <= 12; ++i)
        devices.push_back(AddDevice(root, "10.0.0." + std::to_string(i)));
    // HoldAll makes every fake driver block inside the lab until released; Inside() counts the
    // drivers blocked there, so its reaching 10 shows the ten started operations really are
    // running.
    lab.HoldAll();

    // Each queueing call starts the operation it queued, up to ten.
    EXPECT_EQ(DeployToCheckedDevices(threads, host, devices, &inbound, nullptr), 0);
    // Twelve queued with a limit of ten: 12 - 10 = 2 stay in the queue.
    EXPECT_EQ(threads.RunningCount(), 10u);
    EXPECT_EQ(threads.QueuedCount(), 2u);
    EXPECT_TRUE(threads.IsBusy());
    ASSERT_TRUE(WaitFor([&] { return lab.Inside() == 10; }));

    // Nothing finished and no free slot: a tick changes nothing.
    EXPECT_FALSE(threads.Tick());
    EXPECT_EQ(threads.RunningCount(), 10u);
    EXPECT_EQ(threads.QueuedCount(), 2u);

    // One finishes: the tick that completes it cannot start another yet (it starts first) ...
    lab.Release("10.0.0.3");
    ASSERT_TRUE(WaitFor([&] { return threads.FinishedCount() == 1; }));
    threads.Tick();
    EXPECT_EQ(threads.RunningCount(), 9u);
    EXPECT_EQ(threads.QueuedCount(), 2u);
    // ... the next tick starts exactly one, in queue order.
    threads.Tick();
    EXPECT_EQ(threads.RunningCount(), 10u);
    EXPECT_EQ(threads.QueuedCount(), 1u);
    ASSERT_TRUE(WaitFor([&] { return lab.Inside() == 10; }));
    EXPECT_EQ(lab.Deployments().size(), 1u);

    lab.ReleaseAll();
    ASSERT_TRUE(threads.RunAll());
    // MaxInside is the highest number of drivers ever blocked in the lab at once; 10 shows the
    // later starts never pushed past the limit.
    EXPECT_EQ(lab.MaxInside(), 10);
    EXPECT_EQ(threads.mAllComplete, 1);
    std::vector<Deployment> done = lab.Deployments();
    ASSERT_EQ(done.size(), 12u);
    EXPECT_EQ(done[0].mAddress, "10.0.0.3");
    // 10.0.0.11 started before 10.0.0.12: the queue keeps its order.
    auto position = [&](const std::string& address) {
        return std::find_if(done.begin(), done.end(), [&](const Deployment& d) { return d.mAddress == address; }) -
               done.begin();
    };
    EXPECT_LT(position("10.0.0.3"), position("10.0.0.11"));
    // Each deployment got the inbound list and no outbound list, because the outbound pointer
    // passed above was null.
    for (const Deployment& d : done) {
        ASSERT_TRUE(d.mInbound.has_value());
        EXPECT_EQ(*d.mInbound, (std::vector<uint32_t>{80, 443}));
        EXPECT_FALSE(d.mOutbound.has_value());
    }
}

TEST_F(SchedulerTest, OneAddressNeverRunsTwiceAtOnce)
{
    // Two tree items for one device and one other device, all checked.
    OvexRouter* first = AddDevice(root, "192.0.2.1");
    OvexRouter* other = AddDevice(root, "192.0.2.2");
    OvexRouter* second = AddDevice(root, "192.0.2.1");
    // The checked items are in the order first, other, second, and first and second share the
    // address 192.0.2.1.
    OvexRouter* checked[] = {first, other, second};
    lab.HoldAll();
    EXPECT_EQ(DeployToCheckedDevices(threads, host, checked, &inbound, &inbound), 0);
    // The second record of the address waits, though slots are free; the later device does not.
    EXPECT_EQ(threads.RunningCount(), 2u);
    EXPECT_EQ(threads.QueuedCount(), 1u);
    // False: the only queued item belongs to an address that is still running, and free slots do
    // not change that.
    EXPECT_FALSE(threads.StartNextOperation());

    // Freeing the other device opens a slot, yet after the tick only first still runs and second
    // stays queued behind it.
    lab.Release("192.0.2.2");
    ASSERT_TRUE(WaitFor([&] { return threads.FinishedCount() == 1; }));
    threads.Tick();
    EXPECT_EQ(threads.RunningCount(), 1u);
    EXPECT_EQ(threads.QueuedCount(), 1u);

    lab.Release("192.0.2.1");
    ASSERT_TRUE(WaitFor([&] { return threads.FinishedCount() == 1; }));
    // The first record's operation completes; the second is still queued, so the batch is not over.
    EXPECT_FALSE(threads.Tick());
    EXPECT_EQ(threads.RunningCount(), 0u);
    EXPECT_EQ(threads.QueuedCount(), 1u);
    EXPECT_EQ(threads.mAllComplete, 0);

    ASSERT_TRUE(threads.RunAll());
    EXPECT_FALSE(lab.SameAddressOverlap());
    EXPECT_EQ(threads.mAllComplete, 1);
    std::vector<Deployment> done = lab.Deployments();
    ASSERT_EQ(done.size(), 3u);
    // done[0] is the other device, released first; first and second then complete in queue order,
    // each deployment tied to its own tree item.
    EXPECT_EQ(done[1].mRecord, first);
    EXPECT_EQ(done[2].mRecord, second);
}

TEST_F(SchedulerTest, AllOperationsCompleteOncePerBatch)
{
    std::vector<OvexRouter*> devices = {AddDevice(root, "10.1.0.1"), AddDevice(root, "10.1.0.2"),
                                        AddDevice(root, "10.1.0.3")};
    int endingTicks = 0;
    // Ticks until the scheduler has no work, counting the ticks that return true; a true Tick
    // marks the end of a batch, so endingTicks should match mAllComplete.
    auto runBatch = [&] {
        ASSERT_TRUE(WaitFor([&] {
            endingTicks += threads.Tick() ? 1 : 0;
            return !threads.HasWork();
        }));
    };

    // Not held, so the three deployments run to completion on their own while runBatch ticks.
    DeployToCheckedDevices(threads, host, devices, &inbound, nullptr);
    runBatch();
    EXPECT_EQ(threads.mAllComplete, 1);
    EXPECT_EQ(endingTicks, 1);
    EXPECT_FALSE(threads.IsBusy());

    // Idle ticks announce nothing.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(threads.Tick());
    EXPECT_EQ(threads.mAllComplete, 1);

    // A display queued later is a batch of its own.
    ShowConfiguration(threads, host, devices[1], false);
    // The display queued after the first batch ended forms a second batch and is announced once
    // more, so both counters reach 2.
    runBatch();
    EXPECT_EQ(threads.mAllComplete, 2);
    EXPECT_EQ(endingTicks, 2);
}

TEST_F(SchedulerTest, DisplayAndSaveHandTheTextToTheHost)
{
    OvexRouter* device = AddDevice(root, "198.51.100.7");
    // A child made by AddNewChild with only a description, which the calls below treat as a
    // junction.
    OvexRouter* junction = root.AddNewChild();
    junction->SetDescription("site");

    // Nothing selected or a junction: nothing happens.
    EXPECT_FALSE(ShowConfiguration(threads, host, nullptr, false));
    EXPECT_FALSE(ShowCounters(threads, host, junction, true));
    EXPECT_FALSE(threads.HasWork());

    // One case per operation and destination: `counters` picks ShowCounters over
    // ShowConfiguration, `save` sends the text to host.mSaved instead of host.mShown, and `title`
    // and `text` are what the host must receive.
    struct Case {
        bool counters;
        bool save;
        const char* title;
        const char* text;
    };
    // The texts are the fake lab's answers; a saved text carries an empty title, a shown one the
    // window title for its kind.
    const Case cases[] = {
        {false, false, "Device Configuration Information", "hostname fake\n"},
        {false, true, "", "hostname fake\n"},
        {true, false, "Access List Information", "Extended IP access list 101\n"},
        {true, true, "", "Extended IP access list 101\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.counters ? "counters" : "configuration") + (c.save ? " saved" : " shown"));
        // Both host lists are cleared for every case, so the size and emptiness checks see only
        // this case's result.
        host.mShown.clear();
        host.mSaved.clear();
        EXPECT_TRUE(c.counters ? ShowCounters(threads, host, device, c.save)
                               : ShowConfiguration(threads, host, device, c.save));
        ASSERT_TRUE(threads.RunAll());
        // The destination the case chose must hold one result and the other must hold none.
        const auto& got = c.save ? host.mSaved : host.mShown;
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE((c.save ? host.mShown : host.mSaved).empty());
        EXPECT_EQ(got[0].mText, c.text);
        EXPECT_EQ(got[0].mTitle, c.title);
        // The prefix depends only on which text was retrieved; the name is the device's address.
        EXPECT_EQ(got[0].mPrefix, c.counters ? "counters-" : "config-");
        EXPECT_EQ(got[0].mName, "198.51.100.7");
    }

    // A failed retrieval shows nothing.
    lab.mConfiguration.reset();
    host.mShown.clear();
    ShowConfiguration(threads, host, device, false);
    ASSERT_TRUE(threads.RunAll());
    EXPECT_TRUE(host.mShown.empty());
}

TEST_F(SchedulerTest, BusyOnlyWhileSomethingRuns)
{
    OvexRouter* device = AddDevice(root, "10.2.0.1");
    EXPECT_FALSE(threads.IsBusy());
    lab.HoldAll();
    ShowConfiguration(threads, host, device, false);
    // Busy right after queueing, since queueing a display already starts it when a slot is free;
    // the held driver keeps it running.
    EXPECT_TRUE(threads.IsBusy());
    // Display is still accepted while busy; it waits for the device.
    EXPECT_TRUE(ShowCounters(threads, host, device, false));
    // The counters display for the same device waits in the queue: one running, one queued.
    EXPECT_EQ(threads.RunningCount(), 1u);
    EXPECT_EQ(threads.QueuedCount(), 1u);
    lab.ReleaseAll();
    ASSERT_TRUE(threads.RunAll());
    EXPECT_FALSE(threads.IsBusy());
    // Both displays ran, one after the other, and each reached a window.
    EXPECT_EQ(host.mShown.size(), 2u);
}

// Every operation ends with one OperationFinished on the thread that ticks, failures included
// (a failed Display Configuration used to call nothing).
TEST_F(SchedulerTest, EveryOperationFinishesOnceOnTheTickingThread)
{
    OvexRouter* device = AddDevice(root, "10.4.0.1");
    // The lab now fails both the configuration retrieval and the deployment; only the counters
    // retrieval succeeds, and its result is saved.
    lab.mConfiguration.reset();
    lab.mDeployResult = false;
    // Queueing itself still succeeds; the failures come later, in the drivers.
    ASSERT_TRUE(ShowConfiguration(threads, host, device, false));
    ASSERT_TRUE(ShowCounters(threads, host, device, true));
    OvexRouter* const one[] = {device};
    ASSERT_EQ(DeployToCheckedDevices(threads, host, one, &inbound, nullptr), 0);
    ASSERT_TRUE(threads.RunAll());

    // Three results in queue order, since all three operations share one device and so ran one
    // after another.
    ASSERT_EQ(host.mResults.size(), 3u);
    const OperationKind kinds[] = {OperationKind::Configuration, OperationKind::Counters, OperationKind::Deployment};
    const bool success[] = {false, true, false};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& finished = host.mResults[i];
        EXPECT_EQ(finished.mRecord, device);
        // RunAll ticks on the test's own thread, so each OperationFinished call must arrive on it
        // and not on a worker.
        EXPECT_EQ(finished.mThread, std::this_thread::get_id());
        EXPECT_EQ(finished.mResult.mKind, kinds[i]);
        EXPECT_EQ(finished.mResult.mSuccess, success[i]);
        // Each operation reached a driver and none was cancelled, so the two failures are the
        // drivers' own.
        EXPECT_TRUE(finished.mResult.mStarted);
        EXPECT_FALSE(finished.mResult.mCancelled);
    }
    // The failed retrieval leaves mText empty, and with nothing to show nothing reaches the host's
    // windows.
    EXPECT_FALSE(host.mResults[0].mResult.mText);
    EXPECT_EQ(host.mResults[1].mResult.mText, "Extended IP access list 101\n");
    EXPECT_TRUE(host.mResults[1].mResult.mSave);
    EXPECT_TRUE(host.mShown.empty());
    EXPECT_EQ(host.mSaved.size(), 1u);
}

// Records the scheduler's events with the record's busy state at the time.
class EventLog : public OperationEvents {
public:
    // Keeps a reference to the scheduler, so the log must not outlive it; the scheduler is asked
    // at each event, so the recorded busy flag is the one in force when the event fired.
    explicit EventLog(const AclThreads& threads) : mThreads(threads) {}
    void OperationStarted(OvexRouter& record) override
    {
        // " busy" is added while the record still has an operation running or queued at the moment
        // of the event.
        mEvents.push_back("started " + record.Address() + (mThreads.IsRecordBusy(&record) ? " busy" : ""));
    }
    void OperationCompleted(OvexRouter& record) override
    {
        mEvents.push_back("completed " + record.Address() + (mThreads.IsRecordBusy(&record) ? " busy" : ""));
    }
    const AclThreads& mThreads;
    std::vector<std::string> mEvents;
};

TEST_F(SchedulerTest, BusyStateAndEventsPerRecord)
{
    OvexRouter* a = AddDevice(root, "10.5.0.1");
    OvexRouter* b = AddDevice(root, "10.5.0.2");
    EventLog events(threads);
    threads.SetEvents(&events);
    lab.HoldAll();
    ShowConfiguration(threads, host, a, false);
    ShowConfiguration(threads, host, a, false);  // waits for the first
    // a has its first display running and a second queued; b has nothing.
    EXPECT_TRUE(threads.IsRecordBusy(a));
    EXPECT_FALSE(threads.IsRecordBusy(b));
    lab.Release("10.5.0.1");
    ASSERT_TRUE(WaitFor([&] {
        threads.Tick();
        return !threads.HasWork();
    }));
    EXPECT_FALSE(threads.IsRecordBusy(a));
    // Both starts report busy; the first completion reports busy because the second display is
    // still queued for a, and only the last completion, with nothing left for a, reports it idle.
    const std::vector<std::string> expected = {"started 10.5.0.1 busy", "completed 10.5.0.1 busy",
                                               "started 10.5.0.1 busy", "completed 10.5.0.1"};
    EXPECT_EQ(events.mEvents, expected);
    // The log is a local, but TearDown runs RunAll after it is gone, so the scheduler must stop
    // calling it first.
    threads.SetEvents(nullptr);
}

TEST_F(SchedulerTest, CancellingEndsRunningOperationsAndSkipsQueuedOnes)
{
    OvexRouter* a = AddDevice(root, "10.6.0.1");
    OvexRouter* b = AddDevice(root, "10.6.0.2");
    EventLog events(threads);
    threads.SetEvents(&events);
    lab.HoldAll();
    OvexRouter* const both[] = {a, b};
    ASSERT_EQ(DeployToCheckedDevices(threads, host, both, &inbound, nullptr), 0);
    ASSERT_TRUE(ShowConfiguration(threads, host, a, false));  // queued behind a's deployment
    ASSERT_TRUE(WaitFor([&] { return lab.Inside() == 2; }));

    // Two for a: its running deployment and its queued display; the second call finds both already
    // cancelled and returns 0.
    EXPECT_EQ(threads.CancelOperations(a), 2u);
    EXPECT_EQ(threads.CancelOperations(a), 0u);  // once is enough
    // The held driver of a sees the flag and returns; b's is still held.
    ASSERT_TRUE(WaitFor([&] { return threads.FinishedCount() == 1; }));
    // Exactly one held driver, a's, noticed the cancel flag; b's is still blocked in the lab.
    EXPECT_EQ(lab.CancelledSeen(), 1);
    EXPECT_TRUE(threads.IsRecordBusy(b));
    lab.Release("10.6.0.2");
    ASSERT_TRUE(threads.RunAll());

    // Every operation completed once; the queued display never reached a driver.
    ASSERT_EQ(host.mResults.size(), 3u);
    // Results keyed by record and kind, so the checks below do not depend on the order in which
    // the three completed.
    std::map<std::pair<const OvexRouter*, OperationKind>, OperationResult> byKey;
    for (const auto& finished : host.mResults)
        byKey[{finished.mRecord, finished.mResult.mKind}] = finished.mResult;
    const OperationResult& deployA = byKey[{a, OperationKind::Deployment}];
    EXPECT_TRUE(deployA.mStarted);
    EXPECT_TRUE(deployA.mCancelled);
    const OperationResult& displayA = byKey[{a, OperationKind::Configuration}];
    // The display was cancelled before any driver ran it: not started, cancelled, not successful,
    // and nothing was shown.
    EXPECT_FALSE(displayA.mStarted);
    EXPECT_TRUE(displayA.mCancelled);
    EXPECT_FALSE(displayA.mSuccess);
    const OperationResult& deployB = byKey[{b, OperationKind::Deployment}];
    EXPECT_FALSE(deployB.mCancelled);
    EXPECT_TRUE(deployB.mSuccess);
    EXPECT_TRUE(host.mShown.empty());
    EXPECT_EQ(std::count(events.mEvents.begin(), events.mEvents.end(), "started 10.6.0.1 busy"), 1);
    EXPECT_EQ(std::count(events.mEvents.begin(), events.mEvents.end(), "completed 10.6.0.1 busy"), 1);
    EXPECT_EQ(std::count(events.mEvents.begin(), events.mEvents.end(), "completed 10.6.0.1"), 1);
    threads.SetEvents(nullptr);
}

TEST_F(SchedulerTest, ShutdownIsBoundedByAWorkerThatDoesNotReturn)
{
    OvexRouter* a = AddDevice(root, "10.7.0.1");
    std::atomic<bool> release{false};
    bool completed = false;
    // A worker that ignores its cancel flag (a host dialog nobody answers).
    threads.QueueOperation(
        *a,
        [&](OvexRouter&) {
            // The worker only looks at `release`, polled every millisecond, so cancelling cannot
            // end it.
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&](OvexRouter&) { completed = true; });
    // Queued behind the blocking worker for the same record.
    ASSERT_TRUE(ShowConfiguration(threads, host, a, false));
    // The 50 ms limit runs out while the worker still loops: Shutdown gives up with false and the
    // scheduler still holds work.
    EXPECT_FALSE(threads.Shutdown(std::chrono::milliseconds(50)));
    EXPECT_TRUE(threads.HasWork());
    release = true;
    // With the worker released, the second Shutdown lets it finish, runs its completion, and ends
    // the queued display by cancelling it.
    EXPECT_TRUE(threads.Shutdown(std::chrono::seconds(10)));
    EXPECT_FALSE(threads.HasWork());
    EXPECT_TRUE(completed);
    // The queued display was cancelled, and completed without running.
    ASSERT_EQ(host.mResults.size(), 1u);
    EXPECT_TRUE(host.mResults[0].mResult.mCancelled);
    EXPECT_FALSE(host.mResults[0].mResult.mStarted);
    EXPECT_EQ(lab.Deployments().size(), 0u);
}

// A plain AclThreads, without the fixture's lab or host.
TEST(AclThreads, DestructionWaitsForRunningWorkers)
{
    OvexRouter root;
    OvexRouter* device = AddDevice(root, "10.3.0.1");
    std::atomic<bool> workerDone{false};
    bool completionRan = false;
    {
        // Scope for the scheduler: the worker sleeps 200 ms, and leaving the scope must wait for
        // it.
        AclThreads threads;
        threads.QueueOperation(
            *device,
            [&](OvexRouter&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                workerDone = true;
            },
            [&](OvexRouter&) { completionRan = true; });
        EXPECT_TRUE(threads.IsBusy());
    }
    // Set only at the end of the 200 ms sleep, so true here shows the destructor waited; nothing
    // ticked, so the completion never ran.
    EXPECT_TRUE(workerDone);
    // The window that would have shown the result is gone with the scheduler.
    EXPECT_FALSE(completionRan);
}

TEST(AclThreads, AFailingWorkerStillFinishes)
{
    OvexRouter root;
    OvexRouter* device = AddDevice(root, "10.3.0.2");
    CountingThreads threads;
    bool completed = false;
    threads.QueueOperation(
        *device, [](OvexRouter&) { throw std::runtime_error("lost"); }, [&](OvexRouter&) { completed = true; });
    // The worker throws, yet RunAll still ends, the completion runs, the batch end is counted, and
    // an error line goes to the device log.
    ASSERT_TRUE(threads.RunAll());
    EXPECT_TRUE(completed);
    EXPECT_EQ(threads.mAllComplete, 1);
    EXPECT_NE(device->LogText().find("Error: "), std::string::npos);
}

// ---- driver factory ----

TEST(RouterSupportFactory, UnknownKindIsLoggedNotFatal)
{
    OvexRouter root;
    OvexRouter* device = AddDevice(root, "10.4.0.1");
    DriverHost nobody;
    // Two unknown kinds, the largest uint32_t among them: each gives nullptr and one log line, and
    // the process keeps running.
    EXPECT_EQ(RouterSupport::CreateForKind(*device, nobody, 7), nullptr);
    EXPECT_EQ(RouterSupport::CreateForKind(*device, nobody, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(device->LogText(), "Error: Can't happen in RouterSupport::Create()\n"
                                 "Error: Can't happen in RouterSupport::Create()\n");
}

TEST(RouterSupportFactory, EachKindReachesItsFamilyWithItsTransport)
{
    OvexRouter root;
    OvexRouter* device = AddDevice(root, "10.4.0.2");
    DriverHost nobody;
    std::vector<std::pair<DeviceFamily, bool>> made;
    std::vector<DriverFactory> previous;
    // Each family's factory is replaced by one that records its family and transport and makes no
    // driver; SetDriverFactory returns the factory it replaced, kept in `previous` in kFamilies
    // order.
    for (DeviceFamily family : ScopedFakeDrivers::kFamilies) {
        previous.push_back(RouterSupport::SetDriverFactory(
            family, [&made, family](OvexRouter&, DriverHost&, bool ssh) -> std::unique_ptr<RouterSupport> {
                made.emplace_back(family, ssh);
                return nullptr;
            }));
    }
    // Walking the kinds in order fills `made` in kind order, which is the order `expected` lists.
    for (uint32_t kind = 0; kind < kDeviceKindCount; ++kind) {
        device->SetKind(kind);
        RouterSupport::Create(*device, nobody);
    }
    // Restored before the check, because the recording factories capture this test's `made` and
    // must not be called after it returns.
    for (size_t i = 0; i < previous.size(); ++i)
        RouterSupport::SetDriverFactory(ScopedFakeDrivers::kFamilies[i], std::move(previous[i]));

    const std::vector<std::pair<DeviceFamily, bool>> expected = {
        {DeviceFamily::CiscoIos, false}, {DeviceFamily::Juniper, true},    {DeviceFamily::CiscoIos, true},
        {DeviceFamily::Pix, false},      {DeviceFamily::Pix, true},        {DeviceFamily::Netscreen, false},
        {DeviceFamily::Netscreen, true},
    };
    // Each pair is the family and SSH flag that one kind reached.
    EXPECT_EQ(made, expected);
}

TEST(RouterSupportFactory, NoDriverFailsTheDeploymentNotTheProcess)
{
    ScopedHome home;
    FakeLab lab;
    OvexRouter root;
    OvexRouter* device = AddDevice(root, "10.4.0.3");
    RecordingHost host;
    CountingThreads threads;
    ACLList list = MakeList("in", {22});
    {
        // A family whose driver cannot be made (not in this build, or out of memory).
        ScopedFakeDrivers drivers(lab);
        // Keeps the fake factory that ScopedFakeDrivers installed for Pix, to put it back before
        // `drivers` goes out of scope.
        DriverFactory fake = RouterSupport::SetDriverFactory(
            DeviceFamily::Pix, [](OvexRouter&, DriverHost&, bool) -> std::unique_ptr<RouterSupport> { return nullptr; });
        // An SSH Pix kind, so creation goes to the Pix factory, which now makes nothing.
        device->SetKind(kDevicePixSsh);
        OvexRouter* checked[] = {device};
        EXPECT_EQ(DeployToCheckedDevices(threads, host, checked, &list, nullptr), 0);
        ShowConfiguration(threads, host, device, false);
        ASSERT_TRUE(threads.RunAll());
        RouterSupport::SetDriverFactory(DeviceFamily::Pix, std::move(fake));
    }
    // The failed deployment still reaches the deployment log.
    std::optional<std::string> log = ReadDeployLog();
    ASSERT_TRUE(log.has_value());
    // "1 in, no out" counts the lists the failed deployment carried, next to the device's address.
    EXPECT_NE(log->find(" - 10.4.0.3 - FAILED: 1 in, no out, "), std::string::npos);
    // No driver was made, so nothing reached the lab and the display showed nothing.
    EXPECT_TRUE(lab.Deployments().empty());
    EXPECT_TRUE(host.mShown.empty());
}

}  // namespace
