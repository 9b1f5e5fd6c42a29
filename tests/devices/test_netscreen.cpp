// The NetScreen driver: the readers of the "get" tables, the configuration cut out of a session, the
// deployment commands (every policy and the program's own objects removed, then the new ones), and
// the session script against a scripted firewall (including firewalls that stay silent, hang up or
// print garbage).

#include <gtest/gtest.h>

#include <algorithm>

#include "common/entries.h"
#include "devices/deploypreview.h"
#include "devices/netscreensupport.h"
#include "driverfixture.h"

namespace {

using namespace driverfixture;
using testing_entries::Make;
using testing_entries::Spec;
using Lines = std::vector<std::string>;

// Checks the NetScreen driver against text shaped like ScreenOS output. The static readers look
// through the "get service user", "get address" and "get policy all" tables for the policy ids and
// for objects whose names start with the "ovex_" prefix, and ReadConfiguration cuts those tables
// out of a session transcript. A deployment runs three sessions in order: one reads the tables,
// one unsets the policies and own objects it read and then sets the new ones, and one only saves.
// CannedSessions records each session's commands and answers with a whole transcript, while
// OnScriptedDevice lets MiniScreenOs answer line by line. The two constants are the device kinds
// passed to Device for a telnet and an SSH connection.
constexpr uint32_t kNetscreenTelnet = 5;
constexpr uint32_t kNetscreenSsh = 6;

std::string Pad(const std::string& text, size_t width)
{
    // Text that is already as wide as the column, or wider, comes back whole, so a long name is
    // never cut here. For example, Pad("ovex_0001", 25) is the nine characters followed by sixteen
    // spaces.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The three tables as ScreenOS prints them.
std::string Services(const Lines& names)
{
    // Each name is padded to 25 characters so it fills the Name column, and every row gets the
    // same TCP port-80 columns; the trailing blank line closes the table.
    std::string t = "Individual Services:\nName                      Proto  Src-Port     Dst-Port     Timeout(min) Flag\n";
    for (const std::string& n : names)
        t += Pad(n, 25) + " 6      0-65535      80-80        30           0\n";
    return t + "\n";
}

std::string Addresses(const std::vector<std::pair<std::string, Lines>>& zones)
{
    // The total on the first line is fixed and does not count the names. Each zone block is "addr
    // zone name Z", then "Z Addresses:", the header, an Any row and one row per name padded to 20
    // characters, and it ends with a blank line.
    std::string t = "Total 9 addresses and 0 groups in address book.\n\n";
    for (const auto& [zone, names] : zones) {
        t += "addr zone name " + zone + "\n" + zone + " Addresses:\nName                 Address         Netmask         Flag  Comments\n";
        t += "Any                  0.0.0.0         0.0.0.0           02  All Addr\n";
        for (const std::string& n : names)
            t += Pad(n, 20) + " 10.1.1.0        255.255.255.0     01  \n";
        t += "\n";
    }
    return t;
}

std::string Policies(const std::vector<int>& ids)
{
    // The total comes from ids.size(), and the header keeps its four-space indent before "ID".
    // Each id is right-aligned in a six-character field: 5 becomes five spaces and "5", while
    // 123456 gets no padding, so ids are limited to six digits here.
    std::string t = "Total regular policies " + std::to_string(ids.size()) +
                    ", Default deny.\n    ID From     To       Src-address  Dst-address  Service  Action State   ASTLCB\n";
    for (int id : ids) {
        std::string n = std::to_string(id);
        t += std::string(6 - n.size(), ' ') + n + " Untrust  Trust    Any          ovex_0001    ovex_0001 Permit enabled ---XXX\n";
    }
    return t;
}

std::unique_ptr<ACLList> WebList()
{
    auto list = std::make_unique<ACLList>();
    Spec web;
    web.protocol = kProtoTCP;
    web.source = "192.168.1.0/24";
    web.tp1 = web.tp2 = 80;
    list->Append(Make(web));
    return list;
}

TEST(NetscreenReaders, AddressTablesOfARealFirewall)
{
    std::string corpus = ReadCorpus("screenos/ziptie-ns5xp-get-address.txt");
    // The real listing holds no prefixed names, so nothing is found until rows are inserted.
    ASSERT_FALSE(corpus.empty());
    EXPECT_TRUE(NetscreenSupport::FindOwnAddresses(corpus).empty());

    // Rows of the program's own in three zones; a name of exactly twenty characters fills its column.
    auto addRow = [&](const std::string& afterZone, const std::string& name) {
        // addRow finds the first "Name " header after the zone's "Addresses:" line and inserts the
        // row right after that header's line end, so the new row becomes the first row of that
        // zone's block.
        const size_t header = corpus.find("Name ", corpus.find(afterZone));
        const size_t next = corpus.find('\n', header) + 1;
        corpus.insert(next, Pad(name, 20) + " 10.1.1.0        255.255.255.0     01  \n");
    };
    addRow("Trust Addresses:", "ovex_0001");
    addRow("Untrust Addresses:", "ovex_0002");
    addRow("V1-Untrust Addresses:", "ovex_0003_long_name_");
    // operator_net lacks the prefix and is left out. The results follow the order of the zones in
    // the text, each one as "Zone name". The twenty-character name gets no padding from Pad, so
    // only the row's single space separates it from the address.
    addRow("Global Addresses:", "operator_net");
    EXPECT_EQ(NetscreenSupport::FindOwnAddresses(corpus),
              (Lines{"Trust ovex_0001", "Untrust ovex_0002", "V1-Untrust ovex_0003_long_name_"}));
}

TEST(NetscreenReaders, AddressBlocksEndWhereTheLayoutBreaks)
{
    // Each case gives a text and what FindOwnAddresses should return. If the line after "addr zone
    // name" is not "<zone> Addresses:", the zone part comes out empty, leaving a bare leading
    // space. Text after a block that is not a new "addr zone name" line ends the reading. A header
    // is needed before rows are taken. Only names that begin with exactly "ovex_" count.
    struct Case {
        const char* name;
        std::string text;
        Lines expected;
    } cases[] = {
        {"zone line without Addresses:",
         "addr zone name Trust\nTrust zone\nName   Address\novex_0001            1.1.1.1\n\n", {" ovex_0001"}},
        {"a block must follow at once",
         Addresses({{"Trust", {"ovex_0001"}}}) + "something else\n" +
             "addr zone name Untrust\nUntrust Addresses:\nName\novex_0002\n\n",
         {"Trust ovex_0001"}},
        {"blank lines before the header are passed over",
         "addr zone name Trust\nTrust Addresses:\n\n\nName  Address\novex_0004\n\n", {"Trust ovex_0004"}},
        {"no header", "addr zone name Trust\nTrust Addresses:\novex_0001\n", {}},
        {"no block at all", "Name\novex_0001\n", {}},
        {"a name that only starts like ours", Addresses({{"Trust", {"ovex", "Ovex_0001", "my_ovex_0001"}}}), {}},
    };
    // The case name goes into the failure message so a failing row can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(NetscreenSupport::FindOwnAddresses(c.text), c.expected) << c.name;
}

TEST(NetscreenReaders, PolicyIdsOfARealFirewall)
{
    const std::string corpus = ReadCorpus("screenos/ziptie-ns5xp-get-policy.txt");
    // The real listing includes id 0 and it is returned, so id zero gets no special treatment.
    EXPECT_EQ(NetscreenSupport::FindPolicyIds(corpus), (Lines{"0", "1"}));

    // The header must be on the line right after the total and keep its indent. Rows end at a
    // prompt line, and later rows are ignored. Continuation rows that have no id are passed over.
    // A total with no table after it, or empty text, gives no ids.
    struct Case {
        const char* name;
        std::string text;
        Lines expected;
    } cases[] = {
        {"the operator's too", Policies({1, 2, 5}), {"1", "2", "5"}},
        {"six-digit ids", Policies({123456, 7}), {"123456", "7"}},
        {"header not right after the total", "Total regular policies 1, Default deny.\n\n    ID From\n     3 x\n", {}},
        {"header without its indent", "Total regular policies 1, Default deny.\nID From\n     3 x\n", {}},
        {"ends at the prompt", Policies({4}) + "ns-> \n     9 x\n", {"4"}},
        // A policy with two sources and two services continues on rows without an id.
        {"policies over several rows",
         "Total regular policies 3, Default deny.\n"
         "    ID From     To       Src-address  Dst-address  Service  Action State   ASTLCB\n"
         "     4 Trust    Untrust  host1        Any          HTTP     Permit enabled ---X-X\n"
         "                         host2                     FTP\n"
         "     9 Trust    Untrust  Any          Any          ANY      Permit enabled ---X-X\n"
         "    12 Untrust  Trust    Any          web-servers  HTTP     Permit enabled ---X-X\n"
         "                                     mail-servers\n"
         "\n",
         {"4", "9", "12"}},
        {"no table", "Total regular policies", {}},
        {"nothing", "", {}},
    };
    // The case name goes into the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(NetscreenSupport::FindPolicyIds(c.text), c.expected) << c.name;
}

TEST(NetscreenReaders, OwnServicesKeepTheirColumn)
{
    // Two tables are joined. ovex_0009 from the second is not returned, so reading stops at the
    // blank line that ends the first table. The names keep their 25-character padding, which is
    // why the unset commands below carry the trailing spaces.
    const std::string text = Services({"web-8080", "ovex_0003", "ovex_0001", "HTTP-alt"}) + Services({"ovex_0009"});
    EXPECT_EQ(NetscreenSupport::FindOwnServices(text), (Lines{Pad("ovex_0003", 25), Pad("ovex_0001", 25)}));
    // A row is not read without the "Individual Services:" header, and a header without rows
    // yields nothing.
    EXPECT_TRUE(NetscreenSupport::FindOwnServices("ovex_0001  6\n").empty());
    EXPECT_TRUE(NetscreenSupport::FindOwnServices("Individual Services:\n").empty());
    // A name longer than the column is cut with it.
    EXPECT_EQ(NetscreenSupport::FindOwnServices(Services({"ovex_0001_and_more_than_25_chars"})),
              Lines{"ovex_0001_and_more_than_2"});
}

TEST(NetscreenReaders, ConfigurationWithoutThePrompts)
{
    const std::string services = Services({"ovex_0001"});
    const std::string addresses = Addresses({{"Trust", {}}});
    const std::string policies = Policies({1});
    // CrLf turns the line ends into CR LF the way a session delivers them. The "set console page
    // 0" echo comes before "get service user", and its output is not part of the configuration.
    // The text runs from that echo to the "exit" line, with the later prompt-and-echo lines
    // removed.
    const std::string transcript = CrLf("ns5gt-> set console page 0\nns5gt-> get service user\n" + services +
                                        "ns5gt-> get address\n" + addresses + "ns5gt-> get policy all\n" + policies +
                                        "ns5gt-> exit\nConfiguration modified, save? [y]/n exit\n\n");
    auto config = NetscreenSupport::ReadConfiguration(transcript);
    ASSERT_TRUE(config);
    // The blank lines after each echo go with it.
    EXPECT_EQ(*config, services + addresses + policies);

    // The echo must be "get service user". A bare "get service" is not enough, and the result is
    // then empty rather than partial.
    EXPECT_FALSE(NetscreenSupport::ReadConfiguration("ns5gt-> get service\nIndividual Services:\n"));
    // No exit is needed, a bare "-> " prompt is enough, and blank or whitespace-only lines right
    // after the echo are dropped.
    EXPECT_EQ(NetscreenSupport::ReadConfiguration("-> get service user\n\n  \nabc\n"), std::optional<std::string>("abc\n"));
    EXPECT_EQ(NetscreenSupport::ReadConfiguration("-> get service user\nabc\n-> exit\n"), std::optional<std::string>("abc\n"));
    // An echo followed directly by exit gives an empty configuration, not a failure.
    EXPECT_EQ(NetscreenSupport::ReadConfiguration("-> get service user\n-> exit\n"), std::optional<std::string>(""));
}

// One prompt before each command and before "exit", as the session waits for them.
std::string SessionTranscript(const Lines& commands)
{
    // Builds what CannedSessions hands back for a session: every command echoed after the prompt,
    // with CR LF line ends.
    std::string t;
    for (const std::string& c : commands)
        t += "ns5gt-> " + c + "\r\n";
    // A session that changed nothing leaves without the question.
    const bool changes = std::any_of(commands.begin(), commands.end(), [](const std::string& c) {
        // "set console page 0" also starts with "set ", so any session that includes it counts as
        // a change. A session of just "save" does not.
        return c.rfind("set ", 0) == 0 || c.rfind("unset ", 0) == 0;
    });
    return t + (changes ? "ns5gt-> exit\r\nConfiguration modified, save? [y]/n n\r\n" : "ns5gt-> exit\r\n");
}

std::string RetrievalTranscript(const std::string& config)
{
    // Only the first command's echo is present, so all the tables fall under the "get service
    // user" echo, which is where ReadConfiguration starts reading.
    return "ns5gt-> get service user\r\n" + CrLf(config) + "ns5gt-> exit\r\n";
}

TEST(NetscreenDeploy, RemovesEveryPolicyAndItsOwnObjectsThenWritesTheLists)
{
    // web-8080 and server lack the prefix and must survive. ovex_0003, Trust ovex_0001, Untrust
    // ovex_0002 and policies 1, 2 and 5 are to be removed.
    const std::string config = Services({"web-8080", "ovex_0003"}) +
                               Addresses({{"Trust", {"ovex_0001", "server"}}, {"Untrust", {"ovex_0002"}}}) +
                               Policies({1, 2, 5});
    auto record = Device(kNetscreenTelnet, "");
    TestHost host;
    // The retrieval session is recognised by its shape: four commands with "get service user"
    // second. Every other session gets an echo transcript.
    CannedSessions<NetscreenSupport> driver(*record, host, false, [&](const Lines& commands) {
        return std::optional<std::string>(commands.size() == 4 && commands[1] == "get service user"
                                              ? RetrievalTranscript(config)
                                              : SessionTranscript(commands));
    });
    auto inbound = WebList();
    ASSERT_TRUE(driver.Deploy(inbound.get(), nullptr)) << record->LogText();
    ASSERT_EQ(driver.sessions.size(), 3u);
    EXPECT_EQ(driver.sessions[0], (Lines{"set console page 0", "get service user", "get address", "get policy all"}));
    // Policies go first, in the order read, then the own services with their padding, then the own
    // addresses as "Zone name", and only then the new service, address and policy.
    EXPECT_EQ(driver.sessions[1],
              (Lines{"set console page 0", "unset policy id 1", "unset policy id 2", "unset policy id 5",
                     "unset service " + Pad("ovex_0003", 25), "unset address Trust ovex_0001",
                     "unset address Untrust ovex_0002",
                     "set service ovex_0001 protocol 6 src-port 0-65535 dst-port 80-80",
                     "set address untrust ovex_0001 192.168.1.0/24",
                     "set policy from untrust to trust ovex_0001 any ovex_0001 permit count"}));
    // Saved once every line was taken; leaving then asks nothing.
    EXPECT_EQ(driver.sessions[2], Lines{"save"});
    // Lines logged as errors are checked apart from the rest of the log, so the warnings and notes
    // of a successful run don't count.
    EXPECT_TRUE(ErrorLines(*record).empty());
}

// The preview leaves out only the removals, which depend on what the device holds, and says so.
TEST(NetscreenDeploy, PreviewIsTheDeploymentWithoutTheRemovals)
{
    const std::string config = Services({"ovex_0003"}) + Addresses({{"Trust", {"ovex_0001"}}}) + Policies({1, 2});
    auto record = Device(kNetscreenTelnet, "");
    TestHost host;
    CannedSessions<NetscreenSupport> driver(*record, host, false, [&](const Lines& commands) {
        return std::optional<std::string>(commands.size() == 4 && commands[1] == "get service user"
                                              ? RetrievalTranscript(config)
                                              : SessionTranscript(commands));
    });
    auto inbound = WebList();
    auto outbound = WebList();
    ASSERT_TRUE(driver.Deploy(inbound.get(), outbound.get())) << record->LogText();
    ASSERT_EQ(driver.sessions.size(), 3u);

    // The preview is built from the record and the lists alone, with no session, so it cannot know
    // which objects the device holds.
    const DeployPreview preview = PreviewDeployment(*record, inbound.get(), outbound.get());
    ASSERT_TRUE(preview.mError.empty()) << preview.mError;
    // Two sessions are previewed: the change session and the save. The reading session is not
    // among them.
    ASSERT_EQ(preview.mSessions.size(), 2u);
    Lines kept;
    for (const std::string& line : driver.sessions[1])
        if (line.rfind("unset ", 0) != 0)
            kept.push_back(line);
    // The four removals are policies 1 and 2, service ovex_0003 and address Trust ovex_0001, which
    // come from the config above.
    EXPECT_EQ(kept.size() + 4, driver.sessions[1].size());
    EXPECT_EQ(preview.mSessions[0].mCommands, kept);
    EXPECT_EQ(preview.mSessions[1].mCommands, driver.sessions[2]);
    std::string notes;
    for (const std::string& note : preview.mNotes) notes += note + "\n";
    // The notes must name the removal command form and the command the removals would be read
    // with.
    EXPECT_NE(notes.find("\"unset policy id N\""), std::string::npos) << notes;
    EXPECT_NE(notes.find("get service user"), std::string::npos) << notes;
}

// Both directions number from 1; the outbound objects are named apart so that neither direction's
// service or address definition is refused for an existing name and then borrowed by the other.
TEST(NetscreenDeploy, OutboundObjectsHaveNamesOfTheirOwn)
{
    std::vector<std::string> commands;
    auto inbound = WebList();
    auto outbound = WebList();
    // An empty configuration gives no unset lines. Inbound places the address in untrust and the
    // policy from untrust to trust. Outbound swaps both zones and uses the ovex_out_ names, and
    // both lists start numbering at 0001.
    ASSERT_TRUE(NetscreenSupport::BuildDeployCommands(commands, "", inbound.get(), outbound.get()));
    EXPECT_EQ(commands, (Lines{"set console page 0",
                               "set service ovex_0001 protocol 6 src-port 0-65535 dst-port 80-80",
                               "set address untrust ovex_0001 192.168.1.0/24",
                               "set policy from untrust to trust ovex_0001 any ovex_0001 permit count",
                               "set service ovex_out_0001 protocol 6 src-port 0-65535 dst-port 80-80",
                               "set address trust ovex_out_0001 192.168.1.0/24",
                               "set policy from trust to untrust ovex_out_0001 any ovex_out_0001 permit count"}));
    // Removed again by the next deployment: they carry the program's prefix.
    const std::string config = Services({"ovex_0001", "ovex_out_0001"}) +
                               Addresses({{"Untrust", {"ovex_0001"}}, {"Trust", {"ovex_out_0001"}}});
    // Both names start with "ovex_", so the readers also find the outbound objects.
    EXPECT_EQ(NetscreenSupport::FindOwnServices(config), (Lines{Pad("ovex_0001", 25), Pad("ovex_out_0001", 25)}));
    EXPECT_EQ(NetscreenSupport::FindOwnAddresses(config), (Lines{"Untrust ovex_0001", "Trust ovex_out_0001"}));
}

// A permit the policies cannot hold is not sent, and the deployment log says so; it still succeeds.
TEST(NetscreenDeploy, EntriesPoliciesCannotHoldAreLoggedNotWidened)
{
    // The list holds web (entry 1), established TCP (entry 2) and an ICMP echo (entry 3). The same
    // list is passed as both inbound and outbound.
    auto inbound = WebList();
    Spec established;
    established.protocol = kProtoTCP;
    established.established = true;
    inbound->Append(Make(established));
    Spec ping;
    ping.protocol = kProtoICMP;
    ping.icmpType = 8;
    inbound->Append(Make(ping));

    std::vector<std::string> commands, losses;
    ASSERT_TRUE(NetscreenSupport::BuildDeployCommands(commands, "", inbound.get(), inbound.get(), &losses));
    // Entry numbers are kept when one is dropped, so nothing named ...0002 is sent and the ICMP
    // entry becomes ovex_0003, as the next two checks trace.
    EXPECT_EQ(losses, (Lines{"Inbound list: Entry 2: \"established\" has no policy form; permit left out",
                             "Outbound list: Entry 2: \"established\" has no policy form; permit left out"}));
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c.find("0002") != std::string::npos; }), 0);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "set service ovex_0003 protocol icmp type 8"), commands.end());

    auto record = Device(kNetscreenTelnet, "");
    TestHost host;
    // An empty retrieval means a device with nothing to remove.
    CannedSessions<NetscreenSupport> driver(*record, host, false, [&](const Lines& c) {
        return std::optional<std::string>(c.size() == 4 && c[1] == "get service user" ? RetrievalTranscript("")
                                                                                      : SessionTranscript(c));
    });
    ASSERT_TRUE(driver.Deploy(inbound.get(), nullptr)) << record->LogText();
    // The loss goes into the deployment log as plain text, and the check below confirms it is not
    // logged as an error.
    EXPECT_NE(record->LogText().find("Inbound list: Entry 2: \"established\" has no policy form; permit left out"),
              std::string::npos)
        << record->LogText();
    EXPECT_TRUE(ErrorLines(*record).empty());
}

