/*
 * Checks the CSV export of an ACL list against exact bytes. FillFixture builds ten entries that
 * between them set every column, and ExportCsv appends a header line and one line per entry to a
 * vector of strings. JoinCsvLines and WriteCsv must both turn those lines into kFixtureCsv. The
 * other tests cover the empty list, expansion of network references on a copy, and writing to a
 * file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/entries.h"
#include "model/aclcsv.h"
#include "model/acllist.h"

using testing_entries::Make;
using testing_entries::Spec;

namespace {

// Header row that ExportCsv writes first; its fifteen column names fix the order of every row
// below.
const char* const kHeader =
    "Access,Protocol,Source Address/CIDR,Source Port Minimum,Source Port Maximum,Target Address/CIDR,"
    "Target Port Minimum,Target Port Maximum,ICMP Options,TCP Established,Log,Reflect,Evaluate Reflect,"
    "Expiration,Notes";

ACLEntry* Add(ACLList& list, const Spec& spec)
{
    // Append takes ownership of the made entry and returns a pointer to it, so callers can set
    // fields that Spec does not cover once the entry is in the list.
    return list.Append(Make(spec));
}

// A list that touches every column.
void FillFixture(ACLList& list)
{
    Add(list, {kActionPermit, 6, "10.0.0.0/8", "any", 0, 65535, 80, 80})->mLog = true;
    Add(list, {kActionDeny, 0});
    Add(list, {kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 8})->SetNotes("a,b \"q\"");
    Add(list, {kActionPermit, 1, "any", "192.168.1.1", 0, 65535, 0, 65535, 3, 1});
    Add(list, {kActionPermit, 47, "any", "192.168.1.1"});
    ACLEntry* udp = Add(list, {kActionPermit, 17, "any", "any", 1024, 65535});
    udp->mReflect = udp->mEvaluate = true;
    udp->mExpiration = 1234567890;
    // A full 0 to 65535 source range leaves the port columns empty, while 0 to 1023 on the target
    // is printed; the two kICMPSplat values and true give the established flag.
    Add(list, {kActionDeny, 6, "any", "any", 0, 65535, 0, 1023, kICMPSplat, kICMPSplat, true});
    Add(list, {kActionExcept, 0, "10.1.0.0/16"});
    // A range is left empty only when it is exactly 0 to 65535, so 0 to 0 and 65535 to 65535 are
    // both written out.
    Add(list, {kActionRatelimit, 17, "any", "any", 0, 0, 65535, 65535});
    auto v6 = Make({kActionPermit, 58});
    // Only the first four bytes are given and the rest are zero; with prefix length 32 the
    // expected last row shows this source with /32.
    const uint8_t block[16] = {0x20, 0x01, 0x0d, 0xb8};
    v6->SetSource(block, 32);
    v6->mICMPType = 128;
    list.Append(std::move(v6));
}

// Expected export of FillFixture: rows end in CRLF except the last, a bare host gains /32, any
// address prints as Any, protocols and ICMP type and code pairs print as names, and the flag
// columns carry a leading space.
const char* const kFixtureCsv =
    "Access,Protocol,Source Address/CIDR,Source Port Minimum,Source Port Maximum,Target Address/CIDR,"
    "Target Port Minimum,Target Port Maximum,ICMP Options,TCP Established,Log,Reflect,Evaluate Reflect,"
    "Expiration,Notes\r\n"
    "Permit,tcp,10.0.0.0/8,,,Any,80,80,,, log,,,,\r\n"
    "Deny,ip,Any,,,Any,,,,,,,,,\r\n"
    "Permit,icmp,Any,,,Any,,,echo,,,,,,\"a,b \"q\"\"\r\n"
    "Permit,icmp,Any,,,192.168.1.1/32,,,host-unreachable,,,,,,\r\n"
    "Permit,gre,Any,,,192.168.1.1/32,,,,,,,,,\r\n"
    "Permit,udp,Any,1024,65535,Any,,,,,, reflect, evaluate,1234567890,\r\n"
    "Deny,tcp,Any,,,Any,0,1023,,established,,,,,\r\n"
    "Except,ip,10.1.0.0/16,,,Any,,,,,,,,,\r\n"
    "Ratelimit,udp,Any,0,0,Any,65535,65535,,,,,,,\r\n"
    "Permit,icmpv6,2001:db8::/32,,,Any,,,Echo Request,,,,,,";

}  // namespace

TEST(Csv, FixtureIsByteExact)
{
    ACLList list;
    FillFixture(list);
    std::vector<std::string> lines;
    ASSERT_TRUE(ExportCsv(lines, list));
    // One header line plus one line per entry, since no entry here holds a reference.
    EXPECT_EQ(lines.size(), list.Count() + 1);
    EXPECT_EQ(JoinCsvLines(lines), kFixtureCsv);

    std::ostringstream out;
    // WriteCsv must produce the same bytes as JoinCsvLines, including no line end after the last
    // row.
    ASSERT_TRUE(WriteCsv(out, lines));
    EXPECT_EQ(out.str(), kFixtureCsv);
}

TEST(Csv, EmptyListIsTheHeaderAlone)
{
    ACLList list;
    std::vector<std::string> lines;
    ASSERT_TRUE(ExportCsv(lines, list));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(JoinCsvLines(lines), kHeader);   // no line end after the last line
}

TEST(Csv, ReferencesAreExpandedOnACopy)
{
    ACLList list;
    // Network list 5 is what the source reference below points at; each of its three blocks
    // becomes its own row, the bare host with /32.
    ACLList* net = list.FindNetwork(5, true);
    for (const char* block : {"10.1.0.0/16", "10.2.0.0/16", "10.3.3.3"}) Add(*net, {kActionPermit, 0, block});
    auto ref = Make({kActionPermit, 6, "any", "any", 0, 65535, 443, 443});
    ref->mSourceNetworkRef = true;
    ref->mSourceNetworkID = 5;
    list.Append(std::move(ref));
    // Target service 9 is never created; the expected lines hold one Deny row for two Deny
    // entries, so this entry writes no row at all.
    auto missing = Make({kActionDeny, 0});
    missing->mTargetServiceRef = true;
    missing->mTargetServiceID = 9;
    list.Append(std::move(missing));
    Add(list, {kActionDeny, 0});

    // ExportCsv appends after what the vector already holds instead of clearing it.
    std::vector<std::string> lines{"kept"};
    ASSERT_TRUE(ExportCsv(lines, list));
    const std::vector<std::string> expected{
        "kept",
        kHeader,
        "Permit,tcp,10.1.0.0/16,,,Any,443,443,,,,,,,",
        "Permit,tcp,10.2.0.0/16,,,Any,443,443,,,,,,,",
        "Permit,tcp,10.3.3.3/32,,,Any,443,443,,,,,,,",
        "Deny,ip,Any,,,Any,,,,,,,,,",
    };
    EXPECT_EQ(lines, expected);
    // The list itself keeps its references.
    EXPECT_EQ(list.Count(), 3u);
    // mHead is the first entry, still marked as a reference after the export.
    EXPECT_TRUE(list.mHead->mSourceNetworkRef);
    EXPECT_EQ(net->Count(), 3u);
}

TEST(Csv, FileIsWrittenWhole)
{
    ACLList list;
    FillFixture(list);
    // OVEX_BINARY_DIR is a build-time path; the file is removed first so a leftover file cannot
    // satisfy the byte check.
    const std::string path = std::string(OVEX_BINARY_DIR) + "/test_csv_export.csv";
    std::remove(path.c_str());
    ASSERT_TRUE(ExportCsvFile(path.c_str(), list));
    // Read in binary mode so the CRLF line ends are compared exactly as written.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, kFixtureCsv);
    std::remove(path.c_str());

    // A path inside a directory that does not exist must make ExportCsvFile report failure.
    EXPECT_FALSE(ExportCsvFile((std::string(OVEX_BINARY_DIR) + "/no/such/dir/x.csv").c_str(), list));
}
