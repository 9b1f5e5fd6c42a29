// The PIX driver: list names worked out from the configuration, the two deployment phases and
// "write mem", the readers of the device's answers, and the session script against a scripted
// device (including devices that stay silent, hang up or print garbage).

#include <gtest/gtest.h>

#include <random>

#include "common/entries.h"
#include "devices/deploypreview.h"
#include "devices/pixsupport.h"
#include "support/cptext.h"
#include "driverfixture.h"

namespace {

using namespace driverfixture;
using testing_entries::Make;
using testing_entries::Spec;

// Checks the PIX driver. AnalyseListNames reads the configuration to find the access list bound to
// the interface (the current name) and a free number for a temporary list. A deployment reads the
// configuration, builds the rules under the temporary name and binds that list to every listed
// interface, reads again, rebuilds the current list, binds it back and drops the temporary one,
// and then sends "write mem". ReadConfiguration and ReadAccessLists cut the text out of
// transcripts. CannedSessions checks the commands of each session, while MiniPix and FussyPix play
// a device line by line, through login, enable and the misbehaving cases.
constexpr uint32_t kPixTelnet = 3;
constexpr uint32_t kPixSsh = 4;

// The running configuration as the device prints it, around the given lines.
std::string ConfigTranscript(const std::string& body, const std::string& prompt = "R1(config)# ")
{
    // The body's LF lines become CR LF lines between the ": Saved"/":" header and the
    // Cryptochecksum and ": end" lines, and the two quits follow. When the last line has no LF,
    // find gives npos and substr takes the rest, so "a\nb" becomes "a\r\nb\r\n".
    std::string t = prompt + "show running-config\r\n: Saved\r\n:\r\nPIX Version 6.3(5)\r\nhostname R1\r\n";
    for (size_t at = 0; at < body.size();) {
        size_t lf = body.find('\n', at);
        t += body.substr(at, lf - at) + "\r\n";
        at = lf == std::string::npos ? body.size() : lf + 1;
    }
    return t + "Cryptochecksum:0123456789abcdef0123456789abcdef\r\n: end\r\n" + prompt + "quit\r\nR1# quit\r\n\r\nLogoff\r\n";
}

// A "write mem" echo followed by the build lines. In the failure case below, an answer that holds
// only the echo counts as not confirmed.
const char* kWriteMemAnswer = "R1(config)# write mem\r\nBuilding configuration...\r\nCryptochecksum: 1 2 3 4\r\n[OK]\r\n";

std::unique_ptr<ACLList> InboundList()
{
    auto list = std::make_unique<ACLList>();
    Spec web;
    web.protocol = kProtoTCP;
    web.target = "10.1.1.0/24";
    web.tp1 = web.tp2 = 80;
    list->Append(Make(web));
    list->Append(Make(Spec{}));
    return list;
}

// A device answering the retrievals from `config` and confirming "write mem".
CannedSessions<PixSupport>::Answer Answers(const std::string& config)
{
    // Whole command lists are matched, so only a session of exactly that one command gets the
    // configuration or the write confirmation. The phase sessions get a bare configuration prompt.
    return [config](const std::vector<std::string>& commands) -> std::optional<std::string> {
        if (commands == std::vector<std::string>{"show running-config"})
            return ConfigTranscript(config);
        if (commands == std::vector<std::string>{"write mem"})
            return std::string(kWriteMemAnswer);
        return std::string("R1(config)# \r\n");
    };
}

TEST(PixNames, CurrentAndTemporaryNamesComeFromTheConfiguration)
{
    // Each case gives a configuration and an interface with the expected current and temporary
    // names. With nothing bound, the current name also needs a fresh number: 101 and 102 are used
    // in the second case, so it takes 103 and the temporary list gets 104. An indented access-list
    // still marks its number as used, but an indented access-group binds nothing.
    struct Case {
        const char* config;
        const char* interface;
        const char* current;
        const char* temporary;
    } cases[] = {
        // The list bound to the interface keeps its name; the temporary one is the first free number.
        {"access-list outside_in permit ip any any\naccess-group outside_in in interface outside\n", "outside",
         "outside_in", "101"},
        // Nothing bound: two fresh numbers, skipping every list the configuration defines.
        {"access-list 101 permit ip any any\naccess-list 102 deny ip any any\n", "outside", "103", "104"},
        // Bound to another interface only.
        {"access-group inside_in in interface inside\n", "outside", "101", "102"},
        // Interface names compare exactly.
        {"access-group outside_in in interface Outside\n", "outside", "101", "102"},
        // The binding is a line of its own, at its start.
        {"  access-group outside_in in interface outside\n", "outside", "101", "102"},
        // Used names are read from trimmed lines; 1..99 follow 199.
        {"  access-list 101 permit ip any any\naccess-group 7 in interface outside\n", "outside", "7", "102"},
        // The first binding for the interface wins.
        {"access-group first in interface outside\naccess-group second in interface outside\n", "outside", "first",
         "101"},
        {"", "outside", "101", "102"},
    };
    // The record and host are shared, and each case gets a fresh driver so no names carry over.
    OvexRouter record;
    TestHost host;
    for (const Case& c : cases) {
        PixSupport driver(record, host, false);
        driver.AnalyseListNames(c.config, c.interface);
        // The names are optional, and every case here must produce both.
        ASSERT_TRUE(driver.CurrentName() && driver.TemporaryName()) << c.config;
        EXPECT_EQ(*driver.CurrentName(), c.current) << c.config;
        EXPECT_EQ(*driver.TemporaryName(), c.temporary) << c.config;
        EXPECT_FALSE(driver.NumbersExhausted());
    }
}

TEST(PixNames, AllNumbersTakenIsNoticed)
{
    std::string config;
    for (int n = 1; n <= 199; ++n)
        config += "access-list " + std::to_string(n) + " permit ip any any\n";
    OvexRouter record;
    TestHost host;
    PixSupport driver(record, host, false);
    driver.AnalyseListNames(config, "outside");
    // All of 1..199 are defined and the interface has nothing bound, so no name can be given.
    EXPECT_TRUE(driver.NumbersExhausted());

    // One free number is not enough when the interface has no list yet: both names need one.
    config += "access-group outside_in in interface outside\n";
    std::string oneFree = config;
    // The 16 characters "access-list 150 " are renamed so that 150 is the only free number. Since
    // outside_in is now bound, only the temporary list needs a number and gets 150.
    oneFree.replace(oneFree.find("access-list 150 "), 16, "access-list x150 ");
    driver.AnalyseListNames(oneFree, "outside");
    EXPECT_FALSE(driver.NumbersExhausted());
    EXPECT_EQ(*driver.TemporaryName(), "150");
}

TEST(PixDeploy, TwoPhasesThenWriteMem)
{
    // The interfaces come as a comma-separated text with spaces. Both are bound in each phase, in
    // the order given.
    auto record = Device(kPixTelnet, "outside, dmz");
    TestHost host;
    CannedSessions<PixSupport> driver(*record, host, false,
                                      Answers("access-list outside_in permit ip any any\n"
                                              "access-group outside_in in interface outside\n"));
    auto inbound = InboundList();
    ACLList emptyOutbound;  // filters nothing, as the PIX's missing outbound binding does
    ASSERT_TRUE(driver.Deploy(inbound.get(), &emptyOutbound)) << record->LogText();

    using Lines = std::vector<std::string>;
    const Lines config = {"show running-config"};
    ASSERT_EQ(driver.sessions.size(), 5u);
    EXPECT_EQ(driver.sessions[0], config);
    // Phase 1 clears any leftover list 101 before filling it and binds it to both interfaces, so
    // outside_in is no longer bound while phase 2 empties and refills it.
    EXPECT_EQ(driver.sessions[1], (Lines{"no access-list 101",
                                         "access-list 101 permit  tcp any  10.1.1.0 255.255.255.0 eq 80",
                                         "access-list 101 permit  ip any  any ",
                                         "access-group 101 in interface outside",
                                         "access-group 101 in interface dmz"}));
    EXPECT_EQ(driver.sessions[2], config);
    // Phase 2 rebuilds outside_in with the same rules, binds it back and only then removes
    // temporary list 101.
    EXPECT_EQ(driver.sessions[3], (Lines{"no access-list outside_in",
                                         "access-list outside_in permit  tcp any  10.1.1.0 255.255.255.0 eq 80",
                                         "access-list outside_in permit  ip any  any ",
                                         "access-group outside_in in interface outside",
                                         "access-group outside_in in interface dmz",
                                         "no access-list 101"}));
    // The save comes in a session of its own, after both phases.
    EXPECT_EQ(driver.sessions[4], (Lines{"write mem"}));
    EXPECT_TRUE(ErrorLines(*record).empty()) << record->LogText();
}

// With the names the driver picked in place of the placeholders, the preview is every session that
// changed the device.
TEST(PixDeploy, PreviewIsWhatEachSessionSendsOnceTheNamesAreKnown)
{
    auto record = Device(kPixTelnet, "outside, dmz");
    TestHost host;
    CannedSessions<PixSupport> driver(*record, host, false,
                                      Answers("access-list outside_in permit ip any any\n"
                                              "access-group outside_in in interface outside\n"));
    auto inbound = InboundList();
    ACLList emptyOutbound;
    ASSERT_TRUE(driver.Deploy(inbound.get(), &emptyOutbound)) << record->LogText();
    ASSERT_EQ(driver.sessions.size(), 5u);

    const DeployPreview preview = PreviewDeployment(*record, inbound.get(), &emptyOutbound);
    ASSERT_TRUE(preview.mError.empty()) << preview.mError;
    // Three sessions are previewed: the two phases and "write mem". The two reads are not part of
    // it.
    ASSERT_EQ(preview.mSessions.size(), 3u);
    auto filled = [&](std::vector<std::string> lines) {
        for (std::string& line : lines) {
            // The preview has placeholders where the names go. Filling them with the names the
            // driver chose must reproduce each phase word for word.
            line = cpReplace(line, kPreviewTempInboundList, *driver.TemporaryName());
            line = cpReplace(line, kPreviewInboundList, *driver.CurrentName());
        }
        return lines;
    };
    EXPECT_EQ(filled(preview.mSessions[0].mCommands), driver.sessions[1]);
    EXPECT_EQ(filled(preview.mSessions[1].mCommands), driver.sessions[3]);
    EXPECT_EQ(preview.mSessions[2].mCommands, driver.sessions[4]);

    // An outbound list with entries stops the deployment before anything is sent: the preview says
    // why and lists nothing.
    const DeployPreview refused = PreviewDeployment(*record, inbound.get(), inbound.get());
    // Passing an inbound list with entries as the outbound list makes the preview fail with a
    // reason and no sessions.
    EXPECT_TRUE(refused.mSessions.empty());
    EXPECT_NE(refused.mError.find("inbound only"), std::string::npos) << refused.mError;
}

TEST(PixDeploy, AnOutboundListWithEntriesFailsBeforeAnythingIsSent)
{
    auto record = Device(kPixSsh);
    TestHost host;
    CannedSessions<PixSupport> driver(*record, host, true, Answers(""));
    auto list = InboundList();
    // The outbound list is refused whether or not an inbound list is given. Each attempt logs two
    // errors and opens no session.
    for (const ACLList* inbound : {static_cast<const ACLList*>(nullptr), static_cast<const ACLList*>(list.get())}) {
        EXPECT_FALSE(driver.Deploy(inbound, list.get()));
        EXPECT_TRUE(driver.sessions.empty());
    }
    EXPECT_EQ(ErrorLines(*record),
              (std::vector<std::string>{
                  "A PIX binds access lists inbound only: the outbound list cannot be deployed to this device",
                  "Unable to deploy to this device",
                  "A PIX binds access lists inbound only: the outbound list cannot be deployed to this device",
                  "Unable to deploy to this device"}));
}

TEST(PixDeploy, FailuresStopTheDeploymentAndAreLogged)
{
    struct Case {
        const char* name;
        const char* interfaces;
        // The answer also receives the 0-based index of the session, counted in the loop below, so
        // a case can fail one chosen session.
        std::function<std::optional<std::string>(const std::vector<std::string>&, size_t session)> answer;
        size_t sessions;      // how many sessions ran before it gave up
        const char* error;    // an error line it logged
    };
    auto good = Answers("");
    std::string allTaken;
    for (int n = 1; n <= 199; ++n)
        allTaken += "access-list " + std::to_string(n) + " permit ip any any\n";
    // Traces: interfaces that are empty or only commas stop before any session. An unreachable
    // phase 1 (index 1) stops after 2 sessions, an empty second read (index 2) after 3, an
    // unconfirmed save (index 4) after 5, and all numbers taken after the first read.
    const Case cases[] = {
        {"no interfaces", "", [&](auto& c, size_t) { return good(c); }, 0,
         "No router interfaces listed for this device"},
        {"only commas", " , ,", [&](auto& c, size_t) { return good(c); }, 0,
         "No router interfaces listed for this device"},
        {"configuration unreadable", "outside",
         [](auto&, size_t) { return std::optional<std::string>("R1# show running-config\r\n% garbage\r\n"); }, 1,
         "Unable to read the configuration of this device"},
        {"unreachable in phase 1", "outside",
         [&](auto& c, size_t s) { return s == 1 ? std::nullopt : good(c); }, 2, "Unable to deploy to this device"},
        {"configuration gone in phase 2", "outside",
         [&](auto& c, size_t s) { return s == 2 ? std::optional<std::string>("") : good(c); }, 3,
         "Unable to deploy to this device"},
        {"write mem not confirmed", "outside",
         [&](auto& c, size_t s) { return s == 4 ? std::optional<std::string>("R1# write mem\r\n") : good(c); }, 5,
         "The device did not confirm saving its configuration"},
        {"no list number free", "outside",
         [&](auto&, size_t) { return std::optional<std::string>(ConfigTranscript(allTaken)); }, 1,
         "No free access-list number is left on this device"},
    };
    for (const Case& c : cases) {
        auto record = Device(kPixTelnet, c.interfaces);
        TestHost host;
        size_t count = 0;
        CannedSessions<PixSupport> driver(*record, host, false,
                                          [&](const std::vector<std::string>& commands) { return c.answer(commands, count++); });
        auto inbound = InboundList();
        EXPECT_FALSE(driver.Deploy(inbound.get(), nullptr)) << c.name;
        EXPECT_EQ(driver.sessions.size(), c.sessions) << c.name;
        const auto errors = ErrorLines(*record);
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end()) << c.name << "\n" << record->LogText();
        // When no session ran, the general deployment error is not required to be last.
        if (c.sessions > 0) {
            EXPECT_EQ(errors.back(), "Unable to deploy to this device") << c.name;
        }
    }
}

