/*
 * Asks which of the inbound and outbound lists to export to Cisco and under which names, and
 * IosListName turns a name into one that IOS accepts. The constructor builds the form and ties
 * every checkbox toggle and name edit to UpdateStates. UpdateStates keeps each name field enabled
 * only while its list is checked, and keeps OK enabled only while a checked list has a non-blank
 * name. InboundName and OutboundName give the trimmed names of the checked lists.
 */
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
    mInboundName->setAccessibleName(QStringLiteral("Inbound list name"));
    mInboundName->setMaxLength(254);
    mOutbound = new QCheckBox(QStringLiteral("Export Outbound List"), this);
    mOutbound->setObjectName(QStringLiteral("exportOutbound"));
    mOutboundName = new QLineEdit(outboundName, this);
    mOutboundName->setObjectName(QStringLiteral("outboundName"));
    mOutboundName->setAccessibleName(QStringLiteral("Outbound list name"));
    mOutboundName->setMaxLength(254);
    // A list without entries opens unchecked and disabled, so it cannot be chosen for export.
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
    // Sets the starting states before any signal fires; when both lists are empty, OK starts
    // disabled.
    UpdateStates();
}

void ExportCiscoDialog::UpdateStates()
{
    mInboundName->setEnabled(mInbound->isChecked());
    mOutboundName->setEnabled(mOutbound->isChecked());
    // A name of blanks counts as empty, because the getters trim it.
    mOk->setEnabled(!InboundName().isEmpty() || !OutboundName().isEmpty());
}

QString ExportCiscoDialog::InboundName() const { return mInbound->isChecked() ? mInboundName->text().trimmed() : QString(); }
QString ExportCiscoDialog::OutboundName() const
{
    return mOutbound->isChecked() ? mOutboundName->text().trimmed() : QString();
}

QString IosListName(const QString& name)
{
    QString out;
    bool digits = !name.isEmpty();
    for (QChar c : name) {
        const ushort u = c.unicode();
        const bool allowed = u > 0x20 && u < 0x7F && c != QLatin1Char('"') && c != QLatin1Char('?');
        out += allowed ? c : QLatin1Char('_');
        // digits stays true only for a non-empty name made of ASCII digits alone.
        digits = digits && c.isDigit() && u < 0x80;
    }
    // For example, "10 web" becomes "10_web", which is not all digits and starts with 1, so the
    // result is "ACL_10_web". "101" stays as it is, and an empty name stays empty.
    if (!out.isEmpty() && !digits && !(out[0].unicode() < 0x80 && out[0].isLetter())) out.prepend(QStringLiteral("ACL_"));
    return out;
}
