// ovexctl as a user runs it: exit codes, messages, and the files it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "common/entries.h"
#include "model/aclfile.h"
#include "model/acllist.h"

using testing_entries::Make;
namespace fs = std::filesystem;

namespace {

// Outcome of one ovexctl run: status is the exit code, or -1 when the shell did not exit normally
// (for example when it was killed by a signal), and out and err hold everything the run wrote to
// standard output and standard error.
struct Result {
    int status;
    std::string out, err;
};

// Reads a whole file as bytes; a file that was never written yields an empty string, because the
// failed stream copies nothing, so tests can compare against files the program may not have
// created.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a scratch folder of its own; every redirection file and every list the test
// writes lives there, so tests never see one another's files.
class Ovexctl : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder name joins the process id and the test name, for example
        // ovexctl_4242_ShowConvertAnalyze, so separate test processes and separate tests get
        // different folders; anything left there by an earlier run is removed first.
        mDir = fs::temp_directory_path() /
               ("ovexctl_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mDir);
        fs::create_directories(mDir);
    }
    void TearDown() override { fs::remove_all(mDir); }

    std::string Path(const std::string& name) const { return (mDir / name).string(); }

    // Writes input to a file, then runs the binary through the shell with all three standard
    // streams redirected into the scratch folder, and reads both outputs back once it exits.
    // arguments is pasted into the command as it is, so the shell splits it into words and honours
    // quotes inside it, as the --rule searches rely on. Each call overwrites the previous run's
    // files.
    Result Run(const std::string& arguments, const std::string& input = "") const
    {
        const std::string in = Path("stdin"), out = Path("stdout"), err = Path("stderr");
        std::ofstream(in) << input;
        const std::string command =
            std::string(OVEX_OVEXCTL_PATH) + " " + arguments + " <" + in + " >" + out + " 2>" + err;
        // std::system returns a wait status; WEXITSTATUS is read only when WIFEXITED holds, and
        // otherwise -1 is returned, a value that none of the expected statuses 0, 1 or 2 matches.
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
    }

    std::string SaveSample(const std::string& name)
    {
        ACLList list;
        list.Append(Make({.protocol = 6, .target = "10.0.0.5", .tp1 = 80, .tp2 = 80}));
        list.Append(Make({.protocol = 6, .target = "10.0.0.0/24", .tp1 = 80, .tp2 = 80}));
        list.Append(Make({.protocol = 6, .target = "10.0.0.5", .tp1 = 80, .tp2 = 80}));
        list.Append(Make({.action = kActionDeny, .target = "10.0.0.0/8"}));
        const std::string path = Path(name);
        EXPECT_TRUE(SaveList(list, path.c_str(), 710));
        return path;
    }

    fs::path mDir;
};

}  // namespace

TEST_F(Ovexctl, HelpAndUsageErrors)
{
    // Help goes to standard output with status 0; the check for "simplify" only confirms that the
    // command list is included.
    Result r = Run("-h");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("simplify"), std::string::npos);
    r = Run("show -h");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: ovexctl show"), std::string::npos);

    // Every case must exit with status 2 and name its problem on standard error. Since a.acl does
    // not exist, a status of 2 rather than 1 shows the arguments are rejected before any file is
    // opened.
    struct Case {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"", "Usage: ovexctl"},
        {"frobnicate", "unknown command 'frobnicate'"},
        {"show", "missing file operand"},
        {"show a.acl --bogus", "unknown option '--bogus'"},
        {"convert a.acl", "missing -o"},
        {"convert a.acl -o b.acl --version 500", "--version must be"},
        {"render a.acl", "missing --dialect"},
        {"merge a.acl", "missing file operand"},
        {"show a.acl b.acl", "unexpected operand 'b.acl'"},
    };
    for (const auto& c : cases) {
        r = Run(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    }
}

