// The JUNOS driver: the deployment session (filters per interface, bindings, commit), success only
// when the device committed, the readers of its answers, and the session script against a scripted
// router (including routers that stay silent, hang up or print garbage).

#include <gtest/gtest.h>

#include <algorithm>

#include "common/entries.h"
#include "devices/deploypreview.h"
#include "devices/junipersupport.h"
#include "driverfixture.h"

namespace {

using namespace driverfixture;
using testing_entries::Make;
using testing_entries::Spec;
using Lines = std::vector<std::string>;

// Tests the JUNOS driver at three levels: the command builder JuniperSupport::BuildDeployCommands,
// the static readers that pull the configuration and the firewall counters out of a session
// transcript, and whole sessions run through fixture drivers. CannedSessions hands each session's
// lines to a lambda and takes its returned transcript as the device's answer, so the Deploy tests
// pin the exact commands and how the answer is judged. OnScriptedDevice instead talks to a
// ScriptedDevice whose Behaviour, such as MiniJunos, answers each sent line by its text and index.
// WebList and MixedList build the lists that several tests share.
constexpr uint32_t kJuniper = 1;

// One TCP entry with a destination network and port 80, which renders as the single term acl_0 in
// the expected commands below.
std::unique_ptr<ACLList> WebList()
{
    auto list = std::make_unique<ACLList>();
    Spec web;
    web.protocol = kProtoTCP;
    web.target = "10.1.1.0/24";
    // Equal lower and upper ports render as the single port "80" rather than as a range.
    web.tp1 = web.tp2 = 80;
    list->Append(Make(web));
    return list;
}

// An IPv4 entry, an IPv6 entry, and an ICMP entry with a note that holds quotation marks.
std::unique_ptr<ACLList> MixedList()
{
    auto list = std::make_unique<ACLList>();
    Spec udp;
    udp.action = kActionDeny;
    udp.protocol = kProtoUDP;
    udp.source = "192.168.0.0/16";
    // Only the lower source port is set; the expected commands show it rendered as "1024-65535".
    udp.sp1 = 1024;
    list->Append(Make(udp));
    // An entry with an IPv6 source gets no term in the inet filter, but term names follow list
    // positions, so the ICMP entry after it is still named acl_2.
    auto v6 = std::make_unique<ACLEntry>();
    uint8_t block[16] = {0x20, 0x01, 0x0d, 0xb8};
    // Prefix length 32 over the 16-byte address.
    v6->SetSource(block, 32);
    list->Append(std::move(v6));
    Spec ping;
    ping.protocol = kProtoICMP;
    ping.icmpType = 8;
    auto icmp = Make(ping);
    // The note becomes an annotate line, with its inner quotation marks escaped by backslashes.
    icmp->SetNotes("say \"hi\"");
    list->Append(std::move(icmp));
    return list;
}

// A transcript that has the commit echo, then "commit complete", then the exit. Canned drivers
// return it for every session so that Deploy succeeds.
const char* kCommitted = "admin@R1# commit \r\ncommit complete\r\n\r\n[edit]\r\nadmin@R1# exit \r\nExiting configuration mode\r\n";

TEST(JuniperDeploy, EveryInterfaceGetsBothFiltersAndItsBindingsBeforeOneCommit)
{
    auto record = Device(kJuniper, "ge-0/0/0, fe-0/1/0");
    TestHost host;
    // The lambda gets the lines of a session and returns the transcript the device is taken to
    // have printed.
    CannedSessions<JuniperSupport> driver(*record, host, true,
                                          [](const Lines&) { return std::optional<std::string>(kCommitted); });
    auto inbound = WebList();
    auto outbound = MixedList();
    ASSERT_TRUE(driver.Deploy(inbound.get(), outbound.get())) << record->LogText();
    // One session carries every interface, so both are configured and then committed together.
    ASSERT_EQ(driver.sessions.size(), 1u);

    // Each filter is deleted before it is re-created with edit, so no terms from a previous
    // deployment survive. The binding is then deleted as a whole, and both directions are set
    // again.
    auto block = [](const std::string& itf) {
        return Lines{"delete firewall filter in_" + itf,
                     "edit firewall filter in_" + itf,
                     "set term acl_0 from protocol 6",
                     "set term acl_0 from destination-address 10.1.1.0/24",
                     "set term acl_0 from destination-port 80",
                     "set term acl_0 then count acl_0",
                     "set term acl_0 then accept",
                     "exit",
                     "delete firewall filter out_" + itf,
                     "edit firewall filter out_" + itf,
                     "set term acl_0 from protocol 17",
                     "set term acl_0 from source-address 192.168.0.0/16",
                     "set term acl_0 from source-port 1024-65535",
                     "set term acl_0 then count acl_0",
                     "set term acl_0 then reject",
                     // The IPv6 entry leaves acl_1 unused.
                     "set term acl_2 from protocol 1",
                     "set term acl_2 from icmp-type 8",
                     "set term acl_2 then count acl_2",
                     "set term acl_2 then accept",
                     "annotate term acl_2 \"say \\\"hi\\\"\"",
                     "exit",
                     "delete interfaces " + itf + " unit 0 family inet filter",
                     "set interfaces " + itf + " unit 0 family inet filter input in_" + itf,
                     "set interfaces " + itf + " unit 0 family inet filter output out_" + itf};
    };
    // The session turns off paging and line width before entering configuration mode, so answers
    // come back unbroken.
    Lines expected = {"set cli screen-length 0", "set cli screen-width 0", "configure"};
    // Interfaces follow in the order they were listed, once the list has been split on commas and
    // trimmed of spaces.
    for (const char* itf : {"ge-0/0/0", "fe-0/1/0"}) {
        Lines b = block(itf);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    // A single commit follows the blocks of all interfaces, then the exit from configuration mode.
    expected.push_back("commit");
    expected.push_back("exit");
    EXPECT_EQ(driver.sessions[0], expected);
}

// A reflexive evaluate has no filter form: it is not sent as a term (its fields would pass every TCP
// packet) and each direction reports it.
TEST(JuniperDeploy, AnEvaluateIsLeftOutAndReported)
{
    // The same list serves as both directions, so each direction reports the loss once.
    ACLList list;
    auto evaluate = std::make_unique<ACLEntry>();
    evaluate->mProtocol = kProtoTCP;
    evaluate->mEvaluate = true;
    list.Append(std::move(evaluate));
    // A default entry at position 1 renders as acl_1 with only accept, which shows that the
    // evaluate kept its index.
    list.Append(std::make_unique<ACLEntry>());
    bool rendered = false;
    Lines losses;
    // The losses come back prefixed with the direction and the 1-based entry number; rendered
    // comes back true here because a term is still sent.
    const Lines commands = JuniperSupport::BuildDeployCommands({"ge-0/0/1"}, &list, &list, &rendered, &losses);
    EXPECT_TRUE(rendered);
    EXPECT_EQ(losses, (Lines{"Inbound list: Entry 1: a reflexive evaluate has no filter form; permit left out",
                             "Outbound list: Entry 1: a reflexive evaluate has no filter form; permit left out"}));
    // No command names acl_0, so the evaluate sends neither match lines nor its counter.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.find("acl_0") != std::string::npos; }),
              0);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "set term acl_1 then accept"), commands.end());
}

