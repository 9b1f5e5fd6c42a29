// The Cisco IOS driver without a real device: list-name analysis and command building against fixed
// configuration texts (the public corpus among them), the driver's IOS lines, the transcript
// readers, the interface check, the export file, and whole sessions against small fake devices on
// a socket pair (silent, closing half-way, printing garbage).

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "common/entries.h"
#include "devices/ciscoexport.h"
#include "devices/ciscosupport.h"
#include "devices/deploypreview.h"
#include "devices/ovexrouter.h"
#include "devices/routersupport.h"
#include "devicetext/render.h"
#include "model/acllist.h"
#include "support/cptext.h"

namespace {

using namespace std::chrono_literals;
using testing_entries::Make;
using testing_entries::Spec;
using Lines = std::vector<std::string>;

// Corpus files live in a shared folder beside the source tree, found from OVEX_SOURCE_DIR.
std::string CorpusPath(const std::string& name)
{
    return std::string(OVEX_SOURCE_DIR) + "/../shared/corpus/" + name;
}

// A missing file gives an empty string, which the corpus tests assert against before using it.
std::string ReadCorpus(const std::string& name)
{
    std::ifstream in(CorpusPath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<OvexRouter> Device(const std::string& interfaces, uint32_t kind = kDeviceCiscoIosTelnet)
{
    auto record = std::make_unique<OvexRouter>();
    record->SetJunction(false);
    record->SetDescription("edge");
    record->SetAddress("192.0.2.1");
    record->SetKind(kind);
    record->SetInterfaces(interfaces);
    record->SetLogin("admin");
    record->SetPassword("pw");
    record->SetEnablePassword("en");
    return record;
}

// A host that answers the interface question from a table and records what it was asked.
class TestHost : public DriverHost {
public:
    // Given to the driver when the record does not override the log-in; the session tests set it
    // to oper, operpw and operen.
    OvexCredentials OperatorCredentials() const override { return mOperator; }
    // Errors are kept as "caption: text", so the message-box test compares one string.
    void ShowError(const char* text, const char* caption) override
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mErrors.push_back(std::string(caption) + ": " + text);
    }
    // Counts the callers inside at once and keeps the highest count; the optional delay keeps each
    // call open long enough that two overlapping deployments would push mMostInside past 1. It
    // records the missing name and the offered list, and answers only for names in mAnswers.
    bool ChooseAlternateInterface(const OvexRouter&, const std::string& missing,
                                  const std::vector<std::string>& deviceInterfaces, std::string& chosen) override
    {
        const int now = ++mInside;
        mMostInside = std::max(mMostInside.load(), now);
        if (mDelay.count())
            std::this_thread::sleep_for(mDelay);
        bool answer = false;
        {
            std::lock_guard<std::mutex> hold(mMutex);
            mAsked.push_back(missing);
            mOffered = deviceInterfaces;
            auto found = mAnswers.find(missing);
            if (found != mAnswers.end()) {
                chosen = found->second;
                answer = true;
            }
        }
        // Decremented after the lock and the delay, so the whole question counts as one stay
        // inside.
        --mInside;
        return answer;
    }
    // Only counted; the deployment tests expect no save at all.
    void SaveDeviceFile() override { ++mSaves; }

    OvexCredentials mOperator;
    std::map<std::string, std::string> mAnswers;  // missing name -> choice; absent: Cancel
    // Zero means no pause in ChooseAlternateInterface.
    std::chrono::milliseconds mDelay{0};
    std::mutex mMutex;
    std::vector<std::string> mErrors;
    std::vector<std::string> mAsked;
    std::vector<std::string> mOffered;
    // Atomics and the mutex because several worker threads call the host at once, as in the
    // simultaneous-deployment test.
    std::atomic<int> mSaves{0};
    std::atomic<int> mInside{0};
    std::atomic<int> mMostInside{0};
};

// What a device prints for "show running-config", around a configuration body.
std::string ConfigTranscript(const std::string& body)
{
    // Framed as a device sends it: typed commands echoed after prompts, the "Building
    // configuration..." banner, a size line, the body and a closing "end" line before the logout.
    // ReadConfiguration keeps what follows the banner text up to "end", so its result starts with
    // the banner's own line ending and the blank line.
    std::string text = "Router>enable\r\nPassword: \r\nRouter#terminal length 0\r\nRouter#terminal width 0\r\n"
                       "Router#show running-config\r\nBuilding configuration...\r\n\r\n"
                       "Current configuration : 999 bytes\r\n";
    // The body is written with LF and sent with CR LF.
    text += cpReplace(body, "\n", "\r\n");
    text += "end\r\n\r\nRouter#quit\r\n\r\n";
    return text;
}

// A driver whose sessions are answered from the test: every session's commands are recorded, and
// "show running-config" gets the next configuration of the queue (none when it is empty).
class ScriptedCisco : public CiscoSupport {
public:
    using CiscoSupport::CiscoSupport;

    // The exact one-command session "show running-config" is a configuration read; every other
    // session counts as a change.
    std::optional<std::string> RunSession(const std::vector<std::string>& commands) override
    {
        mSessions.push_back(commands);
        if (commands.size() == 1 && commands[0] == "show running-config") {
            // An empty queue acts as a device that cannot be reached or read.
            if (mConfigs.empty())
                return std::nullopt;
            std::optional<std::string> next = mConfigs.front();
            // Taken from the front, so the first queued configuration answers the read before
            // phase 1 and the second the read before phase 2.
            mConfigs.erase(mConfigs.begin());
            return next;
        }
        // A change session returns a bare line ending as its transcript, or nothing when
        // mRefuseChanges makes the device refuse it.
        return mRefuseChanges ? std::nullopt : std::optional<std::string>("\r\n");
    }

    std::vector<std::optional<std::string>> mConfigs;
    std::vector<Lines> mSessions;
    bool mRefuseChanges = false;
};

// FastEthernet0/0 binds 120 inbound, FastEthernet0/1 binds 130 inbound and 131 outbound, and
// access-list 101 is defined, so 101, 120, 130 and 131 are the names in use.
const char* const kEdgeConfig =
    "!\n"
    "hostname Router\n"
    "!\n"
    "interface FastEthernet0/0\n"
    " ip address 192.168.1.1 255.255.255.0\n"
    " ip access-group 120 in\n"
    "!\n"
    "interface FastEthernet0/1\n"
    " ip access-group 130 in\n"
    " ip access-group 131 out\n"
    "!\n"
    "access-list 101 permit ip any any\n"
    "!\n";

std::unique_ptr<ACLList> WebList()
{
    auto list = std::make_unique<ACLList>();
    list->Append(Make({kActionPermit, 6, "any", "10.1.1.0/24", 0, 65535, 80, 80}));
    return list;
}

// A single deny with protocol 0, rendered " deny IP any any".
std::unique_ptr<ACLList> DenyAllList()
{
    auto list = std::make_unique<ACLList>();
    list->Append(Make({kActionDeny, 0}));
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// List numbers and names

TEST(CiscoNames, NextFreeListNumberTakesExtendedNumbersFirst)
{
    // Each call also inserts the number it returns into `used`, so two calls in a row give 101
    // then 102.
    std::set<std::string> used;
    EXPECT_EQ(CiscoSupport::NextFreeListNumber(used), "101");
    EXPECT_EQ(CiscoSupport::NextFreeListNumber(used), "102");
    EXPECT_TRUE(used.count("101") && used.count("102"));

    // Gaps are filled in order: with 101 and 103 taken the calls give 102, then 104.
    used = {"101", "103"};
    EXPECT_EQ(CiscoSupport::NextFreeListNumber(used), "102");
    EXPECT_EQ(CiscoSupport::NextFreeListNumber(used), "104");

    used.clear();
    for (int n = 101; n <= 199; ++n)
        used.insert(std::to_string(n));
    // Once 101 to 199 are all taken, the search moves to 1 to 99 and starts at 1.
    EXPECT_EQ(CiscoSupport::NextFreeListNumber(used), "1");
    for (int n = 1; n <= 99; ++n)
        used.insert(std::to_string(n));
    // With 1 to 99 and 101 to 199 all taken the answer is 151, a number already in the set;
    // FindListNames reports that state as mNumbersExhausted.
    EXPECT_EQ(CiscoSupport::NextFreeListNumber(used), "151");
}

TEST(CiscoNames, InboundBindingKeptOtherRolesNumberedAfterUsedLists)
{
    // Trace: the inbound binding 120 is kept; the other seven roles take fresh numbers from 101 up
    // in the order outbound, rate-limit in and out, temporary rate-limit in and out, temporary in
    // and out, skipping the used 101 and so getting 102 to 108.
    const CiscoListNames names = CiscoSupport::FindListNames(kEdgeConfig, "FastEthernet0/0");
    EXPECT_EQ(names.mInbound, "120");
    // 101 is used by an access-list line; 130 and 131 are bound elsewhere but never reached.
    EXPECT_EQ(names.mOutbound, "102");
    EXPECT_EQ(names.mRateLimitInbound, "103");
    EXPECT_EQ(names.mRateLimitOutbound, "104");
    EXPECT_EQ(names.mTempRateLimitInbound, "105");
    EXPECT_EQ(names.mTempRateLimitOutbound, "106");
    EXPECT_EQ(names.mTempInbound, "107");
    EXPECT_EQ(names.mTempOutbound, "108");
    EXPECT_FALSE(names.mNumbersExhausted);
}

TEST(CiscoNames, OnlyTheWantedInterfaceBlockIsRead)
{
    // The block runs to the next "interface " line, so the second interface's bindings stay its own.
    CiscoListNames names = CiscoSupport::FindListNames(kEdgeConfig, "FastEthernet0/1");
    EXPECT_EQ(names.mInbound, "130");
    EXPECT_EQ(names.mOutbound, "131");
    // An interface that is only a prefix of another's name is a different interface.
    names = CiscoSupport::FindListNames(kEdgeConfig, "FastEthernet0");
    EXPECT_EQ(names.mInbound, "102");  // 101 used; 120, 130, 131 are bound
    EXPECT_EQ(names.mOutbound, "103");
}

TEST(CiscoNames, EachNameServesOneRole)
{
    // Each case is an interface block for Serial0/0 with the names expected for the filter and
    // rate-limit roles.
    struct Case {
        std::string block;
        const char* in;
        const char* out;
        const char* rlIn;
        const char* rlOut;
    } cases[] = {
        // An outbound binding to the inbound list: outbound gets a fresh number.
        {" ip access-group 150 in\n ip access-group 150 out\n", "150", "101", "102", "103"},
        // Rate-limit names equal to a filter name are dropped.
        {" ip access-group 150 in\n rate-limit input access-group 150 8000 8000 8000 conform-action transmit\n"
         " rate-limit output access-group 150 8000 8000 8000 conform-action transmit\n",
         "150", "101", "102", "103"},
        {" ip access-group 150 out\n rate-limit output access-group 160 8000 8000 8000 conform-action drop\n"
         " rate-limit input access-group 160 8000 8000 8000 conform-action drop\n",
         "101", "150", "160", "102"},
        {" rate-limit input access-group 170 1 1 1 conform-action drop\n"
         " rate-limit output access-group 171 1 1 1 conform-action drop\n",
         "101", "102", "170", "171"},
        // Lines of 256 characters and more are not read.
        {" ip access-group 150 in" + std::string(240, ' ') + "\n", "101", "102", "103", "104"},
        {" ip access-group 150 in\n ip access-group 155 in\n", "155", "101", "102", "103"},
        // No direction, or a comment: not a binding.
        {" ip access-group 150\n! ip access-group 151 out\n", "101", "102", "103", "104"},
    };
    // Trace of the third case: outbound binds 150; rate-limit output and input both name 160, and
    // 160 goes to rate-limit inbound though its line comes second, so rate-limit outbound takes a
    // fresh 102 after inbound took 101. The fifth case's line is 23 characters plus 240 spaces,
    // 263 in all, past the 256 limit.
    for (const Case& c : cases) {
        // Each block stands alone under its interface line, closed by "!" and "end".
        const std::string config = "interface Serial0/0\n" + c.block + "!\nend\n";
        const CiscoListNames names = CiscoSupport::FindListNames(config, "Serial0/0");
        EXPECT_EQ(names.mInbound, c.in) << c.block;
        EXPECT_EQ(names.mOutbound, c.out) << c.block;
        EXPECT_EQ(names.mRateLimitInbound, c.rlIn) << c.block;
        EXPECT_EQ(names.mRateLimitOutbound, c.rlOut) << c.block;
    }
}

TEST(CiscoNames, StandardListsBoundToTheInterfaceAreNotRebuilt)
{
    // Extended rules written into list 10 would be refused and leave the interface bound to an
    // empty list: the interface gets a fresh extended list instead.
    const std::string config =
        "interface Ethernet0\n ip access-group 10 in\n ip access-group LAN_OUT out\n!\n"
        "ip access-list standard LAN_OUT\n permit 10.0.0.0 0.255.255.255\n"
        "access-list 10 permit 192.168.0.0 0.0.255.255\nend\n";
    // Both bindings point at standard lists, number 10 from the 1–99 range and the named LAN_OUT,
    // so both roles take fresh extended numbers, 101 and 102.
    const CiscoListNames names = CiscoSupport::FindListNames(config, "Ethernet0");
    EXPECT_EQ(names.mInbound, "101");
    EXPECT_EQ(names.mOutbound, "102");

    // A named extended list and an extended number are kept.
    const CiscoListNames kept = CiscoSupport::FindListNames(
        "interface Ethernet0\n ip access-group WAN_IN in\n ip access-group 2000 out\n!\n"
        "ip access-list extended WAN_IN\n permit ip any any\nend\n",
        "Ethernet0");
    EXPECT_EQ(kept.mInbound, "WAN_IN");
    EXPECT_EQ(kept.mOutbound, "2000");
}

TEST(CiscoNames, ListsReferredToButUndefinedAreNotHandedOut)
{
    // Another interface points at 101, which does not exist yet: writing a list 101 would start
    // filtering that interface.
    const std::string config =
        "interface Ethernet0\n no ip address\n!\ninterface Ethernet1\n ip access-group 101 in\n"
        " rate-limit input access-group 102 1 1 1 conform-action drop\n!\n"
        "ip access-list extended 103\n permit ip any any\nend\n";
    // A name counts as used once it is bound by an access group or a rate-limit anywhere, or
    // defined, so 101 and 102 are used though only 103 exists.
    const std::set<std::string> used = CiscoSupport::UsedListNames(config);
    EXPECT_EQ(used, (std::set<std::string>{"101", "102", "103"}));
    const CiscoListNames names = CiscoSupport::FindListNames(config, "Ethernet0");
    // With 101 to 103 taken the roles run from 104: inbound 104, outbound 105, rate-limit 106 and
    // 107, temporary rate-limit 108 and 109, temporary 110 and 111.
    EXPECT_EQ(names.mInbound, "104");
    EXPECT_EQ(names.mTempOutbound, "111");
}

TEST(CiscoNames, ExhaustedNumbersAreFlagged)
{
    // Every number from 1 to 199 but 100 gets an access-list line, so no list number is free.
    std::string config = "interface Ethernet0\n!\n";
    for (int n = 1; n <= 199; ++n)
        if (n != 100)
            config += "access-list " + std::to_string(n) + " permit any\n";
    EXPECT_TRUE(CiscoSupport::FindListNames(config, "Ethernet0").mNumbersExhausted);
    // One free number is enough for the first role; the rest collide.
    config = cpReplace(config, "access-list 151 permit any\n", "");
    // With 151 free again, inbound takes it; the roles after it find nothing free and collide, so
    // the flag stays set.
    const CiscoListNames names = CiscoSupport::FindListNames(config, "Ethernet0");
    EXPECT_EQ(names.mInbound, "151");
    EXPECT_TRUE(names.mNumbersExhausted);
}

TEST(CiscoNames, CorpusConfigurations)
{
    // Each row is one interface of a corpus configuration and the six names expected for it.
    struct Case {
        const char* file;
        const char* interfaceName;
        const char* in;
        const char* out;
        const char* rlIn;
        const char* rlOut;
        const char* tempIn;
        const char* tempOut;
    } cases[] = {
        // Named inbound list; outbound 113 bound but never defined; numbers 101, 102, 104, 105, 123
        // taken by access-list lines.
        {"ios/ziptie-cisco2610-lab-running-config.txt", "Serial0/0", "TransitInbound", "113", "103", "106", "109", "110"},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "Serial0/0.11", "103", "106", "99", "107", "110", "111"},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "Ethernet0/0", "103", "B1-to", "106", "107", "110", "111"},
        {"ios/margrave-ios-example2-config.txt", "GigabitEthernet0/0", "101", "103", "104", "105", "108", "109"},
        {"ios/margrave-ios-example2-config.txt", "Serial0/3/0:0", "103", "102", "104", "105", "108", "109"},
        // Bindings without indentation are read all the same.
        {"ios/margrave-ios-simple-intern.txt", "in_lan", "102", "101", "103", "104", "107", "108"},
        // Commented-out bindings are not bindings.
        {"ios/pybatfish-failure-analysis-as2border1.cfg", "GigabitEthernet0/0", "102", "104", "105", "106", "109", "110"},
    };
    // Trace of the first row: inbound keeps its named list and outbound its bound 113; with 101,
    // 102, 104, 105, 113 and 123 used, the fresh roles take 103, 106, then 107 and 108 for
    // temporary rate-limit, then 109 and 110.
    for (const Case& c : cases) {
        // An empty string means the corpus file was not found, which stops the case before any
        // name is compared.
        const std::string config = ReadCorpus(c.file);
        ASSERT_FALSE(config.empty()) << c.file;
        const CiscoListNames n = CiscoSupport::FindListNames(config, c.interfaceName);
        const std::string where = std::string(c.file) + " " + c.interfaceName;
        EXPECT_EQ(n.mInbound, c.in) << where;
        EXPECT_EQ(n.mOutbound, c.out) << where;
        EXPECT_EQ(n.mRateLimitInbound, c.rlIn) << where;
        EXPECT_EQ(n.mRateLimitOutbound, c.rlOut) << where;
        EXPECT_EQ(n.mTempInbound, c.tempIn) << where;
        EXPECT_EQ(n.mTempOutbound, c.tempOut) << where;
    }
}

TEST(CiscoNames, InterfaceNamesInConfigurationOrder)
{
    // Names come in the order their interface lines appear in the file.
    const std::vector<std::string> names =
        CiscoSupport::InterfaceNames(ReadCorpus("ios/ziptie-cisco2610-lab-running-config.txt"));
    ASSERT_GE(names.size(), 20u);
    EXPECT_EQ(names.front(), "Loopback0");
    EXPECT_EQ(names[9], "Ethernet0/0");
    EXPECT_EQ(names[11], "Serial0/0.1");  // "point-to-point" is not part of the name
    EXPECT_EQ(names.back(), "Group-Async1");
    // Only a line starting with "interface " names an interface: the indented line and
    // "interfaces" do not count.
    EXPECT_TRUE(CiscoSupport::InterfaceNames("hostname R\n interface Fa0/0\ninterfaces\nend\n").empty());
    // Carriage returns do not become part of a name.
    EXPECT_EQ(CiscoSupport::InterfaceNames("interface Fa0/0\r\ninterface Fa0/1\r\n"),
              (std::vector<std::string>{"Fa0/0", "Fa0/1"}));
}

// ---------------------------------------------------------------------------------------------
// Transcript readers

TEST(CiscoTranscripts, ConfigurationIsTheTextBetweenTheBannerAndEnd)
{
    // The configuration read keeps the text after the "Building configuration..." line up to the
    // "end" line, with CR LF turned into LF.
    const std::optional<std::string> config = CiscoSupport::ReadConfiguration(ConfigTranscript(kEdgeConfig));
    ASSERT_TRUE(config);
    EXPECT_EQ(*config, std::string("\n\nCurrent configuration : 999 bytes\n") + kEdgeConfig);

    // Each transcript lacks the banner or an "end" line standing alone after it, so
    // ReadConfiguration gives nothing.
    const char* const broken[] = {
        "",
        "Router#show running-config\r\n% Invalid input detected at '^' marker.\r\nRouter#quit\r\n",
        // Closed before the end line.
        "Building configuration...\r\n\r\ninterface Fa0/0\r\n ip access-group 1 in\r\n",
        // "end" only as part of a longer line.
        "Building configuration...\r\nbanner motd end\r\nendless\r\n",
        // The end line before the banner does not count.
        "\nend\nBuilding configuration...\n!\n",
    };
    for (const char* transcript : broken)
        EXPECT_FALSE(CiscoSupport::ReadConfiguration(transcript)) << transcript;
}

TEST(CiscoTranscripts, AccessListsStopBeforeTheLogoutLine)
{
    // The listing is the text after the echoed "show access-lists" line up to the line holding the
    // last "quit", with line endings turned into LF.
    const std::string transcript =
        "Router#terminal width 0\r\nRouter#show access-lists\r\nExtended IP access list 101\r\n"
        "    10 permit tcp any 10.1.1.0 0.0.0.255 eq www (5 matches)\r\nRouter#quit\r\n\r\n";
    EXPECT_EQ(CiscoSupport::ReadAccessLists(transcript),
              "Extended IP access list 101\n    10 permit tcp any 10.1.1.0 0.0.0.255 eq www (5 matches)\n");

    // Without a logout line the last (unfinished) line goes.
    EXPECT_EQ(CiscoSupport::ReadAccessLists("show access-lists\nStandard IP access list 1\n    10 permit any\nRout"),
              "Standard IP access list 1\n    10 permit any\n");
    // The last "quit" is the logout, even when a list's name holds the word.
    EXPECT_EQ(CiscoSupport::ReadAccessLists("show access-lists\nExtended IP access list quitters\nR#quit\n\n"),
              "Extended IP access list quitters\n");

    // Each gives nothing: no input, a different command whose echo does not match, an echo with
    // nothing after it, and an echo followed directly by the logout.
    const char* const empty[] = {
        "",
        "Router#show access-list\r\nRouter#quit\r\n",  // no echo of the command
        "Router#show access-lists\r\n",                 // nothing follows it
        "Router#show access-lists\r\nRouter#quit\r\n\r\n",
    };
    for (const char* t : empty)
        EXPECT_FALSE(CiscoSupport::ReadAccessLists(t)) << t;
}

// ---------------------------------------------------------------------------------------------
// The driver's IOS lines

TEST(CiscoRender, NamedAndNumberedLists)
{
    // Two rules, rendered under three names to show how the name picks the form of the list.
    ACLList list;
    list.Append(Make({kActionPermit, 6, "any", "10.1.1.0/24", 0, 65535, 80, 80}));
    list.Append(Make({kActionDeny, 0, "192.168.0.0/16", "any"}));

    Lines out;
    ASSERT_TRUE(CiscoSupport::RenderAccessList(out, list, "120"));
    // A name or an extended number gets the block form: the old list is deleted, a new block
    // opened, each rule indented, then "exit".
    EXPECT_EQ(out, (Lines{"no ip access-list extended 120", "ip access-list extended 120",
                          " permit tcp any 10.1.1.0 0.0.0.255 eq 80", " deny IP 192.168.0.0 0.0.255.255 any", "exit"}));

    out.clear();
    // Number 10 gets the numbered form: the deletion, then each rule prefixed with "access-list
    // 10", and no block to leave.
    ASSERT_TRUE(CiscoSupport::RenderAccessList(out, list, "10"));
    EXPECT_EQ(out, (Lines{"no access-list 10", "access-list 10 permit tcp any 10.1.1.0 0.0.0.255 eq 80",
                          "access-list 10 deny IP 192.168.0.0 0.0.255.255 any"}));

    out.clear();
    ACLList empty;
    // An empty list is still deleted and recreated, so it ends up empty on the device.
    ASSERT_TRUE(CiscoSupport::RenderAccessList(out, empty, "WAN_IN"));
    EXPECT_EQ(out, (Lines{"no ip access-list extended WAN_IN", "ip access-list extended WAN_IN", "exit"}));
}

TEST(CiscoRender, RuleTexts)
{
    struct Case {
        Spec spec;
        const char* line;
    } cases[] = {
        {{kActionPermit, 0}, " permit IP any any"},
        {{kActionRatelimit, 17, "10.0.0.1", "any", 1024, 65535, 53, 53}, " permit udp 10.0.0.1 0.0.0.0 gt 1023 any eq 53"},
        {{kActionDeny, 6, "any", "any", 0, 1023, 20, 21}, " deny tcp any lt 1024 any range 20 21"},
        {{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 0}, " permit icmp any any Echo-reply"},
        {{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 3, 4}, " permit icmp any any 3 4"},
        {{kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 8}, " permit icmp any any 8"},
        {{kActionPermit, 6, "any", "any", 0, 65535, 0, 65535, kICMPSplat, kICMPSplat, true},
         " permit tcp any any established"},
        {{kActionPermit, 17, "any", "any", 0, 65535, 0, 65535, kICMPSplat, kICMPSplat, true}, " permit udp any any"},
        {{kActionPermit, 47, "10.0.0.0/8", "172.16.0.0/12"}, " permit 47 10.0.0.0 0.255.255.255 172.16.0.0 0.15.255.255"},
    };
    // Traced from the cases: source ports 1024–65535 give "gt 1023" and 0–1023 "lt 1024", a
    // rate-limit entry renders as permit, ICMP type 0 gets the word Echo-reply while 8 stays a
    // number, and the established flag shows only for TCP.
    for (const Case& c : cases) {
        Lines out;
        // An empty prefix gives the block form, each line starting with a space.
        CiscoSupport::RenderEntry(out, *Make(c.spec), "");
        ASSERT_EQ(out.size(), 1u) << c.line;
        EXPECT_EQ(out[0], c.line);
    }

    // An evaluate entry is the evaluate line (as a plain rule it would let everything through);
    // an except entry gives no rule line.
    auto e = Make({kActionPermit, 6});
    // Log and reflect are set too; the evaluate flag wins over them and the notes become the name
    // after "evaluate".
    e->mLog = e->mReflect = e->mEvaluate = true;
    e->SetNotes("mirror");
    Lines out;
    CiscoSupport::RenderEntry(out, *e, "");
    EXPECT_EQ(out, Lines{"evaluate mirror"});
    out.clear();
    CiscoSupport::RenderEntry(out, *Make({kActionExcept, 6}), "");
    EXPECT_TRUE(out.empty());
}

// The driver and the export write an entry the same way.
TEST(CiscoRender, DriverAndExportGiveTheSameLines)
{
    // One list covering each kind of line: plain rules, a rate-limit, ICMP with a code, a logged
    // deny with awkward notes, a reflect entry, an evaluate entry and an except.
    ACLList list;
    list.Append(Make({kActionPermit, 6, "any", "10.1.1.0/24", 0, 65535, 80, 80}));
    list.Append(Make({kActionRatelimit, 17, "10.0.0.1", "any", 1024, 65535, 53, 53}));
    list.Append(Make({kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 3, 4}));
    auto logged = Make({kActionDeny, 0, "192.168.0.0/16"});
    logged->mLog = true;
    // Notes with LF, CR LF, a blank line and a control character, which both renderers must turn
    // into the same remark lines.
    logged->SetNotes("first\nsecond\r\n   \nthird\x01");
    list.Append(logged.release());
    auto reflect = Make({kActionPermit, 6});
    reflect->mReflect = true;
    // The second note line reads like a device command; it may only appear inside a remark line.
    reflect->SetNotes("mirror\nno ip routing");
    list.Append(reflect.release());
    auto evaluate = Make({kActionPermit, 0});
    evaluate->mEvaluate = true;
    evaluate->SetNotes("mirror\nreload");
    list.Append(evaluate.release());
    list.Append(Make({kActionExcept, 0, "any", "10.1.1.1"}));

    Lines driver, exported;
    ASSERT_TRUE(CiscoSupport::RenderAccessList(driver, list, "EDGE"));
    // RenderCiscoAccessList is the export's renderer, which writes the block body without the
    // deletion or the closing exit.
    ASSERT_TRUE(RenderCiscoAccessList(exported, &list, "EDGE"));
    // The driver frames the list for a session: it deletes it first and leaves the block after.
    ASSERT_GE(driver.size(), 3u);
    EXPECT_EQ(driver.front(), "no ip access-list extended EDGE");
    EXPECT_EQ(driver.back(), "exit");
    EXPECT_EQ(Lines(driver.begin() + 1, driver.end() - 1), exported);
    // No line may carry a CR or LF, since each string goes out as one command line.
    for (const std::string& line : driver) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

TEST(CiscoRender, NotesBecomeRemarksBeforeTheRule)
{
    auto e = Make({kActionPermit, 0});
    e->SetNotes("first\nsecond\nthird");
    Lines out;
    CiscoSupport::RenderEntry(out, *e, "");
    // Each note line becomes one remark, in order, before the rule.
    EXPECT_EQ(out, (Lines{" remark first", " remark second", " remark third", " permit IP any any"}));

    const std::string longLine(130, 'x');
    // Trace: the 130-character note line is cut to its first 100 characters, and with the prefix
    // "access-list 10" each remark starts with that prefix.
    e->SetNotes(("a\n" + longLine).c_str());
    out.clear();
    CiscoSupport::RenderEntry(out, *e, "access-list 10");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], "access-list 10 remark " + std::string(100, 'x'));

