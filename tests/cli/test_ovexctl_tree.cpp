// ovexctl devices add|add-junction|edit|remove|move: the written router.ini is read back through the
// core, so credentials, <useglobal>, the backups and the file mode are checked as the program sees them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "cli/runner.h"
#include "devices/lab.h"
#include "devices/ovexrouter.h"
#include "devices/routerfile.h"

namespace {

namespace fs = std::filesystem;

// Every call passes --devices with the fixture's router.ini. Every check reads that file back
// through LoadRouterFile rather than trusting ovexctl's own output.
class DevicesTree : public testing::Test {
protected:
    // Appends --devices with the file to the given arguments and runs ovexctl in the home with
    // OVEX_HOME set, feeding input as stdin. Whatever the command, the test fails if any of the
    // three test passwords appears in stdout or stderr.
    clirun::Result Ovexctl(std::vector<std::string> args, const std::string& input = "")
    {
        args.push_back("--devices");
        args.push_back(File());
        clirun::Result r = clirun::Run(OVEX_OVEXCTL_PATH, args, mHome.Path(), {{"OVEX_HOME", mHome.Path()}}, input);
        for (const char* secret : {kPassword, kEnable, kNewPassword}) {
            EXPECT_EQ(r.out.find(secret), std::string::npos) << "a password was printed";
            EXPECT_EQ(r.err.find(secret), std::string::npos) << "a password was printed";
        }
        return r;
    }
    std::string File() const { return mHome.File("router.ini"); }

    // The file as the core reads it.
    void Load(OvexRouter& root) { ASSERT_EQ(LoadRouterFile(root, File().c_str()), 0); }
    // Walks the whole tree below root in NextInSubtree order and returns the first record with
    // that description, or nullptr. When descriptions repeat, the first one reached in the walk
    // wins.
    static OvexRouter* Named(OvexRouter& root, const std::string& description)
    {
        for (OvexRouter* r = root.NextInSubtree(&root); r; r = root.NextInSubtree(r))
            if (r->Description() == description) return r;
        return nullptr;
    }
    // "Site/ R1 R2" style outline of the tree, to compare orders in one line.
    static std::string Outline(const OvexRouter& record)
    {
        std::string out;
        for (const OvexRouter* c = record.FirstChild(); c; c = c->NextSibling()) {
            out += (out.empty() ? "" : " ") + c->Description();
            if (c->ChildCount()) out += "(" + Outline(*c) + ")";
        }
        return out;
    }