TEST(NetscreenDeploy, FailuresAreLoggedAndStopBeforeChanges)
{
    // sessions is how many sessions ran before the driver stopped. errors is the exact list of
    // error lines, ending with the general deployment failure.
    struct Case {
        const char* name;
        std::function<std::optional<std::string>(const Lines&)> answer;
        size_t sessions;
        Lines errors;
    } cases[] = {
        {"unreachable", [](const Lines&) { return std::nullopt; }, 1, {"Unable to deploy to this device"}},
        {"configuration unreadable", [](const Lines&) { return std::optional<std::string>("% garbage\r\n"); }, 1,
         {"Unable to read the configuration of this device", "Unable to deploy to this device"}},
        {"ended part way",
         [](const Lines& commands) {
             // The transcript of the change session echoes only its first two commands. Its exit
             // still appears, so the driver has to notice on its own that the remaining commands
             // were never answered, and the save session never runs.
             if (commands[1] == "get service user")
                 return std::optional<std::string>(RetrievalTranscript(Policies({1, 2})));
             return std::optional<std::string>(SessionTranscript(Lines(commands.begin(), commands.begin() + 2)));
         },
         2, {"The device ended the session before all commands were sent", "Unable to deploy to this device"}},
        {"refused a line",
         [](const Lines& commands) {
             if (commands.size() > 1 && commands[1] == "get service user")
                 return std::optional<std::string>(RetrievalTranscript(Policies({1, 2})));
             std::string t = SessionTranscript(commands);
             const std::string unset = "ns5gt-> unset policy id 2\r\n";
             // The device's message is placed right after the echo of "unset policy id 2", before
             // the next prompt. The driver quotes both in the error, and no save follows.
             t.insert(t.find(unset) + unset.size(), "Policy id 2 doesn't exist\r\n");
             return std::optional<std::string>(t);
         },
         2, {"The device refused \"unset policy id 2\": Policy id 2 doesn't exist", "Unable to deploy to this device"}},
        // Asked again on leaving a fresh session: the configuration was not saved.
        {"not saved",
         [](const Lines& commands) {
             if (commands.size() > 1 && commands[1] == "get service user")
                 return std::optional<std::string>(RetrievalTranscript(Policies({1, 2})));
             // SessionTranscript for ["save"] ends with a plain exit, so adding the question makes
             // the device look as if it still held unsaved changes after the save.
             return std::optional<std::string>(
                 SessionTranscript(commands) +
                 (commands == Lines{"save"} ? "Configuration modified, save? [y]/n n\r\n" : ""));
         },
         3, {"The device did not save its configuration", "Unable to deploy to this device"}},
    };
    for (const Case& c : cases) {
        auto record = Device(kNetscreenTelnet, "");
        TestHost host;
        // A fresh record, host and driver per case keep errors and session counts from carrying
        // over.
        CannedSessions<NetscreenSupport> driver(*record, host, false, c.answer);
        auto inbound = WebList();
        EXPECT_FALSE(driver.Deploy(inbound.get(), nullptr)) << c.name;
        EXPECT_EQ(driver.sessions.size(), c.sessions) << c.name;
        EXPECT_EQ(ErrorLines(*record), c.errors) << c.name;
    }
}

