/*
 * Shows a prompt over a combo of list names followed by a "Skip" item, with OK and Cancel; Chosen
 * gives the selected position, where names.size() means Skip.
 */
#include "editor/listchoicedialog.h"

#include "editor/dialogbuttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ListChoiceDialog::ListChoiceDialog(const QString& title, const QStringList& names, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("listChoice"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Choose Name (or Number) of ACL to convert:"), this);
    mCombo = new QComboBox(this);
    mCombo->setObjectName(QStringLiteral("listName"));
    mCombo->addItems(names);
    // Skip is always added, so the combo never opens empty.
    mCombo->addItem(QStringLiteral("Skip"));
    label->setBuddy(mCombo);
    layout->addWidget(label);
    layout->addWidget(mCombo);
    layout->addWidget(DialogButtons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
}

int ListChoiceDialog::Chosen() const { return mCombo->currentIndex(); }