    // Saves the file three times, in order: the Site junction, R1 with its own credentials, then
    // R2 without. R1's password line ends in \r\n and its second line is the enable password. The
    // spaces around the address and interfaces are expected to be trimmed on save.
    void MakeSite()
    {
        ASSERT_EQ(Ovexctl({"devices", "add-junction", "Site"}).status, 0);
        clirun::Result r = Ovexctl({"devices", "add", "R1", "--kind", "ios-ssh", "--address", " 10.0.0.1:2222 ",
                                    "--interfaces", " Fa0/0, Fa0/1 ", "--login", "admin", "--password-stdin",
                                    "--under", "Site"},
                                   std::string(kPassword) + "\r\n" + kEnable + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        r = Ovexctl({"devices", "add", "R2", "--kind", "junos-ssh", "--address", "10.0.0.2", "--under", "Site"});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Test passwords; the Ovexctl wrapper checks that none of them is ever printed.
    static constexpr const char* kPassword = "s3cret-pw";
    static constexpr const char* kEnable = "en4ble-pw";
    static constexpr const char* kNewPassword = "n3w-pw";
    lab::TempDir mHome;
};

TEST_F(DevicesTree, AddWritesWhatTheCoreReadsBack)
{
    MakeSite();
    OvexRouter root;
    Load(root);
    EXPECT_EQ(Outline(root), "Site(R1 R2)");
    const OvexRouter* r1 = Named(root, "R1");
    ASSERT_TRUE(r1);
    EXPECT_TRUE(r1->IsDevice());
    EXPECT_EQ(r1->Kind(), kDeviceCiscoIosSsh);
    EXPECT_EQ(r1->Address(), "10.0.0.1:2222");
    EXPECT_EQ(r1->Interfaces(), "Fa0/0, Fa0/1");
    EXPECT_TRUE(r1->OverrideLogin());
    EXPECT_EQ(r1->Login(), "admin");
    EXPECT_EQ(r1->Password(), kPassword);
    EXPECT_EQ(r1->EnablePassword(), kEnable);

    // Without credentials of its own a device uses the operator's: stored as <useglobal>.
    const OvexRouter* r2 = Named(root, "R2");
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->Kind(), kDeviceJuniperSsh);
    EXPECT_FALSE(r2->OverrideLogin());
    EXPECT_NE(clirun::Slurp(File()).find("\nPHVzZWdsb2JhbD4A\n"), std::string::npos) << "Base64 of <useglobal> and a zero byte";

    // Owner-only, and every save but the first left a backup of the same mode.
    struct stat st;
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // MakeSite saved the file three times. The first save had nothing to back up, so backups 1 and
    // 2 exist and backup 3 must not.
    for (int n = 1; n <= 2; ++n) {
        ASSERT_EQ(stat(RouterFileBackupPath(File(), n).c_str(), &st), 0) << n;
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(fs::exists(RouterFileBackupPath(File(), 3)));
    OvexRouter previous;
    // Backup 1 is the newest earlier save: the file as it stood before R2 was added.
    ASSERT_EQ(LoadRouterFile(previous, RouterFileBackupPath(File(), 1).c_str()), 0);
    EXPECT_EQ(Outline(previous), "Site(R1)");
}

// Every edit applies to the file the previous case left, so the cases depend on their order. For
// example, the --use-global case clears the password the stdin case just set.
TEST_F(DevicesTree, EditChangesOnlyWhatIsGiven)
{
    MakeSite();
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::function<void(const OvexRouter& r1, const OvexRouter& r2)> check;
    };
    const std::vector<Case> cases = {
        {{"R1", "--address", "10.9.9.9", "--kind", "pix-telnet"}, "",
         [](const OvexRouter& r1, const OvexRouter&) {
             EXPECT_EQ(r1.Address(), "10.9.9.9");
             EXPECT_EQ(r1.Kind(), kDevicePixTelnet);
             EXPECT_EQ(r1.Password(), kPassword) << "untouched";
             EXPECT_EQ(r1.Interfaces(), "Fa0/0, Fa0/1");
         }},
        {{"R1", "--password-stdin"}, std::string(kNewPassword) + "\n",
         [](const OvexRouter& r1, const OvexRouter&) {
             EXPECT_EQ(r1.Login(), "admin");
             EXPECT_EQ(r1.Password(), kNewPassword);
             EXPECT_EQ(r1.EnablePassword(), "") << "no second line: no enable password";
         }},
        {{"R1", "--use-global"}, "",
         [](const OvexRouter& r1, const OvexRouter&) {
             EXPECT_FALSE(r1.OverrideLogin());
             EXPECT_EQ(r1.Login(), "");
             EXPECT_EQ(r1.Password(), "");
         }},
        {{"R2", "--login", "bob"}, "",
         [](const OvexRouter&, const OvexRouter& r2) {
             EXPECT_TRUE(r2.OverrideLogin());
             EXPECT_EQ(r2.Login(), "bob");
             EXPECT_EQ(r2.Password(), "");
         }},
        {{"10.0.0.2", "--description", "Core"}, "",  // found by its address
         [](const OvexRouter&, const OvexRouter& r2) { EXPECT_EQ(r2.Description(), "Core"); }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"devices", "edit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const clirun::Result r = Ovexctl(args, c.input);
        // c.args[1] is the first option, which tells which case failed.
        ASSERT_EQ(r.status, 0) << c.args[1] << ": " << r.err;
        OvexRouter root;
        Load(root);
        // The checks receive R1 and R2 by position, which assumes edits keep Site's two children
        // in their order.
        ASSERT_EQ(root.FirstChild()->ChildCount(), 2u);
        c.check(*root.FirstChild()->ChildAt(0), *root.FirstChild()->ChildAt(1));
    }
}

// The cases share one file and run in order. Each row gives the expected exit status and the
// outline afterwards, so a refused command (status 1) must leave the outline as it was.
TEST_F(DevicesTree, MoveAndRemove)
{
    MakeSite();
    ASSERT_EQ(Ovexctl({"devices", "add-junction", "Lab", "--under", "Site"}).status, 0);
    ASSERT_EQ(Ovexctl({"devices", "add-junction", "Other"}).status, 0);
    // Reloads the file every time, so the outline shows what was actually written.
    auto outline = [&] {
        OvexRouter root;
        Load(root);
        return Outline(root);
    };
    ASSERT_EQ(outline(), "Site(R1 R2 Lab) Other");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string after;
    };
    const std::vector<Case> cases = {
        {{"move", "R2", "--under", "Site", "--first"}, 0, "Site(R2 R1 Lab) Other"},
        {{"move", "R2", "--after", "Other"}, 0, "Site(R1 Lab) Other R2"},
        {{"move", "R1", "--under", "Lab"}, 0, "Site(Lab(R1)) Other R2"},
        {{"move", "Site", "--under", "Lab"}, 1, "Site(Lab(R1)) Other R2"},  // not inside itself
        {{"move", "R1", "--top"}, 0, "Site(Lab) Other R2 R1"},
        {{"move", "R1", "--under", "R2"}, 1, "Site(Lab) Other R2 R1"},  // only under a junction
        {{"remove", "Site"}, 1, "Site(Lab) Other R2 R1"},              // holds records
        {{"remove", "Site", "--recursive"}, 0, "Other R2 R1"},
        {{"remove", "10.0.0.1:2222"}, 0, "Other R2"},
        {{"remove", "Nothing"}, 1, "Other R2"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"devices"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const clirun::Result r = Ovexctl(args);
        // EXPECT rather than ASSERT, so later rows still run and report their own results.
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << ": " << r.err;
        EXPECT_EQ(outline(), c.after) << c.args[0] << " " << c.args[1];
    }
}

// A second junction named Site makes "Site" ambiguous, which produces the "names 2 records"
// failures. In the table, bad arguments exit with 2 and failed lookups with 1. Every refused
// command must leave the file byte for byte as it was.
TEST_F(DevicesTree, RefusesWhatItCannotDoAndWritesNothing)
{
    MakeSite();
    ASSERT_EQ(Ovexctl({"devices", "add-junction", "Site"}).status, 0);  // a second "Site"
    const std::string before = clirun::Slurp(File());
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"add", "R3", "--kind", "ios", "--address", "10.0.0.3"}, 2, "unknown kind 'ios'"},
        {{"add", "R3", "--kind", "ios-telnet"}, 2, "--address"},
        {{"add", "R3", "--kind", "ios-telnet", "--address", "10.0.0.3", "--under", "Site"}, 1, "names 2 records"},
        {{"add", "R3", "--kind", "ios-telnet", "--address", "10.0.0.3", "--under", "R1"}, 1, "no junction named 'R1'"},
        {{"add", "R3", "--kind", "ios-telnet", "--address", "10.0.0.3", "--password-stdin"}, 2, "no password"},
        {{"add", "R3", "--kind", "ios-telnet", "--address", "10.0.0.3", "--login", "a", "--use-global"}, 2, "not both"},
        {{"edit", "Site"}, 1, "names 2 records"},
        {{"edit", "R9", "--login", "x"}, 1, "no record named 'R9'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"devices"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const clirun::Result r = Ovexctl(args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(clirun::Slurp(File()), before) << c.message;
    }