TEST(NetscreenDeploy, CountersAreNotAvailable)
{
    auto record = Device(kNetscreenTelnet, "");
    TestHost host;
    CannedSessions<NetscreenSupport> driver(*record, host, false, [](const Lines&) { return std::optional<std::string>("x"); });
    // The driver refuses without opening any session and leaves only a warning in the log.
    EXPECT_FALSE(driver.RetrieveAccessLists());
    EXPECT_TRUE(driver.sessions.empty());
    EXPECT_TRUE(Contains(record->LogText(), "Warning: "));
}

// ---- The session script against a scripted firewall ----

// A small ScreenOS firewall: login over telnet, the "->" prompt, and the save question on leaving
// after a change.
Behaviour MiniScreenOs(bool telnet, std::string config)
{
    // params is how many session-parameter lines arrive before the device speaks: telnet and host
    // for telnet, or ssh, host, user and password for SSH. changed is set by any set or unset
    // line, and asking is set once exit has raised the save question. The state sits behind a
    // shared_ptr, so every copy of the returned Behaviour shares it.
    struct State {
        size_t params;
        bool changed = false;
        bool asking = false;
    };
    auto state = std::make_shared<State>(State{telnet ? size_t(2) : size_t(4)});
    return [state, config](const std::string& line, size_t index) -> Reply {
        State& s = *state;
        const std::string prompt = "ns5gt-> ";
        // Telnet trace: index 0 ("telnet") gets nothing, index 1 (host) gets the login prompt,
        // index 2 (user) gets the echo and a password prompt, and index 3 (password) gets the
        // prompt.
        if (index + 1 < s.params)
            return {};
        if (index + 1 == s.params)
            return {s.params == 2 ? "Remote Management Console\r\nlogin: " : prompt};
        if (s.params == 2 && index == 2)
            return {line + "\r\npassword: "};
        if (s.params == 2 && index == 3)
            return {"\r\n" + prompt};
        // The answer to the save question is echoed and the connection is closed; the second Reply
        // field asks for the hang-up.
        if (s.asking)
            return {line + "\r\n", true};
        if (line == "exit") {
            // With nothing changed, exit closes at once without asking.
            if (!s.changed)
                return {line + "\r\n", true};
            s.asking = true;
            return {line + "\r\nConfiguration modified, save? [y]/n "};
        }
        // "set console page 0" counts as a change here, which is why an SSH read still ends with
        // the "n" answer.
        if (line.rfind("set ", 0) == 0 || line.rfind("unset ", 0) == 0)
            s.changed = true;
        if (line == "get service user")
            return {line + "\r\n" + CrLf(Services({"ovex_0001"})) + prompt};
        if (line == "get address")
            return {line + "\r\n" + CrLf(Addresses({{"Untrust", {"ovex_0001"}}})) + prompt};
        if (line == "get policy all")
            return {line + "\r\n" + CrLf(config) + prompt};
        return {line + "\r\n" + prompt};
    };
}

