// Rendering a list as IOS or PIX lines and importing those lines again keeps its meaning: every
// packet at the boundaries of the rules gets the same first-match action from both lists.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/firstmatch.h"
#include "devicetext/convert.h"
#include "devicetext/importlists.h"
#include "devicetext/render.h"

namespace {

using testing_fm::BoundaryPackets;
using testing_fm::FirstMatch;

// Switches that RandomEntry reads. The defaults give an extended list where TCP entries may carry
// "established" and ICMP entries may carry a code.
struct Limits {
    bool established = true;   // PIX writes "established tcp 0" instead of a list line
    bool icmpCodes = true;     // PIX cannot match an ICMP code
    bool standard = false;     // a standard list keeps only the source
};

// Fills the source block or the target block of e. About one draw in three gives "any" as (0, 0).
// Otherwise one of five base addresses is paired with one of six prefixes, so /30 to /32 blocks
// sit next to wide /8 ones.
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

// Chooses a port match. In two cases of five, low and high are left as they were, which is "any"
// on a fresh entry. One case gives a single port. The other two give a span: draws of 1024 and 22
// are swapped to give 22..1024. The table holds the edge values 0, 1, 65534 and 65535.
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

// Builds one entry under limits. Source and target blocks are always drawn. Ports are drawn only
// for TCP and UDP, "established" only for TCP, and type and code only for ICMP. Protocol 47 stands
// for a protocol that is none of those three. Log is set on about one entry in four, and notes on
// one in five.
std::unique_ptr<ACLEntry> RandomEntry(std::mt19937& rng, const Limits& limits)
{
    static const uint8_t kProtocols[] = {kProtoAny, kProtoICMP, kProtoTCP, kProtoUDP, 47};
    auto e = std::make_unique<ACLEntry>();
    // An odd draw gives permit, so each action comes up about half the time.
    e->mAction = rng() % 2 ? kActionPermit : kActionDeny;
    RandomBlock(rng, *e, true);
    if (limits.standard) return e;   // protocol any, target as fresh
    e->mProtocol = kProtocols[rng() % 5];
    RandomBlock(rng, *e, false);
    if (e->mProtocol == kProtoTCP || e->mProtocol == kProtoUDP) {
        RandomPorts(rng, e->mSourcePort1, e->mSourcePort2);
        RandomPorts(rng, e->mTargetPort1, e->mTargetPort2);
    }
    // When limits.established is false, no entry gets the flag, so the rendered text never needs
    // it.
    if (e->mProtocol == kProtoTCP && limits.established) e->mTCPEstablished = rng() % 3 == 0;
    if (e->mProtocol == kProtoICMP) {
        static const uint16_t kTypes[] = {kICMPSplat, 0, 3, 8, 11};
        e->mICMPType = kTypes[rng() % 5];
        // IOS writes type 0 as "Echo-reply", which stands for every code.
        if (limits.icmpCodes && e->mICMPType != kICMPSplat && e->mICMPType != 0 && rng() % 2)
            e->mICMPCode = uint16_t(rng() % 4);
    }
    // Log and notes take further draws, so every later draw in the same round depends on reaching
    // them in the same order.
    e->mLog = rng() % 4 == 0;
    if (rng() % 5 == 0) e->SetNotes("web servers");
    return e;
}

// count is rng() % 12 + 1, so each list has between 1 and 12 entries and is never empty.
ACLList RandomList(std::mt19937& rng, const Limits& limits)
{
    ACLList list;
    const size_t count = rng() % 12 + 1;
    for (size_t i = 0; i < count; ++i) list.Append(RandomEntry(rng, limits));
    return list;
}

// Puts an optional header line ahead of the rendered lines. Passing nullptr gives the rendered
// lines alone, as the numbered standard test does.
cpStringArray ToLines(const std::vector<std::string>& rendered, const char* first)
{
    cpStringArray lines;
    if (first) lines.Append(first);
    for (const std::string& line : rendered) lines.Append(line);
    return lines;
}

// Checks every packet BoundaryPackets derives from both lists. A mismatch prints the packet and
// the rendered text, so the failing line can be seen.
void ExpectSameMeaning(const ACLList& original, const ACLList& imported, std::mt19937& rng, const std::string& text)
{
    for (const auto& packet : BoundaryPackets({&original, &imported}, rng, 400)) {
        ASSERT_EQ(FirstMatch(original, packet), FirstMatch(imported, packet)) << packet.Text() << "\n" << text;
    }
}

// Ends every line with a newline. Its result is only used in failure messages.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

// The fixed seed makes each run draw the same 150 lists. Each list is rendered under a name, put
// after a header line, and imported by that name. The import must report nothing, keep the entry
// count, and match on every boundary packet.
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
        // gtest evaluates the streamed message only when the assertion fails, so *log is read only
        // when log holds a value.
        ASSERT_FALSE(log.has_value()) << *log;
        ASSERT_EQ(imported.Count(), original.Count()) << Joined(rendered);
        ExpectSameMeaning(original, imported, rng, Joined(rendered));
    }
}

