// The deployment log, the rollback history and rollbacks by count and by time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "devices/aclthreads.h"
#include "devices/deploylog.h"
#include "devices/deviceops.h"
#include "devices/ovexrouter.h"
#include "model/aclfile.h"
#include "support/cpfile.h"
#include "support/cpstringarray.h"
#include "opsfixture.h"

using namespace opsfixture;

namespace {

using PortList = std::vector<uint32_t>;

std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(cpReadFile(path.c_str(), bytes)) << path;
    return bytes;
}

void WriteWhole(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(cpWriteFile(path.c_str(), bytes.data(), bytes.size(), false)) << path;
}

// Sets the modification time of a file to `age` seconds ago.
void SetAge(const std::string& path, long age)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - age;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            mOld = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (mOld)
            ::setenv("TZ", mOld->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> mOld;
};

TEST(DeployLog, LineFormat)
{
    ScopedTimeZone utc("UTC");
    const std::time_t when = 1204812131;  // Thu Mar 6 14:02:11 2008 UTC
    EXPECT_EQ(DeployLogTime(when), "Thu Mar 06 14:02:11 2008");
    struct Case {
        bool success;
        std::optional<size_t> in, out;
        unsigned long ms;
        const char* line;
    };
    const Case cases[] = {
        {true, 12, 3, 4521, "Thu Mar 06 14:02:11 2008 - 10.0.0.1 - deployed: 12 in, 3 out, 4521 ms\r\n"},
        {false, 5, std::nullopt, 0, "Thu Mar 06 14:02:11 2008 - 10.0.0.1 - FAILED: 5 in, no out, 0 ms\r\n"},
        {true, std::nullopt, 0, 17, "Thu Mar 06 14:02:11 2008 - 10.0.0.1 - deployed: no in, 0 out, 17 ms\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeployLogLine(when, "10.0.0.1", c.success, c.in, c.out, c.ms), c.line);
    // Days of the month below ten keep their zero; the year keeps four digits.
    EXPECT_EQ(DeployLogTime(0), "Thu Jan 01 00:00:00 1970");
}

class HistoryTest : public ::testing::Test {
protected:
    ScopedHome home;
    FakeLab lab;
    ScopedFakeDrivers drivers{lab};
    RecordingHost host;
    OvexRouter root;
    CountingThreads threads;
    OvexRouter* device = AddDevice(root, "10.9.0.1", "Fa0/0, Fa0/1");
    OvexRouter* neighbour = AddDevice(root, "10.9.0.2", "Fa0/0, Fa0/1");

    ACLList in1 = MakeList("in", {101}), out1 = MakeList("out", {1001, 1002});
    ACLList in2 = MakeList("in", {201, 202}), out2 = MakeList("out", {2001});
    ACLList in3 = MakeList("in", {301}), out3 = MakeList("out", {3001, 3002, 3003});

    void Deploy(OvexRouter* record, const ACLList* inbound, const ACLList* outbound)
    {
        OvexRouter* checked[] = {record};
        ASSERT_EQ(DeployToCheckedDevices(threads, host, checked, inbound, outbound), 0);
        ASSERT_TRUE(threads.RunAll());
    }

    // Rolls back and lets the deployment it queued run; the answer of RollbackDevice.
    int Rollback(OvexRouter* record, bool byCount, uint32_t amount)
    {
        int answer = RollbackDevice(threads, host, *record, byCount, amount);
        EXPECT_TRUE(threads.RunAll());
        return answer;
    }

    // What the driver was last given for the device.
    Deployment Last(const OvexRouter* record)
    {
        std::vector<Deployment> all = lab.Deployments();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->mRecord == record)
                return *it;
        ADD_FAILURE() << "no deployment";
        return {};
    }

    std::optional<HistoryHeader> Header(unsigned n)
    {
        std::ifstream file(HistoryPath(n), std::ios::binary);
        if (!file)
            return std::nullopt;
        return ReadHistoryHeader(file);
    }

    // The lists of history n, as a rollback would read them for the device.
    std::pair<std::optional<PortList>, std::optional<PortList>> HistoryPorts(unsigned n, const OvexRouter* record)
    {
        std::string bytes = ReadWhole(HistoryPath(n));
        ACLList inbound, outbound;
        HistoryLists got = ReadHistoryLists(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                            record->Address(), record->Interfaces(), &inbound, &outbound);
        return {got.mInbound ? std::optional<PortList>(Ports(inbound)) : std::nullopt,
                got.mOutbound ? std::optional<PortList>(Ports(outbound)) : std::nullopt};
    }
};

TEST_F(HistoryTest, HistoryFileLayout)
{
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(RecordDeployment(*device, &in2, nullptr));
    const std::time_t after = std::time(nullptr);

    const std::string bytes = ReadWhole(HistoryPath(0));
    ASSERT_GE(bytes.size(), 4u);
    const uint32_t length = uint32_t(uint8_t(bytes[0])) << 24 | uint32_t(uint8_t(bytes[1])) << 16 |
                            uint32_t(uint8_t(bytes[2])) << 8 | uint8_t(bytes[3]);
    cpStringArray items;
    size_t consumed = 0;
    ASSERT_TRUE(items.Deserialize(bytes.data() + 4, length, &consumed));
    EXPECT_EQ(consumed, length);
    ASSERT_EQ(items.Count(), 5u);
    EXPECT_STREQ(items.Get(0), "10.9.0.1");
    EXPECT_STREQ(items.Get(1), "Fa0/0, Fa0/1");
    const long recorded = std::strtol(items.Get(2), nullptr, 10);
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, after);
    EXPECT_STREQ(items.Get(3), "in");
    EXPECT_STREQ(items.Get(4), "");

    // The inbound list follows as a complete version 6.00 image, and nothing after it.
    const std::string image = bytes.substr(4 + length);
    ASSERT_GE(image.size(), 8u);
    EXPECT_EQ(image.substr(0, 8), "QACL6.00");
    ACLList loaded;
    ASSERT_TRUE(LoadList(loaded, reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    EXPECT_EQ(loaded.mVersion, 600u);
    EXPECT_EQ(Ports(loaded), (PortList{201, 202}));
    EXPECT_EQ(image.size(), 148u + 2 * 240u);

    // The stream reader stops right after the header.
    std::ifstream file(HistoryPath(0), std::ios::binary);
    std::optional<HistoryHeader> header = ReadHistoryHeader(file);
    ASSERT_TRUE(header.has_value());
    EXPECT_TRUE(header->HasInbound());
    EXPECT_FALSE(header->HasOutbound());
    EXPECT_EQ(file.tellg(), std::streampos(4 + length));

    // Recording leaves the operator's list as it was (the image is built from a copy).
    EXPECT_EQ(in2.mVersion, 710u);
}

TEST_F(HistoryTest, ListsWithSublistsAreStoredExpanded)
{
    // Version 6.00 has no object lists: the history holds the rules the reference stood for.
    ACLList list = MakeList("in", {1});
    auto reference = std::make_unique<ACLEntry>();
    reference->mSublistRef = true;
    reference->mSublistID = 7;
    list.Append(std::move(reference));
    ACLList* sublist = list.FindSublist(7, true);
    sublist->Append(TcpEntry(70));
    sublist->Append(TcpEntry(71));
    list.Append(TcpEntry(2));

    ASSERT_TRUE(RecordDeployment(*device, &list, nullptr));
    EXPECT_EQ(HistoryPorts(0, device).first, (PortList{1, 70, 71, 2}));
}

TEST_F(HistoryTest, HistoryKeepsTheNewest101)
{
    for (int i = 1; i <= 103; ++i) {
        device->SetAddress("h" + std::to_string(i));
        ASSERT_TRUE(RecordDeployment(*device, &in1, nullptr));
    }
    for (unsigned n = 0; n <= 100; ++n) {
        std::optional<HistoryHeader> header = Header(n);
        ASSERT_TRUE(header.has_value()) << n;
        EXPECT_EQ(header->mAddress, "h" + std::to_string(103 - n));
    }
    EXPECT_FALSE(cpIsReadableFile(HistoryPath(101).c_str()));
}

TEST_F(HistoryTest, DeploymentLogLines)
{
    ACLList empty;
    Deploy(device, &empty, nullptr);
    lab.mDeployResult = false;
    Deploy(neighbour, &in2, &out2);

    std::optional<std::string> log = ReadDeployLog();
    ASSERT_TRUE(log.has_value());
    // Each line: the 24-character time, then the fixed text, then the duration.
    auto matches = [](std::string_view line, std::string_view middle) {
        const std::string_view shape = "Aaa Aaa 00 00:00:00 0000";
        if (line.size() < shape.size() + middle.size() + 5)
            return false;
        for (size_t i = 0; i < shape.size(); ++i) {
            const bool ok = std::isalpha(uint8_t(shape[i])) ? std::isalpha(uint8_t(line[i])) != 0
                            : shape[i] == '0' ? std::isdigit(uint8_t(line[i])) != 0
                                              : line[i] == shape[i];
            if (!ok)
                return false;
        }
        line.remove_prefix(shape.size());
        if (line.substr(0, middle.size()) != middle || !line.ends_with(" ms\r\n"))
            return false;
        line.remove_prefix(middle.size());
        line.remove_suffix(5);
        return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return std::isdigit(uint8_t(c)); });
    };
    const size_t split = log->find('\n') + 1;
    EXPECT_TRUE(matches(std::string_view(*log).substr(0, split), " - 10.9.0.1 - deployed: 0 in, no out, ")) << *log;
    EXPECT_TRUE(matches(std::string_view(*log).substr(split), " - 10.9.0.2 - FAILED: 2 in, 1 out, ")) << *log;

    // The failed deployment is in the history all the same, as requested.
    std::optional<HistoryHeader> newest = Header(0);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->mAddress, "10.9.0.2");
    EXPECT_EQ(HistoryPorts(0, neighbour), std::make_pair(std::optional<PortList>(PortList{201, 202}),
                                                         std::optional<PortList>(PortList{2001})));
}

