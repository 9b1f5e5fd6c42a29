// Whole-file reading and writing, moves, path parts, array and buffer files, and cpConfig.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/cpbuffer.h"
#include "support/cpconfig.h"
#include "support/cpfile.h"
#include "support/cpstringarray.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using namespace std::string_literals;

namespace {
// Copies every item of the array into a vector of std::string, so that gmock matchers such as
// ElementsAre can compare the whole array in one check.
std::vector<std::string> Items(const cpStringArray& array)
{
    return {array.begin(), array.end()};
}
}

// Gives each test its own empty folder under the system temp directory. The folder name joins the
// process id, the suite name and the test name, so runs that overlap or repeat do not share files.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // For example, process 123 running FileTest.BufferFiles gets the folder
        // ovex-support-123-FileTest-BufferFiles.
        mDir = fs::temp_directory_path() /
            ("ovex-support-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // Clears anything an earlier run with the same process id and test name left behind, so
        // every test starts with an empty folder.
        fs::remove_all(mDir);
        fs::create_directories(mDir);
    }
    void TearDown() override
    {
        // The error_code overloads keep TearDown from throwing when the folder is already gone or
        // a permission cannot be changed.
        std::error_code ec;
        // Read-only files inside must not stop the clean-up.
        for (const auto& entry : fs::recursive_directory_iterator(mDir, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(mDir, ec);
    }

    std::string Path(const std::string& name) const { return (mDir / name).string(); }

    // Reads the file in binary mode, so CR LF pairs and NUL bytes come back exactly as stored. A
    // missing file gives an empty string, because the stream fails at once.
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Writes raw bytes without going through the code under test, and truncates any existing file,
    // so setup does not depend on what is being checked.
    static void Put(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Returns only the nine permission bits; for example, a regular file with st_mode 0100644
    // gives 0644. A failed stat is recorded as a test failure, and the zero-filled st then gives
    // 0.
    static unsigned Mode(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 0777;
    }

    fs::path mDir;
};

TEST_F(FileTest, ReadWriteBinaryRoundTrip)
{
    // The s suffix keeps the embedded NUL, so the string holds every byte after it. CR LF and 0xff
    // are also included to show that no text-mode translation takes place.
    std::string bytes = "line\r\nzero\0byte\xff\n"s;
    // Runs the direct write and the safe write on separate files. Both must round-trip the bytes
    // and leave no "<path>.tmp" behind.
    for (bool safe : {false, true}) {
        std::string path = Path(safe ? "safe.bin" : "direct.bin");
        ASSERT_TRUE(cpWriteFile(path.c_str(), bytes.data(), bytes.size(), safe));
        std::string read;
        ASSERT_TRUE(cpReadFile(path.c_str(), read));
        EXPECT_EQ(read, bytes);
        EXPECT_FALSE(fs::exists(path + ".tmp"));
    }
    std::string empty = Path("empty");
    // A null data pointer with length zero must succeed and create an empty file.
    ASSERT_TRUE(cpWriteFile(empty.c_str(), nullptr, 0, true));
    // read starts as "x" to show that a successful read replaces the output string rather than
    // appending to it.
    std::string read = "x";
    ASSERT_TRUE(cpReadFile(empty.c_str(), read));
    EXPECT_EQ(read, "");
    ASSERT_TRUE(cpWriteText(empty.c_str(), "text"));
    EXPECT_EQ(Contents(empty), "text");
}

TEST_F(FileTest, ReadFailuresLeaveTheOutputAlone)
{
    std::string out = "unchanged";
    EXPECT_FALSE(cpReadFile(Path("missing").c_str(), out));
    EXPECT_FALSE(cpReadFile(mDir.c_str(), out));   // a folder is not a file
    EXPECT_FALSE(cpReadFile(nullptr, out));
    EXPECT_EQ(out, "unchanged");
}

TEST_F(FileTest, ReadsALargeFileWhole)
{
    std::string bytes(3 * 65536 + 17, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31);
    Put(Path("large"), bytes);
    std::string read;
    ASSERT_TRUE(cpReadFile(Path("large").c_str(), read));
    EXPECT_EQ(read, bytes);
}

// The stale .tmp is longer than the new data, so a leftover tail would show up in the target. The
// target must hold exactly the three new bytes, and the .tmp name must be gone.
TEST_F(FileTest, SafeWriteReplacesTheTargetAndAStaleTemp)
{
    std::string path = Path("router.ini");
    Put(path, "old copy");
    Put(path + ".tmp", "stale leftover that is longer");
    ASSERT_TRUE(cpWriteFile(path.c_str(), "new", 3, true));
    EXPECT_EQ(Contents(path), "new");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// Writes must fail rather than create missing parent folders, with and without the safe flag. A
// null path also fails.
TEST_F(FileTest, WritesIntoAMissingFolderFail)
{
    std::string path = Path("no/such/folder/file");
    EXPECT_FALSE(cpWriteFile(path.c_str(), "x", 1, true));
    EXPECT_FALSE(cpWriteFile(path.c_str(), "x", 1, false));
    EXPECT_FALSE(cpWriteFile(nullptr, "x", 1, false));
}

// Under umask 022 a new file would get 0644, so a result of 0600 shows that OwnerOnly sets the
// mode itself rather than relying on the umask.
TEST_F(FileTest, OwnerOnlyFilesAreMode0600)
{
    ::umask(022);
    for (bool safe : {false, true}) {
        std::string fresh = Path(safe ? "fresh-safe" : "fresh-direct");
        ASSERT_TRUE(cpWriteFile(fresh.c_str(), "secret", 6, safe, cpFileAccess::OwnerOnly));
        EXPECT_EQ(Mode(fresh), 0600u);

        // An existing readable file is tightened too.
        std::string existing = Path(safe ? "existing-safe" : "existing-direct");
        Put(existing, "old");
        ::chmod(existing.c_str(), 0644);
        ASSERT_TRUE(cpWriteFile(existing.c_str(), "secret", 6, safe, cpFileAccess::OwnerOnly));
        EXPECT_EQ(Mode(existing), 0600u);
        EXPECT_EQ(Contents(existing), "secret");
    }
}

// Under umask 022 a fresh safe write gets 0666 & ~022 = 0644. Replacing an existing 0600 file must
// keep 0600 instead of falling back to that default.
TEST_F(FileTest, SafeWriteKeepsTheModeOfTheFileItReplaces)
{
    ::umask(022);
    std::string path = Path("private");
    Put(path, "old");
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(cpWriteFile(path.c_str(), "new", 3, true));
    EXPECT_EQ(Mode(path), 0600u) << "a default save must not widen access";

    std::string fresh = Path("fresh");
    ASSERT_TRUE(cpWriteFile(fresh.c_str(), "new", 3, true));
    EXPECT_EQ(Mode(fresh), 0644u);

    // A read-only target is replaced and ends writable, as a move clears read-only state.
    std::string readOnly = Path("saved-config.txt");
    Put(readOnly, "old");
    ::chmod(readOnly.c_str(), 0444);
    ASSERT_TRUE(cpWriteFile(readOnly.c_str(), "new", 3, true));
    EXPECT_EQ(Contents(readOnly), "new");
    EXPECT_EQ(Mode(readOnly), 0644u);
}

namespace {
// Runs in a child process: a file-size limit makes the disk "fill up" after 4 KiB. Returns 0 when
// both kinds of write failed cleanly, else the number of the check that went wrong.
int ShortWriteChild(const std::string& path, const std::string& direct, std::string (*contents)(const std::string&))
{
    ::signal(SIGXFSZ, SIG_IGN);
    // The soft and hard limits are both 4096 bytes. Because SIGXFSZ is ignored, a write past the
    // limit fails with an error instead of killing the process, so cpWriteFile sees the failure.
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // At 64 KiB, the data is sixteen times the limit, so neither write can finish.
    std::string big(64 * 1024, 'x');
    if (cpWriteFile(path.c_str(), big.data(), big.size(), true))
        return 1;   // reported success
    if (contents(path) != "last good copy")
        return 2;   // target damaged
    if (fs::exists(path + ".tmp"))
        return 3;   // partial temp file left
    // The direct write must also report the failure, and it must remove the partial file rather
    // than leave 4096 bytes of it.
    if (cpWriteFile(direct.c_str(), big.data(), big.size(), false))
        return 4;
    if (fs::exists(direct))
        return 5;   // partial direct file left
    return 0;
}
}

// The limit and the signal setting apply only inside EXPECT_EXIT's child process, so the other
// tests keep their normal file-size limit. _exit hands the child's check number straight out as
// its exit code.
TEST_F(FileTest, ShortWriteKeepsTheOldCopy)
{
    std::string path = Path("target");
    std::string direct = Path("direct");
    Put(path, "last good copy");
    // Contents is passed as a function pointer because ShortWriteChild sits outside the fixture
    // and cannot name the protected static member itself.
    EXPECT_EXIT(::_exit(ShortWriteChild(path, direct, Contents)), ::testing::ExitedWithCode(0), "");
    // Back in the parent, without the limit, the file on disk must still hold the old copy.
    EXPECT_EQ(Contents(path), "last good copy");
}

TEST_F(FileTest, MoveClearsReadOnlyAndReplacesTheTarget)
{
    std::string source = Path("history0");
    std::string target = Path("history1");
    Put(source, "newer");
    Put(target, "older");
    ::chmod(source.c_str(), 0444);
    ::chmod(target.c_str(), 0444);
    ASSERT_TRUE(cpMoveFile(source.c_str(), target.c_str()));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(Contents(target), "newer");
    // Both files were read-only. After the move, the target must carry the owner-write bit 0200.
    EXPECT_TRUE(Mode(target) & 0200);

    // Moving a missing source fails and leaves the existing target unchanged.
    EXPECT_FALSE(cpMoveFile(Path("missing").c_str(), target.c_str()));
    EXPECT_EQ(Contents(target), "newer");
}

// Only an existing regular file counts as readable. A missing path, a folder and null all give
// false.
TEST_F(FileTest, ReadableFileTest)
{
    std::string path = Path("file");
    Put(path, "x");
    EXPECT_TRUE(cpIsReadableFile(path.c_str()));
    EXPECT_FALSE(cpIsReadableFile(Path("missing").c_str()));
    EXPECT_FALSE(cpIsReadableFile(mDir.c_str()));
    EXPECT_FALSE(cpIsReadableFile(nullptr));
}

TEST(PathParts, FileNameAndExtension)
{
    struct Case {
        const char* path;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/a/b/list.acl", "list.acl", ".acl"},
        {"C:\\Program Files\\Ovex\\router.ini", "router.ini", ".ini"},
        {"archive.tar.gz", "archive.tar.gz", ".gz"},
        {"/dir.d/history10", "history10", ""},
        {"/home/u/.profile", ".profile", ""},
        {"folder/", "", ""},
        {"", "", ""},
        {"name.", "name.", "."},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(cpFileNamePart(c.path), c.name) << c.path;
        EXPECT_STREQ(cpExtensionPart(c.path), c.extension) << c.path;
    }
    // The parts point into the path itself.
    const char* path = "/x/y.txt";
    // In "/x/y.txt" the name starts at index 3 ('y') and the extension at index 4 ('.'), so both
    // functions return pointers into the argument rather than copies.
    EXPECT_EQ(cpFileNamePart(path), path + 3);
    EXPECT_EQ(cpExtensionPart(path), path + 4);
}

TEST_F(FileTest, StringArrayFilesUseCrLfWithoutATrailingLineEnd)
{
    cpStringArray lines;
    lines.Append("first");
    lines.Append("");
    lines.Append("last");
    std::string path = Path("lines.txt");
    ASSERT_TRUE(lines.SaveToFile(path.c_str(), true));
    // CR LF goes between items and not after the last one, so the three items, the middle one
    // empty, become "first\r\n\r\nlast".
    EXPECT_EQ(Contents(path), "first\r\n\r\nlast");

    cpStringArray loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str()));
    EXPECT_THAT(Items(loaded), ElementsAre("first", "", "last"));
    // A failed load leaves the three items loaded earlier in place.
    EXPECT_FALSE(loaded.LoadFromFile(Path("missing").c_str()));
    EXPECT_EQ(loaded.Count(), 3u);

    // The direct save with OwnerOnly must also produce mode 0600.
    ASSERT_TRUE(lines.SaveToFile(path.c_str(), false, cpFileAccess::OwnerOnly));
    EXPECT_EQ(Mode(path), 0600u);
}

TEST_F(FileTest, BufferFiles)
{
    cpBuffer buffer;
    // The s suffix makes the NUL and the 0x07 part of the six assigned bytes, so the round trip
    // covers binary data.
    ASSERT_TRUE(buffer.Assign("QACL\0\x07"s));
    std::string path = Path("buffer.bin");
    ASSERT_TRUE(buffer.SaveToFile(path.c_str(), true));
    cpBuffer loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str()));
    EXPECT_TRUE(loaded.Equals(buffer));
}