// Standard lists keep only the source block. They are rendered under the number "42" and imported
// with no header line.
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

// PIX output cannot hold "established" or ICMP codes, so the random lists leave both out. The
// rendered lines follow a PIX version line.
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

namespace {

// One random line of an IOS extended list, kept as its parts so that its meaning can be worked
// out without the importer.
struct TextRule {
    bool deny = false;
    uint8_t protocol = 0;
    uint32_t source = 0, target = 0;
    int sourcePrefix = 0, targetPrefix = 0;
    std::string sourceOp, targetOp;   // "", "eq", "lt", "gt", "range", "neq"
    // sp1 and sp2 belong to sourceOp, and tp1 and tp2 to targetOp. The second value of each pair
    // is only read by "range".
    uint32_t sp1 = 0, sp2 = 0, tp1 = 0, tp2 = 0;
    bool established = false;
    bool log = false;

    // An empty op matches every port. Any op other than the four named ones is treated as an
    // inclusive range: "range 22 80" matches 22 and 80 but not 81.
    static bool PortMatches(const std::string& op, uint32_t a, uint32_t b, uint32_t port)
    {
        if (op.empty()) return true;
        if (op == "eq") return port == a;
        if (op == "neq") return port != a;
        if (op == "lt") return port < a;
        if (op == "gt") return port > a;
        return port >= a && port <= b;
    }

    // The last four of the 16 bytes are read as the IPv4 value, most significant byte first. If
    // any of the first twelve bytes is nonzero there is no match, even for "any". Prefix 0 is
    // handled apart because shifting a 32-bit value by 32 is undefined. Prefix 24 gives the mask
    // 0xFFFFFF00.
    static bool InIPv4(const std::array<uint8_t, 16>& address, uint32_t block, int prefix)
    {
        const uint32_t value = uint32_t(address[12]) << 24 | uint32_t(address[13]) << 16 |
                               uint32_t(address[14]) << 8 | address[15];
        for (int i = 0; i < 12; ++i)
            if (address[i] != 0) return false;
        const uint32_t mask = prefix == 0 ? 0 : ~0u << (32 - prefix);
        return (value & mask) == (block & mask);
    }

    // Protocol 0 matches every protocol. Ports are compared only for TCP and UDP. "established"
    // requires the packet's established flag; without it the flag is not looked at.
    bool Matches(const testing_fm::Packet& p) const
    {
        if (protocol != 0 && protocol != p.protocol) return false;
        if (!InIPv4(p.source, source, sourcePrefix) || !InIPv4(p.target, target, targetPrefix)) return false;
        if (protocol == kProtoTCP || protocol == kProtoUDP) {
            if (!PortMatches(sourceOp, sp1, sp2, p.sourcePort) || !PortMatches(targetOp, tp1, tp2, p.targetPort))
                return false;
        }
        return !(established && !p.established);
    }