    // A carriage return must not split a remark into a second command line; empty pieces give no
    // remark (IOS refuses one without text).
    e->SetNotes("ok\rno access-list 120\n\n\x01tab\there\n");
    out.clear();
    CiscoSupport::RenderEntry(out, *e, "");
    EXPECT_EQ(out, (Lines{" remark okno access-list 120", " remark  tab here", " permit IP any any"}));

    // A deny with a note keeps its remark; an except keeps only the remark.
    auto x = Make({kActionExcept, 0});
    x->SetNotes("gone");
    out.clear();
    // The except gives no rule, but its note is still a remark.
    CiscoSupport::RenderEntry(out, *x, "");
    EXPECT_EQ(out, Lines{" remark gone"});
}

TEST(CiscoRender, ReferencesAndExceptsAreExpandedAndNonIPv4Skipped)
{
    ACLList list;
    // permit tcp to 10.0.0.0/8 except 10.1.0.0/16
    list.Append(Make({kActionPermit, 6, "any", "10.0.0.0/8"}));
    auto except = Make({kActionExcept, 0, "any", "10.1.0.0/16"});
    list.Append(except.release());
    // An IPv6 entry and an ICMPv6 entry give nothing.
    auto v6 = std::make_unique<ACLEntry>();
    uint8_t addr[16] = {0x20, 0x01, 0x0d, 0xb8};
    // An IPv6 source; this entry and the protocol-58 one below give no lines.
    v6->SetSource(addr, 32);
    list.Append(v6.release());
    list.Append(Make({kActionPermit, 58}));
    // A sublist reference stands for its entries.
    ACLList* sub = list.FindSublist(7, true);
    sub->Append(Make({kActionDeny, 17, "any", "192.0.2.0/24"}));
    auto ref = std::make_unique<ACLEntry>();
    ref->mSublistRef = true;
    ref->mSublistID = 7;
    list.Append(ref.release());

    Lines out;
    ASSERT_TRUE(CiscoSupport::RenderAccessList(out, list, "150"));
    // Two block lines, eight split permits, the sublist's deny and "exit".
    ASSERT_EQ(out.size(), 2u + 8u + 1u + 1u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[2], " permit tcp any 10.128.0.0 0.127.255.255");
    EXPECT_EQ(out[9], " permit tcp any 10.0.0.0 0.0.255.255");
    EXPECT_EQ(out[10], " deny udp any 192.0.2.0 0.0.0.255");
    EXPECT_EQ(out[11], "exit");
    // The caller's list is not changed.
    EXPECT_EQ(list.Count(), 5u);
}

