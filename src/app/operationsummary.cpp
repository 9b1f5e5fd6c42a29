/*
 * Builds the box shown at the end of a batch. Each outcome that did not succeed is listed by its
 * device label, with " (cancelled)" added when it was cancelled. With no failures, including an
 * empty list, the text is "All Operations Complete" and there is no icon; otherwise a Warning box
 * lists the failures.
 */
#include "operationsummary.h"

#include <QStringList>

OperationSummaryBox OperationSummary(const std::vector<OperationOutcome>& outcomes)
{
    const QString caption = QStringLiteral("Finished");
    QStringList failed;
    for (const OperationOutcome& outcome : outcomes) {
        if (outcome.mSuccess)
            continue;
        failed << (outcome.mCancelled ? QStringLiteral("%1 (cancelled)").arg(outcome.mDevice) : outcome.mDevice);
    }
    if (failed.isEmpty())
        return {QStringLiteral("All Operations Complete"), caption, MessageIcon::None};
    const qsizetype total = static_cast<qsizetype>(outcomes.size());
    // With a single outcome the head reads "The operation failed:"; with 2 failures out of 5 it
    // reads "2 of 5 operations failed:".
    const QString head = total == 1 ? QStringLiteral("The operation failed:")
                                    : QStringLiteral("%1 of %2 operations failed:").arg(failed.size()).arg(total);
    return {head + QStringLiteral("\r\n") + failed.join(QStringLiteral("\r\n")) +
                QStringLiteral("\r\n\r\nThe log window shows each device's log (select the device)."),
            caption, MessageIcon::Warning};
}
