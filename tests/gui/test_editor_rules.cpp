// Table tests of the editor's pure rules: cell order, suggested names, the entry dialog's port and
// mask rules and the merge options mapping.
#include <gtest/gtest.h>

#include "common/entries.h"
#include "editor/entryrules.h"
#include "editor/listrules.h"
#include "editor/mergerules.h"

using testing_entries::Make;
using testing_entries::Spec;

// Only the final extension of the file name is replaced, in any case: "edge.v2.acl" keeps ".v2",
// and "EDGE.ACL" loses ".ACL". A dot in a directory name ("dir.d") is not an extension. A name
// that is only ".acl", or one that already ends in ".csv", gets ".csv" appended. An empty path
// gives "export.csv".
TEST(EditorRules, SuggestedCsvNameReplacesOnlyTheFileNamesExtension)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", "export.csv"},
        {"/lists/edge.v2.acl", "/lists/edge.v2.csv"},
        {"/lists/EDGE.ACL", "/lists/EDGE.csv"},
        {"/dir.d/noext", "/dir.d/noext.csv"},
        {"/lists/.acl", "/lists/.acl.csv"},
        {"/lists/same.csv", "/lists/same.csv.csv"},
    };
    // The path is streamed so a failure names its case.
    for (const auto& c : cases)
        EXPECT_EQ(SuggestedCsvName(QString::fromLatin1(c.path)), QString::fromLatin1(c.expected)) << c.path;
}

TEST(EditorRules, FileLabels)
{
    // An empty path gives the placeholder label, not an empty string.
    EXPECT_EQ(FileLabel({}), QStringLiteral("(no filename specified)"));
    // The label drops the directory and only the last extension, so "edge.v2.acl" becomes
    // "edge.v2".
    EXPECT_EQ(FileLabel(QStringLiteral("/a/edge.v2.acl")), QStringLiteral("edge.v2"));
    // An empty first path is named "unnamed file"; the second path is labelled like FileLabel.
    EXPECT_EQ(MergedLabel({}, QStringLiteral("/x/other.acl")), QStringLiteral("(unnamed file merged with other)"));
    EXPECT_EQ(MergedLabel(QStringLiteral("/x/a.acl"), QStringLiteral("/x/b.acl")), QStringLiteral("(a merged with b)"));
}

