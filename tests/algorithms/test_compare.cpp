// Comparison report: one complete page checked piece by piece, then the findings (runs, moved
// lines, lines only in one list, repeats) on small lists, and comparing a list with itself.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "algorithms/compare.h"
#include "common/entries.h"
#include "randomacl.h"

using testing_entries::Make;
using testing_entries::Spec;

namespace {

// Distinct rules A, B, C, ... (no characters that need escaping in their text).
Spec Rule(char name)
{
    // Rule indexes this table by name - 'A', so only names 'A' to 'H' are valid. The rules differ
    // only in their source block, which keeps every pair of them unequal.
    static const char* sources[] = {"10.1.0.0/16", "10.2.0.0/16", "10.3.0.0/16", "10.4.0.0/16", "10.5.0.0/16",
                                    "10.6.0.0/16", "10.7.0.0/16", "10.8.0.0/16"};
    return Spec{.source = sources[name - 'A']};
}

void Build(ACLList& list, const std::string& names)
{
    // Appends one rule per character in order, so list line i (from 1) holds the rule named
    // names[i-1]; a repeated letter gives equal entries.
    for (char c : names) list.Append(Make(Rule(c)));
}

std::string Text(char name)
{
    return EntryText(*Make(Rule(name)));
}

std::string Report(const std::string& names1, const std::string& names2, const char* f1 = nullptr,
                   const char* f2 = nullptr)
{
    ACLList a, b;
    Build(a, names1);
    Build(b, names2);
    // A failed comparison records a test failure and yields an empty string, so the later checks
    // fail instead of crashing.
    auto report = CompareLists(a, b, f1, f2);
    EXPECT_TRUE(report.has_value());
    return report.value_or("");
}

bool Has(const std::string& report, const std::string& piece)
{
    return report.find(piece) != std::string::npos;
}

std::string Summary(const std::string& report)
{
    // Cuts from the summary heading to just before the long-report heading, so expected summaries
    // start at "BRIEF SUMMARY" and end with the asterisks before " LONG REPORT".
    const size_t from = report.find("BRIEF SUMMARY");
    const size_t to = report.find("LONG REPORT");
    return report.substr(from, to - from);
}

// Font tags the report opens per kind of line, as its legend states: green for moved, blue for
// only in list 2, red for only in list 1, purple for repeated copies.
const std::string kGreen = "<FONT COLOR=\"#00aa11\">";
const std::string kBlue = "<FONT COLOR=\"#0000FF\">";
const std::string kRed = "<FONT COLOR=\"#FF0000\">";
const std::string kPurple = "<FONT COLOR=\"#FF00FF\">";

}  // namespace

TEST(CompareLists, IdenticalListsGiveOneRunAndNoColour)
{
    const std::string expected =
        "<HTML>\n<HEAD>\n<TITLE>ACCESS LIST COMPARISON</TITLE>\n</HEAD><BODY BGCOLOR=FFFFFF TEXT=000000>"
        "<FONT SIZE=+2>ACCESS LIST COMPARISON</FONT><BR>\n<BR>\n"
        "List 1 File is: a.acl<BR>\nList 2 File is: b.acl<BR>\n<BR>\n"
        "\n\n<B>*****************BRIEF SUMMARY**********************</B><BR>\n<BR>\n"
        "3 Matching Lines --> List 1 Lines 1 - 3 --> List 2 Lines 1 - 3\n<BR>\n"
        "<BR>\n\n\n<B>***************** LONG REPORT **********************</B><BR>\n<BR>\n"
        "<B>Input List 1</B><BR>\n" + kRed + "Red lines are found only in list 1\n</FONT><BR>\n"
        "1: " + Text('A') + "<BR>\n2: " + Text('B') + "<BR>\n3: " + Text('C') + "<BR>\n"
        "<BR><B>Input List 2</B><BR>" + kBlue + "Blue lines are found only in list 2<BR>\n</FONT>" + kGreen +
        "Green lines may have been moved to a different location<BR>\n</FONT>" + kPurple +
        "Purple lines may have been copied from list 1 more than once<BR>\n</FONT>"
        "1:1 " + Text('A') + "<BR>\n2:2 " + Text('B') + "<BR>\n3:3 " + Text('C') + "<BR>\n</BODY>\n</HTML>";
    EXPECT_EQ(Report("ABC", "ABC", "a.acl", "b.acl"), expected);
}

