/*
 * Tests for the device file: the text form written by RouterFileText and read by
 * ReadRouterFileText, and saving and loading it on disk with numbered backups. The format tests
 * build trees in memory, either a fixed sample or seeded random trees, and compare them through
 * Dump. They check the exact text, round trips, hand-written variants, every truncation and
 * single-byte damage. The file tests use a fixture that points OVEX_HOME at a fresh folder for
 * each test before asking ProgramPath for the file. They cover backup rotation, permissions,
 * failed saves, and missing or unreadable files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "devices/ovexrouter.h"
#include "devices/programpath.h"
#include "devices/routerfile.h"
#include "support/cperror.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::string ReadAll(const fs::path& path)
{
    // Binary mode keeps CR and NUL bytes as they are, so line-end and NUL cases compare exactly.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    // Truncating replaces any earlier content, so the file holds exactly these bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits. A failed stat gives
// ~0u, which never equals an expected mode such as 0600.
unsigned Mode(const fs::path& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return ~0u;
    return st.st_mode & 07777;
}

// One line per record with every stored field, for comparing trees.
std::string Dump(const OvexRouter& root)
{
    std::string dump;
    // Walks the subtree through NextInSubtree until it returns null. The expected dumps below show
    // each record after its parent. Depth is the number of Parent steps up to root, and each step
    // adds two spaces of indent.
    for (const OvexRouter* r = &root; r; r = root.NextInSubtree(r)) {
        int depth = 0;
        for (const OvexRouter* p = r; p != &root; p = p->Parent())
            ++depth;
        dump += std::string(depth * 2, ' ') + "[" + r->Description() + "]";
        // Junctions show only description and child count, as in "[A] children=0". Devices add
        // every stored field, so a lost or changed credential shows up as a mismatch.
        if (r->IsDevice()) {
            dump += " kind=" + std::to_string(r->Kind()) + " addr=[" + r->Address() + "] ovr=" +
                    (r->OverrideLogin() ? "1" : "0") + " login=[" + r->Login() + "] pw=[" + r->Password() +
                    "] en=[" + r->EnablePassword() + "] if=[" + r->Interfaces() + "]";
        }
        dump += " children=" + std::to_string(r->ChildCount()) + "\n";
    }
    return dump;
}

// A tree with every kind of record and field.
void BuildSample(OvexRouter& root)
{
    // Core stays a junction. R1 leaves its password unset and keeps override on. FW turns override
    // off, so its three credential lines are written as the same placeholder line, and they read
    // back as an empty login.
    OvexRouter* core = root.AddNewChild();
    core->SetDescription("Core");
    OvexRouter* r1 = core->AddNewChild();
    r1->SetDescription("R1");
    r1->SetJunction(false);
    r1->SetKind(kDeviceCiscoIosSsh);
    r1->SetAddress("10.0.0.1");
    r1->SetLogin("abc");
    r1->SetEnablePassword("en");
    r1->SetInterfaces("Ethernet0,Serial0");
    OvexRouter* fw = root.AddNewChild();
    fw->SetDescription("FW");
    fw->SetJunction(false);
    fw->SetKind(kDevicePixSsh);
    fw->SetAddress("fw.example.net");
    fw->SetOverrideLogin(false);
    fw->SetInterfaces("inside");
}

// Exact text of BuildSample's tree, one field per line. Each record has a description and a flag,
// 1 for a junction or 0 for a device. A device then has address, three base64 credential lines,
// interfaces, the reserved 1000000 line and kind (2 for R1, 4 for FW). Every record ends with its
// child count. The root has an empty description, flag 1 and 2 children.
const char kSampleText[] =
    "\n1\n2\n"
    "Core\n1\n1\n"
    "R1\n0\n10.0.0.1\nYWJjAA==\nAA==\nZW4A\nEthernet0,Serial0\n1000000\n2\n0\n"
    "FW\n0\nfw.example.net\nPHVzZWdsb2JhbD4A\nPHVzZWdsb2JhbD4A\nPHVzZWdsb2JhbD4A\ninside\n1000000\n4\n0\n";

// A random tree: nesting, every kind, credentials of any byte but NUL, texts longer than the
// fields, blanks at the ends of trimmed fields.
void BuildRandom(OvexRouter& root, unsigned seed, int records)
{
    std::mt19937 rng(seed);
    // Modulo gives a number from 0 to n-1.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto text = [&](int maxLength, bool anyByte) {
        std::string t;
        // Lengths run from 0 up to maxLength inclusive, so empty texts occur too.
        int length = pick(maxLength + 1);
        for (int i = 0; i < length; ++i) {
            // anyByte gives bytes 1 to 255 and never NUL, because decoded credentials end at a
            // zero byte. Otherwise it gives printable ASCII from space to '~'.
            char c = anyByte ? static_cast<char>(1 + pick(255)) : static_cast<char>(' ' + pick(95));
            t += c;
        }
        return t;
    };
    std::vector<OvexRouter*> all{&root};
    for (int i = 0; i < records; ++i) {
        // The parent is drawn from every record made so far, devices included, so devices can have
        // children too.
        OvexRouter* parent = all[pick(static_cast<int>(all.size()))];
        OvexRouter* r = parent->AddNewChild();
        r->SetDescription(text(140, pick(4) == 0));
        if (pick(3) != 0) {
            r->SetJunction(false);
            // Kinds 0 through 6.
            r->SetKind(static_cast<uint32_t>(pick(7)));
            // The space and tab at the ends exercise the trimmed address field.
            r->SetAddress(" " + text(30, false) + "\t");
            r->SetInterfaces(text(130, false));
            r->SetLogin(text(125, true));
            r->SetPassword(text(20, true));
            r->SetEnablePassword(text(20, true));
            // About one device in three has override turned off.
            if (pick(3) == 0)
                r->SetOverrideLogin(false);
        }
        all.push_back(r);
    }
}

// Each test works in a folder of its own under the tests' data folder, which it names as OVEX_HOME.
class RouterFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* home = std::getenv("OVEX_HOME");
        // An empty OVEX_HOME is treated as unset.
        if (home && *home)
            saved = home;
        fs::path base = saved ? fs::path(*saved) : fs::path(OVEX_BINARY_DIR) / "tests" / "home_devices";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets a folder named after it, so tests never share files.
        folder = base / (std::string("routerfile_") + info->name());
        // Wiping and recreating the folder removes anything left by an earlier failed run.
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::setenv("OVEX_HOME", folder.c_str(), 1);
        // OVEX_HOME must be set before ProgramPath is called, so that path points into this test's
        // folder.
        path = ProgramPath("router.ini");
    }
    void TearDown() override
    {
        // Restores or removes OVEX_HOME, so later tests see the environment as it was.
        if (saved)
            ::setenv("OVEX_HOME", saved->c_str(), 1);
        else
            ::unsetenv("OVEX_HOME");
        // After a failure the folder is kept so its files can be inspected.
        if (!HasFailure())
            fs::remove_all(folder);
    }
    // Backup 1 is the newest, as ElevenSavesLeaveTenBackupsNewestFirst checks.
    std::string Backup(int n) const { return RouterFileBackupPath(path, n); }

    std::optional<std::string> saved;
    fs::path folder;
    std::string path;
};

// ---- format ----

TEST(RouterFileText, EmptyRootIsThreeLines)
{
    OvexRouter root;
    // Empty description, junction flag 1, zero children.
    EXPECT_EQ(RouterFileText(root), "\n1\n0\n");
}

TEST(RouterFileText, WritesJunctionsDevicesAndCredentialsInTheFileFormat)
{
    OvexRouter root;
    BuildSample(root);
    EXPECT_EQ(RouterFileText(root), kSampleText);

    OvexRouter loaded;
    ASSERT_EQ(ReadRouterFileText(loaded, kSampleText), kErrNone);
    EXPECT_EQ(Dump(loaded), Dump(root));
    // FW is the root's second child, after Core.
    const OvexRouter* fw = loaded.ChildAt(1);
    ASSERT_NE(fw, nullptr);
    EXPECT_FALSE(fw->OverrideLogin());
    EXPECT_EQ(fw->Login(), "");
}

TEST(RouterFileText, RandomTreesSurviveARoundTrip)
{
    // Seeds 1 to 40 give trees of 3 to 120 records.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        OvexRouter root;
        BuildRandom(root, seed, static_cast<int>(seed * 3));
        std::string text = RouterFileText(root);
        OvexRouter loaded;
        ASSERT_EQ(ReadRouterFileText(loaded, text), kErrNone) << "seed " << seed;
        ASSERT_EQ(Dump(loaded), Dump(root)) << "seed " << seed;
        // Saving the loaded tree must reproduce the text byte for byte, not just the same Dump.
        EXPECT_EQ(RouterFileText(loaded), text) << "seed " << seed;
    }
}

TEST(RouterFileText, ReadsHandWrittenAndForeignVariants)
{
    struct Case {
        const char* name;
        std::string text;
        int code;
        std::string dump;   // checked when not empty
    };
    // Description R, device flag 0 and an address, shared by the device cases.
    const std::string device = "R\n0\n10.0.0.1\n";
    // Corrupt cases leave dump empty and check only the code. Kinds out of range, such as 9 or a
    // value beyond 32 bits, leave kind 0, but a kind that is not a number is corrupt.
    const std::vector<Case> cases = {
        {"root only", "\n1\n0", kErrNone, "[] children=0\n"},
        {"CR LF line ends", "\r\n1\r\n1\r\nA\r\n1\r\n0\r\n", kErrNone, "[] children=1\n  [A] children=0\n"},
        {"lone CR line ends", "\r1\r1\rA\r1\r0\r", kErrNone, "[] children=1\n  [A] children=0\n"},
        {"blanks around numbers", "\n 1 \n\t1\nA\n1 \n 0\n", kErrNone, "[] children=1\n  [A] children=0\n"},
        {"first line 1 is a description", "1\n1\n0\n", kErrNone, "[1] children=0\n"},
        {"any non-zero flag is a junction", "\n7\n0\n", kErrNone, "[] children=0\n"},
        {"kind 9 keeps kind 0", device + "YQA=\nYgA=\nYwA=\neth0\n1000000\n9\n0\n", kErrNone,
         "[R] kind=0 addr=[10.0.0.1] ovr=1 login=[a] pw=[b] en=[c] if=[eth0] children=0\n"},
        {"huge kind keeps kind 0", device + "\n\n\n\n1000000\n4294967300\n0\n", kErrNone,
         "[R] kind=0 addr=[10.0.0.1] ovr=1 login=[] pw=[] en=[] if=[] children=0\n"},
        {"reserved line is not read", device + "\n\n\n\nwhatever\n6\n0\n", kErrNone,
         "[R] kind=6 addr=[10.0.0.1] ovr=1 login=[] pw=[] en=[] if=[] children=0\n"},
        {"empty credential lines", device + "\n\n\n e0 \n1000000\n3\n0\n", kErrNone,
         "[R] kind=3 addr=[10.0.0.1] ovr=1 login=[] pw=[] en=[] if=[e0] children=0\n"},
        {"real login <useglobal> turns override off", device + "PHVzZWdsb2JhbD4A\ncHcA\nZW4A\n\n1000000\n1\n0\n",
         kErrNone, "[R] kind=1 addr=[10.0.0.1] ovr=0 login=[] pw=[] en=[] if=[] children=0\n"},
        {"base64 noise is skipped", device + "YW*Jj AA==\n YWI=\nYQ\n\n1000000\n0\n0\n", kErrNone,
         "[R] kind=0 addr=[10.0.0.1] ovr=1 login=[abc] pw=[a] en=[] if=[] children=0\n"},
        {"decoded text ends at a zero byte", device + "YWIAY2QA\n\n\n\n1000000\n0\n0\n", kErrNone,
         "[R] kind=0 addr=[10.0.0.1] ovr=1 login=[ab] pw=[] en=[] if=[] children=0\n"},
        {"lines after the tree are ignored", "\n1\n0\nextra\nlines\n", kErrNone, "[] children=0\n"},
        {"number lines end at a NUL", "\n1\0x\n0\n"s, kErrNone, "[] children=0\n"},
        {"empty file", "", kErrCorrupt, ""},
        {"first line a number above 1", "2\n1\n0\n", kErrCorrupt, ""},
        {"first line a large number", "0000123\n1\n0\n", kErrCorrupt, ""},
        // Found by fuzzing: read as "3" up to its NUL, so it must be refused like "3" itself,
        // or the description "3" would be saved into a file that cannot be loaded.
        {"first line a number up to a NUL", "3\0\0\0\n1\n0\n"s, kErrCorrupt, ""},
        {"first line a number within the description's length", std::string(130, '7') + "x\n1\n0\n", kErrCorrupt,
         ""},
        {"no child count", "\n1", kErrCorrupt, ""},
        {"empty child count", "\n1\n", kErrCorrupt, ""},
        {"flag is not a number", "\nyes\n0\n", kErrCorrupt, ""},
        {"negative child count", "\n1\n-1\n", kErrCorrupt, ""},
        {"child count is not a number", "\n1\nmany\n", kErrCorrupt, ""},
        {"fewer children than counted", "\n1\n3\nA\n1\n0\n", kErrCorrupt, ""},
        {"huge child count", "\n1\n99999999999999999999999\nA\n1\n0\n", kErrCorrupt, ""},
        {"device ends early", "\n1\n1\nR\n0\n1\n2\n3\n4\n5", kErrCorrupt, ""},
        {"kind is not a number", device + "\n\n\n\n1000000\nios\n0\n", kErrCorrupt, ""},
    };
    for (const Case& c : cases) {
        OvexRouter root;
        // Every case starts with a stale child, so the successful cases also show that loading
        // clears it.
        root.AddNewChild();   // loading replaces whatever was there
        EXPECT_EQ(ReadRouterFileText(root, c.text), c.code) << c.name;
        if (!c.dump.empty()) {
            EXPECT_EQ(Dump(root), c.dump) << c.name;
        }
    }
}

TEST(RouterFileText, RecordsReadBeforeAFailureStayUnderTheRoot)
{
    OvexRouter root;
    // B is cut off after its address. A and B, both already attached, stay under the root even
    // though the result is kErrCorrupt.
    EXPECT_EQ(ReadRouterFileText(root, "\n1\n2\nA\n1\n0\nB\n0\n10.0.0.1\n"), kErrCorrupt);
    ASSERT_EQ(root.ChildCount(), 2u);
    EXPECT_EQ(root.ChildAt(0)->Description(), "A");
    EXPECT_EQ(root.ChildAt(1)->Description(), "B");
}

TEST(RouterFileText, EveryTruncationOfAValidFileIsCorrupt)
{
    OvexRouter sample;
    BuildRandom(sample, 7, 25);
    for (const std::string& text : {std::string(kSampleText), RouterFileText(sample)}) {
        OvexRouter whole;
        ASSERT_EQ(ReadRouterFileText(whole, text), kErrNone);
        const std::string expected = Dump(whole);
        // Tries every prefix shorter than the whole text, starting with the empty one.
        for (size_t length = 0; length < text.size(); ++length) {
            OvexRouter root;
            int code = ReadRouterFileText(root, std::string_view(text).substr(0, length));
            // The last line, child count 0, is complete even without its line feed, so only this
            // prefix loads.
            if (length == text.size() - 1) {
                // Only the final line feed is missing: nothing is lost.
                EXPECT_EQ(code, kErrNone);
                EXPECT_EQ(Dump(root), expected);
            } else {
                EXPECT_EQ(code, kErrCorrupt) << "truncated to " << length << " of " << text.size();
            }
        }
    }
}

TEST(RouterFileText, CorruptedBytesGiveAResultThatSavesAndReloadsTheSame)
{
    const std::string text = kSampleText;
    // Line ends, NUL, digits, a base64 '=', a blank and a high byte, chosen to hit the number,
    // line and credential parsing.
    const char replacements[] = {'\n', '\r', '\0', '0', '1', '9', 'x', '=', ' ', '\xff'};
    size_t corrupt = 0;
    auto check = [&](const std::string& bad, const std::string& what) {
        OvexRouter root;
        int code = ReadRouterFileText(root, bad);
        // Damage may only give success or kErrCorrupt, never another code.
        ASSERT_TRUE(code == kErrNone || code == kErrCorrupt) << what << " gave " << code;
        if (code == kErrCorrupt) {
            ++corrupt;
            return;
        }
        // Whatever was accepted is written back in the file's own form and reads back the same.
        std::string saved = RouterFileText(root);
        OvexRouter again;
        ASSERT_EQ(ReadRouterFileText(again, saved), kErrNone) << what;
        // Whatever was accepted must save to text that reloads and saves to the same text again.
        ASSERT_EQ(RouterFileText(again), saved) << what;
    };
    // At each position the byte is replaced by each replacement, removed and doubled.
    for (size_t i = 0; i < text.size(); ++i) {
        for (char c : replacements) {
            std::string bad = text;
            bad[i] = c;
            check(bad, "byte " + std::to_string(i) + " replaced");
        }
        std::string removed = text;
        removed.erase(i, 1);
        check(removed, "byte " + std::to_string(i) + " removed");
        std::string doubled = text;
        doubled.insert(i, 1, text[i]);
        check(doubled, "byte " + std::to_string(i) + " doubled");
    }
    // Checks that at least some of the damage is refused, not all accepted.
    EXPECT_GT(corrupt, 0u);
}

TEST(RouterFileText, DeepNestingLoadsSavesAndFreesWithoutRecursion)
{
    // 100000 junctions nested one inside the next, each level taking 6 bytes. Loading, saving or
    // destroying by recursion on each level would run out of stack.
    constexpr size_t kDepth = 100000;
    std::string text;
    text.reserve(kDepth * 8);
    text += "\n1\n1\n";
    for (size_t i = 0; i < kDepth; ++i)
        text += "n\n1\n1\n";
    text += "leaf\n1\n0\n";
    auto root = std::make_unique<OvexRouter>();
    ASSERT_EQ(ReadRouterFileText(*root, text), kErrNone);
    EXPECT_EQ(RouterFileText(*root), text);
    // Frees the tree inside the test, so a failure while destroying it belongs to this test.
    root.reset();
}

// ---- files ----

TEST_F(RouterFileTest, SaveAndLoadThroughTheDataFolder)
{
    OvexRouter root;
    BuildSample(root);
    ASSERT_EQ(SaveRouterFile(root, path.c_str()), kErrNone);
    EXPECT_EQ(ReadAll(folder / "router.ini"), kSampleText);
    // No file named path plus ".tmp" remains after the save.
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    OvexRouter loaded;
    // A stale child checks that loading replaces the tree rather than adding to it.
    loaded.AddNewChild()->SetDescription("stale");
    ASSERT_EQ(LoadRouterFile(loaded, path.c_str()), kErrNone);
    EXPECT_EQ(Dump(loaded), Dump(root));
}

TEST_F(RouterFileTest, ElevenSavesLeaveTenBackupsNewestFirst)
{
    OvexRouter root;
    OvexRouter* item = root.AddNewChild();
    std::vector<std::string> versions;
    for (int save = 1; save <= 11; ++save) {
        item->SetDescription("version " + std::to_string(save));
        // versions[i] holds the text of save i+1.
        versions.push_back(RouterFileText(root));
        ASSERT_EQ(SaveRouterFile(root, path.c_str()), kErrNone) << "save " << save;
    }
    EXPECT_EQ(ReadAll(path), versions[10]);
    for (int n = 1; n <= 10; ++n) {
        ASSERT_TRUE(fs::exists(Backup(n))) << n;
        // Backup n holds save 11-n: backup 1 is save 10 and backup 10 is save 1.
        EXPECT_EQ(ReadAll(Backup(n)), versions[10 - n]) << "backup " << n;
    }
    EXPECT_FALSE(fs::exists(Backup(11)));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 11u);   // the device file and ten backups, nothing left behind

    // A twelfth save drops the oldest.
    item->SetDescription("version 12");
    ASSERT_EQ(SaveRouterFile(root, path.c_str()), kErrNone);
    // After save 12, backup 10 holds save 2 (versions[1]) and backup 1 holds save 11, so save 1 is
    // gone.
    EXPECT_EQ(ReadAll(Backup(10)), versions[1]);
    EXPECT_EQ(ReadAll(Backup(1)), versions[10]);
}

TEST_F(RouterFileTest, FileAndBackupsAreReadableByTheOwnerOnly)
{
    // A device file left by an older copy, readable by everyone, and a read-only backup.
    WriteAll(path, "\n1\n0\n");
    // Both starting files are readable by others: the device file at 0644 and the backup at 0444.
    fs::permissions(path, fs::perms(0644));
    WriteAll(Backup(1), "\n1\n0\n");
    fs::permissions(Backup(1), fs::perms(0444));
    OvexRouter root;
    BuildSample(root);
    ASSERT_EQ(SaveRouterFile(root, path.c_str()), kErrNone);
    // Two saves shift the files: the first 0644 file becomes backup 2, then the first backup
    // becomes backup 3. Backups 1 to 3 therefore all exist here.
    ASSERT_EQ(SaveRouterFile(root, path.c_str()), kErrNone);
    // The device file must be exactly 0600. Backups need only have no group or other bits.
    EXPECT_EQ(Mode(path), 0600u);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Mode(Backup(n)) & 077, 0u) << "backup " << n << " mode " << std::oct << Mode(Backup(n));
}

TEST_F(RouterFileTest, AFailedSaveKeepsTheDeviceFileAndItsBackups)
{
    OvexRouter root;
    BuildSample(root);
    ASSERT_EQ(SaveRouterFile(root, path.c_str()), kErrNone);
    root.ChildAt(0)->SetDescription("second");
    ASSERT_EQ(SaveRouterFile(root, path.c_str()), kErrNone);
    const std::string current = ReadAll(path);
    // After two saves only backup 1 exists.
    const std::string backup = ReadAll(Backup(1));

    // The temporary copy cannot be written (a folder is in the way).
    fs::create_directories(path + ".tmp.tmp");
    root.ChildAt(0)->SetDescription("third");
    // With a directory at that name the save fails with kErrIO.
    EXPECT_EQ(SaveRouterFile(root, path.c_str()), kErrIO);
    EXPECT_EQ(ReadAll(path), current);
    EXPECT_EQ(ReadAll(Backup(1)), backup);
    // No backup 2 means the failed save did not rotate the backups.
    EXPECT_FALSE(fs::exists(Backup(2)));

    // In a folder that does not exist.
    std::string missing = (folder / "no" / "router.ini").string();
    EXPECT_EQ(SaveRouterFile(root, missing.c_str()), kErrIO);
    // A null path is reported as kErrIO.
    EXPECT_EQ(SaveRouterFile(root, nullptr), kErrIO);
}

TEST_F(RouterFileTest, MissingFileLoadsAnEmptyTreeAndUnreadableOneIsAnError)
{
    OvexRouter root;
    root.AddNewChild();
    // A missing file is not an error: it gives an empty tree and drops the stale child.
    EXPECT_EQ(LoadRouterFile(root, path.c_str()), kErrNone);
    EXPECT_EQ(root.ChildCount(), 0u);

    // Something that exists but cannot be read as a file is reported, not taken for an empty tree.
    fs::create_directories(path);
    root.AddNewChild();
    // Even when the result is kErrIO, the tree is left empty.
    EXPECT_EQ(LoadRouterFile(root, path.c_str()), kErrIO);
    EXPECT_EQ(root.ChildCount(), 0u);
}

TEST_F(RouterFileTest, CorruptFileOnDiskGivesCode43)
{
    // A first line that is a number above 1 makes the file corrupt.
    WriteAll(path, "5\n1\n0\n");
    OvexRouter root;
    EXPECT_EQ(LoadRouterFile(root, path.c_str()), kErrCorrupt);
    EXPECT_STREQ(ErrorText(kErrCorrupt), "The file is corrupt or is the wrong format");
}

}
