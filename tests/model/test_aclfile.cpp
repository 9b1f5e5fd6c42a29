/*
 * Tests for the access-list file format: BuildListImage and LoadList over byte images, and
 * SaveList and LoadList over streams and paths. A rich list with sublist, network and service
 * objects is round-tripped through versions 7.10, 7.00 and 6.00. Version 6.00 holds no objects, so
 * it must store references expanded without changing any first-match result. Other tests patch
 * bytes of built images to reach record conversions, a hand-built 5.50 image and damaged input,
 * which must be refused. Where needed they recompute the trailing Adler-32 checksum.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "common/entries.h"
#include "common/firstmatch.h"
#include "model/aclfile.h"
#include "model/acllist.h"

using testing_entries::Make;

namespace {

// A failed build fails the current test and returns whatever was built.
std::string Image(ACLList& list, uint32_t version)
{
    std::string image;
    EXPECT_TRUE(BuildListImage(list, version, image));
    return image;
}

bool Load(ACLList& list, const std::string& image)
{
    // Loads from raw bytes with LoadList's default direction flags.
    return LoadList(list, reinterpret_cast<const uint8_t*>(image.data()), image.size());
}

// Every stored field of two entries.
void ExpectSameEntry(const ACLEntry& a, const ACLEntry& b, const std::string& where)
{
    // The sort key and the match are checked first, then the stored fields. Sublist and evaluate
    // entries stop after the note, and address fields are compared only where no network reference
    // replaces them.
    SCOPED_TRACE(where);
    EXPECT_EQ(CompareEntries(&a, &b), 0);
    EXPECT_TRUE(a.SameMatch(b));
    EXPECT_EQ(a.mAction, b.mAction);
    EXPECT_STREQ(a.mNotes, b.mNotes);
    if (a.mSublistRef || a.mEvaluate) return;
    if (!a.mSourceNetworkRef) {
        EXPECT_EQ(std::memcmp(a.mSourceAddress, b.mSourceAddress, 16), 0);
        EXPECT_EQ(a.mSourceCIDR, b.mSourceCIDR);
    }
    if (!a.mTargetNetworkRef) {
        EXPECT_EQ(a.mTargetCIDR, b.mTargetCIDR);
    }
    EXPECT_EQ(a.mCounters[0], b.mCounters[0]);
    EXPECT_EQ(a.mCounters[1], b.mCounters[1]);
    EXPECT_EQ(a.mCreated, b.mCreated);
    EXPECT_EQ(a.mExpiration, b.mExpiration);
    EXPECT_EQ(a.mSpare, b.mSpare);
    EXPECT_EQ(a.mLog, b.mLog);
    EXPECT_EQ(a.mReflect, b.mReflect);
}

void ExpectSameList(const ACLList& a, const ACLList& b, const std::string& where)
{
    EXPECT_STREQ(a.mName, b.mName) << where;
    ASSERT_EQ(a.Count(), b.Count()) << where;
    // Walks both lists in step; the count check before it keeps y from running out first.
    for (const ACLEntry *x = a.mHead, *y = b.mHead; x; x = x->mNext, y = y->mNext) ExpectSameEntry(*x, *y, where);
}

// A list with every kind of entry and object the file can hold.
void FillRich(ACLList& list, std::mt19937& rng)
{
    list.SetName("outside-in");
    // Thirty random rules get random counters, an expiry on every third, a log flag on every
    // fourth and reflect on every seventh. Objects with IDs 21, 0x01020304 and 77 are created
    // below so every reference resolves.
    for (int i = 0; i < 30; ++i) {
        auto e = testing_entries::RandomRule(rng);
        e->mCounters[0] = rng();
        // A full 64-bit value for the second counter, so both halves must survive the file.
        e->mCounters[1] = uint64_t(rng()) << 32 | rng();
        e->mExpiration = i % 3 ? 0 : 1800000000u + i;
        e->mSpare = uint32_t(i);
        e->mCreated = 1700000000u + i;
        e->mLog = i % 4 == 0;
        e->mReflect = i % 7 == 0;
        e->SetNotes(("note " + std::to_string(i)).c_str());
        list.Append(std::move(e));
    }
    uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Append returns the stored entry, so its source is set after insertion: 2001:db8::1/64.
    list.Append(Make({.protocol = 58, .icmpType = 128}))->SetSource(v6, 64);
    auto evaluate = std::make_unique<ACLEntry>();
    evaluate->mEvaluate = true;
    evaluate->SetNotes("mirror");
    list.Append(std::move(evaluate));
    auto sublistRef = std::make_unique<ACLEntry>();
    sublistRef->mSublistRef = true;
    sublistRef->mSublistID = 21;
    list.Append(std::move(sublistRef));
    auto refs = Make({.protocol = 6});
    refs->mSourceNetworkRef = true;
    refs->mSourceNetworkID = 0x01020304;
    refs->mTargetServiceRef = true;
    refs->mTargetServiceID = 77;
    list.Append(std::move(refs));

    // The second argument true creates the object; the later lookups without it expect it to
    // exist.
    ACLList* sub = list.FindSublist(21, true);
    sub->SetName("branch");
    sub->Append(Make({.action = kActionDeny, .protocol = 17, .tp1 = 53, .tp2 = 53}));
    ACLList* net = list.FindNetwork(0x01020304, true);
    net->SetName("servers");
    net->Append(Make({.source = "10.1.0.0/16"}));
    net->Append(Make({.action = kActionExcept, .source = "10.1.2.0/24"}));
    ACLList* svc = list.FindService(77, true);
    svc->SetName("web");
    svc->Append(Make({.protocol = 6, .sp1 = 80, .sp2 = 80}));
    svc->Append(Make({.action = kActionExcept, .sp1 = 81, .sp2 = 81}));
}

}  // namespace

TEST(AclFile, EmptyListImage)
{
    ACLList list;
    // An empty 7.10 image is 168 bytes and starts with the eight-byte tag. A seven-byte prefix is
    // not recognised, and version 650 cannot be built.
    const std::string image = Image(list, 710);
    ASSERT_EQ(image.size(), 168u);
    EXPECT_EQ(image.substr(0, 8), "QACL7.10");
    EXPECT_TRUE(IsAccessListFile(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    EXPECT_FALSE(IsAccessListFile(reinterpret_cast<const uint8_t*>("QACL7.1"), 7));
    ACLList back;
    EXPECT_TRUE(Load(back, image));
    EXPECT_TRUE(back.Empty());
    std::string unused;
    EXPECT_FALSE(BuildListImage(list, 650, unused));
}

TEST(AclFile, RoundTripEveryVersion)
{
    std::mt19937 rng(99);
    ACLList list;
    FillRich(list, rng);
    for (uint32_t version : {710u, 700u, 600u}) {
        ACLList back;
        ASSERT_TRUE(Load(back, Image(list, version))) << version;
        EXPECT_EQ(back.mVersion, version);
        // Building an image also sets the source list's mVersion to the version written.
        EXPECT_EQ(list.mVersion, version);
        if (version == 600) {
            // 6.00 holds no object lists: the image holds the list with its references expanded.
            ACLList expanded(list);
            // The copy is expanded, not the list, so the original keeps its objects.
            ASSERT_TRUE(expanded.ExpandSublists() && expanded.ExpandNetworks() && expanded.ExpandServices());
            ExpectSameList(expanded, back, "main list 600");
            EXPECT_FALSE(back.HasObjects());
            continue;
        }
        ExpectSameList(list, back, "main list " + std::to_string(version));
        // Exactly one object of each kind comes back.
        ASSERT_EQ(back.mSublists.size(), 1u);
        ASSERT_EQ(back.mNetworks.size(), 1u);
        ASSERT_EQ(back.mServices.size(), 1u);
        ExpectSameList(*list.FindSublist(21), *back.FindSublist(21), "sublist");
        ExpectSameList(*list.FindNetwork(0x01020304), *back.FindNetwork(0x01020304), "network");
        ExpectSameList(*list.FindService(77), *back.FindService(77), "service");
        EXPECT_EQ(back.FindNetwork(0x01020304)->mKind, uint32_t(kListNetwork));
    }
}

TEST(AclFile, StreamAndPath)
{
    std::mt19937 rng(5);
    ACLList list;
    FillRich(list, rng);
    std::stringstream stream;
    ASSERT_TRUE(SaveList(list, stream, 700));
    ACLList fromStream;
    ASSERT_TRUE(LoadList(fromStream, stream));
    ExpectSameList(list, fromStream, "stream");

    // A per-process directory keeps parallel runs apart.
    const auto dir = std::filesystem::temp_directory_path() / ("ovex_aclfile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "in.acl").string();
    ASSERT_TRUE(SaveList(list, path.c_str(), 710));
    // Saving to a path leaves no .tmp file behind.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    ACLList fromPath;
    ASSERT_TRUE(LoadList(fromPath, path.c_str()));
    ExpectSameList(list, fromPath, "path");
    ACLList missing;
    // A missing file fails to load.
    EXPECT_FALSE(LoadList(missing, (dir / "absent.acl").string().c_str()));
    std::filesystem::remove_all(dir);
}

TEST(AclFile, RecordConversions)
{
    ACLList list;
    list.Append(Make({.protocol = 1, .icmpType = 3, .icmpCode = 1}));
    std::string image = Image(list, 710);
    // Offset of the first entry record in this one-entry 7.10 image.
    const size_t record = 24 + 140;
    // Recomputes Adler-32 over all but the last four bytes and stores it big-endian at the end, so
    // patched images get past the checksum to the field conversions.
    auto fixChecksum = [](std::string& img) {
        const uLong a = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(img.data()), uInt(img.size() - 4));
        for (int i = 0; i < 4; ++i) img[img.size() - 4 + i] = char(a >> (24 - 8 * i));
    };
    // Rate-limit loads as permit; type "any" with a code loads as any/any.
    image[record + 34] = 1;
    image[record + 52] = char(0xFF);
    image[record + 53] = char(0xFF);
    image[record + 54] = 0;
    image[record + 55] = 3;
    fixChecksum(image);
    ACLList back;
    ASSERT_TRUE(Load(back, image));
    EXPECT_EQ(back.mHead->mAction, kActionPermit);
    EXPECT_EQ(back.mHead->mICMPType, kICMPSplat);
    EXPECT_EQ(back.mHead->mICMPCode, kICMPSplat);

    // A 7.00 header with record size 0 means 240; a record size of 200 is refused.
    std::string v700 = Image(list, 700);
    EXPECT_EQ(v700[15], 0);
    ACLList ok;
    EXPECT_TRUE(Load(ok, v700));
    v700[15] = char(200);
    // The checksum is recomputed so only the record size is at fault.
    fixChecksum(v700);
    ACLList refused;
    EXPECT_FALSE(Load(refused, v700));
}

TEST(AclFile, Version550Image)
{
    // Two records built by hand: a TCP rule restricted to inbound and an ICMP rule.
    auto record = [](uint8_t action, uint8_t direction, uint8_t protocol, uint32_t src, uint8_t srcBits,
                     uint16_t dport, uint16_t type, const char* note) {
        std::string r(176, '\0');
        auto put16 = [&](size_t at, uint16_t v) { r[at] = char(v >> 8); r[at + 1] = char(v); };
        auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) r[at + i] = char(v >> (24 - 8 * i)); };
        r[0] = char(action);
        r[1] = char(direction);
        r[2] = char(protocol);
        put32(3, src);
        r[7] = char(srcBits);
        put16(8, 0);
        put16(10, 65535);
        put16(17, dport);
        put16(19, dport);
        put32(25, 0xFFFFFFFF);
        if (protocol == 1) { put16(25, type); put16(27, 0); }
        put32(29, 0);
        std::memcpy(&r[33], note, std::strlen(note));
        return r;
    };
    std::string area = record(1, 1, 6, 0x0A0102FF, 24, 23, 0, "telnet in") + record(2, 2, 1, 0, 0, 0, 8, "ping");
    std::string image = "QACL5.50";
    const uLong sum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(area.data()), uInt(area.size()));
    for (uint32_t v : {uint32_t(sum), 2u, uint32_t(area.size())})
        for (int i = 0; i < 4; ++i) image += char(v >> (24 - 8 * i));
    image += area;

    ACLList list;
    ASSERT_TRUE(Load(list, image));
    // The version reads back as 500, not 550.
    EXPECT_EQ(list.mVersion, 500u);
    ASSERT_EQ(list.Count(), 2u);
    const ACLEntry& tcp = *list.mHead;
    EXPECT_EQ(tcp.mAction, kActionPermit);
    // A /24 IPv4 prefix becomes 96 + 24 = 120 in the 128-bit form, and the host octet is masked to
    // 0.
    EXPECT_EQ(tcp.mSourceCIDR, 120);
    EXPECT_EQ(BlockToIPv4(tcp.mSourceAddress), 0x0A010200u);
    EXPECT_EQ(tcp.mTargetPort1, 23u);
    EXPECT_STREQ(tcp.mNotes, "telnet in");
    EXPECT_EQ(list.mTail->mICMPType, 8);
    EXPECT_EQ(list.mTail->mICMPCode, 0);
    // Zero source bits become 96, an IPv4 any.
    EXPECT_EQ(list.mTail->mSourceCIDR, 96);

    ACLList outboundOnly;
    // With these two trailing flags, only one of the two records loads.
    ASSERT_TRUE(LoadList(outboundOnly, reinterpret_cast<const uint8_t*>(image.data()), image.size(), false, true));
    EXPECT_EQ(outboundOnly.Count(), 1u);

    std::string badLength = image;
    // Byte 19 is the low byte of the area length; bumping it makes the length disagree with the
    // data.
    badLength[19] = char(badLength[19] + 1);
    ACLList refused;
    EXPECT_FALSE(Load(refused, badLength));
}

// Damaged files are refused without reading out of bounds (the sanitizer build watches).
TEST(AclFile, DamagedImagesAreRefused)
{
    std::mt19937 rng(1);
    ACLList list;
    FillRich(list, rng);
    for (uint32_t version : {710u, 600u}) {
        const std::string image = Image(list, version);
        // Every truncation, including the empty image, must fail.
        for (size_t cut = 0; cut < image.size(); ++cut) {
            ACLList back;
            ASSERT_FALSE(Load(back, image.substr(0, cut))) << version << " cut at " << cut;
        }
        // Any changed byte before the checksum breaks the load (6.00 has no checksum over the header name).
        const size_t from = version == 600 ? 136 : 0;
        // Every seventh byte up to the checksum is flipped; 6.00 starts at 136.
        for (size_t at = from; at + 4 < image.size(); at += 7) {
            std::string flipped = image;
            flipped[at] = char(flipped[at] ^ 0x41);
            ACLList back;
            EXPECT_FALSE(Load(back, flipped)) << version << " byte " << at;
        }
    }
    // Absurd counts and lengths.
    std::string image = Image(list, 710);
    // Writing 0x7F into the high byte at these offsets makes the stored value far larger than the
    // image, and the load must be refused.
    for (size_t at : {8u, 24u + 8u}) {
        std::string absurd = image;
        absurd[at] = char(0x7F);
        ACLList back;
        EXPECT_FALSE(Load(back, absurd));
    }
    std::string v6 = Image(list, 600);
    v6[140] = char(0xFF);
    v6[144] = char(0xFF);
    ACLList back;
    EXPECT_FALSE(Load(back, v6));
    std::string wrongTag = image;
    // Changing a digit of the tag is refused.
    wrongTag[5] = '9';
    EXPECT_FALSE(Load(back, wrongTag));
}

namespace {

// The list as devices and exports see it: every reference expanded.
ACLList Expanded(const ACLList& list)
{
    // Works on a copy so the caller's list keeps its references and objects.
    ACLList copy(list);
    EXPECT_TRUE(copy.ExpandSublists() && copy.ExpandNetworks() && copy.ExpandServices());
    return copy;
}

bool HasReferences(const ACLList& list)
{
    for (const ACLEntry* e = list.mHead; e; e = e->mNext)
        if (e->HasReference()) return true;
    return list.HasObjects();
}

::testing::AssertionResult SameFirstMatch(const ACLList& expected, const ACLList& got, uint32_t seed)
{
    std::mt19937 rng(seed);
    // Compares the final action of both lists over 800 packets drawn from both lists' boundaries;
    // no match counts as deny, so a trailing implicit deny is treated alike.
    for (const testing_fm::Packet& p : testing_fm::BoundaryPackets({&expected, &got}, rng, 800)) {
        const auto a = testing_fm::FirstMatch(expected, p).value_or(kActionDeny);
        const auto b = testing_fm::FirstMatch(got, p).value_or(kActionDeny);
        if (a != b)
            return ::testing::AssertionFailure() << "seed " << seed << ": " << p.Text() << " gets " << a
                                                 << " from the list and " << b << " from its 6.00 image";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(AclFile, Version600KeepsWhatObjectsMeant)
{
    // "Deny via a network object, then permit any": 6.00 has no object lists, so the image used to
    // keep a reference to nothing and the list read back as permit ip any any.
    ACLList list;
    ACLList* blocked = list.FindNetwork(9, true);
    blocked->SetName("blocked");
    blocked->Append(Make({.source = "10.1.0.0/16"}));
    auto deny = Make({.action = kActionDeny});
    deny->mSourceNetworkRef = true;
    deny->mSourceNetworkID = 9;
    list.Append(std::move(deny));
    // Make({}) is permit any, the fallback after the deny.
    list.Append(Make({}));
    ACLList back;
    ASSERT_TRUE(Load(back, Image(list, 600)));
    EXPECT_FALSE(HasReferences(back));
    testing_fm::Packet p;
    p.source[12] = 10;
    p.source[13] = 1;
    p.source[15] = 1;
    EXPECT_EQ(testing_fm::FirstMatch(back, p), std::optional<uint32_t>(kActionDeny));
    p.source[13] = 2;
    EXPECT_EQ(testing_fm::FirstMatch(back, p), std::optional<uint32_t>(kActionPermit));
    // The list itself keeps its objects.
    EXPECT_EQ(list.mNetworks.size(), 1u);
    EXPECT_TRUE(list.mHead->mSourceNetworkRef);
}

TEST(AclFileProperty, Version600KeepsFirstMatchMeaning)
{
    const int n = 400;
    for (int seed = 1; seed <= n; ++seed) {
        // Seeds 800001 to 800400 each build their own list, and the seed is reported on failure so
        // a run can be replayed.
        const uint32_t runSeed = 800000 + uint32_t(seed);
        std::mt19937 rng(runSeed);
        ACLList list;
        // Objects with members and excluded members; IDs 1-3, and 4 stays missing.
        for (uint32_t id = 1; id <= 3; ++id) {
            ACLList* net = list.FindNetwork(id, true);
            for (uint32_t m = 0, count = 1 + rng() % 3; m < count; ++m) {
                auto member = testing_entries::RandomRule(rng);
                // The first member is never an except, so each network keeps at least one member
                // that is not an except.
                if (m > 0 && rng() % 3 == 0) member->mAction = kActionExcept;
                net->Append(std::move(member));
            }
            ACLList* svc = list.FindService(id, true);
            for (uint32_t m = 0, count = 1 + rng() % 2; m < count; ++m) {
                const uint32_t low = rng() % 100;
                // Service members are source-port ranges from low to at most low + 49, with low
                // below 100.
                svc->Append(Make({.sp1 = low, .sp2 = low + uint32_t(rng() % 50)}));
            }
            ACLList* sub = list.FindSublist(id, true);
            for (uint32_t m = 0, count = 1 + rng() % 3; m < count; ++m) sub->Append(testing_entries::RandomRule(rng));
        }
        // Two to nine entries, some turned into references to objects 1 to 4; ID 4 was never
        // created.
        for (uint32_t i = 0, count = 2 + rng() % 8; i < count; ++i) {
            auto e = testing_entries::RandomRule(rng);
            e->mLog = false;
            switch (rng() % 6) {
            case 0:
                e = std::make_unique<ACLEntry>();
                e->mSublistRef = true;
                e->mSublistID = 1 + rng() % 4;
                break;
            case 1:
                e->mSourceNetworkRef = true;
                e->mSourceNetworkID = 1 + rng() % 4;
                break;
            case 2:
                e->mTargetNetworkRef = true;
                e->mTargetNetworkID = 1 + rng() % 4;
                break;
            case 3:
                // Service references are added only to TCP or UDP rules.
                if (e->mProtocol == kProtoTCP || e->mProtocol == kProtoUDP) {
                    e->mTargetServiceRef = true;
                    e->mTargetServiceID = 1 + rng() % 4;
                }
                break;
            default:
                break;
            }
            list.Append(std::move(e));
        }
        // Copied before the image is built, so the expected meaning comes from the list as it was
        // made.
        const ACLList original(list);
        ACLList back;
        ASSERT_TRUE(Load(back, Image(list, 600))) << runSeed;
        ASSERT_FALSE(HasReferences(back)) << runSeed;
        ASSERT_TRUE(SameFirstMatch(Expanded(original), back, runSeed));
    }
}