TEST(PixReaders, RunningConfigurationOfARealPix)
{
    const std::string corpus = ReadCorpus("outputs/pix501-6.1-show-running-config.txt");
    ASSERT_FALSE(corpus.empty());
    // The LF and CR LF forms must read the same.
    for (const std::string& transcript : {corpus, CrLf(corpus)}) {
        auto config = PixSupport::ReadConfiguration(transcript);
        ASSERT_TRUE(config);
        // The result starts after the ": Saved" and ":" lines and ends with the Cryptochecksum
        // line, leaving out ": end".
        EXPECT_EQ(config->rfind("PIX Version 6.1(1)\n", 0), 0u);
        EXPECT_TRUE(Contains(*config, "access-group 101 in interface inside\n"));
        EXPECT_TRUE(EndsWith(*config, "terminal width 81\nCryptochecksum:2ab0e943d112e3066d830e29a140d8a9\n"));
    }
    // The names come out of a real configuration too.
    OvexRouter record;
    TestHost host;
    PixSupport driver(record, host, false);
    // The real device binds list 101 to inside, so that is the current name and 102 the temporary
    // one.
    driver.AnalyseListNames(*PixSupport::ReadConfiguration(corpus), "inside");
    EXPECT_EQ(*driver.CurrentName(), "101");
    EXPECT_EQ(*driver.TemporaryName(), "102");

    // Each broken text fails: empty text, no ": end", ": end" without the header, ": end" before
    // ": Saved", and ": Saved" without its ":" line.
    for (const char* broken : {"", ": Saved\n:\nPIX Version 6.3\n", "PIX Version 6.3\n: end\n",
                               ": end\n: Saved\n:\nx\n", ": Saved\n: end\n"}) {
        EXPECT_FALSE(PixSupport::ReadConfiguration(broken)) << broken;
    }
    // Unlike the access lists below, an empty body line is kept, and the result is "\n" rather
    // than a failure.
    EXPECT_EQ(PixSupport::ReadConfiguration(": Saved\n:\n\n: end\n"), std::optional<std::string>("\n"));
}

