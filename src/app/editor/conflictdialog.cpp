/*
 * Shows one merge conflict between two rules and the proposed merged rule, and ends with the
 * user's choice as the dialog's result code. The dialog keeps references to all three rules and
 * edits the proposed one in place through the entry dialog, refilling its text after each accepted
 * edit. WindowConflictHandler runs it through the application and returns true for Accept or
 * Accept All, also setting acceptAll for the latter.
 */
#include "editor/conflictdialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "algorithms/aclmerge.h"
#include "editor/entrydialog.h"
#include "ovexapp.h"

ConflictDialog::ConflictDialog(OvexApp& app, const ACLEntry& rule1, const ACLEntry& rule2, ACLEntry& proposed,
                               QWidget* parent)
    : QDialog(parent), mApp(app), mRule1(rule1), mRule2(rule2), mProposed(proposed)
{
    setObjectName(QStringLiteral("mergeConflict"));
    setWindowTitle(QStringLiteral("Resolve ACL Merging conflict"));
    auto* layout = new QVBoxLayout(this);
    mText = new QPlainTextEdit(this);
    mText->setObjectName(QStringLiteral("conflictText"));
    mText->setReadOnly(true);
    mText->setAccessibleName(QStringLiteral("Conflict"));
    mText->setMinimumSize(520, 180);
    layout->addWidget(mText);
    auto* row = new QHBoxLayout;
    // Each button is a child of the dialog, placed in the bottom row and given an object name.
    const auto button = [this, row](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    QPushButton* accept = button(QStringLiteral("Accept"), "accept");
    QPushButton* edit = button(QStringLiteral("Edit"), "edit");
    QPushButton* all = button(QStringLiteral("Accept All"), "acceptAll");
    QPushButton* cancel = button(QStringLiteral("Cancel"), "cancel");
    accept->setDefault(true);
    layout->addLayout(row);
    // The buttons end the dialog with the enum values rather than QDialog's own results, so Accept
    // All gives a code distinct from Accept.
    connect(accept, &QPushButton::clicked, this, [this] { done(Accept); });
    connect(all, &QPushButton::clicked, this, [this] { done(AcceptAll); });
    connect(edit, &QPushButton::clicked, this, &ConflictDialog::EditProposed);
    connect(cancel, &QPushButton::clicked, this, &ConflictDialog::reject);
    Fill();
}

void ConflictDialog::Fill()
{
    QString text = QString::fromStdString(ConflictDescription(mRule1, mRule2, mProposed));
    // Windows line ends in the description become single newlines before the text is shown.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mText->setPlainText(text);
}

QString ConflictDialog::Text() const { return mText->toPlainText(); }

void ConflictDialog::EditProposed()
{
    // The proposal is edited against an empty list, so the entry dialog has no other rules to
    // compare it with.
    const ACLList none;
    if (EntryDialog::Edit(mApp, none, mProposed, this)) Fill();
}

// Overriding reject makes Escape, closing the window and the Cancel button all ask first; only Yes
// ends the dialog, with Cancel as its result.
void ConflictDialog::reject()
{
    if (mApp.ShowMessage(QStringLiteral("Are you sure you want to cancel the merge?"),
                         QStringLiteral("WARNING... Operation will be cancelled"), MessageButtons::YesNo,
                         MessageIcon::Warning) == MessageResult::Yes)
        done(Cancel);
}

bool WindowConflictHandler::ConfirmConflict(const ACLEntry& rule1, const ACLEntry& rule2, ACLEntry& proposed,
                                            bool& acceptAll)
{
    ConflictDialog dialog(mApp, rule1, rule2, proposed, nullptr);
    const int result = mApp.RunDialog(dialog, DialogKind::MergeConflict);
    // acceptAll is only ever set here, never cleared, so one Accept All stays in force for the
    // caller.
    if (result == ConflictDialog::AcceptAll) acceptAll = true;
    return result == ConflictDialog::Accept || result == ConflictDialog::AcceptAll;
}