// Checks RowLess over every column and both directions for each ordered pair of five entries, then
// spot-checks chosen pairs.
TEST(EditorRules, EveryColumnOrdersBothWaysWithPositionTies)
{
    // Entries 0 and 2 differ only in action and the trailing established flag. Entries 3 and 4 are
    // ICMP with type 8 code 0 and with kICMPSplat for both.
    std::vector<std::unique_ptr<ACLEntry>> entries;
    entries.push_back(Make({kActionDeny, 6, "10.0.0.0/8", "any", 0, 65535, 80, 80}));
    entries.push_back(Make({kActionPermit, 17, "10.1.0.0/16", "1.2.3.4", 0, 65535, 53, 53}));
    entries.push_back(Make({kActionPermit, 6, "10.0.0.0/8", "any", 0, 65535, 80, 80, kICMPSplat, kICMPSplat, true}));
    entries.push_back(Make({kActionDeny, 1, "any", "any", 0, 65535, 0, 65535, 8, 0}));
    entries.push_back(Make({kActionDeny, 1, "any", "any", 0, 65535, 0, 65535, kICMPSplat, kICMPSplat}));
    // mIndex is set to each entry's vector position, so ties can be compared with position order.
    for (size_t i = 0; i < entries.size(); ++i) entries[i]->mIndex = uint32_t(i);
    // Only two entries carry notes, so the Notes column sees two distinct texts and three empty
    // ones.
    entries[0]->SetNotes("beta");
    entries[1]->SetNotes("Alpha");
    // Each pair is compared in both argument orders, including an entry with itself.
    for (int column = 0; column < kColumnCount; ++column)
        for (bool ascending : {true, false})
            for (auto& a : entries)
                for (auto& b : entries) {
                    const bool ab = RowLess(*a, *b, column, ascending), ba = RowLess(*b, *a, column, ascending);
                    // Asymmetry: no pair may be less in both orders.
                    EXPECT_FALSE(ab && ba);
                    if (a != b) {
                        // Distinct entries must always compare one way, even when their column
                        // values are equal.
                        EXPECT_TRUE(ab || ba) << "column " << column;  // total order
                    }
                    // The Item column is left out of the direction check.
                    if (a != b && column != kColItem) {
                        // Reversing the direction reverses every pair except ties, which keep
                        // position order both ways.
                        const bool up = RowLess(*a, *b, column, true), down = RowLess(*a, *b, column, false);
                        // Equal results both ways mark a tie, and a tie must keep position order.
                        // Entries 0 and 2 both have target port 80-80, so on kColTargetPort both
                        // directions put entry 0 (mIndex 0) first.
                        if (up == down) {
                            EXPECT_EQ(up, a->mIndex < b->mIndex) << "column " << column;
                        }
                    }
                }
    // Spot checks: ports by low then high, ICMP "any" after every type, established after not.
    EXPECT_TRUE(RowLess(*entries[1], *entries[0], kColTargetPort, true));
    // ICMP type 8 sorts before the kICMPSplat "any" entry in the Extra column.
    EXPECT_TRUE(RowLess(*entries[3], *entries[4], kColExtra, true));
    // Entry 2 differs from entry 0 by being established, and it sorts after.
    EXPECT_TRUE(RowLess(*entries[0], *entries[2], kColExtra, true));
    EXPECT_TRUE(RowLess(*entries[1], *entries[0], kColNotes, true));  // case-insensitive
    // Descending on Item puts entry 4, the last position, before entry 0.
    EXPECT_TRUE(RowLess(*entries[4], *entries[0], kColItem, false));
}

// Cell texts for three entry kinds, then the colours RowBackground and RowForeground give for
// analysis results and actions.
TEST(EditorRules, CellTexts)
{
    auto icmp = Make({kActionDeny, 1, "any", "any", 0, 65535, 0, 65535, 8, 0});
    auto tcp = Make({kActionPermit, 6, "10.0.0.0/8", "any", 0, 65535, 80, 80, kICMPSplat, kICMPSplat, true});
    auto udp = Make({kActionPermit, 17});
    tcp->mIndex = 4;
    // Item shows mIndex + 1, so mIndex 4 reads "5".
    EXPECT_EQ(CellText(*tcp, kColItem), QStringLiteral("5"));
    EXPECT_EQ(CellText(*tcp, kColAction), QStringLiteral("Permit"));
    EXPECT_EQ(CellText(*tcp, kColSource), QStringLiteral("10.0.0.0/8"));
    EXPECT_EQ(CellText(*tcp, kColExtra), QStringLiteral("established"));
    // A UDP entry with nothing extra shows "-".
    EXPECT_EQ(CellText(*udp, kColExtra), QStringLiteral("-"));
    // Only checked as non-empty; the exact ICMP wording is not fixed here.
    EXPECT_FALSE(CellText(*icmp, kColExtra).isEmpty());
    // Result 1 gives pink and result 2 gives grey. Result 0 gives an invalid colour, meaning the
    // row gets no background.
    EXPECT_EQ(RowBackground(1), QColor(255, 224, 224));
    EXPECT_EQ(RowBackground(2), QColor(224, 224, 224));
    EXPECT_FALSE(RowBackground(0).isValid());
    // Each of permit, rate-limit and deny has its own text colour; except gets an invalid colour,
    // meaning none.
    EXPECT_EQ(RowForeground(kActionPermit), QColor(0, 128, 0));
    EXPECT_EQ(RowForeground(kActionRatelimit), QColor(0, 0, 128));
    EXPECT_EQ(RowForeground(kActionDeny), QColor(192, 0, 0));
    EXPECT_FALSE(RowForeground(kActionExcept).isValid());
}