// ---------------------------------------------------------------------------------------------
// Deployment against fixed configurations

TEST(CiscoDeploy, TwoPhasesAsOnTheDevice)
{
    auto record = Device("FastEthernet0/0");
    TestHost host;
    ScriptedCisco driver(*record, host, false);
    // Two configurations: one for the read before phase 1, one for the read before phase 2.
    driver.mConfigs = {ConfigTranscript(kEdgeConfig), ConfigTranscript(kEdgeConfig)};
    auto in = WebList();
    auto out = DenyAllList();
    ASSERT_TRUE(driver.Deploy(in.get(), out.get())) << record->LogText();

    // Four sessions: read, phase 1, read, phase 2.
    ASSERT_EQ(driver.mSessions.size(), 4u);
    EXPECT_EQ(driver.mSessions[0], Lines{"show running-config"});
    EXPECT_EQ(driver.mSessions[2], Lines{"show running-config"});
    // Phase 1 writes the lists under the temporary names 107 and 108 and binds the interface to
    // them.
    EXPECT_EQ(driver.mSessions[1],
              (Lines{"config terminal", "no ip access-list extended 107", "ip access-list extended 107",
                     " permit tcp any 10.1.1.0 0.0.0.255 eq 80", "exit", "no ip access-list extended 108",
                     "ip access-list extended 108", " deny IP any any", "exit", "interface FastEthernet0/0",
                     "ip access-group 107 in", "ip access-group 108 out", "exit", "end"}));
    // Phase 2 rewrites the real lists, inbound 120 kept and outbound 102 fresh, binds them, then
    // deletes 107 and 108; the interface stays bound to the temporary copies while the real lists
    // are deleted and rewritten.
    EXPECT_EQ(driver.mSessions[3],
              (Lines{"config terminal", "no ip access-list extended 120", "ip access-list extended 120",
                     " permit tcp any 10.1.1.0 0.0.0.255 eq 80", "exit", "no ip access-list extended 102",
                     "ip access-list extended 102", " deny IP any any", "exit", "interface FastEthernet0/0",
                     "ip access-group 120 in", "ip access-group 102 out", "exit", "no access-list 107",
                     "no access-list 108", "end"}));
    EXPECT_EQ(record->LogText().find("Error: "), std::string::npos) << record->LogText();
    // The device has FastEthernet0/0, so no interface question is asked and nothing is saved.
    EXPECT_TRUE(host.mAsked.empty());
    EXPECT_EQ(host.mSaves, 0);
}

