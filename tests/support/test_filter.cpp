// Wildcard matching and the AND/OR search filter.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/cpstringarray.h"
#include "support/cpstringfind.h"

namespace {
// One row of the table: the expected Match result when case matters and when it does not.
struct MatchCase {
    const char* pattern;
    const char* text;
    bool exact;        // result when case matters
    bool ignoreCase;   // result when it does not
};
}

// '*' matches any run of characters, including an empty one, '?' matches exactly one character,
// every other character is literal, and the pattern must cover the whole text. For "*b" against
// "abab", the star must take "aba", not just "a", so that 'b' lands on the last character.
TEST(Wildcard, MatchTable)
{
    const MatchCase cases[] = {
        {"a*c", "abc", true, true},
        {"a*c", "ac", true, true},
        {"a*c", "abd", false, false},
        {"a?c", "abc", true, true},
        {"a?c", "ac", false, false},
        {"*", "", true, true},
        {"", "", true, true},
        {"", "anything", true, true},
        {"*", "anything", true, true},
        {"?", "", false, false},         // '?' never matches the end of the text
        {"*?", "", false, false},
        {"*?", "x", true, true},
        {"abc", "ABC", false, true},
        {"ABC", "abc", false, true},
        {"abc", "abcd", false, false},   // the whole text must match
        {"abc", "ab", false, false},
        {"a*b*c", "axxbyyc", true, true},
        {"a*b*c", "axxbyy", false, false},
        {"*b", "abab", true, true},      // the star must give back characters
        {"*ab*ab", "xabyab", true, true},
        {"**a**", "bab", true, true},
        {"a*", "a", true, true},
        {"*.acl", "LIST.ACL", false, true},
        {"PIX Version *", "PIX Version 6.3(4)", true, true},
        {"PIX Version *", "pix version 6.3", false, true},
        {"PIX Version *", "PIX Version", false, false},
        {"\xc3\xa9", "\xc3\x89", false, false},   // only ASCII letters fold
        {"[a]", "[a]", true, true},               // no character classes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Match(false, c.text, c.pattern), c.exact) << c.pattern << " / " << c.text;
        EXPECT_EQ(Match(true, c.text, c.pattern), c.ignoreCase) << c.pattern << " / " << c.text << " (no case)";
    }
}

TEST(Wildcard, ManyStarsStayFast)
{
    // A backtracking matcher that recurses per star takes exponential time here.
    std::string text(2000, 'a');
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "a*";
    // There is no 'b' in the text, so this must fail. Without the 'b', every star may match
    // nothing and the last star takes the remaining 1960 characters, so the second call succeeds.
    EXPECT_FALSE(Match(false, text.c_str(), (pattern + "b").c_str()));
    EXPECT_TRUE(Match(false, text.c_str(), pattern.c_str()));
}

TEST(WildcardDeathTest, NullArgumentsAreProgrammingErrors)
{
    // Match asserts on null arguments, and the death test looks for the assertion text "string &&
    // filter".
    EXPECT_DEATH(Match(false, nullptr, "a"), "string && filter");
    EXPECT_DEATH(Match(true, "a", nullptr), "string && filter");
}