TEST(NetscreenSession, TelnetTypesTheLoginThenWaitsForEveryPrompt)
{
    auto record = Device(kNetscreenTelnet, "");
    TestHost host;
    OnScriptedDevice<NetscreenSupport> driver(*record, host, false, [](int fd) {
        return std::make_unique<ScriptedDevice>(fd, MiniScreenOs(true, Policies({3})));
    });
    auto inbound = WebList();
    ASSERT_TRUE(driver.Deploy(inbound.get(), nullptr)) << record->LogText();
    // There is one scripted device per session: the read, the change session and the save.
    ASSERT_EQ(driver.devices.size(), 3u);
    driver.devices[1]->Wait();
    const Lines lines = driver.devices[1]->Lines();
    // Over telnet the user name and password are typed after the login and password prompts.
    EXPECT_EQ(lines, (Lines{"telnet", "192.0.2.1", "admin", "secret", "set console page 0", "unset policy id 3",
                            "unset service " + Pad("ovex_0001", 25), "unset address Untrust ovex_0001",
                            "set service ovex_0001 protocol 6 src-port 0-65535 dst-port 80-80",
                            "set address untrust ovex_0001 192.168.1.0/24",
                            "set policy from untrust to trust ovex_0001 any ovex_0001 permit count", "exit", "n"}));
    driver.devices[2]->Wait();
    // Every device gets a new MiniScreenOs from the factory with changed unset, and "save" alone
    // is not a change, so leaving asks nothing.
    EXPECT_EQ(driver.devices[2]->Lines(), (Lines{"telnet", "192.0.2.1", "admin", "secret", "save", "exit"}));
    // Each command went after a prompt; the answer only after the question.
    const auto events = driver.devices[1]->Events();
    // The loop starts at the first command after the login and stops before exit and "n".
    // EventIndex finds a sent line ("< ") in the event list, and the event right before it must be
    // device output that holds the prompt.
    for (size_t i = 4; i + 2 < lines.size(); ++i) {
        const int sent = EventIndex(events, "< " + lines[i]);
        ASSERT_GT(sent, 0);
        EXPECT_TRUE(Contains(events[static_cast<size_t>(sent) - 1], "ns5gt-> ")) << lines[i];
    }
    // The "n" must follow the event that printed the save question.
    EXPECT_EQ(events[static_cast<size_t>(EventIndex(events, "< n")) - 1], "> exit\r\nConfiguration modified, save? [y]/n ");
}