// Nothing a JUNOS deployment sends depends on the device: the preview is the session itself.
TEST(JuniperDeploy, PreviewIsTheSessionSent)
{
    auto record = Device(kJuniper, "ge-0/0/0, fe-0/1/0");
    auto inbound = WebList();
    auto outbound = MixedList();
    // Run once with both lists and once with only inbound, so the preview must match both the
    // two-direction and the one-direction form of the session.
    for (const ACLList* out : {static_cast<const ACLList*>(outbound.get()), static_cast<const ACLList*>(nullptr)}) {
        TestHost host;
        CannedSessions<JuniperSupport> driver(*record, host, true,
                                              [](const Lines&) { return std::optional<std::string>(kCommitted); });
        ASSERT_TRUE(driver.Deploy(inbound.get(), out)) << record->LogText();
        // PreviewDeployment builds the sessions from the record and the lists alone; the result is
        // compared line by line with what the canned driver was sent.
        const DeployPreview preview = PreviewDeployment(*record, inbound.get(), out);
        ASSERT_TRUE(preview.mError.empty()) << preview.mError;
        ASSERT_EQ(preview.mSessions.size(), 1u);
        ASSERT_EQ(driver.sessions.size(), 1u);
        EXPECT_EQ(preview.mSessions[0].mCommands, driver.sessions[0]);
    }
}

