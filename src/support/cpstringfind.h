#pragma once
// Wildcard matching and the AND/OR text filter of the search commands.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class cpStringArray;

// '*' matches any run (also none), '?' exactly one character; every other pattern character
// matches itself, or with ignoreCase the same ASCII letter in either case. An empty pattern
// matches everything. Both pointers must be non-null.
bool Match(bool ignoreCase, const char* text, const char* pattern);

enum class cpFilterOp {
    None,   // the last term
    And,
    Or,
};

// " AND ", " OR " or "" (the forms shown to the operator).
const char* FilterOpText(cpFilterOp op);

struct cpFilterTerm {
    std::string pattern;
    cpFilterOp op = cpFilterOp::None;
};

class cpSearchFilter {
public:
    std::vector<cpFilterTerm> mTerms;
    bool mIgnoreCase = false;

    size_t Count() const { return mTerms.size(); }
    bool Empty() const { return mTerms.empty(); }
};

// Without operators the whole query is the single term "*query*". With operators the query is
// split at " AND ", " && ", " OR " and " || " (any case), each piece becoming "*piece*"; inside
// double quotes no operator is recognised when stripQuotes is set, and then the quotes of each
// term are removed. Every term is kept, however many there are.
cpSearchFilter BuildFilter(std::string_view query, bool stripQuotes, bool useOperators, bool ignoreCase);

// Evaluates the terms left to right with early exit, which groups them from the right:
// t1 op1 t2 op2 t3 is t1 op1 (t2 op2 t3). A term holds when any of the strings matches it.
// An empty filter matches.
bool MatchFilter(const cpSearchFilter& filter, std::span<const std::string> strings);
bool MatchFilter(const cpSearchFilter& filter, const cpStringArray& strings);