    // Writes four octets, most significant first, each masked to 0..255.
    static std::string Dotted(uint32_t v)
    {
        return std::to_string(v >> 24) + "." + std::to_string(v >> 16 & 255) + "." + std::to_string(v >> 8 & 255) +
               "." + std::to_string(v & 255);
    }

    static std::string Block(uint32_t address, int prefix)
    {
        if (prefix == 0) return "any";
        if (prefix == 32) return "host " + Dotted(address);
        return Dotted(address) + " " + Dotted(~(~0u << (32 - prefix)));
    }

    // The result starts with a space so it can be appended directly after the block. "range"
    // writes both numbers; every other op writes only the first.
    static std::string Ports(const std::string& op, uint32_t a, uint32_t b)
    {
        if (op.empty()) return "";
        if (op == "range") return " range " + std::to_string(a) + " " + std::to_string(b);
        return " " + op + " " + std::to_string(a);
    }

    // The leading space indents the line under its "ip access-list extended" header. Protocols 0,
    // 6 and 17 get names, and any other number is written as digits, such as "47". "established"
    // always comes before "log".
    std::string Text() const
    {
        std::string text = deny ? " deny " : " permit ";
        text += protocol == 0 ? "ip" : protocol == 6 ? "tcp" : protocol == 17 ? "udp" : std::to_string(protocol);
        text += " " + Block(source, sourcePrefix) + Ports(sourceOp, sp1, sp2);
        text += " " + Block(target, targetPrefix) + Ports(targetOp, tp1, tp2);
        if (established) text += " established";
        if (log) text += " log";
        return text;
    }
};

// Unlike RandomBlock, the base address is masked to its prefix, so the written address has no host
// bits set. Prefix 0 is drawn here too. The empty op and "neq" each fill two of the eight slots,
// so they come up twice as often as the others.
TextRule RandomTextRule(std::mt19937& rng)
{
    static const uint32_t kBases[] = {0x0A000000, 0x0A010000, 0x0A010100, 0xC0A80100, 0xC0A801FE};
    static const int kPrefixes[] = {0, 8, 16, 24, 32};
    static const uint8_t kProtocols[] = {0, 6, 17, 47};
    static const char* kOps[] = {"", "", "eq", "lt", "gt", "range", "neq", "neq"};
    static const uint32_t kPorts[] = {0, 1, 22, 53, 80, 1024, 65534, 65535};
    TextRule r;
    r.deny = rng() % 2;
    r.protocol = kProtocols[rng() % 4];
    r.sourcePrefix = kPrefixes[rng() % 5];
    r.targetPrefix = kPrefixes[rng() % 5];
    const auto mask = [](int prefix) { return prefix == 0 ? 0u : ~0u << (32 - prefix); };
    r.source = kBases[rng() % 5] & mask(r.sourcePrefix);
    r.target = kBases[rng() % 5] & mask(r.targetPrefix);
    auto ports = [&](std::string& op, uint32_t& a, uint32_t& b) {
        op = kOps[rng() % 8];
        a = kPorts[rng() % 8];
        b = kPorts[rng() % 8];
        if (a > b) std::swap(a, b);
        // "lt 0" would match no port and "gt 65535" neither, so the bound is moved by one and the
        // rule can match something.
        if (op == "lt" && a == 0) a = 1;
        if (op == "gt" && a == 65535) a = 65534;
    };
    if (r.protocol == kProtoTCP || r.protocol == kProtoUDP) {
        ports(r.sourceOp, r.sp1, r.sp2);
        ports(r.targetOp, r.tp1, r.tp2);
    }
    // Only TCP rules get "established", in about one case of four.
    r.established = r.protocol == kProtoTCP && rng() % 4 == 0;
    r.log = rng() % 3 == 0;
    return r;
}

// The first matching rule decides the action. nullopt means no rule matched, and it is compared
// with FirstMatch's result for the same packet.
std::optional<uint32_t> TextFirstMatch(const std::vector<TextRule>& rules, const testing_fm::Packet& p)
{
    for (const TextRule& r : rules)
        if (r.Matches(p)) return r.deny ? kActionDeny : kActionPermit;
    return std::nullopt;
}

}  // namespace