TEST_F(HistoryTest, UnwritableDataFolderStillDeploys)
{
    ::setenv("OVEX_HOME", (home.Path() + "/missing/folder").c_str(), 1);
    EXPECT_FALSE(RecordDeployment(*device, &in1, nullptr));
    Deploy(device, &in1, nullptr);
    EXPECT_EQ(lab.Deployments().size(), 1u);
    EXPECT_FALSE(ReadDeployLog().has_value());
}

TEST_F(HistoryTest, RollbackByCountSkipsOtherDevicesAndAlternates)
{
    Deploy(device, &in1, &out1);
    Deploy(neighbour, &in3, &out3);
    Deploy(device, &in2, &out2);
    Deploy(neighbour, &in1, nullptr);
    Deploy(device, &in3, &out3);

    // One configuration back: the second-newest of this device, and it becomes history0.
    EXPECT_EQ(Rollback(device, true, 1), 0);
    Deployment d = Last(device);
    EXPECT_EQ(d.mInbound, PortList({201, 202}));
    EXPECT_EQ(d.mOutbound, PortList({2001}));
    ASSERT_TRUE(Header(0).has_value());
    EXPECT_EQ(Header(0)->mAddress, "10.9.0.1");
    EXPECT_EQ(HistoryPorts(0, device).first, PortList({201, 202}));
    EXPECT_TRUE(device->LogText().empty());

    // Again: back to the third deployment.
    EXPECT_EQ(Rollback(device, true, 1), 0);
    EXPECT_EQ(Last(device).mInbound, PortList({301}));
    EXPECT_EQ(Last(device).mOutbound, PortList({3001, 3002, 3003}));

    // The device now has five configurations; four back is the first, five back is none.
    EXPECT_EQ(Rollback(device, true, 4), 0);
    EXPECT_EQ(Last(device).mInbound, PortList({101}));
    const size_t before = lab.Deployments().size();
    EXPECT_EQ(Rollback(device, true, 6), 1);
    EXPECT_EQ(lab.Deployments().size(), before);
    EXPECT_EQ(device->LogText(), "Error: Requested rollback is not available for this device\n"
                                 "Error: Rollback may be prior to the first deployment\n");
}