// The preview names the lists by placeholders; with the names the driver then picked filled in, each
// of its sessions is what the driver sent, for each choice of lists.
TEST(CiscoDeploy, PreviewIsWhatEachPhaseSendsOnceTheNamesAreKnown)
{
    auto in = WebList();
    auto out = DenyAllList();
    const std::pair<const ACLList*, const ACLList*> cases[] = {
        {in.get(), out.get()}, {in.get(), nullptr}, {nullptr, out.get()}};
    for (const auto& [inbound, outbound] : cases) {
        SCOPED_TRACE(std::string(inbound ? "in" : "") + (outbound ? "out" : ""));
        auto record = Device("FastEthernet0/0, FastEthernet0/1");
        // The preview is built from the record alone, before any session, so list names appear as
        // placeholders.
        const DeployPreview preview = PreviewDeployment(*record, inbound, outbound);
        TestHost host;
        ScriptedCisco driver(*record, host, false);
        driver.mConfigs = {ConfigTranscript(kEdgeConfig), ConfigTranscript(kEdgeConfig)};
        ASSERT_TRUE(driver.Deploy(inbound, outbound)) << record->LogText();
        ASSERT_TRUE(preview.mError.empty()) << preview.mError;
        ASSERT_EQ(preview.mSessions.size(), 2u);
        ASSERT_EQ(driver.mSessions.size(), 4u);
        // The names the driver settled on, read after its deployment.
        const CiscoListNames& names = driver.Names();
        // Replaces each placeholder by the driver's name for that role; the temporary placeholders
        // are replaced before the plain ones.
        auto filled = [&](Lines lines) {
            for (std::string& line : lines)
                for (auto [placeholder, name] : {std::pair{kPreviewTempInboundList, &names.mTempInbound},
                                                 std::pair{kPreviewTempOutboundList, &names.mTempOutbound},
                                                 std::pair{kPreviewInboundList, &names.mInbound},
                                                 std::pair{kPreviewOutboundList, &names.mOutbound}})
                    line = cpReplace(line, placeholder, **name);
            return lines;
        };
        // Preview session 0 is phase 1, the driver's session 1; preview session 1 is phase 2,
        // session 3; the configuration reads are not in the preview.
        EXPECT_EQ(filled(preview.mSessions[0].mCommands), driver.mSessions[1]);
        EXPECT_EQ(filled(preview.mSessions[1].mCommands), driver.mSessions[3]);
        // What the names depend on is said, not guessed.
        ASSERT_GE(preview.mNotes.size(), 3u);
        // Note 1 names a temporary placeholder only for a direction that has a list; note 2 refers
        // to the "Interface Not Found in Router" case.
        EXPECT_EQ(preview.mNotes[1].find(kPreviewTempInboundList) != std::string::npos, inbound != nullptr);
        EXPECT_EQ(preview.mNotes[1].find(kPreviewTempOutboundList) != std::string::npos, outbound != nullptr);
        EXPECT_NE(preview.mNotes[2].find("Interface Not Found in Router"), std::string::npos);
    }
}