// ---- cpConfig ----

class ConfigTest : public FileTest {};

// Spaces around the key, the value and the first '=' are removed, while later '=' signs stay in
// the value. A lone CR also ends a line, and the final LF leaves an empty last item. Comment lines
// are kept.
TEST_F(ConfigTest, LoadTrimsAndTightensKeyValueLines)
{
    std::string path = Path("ovex.cfg");
    Put(path, "  name =  value  \r\n# comment line\r\n\tOther = a = b\r\nnovalue  \rlast=\n");
    cpConfig config;
    ASSERT_TRUE(config.Load(path.c_str()));
    EXPECT_THAT(Items(config), ElementsAre("name=value", "# comment line", "Other=a = b", "novalue", "last=", ""));
    // Keys are looked up without regard to case and must match the whole key, so "nam" does not
    // find "name". A line without '=' ("novalue") has no key.
    EXPECT_EQ(config.Get("NAME"), "value");
    EXPECT_EQ(config.Get("other"), "a = b");
    // A key that is present with an empty value returns "" rather than the default.
    EXPECT_EQ(config.Get("last", "default"), "");
    EXPECT_EQ(config.Get("missing", "default"), "default");
    EXPECT_EQ(config.Get("nam", "prefix only"), "prefix only");
    EXPECT_EQ(config.Get("novalue", "no ="), "no =");
    EXPECT_TRUE(config.Has("Name"));
    EXPECT_FALSE(config.Has("novalue"));
}

