#pragma once
// Comparison report: which stretches of a second list match stretches of a first list (and
// where), which lines may have moved, which exist only in the second list and which lines of the
// first were not used, as an HTML page with both lists in full, coloured by those findings.

#include <optional>
#include <string>

class ACLList;

// The report text, or nothing when the working memory could not be allocated. list1 is left
// unchanged; list2 is renumbered. The file names (both or neither) are named in the report's head.
std::optional<std::string> CompareLists(const ACLList& list1, ACLList& list2, const char* fileName1 = nullptr,
                                        const char* fileName2 = nullptr);