// An empty filter discards everything: a direction without a list keeps what the device has.
TEST(JuniperDeploy, AMissingListLeavesThatDirectionAlone)
{
    ACLList inbound;
    inbound.Append(std::make_unique<ACLEntry>());
    // With no outbound list, nothing out_ is deleted and only the input binding is removed. The
    // both-directions form instead deletes the whole filter binding.
    const Lines commands = JuniperSupport::BuildDeployCommands({"ge-0/0/1"}, &inbound, nullptr);
    EXPECT_EQ(commands, (Lines{"set cli screen-length 0", "set cli screen-width 0", "configure",
                               "delete firewall filter in_ge-0/0/1", "edit firewall filter in_ge-0/0/1",
                               "set term acl_0 then count acl_0", "set term acl_0 then accept", "exit",
                               "delete interfaces ge-0/0/1 unit 0 family inet filter input",
                               "set interfaces ge-0/0/1 unit 0 family inet filter input in_ge-0/0/1", "commit",
                               "exit"}));
    // The mirror case: with only an outbound list, no command may touch an in_ filter, and only
    // the output binding is removed.
    const Lines outboundOnly = JuniperSupport::BuildDeployCommands({"ge-0/0/1"}, nullptr, &inbound);
    EXPECT_EQ(std::count_if(outboundOnly.begin(), outboundOnly.end(),
                            [](const std::string& c) { return c.find("in_") != std::string::npos; }),
              0);
    EXPECT_NE(std::find(outboundOnly.begin(), outboundOnly.end(),
                        "delete interfaces ge-0/0/1 unit 0 family inet filter output"),
              outboundOnly.end());
}

TEST(JuniperDeploy, SucceedsOnlyWhenTheDeviceCommitted)
{
    // The commit counts only when "commit complete" follows the echoed commit line. The same words
    // inside an annotate echo, or before the commit, do not count. A refused line anywhere gets
    // its own error, even when the commit went through. error is the expected last logged error,
    // and nullptr means none may be logged, as for a session that never ran.
    struct Case {
        const char* name;
        std::optional<std::string> transcript;
        bool ok;
        const char* error;
    } cases[] = {
        {"committed", std::string(kCommitted), true, nullptr},
        {"check-out failed",
         std::string("admin@R1# commit \r\n[edit interfaces ge-0/0/0 unit 0 family inet filter]\r\n  'input in_x'\r\n"
                     "    Referenced filter 'in_x' is not defined\r\nerror: configuration check-out failed\r\n"),
         false, "The configuration was not committed on this device"},
        {"silent device", std::string("\r\n"), false, "The configuration was not committed on this device"},
        {"unreachable", std::nullopt, false, nullptr},
        // The words in a note, echoed with its "annotate" line, are not the device's answer.
        {"note says commit complete",
         std::string("admin@R1# annotate term acl_0 \"commit complete\"\r\n\r\n[edit firewall filter in_x]\r\n"
                     "admin@R1# commit \r\nerror: configuration check-out failed\r\n\r\n[edit]\r\n"),
         false, "The configuration was not committed on this device"},
        {"commit complete before the commit",
         std::string("commit complete\r\nadmin@R1# commit \r\n"), false,
         "The configuration was not committed on this device"},
        {"a refused line before a commit", std::string("admin@R1# set term acl_0 from source-port 99999 \r\n"
                                                       "                                          ^\r\n"
                                                       "syntax error.\r\n") + kCommitted,
         false, "The device committed the change without the refused line"},
    };
    // Each case gets a fresh record, so errors logged by one case cannot reach the next.
    for (const Case& c : cases) {
        auto record = Device(kJuniper, "ge-0/0/0");
        TestHost host;
        CannedSessions<JuniperSupport> driver(*record, host, true, [&](const Lines&) { return c.transcript; });
        auto inbound = WebList();
        EXPECT_EQ(driver.Deploy(inbound.get(), nullptr), c.ok) << c.name;
        const auto errors = ErrorLines(*record);
        // Only the last error is compared, so other errors may come before it.
        if (c.error) {
            ASSERT_FALSE(errors.empty()) << c.name;
            EXPECT_EQ(errors.back(), c.error) << c.name;
        } else {
            EXPECT_TRUE(errors.empty()) << c.name;
        }
    }
}