TEST(CompareLists, MovedLinesAreReportedAndGreen)
{
    const std::string r = Report("ABC", "BCA");
    EXPECT_EQ(Summary(r),
              "BRIEF SUMMARY**********************</B><BR>\n<BR>\n"
              "2 Matching Lines --> List 1 Lines 2 - 3 --> List 2 Lines 1 - 2\n<BR>\n"
              "1 Matching Line --> List 1 Line 1 --> List 2 Line 3 \n<BR>\n" + kGreen +
              "List 1 Line 1 may have been moved to a different location in list 2 Line 3\n<BR>\n</FONT>"
              "<BR>\n\n\n<B>***************** ");
    EXPECT_TRUE(Has(r, "1:2 " + Text('B') + "<BR>\n2:3 " + Text('C') + "<BR>\n" + kGreen + "3:1 " + Text('A') +
                           "</FONT><BR>\n"));

    // The longer run stays; the shorter earlier one is the one that moved.
    const std::string r2 = Report("ABCDE", "DEABC");
    EXPECT_TRUE(Has(r2, kGreen + "2 List 1 Lines 4 - 5 may have been moved to a different location in list 2 "
                                 "Lines 1 - 2\n<BR>\n</FONT>"));
    EXPECT_TRUE(Has(r2, kGreen + "1:4 " + Text('D') + "</FONT><BR>\n" + kGreen + "2:5 " + Text('E') +
                            "</FONT><BR>\n3:1 " + Text('A')));
}

TEST(CompareLists, RepeatedAndUnusedLines)
{
    const std::string r = Report("AB", "AA");
    EXPECT_TRUE(Has(r, "1 Matching Line --> List 1 Line 1 --> List 2 Line 1 \n<BR>\n"
                       "1 Matching Line --> List 1 Line 1 --> List 2 Line 2 \n<BR>\n" +
                           kRed + "Line 2 from List 1 was not used in list 2\n<BR>\n</FONT>"));
    EXPECT_TRUE(Has(r, "1: " + Text('A') + "<BR>\n" + kRed + "2: " + Text('B') + "</FONT><BR>\n"));
    // The second copy of A is purple and labelled 2:1, which is its list 2 position followed by
    // the list 1 line it came from.
    EXPECT_TRUE(Has(r, "1:1 " + Text('A') + "<BR>\n" + kPurple + "2:1 " + Text('A') + "</FONT><BR>\n"));

    EXPECT_TRUE(Has(Report("ABC", "A"), kRed + "2 Lines 2 - 3 from List 1 were not used in list 2\n<BR>\n</FONT>"));
}

TEST(CompareLists, LinesOnlyInListTwo)
{
    const std::string r = Report("A", "DEAF");
    // DEAF against A: lines only in list 2 are grouped by stretch (D,E before the match, F after
    // it), and in the listing they show N instead of a list 1 line number.
    EXPECT_TRUE(Has(r, kBlue + "2 Lines 1 - 2 are only in list 2\n<BR>\n</FONT>"
                               "1 Matching Line --> List 1 Line 1 --> List 2 Line 3 \n<BR>\n" +
                           kBlue + "Line 4 is only in list 2\n<BR>\n</FONT>"));
    EXPECT_TRUE(Has(r, kBlue + "1:N " + Text('D') + "</FONT><BR>\n"));
    EXPECT_TRUE(Has(r, kBlue + "4:N " + Text('F') + "</FONT><BR>\n"));
}

TEST(CompareLists, EmptyLists)
{
    EXPECT_TRUE(Has(Report("ABC", ""), kRed + "3 Lines 1 - 3 from List 1 were not used in list 2\n<BR>\n</FONT>"));
    EXPECT_TRUE(Has(Report("", "AB"), kBlue + "2 Lines 1 - 2 are only in list 2\n<BR>\n</FONT>"));
    const std::string none = Report("", "");
    EXPECT_EQ(Summary(none), "BRIEF SUMMARY**********************</B><BR>\n<BR>\n<BR>\n\n\n<B>***************** ");
    EXPECT_FALSE(Has(none, "List 1 File is:"));
}

