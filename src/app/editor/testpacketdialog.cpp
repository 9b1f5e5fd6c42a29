/*
 * Turns the operator's field entries into one packet and shows which line of the pane's list
 * decides it. ReadPacketFields checks the fields one by one, assembles a packet text and lets
 * ParsePacket read it. Test then passes that packet, with the tracer built once at construction,
 * to DecidePacket. FieldsFor decides both which fields ReadPacketFields reads and which fields
 * UpdateFields enables. The last fields tried live in a static for the whole process, so the next
 * dialog opens with them.
 */
#include "editor/testpacketdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "analysis/packetdecision.h"
#include "editor/accesslistpane.h"
#include "model/acltext.h"
#include "ovexapp.h"

namespace {

// What the operator typed last, offered again next time.
PacketFields& LastFields()
{
    // Built on first use: a fresh process starts with the protocol set to tcp, every other text
    // empty and Established off.
    static PacketFields last = [] {
        PacketFields f;
        f.protocol = QStringLiteral("tcp");
        return f;
    }();
    return last;
}

unsigned ProtocolNumber(const QString& text)
{
    // A blank text gives kNoSuchProtocol without calling ParseProtocol; a name or a number is left
    // to ParseProtocol.
    const QByteArray latin = text.trimmed().toLatin1();
    return latin.isEmpty() ? kNoSuchProtocol : ParseProtocol(latin.constData());
}

// The address as the packet text wants it: IPv6 in brackets.
QString Endpoint(const QString& address)
{
    const QString a = address.trimmed();
    return a.contains(QLatin1Char(':')) && !a.startsWith(QLatin1Char('[')) ? QLatin1Char('[') + a + QLatin1Char(']') : a;
}

bool IsAddress(const QString& address)
{
    const QString a = address.trimmed();
    // Blanks are refused first, so the typed text cannot add words to the probe packet below. The
    // parser then judges the address as the source of a minimal ICMP packet.
    if (a.isEmpty() || a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('\t'))) return false;
    Packet p;
    return ParsePacket((QStringLiteral("icmp ") + Endpoint(a) + QStringLiteral(" > 0.0.0.0")).toStdString(), p, nullptr);
}

bool IsNumber(const QString& text, unsigned max)
{
    const QString t = text.trimmed();
    // At most five characters, all digits, so toUInt cannot overflow before the range check. For
    // example, "65536" passes the length test and fails the max, while "000080" fails on length.
    if (t.isEmpty() || t.size() > 5) return false;
    for (QChar c : t)
        if (!c.isDigit()) return false;
    return t.toUInt() <= max;
}

}  // namespace

PacketFieldUse FieldsFor(const QString& protocol)
{
    // An unknown or empty protocol leaves all three flags false, so no optional field is read or
    // enabled.
    const unsigned p = ProtocolNumber(protocol);
    PacketFieldUse use;
    use.ports = p == kProtoTCP || p == kProtoUDP;
    use.icmp = p == kProtoICMP || p == kProtoICMPv6;
    use.established = p == kProtoTCP;
    return use;
}