namespace {
struct ExpectedTerm {
    std::string pattern;
    cpFilterOp op;
};

// Reads the filter's mTerms directly. Each term's op joins it to the next term, and the last term
// is expected to carry None.
void ExpectTerms(const cpSearchFilter& filter, const std::vector<ExpectedTerm>& expected, const std::string& what)
{
    ASSERT_EQ(filter.Count(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(filter.mTerms[i].pattern, expected[i].pattern) << what << " term " << i;
        EXPECT_EQ(filter.mTerms[i].op, expected[i].op) << what << " term " << i;
    }
}

// Short names that keep the rows of the tables below readable.
constexpr cpFilterOp AND = cpFilterOp::And;
constexpr cpFilterOp OR = cpFilterOp::Or;
constexpr cpFilterOp END = cpFilterOp::None;
}

// Each term is wrapped in '*' on both sides, so it matches anywhere inside a string. With
// operators on, and/or and &&/|| split the query in any letter case, but only with blanks on both
// sides. With stripQuotes, quoted text is one term; without it, the quotes stay part of the words.
// An empty query gives no terms with operators and one "**" term without.
TEST(BuildFilter, Terms)
{
    struct Case {
        const char* query;
        bool stripQuotes;
        bool useOperators;
        std::vector<ExpectedTerm> terms;
    } cases[] = {
        {"web and mail", false, true, {{"*web*", AND}, {"*mail*", END}}},
        {"web and mail", false, false, {{"*web and mail*", END}}},
        {"\"a and b\" or c", true, true, {{"*a and b*", OR}, {"*c*", END}}},
        {"\"a and b\" or c", false, true, {{"*\"a*", AND}, {"*b\"*", OR}, {"*c*", END}}},
        {"\"quoted\"", true, false, {{"*quoted*", END}}},
        {"x || y && z", false, true, {{"*x*", OR}, {"*y*", AND}, {"*z*", END}}},
        {"X Or Y AnD Z", false, true, {{"*X*", OR}, {"*Y*", AND}, {"*Z*", END}}},
        {"web and ", false, true, {{"*web*", AND}}},          // nothing after the last operator
        {"", false, true, {}},
        {"", false, false, {{"**", END}}},
        {"and or", false, true, {{"*and or*", END}}},        // operators need blanks on both sides
        {"a and  or b", false, true, {{"*a*", AND}, {"**", OR}, {"*b*", END}}},   // empty middle term
        {"deny ip any", false, true, {{"*deny ip any*", END}}},
    };
    for (const auto& c : cases)
        ExpectTerms(BuildFilter(c.query, c.stripQuotes, c.useOperators, false), c.terms, c.query);
    // The last argument sets only mIgnoreCase.
    EXPECT_TRUE(BuildFilter("x", false, true, true).mIgnoreCase);
    EXPECT_FALSE(BuildFilter("x", false, true, false).mIgnoreCase);
}

// Joins 300 terms with "or" to check that none is dropped and that only the last term carries END.
TEST(BuildFilter, KeepsEveryTermOfALongQuery)
{
    std::string query = "t0";
    for (int i = 1; i < 300; ++i)
        query += " or t" + std::to_string(i);
    cpSearchFilter filter = BuildFilter(query, true, true, false);
    ASSERT_EQ(filter.Count(), 300u);
    EXPECT_EQ(filter.mTerms[299].pattern, "*t299*");
    EXPECT_EQ(filter.mTerms[299].op, END);
    EXPECT_EQ(filter.mTerms[298].op, OR);

    std::vector<std::string> row = {"t299"};
    EXPECT_TRUE(MatchFilter(filter, row));
    row = {"nothing"};
    EXPECT_FALSE(MatchFilter(filter, row));
}

TEST(MatchFilter, GroupsFromTheRight)
{
    // x OR y AND z is x OR (y AND z): with x present the missing z does not matter.
    cpSearchFilter filter = BuildFilter("x or y and z", false, true, false);
    EXPECT_TRUE(MatchFilter(filter, std::vector<std::string>{"x"}));
    EXPECT_TRUE(MatchFilter(filter, std::vector<std::string>{"y", "z"}));
    EXPECT_FALSE(MatchFilter(filter, std::vector<std::string>{"y"}));

    // a AND b OR c is a AND (b OR c): c alone is not enough.
    filter = BuildFilter("a and b or c", false, true, false);
    EXPECT_FALSE(MatchFilter(filter, std::vector<std::string>{"c"}));
    EXPECT_TRUE(MatchFilter(filter, std::vector<std::string>{"a", "c"}));
}

TEST(MatchFilter, AnyStringSatisfiesATerm)
{
    cpStringArray columns;
    columns.Append("permit");
    columns.Append("10.1.1.0/24");
    columns.Append("www");
    EXPECT_TRUE(MatchFilter(BuildFilter("PERMIT and 10.1.1", false, true, true), columns));
    EXPECT_FALSE(MatchFilter(BuildFilter("PERMIT and 10.1.1", false, true, false), columns));
    EXPECT_TRUE(MatchFilter(BuildFilter("deny || ww?", false, true, false), columns));
    EXPECT_FALSE(MatchFilter(BuildFilter("deny", false, false, false), columns));
}

TEST(MatchFilter, EmptyFilterMatchesEverything)
{
    // A default filter has no terms and matches every row, even an empty one.
    cpSearchFilter empty;
    EXPECT_TRUE(MatchFilter(empty, std::vector<std::string>{}));
    EXPECT_TRUE(MatchFilter(empty, std::vector<std::string>{"x"}));
    // A term against no strings at all does not hold.
    EXPECT_FALSE(MatchFilter(BuildFilter("", false, false, false), std::vector<std::string>{}));
}

TEST(MatchFilter, AgreesWithRightGroupedEvaluation)
{
    // Random queries over single-letter terms, checked against a direct right-grouped evaluation.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        // Each query has one to six terms, and each term is one of the letters a to e.
        int n = 1 + static_cast<int>(rng() % 6);
        std::vector<char> letters;
        std::vector<cpFilterOp> ops;
        std::string query;
        for (int i = 0; i < n; ++i) {
            letters.push_back(static_cast<char>('a' + rng() % 5));
            query += letters.back();
            if (i + 1 < n) {
                ops.push_back(rng() % 2 ? AND : OR);
                // Picks the spelling of each operator at random, so the word forms, the symbol
                // forms and the upper-case "OR" are all covered.
                query += ops.back() == AND ? (rng() % 2 ? " and " : " && ") : (rng() % 2 ? " OR " : " || ");
            }
        }
        std::vector<std::string> present;
        for (char c = 'a'; c <= 'e'; ++c)
            if (rng() % 2)
                present.push_back(std::string(1, c));
        // holds(i) is true when term i's letter is among the strings present.
        auto holds = [&](int i) {
            for (const auto& s : present)
                if (s[0] == letters[i])
                    return true;
            return false;
        };
        // Evaluates term i with its operator applied to the rest of the query; for example, "a and
        // b or c" becomes a && (b || c).
        std::function<bool(int)> rightGrouped = [&](int i) -> bool {
            if (i == n - 1)
                return holds(i);
            return ops[i] == AND ? (holds(i) && rightGrouped(i + 1)) : (holds(i) || rightGrouped(i + 1));
        };
        cpSearchFilter filter = BuildFilter(query, true, true, false);
        // The count check shows that no term was lost or split before the results are compared.
        ASSERT_EQ(filter.Count(), static_cast<size_t>(n)) << query;
        ASSERT_EQ(MatchFilter(filter, present), rightGrouped(0)) << query;
    }
}
