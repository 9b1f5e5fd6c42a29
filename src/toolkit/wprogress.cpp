/*
 * Implements two progress dialogs built by MakeDialog, each over an owner that stays disabled
 * while the dialog is open. WProgress shows a bar and a percentage and limits its redraws through
 * Report. WProgressDialog shows a stage label, a percentage or count and a warning, and limits its
 * redraws through Set. Their answers point opposite ways: WProgress::Report and ProcessMessages
 * return true once cancelled, while WProgressDialog::Set, Finish and ProcessMessages return true
 * to go on. Both run waiting events inside these calls, so Cancel is only noticed there.
 */
#include "wprogress.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Minimum time between two redraws in WProgress::Report.
constexpr qint64 kReportIntervalMs = 175;
// Minimum time between two redraws in WProgressDialog::Set.
constexpr qint64 kDialogIntervalMs = 150;

double Percent(unsigned current, unsigned total)
{
    // A total of 0 is treated as 1, so 5 of 0 gives 500%.
    return static_cast<double>(current) / static_cast<double>(total == 0 ? 1 : total) * 100.0;
}

// A dialog with a Cancel button that only sets `cancelled`. It is shown, not run: the operation
// goes on while it is up, and application modality keeps the other windows from input meanwhile.
std::unique_ptr<QDialog> MakeDialog(QWidget* owner, const QString& title, bool& cancelled,
                                    QVBoxLayout*& layout)
{
    auto dialog = std::make_unique<QDialog>(owner);
    dialog->setObjectName(QStringLiteral("progressDialog"));
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setProperty("ovexProgress", true);
    layout = new QVBoxLayout(dialog.get());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog.get());
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("progressCancel"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    // The lambda holds a reference to the caller's flag. In both classes that flag is a member of
    // the object that also owns the dialog.
    QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(), [&cancelled] { cancelled = true; });
    layout->addWidget(buttons);
    dialog->setMinimumWidth(320);
    return dialog;
}

}  // namespace

QString ProgressPercentText(unsigned current, unsigned total, int width)
{
    // Example: 3 of 8 gives " 37.50%" at the default width of 6.
    return QStringLiteral("%1%").arg(Percent(current, total), width, 'f', 2);
}

int ProgressBarValue(unsigned current, unsigned total)
{
    // Truncates, so 99.9% shows as 99; the bar reaches 100 only when current equals total.
    return static_cast<int>(Percent(current, total));
}

WProgress::WProgress() = default;

WProgress::~WProgress()
{
    Close();
}

void WProgress::Start(QWidget* owner, const QString& title, const QString& text, unsigned total)
{
    // An earlier dialog is closed first, so Start may be called again. Close sets the cancelled
    // flag, and the next line clears it.
    Close();
    mCancelled = false;
    mCurrent = 0;
    mTotal = total;
    mShown = false;
    // An invalid timer makes the first Report redraw.
    mLastUpdate.invalidate();
    mOwner = owner;
    QVBoxLayout* layout = nullptr;
    mDialog = MakeDialog(owner, title, mCancelled, layout);
    auto* label = new QLabel(text, mDialog.get());
    label->setObjectName(QStringLiteral("progressText"));
    mBar = new QProgressBar(mDialog.get());
    mBar->setObjectName(QStringLiteral("progressBar"));
    mBar->setRange(0, 100);
    mBar->setTextVisible(false);
    mPercent = new QLabel(ProgressPercentText(0, total), mDialog.get());
    mPercent->setObjectName(QStringLiteral("progressPercent"));
    // The button box is already in the layout, so this order puts the text, bar and percentage
    // above Cancel.
    layout->insertWidget(0, label);
    layout->insertWidget(1, mBar);
    layout->insertWidget(2, mPercent);
    // The Cancel button also lets the subclass react.
    QObject::connect(mDialog.get(), &QDialog::rejected, mDialog.get(), [this] { CancelPressed(); });
    if (mOwner)
        mOwner->setEnabled(false);
    mDialog->setEnabled(true);
    mDialog->show();
    // Lets the dialog paint before the caller's work starts.
    QApplication::processEvents();
}

