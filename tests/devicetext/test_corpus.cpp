// The importer against public configuration files: every file and every list in it converts
// without a crash, and the lists written in the syntax the importer supports convert cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devicetext/convert.h"
#include "devicetext/importlists.h"
#include "support/cpfile.h"

namespace fs = std::filesystem;

namespace {

// Chooses the corpus root. The OVEX_CORPUS environment variable wins when it is set and non-empty.
// Otherwise the tree beside OVEX_SOURCE_DIR is used; that macro is not defined in this file, so
// the build has to supply it as a path.
fs::path CorpusDir()
{
    // An empty value counts as unset, so an exported but blank OVEX_CORPUS does not point the
    // tests at the working directory.
    if (const char* dir = std::getenv("OVEX_CORPUS"); dir && *dir) return dir;
    return fs::path(OVEX_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// Gathers every regular file under the corpus root, at any depth, except files named README.md,
// and sorts them. An absent root gives an empty vector, which each test turns into a skip rather
// than a failure.
std::vector<fs::path> CorpusFiles()
{
    std::vector<fs::path> files;
    const fs::path dir = CorpusDir();
    // The error_code overloads keep a missing root, or a failure to open it, from throwing. On
    // such a failure the iterator equals the end iterator, so the loop runs zero times.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    for (const auto& item : fs::recursive_directory_iterator(dir, ec))
        if (item.is_regular_file() && item.path().filename() != "README.md") files.push_back(item.path());
    // Directory iteration order is unspecified. Sorting gives every run the same file order and
    // the same sequence of SCOPED_TRACE messages.
    std::sort(files.begin(), files.end());
    return files;
}

// What must hold of every entry the importer makes.
void ExpectSound(const ACLEntry& e)
{
    // An entry must carry one of the two actions. The checks that follow cover prefixes, host
    // bits, ports, protocol-specific fields and the note length.
    EXPECT_TRUE(e.mAction == kActionPermit || e.mAction == kActionDeny);
    EXPECT_TRUE(e.mSourceCIDR == 0 || (e.mSourceCIDR >= 96 && e.mSourceCIDR <= 128)) << e.mSourceCIDR;
    EXPECT_TRUE(e.mTargetCIDR == 0 || (e.mTargetCIDR >= 96 && e.mTargetCIDR <= 128)) << e.mTargetCIDR;
    uint8_t masked[16];
    std::memcpy(masked, e.mSourceAddress, 16);
    MaskToPrefix(masked, e.mSourceCIDR);
    EXPECT_EQ(std::memcmp(masked, e.mSourceAddress, 16), 0);
    std::memcpy(masked, e.mTargetAddress, 16);
    MaskToPrefix(masked, e.mTargetCIDR);
    EXPECT_EQ(std::memcmp(masked, e.mTargetAddress, 16), 0);
    // Port ranges are closed and ordered, and their upper bounds stay within CP_MAX_PORT.
    EXPECT_LE(e.mSourcePort1, e.mSourcePort2);
    EXPECT_LE(e.mTargetPort1, e.mTargetPort2);
    EXPECT_LE(e.mSourcePort2, CP_MAX_PORT);
    EXPECT_LE(e.mTargetPort2, CP_MAX_PORT);
    // A protocol without ports must span the full range. Only the lower source bound and the upper
    // target bound are checked here.
    if (e.mProtocol != kProtoTCP && e.mProtocol != kProtoUDP) {
        EXPECT_EQ(e.mSourcePort1, CP_MIN_PORT);
        EXPECT_EQ(e.mTargetPort2, CP_MAX_PORT);
    }
    // The ICMP type must stay the kICMPSplat wildcard unless the protocol is ICMP, and the
    // established flag is allowed only on TCP.
    if (e.mProtocol != kProtoICMP) {
        EXPECT_EQ(e.mICMPType, kICMPSplat);
    }
    if (e.mTCPEstablished) {
        EXPECT_EQ(e.mProtocol, kProtoTCP);
    }
    // mNotes is a NUL-terminated buffer, and its text may be at most kMaxNoteLength characters
    // long.
    EXPECT_LE(std::strlen(e.mNotes), kMaxNoteLength);
}

}  // namespace

// Walks the whole corpus. For each file it converts every list name the file yields plus one
// invented name, requires a true return each time, and runs ExpectSound on each entry produced.
TEST(ConvertCorpus, EveryListOfEveryFileConverts)
{
    const auto files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    size_t lists = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        cpStringArray names;
        // An ASSERT here ends the whole test at the first file whose names cannot be gathered,
        // since later files would report the same cause.
        ASSERT_TRUE(FindAccessListNames(file.c_str(), names));
        // A name nobody defines must convert too, to nothing.
        names.Append("no-such-list");
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            ACLList list;
            std::optional<std::string> log;
            // The log argument is optional. When the converter fills it, the text must be
            // non-empty and no longer than kConvertLogLimit, so a report is never blank or
            // unbounded.
            ASSERT_TRUE(ConvertAccessListFile(file.c_str(), name.c_str(), list, &log));
            if (log) {
                EXPECT_FALSE(log->empty());
                EXPECT_LE(log->size(), kConvertLogLimit);
            }
            // Follows the singly linked chain from mHead until a null mNext.
            for (const ACLEntry* e = list.mHead; e; e = e->mNext) ExpectSound(*e);
            ++lists;
        }
    }
    // Every file contributes at least one conversion, the invented name. lists can therefore equal
    // files.size() only if no file names a real list, and the strict comparison fails in exactly
    // that case.
    EXPECT_GT(lists, files.size());
}