TEST(PixReaders, AccessListListing)
{
    const std::string corpus = ReadCorpus("outputs/pix501-6.1-show-access-list.txt");
    // The body is everything before the first "pix-501#" prompt: three lines.
    const std::string body = corpus.substr(0, corpus.find("pix-501#"));
    ASSERT_EQ(std::count(body.begin(), body.end(), '\n'), 3);
    const std::string transcript = "pix-501(config)# show access-list\r\n" + CrLf(body) +
                                   "pix-501(config)# quit\r\npix-501# quit\r\n\r\nLogoff\r\n";
    auto lists = PixSupport::ReadAccessLists(transcript);
    ASSERT_TRUE(lists);
    // The result has LF line ends, with the CRs from CrLf removed.
    EXPECT_EQ(*lists, body.substr(0, body.size() - 1));  // without the last line feed

    // Each broken text fails: the echo has no prompt, the echo is missing, nothing comes between
    // the echo and quit, or quit comes before the echo.
    for (const char* broken : {"show access-list\nx\n", "x\nR1# quit\n", "R1# show access-list\nR1# quit\n",
                               "R1# quit\nR1# show access-list\n"}) {
        EXPECT_FALSE(PixSupport::ReadAccessLists(broken)) << broken;
    }
}

// ---- The session script against a scripted PIX ----