TEST(CiscoDeploy, OneDirectionTouchesOnlyItsLists)
{
    // Each case deploys one direction and gives the only binding and the only deletion that
    // direction may put into phase 2.
    struct Case {
        bool inbound;
        const char* binding;   // the only access-group line of phase 2
        const char* deletion;  // the only deletion of phase 2
    } cases[] = {{true, "ip access-group 120 in", "no access-list 107"},
                 {false, "ip access-group 102 out", "no access-list 108"}};
    for (const Case& c : cases) {
        auto record = Device("FastEthernet0/0, FastEthernet0/1");
        TestHost host;
        // SSH transport here; the sessions are scripted either way.
        ScriptedCisco driver(*record, host, true);
        driver.mConfigs = {ConfigTranscript(kEdgeConfig), ConfigTranscript(kEdgeConfig)};
        auto list = WebList();
        // Only one list is passed; the other is null.
        ASSERT_TRUE(driver.Deploy(c.inbound ? list.get() : nullptr, c.inbound ? nullptr : list.get()));
        ASSERT_EQ(driver.mSessions.size(), 4u);
        const Lines& phase2 = driver.mSessions[3];
        std::vector<std::string> groups, deletions, interfaces;
        for (const std::string& line : phase2) {
            if (line.rfind("ip access-group", 0) == 0)
                groups.push_back(line);
            if (line.rfind("no access-list", 0) == 0)
                deletions.push_back(line);
            if (line.rfind("interface ", 0) == 0)
                interfaces.push_back(line);
        }
        // Both interfaces, in the record's order, bound to the first interface's names.
        EXPECT_EQ(groups, (Lines{c.binding, c.binding}));
        EXPECT_EQ(deletions, Lines{c.deletion});
        EXPECT_EQ(interfaces, (Lines{"interface FastEthernet0/0", "interface FastEthernet0/1"}));
        // Phase 2 always ends by leaving configuration mode.
        EXPECT_EQ(phase2.back(), "end");
    }
}

TEST(CiscoDeploy, FailuresStopBeforeTheDeviceIsChanged)
{
    auto list = WebList();
    // `configs` fills ScriptedCisco's queue, `sessions` is how many should run, `logged` an
    // expected log line, and `refuseChanges` makes change sessions fail.
    struct Case {
        const char* name;
        std::string interfaces;
        std::vector<std::optional<std::string>> configs;
        size_t sessions;           // sessions that ran
        const char* logged;        // an error line in the device log
        bool refuseChanges = false;
    } cases[] = {
        {"no interfaces on the record", "", {ConfigTranscript(kEdgeConfig)}, 0,
         "Error: No router interfaces listed for this device\n"},
        {"only commas", " , ,", {ConfigTranscript(kEdgeConfig)}, 0, "Error: No router interfaces listed for this device\n"},
        {"device unreachable", "FastEthernet0/0", {std::nullopt}, 1, "Error: Unable to deploy to this device\n"},
        {"no configuration banner", "FastEthernet0/0",
         {std::string("Router#show running-config\r\n% Invalid input\r\nRouter#quit\r\n")}, 1,
         "Error: Unable to read the configuration of this device\n"},
        {"device without interfaces", "FastEthernet0/0", {ConfigTranscript("hostname R\n!\n")}, 1,
         "Error: Could not find any interfaces on device\n"},
        {"phase 1 not sent", "FastEthernet0/0", {ConfigTranscript(kEdgeConfig)}, 2,
         "Error: Unable to deploy to this device\n", true},
        {"configuration gone before phase 2", "FastEthernet0/0", {ConfigTranscript(kEdgeConfig), std::nullopt}, 3,
         "Error: Unable to deploy to this device\n"},
    };
    // Trace: the empty and comma-only interface lists fail with no session; an unreachable device,
    // an unreadable configuration or one without interfaces stop after the read; a refused phase 1
    // gives 2 sessions; a read that fails before phase 2 gives 3.
    for (const Case& c : cases) {
        auto record = Device(c.interfaces);
        TestHost host;
        ScriptedCisco driver(*record, host, false);
        driver.mConfigs = c.configs;
        driver.mRefuseChanges = c.refuseChanges;
        // Every case fails the deployment.
        EXPECT_FALSE(driver.Deploy(list.get(), nullptr)) << c.name;
        EXPECT_EQ(driver.mSessions.size(), c.sessions) << c.name;
        const std::string log = record->LogText();
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
        // Each case that reached the device also logs the general deploy failure; below, any
        // session from index 3 on would be phase 2.
        if (c.sessions > 0) {
            EXPECT_NE(log.find("Error: Unable to deploy to this device\n"), std::string::npos) << c.name;
        }
        // Only the phase 1 commands may have been sent, never phase 2.
        for (size_t i = 3; i < driver.mSessions.size(); ++i)
            ADD_FAILURE() << c.name << ": phase 2 was sent";
    }
}

TEST(CiscoDeploy, DeviceWithoutInterfacesShowsTheMessageBox)
{
    auto record = Device("Ethernet0");
    TestHost host;
    ScriptedCisco driver(*record, host, false);
    driver.mConfigs = {ConfigTranscript("hostname R\n!\naccess-list 101 permit ip any any\n")};
    auto list = WebList();
    EXPECT_FALSE(driver.Deploy(list.get(), nullptr));
    // The device without interfaces also reaches the host as a message box captioned "Interfaces
    // not found".
    EXPECT_EQ(host.mErrors, Lines{"Interfaces not found: Could not find any interfaces on device"});
}

TEST(CiscoDeploy, MissingInterfaceIsReplacedByTheOperatorsChoice)
{
    // The list's spacing is trimmed: "Fa0/0" is looked for and missing, "FastEthernet0/1" is
    // found.
    auto record = Device("Fa0/0 ,  FastEthernet0/1");
    TestHost host;
    host.mAnswers["Fa0/0"] = "FastEthernet0/0";
    ScriptedCisco driver(*record, host, false);
    driver.mConfigs = {ConfigTranscript(kEdgeConfig), ConfigTranscript(kEdgeConfig)};
    auto list = WebList();
    // Both phases must go through with the substitute.
    ASSERT_TRUE(driver.Deploy(list.get(), nullptr)) << record->LogText();

    EXPECT_EQ(host.mAsked, Lines{"Fa0/0"});
    // Offered in the device's configuration order.
    EXPECT_EQ(host.mOffered, (Lines{"FastEthernet0/0", "FastEthernet0/1"}));
    // The driver reports the substitution and leaves the record to the window thread.
    EXPECT_EQ(driver.SubstitutedInterfaces(), "FastEthernet0/0,FastEthernet0/1");
    EXPECT_EQ(record->Interfaces(), "Fa0/0 ,  FastEthernet0/1");
    EXPECT_EQ(host.mSaves, 0);
    // The names come from the substituted first interface; both phases use the substitute.
    for (size_t phase : {1u, 3u}) {
        const Lines& commands = driver.mSessions[phase];
        EXPECT_NE(std::find(commands.begin(), commands.end(), "interface FastEthernet0/0"), commands.end());
        EXPECT_EQ(std::find(commands.begin(), commands.end(), "interface Fa0/0"), commands.end());
    }
    // The inbound name comes from the substitute FastEthernet0/0, so phase 2 keeps its 120.
    EXPECT_NE(std::find(driver.mSessions[3].begin(), driver.mSessions[3].end(), "ip access-group 120 in"),
              driver.mSessions[3].end());
}

