// The exact-meaning commands as a user runs them: diff (status, text, HTML), trace, analyze --exact
// (text and --json), and the --verify self-checks of simplify, merge and import.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/runner.h"
#include "devices/lab.h"

namespace {

using Json = nlohmann::json;

class OvexctlExact : public testing::Test {
protected:
    clirun::Result Ovexctl(const std::vector<std::string>& args)
    {
        return clirun::Run(OVEX_OVEXCTL_PATH, args, mHome.Path(), {{"OVEX_HOME", mHome.Path()}});
    }
    // A list file from IOS access-list lines, through import.
    std::string List(const std::string& name, const std::vector<std::string>& rules)
    {
        // Writes name.cfg holding one extended list named T, with each rule indented by one space
        // as in a device configuration, then imports list T into name.acl. A failed import is only
        // reported through EXPECT, so the test goes on with a path that may not exist.
        std::ofstream config(mHome.File(name + ".cfg"));
        config << "ip access-list extended T\n";
        for (const std::string& r : rules) config << ' ' << r << '\n';
        // Closing flushes the configuration to disk before the child process reads it.
        config.close();
        const std::string path = mHome.File(name + ".acl");
        // Import runs with the temporary home as working directory, so both paths are absolute
        // files inside that one folder.
        const clirun::Result r = Ovexctl({"import", mHome.File(name + ".cfg"), "--list", "T", "-o", path});
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }
    // The line a packet is decided by, as trace prints it.
    std::string Decision(const std::string& list, const std::string& packet)
    {
        // The whole stdout of trace is returned, trailing newline included, because callers
        // compare it verbatim against the expected line.
        const clirun::Result r = Ovexctl({"trace", list, "--packet", packet});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // Each test gets its own temporary folder; it is both the working directory and OVEX_HOME of
    // every run, so files one command writes are found by the next and nothing is shared between
    // tests.
    lab::TempDir mHome;
};

TEST_F(OvexctlExact, DiffExitStatusTextAndReport)
{
    const std::string a = List("a", {"permit tcp any host 10.0.0.5 eq 80", "permit tcp any 10.0.0.0 0.0.0.255 eq 80"});
    // The same meaning, written otherwise.
    const std::string same = List("same", {"permit tcp any 10.0.0.0 0.0.0.255 eq 80", "deny ip any any"});
    const std::string other = List("other", {"deny tcp any host 10.0.0.5 eq 80", "permit tcp any 10.0.0.0 0.0.0.255 eq 80"});

    // Exit status 0 means every packet is treated alike, and the text is the only line printed.
    clirun::Result r = Ovexctl({"diff", a, same});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "The lists treat every packet the same way\n");

