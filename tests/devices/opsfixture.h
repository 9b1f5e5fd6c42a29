#pragma once
// Shared by the scheduler and history tests: a data folder of the test's own, a driver that talks to
// no device but records what it was asked and can hold its worker until the test lets it go, and
// a host that records what the operations show or save.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devices/aclthreads.h"
#include "devices/cancelflag.h"
#include "devices/deviceops.h"
#include "devices/ovexrouter.h"
#include "devices/routersupport.h"
#include "model/aclentry.h"
#include "model/acllist.h"

namespace opsfixture {

// OVEX_HOME points at a fresh folder for the life of the object.
class ScopedHome {
public:
    ScopedHome()
    {
        const char* old = std::getenv("OVEX_HOME");
        if (old)
            mOld = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "ovex_ops_XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        mPath = pattern;
        ::setenv("OVEX_HOME", mPath.c_str(), 1);
    }
    ~ScopedHome()
    {
        if (mOld)
            ::setenv("OVEX_HOME", mOld->c_str(), 1);
        else
            ::unsetenv("OVEX_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::optional<std::string> mOld;
    std::string mPath;
};

// Waits up to ten seconds for the condition.
inline bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The target ports of a list's entries, in order: what tells the test lists apart.
inline std::vector<uint32_t> Ports(const ACLList& list)
{
    std::vector<uint32_t> ports;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext)
        ports.push_back(e->mTargetPort1);
    return ports;
}

inline std::unique_ptr<ACLEntry> TcpEntry(uint32_t port)
{
    auto entry = std::make_unique<ACLEntry>();
    entry->mProtocol = kProtoTCP;
    entry->SetTargetIPv4(0x0A000000, 8);
    entry->mTargetPort1 = entry->mTargetPort2 = port;
    return entry;
}

inline ACLList MakeList(const char* name, const std::vector<uint32_t>& ports)
{
    ACLList list;
    list.SetName(name);
    for (uint32_t port : ports)
        list.Append(TcpEntry(port));
    return list;
}

// What one Deploy call was given.
struct Deployment {
    const OvexRouter* mRecord = nullptr;
    std::string mAddress;
    std::optional<std::vector<uint32_t>> mInbound;
    std::optional<std::vector<uint32_t>> mOutbound;
};

// The state every fake driver shares. Drivers wait inside each call while the lab holds them.
class FakeLab {
public:
    void HoldAll()
    {
        std::lock_guard<std::mutex> hold(mLock);
        mHoldAll = true;
    }
    void Release(const std::string& address)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mReleased.insert(address);
        mChanged.notify_all();
    }
    void ReleaseAll()
    {
        std::lock_guard<std::mutex> hold(mLock);
        mHoldAll = false;
        mChanged.notify_all();
    }

    // Entered on a worker thread by every driver call; returns when the lab lets the call go on.
    void Enter(const std::string& address)
    {
        std::unique_lock<std::mutex> hold(mLock);
        ++mInside;
        mMaxInside = std::max(mMaxInside, mInside);
        if (++mInsideByAddress[address] > 1)
            mSameAddressOverlap = true;
        // A cancelled operation is let go as well, the way a session ends when its flag is set.
        while (!mChanged.wait_for(hold, std::chrono::milliseconds(5), [&] {
            return !mHoldAll || mReleased.count(address) > 0 || CancelFlag::CurrentIsCancelled();
        })) {
        }
        if (CancelFlag::CurrentIsCancelled())
            ++mCancelledSeen;
    }
    int CancelledSeen()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mCancelledSeen;
    }
    void Leave(const std::string& address)
    {
        std::lock_guard<std::mutex> hold(mLock);
        --mInside;
        --mInsideByAddress[address];
    }

    int Inside()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mInside;
    }
    int MaxInside()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mMaxInside;
    }
    bool SameAddressOverlap()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mSameAddressOverlap;
    }
    void Record(Deployment deployment)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mDeployments.push_back(std::move(deployment));
    }
    std::vector<Deployment> Deployments()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mDeployments;
    }

    // What the drivers answer; set before queueing.
    bool mDeployResult = true;
    std::optional<std::string> mConfiguration = std::string("hostname fake\n");
    std::optional<std::string> mCounters = std::string("Extended IP access list 101\n");
    // The interface text a deployment reports after the operator replaced a missing interface.
    std::optional<std::string> mSubstitution;

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mHoldAll = false;
    std::set<std::string> mReleased;
    int mInside = 0;
    int mMaxInside = 0;
    std::map<std::string, int> mInsideByAddress;
    bool mSameAddressOverlap = false;
    std::vector<Deployment> mDeployments;
    int mCancelledSeen = 0;
};

