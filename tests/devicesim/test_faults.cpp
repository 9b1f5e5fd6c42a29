// What tests ask of the simulator beyond a device's normal dialog: commands refused or left
// unanswered on request, and the places where it must be no kinder than a device (a PIX's
// "established", ScreenOS's "unset policy id N", a JUNOS filter reference checked at commit).

#include <gtest/gtest.h>

#include "harness.h"

namespace devicesim::test {
namespace {

// A terminal logged in over ssh (IOS, PIX and ScreenOS then start at their prompt).
struct Case {
    const char* name;
    Kind kind;
    std::vector<std::string> setup;  // typed first
    std::string line;                // the line refused or left unanswered
    std::string refusal;             // what the refusal prints after the echo
};

// Every kind gets the same refuse list; the answer to the refused line must be exactly its echo,
// then the kind's error and prompt, and the state must not change.
TEST(Faults, RefusedLinesGetTheKindsErrorAndChangeNothing) {
    // The JUNOS echo has a space before its line feed, so its refusal starts with " \n".
    const Case cases[] = {
        {"ios", Kind::Ios, {"enable", "topsecret"}, "write mem",
         "\n       ^\n% Invalid input detected at '^' marker.\n\nRouter#"},
        {"pix", Kind::Pix, {"enable", "topsecret", "configure terminal"}, "write mem",
         "\nERROR: write mem failed\npixfirewall(config)# "},
        {"junos", Kind::Junos, {"configure", "set system host-name core1"}, "commit",
         " \nerror: configuration check-out failed\n\n[edit]\nroot@m7i# "},
        {"screenos", Kind::ScreenOs, {}, "save", "\nFailed to save configuration\nns5gt-> "},
    };
    for (const Case& c : cases) {
        DeviceOptions options = Options(c.kind);
        options.refuse = {"write mem", "commit", "save"};
        auto device = MakeDevice(options);
        ASSERT_TRUE(device) << c.name;
        const std::string before = device->StateText();
        Terminal t(*device, Transport::Ssh);
        for (const std::string& line : c.setup)
            t.Type(line);
        // Read after the setup lines, so changes they make, such as the JUNOS host name, are not
        // counted against the refused line.
        const std::string stateBefore = device->StateText();
        EXPECT_EQ(t.Type(c.line), c.line + c.refusal) << c.name;
        EXPECT_EQ(device->StateText(), stateBefore) << c.name;
        EXPECT_FALSE(t.Closed()) << c.name;
    }
}

// With show set to hang, a line starting with that word gets its echo and nothing more; later
// lines, exit and quit included, get no answer and do not close the session.
TEST(Faults, AHungSessionAnswersNothingMore) {
    for (Kind kind : {Kind::Ios, Kind::Pix, Kind::Junos, Kind::ScreenOs}) {
        DeviceOptions options = Options(kind);
        options.hang = {"show"};
        auto device = MakeDevice(options);
        ASSERT_TRUE(device);
        Terminal t(*device, Transport::Ssh);
        // The echo of what was typed, then silence, whatever follows.
        EXPECT_EQ(t.Type("show version"), kind == Kind::Junos ? "show version \n" : "show version\n");
        EXPECT_EQ(t.Type("exit"), "");
        EXPECT_EQ(t.Type("quit"), "");
        EXPECT_FALSE(t.Closed());
        // Other sessions go on.
        Terminal other(*device, Transport::Ssh);
        EXPECT_FALSE(other.Type("exit").empty());
    }
}

// Surrounding blanks are ignored and the phrase must match the leading whole words: "write memory"
// does not match "write mem", while "write mem now" does.
TEST(Faults, OnlyWholeWordsMatch) {
    DeviceOptions options = Options(Kind::Ios);
    options.refuse = {"write mem"};
    auto device = MakeDevice(options);
    EXPECT_EQ(device->FaultFor("  write mem  "), Fault::Refuse);
    EXPECT_EQ(device->FaultFor("write memory"), Fault::None);
    EXPECT_EQ(device->FaultFor("write mem now"), Fault::Refuse);
    EXPECT_EQ(device->FaultFor("show run"), Fault::None);
}

// "established tcp 0" is taken silently and appears in the running configuration, bare
// "established" gets the usage text, and the no form removes it again.
TEST(Strictness, PixTakesEstablished) {
    auto device = MakeDevice(Options(Kind::Pix));
    Terminal t(*device, Transport::Ssh);
    for (const char* line : {"enable", "topsecret", "configure terminal", "no pager"})
        t.Type(line);
    EXPECT_EQ(t.Type("established tcp 0"), "established tcp 0\npixfirewall(config)# ");
    EXPECT_NE(t.Type("show running-config").find("\nestablished tcp 0\n"), std::string::npos) << t.Last();
    EXPECT_EQ(t.Type("established"), "established\nUsage: [no] established <protocol> <dport> [<sport>] [permitto "
                                     "<protocol> [<port>[-<port>]]]\npixfirewall(config)# ");
    t.Type("no established tcp 0");
    EXPECT_EQ(t.Type("show running-config").find("established tcp"), std::string::npos) << t.Last();
}

// The six-wide ID column puts "7" after five spaces; "unset policy 7" without id is refused and
// leaves the policy, while "unset policy id 7" removes it and answers only the prompt.
TEST(Strictness, ScreenOsUnsetsAPolicyById) {
    auto device = MakeDevice(Options(Kind::ScreenOs));
    Terminal t(*device, Transport::Ssh);
    t.Type("set policy id 7 from \"Trust\" to \"Untrust\" \"Any\" \"Any\" \"ANY\" permit");
    ASSERT_NE(t.Type("get policy all").find("     7 Trust"), std::string::npos) << t.Last();
    EXPECT_NE(t.Type("unset policy 7").find("-----unknown keyword"), std::string::npos) << t.Last();
    EXPECT_NE(t.Type("get policy all").find("     7 Trust"), std::string::npos) << t.Last();
    EXPECT_EQ(t.Type("unset policy id 7"), "unset policy id 7\nns5gt-> ");
    EXPECT_EQ(t.Type("get policy all").find("     7 Trust"), std::string::npos) << t.Last();
}

// The set line naming in_ge-0/0/0 is accepted, but commit reports the undefined filter and the
// check-out failure, and no "commit complete" appears.
TEST(Strictness, JunosRefusesAReferenceToAnUndefinedFilterAtCommit) {
    auto device = MakeDevice(Options(Kind::Junos));
    Terminal t(*device, Transport::Ssh);
    t.Type("configure");
    t.Type("set interfaces ge-0/0/0 unit 0 family inet filter input in_ge-0/0/0");
    const std::string answer = t.Type("commit");
    EXPECT_NE(answer.find("Referenced filter 'in_ge-0/0/0' is not defined"), std::string::npos) << answer;
    EXPECT_NE(answer.find("error: configuration check-out failed"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("commit complete"), std::string::npos) << answer;
}

}  // namespace
}  // namespace devicesim::test