// Lines as an operator writes them (neq and log included) import with their meaning, and the
// imported list rendered and imported again keeps it too.
TEST(ImportThenRenderThenImport, KeepsFirstMatchMeaning)
{
    // Each round writes 1 to 10 random rules under an extended header. The text is imported and
    // checked against TextRule's own matching. It is then rendered, imported a second time, and
    // checked against the first import.
    std::mt19937 rng(4242);
    for (int round = 0; round < 150; ++round) {
        std::vector<TextRule> rules(rng() % 10 + 1);
        std::string text = "ip access-list extended EDGE\n";
        for (TextRule& r : rules) {
            r = RandomTextRule(rng);
            text += r.Text() + "\n";
        }
        cpStringArray lines;
        ASSERT_TRUE(lines.LoadFromText("hostname r1\n" + text));
        ACLList first;
        std::optional<std::string> log;
        ASSERT_TRUE(ConvertAccessListLines(lines, "EDGE", first, &log));
        ASSERT_FALSE(log.has_value()) << *log << text;
        size_t logged = 0;
        // mLog counts as 0 or 1, so logged is the number of entries that carry log.
        for (const ACLEntry* e = first.mHead; e; e = e->mNext) logged += e->mLog;
        for (const auto& packet : BoundaryPackets({&first}, rng, 300))
            ASSERT_EQ(TextFirstMatch(rules, packet), FirstMatch(first, packet)) << packet.Text() << "\n" << text;

        std::vector<std::string> rendered;
        // The second pass starts from the imported list, not from the TextRules, so only
        // render-then-import is checked here.
        ASSERT_TRUE(RenderCiscoAccessList(rendered, &first, "EDGE"));
        ACLList second;
        ASSERT_TRUE(ConvertAccessListLines(ToLines(rendered, "hostname r1"), "EDGE", second, &log));
        ASSERT_FALSE(log.has_value()) << *log << Joined(rendered);
        ASSERT_EQ(second.Count(), first.Count());
        size_t loggedAgain = 0;
        for (const ACLEntry* e = second.mHead; e; e = e->mNext) loggedAgain += e->mLog;
        // IOS writes one option: "established" wins over "log".
        size_t establishedAndLogged = 0;
        // For example, if three entries were logged and one of them was also established, the
        // second import should have two logged entries.
        for (const ACLEntry* e = first.mHead; e; e = e->mNext) establishedAndLogged += e->mLog && e->mTCPEstablished;
        EXPECT_EQ(loggedAgain, logged - establishedAndLogged);
        ExpectSameMeaning(first, second, rng, Joined(rendered));
    }
}

// Our JUNOS and NetScreen renderers' output, imported back, keeps the list's meaning.
TEST(RenderThenImport, JunosFilterKeepsItsMeaning)
{
    // The rendered terms are placed between an "edit firewall filter" line and "top", and the list
    // is imported by that filter name. Exact() requires that the import reported nothing.
    std::mt19937 rng(2024);
    for (int round = 0; round < 150; ++round) {
        const ACLList original = RandomList(rng, Limits{});
        std::vector<std::string> rendered;
        ASSERT_TRUE(RenderJuniperTerms(rendered, &original));
        rendered.insert(rendered.begin(), "edit firewall filter ovex_in");
        rendered.push_back("top");
        // The string_views point into rendered's strings, so rendered must not change while lines
        // is in use.
        std::vector<std::string_view> lines(rendered.begin(), rendered.end());
        ACLList imported;
        const ImportResult result = ImportConfigList(lines, "ovex_in", ImportOptions{}, imported);
        ASSERT_TRUE(result.Exact()) << result.LogText() << Joined(rendered);
        ExpectSameMeaning(original, imported, rng, Joined(rendered));
    }
}

