/*
 * Builds the three small dialogs that Cisco import and export use. The first lets the person
 * choose a configuration's list by name, with "Skip" always added last. The second shows a
 * conversion log read-only, with only an OK button. The third asks, for each of inbound and
 * outbound, whether to export it and under which name, and keeps its controls and OK button in
 * step through UpdateStates. The Buttons helper gives every dialog's OK and Cancel fixed object
 * names and wires them to accept and reject.
 */
#include "editor/ciscodialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Only the buttons in `which` exist, so a missing Cancel is simply not named.
QDialogButtonBox* Buttons(QDialog* dialog, QDialogButtonBox::StandardButtons which)
{
    auto* buttons = new QDialogButtonBox(which, dialog);
    if (auto* ok = buttons->button(QDialogButtonBox::Ok)) ok->setObjectName(QStringLiteral("ok"));
    if (auto* cancel = buttons->button(QDialogButtonBox::Cancel)) cancel->setObjectName(QStringLiteral("cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

ListChoiceDialog::ListChoiceDialog(const QString& title, const QStringList& names, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("listChoice"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Choose Name (or Number) of ACL to convert:"), this);
    mCombo = new QComboBox(this);
    mCombo->setObjectName(QStringLiteral("listName"));
    mCombo->addItems(names);
    // Skip is always the last item, at index names.size(). The combo is never empty.
    mCombo->addItem(QStringLiteral("Skip"));
    label->setBuddy(mCombo);
    layout->addWidget(label);
    layout->addWidget(mCombo);
    layout->addWidget(Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
}

// Adding the first item to an empty combo makes it current, so the index starts at 0. Because Skip
// is always present, the result is never -1.
int ListChoiceDialog::Chosen() const { return mCombo->currentIndex(); }

ConversionErrorsDialog::ConversionErrorsDialog(const QString& text, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("conversionErrors"));
    setWindowTitle(QStringLiteral("Conversion Errors"));
    auto* layout = new QVBoxLayout(this);
    mText = new QPlainTextEdit(this);
    mText->setObjectName(QStringLiteral("conversionLog"));
    mText->setReadOnly(true);
    mText->setPlainText(text);
    mText->setAccessibleName(QStringLiteral("Conversion log"));
    mText->setMinimumSize(560, 260);
    layout->addWidget(mText);
    layout->addWidget(Buttons(this, QDialogButtonBox::Ok));
}

QString ConversionErrorsDialog::Text() const { return mText->toPlainText(); }

ExportCiscoDialog::ExportCiscoDialog(bool inboundHasEntries, const QString& inboundName, bool outboundHasEntries,
                                     const QString& outboundName, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("exportCisco"));
    setWindowTitle(QStringLiteral("Export To Cisco"));
    auto* form = new QFormLayout(this);
    mInbound = new QCheckBox(QStringLiteral("Export Inbound List"), this);
    mInbound->setObjectName(QStringLiteral("exportInbound"));
    mInboundName = new QLineEdit(inboundName, this);
    mInboundName->setObjectName(QStringLiteral("inboundName"));
    // The 254-character limit holds for typed and pasted text alike.
    mInboundName->setMaxLength(254);
    mOutbound = new QCheckBox(QStringLiteral("Export Outbound List"), this);
    mOutbound->setObjectName(QStringLiteral("exportOutbound"));
    mOutboundName = new QLineEdit(outboundName, this);
    mOutboundName->setObjectName(QStringLiteral("outboundName"));
    mOutboundName->setMaxLength(254);
    // A list with entries starts checked, and one without starts unchecked and disabled, so it can
    // never be exported.
    mInbound->setEnabled(inboundHasEntries);
    mOutbound->setEnabled(outboundHasEntries);
    mInbound->setChecked(inboundHasEntries);
    mOutbound->setChecked(outboundHasEntries);
    form->addRow(mInbound);
    form->addRow(QStringLiteral("Inbound List Name:"), mInboundName);
    form->addRow(mOutbound);
    form->addRow(QStringLiteral("Outbound List Name:"), mOutboundName);
    auto* buttons = Buttons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    mOk = buttons->button(QDialogButtonBox::Ok);
    form->addRow(buttons);
    // Every toggle or edit reruns UpdateStates, so the fields and OK follow at once.
    for (QCheckBox* b : {mInbound, mOutbound}) connect(b, &QCheckBox::toggled, this, &ExportCiscoDialog::UpdateStates);
    for (QLineEdit* e : {mInboundName, mOutboundName}) connect(e, &QLineEdit::textChanged, this, &ExportCiscoDialog::UpdateStates);
    UpdateStates();
}

void ExportCiscoDialog::UpdateStates()
{
    mInboundName->setEnabled(mInbound->isChecked());
    mOutboundName->setEnabled(mOutbound->isChecked());
    // OK needs at least one checked list whose trimmed name is non-empty. A checked inbound named
    // "  " does not count.
    mOk->setEnabled(!InboundName().isEmpty() || !OutboundName().isEmpty());
}

// The name is trimmed, and an unchecked list yields an empty name, which ExportCisco reads as not
// exported.
QString ExportCiscoDialog::InboundName() const { return mInbound->isChecked() ? mInboundName->text().trimmed() : QString(); }
QString ExportCiscoDialog::OutboundName() const
{
    return mOutbound->isChecked() ? mOutboundName->text().trimmed() : QString();
}
