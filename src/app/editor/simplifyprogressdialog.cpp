/*
 * Shows the counts of a simplification that runs on the calling thread, and turns Skip, or closing
 * the window, into a stop request. The engine calls Progress repeatedly. Every 150 ms or more,
 * Progress refreshes the labels and pumps the event queue. That pump is the only point where
 * clicks on this non-modal window are handled, and the value Progress returns tells the engine
 * whether to go on.
 */
#include "editor/simplifyprogressdialog.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

SimplifyProgressDialog::SimplifyProgressDialog(QWidget* owner, size_t original)
    : mDialog(std::make_unique<QDialog>(owner)), mOriginal(original)
{
    mDialog->setObjectName(QStringLiteral("simplifyProgress"));
    mDialog->setWindowTitle(QStringLiteral("Simplifying Access List"));
    auto* form = new QFormLayout(mDialog.get());
    auto* originalLabel = new QLabel(QString::number(original), mDialog.get());
    originalLabel->setObjectName(QStringLiteral("originalEntries"));
    originalLabel->setAccessibleName(QStringLiteral("Original Entries"));
    form->addRow(QStringLiteral("Original Entries:"), originalLabel);
    mCurrent = new QLabel(QString::number(original), mDialog.get());
    mCurrent->setObjectName(QStringLiteral("currentEntries"));
    mCurrent->setAccessibleName(QStringLiteral("Current Entries"));
    mRemoved = new QLabel(QStringLiteral("0"), mDialog.get());
    mRemoved->setObjectName(QStringLiteral("removedEntries"));
    mRemoved->setAccessibleName(QStringLiteral("Removed Entries"));
    form->addRow(QStringLiteral("Current Entries:"), mCurrent);
    form->addRow(QStringLiteral("Removed Entries:"), mRemoved);
    auto* skip = new QPushButton(QStringLiteral("Skip Remainder of Simplify"), mDialog.get());
    skip->setObjectName(QStringLiteral("skip"));
    form->addRow(skip);
    // Both connections only set mSkipped, and the engine learns of it at its next Progress call.
    // Their context object is mDialog, which this object owns, so neither lambda can run after
    // this object is gone.
    QObject::connect(skip, &QPushButton::clicked, mDialog.get(), [this] { mSkipped = true; });
    QObject::connect(mDialog.get(), &QDialog::rejected, mDialog.get(), [this] { mSkipped = true; });
    mDialog->setModal(false);
    mDialog->show();
    // Started here, so the first refresh waits at least 150 ms after the window appears.
    mLast.start();
}

SimplifyProgressDialog::~SimplifyProgressDialog() = default;

bool SimplifyProgressDialog::Progress(size_t removed, size_t count)
{
    if (mLast.elapsed() >= 150) {
        // The count the engine reports is that of the segment it works on, not of the list.
        (void)count;
        // Guards the unsigned subtraction: with 40 original entries and 45 removed, the label
        // shows 0 rather than a wrapped value.
        mCurrent->setText(QString::number(mOriginal >= removed ? mOriginal - removed : 0));
        mRemoved->setText(QString::number(removed));
        QApplication::processEvents();
        mLast.restart();
    }
    return !mSkipped;
}