std::optional<Packet> ReadPacketFields(const PacketFields& f, QString* error)
{
    // Every failure returns through here; the reason is written only when the caller passed
    // somewhere to put it.
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return std::optional<Packet>();
    };
    const unsigned protocol = ProtocolNumber(f.protocol);
    // The checks run in a fixed order and stop at the first failure, so the operator sees one
    // message at a time, the protocol's first.
    if (protocol == 0 || protocol > 255)
        return fail(QStringLiteral("\"%1\" is not a protocol. Choose one from the list or type its number (1 to 255).")
                        .arg(f.protocol.trimmed()));
    const PacketFieldUse use = FieldsFor(f.protocol);
    if (!IsAddress(f.source))
        return fail(QStringLiteral("\"%1\" is not a source address. Type an IPv4 address (10.1.2.3) or an IPv6 address "
                                   "(2001:db8::1).").arg(f.source.trimmed()));
    if (!IsAddress(f.target))
        return fail(QStringLiteral("\"%1\" is not a destination address. Type an IPv4 address (10.1.2.3) or an IPv6 "
                                   "address (2001:db8::1).").arg(f.target.trimmed()));
    QString text = QString::number(protocol) + QLatin1Char(' ') + Endpoint(f.source);
    if (use.ports) {
        // Ports are checked only for protocols that use them, so text left in a disabled port
        // field never causes an error.
        if (!IsNumber(f.sourcePort, 65535))
            return fail(QStringLiteral("\"%1\" is not a source port. Type a number from 0 to 65535.").arg(f.sourcePort.trimmed()));
        if (!IsNumber(f.targetPort, 65535))
            return fail(QStringLiteral("\"%1\" is not a destination port. Type a number from 0 to 65535.")
                            .arg(f.targetPort.trimmed()));
        text += QLatin1Char(':') + f.sourcePort.trimmed();
    }
    text += QStringLiteral(" > ") + Endpoint(f.target);
    if (use.ports) text += QLatin1Char(':') + f.targetPort.trimmed();
    if (use.icmp) {
        if (!IsNumber(f.icmpType, 255))
            return fail(QStringLiteral("\"%1\" is not an ICMP type. Type a number from 0 to 255.").arg(f.icmpType.trimmed()));
        if (!IsNumber(f.icmpCode, 255))
            return fail(QStringLiteral("\"%1\" is not an ICMP code. Type a number from 0 to 255.").arg(f.icmpCode.trimmed()));
        // Type 8 with code 0 adds " type 8 code 0".
        text += QStringLiteral(" type ") + f.icmpType.trimmed() + QStringLiteral(" code ") + f.icmpCode.trimmed();
    }
    // Appended only for TCP, even when the box is still ticked from an earlier TCP test.
    if (use.established && f.established) text += QStringLiteral(" established");
    Packet packet;
    std::string why;
    // The whole assembled text is parsed once more; a rejection here passes on the parser's own
    // reason.
    if (!ParsePacket(text.toStdString(), packet, &why))
        return fail(QStringLiteral("The packet is not valid: ") + QString::fromStdString(why));
    return packet;
}

