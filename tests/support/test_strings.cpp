// cpStringArray: additions, removals, splitting, joining and the counting helpers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cpstringarray.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace std::string_literals;

namespace {
// Copies every item into a vector of std::string, for comparison with gmock matchers.
std::vector<std::string> Items(const cpStringArray& array)
{
    return {array.begin(), array.end()};
}

// Builds an array from literals and fails the test if any Append returns null.
cpStringArray Make(std::initializer_list<const char*> items)
{
    cpStringArray array;
    for (const char* item : items)
        EXPECT_NE(array.Append(item), nullptr);
    return array;
}
}

TEST(StringArray, AdditionsReturnTheStoredCopy)
{
    cpStringArray array;
    char source[] = "source";
    const char* stored = array.Append(source);
    ASSERT_NE(stored, nullptr);
    // Append stores its own copy, so the returned pointer differs from the source, and changing
    // the source afterwards leaves the stored text as it was.
    EXPECT_NE(stored, source);
    source[0] = 'X';
    EXPECT_STREQ(array.Get(0), "source");

    // AddCopy copies at most the given count, for example 3 of "abcdef", and fewer when the text
    // ends first.
    EXPECT_STREQ(array.AddCopy("abcdef", 3), "abc");
    EXPECT_STREQ(array.AddCopy("ab", 10), "ab");   // stops at the end of the text
    EXPECT_STREQ(array.Add("moved"s), "moved");
    std::unique_ptr<char[]> heap(new char[3]{'h', 'i', '\0'});
    EXPECT_STREQ(array.Add(std::move(heap)), "hi");
    // The format is printf-style: "%s-%03d" with "n" and 7 gives "n-007".
    EXPECT_STREQ(array.AddFormatted("%s-%03d", "n", 7), "n-007");
    EXPECT_THAT(Items(array), ElementsAre("source", "abc", "ab", "moved", "hi", "n-007"));
}

