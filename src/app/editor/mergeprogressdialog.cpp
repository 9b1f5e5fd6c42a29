/*
 * Shows the merge engine's progress in a WProgressDialog opened over the window returned by
 * EnterModal, plus an optional nested simplification dialog parented to it. Open and Close pair
 * EnterModal with LeaveModal. Without an open dialog the setters do nothing, and ProcessMessages
 * returns true.
 */
#include "editor/mergeprogressdialog.h"

#include <QDialog>

#include "editor/simplifyprogressdialog.h"
#include "ovexapp.h"
#include "toolkit/wprogress.h"

MergeProgressDialog::MergeProgressDialog(OvexApp& app) : mApp(app) {}

MergeProgressDialog::~MergeProgressDialog() { Close(); }

void MergeProgressDialog::Open(const char* title)
{
    // Closing first keeps EnterModal and LeaveModal paired when Open is called twice.
    Close();
    QWidget* owner = mApp.EnterModal();
    mDialog = std::make_unique<WProgressDialog>(owner, QString::fromUtf8(title), QString());
    if (mDialog->Dialog()) mDialog->Dialog()->setObjectName(QStringLiteral("mergeProgress"));
}

void MergeProgressDialog::Close()
{
    // The nested dialog goes before the dialog it is parented to; LeaveModal runs only if a dialog
    // was open.
    mSimplify.reset();
    if (!mDialog) return;
    mDialog.reset();
    mApp.LeaveModal();
}

void MergeProgressDialog::SetStage(const char* label)
{
    if (mDialog) mDialog->SetLabel(QString::fromUtf8(label));
}

void MergeProgressDialog::SetPercent(const char* text)
{
    if (mDialog) mDialog->SetPercentText(QString::fromUtf8(text));
}

void MergeProgressDialog::SetWarning(const char* text)
{
    if (mDialog) mDialog->SetWarning(QString::fromUtf8(text));
}

bool MergeProgressDialog::ProcessMessages() { return mDialog ? mDialog->ProcessMessages() : true; }

SimplifyProgress* MergeProgressDialog::OpenSimplify(size_t entries)
{
    // With no progress dialog open, the simplification dialog gets no parent.
    mSimplify = std::make_unique<SimplifyProgressDialog>(mDialog ? mDialog->Dialog() : nullptr, entries);
    return mSimplify.get();
}

void MergeProgressDialog::CloseSimplify() { mSimplify.reset(); }
