#pragma once
// The exact analysis as the editor shows it: the row colour and the sentence of a line that no
// packet reaches, and the exact check of the rule the entry dialog is editing.

#include <QString>
#include <mutex>
#include <optional>

#include "analysis/exact.h"

class ACLEntry;
class ACLList;

// The colour class of an exact finding: kAnalysisUseless when every packet goes to lines of the
// same action (or the line matches nothing), kAnalysisConflict when some go to another action,
// kAnalysisClean otherwise.
int ExactFindingResult(const LineResult& line);
// The sentence for a finding, empty when there is none ("Rules at lines 2 and 5 together take all
// packets of this rule, which makes this rule useless").
QString ExactFindingText(const LineResult& line);

// Held by whoever runs the exact engine from the program, so that the window thread can see that
// a background analysis is busy (try_lock) instead of waiting for it.
std::mutex& ExactGate();

// Lists longer than this are not analysed exactly in the background (the analysis cannot be
// interrupted, and a window closing waits for it).
constexpr int kExactRowLimit = 10000;
// The entry dialog checks a rule exactly against at most this many earlier rules that share
// packets with it.
constexpr size_t kLiveExactLimit = 2000;

// The exact finding of `probe` placed before `position` (null: at the end) in `list`, whose entries
// are numbered as the operator sees them. Only the earlier entries that may share packets with the
// probe take part; nothing when they are too many or the engine failed. `list` is not const: the
// deep intersection test creates empty objects for missing IDs (pass a copy).
std::optional<LineResult> ExactFindingOf(ACLList& list, const ACLEntry& probe, const ACLEntry* position);