// Each adding call returns null for a null text and leaves the array unchanged.
TEST(StringArray, NullTextsAreRefused)
{
    cpStringArray array = Make({"keep"});
    EXPECT_EQ(array.Append(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(array.Add(std::unique_ptr<char[]>()), nullptr);
    EXPECT_EQ(array.AddCopy(nullptr, 4), nullptr);
    EXPECT_THAT(Items(array), ElementsAre("keep"));
}

// Items are C strings, so a std::string is cut at its first NUL: "ab\0cd" is stored as "ab".
// TotalLength is then 2 + 2 + 2 = 6.
TEST(StringArray, ItemsAreCStrings)
{
    cpStringArray array;
    array.Add("ab\0cd"s);
    array.Append("ef\0gh"s);
    array.InsertFront("ij\0"s);
    EXPECT_THAT(Items(array), ElementsAre("ij", "ab", "ef"));
    EXPECT_EQ(array.TotalLength(), 6u);
}

// The steps run {b,d} → {b,c,d} → {a,b,c,d}. The count is then 4, so index 4 appends "e", and
// index 6 exceeds the count of 5 and is refused.
TEST(StringArray, InsertAtMovesLaterItemsUp)
{
    cpStringArray array = Make({"b", "d"});
    EXPECT_STREQ(array.InsertAt(1, "c"), "c");
    EXPECT_STREQ(array.InsertFront("a"), "a");
    EXPECT_STREQ(array.InsertAt(4, "e"), "e");    // at the count: appends
    EXPECT_EQ(array.InsertAt(6, "x"), nullptr);   // beyond the count: refused
    EXPECT_THAT(Items(array), ElementsAre("a", "b", "c", "d", "e"));
}

// Every accessor returns null past the end, even for index SIZE_MAX.
TEST(StringArray, AccessorsAreNullBeyondTheCount)
{
    cpStringArray empty;
    EXPECT_EQ(empty.Get(0), nullptr);
    EXPECT_EQ(empty.First(), nullptr);
    EXPECT_EQ(empty.Last(), nullptr);
    EXPECT_EQ(empty.At(0), nullptr);

    cpStringArray array = Make({"one", "two"});
    EXPECT_STREQ(array.First(), "one");
    EXPECT_STREQ(array.Last(), "two");
    EXPECT_EQ(array.Get(2), nullptr);
    EXPECT_EQ(array.Get(SIZE_MAX), nullptr);
}

// Replace and RemoveAt hand back the old text, while DeleteAt and DeleteFirst free it and return a
// bool. The steps run {a,b,c,d,e} → {a,B,c,d,e} → {B,c,d,e} → {B,d,e} → {d,e}.
TEST(StringArray, RemovalsHandBackOrFree)
{
    cpStringArray array = Make({"a", "b", "c", "d", "e"});
    EXPECT_EQ(array.Replace(1, "B"), "b");
    EXPECT_EQ(array.RemoveAt(0), "a");
    EXPECT_TRUE(array.DeleteAt(1));    // "c"
    EXPECT_TRUE(array.DeleteFirst());  // "B"
    EXPECT_THAT(Items(array), ElementsAre("d", "e"));

    // Out of range: nothing happens.
    EXPECT_EQ(array.Replace(2, "x"), std::nullopt);
    EXPECT_EQ(array.RemoveAt(2), std::nullopt);
    EXPECT_FALSE(array.DeleteAt(2));
    EXPECT_THAT(Items(array), ElementsAre("d", "e"));

    cpStringArray none;
    EXPECT_FALSE(none.DeleteFirst());
}

TEST(StringArray, TruncateKeepsTheFirstItems)
{
    cpStringArray array = Make({"1", "2", "3", "4", "5"});
    // Truncate keeps the first n items, and a larger n changes nothing. The array stays usable
    // after being emptied.
    array.Truncate(2);
    EXPECT_THAT(Items(array), ElementsAre("1", "2"));
    array.Truncate(5);
    EXPECT_EQ(array.Count(), 2u);
    array.Truncate(0);
    EXPECT_TRUE(array.Empty());
    EXPECT_NE(array.Append("again"), nullptr);
    array.Clear();
    EXPECT_EQ(array.Count(), 0u);
}

// Space, tab, CR, LF, vertical tab and form feed all separate words. Runs of them give no empty
// items, and blank or null input succeeds without adding anything.
TEST(StringArray, SplitWhitespace)
{
    cpStringArray array;
    EXPECT_TRUE(array.SplitWhitespace("  a  b\tc "));
    EXPECT_THAT(Items(array), ElementsAre("a", "b", "c"));

    cpStringArray words;
    EXPECT_TRUE(words.SplitWhitespace("\x0b" "permit\r\nip\fany\x0c"));
    EXPECT_THAT(Items(words), ElementsAre("permit", "ip", "any"));

    cpStringArray nothing;
    EXPECT_TRUE(nothing.SplitWhitespace(""));
    EXPECT_TRUE(nothing.SplitWhitespace(" \t\r\n"));
    EXPECT_TRUE(nothing.SplitWhitespace(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(nothing.Empty());

    // Splitting appends to what is there.
    EXPECT_TRUE(array.SplitWhitespace("d"));
    EXPECT_THAT(Items(array), ElementsAre("a", "b", "c", "d"));
}

// Every occurrence of the separator cuts the text and empty pieces are kept, so n separators give
// n + 1 pieces. Matching runs left to right, so "a:::b" split on "::" cuts at the first two colons
// and leaves ":b".
TEST(StringArray, SplitOnKeepsEmptyPieces)
{
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> items;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"a", ",", {"a"}},
        {"", ",", {""}},
        {",", ",", {"", ""}},
        {"a,b,", ",", {"a", "b", ""}},
        {"a::b:c", "::", {"a", "b:c"}},
        {"a:::b", "::", {"a", ":b"}},
        {"x\r\ny", "\r\n", {"x", "y"}},
    };
    for (const auto& c : cases) {
        cpStringArray array;
        EXPECT_TRUE(array.SplitOn(c.text, c.separator)) << c.text;
        EXPECT_THAT(Items(array), ElementsAreArray(c.items)) << c.text;
    }
}

// An empty or null separator is refused and the array is left as it was. A null text with a valid
// separator succeeds and adds nothing.
TEST(StringArray, SplitOnRefusesAnEmptySeparator)
{
    cpStringArray array = Make({"kept"});
    EXPECT_FALSE(array.SplitOn("a,b", ""));
    EXPECT_FALSE(array.SplitOn("a,b", static_cast<const char*>(nullptr)));
    EXPECT_FALSE(array.SplitOn(std::string_view("a,b"), std::string_view()));
    EXPECT_TRUE(array.SplitOn(static_cast<const char*>(nullptr), ","));
    EXPECT_THAT(Items(array), ElementsAre("kept"));
}

// Join puts the separator only between items, and an empty array gives "". JoinInPlace replaces
// the items with the single joined text, so an empty array becomes one empty item.
TEST(StringArray, Join)
{
    cpStringArray empty;
    EXPECT_EQ(empty.Join(", "), "");
    EXPECT_EQ(Make({"only"}).Join(", "), "only");
    EXPECT_EQ(Make({"a", "", "c"}).Join("\r\n"), "a\r\n\r\nc");

    cpStringArray array = Make({"x", "y", "z"});
    EXPECT_TRUE(array.JoinInPlace("+"));
    EXPECT_THAT(Items(array), ElementsAre("x+y+z"));
    EXPECT_TRUE(empty.JoinInPlace("+"));
    EXPECT_THAT(Items(empty), ElementsAre(""));
}

// Because SplitOn keeps empty pieces, joining with the same separator gives back the text exactly;
// for example, "" → {""} → "".
TEST(StringArray, SplitThenJoinRestoresTheText)
{
    for (const char* text : {"", ",", "a,,b", ",lead", "trail,", "no separator"}) {
        cpStringArray array;
        ASSERT_TRUE(array.SplitOn(text, ","));
        EXPECT_EQ(array.Join(","), text);
    }
}

// Trimming removes spaces, tabs and CR LF from each item. Items that become empty stay until
// RemoveEmpty drops them.
TEST(StringArray, TrimAllAndRemoveEmpty)
{
    cpStringArray array = Make({"  a  ", "\t", "", " b", "c\r\n", "   "});
    array.TrimLeftAll();
    EXPECT_THAT(Items(array), ElementsAre("a  ", "", "", "b", "c\r\n", ""));
    array.TrimRightAll();
    EXPECT_THAT(Items(array), ElementsAre("a", "", "", "b", "c", ""));
    array.RemoveEmpty();
    EXPECT_THAT(Items(array), ElementsAre("a", "b", "c"));
}

TEST(StringArray, Counting)
{
    cpStringArray array = Make({"Eth0", "eth0", "ETH0", "eth1", "serial0", ""});
    EXPECT_EQ(array.CountEqual("eth0"), 1u);
    // Both counts compare whole strings, so "eth" matches none of the items.
    EXPECT_EQ(array.CountEqualNoCase("eth0"), 3u);
    EXPECT_EQ(array.CountEqualNoCase("eth"), 0u);
    EXPECT_EQ(array.CountEqual(""), 1u);
    // "eth?" matches eth0 and eth1 exactly. Ignoring case adds Eth0 and ETH0, giving 4.
    EXPECT_EQ(array.CountMatching("eth?", false), 2u);
    EXPECT_EQ(array.CountMatching("eth?", true), 4u);
    EXPECT_EQ(array.CountMatching("*", false), 6u);
    // Four items of four characters, plus "serial0" (7) and "" (0), give 23.
    EXPECT_EQ(array.TotalLength(), 4u * 4 + 7);
}

// LoadFromText replaces the contents, and CR LF, a lone CR or a lone LF each end a line. Text that
// ends with a line end gives a final empty item, and empty text gives one empty item.
TEST(StringArray, LoadFromTextReplacesWithLines)
{
    cpStringArray array = Make({"old"});
    EXPECT_TRUE(array.LoadFromText("a\r\nb\rc\nd"));
    EXPECT_THAT(Items(array), ElementsAre("a", "b", "c", "d"));
    EXPECT_TRUE(array.LoadFromText("last line ends\r\n"));
    EXPECT_THAT(Items(array), ElementsAre("last line ends", ""));
    EXPECT_TRUE(array.LoadFromText(""));
    EXPECT_THAT(Items(array), ElementsAre(""));
}

TEST(StringArray, CopiesAreIndependent)
{
    cpStringArray original = Make({"a", "b"});
    cpStringArray copy(original);
    // The copy is deep: changing the original through At leaves the copy's items unchanged.
    original.At(0)->assign("changed");
    EXPECT_THAT(Items(copy), ElementsAre("a", "b"));

    cpStringArray target = Make({"x"});
    EXPECT_TRUE(target.AppendAll(copy));
    EXPECT_THAT(Items(target), ElementsAre("x", "a", "b"));
    // Appending the array to itself appends only the three items it held at the start, giving six.
    EXPECT_TRUE(target.AppendAll(target));
    EXPECT_THAT(Items(target), ElementsAre("x", "a", "b", "x", "a", "b"));
    // Assign replaces the contents with copies of the other array's items. Assigning an array to
    // itself leaves it unchanged.
    EXPECT_TRUE(target.Assign(copy));
    EXPECT_THAT(Items(target), ElementsAre("a", "b"));
    EXPECT_TRUE(target.Assign(target));
    EXPECT_THAT(Items(target), ElementsAre("a", "b"));
}

TEST(StringArray, ManyAdditionsKeepOrderAndAddresses)
{
    // Growth and insertions move the item table, never the texts already handed out, short ones
    // included.
    cpStringArray array;
    std::vector<const char*> stored;
    for (int i = 0; i < 5000; ++i)
        stored.push_back(array.AddFormatted("i%d", i));
    const char* front = array.InsertFront("front");
    for (int i = 0; i < 5000; ++i) {
        // After InsertFront, each item sits one index later but at the same address, with its text
        // intact.
        ASSERT_EQ(array.Get(i + 1), stored[i]);
        ASSERT_STREQ(stored[i], cpFormat("i%d", i).c_str());
    }
    // Deleting "i0" at index 1 leaves the front item and its text where they were.
    ASSERT_TRUE(array.DeleteAt(1));
    EXPECT_EQ(array.First(), front);
    EXPECT_STREQ(front, "front");
}