// A small PIX: asks for the password over telnet, then plays the exec and configuration modes.
Behaviour MiniPix(bool telnet, std::string config)
{
    // params counts the session-parameter lines as in MiniScreenOs. quits counts "quit" lines, and
    // the second one hangs up. enablePending marks that the next line is the enable password,
    // which this device accepts whatever it is.
    struct State {
        size_t params;
        int quits = 0;
        bool enablePending = false;
    };
    auto state = std::make_shared<State>(State{telnet ? size_t(2) : size_t(4)});
    return [state, config](const std::string& line, size_t index) -> Reply {
        State& s = *state;
        if (index + 1 < s.params)
            return {};
        if (index + 1 == s.params)
            return {s.params == 2 ? "\r\n\r\nUser Access Verification\r\n\r\nPassword: " : "Type help or '?'.\r\nR1> "};
        if (s.params == 2 && index == 2)
            return {line == "secret" ? "\r\nType help or '?'.\r\nR1> " : "\r\nPassword: "};
        if (line == "enable") {
            s.enablePending = true;
            return {"enable\r\nPassword: "};
        }
        if (s.enablePending) {
            s.enablePending = false;
            return {"\r\nR1# "};
        }
        if (line == "show running-config")
            return {line + "\r\n: Saved\r\n:\r\n" + config + ": end\r\nR1(config)# "};
        if (line == "show access-list")
            return {line + "\r\naccess-list outside_in; 1 elements\r\naccess-list outside_in line 1 permit ip any any (hitcnt=7)\r\nR1(config)# "};
        if (line == "quit")
            return ++s.quits == 2 ? Reply{"quit\r\n\r\nLogoff\r\n\r\n", true} : Reply{"quit\r\nR1# "};
        return {line + "\r\nR1(config)# "};
    };
}