    const std::string report = mHome.File("report.htm");
    // Status 1 means the lists differ; -o also writes the HTML report checked below.
    r = Ovexctl({"diff", a, other, "-o", report});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("The lists differ in 1 region"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A Permit (line 1), B Deny (line 1)"), std::string::npos) << r.out;
    // The example really is treated differently: trace decides it by the named lines.
    const size_t at = r.out.find("example: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // Takes the text after "example: " up to the end of that line; 9 is the length of "example: ".
    const std::string example = r.out.substr(at + 9, r.out.find('\n', at) - at - 9);
    EXPECT_EQ(Decision(a, example), "1: Permit tcp Any to 10.0.0.5/32 port 80(http)\n");
    EXPECT_EQ(Decision(other, example), "1: Deny tcp Any to 10.0.0.5/32 port 80(http)\n");
    const std::string html = clirun::Slurp(report);
    EXPECT_NE(html.find("ACCESS LIST DIFFERENCE"), std::string::npos);
    std::string escaped = example;
    // The report writes '>' as the numeric entity, and the packet syntax puts '>' between source
    // and destination, so the example is escaped the same way before it is searched in the HTML.
    for (size_t gt; (gt = escaped.find('>')) != std::string::npos;) escaped.replace(gt, 1, "&#62;");
    EXPECT_NE(html.find(escaped), std::string::npos) << html;

    // Trouble is 2, never 0 or 1.
    std::ofstream(mHome.File("broken.acl")) << "not a list file";
    // A file that does not exist and a file with content that is not a list both give status 2 and
    // an error prefixed with the program name.
    for (const std::string& bad : {mHome.File("absent.acl"), mHome.File("broken.acl")}) {
        r = Ovexctl({"diff", a, bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("ovexctl: "), std::string::npos) << r.err;
    }
}

TEST_F(OvexctlExact, TraceNamesTheDecidingLineOrTheDefault)
{
    const std::string list = List("t", {"permit tcp any host 10.0.0.5 eq 443 established", "deny icmp any any 3 1",
                                        "permit udp any any eq 53"});
    const struct {
        const char* packet;
        const char* decision;
    } cases[] = {
        {"tcp 10.1.2.3:40000 > 10.0.0.5:443 [established]", "1: Permit tcp Any to 10.0.0.5/32 port 443(https) established\n"},
        {"tcp 10.1.2.3:40000 > 10.0.0.5:443", "default: Deny (no line matches)\n"},
        {"icmp 10.0.0.1 > 10.0.0.2 type 3 code 1", "2: Deny icmp Any to Any host-unreachable\n"},
        {"udp 10.0.0.1:5000 > 10.0.0.2:53", "3: Permit udp Any to Any port 53(dns)\n"},
        // An IPv4 list's "any" holds no IPv6 address.
        {"udp [2001:db8::1]:5000 > [2001:db8::2]:53", "default: Deny (no line matches)\n"},
    };
    // Trace output names the first matching line's number and its rendering, or the default action
    // when no line matches.
    for (const auto& c : cases) EXPECT_EQ(Decision(list, c.packet), c.decision) << c.packet;

    // A tcp packet without a source port, the protocol "ip", and an icmp type above 255 are all
    // rejected with status 2 and "bad packet" on stderr.
    for (const char* bad : {"tcp 10.0.0.1 > 10.0.0.2:80", "ip 1.1.1.1 > 2.2.2.2", "icmp 1.1.1.1 > 2.2.2.2 type 300"}) {
        const clirun::Result r = Ovexctl({"trace", list, "--packet", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("bad packet"), std::string::npos) << r.err;
    }
}

TEST_F(OvexctlExact, AnalyzeExactTextAndJsonAgree)
{
    const std::string list = List("x", {"permit tcp 10.0.0.0 0.0.0.127 any", "deny tcp 10.0.0.128 0.0.0.127 any",
                                        "permit tcp 10.0.0.0 0.0.0.255 any", "permit tcp host 10.0.0.1 any"});
    // Text findings come one per line as "N: kind: message", and only lines with a finding are
    // printed.
    clirun::Result r = Ovexctl({"analyze", "--exact", list});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3: conflict: lines 1, 2 together take all its packets; line 2 gives some of them another action\n"
                     "4: useless: line 1 takes all its packets\n");
    r = Ovexctl({"analyze", "--exact", list, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json json = Json::parse(r.out);
    EXPECT_EQ(json["file"], list);
    ASSERT_EQ(json["findings"].size(), 2u) << json;
    const Json& f = json["findings"][0];
    EXPECT_EQ(f["line"], 3);
    EXPECT_EQ(f["finding"], "conflict");
    EXPECT_EQ(f["message"], "lines 1, 2 together take all its packets; line 2 gives some of them another action");
    EXPECT_EQ(f["blockers"], Json::array({1, 2}));
    EXPECT_EQ(f["otherAction"], Json::array({2}));
    EXPECT_EQ(json["findings"][1]["finding"], "useless");
}

TEST_F(OvexctlExact, VerifyOfSimplifyMergeAndImport)
{
    const std::string list = List("v", {"permit tcp any host 10.0.0.5 eq 80", "permit tcp any 10.0.0.0 0.0.0.255 eq 80",
                                        "deny ip any any"});
    // simplify writes small.acl, which the merge below reuses as its second input.
    clirun::Result r = Ovexctl({"simplify", list, "-o", mHome.File("small.acl"), "--verify"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Verified"), std::string::npos) << r.err;
    // The merge check either proves the merged list or names a packet it really treats otherwise.
    r = Ovexctl({"merge", list, mHome.File("small.acl"), "-o", mHome.File("merged.acl"), "--verify"});
    // Both outcomes are accepted; on failure the printed example is traced in both lists, and
    // different trace output shows the reported difference is real.
    if (r.status == 0) {
        EXPECT_NE(r.err.find("Verified"), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("verification failed"), std::string::npos) << r.err;
        const size_t at = r.err.find("example: ");
        ASSERT_NE(at, std::string::npos) << r.err;
        // Same extraction as in the diff test, here from stderr, where the --verify messages go.
        const std::string example = r.err.substr(at + 9, r.err.find('\n', at) - at - 9);
        EXPECT_NE(Decision(list, example), Decision(mHome.File("merged.acl"), example)) << r.err;
    }

    // import: checked against the other reader and against its own rendering read back.
    const std::string config = std::string(OVEX_SOURCE_DIR) + "/samples/branch-router.cfg";
    // Relies on the sample configuration kept in the source tree; the success message must name
    // the source it was verified against.
    r = Ovexctl({"import", config, "--list", "OUTSIDE-OUT", "-o", mHome.File("out.acl"), "--verify"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Verified against"), std::string::npos) << r.err;
    // A set-style filter with one term of three statements; its success message must mention the
    // rendering read back.
    std::ofstream(mHome.File("junos.cfg")) << "set firewall family inet filter EDGE term a from protocol tcp\n"
                                              "set firewall family inet filter EDGE term a from destination-port 22\n"
                                              "set firewall family inet filter EDGE term a then accept\n";
    r = Ovexctl({"import", mHome.File("junos.cfg"), "--list", "EDGE", "-o", mHome.File("junos.acl"), "--verify"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("its own rendering read back"), std::string::npos) << r.err;
    // An approximated entry means something else on purpose: not verified.
    std::ofstream(mHome.File("lossy.cfg")) << "access-list 120 deny ip any any fragments\naccess-list 120 permit ip any any\n";
    // The fragments keyword is only accepted with --approximate; the result then differs from the
    // source, so --verify reports it as not verified and exits with 1.
    r = Ovexctl({"import", mHome.File("lossy.cfg"), "--list", "120", "--approximate", "-o", mHome.File("w.acl"), "--verify"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("not verified"), std::string::npos) << r.err;
}

TEST_F(OvexctlExact, MergeEndsAListWithoutAFinalRuleInTheImplicitDeny)
{
    // Two lists that permit a few services and rely on the list's end, as on the devices.
    const std::string a = List("ma", {"permit tcp any host 10.0.0.5 eq 80"});
    const std::string b = List("mb", {"permit tcp any host 10.0.0.5 eq 80", "permit udp any host 10.0.0.6 eq 53"});
    const std::string neither = "tcp 10.9.9.9:40000 > 10.0.0.7:22";
    const std::string both = "tcp 10.9.9.9:40000 > 10.0.0.5:80";
    const std::string onlyB = "udp 10.9.9.9:40000 > 10.0.0.6:53";
    // Extra merge options, and whether the neither and onlyB packets must pass; the both packet
    // must pass in every mode.
    struct Mode {
        std::vector<std::string> options;
        bool neitherPasses, onlyBPasses;
    };
    const Mode modes[] = {
        {{}, false, false},                                // restrictive: what both permit
        {{"--permissive"}, false, true},                   // what either permits
        {{"--specific", "--list-one"}, false, true},       // the specific rule over the list's end
        {{"--default-permit"}, true, true},                // the earlier behaviour
        {{"--default-permit", "--permissive"}, true, true},
    };
    for (const Mode& m : modes) {
        std::string name;
        // The options joined by spaces label each mode in failure messages through SCOPED_TRACE.
        for (const std::string& o : m.options) name += o + " ";
        SCOPED_TRACE(name);
        const std::string merged = mHome.File("merged.acl"), log = mHome.File("merge.log");
        // The same output paths are reused by every mode; removing the log first keeps a log from
        // an earlier mode from satisfying the checks.
        std::remove(log.c_str());
        std::vector<std::string> args = {"merge", a, b, "-o", merged, "--log", log, "--verify"};
        args.insert(args.end(), m.options.begin(), m.options.end());
        const clirun::Result r = Ovexctl(args);
        // Under the implicit deny the merged list gives every packet the action both agree on.
        const bool defaultPermit = m.neitherPasses;
        // Only under the implicit deny must verification succeed; with a default permit, status 1
        // is allowed too.
        if (!defaultPermit) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("Verified"), std::string::npos) << r.err;
        }
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
        // A packet passes when trace prints ": Permit "; the default line reads "default: Deny",
        // which counts as not passing.
        auto passes = [&](const std::string& packet) { return Decision(merged, packet).find(": Permit ") != std::string::npos; };
        EXPECT_TRUE(passes(both));
        EXPECT_EQ(passes(neither), m.neitherPasses) << Decision(merged, neither);
        EXPECT_EQ(passes(onlyB), m.onlyBPasses) << Decision(merged, onlyB);
        const std::string text = clirun::Slurp(log);
        // Neither input ends with an all-statement; the log must say so for list 1 and name which
        // final statement the merge added.
        EXPECT_NE(text.find("No deny/permit all statement found at end of list 1\n"), std::string::npos) << text;
        EXPECT_NE(text.find(defaultPermit ? "Adding permit all statement to end of list (default action)\n"
                                          : "Adding deny all statement to end of list (implicit deny)\n"),
                  std::string::npos)
            << text;
    }
}

TEST_F(OvexctlExact, LoggingIsPartOfWhatAListDoes)
{
    // The two lists differ only in their log keywords.
    const std::string logged = List("la", {"permit tcp any host 10.0.0.5 eq 80 log", "deny ip any any log"});
    const std::string plain = List("lb", {"permit tcp any host 10.0.0.5 eq 80", "deny ip any any"});

    // diff names a change of logging with an example, unless told to ignore it.
    clirun::Result r = Ovexctl({"diff", logged, plain});
    EXPECT_EQ(r.status, 1) << r.err;
    // diff counts logging as part of the action, so each line pair is reported with its own
    // example.
    EXPECT_NE(r.out.find("A Permit with log (line 1), B Permit (line 1); example: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A Deny with log (line 2), B Deny (line 2); example: "), std::string::npos) << r.out;
    r = Ovexctl({"diff", logged, plain, "--ignore-log"});
    // With --ignore-log the two lists are equal and the status is 0.
    EXPECT_EQ(r.status, 0) << r.out;

    // Simplify keeps the final deny that logs (the list's end would deny alike, but not log).
    const std::string small = mHome.File("small.acl");
    r = Ovexctl({"simplify", logged, "-o", small, "--verify"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Verified"), std::string::npos) << r.err;
    // A diff without --ignore-log shows the simplified list keeps every log flag too.
    EXPECT_EQ(Ovexctl({"diff", logged, small}).status, 0);
    const std::string end = Decision(small, "udp 10.9.9.9:1 > 10.0.0.7:2");
    EXPECT_NE(end.find(": Deny "), std::string::npos) << end;
    EXPECT_NE(end.find(" log\n"), std::string::npos) << end;

    // The merge logs what either list logs, and its check holds it to that.
    const std::string merged = mHome.File("merged.acl");
    r = Ovexctl({"merge", logged, plain, "-o", merged, "--verify"});
    EXPECT_EQ(r.status, 0) << r.err;
    // plain logs nothing, so the merge must log exactly where logged does; a diff against logged
    // that counts logging confirms it.
    r = Ovexctl({"diff", logged, merged});
    EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