// The mask combo's fixed item list and how a prefix length maps to an index in it.
TEST(EntryRules, MaskListHas38ItemsInOrder)
{
    const auto& items = MaskItems();
    // Two special items, then prefixes 0 to 32 at indexes 2 to 34, then three more items, the last
    // being "Class C".
    ASSERT_EQ(items.size(), 38u);
    EXPECT_EQ(items[0].text, QStringLiteral("Any Address"));
    EXPECT_EQ(items[1].text, QStringLiteral("Single IP"));
    EXPECT_EQ(items[2].text, QStringLiteral("0 (0.0.0.0)"));
    // A prefix item sits at prefix + 2, so /17 is at 19.
    EXPECT_EQ(items[19].text, QStringLiteral("17 (255.255.128.0)"));
    EXPECT_EQ(items[34].text, QStringLiteral("32 (255.255.255.255)"));
    EXPECT_EQ(items[37].text, QStringLiteral("Class C"));
    // MaskIndexFor sends /0 to "Any Address" and /32 to "Single IP" rather than their numbered
    // items; other lengths use prefix + 2, so 8 gives 10.
    EXPECT_EQ(MaskIndexFor(0), 0);
    EXPECT_EQ(MaskIndexFor(32), 1);
    EXPECT_EQ(MaskIndexFor(8), 10);
}

// A range is shown in the mode that fits it, and reading the fields back must give the same range.
TEST(EntryRules, PortsOpenInTheirMode)
{
    const struct {
        uint32_t low, high;
        PortMode mode;
        const char* first;
    } cases[] = {
        {0, 65535, PortMode::Any, "0"},        {80, 80, PortMode::Equals, nullptr},
        {1024, 65535, PortMode::Greater, "1023"}, {0, 79, PortMode::Less, "80(http)"},
        {10, 20, PortMode::Range, "10"},
    };
    for (const auto& c : cases) {
        const PortFields f = PortFieldsFor(c.low, c.high);
        EXPECT_EQ(f.mode, c.mode) << c.low << "-" << c.high;
        if (c.first) {
            EXPECT_EQ(f.first, QString::fromLatin1(c.first));
        }
        // Reading the fields back gives the range again.
        const PortReading r = ReadPorts(f.mode, f.first, f.second, QStringLiteral("Source"));
        ASSERT_TRUE(r.ok) << c.low << "-" << c.high;
        EXPECT_EQ(r.low, c.low);
        EXPECT_EQ(r.high, c.high);
    }
}

TEST(EntryRules, PortFieldsAreReadByMode)
{
    // One row per input. ok says whether it is accepted; low and high give the range on success,
    // and bad gives the reported text on failure.
    const struct {
        PortMode mode;
        const char* first;
        const char* second;
        bool ok;
        uint32_t low, high;
        const char* bad;
    } cases[] = {
        {PortMode::Any, "xyz", "", true, 0, 65535, nullptr},
        {PortMode::Equals, "=23", "", true, 23, 23, nullptr},
        {PortMode::Equals, " 80 ", "", true, 80, 80, nullptr},
        {PortMode::Equals, "telnet", "", true, 23, 23, nullptr},
        {PortMode::Equals, "", "", true, 0, 0, nullptr},
        {PortMode::Equals, "xyz", "", false, 0, 0, "xyz"},
        {PortMode::Equals, "70000", "", false, 0, 0, "70000"},
        {PortMode::Greater, "1023", "", true, 1024, 65535, nullptr},
        {PortMode::Greater, "65535", "", false, 0, 0, "65535"},
        {PortMode::Less, "80", "", true, 0, 79, nullptr},
        {PortMode::Less, "0", "", false, 0, 0, "0"},
        {PortMode::Range, "443", "80", true, 80, 443, nullptr},
        {PortMode::Range, "10", "abc!", false, 0, 0, "abc!"},
    };
    // Any ignores its text. "=23" and " 80 " are read as 23 and 80, "telnet" as 23, and empty
    // Equals as 0-0. Greater refuses 65535 and Less refuses 0, since nothing lies beyond them.
    // Range swaps 443/80 into 80-443, and a bad second field is the one reported.
    for (const auto& c : cases) {
        const PortReading r =
            ReadPorts(c.mode, QString::fromLatin1(c.first), QString::fromLatin1(c.second), QStringLiteral("Target"));
        EXPECT_EQ(r.ok, c.ok) << c.first << " " << c.second;
        if (c.ok) {
            EXPECT_EQ(r.low, c.low) << c.first;
            EXPECT_EQ(r.high, c.high) << c.first;
        } else {
            // badText is the offending field's own text, including any stray characters such as
            // "abc!".
            EXPECT_EQ(r.badText, QString::fromLatin1(c.bad));
            // The box names the field and what it takes.
            EXPECT_TRUE(r.message.contains(QStringLiteral("Target port field"))) << r.message.toStdString();
            // " to 6553" is a prefix of the "0 to 65535" range that every message gives.
            EXPECT_TRUE(r.message.contains(QStringLiteral(" to 6553"))) << r.message.toStdString();
        }
    }
    // The field name from the fourth argument appears in the full wording.
    EXPECT_EQ(ReadPorts(PortMode::Equals, QStringLiteral("70000"), {}, QStringLiteral("Source")).message,
              QStringLiteral("The Source port field holds \"70000\", which is no port. Type a number from 0 to 65535 or "
                             "a service name such as www."));
    // A bad second field in Range mode is described as the field after "through".
    EXPECT_EQ(ReadPorts(PortMode::Range, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("Target")).message,
              QStringLiteral("The Target port field after \"through\" holds \"x\", which is no port. Type a number from "
                             "0 to 65535 or a service name such as www."));
}