TEST_F(HistoryTest, NeverDeployedDeviceGetsTheTwoErrorLines)
{
    Deploy(neighbour, &in1, &out1);
    EXPECT_EQ(Rollback(device, true, 0), 1);
    EXPECT_EQ(Rollback(device, false, 3600), 1);
    EXPECT_EQ(device->LogText(), "Error: Requested rollback is not available for this device\n"
                                 "Error: Rollback may be prior to the first deployment\n"
                                 "Error: Requested rollback is not available for this device\n"
                                 "Error: Rollback may be prior to the first deployment\n");
    EXPECT_EQ(lab.Deployments().size(), 1u);

    // Checked devices roll back one by one; the count says how many had nothing to roll back to.
    OvexRouter* checked[] = {device, neighbour};
    EXPECT_EQ(RollbackDevices(threads, host, checked, true, 0), 1);
    ASSERT_TRUE(threads.RunAll());
    ASSERT_EQ(lab.Deployments().size(), 2u);
    EXPECT_EQ(Last(neighbour).mInbound, PortList({101}));
}

TEST_F(HistoryTest, OneSidedHistories)
{
    // Only ever inbound lists: the rollback deploys the inbound list alone, with a warning.
    Deploy(device, &in1, nullptr);
    Deploy(device, &in2, nullptr);
    EXPECT_EQ(Rollback(device, true, 1), 0);
    EXPECT_EQ(Last(device).mInbound, PortList({101}));
    EXPECT_FALSE(Last(device).mOutbound.has_value());
    EXPECT_EQ(device->LogText(), "Warning: Only inbound list is available for rollback\n");

    // Outbound only on the neighbour.
    Deploy(neighbour, nullptr, &out1);
    Deploy(neighbour, nullptr, &out2);
    EXPECT_EQ(Rollback(neighbour, true, 1), 0);
    EXPECT_FALSE(Last(neighbour).mInbound.has_value());
    EXPECT_EQ(Last(neighbour).mOutbound, PortList({1001, 1002}));
    EXPECT_EQ(neighbour->LogText(), "Warning: Only outbound list is available for rollback\n");
}

