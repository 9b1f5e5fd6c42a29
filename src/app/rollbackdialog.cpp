/*
 * Collects a rollback request into a RollbackChoice the caller owns, so the last values reappear
 * when the dialog opens again. The constructor fills the radios and fields from that choice and
 * limits the device radios to what exists. UpdateEnabling keeps only the fields of the chosen mode
 * editable. OnRollBack checks the numbers, asks through OvexApp::ShowMessage for a Yes, writes the
 * choice back and accepts; any failure returns with the dialog still open.
 */
#include "rollbackdialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "ovexapp.h"

namespace {

// The validator accepts zero to four digits, so the text can be empty but never negative or
// non-numeric; an empty field reads as 0 through toInt. The validator is parented to the field, so
// it is deleted with it.
QLineEdit* NumberField(const char* name, const QString& accessibleName, int value, QWidget* parent)
{
    auto* field = new QLineEdit(QString::number(value), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(accessibleName);
    field->setMaxLength(4);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), field));
    field->setMaximumWidth(60);
    return field;
}

}  // namespace

RollbackDialog::RollbackDialog(OvexApp& app, RollbackChoice& choice, bool anyChecked, bool selectedDevice,
                               QWidget* parent)
    : QDialog(parent), mApp(app), mChoice(choice)
{
    setObjectName(QStringLiteral("rollbackDialog"));
    setWindowTitle(QStringLiteral("Roll back to a previous ACL"));
    auto* layout = new QVBoxLayout(this);

    auto* which = new QGroupBox(QStringLiteral("Choose devices to roll back."), this);
    auto* whichLayout = new QVBoxLayout(which);
    mSelected = new QRadioButton(QStringLiteral("Currently Selected Device"), which);
    mSelected->setObjectName(QStringLiteral("rollbackSelected"));
    mChecked = new QRadioButton(QStringLiteral("Checked Devices"), which);
    mChecked->setObjectName(QStringLiteral("rollbackChecked"));
    whichLayout->addWidget(mSelected);
    whichLayout->addWidget(mChecked);
    layout->addWidget(which);

    auto* amount = new QGroupBox(QStringLiteral("Choose amount to roll back"), this);
    auto* grid = new QGridLayout(amount);
    mByCount = new QRadioButton(QStringLiteral("Roll back"), amount);
    mByCount->setObjectName(QStringLiteral("rollbackByCount"));
    // Every field starts from the remembered choice, for example a count of 1 and a span of 1 day,
    // 0 hours and 0 minutes by default.
    mCount = NumberField("rollbackCount", QStringLiteral("Configurations to roll back"), choice.mCount, amount);
    grid->addWidget(mByCount, 0, 0);
    grid->addWidget(mCount, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("configuration(s)"), amount), 0, 2, 1, 5);
    mByTime = new QRadioButton(QStringLiteral("Roll back"), amount);
    mByTime->setObjectName(QStringLiteral("rollbackByTime"));
    mDays = NumberField("rollbackDays", QStringLiteral("Days to roll back"), choice.mDays, amount);
    mHours = NumberField("rollbackHours", QStringLiteral("Hours to roll back"), choice.mHours, amount);
    mMinutes = NumberField("rollbackMinutes", QStringLiteral("Minutes to roll back"), choice.mMinutes, amount);
    grid->addWidget(mByTime, 1, 0);
    grid->addWidget(mDays, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("days"), amount), 1, 2);
    grid->addWidget(mHours, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("hours"), amount), 1, 4);
    grid->addWidget(mMinutes, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("minutes"), amount), 1, 6);
    layout->addWidget(amount);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    mRollBack = new QPushButton(QStringLiteral("Roll Back"), this);
    mRollBack->setObjectName(QStringLiteral("rollbackOk"));
    mRollBack->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("rollbackCancel"));
    buttons->addWidget(mRollBack);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Only what exists can be chosen; otherwise the previous choice stays.
    if (!anyChecked) {
        // With nothing checked the Checked radio is disabled and the choice falls back to the
        // selected device, even when the selection is not a device. In that case neither branch
        // disables Selected. With both available, the previous choice stays.
        mChecked->setEnabled(false);
        mChoice.mCheckedDevices = false;
    } else if (!selectedDevice) {
        // Some device is checked but the selection is not a device, so only the checked devices
        // can be rolled back.
        mSelected->setEnabled(false);
        mChoice.mCheckedDevices = true;
    }
    (mChoice.mCheckedDevices ? mChecked : mSelected)->setChecked(true);
    (mChoice.mByCount ? mByCount : mByTime)->setChecked(true);

    connect(mByCount, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    connect(mByTime, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    connect(mRollBack, &QPushButton::clicked, this, [this] { OnRollBack(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs once here because setChecked above may not emit toggled for a radio that is already
    // checked, and the fields must match the starting mode.
    UpdateEnabling();
}

void RollbackDialog::UpdateEnabling()
{
    const bool byCount = mByCount->isChecked();
    mCount->setEnabled(byCount);
    for (QLineEdit* field : {mDays, mHours, mMinutes})
        field->setEnabled(!byCount);
}

void RollbackDialog::OnRollBack()
{
    const bool checked = mChecked->isChecked();
    const bool byCount = mByCount->isChecked();
    if (byCount) {
        bool ok = false;
        // An empty field fails toInt, and "0" passes it but fails the count test; either one
        // resets the field and the choice to 1.
        const int count = mCount->text().toInt(&ok);
        if (!ok || count <= 0) {
            mApp.ShowMessage(QStringLiteral("Not a valid number\r\nPlease enter a valid number of configurations to roll back"),
                             QStringLiteral("Input Error"), MessageButtons::Ok, MessageIcon::Error);
            mChoice.mCount = 1;
            mCount->setText(QStringLiteral("1"));
            return;
        }
        mChoice.mCount = count;
    } else {
        // These reads ignore failure, so an empty field counts as 0. For example, days "", hours
        // "2" and minutes "" give a span of 2 hours.
        const int days = mDays->text().toInt();
        const int hours = mHours->text().toInt();
        const int minutes = mMinutes->text().toInt();
        // No time back is no rollback: refuse it here rather than fail after the question.
        if (days == 0 && hours == 0 && minutes == 0) {
            mApp.ShowMessage(QStringLiteral("Not a valid time\r\nPlease enter the days, hours or minutes to roll back"),
                             QStringLiteral("Input Error"), MessageButtons::Ok, MessageIcon::Error);
            mDays->setFocus();
            return;
        }
        mChoice.mDays = days;
        mChoice.mHours = hours;
        mChoice.mMinutes = minutes;
    }
    // Count and span were written to the choice above, before this question, so they are kept even
    // when the answer is No. The device and mode choices are stored only after Yes.
    const QString question = checked ? QStringLiteral("This action will rollback all ACL entries at the checked devices.")
                                     : QStringLiteral("This action will rollback all ACL entries on the selected device.");
    // Any answer other than Yes leaves the dialog open with its inputs as they are.
    if (mApp.ShowMessage(question, QStringLiteral("Are you sure?"), MessageButtons::YesNo) != MessageResult::Yes)
        return;
    mChoice.mCheckedDevices = checked;
    mChoice.mByCount = byCount;
    accept();
}