TEST(PixSession, TelnetWaitsForThePasswordPromptThenTypesTheScript)
{
    auto record = Device(kPixTelnet);
    TestHost host;
    OnScriptedDevice<PixSupport> driver(*record, host, false, [](int fd) {
        return std::make_unique<ScriptedDevice>(fd, MiniPix(true, "hostname R1\r\naccess-group a in interface outside\r\n"));
    });
    auto config = driver.RetrieveConfiguration();
    ASSERT_TRUE(config) << record->LogText();
    // The device's CR LF lines come back as LF.
    EXPECT_EQ(*config, "hostname R1\naccess-group a in interface outside\n");
    ASSERT_EQ(driver.devices.size(), 1u);
    driver.devices[0]->Wait();
    // Over telnet only the host goes as a parameter. The password, enable and its password are
    // typed, then the driver enters configuration mode, turns off paging and line width, sends the
    // one command and quits twice.
    EXPECT_EQ(driver.devices[0]->Lines(),
              (std::vector<std::string>{"telnet", "192.0.2.1", "secret", "enable", "enable-pw", "configure terminal",
                                        "no pager", "terminal width 0", "show running-config", "quit", "quit"}));
    // The password went only after the prompt asked for it.
    const auto events = driver.devices[0]->Events();
    // EventIndex orders the events: the password must come after the prompt that asked for it.
    EXPECT_LT(EventIndex(events, "> \r\n\r\nUser Access Verification\r\n\r\nPassword: "), EventIndex(events, "< secret"));
    EXPECT_TRUE(ErrorLines(*record).empty()) << record->LogText();  // the link's self-test passed too

    // Reading the access lists opens a session of its own. The answer loses its line ends and any
    // final LF.
    auto lists = driver.RetrieveAccessLists();
    ASSERT_TRUE(lists) << record->LogText();
    EXPECT_EQ(*lists, "access-list outside_in; 1 elements\naccess-list outside_in line 1 permit ip any any (hitcnt=7)");
}