bool WProgress::Report(unsigned current, unsigned total)
{
    // A throttled call only stores the values and does not run events. The final call (current
    // equals total) is never throttled. Example: calls at 0, 100 and 200 ms redraw only at 0 and
    // 200.
    if (current != total && mLastUpdate.isValid() && mLastUpdate.elapsed() < kReportIntervalMs) {
        mCurrent = current;
        mTotal = total;
        return mCancelled;
    }
    mLastUpdate.start();
    // The labels are set only when the values changed or nothing has been shown yet. Events still
    // run below either way.
    if (!mShown || current != mCurrent || total != mTotal) {
        mShown = true;
        mCurrent = current;
        mTotal = total;
        if (mPercent)
            mPercent->setText(ProgressPercentText(current, total));
        if (mBar)
            mBar->setValue(ProgressBarValue(current, total));
    }
    return ProcessMessages();
}

bool WProgress::ProcessMessages()
{
    QApplication::processEvents();
    return mCancelled;
}

void WProgress::Close()
{
    if (!mDialog)
        return;
    // After Close, Cancelled() is true, and Report keeps returning true.
    mCancelled = true;
    if (mOwner)
        mOwner->setEnabled(true);
    mDialog->hide();
    mDialog.reset();
    // These labels were children of the deleted dialog; clearing the pointers makes Report skip
    // them.
    mPercent = nullptr;
    mBar = nullptr;
}

QString WProgress::ShownText() const
{
    return mPercent ? mPercent->text() : QString();
}

WProgressDialog::WProgressDialog(QWidget* owner, const QString& title, const QString& label) : mOwner(owner)
{
    QVBoxLayout* layout = nullptr;
    mDialog = MakeDialog(owner, title, mCancelled, layout);
    mLabel = new QLabel(label, mDialog.get());
    mLabel->setObjectName(QStringLiteral("progressLabel"));
    mPercent = new QLabel(mDialog.get());
    mPercent->setObjectName(QStringLiteral("progressPercent"));
    mWarning = new QLabel(mDialog.get());
    mWarning->setObjectName(QStringLiteral("progressWarning"));
    // The warning stays hidden until SetWarning gets a non-empty text.
    mWarning->hide();
    layout->insertWidget(0, mLabel);
    layout->insertWidget(1, mPercent);
    layout->insertWidget(2, mWarning);
    if (mOwner)
        mOwner->setEnabled(false);
    mDialog->setEnabled(true);
    mDialog->show();
}

WProgressDialog::~WProgressDialog()
{
    if (mOwner) {
        mOwner->setEnabled(true);
        // Gives the owner back the focus once the dialog goes.
        mOwner->activateWindow();
    }
    mDialog->hide();
    mDialog.reset();
}

void WProgressDialog::SetLabel(const QString& label)
{
    mLabel->setText(label);
}

void WProgressDialog::SetWarning(const QString& text)
{
    mWarning->setText(text);
    mWarning->setVisible(!text.isEmpty());
}

void WProgressDialog::SetCounter(unsigned total)
{
    mTotal = total;
    mCurrent = 0;
    // A total of 0 switches the display to a plain count.
    mPercentShown = total != 0;
    // The next Set will always redraw.
    mLastUpdate.invalidate();
}

bool WProgressDialog::Set(unsigned value)
{
    mCurrent = value;
    // Reaching the total always redraws. Example at width 5: 37.5% shows "37.50%" and 5% shows "
    // 5.00%".
    if (!mLastUpdate.isValid() || mLastUpdate.elapsed() >= kDialogIntervalMs || value == mTotal) {
        mLastUpdate.start();
        mPercent->setText(mPercentShown ? ProgressPercentText(value, mTotal, 5) : QString::number(value));
    }
    return ProcessMessages();
}

bool WProgressDialog::Finish()
{
    // The percentage is turned off after the final redraw, so later Set calls show plain counts
    // until the next SetCounter.
    const bool goOn = Set(mTotal);
    mPercentShown = false;
    return goOn;
}

void WProgressDialog::SetPercentText(const QString& text)
{
    mPercent->setText(text);
}

bool WProgressDialog::ProcessMessages()
{
    QApplication::processEvents();
    // Inverted from WProgress: true means go on.
    return !mCancelled;
}