// For the listed lists, conversion must succeed, write no log, and produce exactly the given
// number of entries.
TEST(ConvertCorpus, ListsInSupportedSyntaxConvertWithoutErrors)
{
    const fs::path dir = CorpusDir();
    if (CorpusFiles().empty()) GTEST_SKIP() << "no corpus at " << dir;
    // entries is the exact value Count() must return. A 0 still demands a successful conversion
    // that writes no log.
    struct Case {
        const char* file;
        const char* name;
        size_t entries;
    };
    // Lists of the corpus that use only what the importer reads (numbered and named IOS lists,
    // PIX lists with netmasks, "interface", remarks); the others use object groups, time ranges,
    // sequence numbers, "any4", non-contiguous wildcards or device output formats.
    const Case cases[] = {
        {"ios/margrave-ios-example2-config.txt", "101", 3},
        {"ios/margrave-ios-example2-config.txt", "102", 3},
        {"ios/margrave-ios-example2-config.txt", "10", 2},
        {"ios/margrave-ios-example2-config.txt", "20", 2},
        // Its last line "access-list 102 deny any" is read as a standard entry denying everything.
        {"ios/margrave-ios-simple-intern.txt", "102", 4},
        {"ios/margrave-ios-simple-intern.txt", "1", 1},
        {"ios/ntc-show-running-config-partition-access-list.txt", "test", 0},
        {"ios/ntc-show-running-config-partition-access-list.txt", "test2", 0},
        {"ios/ntc-show-running-config-partition-access-list.txt", "stdacl", 1},
        {"ios/ntc-show-running-config-partition-access-list.txt", "98", 2},
        {"ios/ntc-show-running-config-partition-access-list.txt", "99", 2},
        {"ios/ntc-show-running-config-partition-access-list.txt", "198", 2},
        {"ios/ntc-show-running-config-partition-access-list.txt", "199", 2},
        {"ios/pybatfish-failure-analysis-as2border1.cfg", "INSIDE_TO_AS1", 3},
        {"ios/pybatfish-failure-analysis-as2border1.cfg", "OUTSIDE_TO_INSIDE", 3},
        {"ios/pybatfish-failure-analysis-as2border1.cfg", "101", 2},
        {"ios/pybatfish-failure-analysis-as2border1.cfg", "103", 2},
        {"ios/trigger-acl-115-fragment.txt", "115", 103},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "cornholio", 1},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "TransitInbound", 9},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "I'M<h1><b>AWESOME</b></h1>", 0},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "1", 1},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "18", 1},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "42", 6},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "50", 4},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "51", 40},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "52", 1},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "56", 0},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "80", 1},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "90", 1},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "99", 12},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "100", 2},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "102", 2},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "104", 2},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "105", 1},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "123", 1},
        {"ios/ziptie-cisco2610-lab-running-config.txt", "dynamic-extended", 0},
        {"outputs/pix501-6.1-show-running-config.txt", "101", 2},
        {"outputs/pix501-6.1-show-running-config.txt", "151", 1},
        {"pix/pix2asa-pix501-6.3-2003Sep24.txt", "outside_access_in", 1},
        {"pix/pix2asa-pix501-6.3-2003Sep24.txt", "inside_access_in", 5},
        {"pix/pix2asa-pix501-6.3-2003Sep24.txt", "user10-group_splitTunnelAcl", 1},
        {"pix/pix2asa-pix501-6.3-2003Sep24.txt", "inside_outbound_nat0_acl", 1},
        {"pix/pix2asa-pix501-6.3-2003Sep24.txt", "outside_cryptomap_dyn_20", 1},
        {"pix/ciscoconfparse-asa-9.0-sample_01.asa.txt", "NO_SSLVPN_NAT", 1},
    };
    // A case whose file is absent is skipped on its own, so a partial corpus still checks the
    // files it does hold.
    for (const Case& c : cases) {
        const fs::path file = dir / c.file;
        if (!fs::exists(file)) continue;
        SCOPED_TRACE(std::string(c.file) + " " + c.name);
        ACLList list;
        std::optional<std::string> log;
        ASSERT_TRUE(ConvertAccessListFile(file.c_str(), c.name, list, &log));
        // gtest evaluates the streamed message only when the expectation fails, that is, only when
        // log holds a value. *log is therefore never applied to an empty optional.
        EXPECT_FALSE(log.has_value()) << *log;
        EXPECT_EQ(list.Count(), c.entries);
    }
}