TEST(PixSession, SshSendsTheCredentialsAsSessionParameters)
{
    auto record = Device(kPixSsh);
    record->SetOverrideLogin(false);  // the operator's credentials then
    TestHost host;
    OnScriptedDevice<PixSupport> driver(*record, host, true,
                                        [](int fd) { return std::make_unique<ScriptedDevice>(fd, MiniPix(false, "")); });
    ASSERT_TRUE(driver.RetrieveAccessLists());
    driver.devices[0]->Wait();
    // Over SSH the user and password go as parameters, so no password prompt is waited for. The
    // enable password is still typed.
    EXPECT_EQ(driver.devices[0]->Lines(),
              (std::vector<std::string>{"ssh", "192.0.2.1", "operator", "op-pw", "enable", "op-en", "configure terminal",
                                        "no pager", "terminal width 0", "show access-list", "quit", "quit"}));
}

TEST(PixSession, DeploymentAgainstTheScriptedDevice)
{
    auto record = Device(kPixTelnet);
    TestHost host;
    OnScriptedDevice<PixSupport> driver(*record, host, false, [](int fd) {
        Behaviour pix = MiniPix(true, "hostname R1\r\n");
        // MiniPix echoes "write mem" with a bare prompt, which would not confirm the save. This
        // wrapper adds the build answer.
        return std::make_unique<ScriptedDevice>(fd, [pix](const std::string& line, size_t index) {
            if (line == "write mem")
                return Reply{"write mem\r\nBuilding configuration...\r\n[OK]\r\nR1(config)# "};
            return pix(line, index);
        });
    });
    auto inbound = InboundList();
    ASSERT_TRUE(driver.Deploy(inbound.get(), nullptr)) << record->LogText();
    // One device per session: read, phase 1, read, phase 2 and write mem.
    ASSERT_EQ(driver.devices.size(), 5u);
    driver.devices[3]->Wait();
    const auto phase2 = driver.devices[3]->Lines();
    EXPECT_NE(std::find(phase2.begin(), phase2.end(), "access-group 101 in interface outside"), phase2.end());
    // The configuration binds no list, so the current name is 101 and the temporary one 102. The
    // last two lines of phase 2 are the quits, so the one before them must remove 102.
    EXPECT_EQ(phase2[phase2.size() - 3], "no access-list 102");
}