TestPacketDialog::TestPacketDialog(OvexApp& app, AccessListPane& pane, QWidget* parent)
    : QDialog(parent), mApp(app), mPane(pane)
{
    setObjectName(QStringLiteral("testPacket"));
    setWindowTitle(pane.Which() == Pane::Inbound ? QStringLiteral("Test Packet (Inbound)")
                                                 : QStringLiteral("Test Packet (Outbound)"));
    // The rules a device evaluates, made once: object references expanded, excepts applied.
    std::string error;
    // A failure does not stop the dialog from opening; a non-empty mFlattenError turns every Test
    // into that error.
    if (!mTracer.Build(pane.List(), &error)) mFlattenError = QString::fromStdString(error);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto edit = [this](const QString& name, const QString& accessible, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setAccessibleName(accessible);
        if (width) e->setMaximumWidth(width);
        return e;
    };
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    // Seven digits' width plus 12 pixels, used for the port and ICMP fields.
    const int narrow = fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12;
    mProtocol = new QComboBox(this);
    mProtocol->setObjectName(QStringLiteral("packetProtocol"));
    mProtocol->setAccessibleName(QStringLiteral("Protocol"));
    mProtocol->setEditable(true);
    mProtocol->setInsertPolicy(QComboBox::NoInsert);
    // kProtoAny is left out because a test packet has one concrete protocol. The box is editable
    // so a number can be typed, and NoInsert keeps typed values out of the list.
    for (const ChoiceItem& item : ProtocolChoices())
        if (item.value != kProtoAny) mProtocol->addItem(QString::fromStdString(item.text));
    mEstablished = new QCheckBox(QStringLiteral("Established"), this);
    mEstablished->setObjectName(QStringLiteral("packetEstablished"));
    mEstablished->setAccessibleName(QStringLiteral("Established"));
    mSource = edit(QStringLiteral("packetSource"), QStringLiteral("Source address"), 0);
    mSourcePort = edit(QStringLiteral("packetSourcePort"), QStringLiteral("Source port"), narrow);
    mTarget = edit(QStringLiteral("packetTarget"), QStringLiteral("Destination address"), 0);
    mTargetPort = edit(QStringLiteral("packetTargetPort"), QStringLiteral("Destination port"), narrow);
    mType = edit(QStringLiteral("packetIcmpType"), QStringLiteral("ICMP type"), narrow);
    mCode = edit(QStringLiteral("packetIcmpCode"), QStringLiteral("ICMP code"), narrow);
    mSource->setPlaceholderText(QStringLiteral("10.1.2.3 or 2001:db8::1"));
    mTarget->setPlaceholderText(QStringLiteral("192.0.2.10 or 2001:db8::2"));
    grid->addWidget(label(QStringLiteral("Protocol:"), mProtocol), 0, 0);
    grid->addWidget(mProtocol, 0, 1);
    grid->addWidget(mEstablished, 0, 2, 1, 2);
    grid->addWidget(label(QStringLiteral("Source IP:"), mSource), 1, 0);
    grid->addWidget(mSource, 1, 1);
    grid->addWidget(label(QStringLiteral("Port:"), mSourcePort), 1, 2);
    grid->addWidget(mSourcePort, 1, 3);
    grid->addWidget(label(QStringLiteral("Destination IP:"), mTarget), 2, 0);
    grid->addWidget(mTarget, 2, 1);
    grid->addWidget(label(QStringLiteral("Port:"), mTargetPort), 2, 2);
    grid->addWidget(mTargetPort, 2, 3);
    grid->addWidget(label(QStringLiteral("ICMP Type:"), mType), 3, 0);
    auto* icmp = new QHBoxLayout;
    icmp->addWidget(mType);
    icmp->addWidget(label(QStringLiteral("Code:"), mCode));
    icmp->addWidget(mCode);
    icmp->addStretch();
    grid->addLayout(icmp, 3, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    mResult = new QLabel(this);
    mResult->setObjectName(QStringLiteral("packetResult"));
    mResult->setAccessibleName(QStringLiteral("Decision"));
    mResult->setWordWrap(true);
    // Rich text: every operator or engine string shown here is HTML-escaped first, so only the
    // line breaks and the bold act as markup.
    mResult->setTextFormat(Qt::RichText);
    mResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mResult->setFrameShape(QFrame::StyledPanel);
    mResult->setMinimumHeight(fontMetrics().height() * 4);
    mResult->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShowResult(mFlattenError.isEmpty() ? QStringLiteral("Describe a packet and press Test.")
                                       : (QStringLiteral("The list cannot be tested: ") + mFlattenError).toHtmlEscaped());
    layout->addWidget(mResult);

    auto* buttons = new QDialogButtonBox(this);
    auto* test = buttons->addButton(QStringLiteral("Test"), QDialogButtonBox::ActionRole);
    test->setObjectName(QStringLiteral("test"));
    test->setAccessibleName(QStringLiteral("Test"));
    test->setDefault(true);
    auto* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("close"));
    close->setAccessibleName(QStringLiteral("Close"));
    // Only Test is the default button, so Return in a field runs a test rather than closing.
    close->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(test, &QPushButton::clicked, this, &TestPacketDialog::Test);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The fields are filled before currentTextChanged is connected, hence the explicit
    // UpdateFields call below for the restored protocol.
    const PacketFields& last = LastFields();
    mProtocol->setCurrentText(last.protocol);
    mSource->setText(last.source);
    mSourcePort->setText(last.sourcePort);
    mTarget->setText(last.target);
    mTargetPort->setText(last.targetPort);
    mType->setText(last.icmpType);
    mCode->setText(last.icmpCode);
    mEstablished->setChecked(last.established);
    connect(mProtocol, &QComboBox::currentTextChanged, this, &TestPacketDialog::UpdateFields);
    UpdateFields();
    setMinimumWidth(460);
}

