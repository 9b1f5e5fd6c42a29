/*
 * Matches text against '*' and '?' wildcard patterns and evaluates search filters built from them.
 * BuildFilter cuts a query at its AND/OR operators into terms, each wrapped as a "*piece*" pattern
 * and tagged with the operator that follows it. MatchFilter then walks those terms in order,
 * asking Match whether any of the given strings fits each one.
 */
#include "support/cpstringfind.h"

#include <algorithm>

#include "support/cpassert.h"
#include "support/cpstringarray.h"
#include "support/cptext.h"

namespace {
// Only ASCII letters fold, since cpToLower leaves every other character as it is.
bool SameChar(bool ignoreCase, char a, char b)
{
    return a == b || (ignoreCase && cpToLower(a) == cpToLower(b));
}
}

bool Match(bool ignoreCase, const char* text, const char* pattern)
{
    CP_ASSERT_MSG(text && pattern, "string && filter");
    if (!*pattern)
        return true;
    // Greedy scan that remembers the last '*': on a mismatch the star takes one more character.
    // Linear in practice and never recursive, whatever the pattern.
    const char* star = nullptr;
    const char* resume = nullptr;
    // Trace of "*b" on "ab": the star is skipped and remembered, 'a' fails against 'b', so the
    // star takes 'a' and 'b' then matches 'b'; both run out together and the result is true.
    while (*text) {
        if (*pattern == '*') {
            while (*pattern == '*')
                ++pattern;
            if (!*pattern)
                return true;
            star = pattern;
            resume = text;
        } else if (*pattern == '?' || (*pattern && SameChar(ignoreCase, *pattern, *text))) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star;
            text = ++resume;
        } else {
            return false;
        }
    }
    // With the text used up, only trailing stars may remain, as in "ab*" on "ab".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

const char* FilterOpText(cpFilterOp op)
{
    switch (op) {
    case cpFilterOp::And: return " AND ";
    case cpFilterOp::Or: return " OR ";
    // None marks the last term and has no text.
    default: return "";
    }
}

namespace {
struct OperatorForm {
    std::string_view text;
    cpFilterOp op;
};

// Each form starts and ends with a space, so words such as "BRAND" or "ORDER" never split a query.
constexpr OperatorForm kOperators[] = {
    {" AND ", cpFilterOp::And},
    {" && ", cpFilterOp::And},
    {" OR ", cpFilterOp::Or},
    {" || ", cpFilterOp::Or},
};

cpFilterTerm MakeTerm(std::string_view text, bool stripQuotes, cpFilterOp op)
{
    cpFilterTerm term;
    // Example: with stripQuotes, "x" becomes *x*; quotes are dropped wherever they stand.
    term.pattern.reserve(text.size() + 2);
    term.pattern += '*';
    for (char c : text) {
        if (!(stripQuotes && c == '"'))
            term.pattern += c;
    }
    term.pattern += '*';
    term.op = op;
    return term;
}
}

cpSearchFilter BuildFilter(std::string_view query, bool stripQuotes, bool useOperators, bool ignoreCase)
{
    cpSearchFilter filter;
    filter.mIgnoreCase = ignoreCase;
    if (!useOperators) {
        filter.mTerms.push_back(MakeTerm(query, stripQuotes, cpFilterOp::None));
        return filter;
    }
    bool quoted = false;
    size_t termStart = 0;
    size_t i = 0;
    while (i < query.size()) {
        // The quote flag flips even when stripQuotes is off; it only blocks operators when
        // stripQuotes is set.
        if (query[i] == '"')
            quoted = !quoted;
        if (!(quoted && stripQuotes)) {
            const OperatorForm* found = nullptr;
            for (const auto& form : kOperators) {
                if (cpStartsWithNoCase(query.substr(i), form.text)) {
                    found = &form;
                    break;
                }
            }
            if (found) {
                filter.mTerms.push_back(MakeTerm(query.substr(termStart, i - termStart), stripQuotes, found->op));
                i += found->text.size();
                termStart = i;
                continue;
            }
        }
        ++i;
    }
    // An empty query, or one ending in an operator, adds no last term; an empty query therefore
    // gives an empty filter.
    if (termStart < query.size())
        filter.mTerms.push_back(MakeTerm(query.substr(termStart), stripQuotes, cpFilterOp::None));
    return filter;
}

namespace {
template <class Strings>
bool Evaluate(const cpSearchFilter& filter, const Strings& strings)
{
    bool result = true;
    // Starting from true with And makes the first term's result the running result.
    cpFilterOp pending = cpFilterOp::And;
    for (const auto& term : filter.mTerms) {
        bool holds = std::any_of(strings.begin(), strings.end(), [&](const std::string& s) {
            return Match(filter.mIgnoreCase, s.c_str(), term.pattern.c_str());
        });
        result = pending == cpFilterOp::Or ? (result || holds) : (result && holds);
        pending = term.op;
        if (pending == cpFilterOp::None)
            break;
        if (pending == cpFilterOp::And && !result)
            break;
        if (pending == cpFilterOp::Or && result)
            break;
    }
    return result;
}

}

bool MatchFilter(const cpSearchFilter& filter, std::span<const std::string> strings)
{
    return Evaluate(filter, strings);
}

bool MatchFilter(const cpSearchFilter& filter, const cpStringArray& strings)
{
    return Evaluate(filter, strings);
}