TEST(NetscreenSession, SshReadsTheConfiguration)
{
    auto record = Device(kNetscreenSsh, "");
    TestHost host;
    OnScriptedDevice<NetscreenSupport> driver(*record, host, true, [](int fd) {
        return std::make_unique<ScriptedDevice>(fd, MiniScreenOs(false, Policies({3})));
    });
    auto config = driver.RetrieveConfiguration();
    ASSERT_TRUE(config) << record->LogText();
    // The returned configuration is the three tables with LF line ends, without the prompts or
    // echoes.
    EXPECT_EQ(*config, Services({"ovex_0001"}) + Addresses({{"Untrust", {"ovex_0001"}}}) + Policies({3}));
    driver.devices[0]->Wait();
    EXPECT_EQ(driver.devices[0]->Lines(), (Lines{"ssh", "192.0.2.1", "admin", "secret", "set console page 0",
                                                 "get service user", "get address", "get policy all", "exit",
                                                 "n"}));  // this firewall counts "set console" as a change
}

// Someone's unsaved changes on the device: reading it answers the save question with no.
TEST(NetscreenSession, ReadingADeviceWithUnsavedChangesDoesNotSaveThem)
{
    auto record = Device(kNetscreenSsh, "");
    TestHost host;
    OnScriptedDevice<NetscreenSupport> driver(*record, host, true, [](int fd) {
        Behaviour screenos = MiniScreenOs(false, Policies({3}));
        // These calls use indices 0 to 3 for the SSH parameters and then send a set line at index
        // 4. That leaves changed set in the shared State, so the device starts out holding unsaved
        // changes.
        screenos("", 0);
        screenos("", 1);
        screenos("", 2);
        screenos("", 3);
        screenos("set interface x", 4);  // changed before this session
        return std::make_unique<ScriptedDevice>(fd, screenos);
    });
    ASSERT_TRUE(driver.RetrieveConfiguration()) << record->LogText();
    driver.devices[0]->Wait();
    const Lines lines = driver.devices[0]->Lines();
    ASSERT_GE(lines.size(), 2u);
    // The read still ends with exit followed by "n", so those changes are not saved.
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"exit", "n"}));
    EXPECT_TRUE(DriverErrors(*record).empty()) << record->LogText();
}