// An empty list filters nothing on every kind: the filter is deleted and unbound rather than bound
// empty (which would discard every packet); a list of entries JUNOS cannot hold is the same.
TEST(JuniperDeploy, AnEmptyListUnbindsItsFilter)
{
    ACLList empty;
    ACLList ipv6Only;
    auto v6 = std::make_unique<ACLEntry>();
    uint8_t block[16] = {0x20, 0x01, 0x0d, 0xb8};
    v6->SetSource(block, 32);
    ipv6Only.Append(std::move(v6));
    auto web = WebList();
    // The empty list and the IPv6-only list must give identical sessions, since neither yields a
    // single term.
    for (const ACLList* nothing : {&empty, &ipv6Only}) {
        // The in_ filter is only deleted, never edited or bound. The binding is removed whole
        // because the output filter is bound again right after.
        const Lines commands = JuniperSupport::BuildDeployCommands({"ge-0/0/1"}, nothing, web.get());
        EXPECT_EQ(commands, (Lines{"set cli screen-length 0", "set cli screen-width 0", "configure",
                                   "delete firewall filter in_ge-0/0/1", "delete firewall filter out_ge-0/0/1",
                                   "edit firewall filter out_ge-0/0/1", "set term acl_0 from protocol 6",
                                   "set term acl_0 from destination-address 10.1.1.0/24",
                                   "set term acl_0 from destination-port 80", "set term acl_0 then count acl_0",
                                   "set term acl_0 then accept", "exit",
                                   "delete interfaces ge-0/0/1 unit 0 family inet filter",
                                   "set interfaces ge-0/0/1 unit 0 family inet filter output out_ge-0/0/1", "commit",
                                   "exit"}));
        // With no list in the other direction, only the input binding is removed, leaving whatever
        // output filter the device has.
        const Lines alone = JuniperSupport::BuildDeployCommands({"ge-0/0/1"}, nothing, nullptr);
        EXPECT_EQ(alone, (Lines{"set cli screen-length 0", "set cli screen-width 0", "configure",
                                "delete firewall filter in_ge-0/0/1",
                                "delete interfaces ge-0/0/1 unit 0 family inet filter input", "commit", "exit"}));
    }
}

TEST(JuniperDeploy, NoInterfacesNoSession)
{
    // An empty string, a lone comma, and spaces around a comma all leave no interface name, so
    // Deploy fails before opening any session.
    for (const char* interfaces : {"", ",", " , "}) {
        auto record = Device(kJuniper, interfaces);
        TestHost host;
        CannedSessions<JuniperSupport> driver(*record, host, true,
                                              [](const Lines&) { return std::optional<std::string>(kCommitted); });
        EXPECT_FALSE(driver.Deploy(nullptr, nullptr));
        EXPECT_TRUE(driver.sessions.empty());
        EXPECT_EQ(ErrorLines(*record), Lines{"No router interfaces listed for this device"});
    }
}

TEST(JuniperReaders, ConfigurationOfARealRouter)
{
    // The first line of the captured file is its command, so the body starts after it and ends
    // before the next prompt.
    const std::string corpus = ReadCorpus("junos/ziptie-junos-7.0-m5-show-configuration.txt");
    const size_t start = corpus.find('\n') + 1;
    const std::string body = corpus.substr(start, corpus.find("testlab@DAL-M5> ") - start);
    ASSERT_GT(body.size(), 1000u);
    // The body is wrapped in the configuration-mode echo and the closing [edit] prompt with CRLF
    // line ends. Since the reader must return exactly body, it turns CRLF back into LF.
    const std::string transcript = "testlab@DAL-M5> configure \r\nEntering configuration mode\r\n\r\n[edit]\r\n"
                                   "testlab@DAL-M5# show \r\n" +
                                   CrLf(body) + "[edit]\r\ntestlab@DAL-M5# exit \r\nExiting configuration mode\r\n";
    auto config = JuniperSupport::ReadConfiguration(transcript);
    ASSERT_TRUE(config);
    EXPECT_EQ(*config, body);

    // Without the closing prompt the rest of the transcript is the answer.
    EXPECT_EQ(JuniperSupport::ReadConfiguration("R1# show \nversion 8.5;\n"), std::optional<std::string>("version 8.5;\n"));
    // "show" at the operational prompt is not the configuration-mode echo.
    EXPECT_FALSE(JuniperSupport::ReadConfiguration("R1> show \nversion 8.5;\n[edit]\n"));
    // The echo needs its trailing space: "show" directly followed by a newline is not taken as the
    // command's echo.
    EXPECT_FALSE(JuniperSupport::ReadConfiguration("R1# show\nversion 8.5;\n"));
}