TEST(CiscoDeploy, CancelledSubstitutionChangesNothing)
{
    auto record = Device("FastEthernet0/0,Serial9/9");
    TestHost host;  // answers Cancel
    ScriptedCisco driver(*record, host, false);
    driver.mConfigs = {ConfigTranscript(kEdgeConfig), ConfigTranscript(kEdgeConfig)};
    auto list = WebList();
    EXPECT_FALSE(driver.Deploy(list.get(), nullptr));
    EXPECT_EQ(host.mAsked, Lines{"Serial9/9"});
    EXPECT_EQ(driver.mSessions.size(), 1u);  // only the configuration was read
    EXPECT_EQ(record->Interfaces(), "FastEthernet0/0,Serial9/9");
    // A cancel reports no substitution.
    EXPECT_FALSE(driver.SubstitutedInterfaces());
    EXPECT_EQ(host.mSaves, 0);
    // The log names the interface that could not be found.
    EXPECT_NE(record->LogText().find("Error: I could not find the interface: Serial9/9\n"), std::string::npos);

    // A choice that is not one of the device's interfaces counts as a cancel.
    TestHost liar;
    // Serial9/8 is not among the device's interfaces, so the answer is turned away like a cancel.
    liar.mAnswers["Serial9/9"] = "Serial9/8";
    ScriptedCisco second(*record, liar, false);
    second.mConfigs = {ConfigTranscript(kEdgeConfig)};
    EXPECT_FALSE(second.Deploy(list.get(), nullptr));
    EXPECT_EQ(record->Interfaces(), "FastEthernet0/0,Serial9/9");
}

TEST(CiscoDeploy, InterfaceQuestionsOfSimultaneousDeploymentsComeOneAtATime)
{
    TestHost host;
    // Each question takes 150 ms; with four drivers asking at once, overlapping calls would show
    // as mMostInside above 1.
    host.mDelay = 150ms;
    host.mAnswers["Ethernet7"] = "FastEthernet0/1";
    std::vector<std::unique_ptr<OvexRouter>> records;
    std::vector<std::thread> workers;
    std::atomic<int> succeeded{0};
    // Records are all made before any thread starts, so the vector never grows while workers read
    // it.
    for (int i = 0; i < 4; ++i)
        records.push_back(Device("Ethernet7"));
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&, i] {
            // Each thread has its own driver and configuration queue; only the host is shared.
            ScriptedCisco driver(*records[i], host, false);
            driver.mConfigs = {ConfigTranscript(kEdgeConfig), ConfigTranscript(kEdgeConfig)};
            auto list = WebList();
            if (driver.Deploy(list.get(), nullptr) && driver.SubstitutedInterfaces() == "FastEthernet0/1")
                ++succeeded;
        });
    }
    for (auto& w : workers)
        w.join();
    // Every worker deployed and reported the same substitute.
    EXPECT_EQ(succeeded, 4);
    EXPECT_EQ(host.mAsked.size(), 4u);
    // At most one question was open at any time across the four drivers.
    EXPECT_EQ(host.mMostInside, 1);
    EXPECT_EQ(host.mSaves, 0);
}

TEST(CiscoDeploy, NoFreeExtendedNumberFailsBeforeAnyChange)
{
    // Every number taken; or only the extended ones, so that the fresh names would be standard
    // numbers that cannot hold the rules.
    for (int first : {1, 101}) {
        // Trace: from 1, every number 1 to 199 is taken; from 101, only 101 to 199, so fresh names
        // could only be standard numbers.
        std::string config = "interface Ethernet0\n!\n";
        for (int n = first; n <= 199; ++n)
            config += "access-list " + std::to_string(n) + " permit any\n";
        auto record = Device("Ethernet0");
        TestHost host;
        ScriptedCisco driver(*record, host, false);
        driver.mConfigs = {ConfigTranscript(config)};
        auto list = WebList();
        // Outbound only; the driver stops after the configuration read, its only session.
        EXPECT_FALSE(driver.Deploy(nullptr, list.get())) << first;
        EXPECT_EQ(driver.mSessions.size(), 1u) << first;
        EXPECT_NE(record->LogText().find("Error: No free access-list number is left on this device\n"),
                  std::string::npos)
            << first;
    }
}

TEST(CiscoDeploy, FactoryBuildsTheIosDriverForBothTransports)
{
    TestHost host;
    for (uint32_t kind : {uint32_t(kDeviceCiscoIosTelnet), uint32_t(kDeviceCiscoIosSsh)}) {
        auto record = Device("Ethernet0", kind);
        // The factory picks the driver class from the record's kind.
        std::unique_ptr<RouterSupport> driver = RouterSupport::Create(*record, host);
        ASSERT_NE(dynamic_cast<CiscoSupport*>(driver.get()), nullptr) << kind;
        // SSH only for the SSH kind.
        EXPECT_EQ(driver->UsesSsh(), kind == kDeviceCiscoIosSsh);
    }
}

// ---------------------------------------------------------------------------------------------
// Whole sessions against fake devices on a socket pair