TEST_F(HistoryTest, AMissingSideIsTakenFromOlderFilesNotReplaced)
{
    Deploy(device, &in1, &out1);
    Deploy(device, &in3, &out3);
    Deploy(device, nullptr, &out2);
    // The target (newest) has only the outbound list; the inbound one comes from the next older
    // file, and the oldest file's outbound list does not replace the target's.
    EXPECT_EQ(Rollback(device, true, 0), 0);
    EXPECT_EQ(Last(device).mInbound, PortList({301}));
    EXPECT_EQ(Last(device).mOutbound, PortList({2001}));
    EXPECT_TRUE(device->LogText().empty());
}

TEST_F(HistoryTest, ChangedInterfacesDoNotMatchOldFiles)
{
    Deploy(device, &in1, &out1);
    Deploy(device, &in2, &out2);
    device->SetInterfaces("Fa0/0,Fa0/1");  // the blank after the comma is gone
    Deploy(device, &in3, &out3);
    EXPECT_EQ(Rollback(device, true, 1), 1);
    EXPECT_EQ(Rollback(device, true, 0), 0);
    EXPECT_EQ(Last(device).mInbound, PortList({301}));
}

// The operator replaced a missing interface during a deployment: the worker leaves the record
// alone; the completion (on the ticking thread) applies the new text, saves the device file and
// moves the device's history along, so that a rollback still finds it.
TEST_F(HistoryTest, SubstitutionIsAppliedByTheCompletionAndKeepsTheHistory)
{
    Deploy(device, &in1, &out1);
    Deploy(device, &in2, &out2);
    Deploy(neighbour, &in3, &out3);
    SetAge(HistoryPath(2), 7200);
    const std::string before = ReadWhole(HistoryPath(2));

    lab.mSubstitution = "FastEthernet0/0,Fa0/1";
    lab.HoldAll();
    OvexRouter* const checked[] = {device};
    ASSERT_EQ(DeployToCheckedDevices(threads, host, checked, &in3, &out3), 0);
    lab.ReleaseAll();
    ASSERT_TRUE(WaitFor([&] { return threads.FinishedCount() == 1; }));
    // The worker has finished; the record still holds what it had.
    EXPECT_EQ(device->Interfaces(), "Fa0/0, Fa0/1");
    EXPECT_TRUE(host.mSaves.empty());
    ASSERT_TRUE(threads.RunAll());
    lab.mSubstitution.reset();

    EXPECT_EQ(device->Interfaces(), "FastEthernet0/0,Fa0/1");
    EXPECT_EQ(host.mSaves, std::vector<std::thread::id>{std::this_thread::get_id()});
    ASSERT_EQ(host.mResults.size(), 4u);
    EXPECT_EQ(host.mResults.back().mResult.mSubstitutedInterfaces, "FastEthernet0/0,Fa0/1");
    EXPECT_EQ(host.mResults.back().mInterfaces, "FastEthernet0/0,Fa0/1");

    // Every file of the device moved to the new text, keeping its age; the neighbour's did not.
    for (unsigned n : {0u, 2u, 3u})
        EXPECT_EQ(Header(n)->mInterfaces, "FastEthernet0/0,Fa0/1") << n;
    EXPECT_EQ(Header(1)->mInterfaces, "Fa0/0, Fa0/1");
    EXPECT_EQ(Header(1)->mAddress, "10.9.0.2");
    struct stat st;
    ASSERT_EQ(::stat(HistoryPath(3).c_str(), &st), 0);
    EXPECT_LE(st.st_mtime, std::time(nullptr) - 7000);
    // Only the header changed: the list images are the same bytes.
    const std::string after = ReadWhole(HistoryPath(3));
    size_t oldEnd = 0, newEnd = 0;
    ASSERT_TRUE(ReadHistoryHeader(reinterpret_cast<const uint8_t*>(before.data()), before.size(), &oldEnd));
    ASSERT_TRUE(ReadHistoryHeader(reinterpret_cast<const uint8_t*>(after.data()), after.size(), &newEnd));
    EXPECT_EQ(before.substr(oldEnd), after.substr(newEnd));

    // The rollback finds the configuration before the substituted deployment.
    EXPECT_EQ(Rollback(device, true, 1), 0);
    EXPECT_EQ(Last(device).mInbound, PortList({201, 202}));
    EXPECT_EQ(Last(device).mOutbound, PortList({2001}));
}