TEST(JuniperReaders, FirewallCountersOfARealRouter)
{
    for (const char* file : {"outputs/junos-show-firewall_genie1.txt", "outputs/junos-show-firewall_genie2.txt"}) {
        std::string corpus = ReadCorpus(file);
        // The body starts at the newline that ends the echoed command in the captured file.
        const size_t echo = corpus.find("show firewall");
        ASSERT_NE(echo, std::string::npos) << file;
        const std::string body = corpus.substr(corpus.find('\n', echo));
        // The screen-width notice comes before the prompt, as it does in a real session.
        const std::string transcript =
            "Screen width set to 0\r\nadmin@R1> show firewall \r\n" + CrLf(body) + "\r\nadmin@R1> exit \r\n";
        auto firewall = JuniperSupport::ReadFirewall(transcript);
        ASSERT_TRUE(firewall) << file;
        // The reader keeps everything after "show firewall" up to the next "> ". That is the "
        // \r\n" of the echo, the body, the final "\r\n" and the prompt's name "admin@R1", all with
        // LF line ends.
        EXPECT_EQ(*firewall, " \n" + body + "\nadmin@R1") << file;
        EXPECT_TRUE(Contains(*firewall, "Filter: ")) << file;
    }
    // A misspelled command and the configuration-mode prompt "#" are both rejected.
    EXPECT_FALSE(JuniperSupport::ReadFirewall("admin@R1> show firewal\n"));
    EXPECT_FALSE(JuniperSupport::ReadFirewall("admin@R1# show firewall \nFilter: x\n"));
}

// ---- The session script against a scripted router ----

// A small JUNOS router: login over telnet, operational and configuration modes, commit.
Behaviour MiniJunos(bool telnet, bool commitFails = false)
{
    // Held through a shared_ptr, so every copy of the returned Behaviour sees the same mode and
    // depth across calls.
    struct State {
        // The number of connection parameters sent as lines before the router speaks: two over
        // telnet, four over ssh.
        size_t params;
        bool configuring = false;
        int depth = 0;  // "edit" levels below the top
    };
    // Over telnet the greeting comes on the second line, and the user name and password are then
    // answered at indices 2 and 3. Over ssh the first three lines get nothing, and the banner
    // answers the fourth.
    auto state = std::make_shared<State>(State{telnet ? size_t(2) : size_t(4)});
    return [state, commitFails](const std::string& line, size_t index) -> Reply {
        State& s = *state;
        // The answer ends with the prompt of the current mode: "#" after [edit] in configuration
        // mode, ">" otherwise.
        const std::string prompt = s.configuring ? "\r\n[edit]\r\nadmin@R1# " : "admin@R1> ";
        if (index + 1 < s.params)
            return {};
        if (index + 1 == s.params)
            return {s.params == 2 ? "\r\nR1 (ttyp0)\r\n\r\nlogin: " : "--- JUNOS 8.5R3.4\r\nadmin@R1> "};
        if (s.params == 2 && index == 2)
            return {line + "\r\nPassword:"};
        if (s.params == 2 && index == 3)
            return {"\r\n--- JUNOS 8.5R3.4\r\nadmin@R1> "};
        // Every command is echoed with a trailing space, as the readers and the commit check
        // expect.
        std::string echo = line + " \r\n";
        if (line == "configure") {
            s.configuring = true;
            return {echo + "Entering configuration mode\r\n\r\n[edit]\r\nadmin@R1# "};
        }
        if (line == "commit")
            return {echo + (commitFails ? "error: configuration check-out failed\r\n" : "commit complete\r\n") +
                    "\r\n[edit]\r\nadmin@R1# "};
        // The edit depth is counted so that an "exit" closes an edit level before it leaves
        // configuration mode.
        if (line.rfind("edit ", 0) == 0) {
            ++s.depth;
            return {echo + prompt};
        }
        if (line == "exit") {
            // An exit at the operational prompt sets the Reply's second field, which makes the
            // device hang up.
            if (!s.configuring)
                return {echo, true};
            if (s.depth > 0) {
                --s.depth;
                return {echo + prompt};
            }
            s.configuring = false;
            return {echo + "Exiting configuration mode\r\n\r\nadmin@R1> "};
        }
        if (line == "show")
            return {echo + "version 8.5R3.4;\r\nfirewall {\r\n    filter in_x;\r\n}\r\n" + prompt};
        if (line == "show firewall")
            return {echo + "\r\nFilter: in_x\r\nCounters:\r\nName    Bytes    Packets\r\nacl_0    84    1\r\n" + prompt};
        return {echo + prompt};
    };
}