TEST_F(Ovexctl, UnreadableAndCorruptFiles)
{
    // A missing file gives status 1, not 2, because the arguments are valid; the error is a single
    // line made of the program name, the path and the error text.
    Result r = Run("show " + Path("absent.acl"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ovexctl: " + Path("absent.acl") + ": File or path element not found\n");

    // The text opens with a list file's header but nothing valid follows, so the file is reported
    // as corrupt, not as missing.
    std::ofstream(Path("bad.acl")) << "QACL7.10 this is not a list";
    r = Run("show " + Path("bad.acl"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ovexctl: " + Path("bad.acl") + ": The file is corrupt or is the wrong format\n");

    // A failed conversion leaves the existing target as it was.
    std::ofstream(Path("keep.acl")) << "precious";
    r = Run("convert " + Path("bad.acl") + " -o " + Path("keep.acl"));
    // keep.acl still holding "precious" shows that the failed read neither truncated nor replaced
    // the target.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Slurp(Path("keep.acl")), "precious");
}

TEST_F(Ovexctl, ShowConvertAnalyze)
{
    const std::string list = SaveSample("in.acl");
    // show numbers the rules from 1, writes a single host as /32 and names port 80 as http.
    Result r = Run("show " + list);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "1: Permit tcp Any to 10.0.0.5/32 port 80(http)\n"
              "2: Permit tcp Any to 10.0.0.0/24 port 80(http)\n"
              "3: Permit tcp Any to 10.0.0.5/32 port 80(http)\n"
              "4: Deny ip Any to 10.0.0.0/8\n");

    // --version 600 writes a file whose first 8 bytes read QACL6.00, and showing it prints exactly
    // what the original shows, so every rule survived the conversion.
    r = Run("convert " + list + " -o " + Path("six.acl") + " --version 600");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(Path("six.acl")).substr(0, 8), "QACL6.00");
    EXPECT_EQ(Run("show " + Path("six.acl")).out, Run("show " + list).out);

    r = Run("analyze " + list);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1: useless: Rule at line 2 makes this rule useless\n"
                     "3: useless: Rule at line 1 makes this rule useless\n");
}

TEST_F(Ovexctl, SimplifyMergeCompareRender)
{
    const std::string list = SaveSample("in.acl");
    // simplify writes the reduced list to -o and reports the reduction on standard error; both
    // host rules fall inside the /24 permit, so only that permit is left.
    Result r = Run("simplify " + list + " -o " + Path("small.acl"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The closing deny adds nothing to the end of the list, which denies anyway.
    EXPECT_NE(r.err.find("List has been reduced from 4 items to 1 items"), std::string::npos) << r.err;
    r = Run("show " + Path("small.acl"));
    EXPECT_EQ(r.out, "1: Permit tcp Any to 10.0.0.0/24 port 80(http)\n");

    // merge takes two lists, -o and a log file; the test checks only the log's opening text and
    // that the result can be shown, not the merged rules.
    r = Run("merge " + list + " " + Path("small.acl") + " -o " + Path("merged.acl") + " --log " + Path("merge.log"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Slurp(Path("merge.log")).find("Beginning Merge"), std::string::npos);
    EXPECT_EQ(Run("show " + Path("merged.acl")).status, 0);

    // Comparing a list with itself must still write an HTML report.
    r = Run("compare " + list + " " + list + " -o " + Path("report.htm"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Slurp(Path("report.htm")).find("<HTML>"), std::string::npos);

    // render prints to standard output; for ios the /24 appears with the wildcard mask 0.0.0.255.
    // The junos run checks only that the dialect is accepted.
    r = Run("render --dialect ios --name WEB " + Path("small.acl"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("permit tcp any 10.0.0.0 0.0.0.255 eq 80"), std::string::npos) << r.out;
    r = Run("render --dialect junos " + Path("small.acl"));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Ovexctl, MergeConfirmAsksOnlyOnATerminal)
{
    const std::string list = SaveSample("in.acl");
    // Standard input is a file here, not a terminal, so --confirm cannot ask: the run ends with
    // status 2 and m.acl is never written.
    Result r = Run("merge " + list + " " + list + " -o " + Path("m.acl") + " --confirm");
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(fs::exists(Path("m.acl")));
}

TEST_F(Ovexctl, NamesImportSearch)
{
    // The configuration comes from the source tree; names prints one list per line, the name and
    // the dialect separated by a tab.
    const std::string config = std::string(OVEX_SOURCE_DIR) + "/samples/branch-router.cfg";
    Result r = Run("names " + config);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "OUTSIDE-IN\tios extended\nOUTSIDE-OUT\tios extended\n10\tios standard\n");

    // OUTSIDE-OUT converts without any problem, so standard error stays empty.
    r = Run("import " + config + " --list OUTSIDE-OUT -o " + Path("out.acl"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = Run("show " + Path("out.acl"));
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "1: Permit tcp 10.20.0.0/24 to Any port 80(http)");

    // --rule takes a rule in ios syntax, quoted for the shell inside the command; subset returns
    // the rules whose traffic lies within it, and rule 3 of the imported list is not among them.
    r = Run("search " + Path("out.acl") + " --relation subset --rule \"permit tcp 10.20.0.0 0.0.0.255 any\"");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1: Permit tcp 10.20.0.0/24 to Any port 80(http)\n"
                     "2: Permit tcp 10.20.0.0/24 to Any port 443(https)\n"
                     "4: Permit tcp 10.20.0.0/24 to Any port>1023\n"
                     "5: Permit tcp 10.20.0.0/24 to Any port 8080\n");
    // A --rule that does not parse is a usage error, status 2.
    r = Run("search " + Path("out.acl") + " --rule \"permit tcp any bogus\"");
    EXPECT_EQ(r.status, 2);

    // A conversion that finds problems still saves what it could and logs the rest, but does not
    // pass for a success.
    std::ofstream(Path("bad.cfg")) << "ip access-list extended X\n permit tcp any any eq 80\n permit tcp any any frob\n";
    // The unknown word "frob" on the second line is the problem; the first line still reaches
    // x.acl, while the status is 1 and the processing log appears on standard error.
    r = Run("import " + Path("bad.cfg") + " --list X -o " + Path("x.acl"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Processing Output Line Number"), std::string::npos) << r.err;
    EXPECT_EQ(Run("show " + Path("x.acl")).out, "1: Permit tcp Any to Any port 80(http)\n");

    // A dropped deny would let its packets through: the import fails.
    std::ofstream(Path("lossy.cfg")) << "access-list 120 deny tcp any host 10.0.0.1 neq 22\n"
                                        "access-list 120 deny ip any any fragments\n"
                                        "access-list 120 permit ip any any\n";
    // fragments on the second deny cannot be converted, so the import fails with status 1 but
    // still writes a list, as the "1: " prefix shows.
    r = Run("import " + Path("lossy.cfg") + " --list 120 -o " + Path("lossy.acl"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot convert option: fragments"), std::string::npos) << r.err;
    EXPECT_EQ(Run("show " + Path("lossy.acl")).out.substr(0, 3), "1: ");

    // With --approximate the dropped deny is kept wider, and the log says so.
    r = Run("import " + Path("lossy.cfg") + " --list 120 --approximate -o " + Path("wide.acl"));
    // The expected listing traces the rewrite: "neq 22" became two denies, one for ports below 22
    // and one for ports above it, and the fragments deny became a plain deny of all ip, which
    // gives four rules in place of three.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("deny kept without it, wider"), std::string::npos) << r.err;
    EXPECT_EQ(Run("show " + Path("wide.acl")).out,
              "1: Deny tcp Any to 10.0.0.1/32 port<22\n2: Deny tcp Any to 10.0.0.1/32 port>22\n3: Deny ip Any to Any\n"
              "4: Permit ip Any to Any\n");

    // Today's dialects: the dialect is found from the text.
    std::ofstream(Path("junos.cfg")) << "set firewall family inet filter EDGE term a from protocol tcp\n"
                                        "set firewall family inet filter EDGE term a from destination-port 22\n"
                                        "set firewall family inet filter EDGE term a then accept\n";
    // names finds the junos set syntax on its own and reports the filter with its family, inet.
    r = Run("names " + Path("junos.cfg"));
    EXPECT_EQ(r.out, "EDGE\tjunos inet\n");
    r = Run("import " + Path("junos.cfg") + " --list EDGE -o " + Path("junos.acl"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Run("show " + Path("junos.acl")).out, "1: Permit tcp Any to Any port 22(ssh)\n");
    // A screenos policy has no list name, so names shows its two zones joined by a colon, followed
    // by the dialect and a description of the direction.
    std::ofstream(Path("screenos.cfg")) << "set policy id 1 from \"Untrust\" to \"Trust\" \"Any\" \"Any\" \"HTTP\" permit\n";
    EXPECT_EQ(Run("names " + Path("screenos.cfg")).out, "Untrust:Trust\tscreenos policies\tfrom Untrust to Trust\n");

    // An unknown list name fails with status 1 and creates no output file; a configuration file
    // that does not exist is also status 1.
    r = Run("import " + config + " --list NOPE -o " + Path("none.acl"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no access list named 'NOPE'"), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("none.acl")));
    EXPECT_EQ(Run("import " + Path("absent.cfg") + " --list X -o " + Path("y.acl")).status, 1);
}