TestPacketDialog::~TestPacketDialog() = default;

void TestPacketDialog::UpdateFields()
{
    // Disabling keeps a field's text; ReadPacketFields skips it while the protocol does not use
    // it.
    const PacketFieldUse use = FieldsFor(mProtocol->currentText());
    for (QLineEdit* e : {mSourcePort, mTargetPort}) e->setEnabled(use.ports);
    for (QLineEdit* e : {mType, mCode}) e->setEnabled(use.icmp);
    mEstablished->setEnabled(use.established);
}

bool TestPacketDialog::Test()
{
    PacketFields f;
    f.protocol = mProtocol->currentText();
    f.source = mSource->text();
    f.sourcePort = mSourcePort->text();
    f.target = mTarget->text();
    f.targetPort = mTargetPort->text();
    f.icmpType = mType->text();
    f.icmpCode = mCode->text();
    f.established = mEstablished->isChecked();
    // Stored before validation, so even invalid input is offered again next time.
    LastFields() = f;
    QString error;
    const std::optional<Packet> packet = ReadPacketFields(f, &error);
    if (!packet || !mFlattenError.isEmpty()) {
        // The decision shown belongs to the previous packet: it goes, with its row.
        mPane.DeselectAll();
        // Unreadable fields are reported before an unflattenable list; both paths clear the
        // selection and return false.
        if (!packet) {
            ShowResult(error.toHtmlEscaped());
            mApp.ShowMessage(error, QStringLiteral("Test Packet"), MessageButtons::Ok, MessageIcon::Warning);
        } else {
            ShowResult((QStringLiteral("The list cannot be tested: ") + mFlattenError).toHtmlEscaped());
            mApp.ShowMessage(QStringLiteral("The list cannot be tested: ") + mFlattenError, QStringLiteral("Test Packet"),
                             MessageButtons::Ok, MessageIcon::Error);
        }
        return false;
    }
    // The packet as read, the decision in bold, then the deciding line's text.
    const PacketDecision decision = DecidePacket(mPane.List(), mTracer, *packet);
    QString text = QString::fromStdString(PacketText(*packet)).toHtmlEscaped() + QStringLiteral("<br><b>") +
                   QString::fromStdString(DecisionSentence(decision)).toHtmlEscaped() + QStringLiteral("</b>");
    if (!decision.lineText.empty()) text += QStringLiteral("<br>") + QString::fromStdString(decision.lineText).toHtmlEscaped();
    ShowResult(text);
    mPane.DeselectAll();
    const int row = decision.line ? mPane.RowOf(mPane.List().EntryAt(decision.line - 1)) : -1;
    if (row >= 0) {
        mPane.WListView::Select(row, true);
        mPane.ListView()->scrollToItem(mPane.ListView()->topLevelItem(row));
    }
    return true;
}

void TestPacketDialog::ShowResult(const QString& html)
{
    mResult->setText(html);
    mResult->setAccessibleDescription(QTextDocumentFragment::fromHtml(html).toPlainText());
}

// Strips the markup the same way ShowResult does, so this and the accessible description read
// alike.
QString TestPacketDialog::ResultText() const { return QTextDocumentFragment::fromHtml(mResult->text()).toPlainText(); }

void TestPacketDialog::Run(OvexApp& app, AccessListPane& pane)
{
    // The dialog lives on this stack frame, so the tracer is rebuilt from the current list each
    // time Run opens it.
    TestPacketDialog dialog(app, pane, nullptr);
    app.RunDialog(dialog, DialogKind::Generic);
}
