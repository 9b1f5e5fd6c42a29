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
    form->addRow(QStringLiteral("Original Entries:"), new QLabel(QString::number(original), mDialog.get()));
    mCurrent = new QLabel(QString::number(original), mDialog.get());
    mCurrent->setObjectName(QStringLiteral("currentEntries"));
    mRemoved = new QLabel(QStringLiteral("0"), mDialog.get());
    mRemoved->setObjectName(QStringLiteral("removedEntries"));
    form->addRow(QStringLiteral("Current Entries:"), mCurrent);
    form->addRow(QStringLiteral("Removed Entries:"), mRemoved);
    auto* skip = new QPushButton(QStringLiteral("Skip Remainder of Simplify"), mDialog.get());
    skip->setObjectName(QStringLiteral("skip"));
    form->addRow(skip);
    QObject::connect(skip, &QPushButton::clicked, mDialog.get(), [this] { mSkipped = true; });
    QObject::connect(mDialog.get(), &QDialog::rejected, mDialog.get(), [this] { mSkipped = true; });
    mDialog->setModal(false);
    mDialog->show();
    mLast.start();
}

SimplifyProgressDialog::~SimplifyProgressDialog() = default;

bool SimplifyProgressDialog::Progress(size_t removed, size_t count)
{
    if (mLast.elapsed() >= 150) {
        mCurrent->setText(QString::number(count >= removed ? count - removed : 0));
        mRemoved->setText(QString::number(removed));
        QApplication::processEvents();
        mLast.restart();
    }
    return !mSkipped;
}