// How the merge options dialog's choice turns the proposed flags into the flags used.
TEST(MergeRules, ChoicesMapToFlags)
{
    // The two proposals differ only in the fourth flag; ProposedChoiceText reads it as
    // original-list versus new-list action.
    const MergeFlags longer{true, true, true, true}, shorter{true, true, true, false};
    using S = SpecificChoice;
    // Automatic returns the proposal unchanged whatever the specific choice. In these rows,
    // Specific always yields a true first flag and Mathematical a false one.
    const struct {
        MergeFlags proposed;
        MergeChoice choice;
        S specific;
        bool mathRestrictive;
        MergeFlags expected;
    } cases[] = {
        {longer, MergeChoice::Automatic, S::LessRestrictive, false, longer},
        {shorter, MergeChoice::Automatic, S::OriginalAction, false, shorter},
        {shorter, MergeChoice::Specific, S::OriginalAction, false, {true, true, true, true}},
        {longer, MergeChoice::Specific, S::NewAction, false, {true, true, true, false}},
        {longer, MergeChoice::Specific, S::MoreRestrictive, false, {true, true, false, true}},
        {longer, MergeChoice::Specific, S::LessRestrictive, true, {true, false, false, true}},
        {longer, MergeChoice::Mathematical, S::OriginalAction, true, {false, true, true, true}},
        {shorter, MergeChoice::Mathematical, S::NewAction, false, {false, false, true, false}},
    };
    // The choice and specific values are streamed as integers so a failing row can be found.
    for (const auto& c : cases)
        EXPECT_EQ(ApplyMergeChoice(c.proposed, c.choice, c.specific, c.mathRestrictive), c.expected)
            << int(c.choice) << " " << int(c.specific);
    // The fourth flag set: conflicts take the original list's action.
    EXPECT_EQ(ProposedChoiceText(longer).second, QStringLiteral("Overlapping conflicting rules use action of original list."));
    // The fourth flag clear: conflicts take the new list's action.
    EXPECT_EQ(ProposedChoiceText(shorter).second, QStringLiteral("Overlapping conflicting rules use action of new list."));
    EXPECT_EQ(ProposedChoiceText(longer).first, QStringLiteral("More specific rules have priority over less specific rules"));
    // With the first two flags clear, the second line speaks of restrictiveness instead, even
    // though the fourth flag is set.
    EXPECT_EQ(ProposedChoiceText({false, false, true, true}).second,
              QStringLiteral("Conflicts should be resolved with the less restrictive rule."));
}