// A failed Load keeps the lines that were already set.
TEST_F(ConfigTest, LoadFailureKeepsTheLines)
{
    cpConfig config;
    ASSERT_TRUE(config.Set("key", "v"));
    EXPECT_FALSE(config.Load(Path("missing").c_str()));
    EXPECT_EQ(config.Get("key"), "v");
}

// When a key appears on two lines, in any case, Get returns the value from the first one.
TEST_F(ConfigTest, FirstLineForAKeyWins)
{
    std::string path = Path("dup.cfg");
    Put(path, "Key=first\nKEY=second\n");
    cpConfig config;
    ASSERT_TRUE(config.Load(path.c_str()));
    EXPECT_EQ(config.Get("key"), "first");
}

// Set writes the line with the caller's spelling of the key at the front and drops every other
// line with that key, whatever its case. "keyboard" only shares a prefix, so it stays.
TEST_F(ConfigTest, SetPutsTheKeyFirstAndRemovesOthers)
{
    cpConfig config;
    config.Append("a=1");
    config.Append("KEY=old");
    config.Append("b=2");
    config.Append("key=older");
    config.Append("keyboard=stays");
    ASSERT_TRUE(config.Set("Key", "new"));
    EXPECT_THAT(Items(config), ElementsAre("Key=new", "a=1", "b=2", "keyboard=stays"));
    EXPECT_EQ(config.Get("KEY"), "new");

    // Remove returns how many lines it removed.
    EXPECT_EQ(config.Remove("KEYBOARD"), 1u);
    EXPECT_EQ(config.Remove("none"), 0u);
    EXPECT_THAT(Items(config), ElementsAre("Key=new", "a=1", "b=2"));
}