// Spot-checks individual fields in three files. It skips unless all three files exist, because the
// field checks have no meaning without them.
TEST(ConvertCorpus, SampledEntriesOfRealConfigurations)
{
    const fs::path dir = CorpusDir();
    const fs::path trigger = dir / "ios/trigger-acl-115-fragment.txt";
    const fs::path pix = dir / "pix/pix2asa-pix501-6.3-2003Sep24.txt";
    const fs::path ziptie = dir / "ios/ziptie-cisco2610-lab-running-config.txt";
    if (!fs::exists(trigger) || !fs::exists(pix) || !fs::exists(ziptie)) GTEST_SKIP() << "corpus files missing";

    ACLList list;
    // Called without the log argument, which the converter accepts as optional.
    ASSERT_TRUE(ConvertAccessListFile(trigger.c_str(), "115", list));
    // ASSERT_EQ on the count stops the test before mHead, mNext and mTail are dereferenced when
    // the list is shorter than expected.
    ASSERT_EQ(list.Count(), 103u);
    EXPECT_EQ(list.mHead->mProtocol, kProtoTCP);   // permit tcp any any established
    EXPECT_TRUE(list.mHead->mTCPEstablished);
    // "any" as the target comes out as prefix 96, meaning the whole IPv4 part with none of its own
    // bits fixed.
    EXPECT_EQ(list.mHead->mTargetCIDR, 96);
    const ACLEntry* second = list.mHead->mNext;     // permit icmp any any echo-reply
    // echo-reply fixes ICMP type 0 and leaves the code as the wildcard.
    EXPECT_EQ(second->mICMPType, 0);
    EXPECT_EQ(second->mICMPCode, kICMPSplat);
    EXPECT_EQ(list.mTail->mAction, kActionDeny);    // deny ip any any
    EXPECT_EQ(list.mTail->mProtocol, kProtoAny);

    // A PIX file: netmasks, host bits cleared, remarks as notes.
    ASSERT_TRUE(ConvertAccessListFile(pix.c_str(), "inside_access_in", list));
    ASSERT_EQ(list.Count(), 5u);
    EXPECT_STREQ(list.mHead->mNotes, "Allow TCP DNS queries from host-012 SPE");
    EXPECT_EQ(list.mHead->mTargetPort1, 53u);
    EXPECT_EQ(list.mHead->mTargetPort2, 53u);
    EXPECT_EQ(list.mTail->mSourceCIDR, 96 + 24);
    EXPECT_EQ(BlockToIPv4(list.mTail->mSourceAddress), 0x0A000000u);   // 10.0.0.12 255.255.255.0
    EXPECT_STREQ(list.mTail->mNotes, "Default to let rest through.");

    // A named extended block.
    ASSERT_TRUE(ConvertAccessListFile(ziptie.c_str(), "TransitInbound", list));
    ASSERT_EQ(list.Count(), 9u);
    EXPECT_EQ(BlockToIPv4(list.mHead->mSourceAddress), 0x7F000000u);   // 127.0.0.0 0.255.255.255
    EXPECT_EQ(list.mHead->mSourceCIDR, 96 + 8);
    EXPECT_EQ(list.mHead->mNext->mNext->mSourceCIDR, 96 + 3);           // 224.0.0.0 31.255.255.255
}