// A scripted PIX that refuses what `refuses` picks (as a PIX does an unknown configuration
// command), hangs up after echoing a line that `cuts` picks, and checks the enable password.
Behaviour FussyPix(std::function<bool(const std::string&)> refuses, std::function<bool(const std::string&)> cuts,
                   std::string enable = "enable-pw")
{
    // afterEnable is 0 outside the enable password. It is set to 1 by "enable" and increases with
    // each wrong try: tries 1 and 2 ask again, and the third (value 4) denies access and returns
    // to the exec prompt.
    Behaviour pix = MiniPix(true, "hostname R1\r\n");
    auto afterEnable = std::make_shared<int>(0);
    return [=](const std::string& line, size_t index) -> Reply {
        if (*afterEnable > 0) {
            // The next three lines are password tries.
            if (line == enable) {
                *afterEnable = 0;
                return {"\r\nR1# "};
            }
            return ++*afterEnable > 3 ? (*afterEnable = 0, Reply{"\r\nAccess denied.\r\nR1> "})
                                      : Reply{"\r\nInvalid password\r\nPassword: "};
        }
        // Index 2 is the telnet login password, so only an "enable" typed after the login starts
        // the password step.
        if (line == "enable" && index > 2) {
            *afterEnable = 1;
            return {"enable\r\nPassword: "};
        }
        // Refusals are checked before "write mem" and the cuts, so a refused line is echoed with
        // the error text and a configuration prompt, and the session goes on.
        if (refuses(line))
            return {line + "\r\nType help or '?' for a list of available commands.\r\nR1(config)# "};
        if (line == "write mem")
            return {"write mem\r\nBuilding configuration...\r\n[OK]\r\nR1(config)# "};
        if (cuts(line))
            return {line + "\r\n", true};
        return pix(line, index);
    };
}

TEST(PixSession, RefusedLinesCutSessionsAndAWrongEnablePasswordFailTheDeployment)
{
    auto never = [](const std::string&) { return false; };
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> refuses, cuts;
        std::string enable;
        size_t sessions;
        std::string error;
    } cases[] = {
        {"refused rule", [](const std::string& l) { return l.rfind("established", 0) == 0; }, never, "enable-pw", 2,
         "The device refused \"established tcp 0\": Type help or '?' for a list of available commands."},
        {"refused binding", [](const std::string& l) { return l.rfind("access-group 102", 0) == 0; }, never,
         "enable-pw", 2,
         "The device refused \"access-group 102 in interface outside\": Type help or '?' for a list of available "
         "commands."},
        // Cut right after the old list was emptied: "write mem" would save the half-built list.
        {"phase 2 cut", never, [](const std::string& l) { return l == "no access-list 101"; }, "enable-pw", 4,
         "The session ended before the device had answered every command (the last one answered: \"no access-list "
         "101\")"},
        {"wrong enable password", never, never, "other", 1, "The device refused the enable password"},
    };
    for (const Case& c : cases) {
        auto record = Device(kPixTelnet);
        TestHost host;
        // The factory keeps its own copy of the case so that every device it creates has the
        // functions and password.
        Case copy = c;
        OnScriptedDevice<PixSupport> driver(*record, host, false, [copy](int fd) {
            return std::make_unique<ScriptedDevice>(fd, FussyPix(copy.refuses, copy.cuts, copy.enable));
        });
        auto inbound = InboundList();
        Spec established;
        established.protocol = kProtoTCP;
        established.established = true;
        // An established entry is added as the third rule; it renders as the "established tcp 0"
        // line the first case refuses.
        inbound->Append(Make(established));
        EXPECT_FALSE(driver.Deploy(inbound.get(), nullptr)) << c.name;
        EXPECT_EQ(driver.devices.size(), c.sessions) << c.name;  // no "write mem" after a failed phase
        const auto errors = DriverErrors(*record);
        ASSERT_FALSE(errors.empty()) << c.name;
        EXPECT_EQ(errors.front(), c.error) << c.name << "\n" << record->LogText();
        EXPECT_EQ(errors.back(), "Unable to deploy to this device") << c.name;
    }
}

