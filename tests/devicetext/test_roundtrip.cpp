// Rendering a list as IOS or PIX lines and importing those lines again keeps its meaning: every
// packet at the boundaries of the rules gets the same first-match action from both lists.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/firstmatch.h"
#include "devicetext/convert.h"
#include "devicetext/render.h"

namespace {

using testing_fm::BoundaryPackets;
using testing_fm::FirstMatch;

struct Limits {
    bool established = true;   // PIX writes "established tcp 0" instead of a list line
    bool icmpCodes = true;     // PIX cannot match an ICMP code
    bool standard = false;     // a standard list keeps only the source
};

void RandomBlock(std::mt19937& rng, ACLEntry& e, bool source)
{
    static const uint32_t kBases[] = {0x0A000000, 0x0A010000, 0x0A010100, 0xC0A80100, 0xC0A801FE};
    static const int kPrefixes[] = {8, 16, 24, 30, 31, 32};
    if (rng() % 3 == 0) {
        source ? e.SetSourceIPv4(0, 0) : e.SetTargetIPv4(0, 0);
        return;
    }
    const uint32_t base = kBases[rng() % 5];
    const int prefix = kPrefixes[rng() % 6];
    source ? e.SetSourceIPv4(base, prefix) : e.SetTargetIPv4(base, prefix);
}

void RandomPorts(std::mt19937& rng, uint32_t& low, uint32_t& high)
{
    static const uint32_t kPorts[] = {0, 1, 22, 23, 53, 80, 1023, 1024, 65534, 65535};
    switch (rng() % 5) {
    case 0:
    case 1:
        return;   // any
    case 2:
        low = high = kPorts[rng() % 10];
        return;
    default: {
        uint32_t a = kPorts[rng() % 10], b = kPorts[rng() % 10];
        if (a > b) std::swap(a, b);
        low = a;
        high = b;
    }
    }
}

std::unique_ptr<ACLEntry> RandomEntry(std::mt19937& rng, const Limits& limits)
{
    static const uint8_t kProtocols[] = {kProtoAny, kProtoICMP, kProtoTCP, kProtoUDP, 47};
    auto e = std::make_unique<ACLEntry>();
    e->mAction = rng() % 2 ? kActionPermit : kActionDeny;
    RandomBlock(rng, *e, true);
    if (limits.standard) return e;   // protocol any, target as fresh
    e->mProtocol = kProtocols[rng() % 5];
    RandomBlock(rng, *e, false);
    if (e->mProtocol == kProtoTCP || e->mProtocol == kProtoUDP) {
        RandomPorts(rng, e->mSourcePort1, e->mSourcePort2);
        RandomPorts(rng, e->mTargetPort1, e->mTargetPort2);
    }
    if (e->mProtocol == kProtoTCP && limits.established) e->mTCPEstablished = rng() % 3 == 0;
    if (e->mProtocol == kProtoICMP) {
        static const uint16_t kTypes[] = {kICMPSplat, 0, 3, 8, 11};
        e->mICMPType = kTypes[rng() % 5];
        // IOS writes type 0 as "Echo-reply", which stands for every code.
        if (limits.icmpCodes && e->mICMPType != kICMPSplat && e->mICMPType != 0 && rng() % 2)
            e->mICMPCode = uint16_t(rng() % 4);
    }
    e->mLog = rng() % 4 == 0;
    if (rng() % 5 == 0) e->SetNotes("web servers");
    return e;
}

ACLList RandomList(std::mt19937& rng, const Limits& limits)
{
    ACLList list;
    const size_t count = rng() % 12 + 1;
    for (size_t i = 0; i < count; ++i) list.Append(RandomEntry(rng, limits));
    return list;
}

cpStringArray ToLines(const std::vector<std::string>& rendered, const char* first)
{
    cpStringArray lines;
    if (first) lines.Append(first);
    for (const std::string& line : rendered) lines.Append(line);
    return lines;
}

void ExpectSameMeaning(const ACLList& original, const ACLList& imported, std::mt19937& rng, const std::string& text)
{
    for (const auto& packet : BoundaryPackets({&original, &imported}, rng, 400)) {
        ASSERT_EQ(FirstMatch(original, packet), FirstMatch(imported, packet)) << packet.Text() << "\n" << text;
    }
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

TEST(RenderThenImport, IosNamedExtendedListKeepsItsMeaning)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 150; ++round) {
        const ACLList original = RandomList(rng, Limits{});
        std::vector<std::string> rendered;
        ASSERT_TRUE(RenderCiscoAccessList(rendered, &original, "EDGE_IN"));
        const cpStringArray lines = ToLines(rendered, "hostname r1");
        ACLList imported;
        std::optional<std::string> log;
        ASSERT_TRUE(ConvertAccessListLines(lines, "EDGE_IN", imported, &log));
        ASSERT_FALSE(log.has_value()) << *log;
        ASSERT_EQ(imported.Count(), original.Count()) << Joined(rendered);
        ExpectSameMeaning(original, imported, rng, Joined(rendered));
    }
}

TEST(RenderThenImport, IosNumberedStandardListKeepsItsMeaning)
{
    std::mt19937 rng(99);
    Limits standard;
    standard.standard = true;
    for (int round = 0; round < 100; ++round) {
        const ACLList original = RandomList(rng, standard);
        std::vector<std::string> rendered;
        ASSERT_TRUE(RenderCiscoAccessList(rendered, &original, "42"));
        const cpStringArray lines = ToLines(rendered, nullptr);
        ACLList imported;
        std::optional<std::string> log;
        ASSERT_TRUE(ConvertAccessListLines(lines, "42", imported, &log));
        ASSERT_FALSE(log.has_value()) << *log;
        ASSERT_EQ(imported.Count(), original.Count()) << Joined(rendered);
        ExpectSameMeaning(original, imported, rng, Joined(rendered));
    }
}

TEST(RenderThenImport, PixListKeepsItsMeaning)
{
    std::mt19937 rng(777);
    Limits pix;
    pix.established = false;
    pix.icmpCodes = false;
    for (int round = 0; round < 150; ++round) {
        const ACLList original = RandomList(rng, pix);
        std::vector<std::string> rendered;
        ASSERT_TRUE(RenderPixAccessList(rendered, &original, "outside_in"));
        const cpStringArray lines = ToLines(rendered, "PIX Version 6.3(4)");
        ACLList imported;
        std::optional<std::string> log;
        ASSERT_TRUE(ConvertAccessListLines(lines, "outside_in", imported, &log));
        ASSERT_FALSE(log.has_value()) << *log;
        ASSERT_EQ(imported.Count(), original.Count()) << Joined(rendered);
        ExpectSameMeaning(original, imported, rng, Joined(rendered));
    }
}