TEST(NetscreenSession, SilentHangingUpAndGarbageFirewallsFailWithALoggedError)
{
    std::string garbage;
    // The 2000 bytes come from a fixed formula, so every run sends the same ones.
    for (int i = 0; i < 2000; ++i)
        garbage += static_cast<char>((i * 97 + 3) % 256);
    struct Case {
        const char* name;
        // "hangs up at the first command" prompts after the telnet password at index 3 and closes
        // on "set console page 0", the first line of the read.
        Behaviour behaviour;
    } cases[] = {
        {"silent", [](const std::string&, size_t) { return Reply{}; }},
        {"hangs up at once", [](const std::string&, size_t index) { return Reply{"", index == 1}; }},
        {"garbage", [&](const std::string&, size_t) { return Reply{garbage}; }},
        {"hangs up at the first command",
         [](const std::string& line, size_t index) { return Reply{index == 3 ? "ns-> " : "", line == "set console page 0"}; }},
    };
    for (const Case& c : cases) {
        auto record = Device(kNetscreenTelnet, "");
        TestHost host;
        Behaviour behaviour = c.behaviour;
        OnScriptedDevice<NetscreenSupport> driver(*record, host, false, [behaviour](int fd) {
            return std::make_unique<ScriptedDevice>(fd, behaviour);
        });
        const auto start = std::chrono::steady_clock::now();
        auto inbound = WebList();
        EXPECT_FALSE(driver.Deploy(inbound.get(), nullptr)) << c.name;
        // Each failure must come within five seconds, so the driver cannot be waiting on a silent
        // device without limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.name;
        // Only the reading session is opened, since the failed read stops the deployment.
        EXPECT_EQ(driver.devices.size(), 1u) << c.name;
        EXPECT_EQ(DriverErrors(*record),
                  (Lines{"Unable to read the configuration of this device", "Unable to deploy to this device"}))
            << c.name;
    }
}

}  // namespace