// Today's readers against the same files: every list every file names imports, exactly or with
// records, and the entries are sound.
TEST(ImportCorpus, EveryListOfEveryFileImports)
{
    const std::vector<fs::path> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    // Both modes run for every list. lists counts each list once, from its exact run, and exact
    // counts how many of those runs report Exact().
    size_t lists = 0, exact = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::string text;
        // SplitConfigurationText returns views into text, so text must outlive lines. Both live
        // for the whole loop body.
        ASSERT_TRUE(cpReadFile(file.string().c_str(), text));
        const std::vector<std::string_view> lines = SplitConfigurationText(text);
        // Every name that FindConfigLists reports must be found again by ImportConfigList, in each
        // mode.
        for (const ConfigList& l : FindConfigLists(lines)) {
            SCOPED_TRACE(l.name);
            for (bool approximate : {false, true}) {
                ACLList list;
                ImportOptions options;
                options.approximate = approximate;
                const ImportResult result = ImportConfigList(lines, l.name, options, list);
                EXPECT_TRUE(result.found);
                // These checks are a subset of ExpectSound: the action, ordered ports and the
                // upper target bound. They apply to exact and approximate output alike.
                for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
                    EXPECT_TRUE(e->mAction == kActionPermit || e->mAction == kActionDeny);
                    EXPECT_LE(e->mSourcePort1, e->mSourcePort2);
                    EXPECT_LE(e->mTargetPort1, e->mTargetPort2);
                    EXPECT_LE(e->mTargetPort2, CP_MAX_PORT);
                }
                if (!approximate) {
                    ++lists;
                    exact += result.Exact();
                }
            }
        }
    }
    // The corpus must yield more than 50 lists, and Exact() must hold for more than half of them.
    // With 60 lists, lists / 2 is 30, so at least 31 must be exact.
    EXPECT_GT(lists, 50u);
    EXPECT_GT(exact, lists / 2);
}

// Checks dialect detection and list discovery per file. For a case that names a list, it also
// checks a lower bound on that list's entries.
TEST(ImportCorpus, ListsOfTodaysDialects)
{
    const fs::path dir = CorpusDir();
    // Only the directory is checked here, not whether it holds files; the per-file reads below
    // skip whatever is missing.
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    struct Case {
        const char* file;
        const char* list;
        // A nullptr list limits a case to detection and discovery, and minEntries is a lower
        // bound, not an exact count.
        ConfigDialect dialect;
        size_t minEntries;
    } cases[] = {
        {"ios/ntc-running-config-acl-sequence-numbers.txt", "filter01", ConfigDialect::Ios, 20},
        {"ios/batfish-unit-test-cisco_acl.txt", nullptr, ConfigDialect::NxOs, 0},
        {"pix/ciscoconfparse-asa-9.0-sample_01.asa.txt", nullptr, ConfigDialect::Asa, 0},
        {"junos/trigger-junos-filter-examples.txt", nullptr, ConfigDialect::Junos, 0},
        {"junos/batfish-unit-test-juniper_firewall-set-format.txt", nullptr, ConfigDialect::Junos, 0},
        {"screenos/ziptie-ns5xp-5.0-get-config.txt", "Trust:Untrust", ConfigDialect::ScreenOs, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text;
        // A file that cannot be read is skipped without a failure.
        if (!cpReadFile((dir / c.file).string().c_str(), text)) continue;
        const std::vector<std::string_view> lines = SplitConfigurationText(text);
        EXPECT_EQ(DetectDialect(lines), c.dialect);
        const std::vector<ConfigList> lists = FindConfigLists(lines);
        EXPECT_FALSE(lists.empty());
        if (!c.list) continue;
        ACLList list;
        const ImportResult result = ImportConfigList(lines, c.list, ImportOptions{}, list);
        EXPECT_TRUE(result.found);
        // On a short count the import log is printed, so the failure shows what was reported.
        EXPECT_GE(list.Count(), c.minEntries) << result.LogText();
    }
}
