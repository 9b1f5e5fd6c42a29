#pragma once
// The flag mapping of the "Merge Options" dialog, as plain functions.

#include <QString>
#include <utility>

struct MergeFlags {
    bool specificPriority = true;
    bool restrictive = true;
    bool listAction = true;
    bool paneFirst = true;
    bool operator==(const MergeFlags&) const = default;
};

enum class MergeChoice { Automatic, Specific, Mathematical };
// Sub-choices of "More specific rules have priority...", in the dialog's order.
enum class SpecificChoice { OriginalAction, NewAction, MoreRestrictive, LessRestrictive };

// The flags after OK. `mathematicalRestrictive` is "Conflicts should be resolved with the more
// restrictive rule."
MergeFlags ApplyMergeChoice(const MergeFlags& proposed, MergeChoice choice, SpecificChoice specific,
                            bool mathematicalRestrictive);

// The sub-choices checked on opening for the proposed flags.
SpecificChoice InitialSpecificChoice(const MergeFlags& proposed);

// The two lines describing the proposed choice under "Automatically choose the best options".
std::pair<QString, QString> ProposedChoiceText(const MergeFlags& proposed);

QString SpecificChoiceText(SpecificChoice choice);
QString MathematicalChoiceText(bool restrictive);