namespace {

// What a policy firewall is given for a list, worked out apart from the renderer: a permit with
// "established" is left out, a deny with it loses it, and a deny of an ICMP type without a code
// stands for every ICMP message. The number of entries changed is counted.
ACLList StatefulReading(const ACLList& list, size_t& changed)
{
    // The copy keeps every other field of the entry. An established TCP permit is counted and
    // skipped by continue, so it never reaches out. changed is only added to, so the caller starts
    // it at zero.
    ACLList out;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
        auto copy = std::make_unique<ACLEntry>(*e);
        const bool deny = e->mAction == kActionDeny;
        if (e->mProtocol == kProtoTCP && e->mTCPEstablished) {
            ++changed;
            if (!deny) continue;
            copy->mTCPEstablished = false;
        } else if (deny && e->mProtocol == kProtoICMP && e->mICMPType != kICMPSplat && e->mICMPCode == kICMPSplat) {
            ++changed;
            // A type with no code widened to every ICMP message only makes the deny cover more
            // packets.
            copy->mICMPType = kICMPSplat;
        }
        out.Append(std::move(copy));
    }
    return out;
}

}  // namespace

// ICMP types and codes and "established" included: what the policies hold is exactly the list
// where nothing was reported, and otherwise never lets through a packet the list would not.
TEST(RenderThenImport, NetscreenPoliciesKeepTheirMeaning)
{
    // Inbound and outbound lists are rendered into the same vector, with true and false choosing
    // the direction. Each is then imported from those shared lines by its zone pair. The number of
    // losses each render reports must equal the number of entries StatefulReading changed.
    std::mt19937 rng(31337);
    size_t lossy = 0;
    for (int round = 0; round < 200; ++round) {
        const ACLList inbound = RandomList(rng, Limits{});
        const ACLList outbound = RandomList(rng, Limits{});
        std::vector<std::string> rendered;
        RenderLosses inboundLosses, outboundLosses;
        ASSERT_TRUE(RenderNetscreenAccessList(rendered, &inbound, true, &inboundLosses));
        ASSERT_TRUE(RenderNetscreenAccessList(rendered, &outbound, false, &outboundLosses));
        std::vector<std::string_view> lines(rendered.begin(), rendered.end());
        for (const auto& [name, original, losses] :
             {std::tuple{"untrust:trust", &inbound, &inboundLosses}, std::tuple{"trust:untrust", &outbound, &outboundLosses}}) {
            size_t changed = 0;
            const ACLList expected = StatefulReading(*original, changed);
            ASSERT_EQ(losses->size(), changed) << name << "\n" << Joined(rendered);
            // lossy counts the lists, two per round, that had at least one changed entry.
            lossy += changed > 0;
            ACLList imported;
            const ImportResult result = ImportConfigList(lines, name, ImportOptions{}, imported);
            ASSERT_TRUE(result.Exact()) << name << "\n" << result.LogText() << Joined(rendered);
            ExpectSameMeaning(expected, imported, rng, Joined(rendered));
            // The safe side: no packet the list denies (or leaves to the default) gets through.
            for (const auto& packet : BoundaryPackets({original, &imported}, rng, 400)) {
                // Only packets the imported policies permit are checked, and each must be
                // permitted by the original list. A packet the policies deny may differ from the
                // list.
                if (FirstMatch(imported, packet) == std::optional<uint32_t>(kActionPermit)) {
                    ASSERT_EQ(FirstMatch(*original, packet), std::optional<uint32_t>(kActionPermit))
                        << packet.Text() << "\n" << Joined(rendered);
                }
            }
        }
    }
    // Without this, a seed that never drew established entries or code-less ICMP denies would pass
    // without testing the lossy path.
    EXPECT_GT(lossy, 20u);   // the random lists do reach the entries policies cannot hold
}