    // A device file that cannot be read is never overwritten, and no backup is made of it.
    std::ofstream(File(), std::ios::binary | std::ios::trunc) << "Site\n1\n5\n";
    const std::string corrupt = clirun::Slurp(File());
    const std::string backup = clirun::Slurp(RouterFileBackupPath(File(), 1));
    const clirun::Result r = Ovexctl({"devices", "add-junction", "New"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The file is corrupt or is the wrong format"), std::string::npos) << r.err;
    EXPECT_EQ(clirun::Slurp(File()), corrupt);
    EXPECT_EQ(clirun::Slurp(RouterFileBackupPath(File(), 1)), backup);
}

// In the text listing, a junction shows as its name with a slash and its devices are indented by
// two spaces. In the JSON, each record carries both the CLI kind name and a readable label, and
// interfaces become an array split at the commas.
TEST_F(DevicesTree, JsonCarriesTheTreeWithoutPasswords)
{
    MakeSite();
    const clirun::Result text = Ovexctl({"devices"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "Site/\n  R1  [Cisco IOS - ssh] 10.0.0.1:2222  interfaces: Fa0/0, Fa0/1\n"
              "  R2  [Juniper - ssh] 10.0.0.2\n");
    const clirun::Result json = Ovexctl({"devices", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["file"], File());
    ASSERT_EQ(doc["records"].size(), 1u);
    const auto& site = doc["records"][0];
    EXPECT_EQ(site["description"], "Site");
    EXPECT_TRUE(site["junction"].get<bool>());
    ASSERT_EQ(site["children"].size(), 2u);
    const auto& r1 = site["children"][0];
    EXPECT_EQ(r1["kind"], "ios-ssh");
    EXPECT_EQ(r1["kindLabel"], "Cisco IOS - ssh");
    EXPECT_EQ(r1["address"], "10.0.0.1:2222");
    EXPECT_EQ(r1["interfaces"], nlohmann::json::array({"Fa0/0", "Fa0/1"}));
    EXPECT_TRUE(r1["ownCredentials"].get<bool>());
    EXPECT_EQ(r1["login"], "admin");
    const auto& r2 = site["children"][1];
    EXPECT_FALSE(r2["ownCredentials"].get<bool>());
    // A device that uses the operator's credentials has no login key at all, not an empty one.
    EXPECT_FALSE(r2.contains("login"));
    // A device without interfaces gets an empty array, not a missing key or an empty string.
    EXPECT_EQ(r2["interfaces"], nlohmann::json::array());
}

}  // namespace
