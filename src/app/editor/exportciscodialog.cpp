#include "editor/exportciscodialog.h"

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
    mInboundName->setMaxLength(254);
    mOutbound = new QCheckBox(QStringLiteral("Export Outbound List"), this);
    mOutbound->setObjectName(QStringLiteral("exportOutbound"));
    mOutboundName = new QLineEdit(outboundName, this);
    mOutboundName->setObjectName(QStringLiteral("outboundName"));
    mOutboundName->setMaxLength(254);
    mInbound->setEnabled(inboundHasEntries);
    mOutbound->setEnabled(outboundHasEntries);
    mInbound->setChecked(inboundHasEntries);
    mOutbound->setChecked(outboundHasEntries);
    form->addRow(mInbound);
    form->addRow(QStringLiteral("Inbound List Name:"), mInboundName);
    form->addRow(mOutbound);
    form->addRow(QStringLiteral("Outbound List Name:"), mOutboundName);
    auto* buttons = DialogButtons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    mOk = buttons->button(QDialogButtonBox::Ok);
    form->addRow(buttons);
    for (QCheckBox* b : {mInbound, mOutbound}) connect(b, &QCheckBox::toggled, this, &ExportCiscoDialog::UpdateStates);
    for (QLineEdit* e : {mInboundName, mOutboundName}) connect(e, &QLineEdit::textChanged, this, &ExportCiscoDialog::UpdateStates);
    UpdateStates();
}

void ExportCiscoDialog::UpdateStates()
{
    mInboundName->setEnabled(mInbound->isChecked());
    mOutboundName->setEnabled(mOutbound->isChecked());
    mOk->setEnabled(!InboundName().isEmpty() || !OutboundName().isEmpty());
}

QString ExportCiscoDialog::InboundName() const { return mInbound->isChecked() ? mInboundName->text().trimmed() : QString(); }
QString ExportCiscoDialog::OutboundName() const
{
    return mOutbound->isChecked() ? mOutboundName->text().trimmed() : QString();
}