TEST_F(ConfigTest, SaveEndsWithALineEndAndReloads)
{
    cpConfig config;
    ASSERT_TRUE(config.Set("Use_Large_Icons", "1"));
    ASSERT_TRUE(config.Set("Merge_Log_Filename", "C:\\logs\\merge.txt"));
    std::string path = Path("saved.cfg");
    ASSERT_TRUE(config.Save(path.c_str()));
    // The later Set comes first. Every line, including the last, ends with CR LF.
    EXPECT_EQ(Contents(path), "Merge_Log_Filename=C:\\logs\\merge.txt\r\nUse_Large_Icons=1\r\n");
    // The empty last line is not doubled by a second save.
    ASSERT_TRUE(config.Save(path.c_str()));
    EXPECT_EQ(Contents(path), "Merge_Log_Filename=C:\\logs\\merge.txt\r\nUse_Large_Icons=1\r\n");

    cpConfig loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    EXPECT_EQ(loaded.Get("merge_log_filename"), "C:\\logs\\merge.txt");
    EXPECT_EQ(loaded.Get("use_large_icons"), "1");

    // A config with no lines saves as an empty file.
    cpConfig empty;
    ASSERT_TRUE(empty.Save(path.c_str()));
    EXPECT_EQ(Contents(path), "");
}
