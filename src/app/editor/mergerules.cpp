/*
 * Maps Merge Options choices to MergeFlags and back to the dialog's texts. ApplyMergeChoice and
 * InitialSpecificChoice agree on the specific sub-choices: with listAction, paneFirst picks
 * original or new action; otherwise, restrictive picks more or less restrictive.
 */
#include "editor/mergerules.h"

MergeFlags ApplyMergeChoice(const MergeFlags& proposed, MergeChoice choice, SpecificChoice specific,
                            bool mathematicalRestrictive)
{
    MergeFlags f = proposed;
    switch (choice) {
    // Automatic keeps all four proposed flags.
    case MergeChoice::Automatic: break;
    case MergeChoice::Specific:
        f.specificPriority = true;
        if (specific == SpecificChoice::OriginalAction || specific == SpecificChoice::NewAction) {
            f.listAction = true;
            // Example: proposed {true, true, false, true} with NewAction gives listAction true and
            // paneFirst false; restrictive stays true.
            f.paneFirst = specific == SpecificChoice::OriginalAction;
        } else {
            f.listAction = false;
            // paneFirst keeps its proposed value here.
            f.restrictive = specific == SpecificChoice::MoreRestrictive;
        }
        break;
    case MergeChoice::Mathematical:
        // Mathematical leaves listAction and paneFirst as proposed.
        f.specificPriority = false;
        f.restrictive = mathematicalRestrictive;
        break;
    }
    return f;
}

SpecificChoice InitialSpecificChoice(const MergeFlags& p)
{
    // Example: listAction true, paneFirst false gives NewAction, whatever restrictive holds.
    if (p.listAction) return p.paneFirst ? SpecificChoice::OriginalAction : SpecificChoice::NewAction;
    return p.restrictive ? SpecificChoice::MoreRestrictive : SpecificChoice::LessRestrictive;
}

QString SpecificChoiceText(SpecificChoice choice)
{
    switch (choice) {
    case SpecificChoice::OriginalAction: return QStringLiteral("Overlapping conflicting rules use action of original list.");
    case SpecificChoice::NewAction: return QStringLiteral("Overlapping conflicting rules use action of new list.");
    case SpecificChoice::MoreRestrictive:
        return QStringLiteral("Overlapping conflicting rules should be resolved with the more restrictive rule.");
    case SpecificChoice::LessRestrictive:
        return QStringLiteral("Overlapping conflicting rules should be resolved with the less restrictive rule.");
    }
    // Reached only for a value outside the four enumerators, giving an empty text.
    return {};
}

QString MathematicalChoiceText(bool restrictive)
{
    return restrictive ? QStringLiteral("Conflicts should be resolved with the more restrictive rule.")
                       : QStringLiteral("Conflicts should be resolved with the less restrictive rule.");
}

std::pair<QString, QString> ProposedChoiceText(const MergeFlags& p)
{
    if (p.specificPriority)
        return {QStringLiteral("More specific rules have priority over less specific rules"),
                SpecificChoiceText(InitialSpecificChoice(p))};
    return {QStringLiteral("Strictly mathematical merge"), MathematicalChoiceText(p.restrictive)};
}
