/*
 * Shows the two preferences as check boxes that start from the constructor's arguments. The caller
 * runs the dialog and reads the boxes' final states through LargeIcons() and AllowEmptyLists().
 * Nothing is saved here: Ok only accepts the dialog and Cancel only rejects it.
 */
#include "preferencesdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

PreferencesDialog::PreferencesDialog(bool largeIcons, bool allowEmptyLists, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(QStringLiteral("Ovex Preferences"));
    auto* layout = new QVBoxLayout(this);
    auto* display = new QGroupBox(QStringLiteral("Display"), this);
    auto* displayLayout = new QVBoxLayout(display);
    mLargeIcons = new QCheckBox(QStringLiteral("Use large icons in tree view"), display);
    // Object names let code find each box with findChild by name rather than by layout position.
    mLargeIcons->setObjectName(QStringLiteral("largeIcons"));
    mLargeIcons->setChecked(largeIcons);
    displayLayout->addWidget(mLargeIcons);
    layout->addWidget(display);
    auto* safety = new QGroupBox(QStringLiteral("Safety Features"), this);
    auto* safetyLayout = new QVBoxLayout(safety);
    mAllowEmpty = new QCheckBox(QStringLiteral("Allow deployment of empty lists"), safety);
    mAllowEmpty->setObjectName(QStringLiteral("allowEmptyLists"));
    mAllowEmpty->setChecked(allowEmptyLists);
    safetyLayout->addWidget(mAllowEmpty);
    layout->addWidget(safety);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only Ok is named; Cancel keeps its default, unnamed button.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