TEST_F(HistoryTest, SubstitutionToTheSameTextChangesNothing)
{
    Deploy(device, &in1, &out1);
    lab.mSubstitution = "Fa0/0, Fa0/1";
    Deploy(device, &in2, &out2);
    lab.mSubstitution.reset();
    EXPECT_EQ(device->Interfaces(), "Fa0/0, Fa0/1");
    EXPECT_TRUE(host.mSaves.empty());
    EXPECT_EQ(RetagHistory(device->Address(), "Fa0/0, Fa0/1", "Fa0/0, Fa0/1"), 2);
    EXPECT_EQ(Header(1)->mInterfaces, "Fa0/0, Fa0/1");
}

TEST_F(HistoryTest, RollbackByTime)
{
    const long hour = 3600;
    Deploy(device, &in1, &out1);
    Deploy(device, &in2, &out2);
    Deploy(device, &in3, &out3);
    SetAge(HistoryPath(2), 4 * hour);
    SetAge(HistoryPath(1), 2 * hour);
    SetAge(HistoryPath(0), hour / 2);

    // One hour back: the newest file is a change inside the hour; the one before it is the state
    // to return to.
    EXPECT_EQ(Rollback(device, false, RollbackSeconds(0, 1, 0)), 0);
    EXPECT_EQ(Last(device).mInbound, PortList({201, 202}));
    EXPECT_EQ(Last(device).mOutbound, PortList({2001}));

    // Three hours back (the rollback above is now history0): past both changes to the first.
    EXPECT_EQ(Rollback(device, false, RollbackSeconds(0, 3, 0)), 0);
    EXPECT_EQ(Last(device).mInbound, PortList({101}));
    EXPECT_TRUE(device->LogText().empty());

    // Nothing changed within the last hour: nothing to undo.
    for (unsigned n = 0; n < 5; ++n)
        SetAge(HistoryPath(n), 2 * hour + n);
    const size_t before = lab.Deployments().size();
    EXPECT_EQ(Rollback(device, false, RollbackSeconds(0, 1, 0)), 1);
    EXPECT_EQ(lab.Deployments().size(), before);
    EXPECT_EQ(device->LogText(), "Warning: No changes have been made in given time frame\n"
                                 "Error: Requested rollback is not available for this device\n"
                                 "Error: Rollback may be prior to the first deployment\n");
}

TEST(RollbackSeconds, DaysHoursMinutes)
{
    EXPECT_EQ(RollbackSeconds(1, 0, 0), 86400u);
    EXPECT_EQ(RollbackSeconds(0, 2, 30), 9000u);
    EXPECT_EQ(RollbackSeconds(9999, 9999, 9999), 9999u * 86400 + 9999u * 3600 + 9999u * 60);
}

// ---- malformed history files ----