TEST(JuniperSession, TelnetLogsInAtThePromptsAndReadsTheConfiguration)
{
    auto record = Device(kJuniper, "ge-0/0/0");
    TestHost host;
    OnScriptedDevice<JuniperSupport> driver(*record, host, false,
                                            [](int fd) { return std::make_unique<ScriptedDevice>(fd, MiniJunos(true)); });
    // The configuration ends in "}\n\n": the blank line that comes before "[edit]" after "show" is
    // kept.
    auto config = driver.RetrieveConfiguration();
    ASSERT_TRUE(config) << record->LogText();
    EXPECT_EQ(*config, "version 8.5R3.4;\nfirewall {\n    filter in_x;\n}\n\n");
    // Waits for the device to finish before its received lines are read.
    driver.devices[0]->Wait();
    // Protocol, host, user and password come first, then the session. The two exits leave
    // configuration mode and then the router.
    EXPECT_EQ(driver.devices[0]->Lines(), (Lines{"telnet", "192.0.2.1", "admin", "secret", "set cli screen-length 0",
                                                 "set cli screen-width 0", "configure", "show", "exit", "exit"}));
    const auto events = driver.devices[0]->Events();
    // The user name is sent only after the login prompt has arrived, and the password only after
    // the password prompt.
    EXPECT_LT(EventIndex(events, "> \r\nR1 (ttyp0)\r\n\r\nlogin: "), EventIndex(events, "< admin"));
    EXPECT_LT(EventIndex(events, "> admin\r\nPassword:"), EventIndex(events, "< secret"));

    // The same driver opens a new session; the counters keep the leading " \n" and the trailing
    // prompt name, as the reader test shows.
    auto counters = driver.RetrieveAccessLists();
    ASSERT_TRUE(counters) << record->LogText();
    EXPECT_EQ(*counters, " \n\nFilter: in_x\nCounters:\nName    Bytes    Packets\nacl_0    84    1\nadmin@R1");
}

TEST(JuniperSession, SshDeploysWithoutWaitingAndChecksTheCommit)
{
    // Without a failed commit, the router answers "commit complete"; with one, it answers the
    // check-out error, and Deploy must return false.
    for (bool commitFails : {false, true}) {
        auto record = Device(kJuniper, "ge-0/0/0");
        TestHost host;
        OnScriptedDevice<JuniperSupport> driver(*record, host, true, [commitFails](int fd) {
            return std::make_unique<ScriptedDevice>(fd, MiniJunos(false, commitFails));
        });
        auto inbound = WebList();
        EXPECT_EQ(driver.Deploy(inbound.get(), nullptr), !commitFails) << record->LogText();
        driver.devices[0]->Wait();
        const Lines lines = driver.devices[0]->Lines();
        ASSERT_GE(lines.size(), 6u);
        // Over ssh the four parameters go out without waiting for prompts. Only the head and tail
        // are checked, so the filter commands in between are not pinned here.
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5),
                  (Lines{"ssh", "192.0.2.1", "admin", "secret", "set cli screen-length 0"}));
        EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{"commit", "exit", "exit"}));
    }
}