TEST(CompareLists, EqualityIgnoresNotesButNotActions)
{
    ACLList a, b;
    a.Append(Make(Rule('A')));
    b.Append(Make(Rule('A')))->SetNotes("a remark");
    Spec denied = Rule('A');
    denied.action = kActionDeny;
    a.Append(Make(Rule('B')));
    b.Append(Make(denied));
    const std::string r = CompareLists(a, b).value();
    EXPECT_TRUE(Has(r, "1 Matching Line --> List 1 Line 1 --> List 2 Line 1 \n"));
    EXPECT_TRUE(Has(r, kBlue + "Line 2 is only in list 2\n"));
}

TEST(CompareLists, EntryTextIsEscaped)
{
    ACLList a, b;
    auto e = Make({.protocol = 6, .tp1 = 0, .tp2 = 1023});   // "port<1024"
    // The note holds &, ', ", < and >. Each is expected as a decimal character reference, both in
    // the entry text and in the file names.
    e->SetNotes("R&D's \"lab\" <x>");
    a.Append(std::make_unique<ACLEntry>(*e));
    b.Append(std::move(e));
    const std::string r = CompareLists(a, b, "<a>.acl", "b&c.acl").value();
    EXPECT_TRUE(Has(r, "port&#60;1024 (R&#38;D&#39;s &#34;lab&#34; &#60;x&#62;)<BR>\n"));
    EXPECT_FALSE(Has(r, "<x>"));
    EXPECT_TRUE(Has(r, "List 1 File is: &#60;a&#62;.acl<BR>\nList 2 File is: b&#38;c.acl<BR>\n"));
}

TEST(CompareLists, LeavesListOneAloneAndRenumbersListTwo)
{
    ACLList a, b;
    Build(a, "ABC");
    Build(b, "CBA");
    // Every index is set to 77 so the checks can see what CompareLists rewrites: list 1's indexes
    // must stay, and list 2's must be renumbered from 0 in list order.
    for (ACLEntry* e = a.mHead; e; e = e->mNext) e->mIndex = 77;
    for (ACLEntry* e = b.mHead; e; e = e->mNext) e->mIndex = 77;
    const ACLEntry* first = a.mHead;
    ASSERT_TRUE(CompareLists(a, b).has_value());
    EXPECT_EQ(a.mHead, first);
    EXPECT_EQ(a.Count(), 3u);
    for (const ACLEntry* e = a.mHead; e; e = e->mNext) EXPECT_EQ(e->mIndex, 77u);
    uint32_t i = 0;
    for (const ACLEntry* e = b.mHead; e; e = e->mNext) EXPECT_EQ(e->mIndex, i++);
}

TEST(CompareLists, ListComparedWithItselfIsOneRun)
{
    const int n = testing_algo::Iterations(200);
    for (int seed = 1; seed <= n; ++seed) {
        std::mt19937 rng(500000 + seed);
        ACLList list;
        // Between 1 and 30 rules. RandomList copies earlier rules, so a list often holds equal
        // entries, yet comparing the list with itself must still give one unbroken run.
        testing_algo::RandomList(rng, list, 1 + rng() % 30);
        const size_t count = list.Count();
        const std::string r = CompareLists(list, list).value();
        const std::string summary = Summary(r);
        const std::string run = count == 1 ? "1 Matching Line --> List 1 Line 1 --> List 2 Line 1 \n"
                                           : std::to_string(count) + " Matching Lines --> List 1 Lines 1 - " +
                                                 std::to_string(count) + " --> List 2 Lines 1 - " +
                                                 std::to_string(count) + "\n";
        ASSERT_EQ(summary, "BRIEF SUMMARY**********************</B><BR>\n<BR>\n" + run +
                               "<BR>\n<BR>\n\n\n<B>***************** ")
            << "seed " << 500000 + seed;
        size_t colours = 0;
        // Counts every font tag in the page; any moved, repeated or one-sided line would add a tag
        // beyond the legend's four.
        for (size_t at = r.find("<FONT COLOR"); at != std::string::npos; at = r.find("<FONT COLOR", at + 1)) ++colours;
        ASSERT_EQ(colours, 4u) << "seed " << 500000 + seed;   // the four legend lines only
    }
}