namespace {

// Reads one line (without its line feed) from the device side; false at the end of the stream.
bool ReadLine(int fd, std::string& line)
{
    // Reads one byte at a time so nothing past the line feed is taken; a CR stays in the line. At
    // end of stream a partial line still counts once, and the next call returns false.
    line.clear();
    char c;
    for (;;) {
        ssize_t got = recv(fd, &c, 1, 0);
        if (got <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line += c;
    }
}

void Send(int fd, std::string_view text)
{
    while (!text.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; on
        // any error the rest of the text is dropped.
        ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(sent));
    }
}

// Reads until the driver closes its end.
void DrainUntilClosed(int fd)
{
    char buffer[512];
    // Ends when recv reports the close or an error.
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

// A driver whose sessions go to a device function running on its own thread.
class WiredCisco : public CiscoSupport {
public:
    using Device = std::function<void(int fd)>;
    // Each session gets its own socket pair: the driver's Plink takes one end and the device
    // function runs on a new thread with the other, which is closed when that function returns, so
    // returning is hanging up.
    WiredCisco(OvexRouter& record, DriverHost& host, bool ssh, Device device)
        : CiscoSupport(record, host, ssh), mDevice(std::move(device))
    {
    }
    // Joins every device thread, so whatever a device function filled can be read once the driver
    // is gone; each function must return after the driver closes its end.
    ~WiredCisco() override
    {
        for (auto& t : mThreads)
            t.join();
    }
    int mSessionsOpened = 0;
    bool mRefuse = false;

protected:
    // mSessionsOpened counts attempts, refused ones included.
    std::unique_ptr<Plink> OpenSession(PlinkLog& log, const PlinkTarget& target, bool telnet) override
    {
        ++mSessionsOpened;
        // A refusal stands for an unreachable device.
        if (mRefuse)
            return nullptr;
        int fds[2];
        // A failed socketpair also gives no session.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return nullptr;
        // One thread per session, joined only in the destructor.
        mThreads.emplace_back([this, fd = fds[1]] {
            mDevice(fd);
            close(fd);
        });
        auto link = std::make_unique<Plink>();
        // The Plink gets fds[0] together with the log, the target and the transport.
        link->Attach(fds[0], log, target, telnet);
        return link;
    }

private:
    Device mDevice;
    std::vector<std::thread> mThreads;
};

}  // namespace

TEST(CiscoSession, LinesSentOverTelnetAndSsh)
{
    // Each case gives the transport, whether the record's own log-in is used, the login text and
    // every line the device should receive.
    struct Case {
        const char* name;
        bool ssh;
        bool override;
        std::string login;
        Lines expected;
    } cases[] = {
        {"telnet", false, true, "admin",
         {"telnet", "192.0.2.1", "admin", "pw", "enable", "en", "terminal length 0", "terminal width 0",
          "show clock", "quit"}},
        {"telnet without login", false, true, "",
         {"telnet", "192.0.2.1", "pw", "enable", "en", "terminal length 0", "terminal width 0", "show clock", "quit"}},
        // Over ssh the helper logs in with the parameters; they are not typed again.
        {"ssh", true, true, "admin",
         {"ssh", "192.0.2.1", "admin", "pw", "enable", "en", "terminal length 0", "terminal width 0", "show clock",
          "quit"}},
        {"operator credentials", false, false, "",
         {"telnet", "192.0.2.1", "oper", "operpw", "enable", "operen", "terminal length 0", "terminal width 0",
          "show clock", "quit"}},
    };
    for (const Case& c : cases) {
        auto record = Device("Ethernet0", c.ssh ? kDeviceCiscoIosSsh : kDeviceCiscoIosTelnet);
        record->SetLogin(c.login);
        // Without the override the host's operator credentials are typed instead of the record's.
        if (!c.override)
            record->SetOverrideLogin(false);
        TestHost host;
        host.mOperator.mLogin = "oper";
        host.mOperator.mPassword = "operpw";
        host.mOperator.mEnablePassword = "operen";
        Lines received;
        std::optional<std::string> transcript;
        {
            WiredCisco driver(*record, host, c.ssh, [&](int fd) {
                std::string line;
                while (ReadLine(fd, line)) {
                    // The line after "enable" is the enable password.
                    const bool enablePassword = !received.empty() && received.back() == "enable";
                    received.push_back(line);
                    // The driver types on at the prompts a device shows after the log-in and enable.
                    if (line == "enable")
                        Send(fd, "enable\r\nPassword: ");
                    else if (enablePassword)
                        Send(fd, "\r\nRouter#");
                    else if (line == "pw" || line == "operpw")
                        Send(fd, "\r\nRouter>");
                    // The device echoes the logout and returns, which closes its end.
                    if (line == "quit") {
                        Send(fd, "quit\r\n");
                        return;  // the device hangs up
                    }
                }
            });
            const auto start = std::chrono::steady_clock::now();
            transcript = driver.RunSession({"show clock"});
            // The whole session must end within 8 s.
            EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << c.name;
        }
        // `received` is read only after the block, when the driver's destructor has joined the
        // device thread that filled it.
        EXPECT_EQ(received, c.expected) << c.name;
        ASSERT_TRUE(transcript) << c.name;
        // The transcript holds the device's echo of the logout after its prompt.
        EXPECT_NE(transcript->find("Router#quit\r\n"), std::string::npos) << c.name;
    }
}

TEST(CiscoSession, ConfigurationAndCountersReadFromTheTranscript)
{
    // A device that echoes each line, answers the two show commands and shows its prompt.
    auto device = [](std::string listing) {
        // Echoes first, then answers, then shows the prompt.
        return [listing](int fd) {
            std::string line;
            while (ReadLine(fd, line)) {
                Send(fd, line + "\r\n");
                // The banner's offset in an empty-body transcript equals its offset in the full
                // one, since only the text after the banner depends on the body; the device sends
                // from the banner on.
                if (line == "show running-config")
                    Send(fd, ConfigTranscript(kEdgeConfig).substr(ConfigTranscript("").find("Building")));
                else if (line == "show access-lists")
                    Send(fd, listing);
                else if (line == "quit")
                    return;
                Send(fd, "Router#");
            }
        };
    };
    auto record = Device("FastEthernet0/0");
    TestHost host;
    {
        WiredCisco driver(*record, host, false, device("Extended IP access list 120\r\n    10 deny ip any any (2 matches)\r\n"));
        // CR LF in the device text comes back as LF.
        EXPECT_EQ(driver.RetrieveConfiguration(),
                  std::string("\n\nCurrent configuration : 999 bytes\n") + kEdgeConfig);
        EXPECT_EQ(driver.RetrieveAccessLists(), "Extended IP access list 120\n    10 deny ip any any (2 matches)\n");
    }
    EXPECT_EQ(record->LogText().find("Error: "), std::string::npos) << record->LogText();

    // No lists on the device: nothing to show, and the log says why.
    {
        // An empty listing makes the counters read give nothing and log a warning, not an error.
        WiredCisco driver(*record, host, false, device(""));
        EXPECT_FALSE(driver.RetrieveAccessLists());
    }
    EXPECT_NE(record->LogText().find("Warning: No access lists found on this device\n"), std::string::npos);
    EXPECT_EQ(record->LogText().find("Error: "), std::string::npos) << record->LogText();
}

TEST(CiscoSession, UnreachableDeviceIsLoggedAndNothingElseRuns)
{
    auto record = Device("Ethernet0");
    TestHost host;
    WiredCisco driver(*record, host, false, [](int) {});
    // Every OpenSession now returns nullptr.
    driver.mRefuse = true;
    EXPECT_FALSE(driver.RetrieveConfiguration());
    EXPECT_FALSE(driver.RetrieveAccessLists());
    auto list = WebList();
    EXPECT_FALSE(driver.Deploy(list.get(), list.get()));
    // One attempt each: the deployment stops after its failed configuration read.
    EXPECT_EQ(driver.mSessionsOpened, 3);
    const std::string log = record->LogText();
    EXPECT_NE(log.find("Error: Unable to connect to router.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: Unable to deploy to this device\n"), std::string::npos) << log;
}

TEST(CiscoSession, MisbehavingDevicesEndInALoggedFailure)
{
    std::string garbage;
    // A fixed seed gives the same bytes on every run.
    std::mt19937 rng(20260212);
    for (int i = 0; i < 200000; ++i)
        garbage += static_cast<char>(rng() % 256);
    // A banner line between backspaces is appended, so the garbage does contain the text the
    // configuration reader looks for.
    garbage += "\b\b\b$Building configuration...\x08\x08$\r\n\b\b\b\b";
    struct Case {
        const char* name;
        WiredCisco::Device device;
    } cases[] = {
        {"never answers", [](int fd) { DrainUntilClosed(fd); }},
        {"closes at once", [](int) {}},
        {"closes mid-configuration",
         [](int fd) {
             Send(fd, "Router#show running-config\r\nBuilding configuration...\r\n\r\ninterface Ethernet0\r\n"
                      " ip access-group 1");
         }},
        {"prints garbage", [&](int fd) {
             Send(fd, garbage);
             DrainUntilClosed(fd);
         }},
        {"prints garbage and hangs up", [&](int fd) { Send(fd, garbage); }},
        {"keeps talking without an end",
         [](int fd) {
             Send(fd, "Building configuration...\r\n");
             for (int i = 0; i < 30; ++i) {
                 Send(fd, "interface Ethernet" + std::to_string(i) + "\r\n");
                 std::this_thread::sleep_for(20ms);
             }
             DrainUntilClosed(fd);
         }},
    };
    for (const Case& c : cases) {
        auto record = Device("Ethernet0");
        TestHost host;
        const auto start = std::chrono::steady_clock::now();
        bool deployed = true;
        std::optional<std::string> lists;
        {
            WiredCisco driver(*record, host, false, c.device);
            // 700 ms without data ends a session, which bounds the silent and the slow cases.
            driver.SetSessionIdleLimit(700ms);
            auto list = WebList();
            // The same list both ways; the deployment never gets past the configuration read.
            deployed = driver.Deploy(list.get(), list.get());
            // Read before the next session: a garbage session fills the whole device log.
            const std::string log = record->LogText();
            EXPECT_NE(log.find("Error: Unable to deploy to this device\n"), std::string::npos) << c.name;
            lists = driver.RetrieveAccessLists();
            EXPECT_EQ(driver.mSessionsOpened, 2) << c.name;  // the configuration, then the counters
        }
        EXPECT_FALSE(deployed) << c.name;
        // Neither operation succeeds against any of these devices.
        EXPECT_FALSE(lists) << c.name;
        // Two sessions, each bounded by the idle limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << c.name;
        // The log stays within its cap however much text the device sent.
        EXPECT_LE(record->LogLength(), OvexRouterCache::kMaxLogLength) << c.name;
        // No interface question is asked, since no configuration was ever read.
        EXPECT_TRUE(host.mAsked.empty()) << c.name;
    }
}

// A small IOS over telnet: checks the enable password (three tries), echoes every line after its
// prompt, prints kEdgeConfig for "show running-config", refuses lines that begin with `refused`
// and hangs up right after echoing the line `cut`.
WiredCisco::Device MiniIos(std::string refused, std::string cut = {}, std::string enable = "en")
{
    // Counts the lines read; the first four get no echo, and after the password the user-mode
    // prompt appears.
    return [=](int fd) {
        std::string line, prompt = "Router>";
        size_t index = 0;
        int tries = 0;
        bool enablePending = false;
        // ReadLine returns false once the driver closes its end, which ends the device.
        while (ReadLine(fd, line)) {
            if (++index <= 4) {  // "telnet", the address, the login and the password
                if (index == 4)
                    Send(fd, "\r\n" + prompt);
                continue;
            }
            // While waiting for the enable password each line is a try: the right one gives the
            // privileged prompt, the third wrong one ends with "% Bad secrets", earlier ones ask
            // again.
            if (enablePending) {
                if (line == enable) {
                    enablePending = false;
                    prompt = "Router#";
                    Send(fd, "\r\n" + prompt);
                } else if (++tries >= 3) {
                    enablePending = false;
                    Send(fd, "\r\n% Bad secrets\r\n\r\n" + prompt);
                } else {
                    Send(fd, "\r\nPassword: ");
                }
                continue;
            }
            Send(fd, line + "\r\n");
            // Refusals check the trimmed line, so indented rule lines such as " permit tcp ..."
            // match a prefix without the space.
            const std::string typed(cpTrimmed(line));
            // The untrimmed line is compared with `cut`; its echo is already sent, so that line
            // counts as answered before the hang-up.
            if (line == cut || line == "quit")
                return;
            if (line == "enable") {
                enablePending = true;
                Send(fd, "Password: ");
                continue;
            }
            // In user mode everything but the two terminal settings is refused too.
            if ((!refused.empty() && typed.rfind(refused, 0) == 0) ||
                (prompt == "Router>" && typed != "terminal length 0" && typed != "terminal width 0")) {
                // The refusal text ends in the prompt again, and the driver quotes the "% Invalid
                // input" line in its error.
                Send(fd, "        ^\r\n% Invalid input detected at '^' marker.\r\n\r\n" + prompt);
                continue;
            }
            // The configuration answer ends with "end" before the prompt, as ReadConfiguration
            // needs.
            if (line == "show running-config")
                Send(fd, "Building configuration...\r\n\r\nCurrent configuration : 999 bytes\r\n" +
                             cpReplace(kEdgeConfig, "\n", "\r\n") + "end\r\n\r\n");
            // The prompt follows configuration mode in and out.
            if (line == "config terminal")
                prompt = "Router(config)#";
            else if (line == "end")
                prompt = "Router#";
            Send(fd, prompt);
        }
    };
}

// What the device did not take fails the deployment, naming the line; a phase cut short fails it
// too; a wrong enable password fails at the first session.
TEST(CiscoSession, RefusedLinesCutSessionsAndAWrongEnablePasswordFailTheDeployment)
{
    // `refused` is the refused prefix, `cut` the line after which the device hangs up, `enable`
    // the password the device accepts, `sessions` those opened before the stop, and `error` the
    // driver's first error.
    struct Case {
        const char* name;
        std::string refused, cut, enable;
        int sessions;        // opened before the deployment stopped
        std::string error;   // the first error line
    } cases[] = {
        {"refused binding", "ip access-group 107", "", "en", 2,
         "The device refused \"ip access-group 107 in\": % Invalid input detected at '^' marker."},
        {"refused rule", "permit tcp", "", "en", 2,
         "The device refused \"permit tcp any 10.1.1.0 0.0.0.255 eq 80\": % Invalid input detected at '^' marker."},
        {"refused deletion in phase 2", "no access-list 107", "", "en", 4,
         "The device refused \"no access-list 107\": % Invalid input detected at '^' marker."},
        {"phase 2 cut", "", "ip access-list extended 120", "en", 4,
         "The session ended before the device had answered every command (the last one answered: \"ip "
         "access-list extended 120\")"},
        {"wrong enable password", "", "", "other", 1, "The device refused the enable password"},
    };
    // Traces: a refused binding or rule is first met in phase 1 (temporary 107), stopping after 2
    // sessions; "no access-list 107" and "ip access-list extended 120" occur only in phase 2, so
    // those cases reach 4; a wrong enable password fails the first session.
    for (const Case& c : cases) {
        auto record = Device("FastEthernet0/0");
        TestHost host;
        bool deployed = true;
        int sessions = 0;
        {
            // Each case gets its own record and device, so logs do not mix.
            WiredCisco driver(*record, host, false, MiniIos(c.refused, c.cut, c.enable));
            driver.SetSessionIdleLimit(700ms);
            auto list = WebList();
            deployed = driver.Deploy(list.get(), nullptr);
            sessions = driver.mSessionsOpened;
        }
        EXPECT_FALSE(deployed) << c.name;
        EXPECT_EQ(sessions, c.sessions) << c.name;
        const std::string log = record->LogText();
        // The first error of the driver's own (the link's "Network error" when the device hung up
        // while it was still sending is not).
        size_t error = log.find("Error: ");
        // 21 is the length of "Error: Network error ", the link's lines skipped here.
        while (error != std::string::npos && log.compare(error, 21, "Error: Network error ") == 0)
            error = log.find("Error: ", error + 1);
        ASSERT_NE(error, std::string::npos) << c.name;
        // Offset 7 skips "Error: "; the line must end right after the expected text.
        EXPECT_EQ(log.substr(error + 7, c.error.size() + 1), c.error + "\n") << c.name << "\n" << log;
        EXPECT_NE(log.find("Error: Unable to deploy to this device\n"), std::string::npos) << c.name;
    }

    // The same device taking everything: deployed.
    auto record = Device("FastEthernet0/0");
    TestHost host;
    WiredCisco driver(*record, host, false, MiniIos(""));
    auto list = WebList();
    EXPECT_TRUE(driver.Deploy(list.get(), nullptr)) << record->LogText();
    // Success runs all four sessions.
    EXPECT_EQ(driver.mSessionsOpened, 4);
}

// ---------------------------------------------------------------------------------------------
// Export Cisco Configuration

TEST(CiscoExport, ProposedNames)
{
    // Trace: the name loses its directory, under either separator, and only its last extension; a
    // leading dot does not start an extension, and a dot in a directory name is ignored.
    EXPECT_EQ(CiscoExportDefaultName("/home/op/lists/edge.in.acl"), "edge.in");
    EXPECT_EQ(CiscoExportDefaultName("C:\\lists\\wan.ACL"), "wan");
    EXPECT_EQ(CiscoExportDefaultName("noext"), "noext");
    EXPECT_EQ(CiscoExportDefaultName("/dir.d/.hidden"), ".hidden");
    EXPECT_EQ(CiscoExportDefaultName(""), "");

    // Both names are joined by " and "; one empty name leaves the other alone; ".txt" is added.
    EXPECT_EQ(CiscoExportFileName("in", "out"), "in and out.txt");
    EXPECT_EQ(CiscoExportFileName("", "out"), "out.txt");
    EXPECT_EQ(CiscoExportFileName("in", ""), "in.txt");

    // ".txt" is added only when the last path component has no extension.
    EXPECT_EQ(CiscoExportPath("/tmp/acl"), "/tmp/acl.txt");
    EXPECT_EQ(CiscoExportPath("/tmp/acl.cfg"), "/tmp/acl.cfg");
    EXPECT_EQ(CiscoExportPath("/tmp.d/acl"), "/tmp.d/acl.txt");
}

TEST(CiscoExport, WritesTheNamedListsInboundFirst)
{
    // mkdtemp writes the unique name into the string's buffer in place.
    std::string folder = (std::filesystem::temp_directory_path() / "ovex_cisco_export_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/edge.txt";
    auto in = WebList();
    auto out = DenyAllList();
    out->EntryAt(0)->SetNotes("last rule");

    auto read = [&] {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    // Trace: inbound WAN_IN is written as a block without deletion or exit, and outbound 10 in the
    // numbered form, its note first as a remark.
    ASSERT_TRUE(ExportCiscoConfiguration(in.get(), "WAN_IN", out.get(), "10", path));
    // The shared IOS renderer's lines, each ended with CR LF.
    EXPECT_EQ(read(), "ip access-list extended WAN_IN\r\n permit tcp any 10.1.1.0 0.0.0.255 eq 80\r\n"
                      "access-list 10 remark last rule\r\naccess-list 10 deny  any\r\n");

    // A list without a name is left out; nothing named writes nothing.
    ASSERT_TRUE(ExportCiscoConfiguration(in.get(), "", out.get(), "OUT", path));
    // With the inbound name empty only the outbound list is written, now in block form under OUT,
    // replacing the earlier file.
    EXPECT_EQ(read(), "ip access-list extended OUT\r\n remark last rule\r\n deny IP any any\r\n");
    // No file is created when nothing is to be written.
    EXPECT_FALSE(ExportCiscoConfiguration(in.get(), "", out.get(), "", folder + "/none.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.txt"));
    // Null lists give nothing to write even when both are named.
    EXPECT_FALSE(ExportCiscoConfiguration(nullptr, "IN", nullptr, "OUT", folder + "/none.txt"));

    // A file that cannot be written is a failure, and the earlier export survives.
    EXPECT_FALSE(ExportCiscoConfiguration(in.get(), "IN", nullptr, "", folder + "/missing/dir/x.txt"));
    // The old content is unchanged after the failed write.
    EXPECT_EQ(read(), "ip access-list extended OUT\r\n remark last rule\r\n deny IP any any\r\n");
    std::filesystem::remove_all(folder);
}