class FakeDriver : public RouterSupport {
public:
    FakeDriver(OvexRouter& record, DriverHost& host, bool ssh, FakeLab& lab)
        : RouterSupport(record, host, ssh), mLab(lab)
    {
    }

    bool Deploy(const ACLList* inbound, const ACLList* outbound) override
    {
        const std::string address = mRecord.Address();
        mLab.Enter(address);
        Deployment d;
        d.mRecord = &mRecord;
        d.mAddress = address;
        if (inbound)
            d.mInbound = Ports(*inbound);
        if (outbound)
            d.mOutbound = Ports(*outbound);
        mLab.Record(std::move(d));
        mLab.Leave(address);
        mSubstitutedInterfaces = mLab.mSubstitution;
        return mLab.mDeployResult;
    }
    std::optional<std::string> RetrieveConfiguration() override { return Answer(mLab.mConfiguration); }
    std::optional<std::string> RetrieveAccessLists() override { return Answer(mLab.mCounters); }

private:
    std::optional<std::string> Answer(const std::optional<std::string>& text)
    {
        mLab.Enter(mRecord.Address());
        mLab.Leave(mRecord.Address());
        return text;
    }

    FakeLab& mLab;
};

// Every device family gets the fake driver for the life of the object.
class ScopedFakeDrivers {
public:
    explicit ScopedFakeDrivers(FakeLab& lab)
    {
        for (DeviceFamily family : kFamilies) {
            mPrevious.push_back(RouterSupport::SetDriverFactory(
                family, [&lab](OvexRouter& record, DriverHost& host, bool ssh) -> std::unique_ptr<RouterSupport> {
                    return std::make_unique<FakeDriver>(record, host, ssh, lab);
                }));
        }
    }
    ~ScopedFakeDrivers()
    {
        for (size_t i = 0; i < kFamilies.size(); ++i)
            RouterSupport::SetDriverFactory(kFamilies[i], std::move(mPrevious[i]));
    }

    static constexpr std::array<DeviceFamily, 4> kFamilies = {DeviceFamily::CiscoIos, DeviceFamily::Juniper,
                                                              DeviceFamily::Pix, DeviceFamily::Netscreen};

private:
    std::vector<DriverFactory> mPrevious;
};

// Records what completions show and save.
class RecordingHost : public OperationHost {
public:
    struct Text {
        std::string mText;
        std::string mTitle;  // empty for a save
        std::string mPrefix;
        std::string mName;
    };

    void ShowText(std::string_view text, const char* title, std::string_view namePrefix,
                  std::string_view name) override
    {
        mShown.push_back({std::string(text), title, std::string(namePrefix), std::string(name)});
    }
    void SaveText(std::string_view text, std::string_view namePrefix, std::string_view name) override
    {
        mSaved.push_back({std::string(text), "", std::string(namePrefix), std::string(name)});
    }

    // Saves and results, with the record's interface text at the time and the calling thread.
    void SaveDeviceFile() override { mSaves.push_back(std::this_thread::get_id()); }
    void OperationFinished(OvexRouter& record, const OperationResult& result) override
    {
        mResults.push_back({&record, result, record.Interfaces(), std::this_thread::get_id()});
    }

    struct Finished {
        OvexRouter* mRecord;
        OperationResult mResult;
        std::string mInterfaces;
        std::thread::id mThread;
    };

    std::vector<Text> mShown;
    std::vector<Text> mSaved;
    std::vector<std::thread::id> mSaves;
    std::vector<Finished> mResults;
};

// The scheduler with its batch ends counted.
class CountingThreads : public AclThreads {
public:
    int mAllComplete = 0;

    // Ticks until nothing is queued or running; false on a timeout.
    bool RunAll()
    {
        return WaitFor([this] {
            Tick();
            return !HasWork();
        });
    }

protected:
    void OnAllOperationsComplete() override { ++mAllComplete; }
};

// A device record hanging under a root that owns it.
inline OvexRouter* AddDevice(OvexRouter& root, const std::string& address, const std::string& interfaces = "Fa0/0",
                             uint32_t kind = kDeviceCiscoIosTelnet)
{
    OvexRouter* record = root.AddNewChild();
    record->SetJunction(false);
    record->SetDescription("device " + address);
    record->SetAddress(address);
    record->SetInterfaces(interfaces);
    record->SetKind(kind);
    return record;
}

}  // namespace opsfixture