// A commit may keep the router silent for longer than the idle limit: the session waits for its
// answer up to the commit wait, and only then calls it failed.
TEST(JuniperSession, ASlowCommitIsAwaited)
{
    struct Case {
        std::chrono::milliseconds commitWait;
        bool deployed;
    } cases[] = {{5s, true}, {300ms, false}};
    for (const Case& c : cases) {
        // Not the Juniper kind: its three-second pause before the fifth send would only slow the test.
        auto record = Device(kDevicePixSsh, "ge-0/0/0");
        TestHost host;
        OnScriptedDevice<JuniperSupport> driver(*record, host, true, [](int fd) {
            Behaviour junos = MiniJunos(false);
            return std::make_unique<ScriptedDevice>(fd, [junos](const std::string& line, size_t index) {
                Reply reply = junos(line, index);
                if (line == "commit") {
                    // The echo at once, the answer after three idle limits of silence.
                    const size_t echo = reply.text.find("\r\n") + 2;
                    reply.later = reply.text.substr(echo);
                    reply.text.resize(echo);
                    reply.pause = 1500ms;
                }
                return reply;
            });
        });
        // The commit wait must be set before Deploy, because the commit answer is awaited inside
        // it.
        driver.SetCommitWait(c.commitWait);
        auto inbound = WebList();
        EXPECT_EQ(driver.Deploy(inbound.get(), nullptr), c.deployed) << record->LogText();
        if (!c.deployed) {
            EXPECT_EQ(DriverErrors(*record).back(), "The configuration was not committed on this device");
        }
    }
}

TEST(JuniperSession, SilentHangingUpAndGarbageRoutersFailWithALoggedError)
{
    std::string garbage;
    // Since 131 is odd, each run of 256 values covers every byte once, nulls and control
    // characters included.
    for (int i = 0; i < 2000; ++i)
        garbage += static_cast<char>((i * 131 + 7) % 256);
    struct Case {
        const char* name;
        Behaviour behaviour;
        // When true, the case also reads the configuration and the filters and expects both of
        // those to fail.
        bool retrievals;  // the retrievals fail too
    } cases[] = {
        {"silent", [](const std::string&, size_t) { return Reply{}; }, true},
        {"hangs up at once", [](const std::string&, size_t index) { return Reply{"", index == 3}; }, true},
        {"garbage", [&](const std::string&, size_t) { return Reply{garbage}; }, true},
        {"hangs up before the commit",
         [](const std::string& line, size_t) { return Reply{line + " \r\nadmin@R1# ", line == "commit"}; }, false},
        // Cut after the commit's echo, before its answer.
        {"hangs up in the commit",
         [](const std::string& line, size_t) {
             return Reply{line == "commit" ? "admin@R1# commit \r\n" : line + " \r\nadmin@R1# ", line == "commit"};
         },
         false},
    };
    for (const Case& c : cases) {
        // Any kind but Juniper's: its three-second pause before the fifth send would only slow the test.
        auto record = Device(kDevicePixSsh, "ge-0/0/0");
        TestHost host;
        // A copy for the factory lambda to capture, so each device it makes keeps its own copy of
        // the behaviour.
        Behaviour behaviour = c.behaviour;
        OnScriptedDevice<JuniperSupport> driver(*record, host, true, [behaviour](int fd) {
            return std::make_unique<ScriptedDevice>(fd, behaviour);
        });
        // The clock bounds the whole case, retrievals included, so that no failure mode is waited
        // out without limit.
        const auto start = std::chrono::steady_clock::now();
        auto inbound = WebList();
        EXPECT_FALSE(driver.Deploy(inbound.get(), nullptr)) << c.name;
        Lines expected = {"The configuration was not committed on this device"};
        if (c.retrievals) {
            EXPECT_FALSE(driver.RetrieveConfiguration()) << c.name;
            EXPECT_FALSE(driver.RetrieveAccessLists()) << c.name;
            expected.push_back("Unable to read the configuration of this device");
            expected.push_back("Unable to read the firewall filters of this device");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.name;
        // What the reads saw is logged before their failure; the failures are what this compares.
        Lines errors = DriverErrors(*record);
        // The "The session ended before" lines, which differ from case to case, are dropped so
        // that only the failure messages are compared, in order.
        std::erase_if(errors, [](const std::string& e) { return e.rfind("The session ended before", 0) == 0; });
        EXPECT_EQ(errors, expected) << c.name << "\n" << record->LogText();
    }
}

}  // namespace
