#pragma once
// Rule analysis: whether one entry of a list can ever have an effect. An entry is useless when an
// earlier entry with its action already decides all of its traffic, when a later entry with its
// action would decide it anyway with nothing in between, or when one of its objects is missing or
// empty; it conflicts when an earlier entry with another action decides all of its traffic.
//
// Messages name entries by line number (mIndex + 1): renumber the list first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/aclentry.h"
#include "model/acllist.h"

enum AnalysisResult : int {
    kAnalysisClean = 0,
    kAnalysisConflict = 1,   // an earlier entry with another action covers the entry
    kAnalysisUseless = 2,    // covered by an entry with the same action, or a reference is missing or empty
};

enum class ACLReferenceKind {
    Sublist,
    SourceNetwork,
    TargetNetwork,
    SourceService,
    TargetService,
};

// Sublists nested deeper than this end the descent of the deep tests.
constexpr size_t kMaxSublistDepth = 20;

// Analyses `entry` against `list`. The entries above the position (the first of `position`,
// `position2` and the entry itself that is given) count as earlier. With `notInList` (an entry being
// edited that is not in the list yet) the later entries start at the position, otherwise after the
// entry. `message` (when not null and messageSize > 0) is cleared and receives the finding, cut to
// fit. The list is left as it is: a missing object counts as an empty one.
int AnalyzeEntry(ACLList& list, const ACLEntry& entry, char* message, size_t messageSize,
                 bool notInList = false, const ACLEntry* position = nullptr,
                 const ACLEntry* position2 = nullptr);
int AnalyzeEntry(ACLList& list, const ACLEntry& entry, std::string* message, bool notInList = false,
                 const ACLEntry* position = nullptr, const ACLEntry* position2 = nullptr);

// Looks the object up without creating it: kAnalysisUseless with "This entry references ..." when it
// is missing or has no entries, otherwise kAnalysisClean (and the message is left alone).
int CheckReference(const ACLList& list, ACLReferenceKind kind, uint32_t id, char* message,
                   size_t messageSize);
// Every reference of the entry in the order sublist, source network, target network, source
// service, target service; the first missing or empty one decides.
int CheckReferences(const ACLList& list, const ACLEntry& entry, char* message, size_t messageSize);

// Every packet that `e` matches is matched by `x`, with sublists, network and service objects
// resolved. A sublist already on the current path or nested too deep counts as not covering.
bool CoversDeep(ACLList& list, const ACLEntry& x, const ACLEntry& e);
// Some packet could match both, objects resolved. A sublist already on the current path or nested
// too deep counts as intersecting.
bool IntersectsDeep(ACLList& list, const ACLEntry& y, const ACLEntry& e);

// Analyses entries of one list in their own places with the result and message AnalyzeEntry gives,
// but each entry meets only the entries whose address blocks can relate to it (an index built
// once), so a whole large list is not quadratic. The list must keep its entries while this lives.
class ListAnalyzer {
public:
    // `nearby`: how many entries after each one are looked at in order before the index is asked.
    explicit ListAnalyzer(ACLList& list, size_t nearby = 64);
    ~ListAnalyzer();
    ListAnalyzer(const ListAnalyzer&) = delete;
    ListAnalyzer& operator=(const ListAnalyzer&) = delete;

    int Analyze(const ACLEntry& entry, std::string* message);

private:
    struct Index;
    ACLList& mList;
    size_t mNearby;
    std::unique_ptr<Index> mIndex;
};

// One finding of a whole-list analysis.
struct AnalysisFinding {
    uint32_t line;        // 1-based
    int result;           // kAnalysisConflict or kAnalysisUseless
    std::string message;
};

// Renumbers the list and analyses every entry in its own place; only entries with a finding appear.
std::vector<AnalysisFinding> AnalyzeList(ACLList& list);