// Devices that misbehave end the operation with a logged failure in bounded time.
TEST(PixSession, SilentHangingUpAndGarbageDevicesFailWithALoggedError)
{
    // A fixed seed gives the same garbage on every run.
    std::mt19937 rng(7);
    std::string garbage;
    for (int i = 0; i < 3000; ++i)
        garbage += static_cast<char>(rng() % 256);
    // Passing the length keeps the embedded NUL in the string.
    garbage += std::string("\b\b\b$abc\b\0\r\n", 10);
    struct Case {
        const char* name;
        Behaviour behaviour;
    } cases[] = {
        {"silent", [](const std::string&, size_t) { return Reply{}; }},
        {"hangs up at once", [](const std::string&, size_t index) { return Reply{"", index == 1}; }},
        {"hangs up at the password",
         [](const std::string&, size_t index) {
             // The password prompt comes at the host line, and any later line hangs up, so the
             // typed password is never answered.
             return index == 1 ? Reply{"Password: "} : Reply{"", index >= 2};
         }},
        {"garbage", [&](const std::string&, size_t index) { return index == 1 ? Reply{garbage} : Reply{garbage.substr(0, 100)}; }},
        {"cut in the configuration",
         [](const std::string& line, size_t index) {
             if (index == 1) return Reply{"Password: "};
             if (index == 2) return Reply{"R1> "};
             // The configuration stops mid-line with no ": end" and the connection closes.
             if (line == "show running-config") return Reply{": Saved\r\n:\r\nPIX Version 6.3\r\nname", true};
             return Reply{};
         }},
    };
    for (const Case& c : cases) {
        auto record = Device(kPixTelnet);
        TestHost host;
        Behaviour behaviour = c.behaviour;
        OnScriptedDevice<PixSupport> driver(*record, host, false, [behaviour](int fd) {
            return std::make_unique<ScriptedDevice>(fd, behaviour);
        });
        const auto start = std::chrono::steady_clock::now();
        auto inbound = InboundList();
        // Three operations are tried on the same driver. Each must fail on its own and log its own
        // error.
        EXPECT_FALSE(driver.Deploy(inbound.get(), nullptr)) << c.name;
        EXPECT_FALSE(driver.RetrieveConfiguration()) << c.name;
        EXPECT_FALSE(driver.RetrieveAccessLists()) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.name;
        // Each operation opens exactly one session.
        EXPECT_EQ(driver.devices.size(), 3u) << c.name;  // nothing went past the first reading
        const auto errors = DriverErrors(*record);
        EXPECT_NE(std::find(errors.begin(), errors.end(), "Unable to deploy to this device"), errors.end()) << c.name;
        EXPECT_NE(std::find(errors.begin(), errors.end(), "Unable to read the access lists of this device"), errors.end())
            << c.name;
    }
}

TEST(PixSession, UnreachableHelperIsLogged)
{
    auto record = Device(kPixTelnet);
    TestHost host;
    // No session can be opened: the helper never listened.
    struct NoHelper : PixSupport {
        using PixSupport::PixSupport;
        // The override returns no session, which the driver must log as a failed connection rather
        // than go on.
        std::unique_ptr<Plink> OpenSession(PlinkLog&, const PlinkTarget&, bool) override { return nullptr; }
    } offline(*record, host, false);
    // No lists are needed: the driver fails at the connection, before it looks at the lists.
    EXPECT_FALSE(offline.Deploy(nullptr, nullptr));
    EXPECT_EQ(ErrorLines(*record), (std::vector<std::string>{"Unable to connect to router.", "Unable to deploy to this device"}));
}

}  // namespace