std::string Header32(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string HeaderFile(const std::vector<std::string>& items)
{
    cpStringArray array;
    for (const std::string& item : items)
        array.Append(item);
    std::string body;
    array.AppendSerialized(body);
    return Header32(uint32_t(body.size())) + body;
}

TEST(ReadHistoryHeader, RefusesMalformedHeaders)
{
    const std::string good = HeaderFile({"10.0.0.1", "Fa0/0", "1204812131", "in", "out"});
    std::string huge = good;
    huge.replace(0, 4, Header32(100001));
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {
        {"well formed", good, true},
        {"empty", "", false},
        {"three bytes", good.substr(0, 3), false},
        {"header cut short", good.substr(0, good.size() - 1), false},
        {"length above 100000", huge, false},
        {"four items", HeaderFile({"10.0.0.1", "Fa0/0", "1", "in"}), false},
        {"six items", HeaderFile({"10.0.0.1", "Fa0/0", "1", "in", "out", "x"}), false},
        {"length zero", Header32(0) + "QACL6.00", false},
        {"garbage block", Header32(12) + std::string(12, '\xFF'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(ReadHistoryHeader(bytes, c.bytes.size()).has_value(), c.ok);
        std::istringstream stream(c.bytes);
        EXPECT_EQ(ReadHistoryHeader(stream).has_value(), c.ok);
    }
    std::optional<HistoryHeader> header =
        ReadHistoryHeader(reinterpret_cast<const uint8_t*>(good.data()), good.size());
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->mAddress, "10.0.0.1");
    EXPECT_EQ(header->mInterfaces, "Fa0/0");
    EXPECT_EQ(header->mTime, "1204812131");
    EXPECT_TRUE(header->HasInbound() && header->HasOutbound());
}

TEST_F(HistoryTest, CorruptHistoryFilesAreSkipped)
{
    Deploy(device, &in1, &out1);  // becomes history3
    Deploy(device, &in2, &out2);  // history2, its images damaged below
    Deploy(neighbour, &in3, nullptr);  // history1, replaced by garbage below
    Deploy(device, &in3, &out3);  // history0

    // history1: a header that announces more than the file holds.
    WriteWhole(HistoryPath(1), Header32(5000) + "short");
    // history2: a good header whose list images fail their checksums.
    std::string damaged = ReadWhole(HistoryPath(2));
    damaged[damaged.size() - 1] ^= 0x55;
    damaged[damaged.size() - 240 * 1 - 148 - 1] ^= 0x55;
    WriteWhole(HistoryPath(2), damaged);
    // Files past the history's end of all sorts.
    WriteWhole(HistoryPath(4), "");
    WriteWhole(HistoryPath(5), Header32(100001));
    WriteWhole(HistoryPath(6), HeaderFile({"10.9.0.1", "Fa0/0, Fa0/1", "1", "in", "out"}) + "QACL6.00junk");

    // One back targets history2, whose lists cannot be read; they come from history3.
    EXPECT_EQ(Rollback(device, true, 1), 0);
    EXPECT_EQ(Last(device).mInbound, PortList({101}));
    EXPECT_EQ(Last(device).mOutbound, PortList({1001, 1002}));

    // Four back is the planted file of the device whose image is junk: nothing to deploy.
    EXPECT_EQ(Rollback(device, true, 4), 1);
}

TEST(ReadHistoryLists, OutboundFollowsAnyImageVersion)
{
    // A file written by another program may carry version 7 images; the outbound list still
    // starts where the inbound image ends.
    ACLList inbound = MakeList("in", {1, 2, 3});
    ACLList outbound = MakeList("out", {9});
    std::string in7, out6;
    ASSERT_TRUE(BuildListImage(inbound, 710, in7));
    ASSERT_TRUE(BuildListImage(outbound, 600, out6));
    const std::string file = HeaderFile({"a", "b", "1", "in", "out"}) + in7 + out6;
    ACLList gotIn, gotOut;
    HistoryLists got = ReadHistoryLists(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "a", "b",
                                        &gotIn, &gotOut);
    EXPECT_TRUE(got.mBelongs && got.mInbound && got.mOutbound);
    EXPECT_EQ(Ports(gotIn), (PortList{1, 2, 3}));
    EXPECT_EQ(Ports(gotOut), (PortList{9}));

    // Another device's file gives nothing.
    got = ReadHistoryLists(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "a", "B", &gotIn, &gotOut);
    EXPECT_FALSE(got.mBelongs || got.mInbound || got.mOutbound);
}

}  // namespace
