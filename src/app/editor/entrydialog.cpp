/*
 * Implements the dialog that adds, edits or finds an ACL entry through IPv4 fields, ports, ICMP
 * choices and flags. Values pass through the static DialogEntry: callers put the starting entry
 * there, the constructor copies it as mOriginal, and accept writes the fields back into it, which
 * Edit then copies over the list's entry while keeping its links and index. In Add and Edit mode
 * each field change calls Refresh, which reads the fields quietly into a probe and analyses it
 * against a renumbered copy of the list, trying the exact finding when the quick analysis says
 * nothing.
 */
#include "editor/dialogbuttons.h"
#include "editor/entrydialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "editor/entryrules.h"
#include "editor/exactfindings.h"
#include "model/aclanalysis.h"
#include "model/acltext.h"
#include "ovexapp.h"

namespace {

// Shows bytes 12 to 15 of the 16-byte address, where the entry keeps an IPv4 address; the other
// bytes are not shown.
QString Ipv4Text(const uint8_t address[16])
{
    return QStringLiteral("%1.%2.%3.%4").arg(address[12]).arg(address[13]).arg(address[14]).arg(address[15]);
}

bool ParseIpv4(const QString& text, uint8_t out[4])
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = parts[i].toInt(&ok);
        if (!ok || v < 0 || v > 255) return false;
        out[i] = uint8_t(v);
    }
    return true;
}

// The order matters: the index of each item is what RelationMode keeps.
const QStringList kRelations = {QStringLiteral("Intersecting Entries"), QStringLiteral("Entries which are subsets"),
                                QStringLiteral("Entries which are supersets"), QStringLiteral("Exact matches")};

}  // namespace

// One entry shared by every dialog: the starting values going in and the result that accept writes
// out.
ACLEntry& EntryDialog::DialogEntry()
{
    static ACLEntry entry;
    return entry;
}

// The Find relation chosen last, kept across dialogs; Fill clamps it to the four items.
int& EntryDialog::RelationMode()
{
    static int mode = 0;
    return mode;
}

EntryDialog::EntryDialog(OvexApp& app, Mode mode, const ACLList* list, const ACLEntry* position, QWidget* parent)
    : QDialog(parent), mApp(app), mMode(mode), mOriginal(DialogEntry())
{
    setObjectName(QStringLiteral("entryDialog"));
    setWindowTitle(mode == Mode::Add ? QStringLiteral("Add ACL Entry")
                   : mode == Mode::Edit ? QStringLiteral("Edit ACL Entry") : QStringLiteral("Find ACL Entry"));
    if (list && mode != Mode::Find) {
        // Analysis runs on a copy: it may create empty objects for missing IDs. The copy is
        // numbered first, so removing the edited entry keeps every other line number.
        mCopy = std::make_unique<ACLList>(*list);
        mCopy->Renumber();
        size_t index = 0;
        // The entry's place is counted from the head of the real list and then looked up at the
        // same index in the copy.
        for (const ACLEntry* e = list->mHead; e && e != position; e = e->mNext) ++index;
        ACLEntry* atPosition = position ? mCopy->EntryAt(index) : nullptr;
        if (mode == Mode::Edit && atPosition) {
            // The rule is never compared with its own old version.
            mCopyPosition = atPosition->mNext;
            mCopy->Remove(atPosition, true);
        } else {
            mCopyPosition = atPosition;
        }
    }
    // An edited entry that is not IPv4-only keeps its addresses: the address and mask fields are
    // disabled and ReadInto leaves the stored addresses and prefixes untouched.
    mKeepAddresses = mode == Mode::Edit && !mOriginal.IsIPv4Only();
    Build();
    Fill();
    UpdateStates();
    // Tracking starts only after the fields are filled, so the signals Fill causes do not run
    // Refresh early; Refresh is then called once by hand.
    mTracking = true;
    Refresh();
}

EntryDialog::~EntryDialog() = default;

void EntryDialog::BuildSide(Side& side, const QString& name, const QString& label, QGridLayout* grid, int row)
{
    side.address = new QLineEdit(this);
    side.address->setObjectName(name + QStringLiteral("Address"));
    side.address->setAccessibleName(label + QStringLiteral(" IP"));
    // The validator lets partial input through while typing, such as "10." or "10.1.", with up to
    // three digits per part; the 0 to 255 range is checked only by ParseIpv4.
    side.address->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{1,3}(\\.[0-9]{0,3}){0,3}")), side.address));
    // Room for the longest address and the frame.
    side.address->setMinimumWidth(side.address->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 16);
    auto* addressLabel = new QLabel(label + QStringLiteral(" IP:"), this);
    addressLabel->setBuddy(side.address);
    side.mask = new QComboBox(this);
    side.mask->setObjectName(name + QStringLiteral("Mask"));
    side.mask->setAccessibleName(label + QStringLiteral(" Mask"));
    // Each mask item stores its prefix length as item data, which UpdateStates and ReadInto read
    // back.
    for (const MaskItem& item : MaskItems()) side.mask->addItem(item.text, item.prefix);
    auto* maskLabel = new QLabel(label + QStringLiteral(" Mask:"), this);
    maskLabel->setBuddy(side.mask);
    side.portMode = new QComboBox(this);
    side.portMode->setObjectName(name + QStringLiteral("PortMode"));
    side.portMode->addItems(PortModeNames());
    side.portMode->setAccessibleName(label + QStringLiteral(" port mode"));
    side.port1 = new QLineEdit(this);
    side.port1->setObjectName(name + QStringLiteral("Port1"));
    side.port1->setMaxLength(50);
    side.port1->setAccessibleName(label + QStringLiteral(" port"));
    side.through = new QLabel(QStringLiteral("through"), this);
    side.port2 = new QLineEdit(this);
    side.port2->setObjectName(name + QStringLiteral("Port2"));
    side.port2->setAccessibleName(label + QStringLiteral(" port, through"));
    side.port2->setMaxLength(50);
    side.through->setBuddy(side.port2);
    grid->addWidget(addressLabel, row, 0);
    grid->addWidget(side.address, row, 1);
    grid->addWidget(maskLabel, row, 2);
    grid->addWidget(side.mask, row, 3);
    auto* ports = new QHBoxLayout;
    ports->addWidget(side.portMode);
    ports->addWidget(side.port1);
    ports->addWidget(side.through);
    ports->addWidget(side.port2);
    ports->addStretch();
    grid->addLayout(ports, row + 1, 1, 1, 3);
    // Mask and port mode changes also call UpdateStates, since they change which fields are shown
    // or enabled.
    connect(side.mask, &QComboBox::currentIndexChanged, this, [this] { UpdateStates(); Refresh(); });
    connect(side.portMode, &QComboBox::currentIndexChanged, this, [this] { UpdateStates(); Refresh(); });
    for (QLineEdit* edit : {side.address, side.port1, side.port2})
        connect(edit, &QLineEdit::textChanged, this, &EntryDialog::Refresh);
}

void EntryDialog::Build()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    mPermit = new QRadioButton(QStringLiteral("Permit"), this);
    mPermit->setObjectName(QStringLiteral("permit"));
    mPermit->setAccessibleName(QStringLiteral("Permit"));
    mDeny = new QRadioButton(QStringLiteral("Deny"), this);
    mDeny->setObjectName(QStringLiteral("deny"));
    mDeny->setAccessibleName(QStringLiteral("Deny"));
    auto* actions = new QButtonGroup(this);
    actions->addButton(mPermit);
    actions->addButton(mDeny);
    mRelation = new QComboBox(this);
    mRelation->setObjectName(QStringLiteral("relation"));
    mRelation->addItems(kRelations);
    mRelation->setAccessibleName(QStringLiteral("Relation"));
    mProtocol = new QComboBox(this);
    mProtocol->setObjectName(QStringLiteral("protocol"));
    mProtocol->setAccessibleName(QStringLiteral("Protocol"));
    // Each protocol item stores the protocol number as data, read back by Fill, UpdateStates and
    // ReadInto.
    for (const ChoiceItem& item : ProtocolChoices()) mProtocol->addItem(QString::fromStdString(item.text), item.value);
    auto* protocolLabel = new QLabel(QStringLiteral("Protocol:"), this);
    protocolLabel->setBuddy(mProtocol);
    top->addWidget(mPermit);
    top->addWidget(mDeny);
    top->addWidget(mRelation);
    top->addStretch();
    top->addWidget(protocolLabel);
    top->addWidget(mProtocol);
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    BuildSide(mSource, QStringLiteral("source"), QStringLiteral("Source"), grid, 0);
    BuildSide(mTarget, QStringLiteral("target"), QStringLiteral("Target"), grid, 2);
    layout->addLayout(grid);
    mIpv6Note = new QLabel(QStringLiteral("This entry holds IPv6 addresses or ICMPv6 types, which this dialog cannot "
                                          "show; they are kept as they are."), this);
    mIpv6Note->setObjectName(QStringLiteral("ipv6Note"));
    mIpv6Note->setWordWrap(true);
    layout->addWidget(mIpv6Note);

    auto* groups = new QHBoxLayout;
    auto* icmp = new QGroupBox(QStringLiteral("ICMP"), this);
    icmp->setObjectName(QStringLiteral("icmpGroup"));
    auto* icmpLayout = new QGridLayout(icmp);
    mMessage = new QComboBox(icmp);
    mMessage->setObjectName(QStringLiteral("icmpMessage"));
    for (const ChoiceItem& item : IcmpMessageChoices()) mMessage->addItem(QString::fromStdString(item.text), item.value);
    mType = new QComboBox(icmp);
    mType->setObjectName(QStringLiteral("icmpType"));
    for (const ChoiceItem& item : IcmpTypeChoices()) mType->addItem(QString::fromStdString(item.text), item.value);
    mCode = new QComboBox(icmp);
    mCode->setObjectName(QStringLiteral("icmpCode"));
    const QStringList names = {QStringLiteral("Message"), QStringLiteral("Type"), QStringLiteral("Code")};
    const QList<QComboBox*> combos = {mMessage, mType, mCode};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(names[i], icmp);
        label->setBuddy(combos[i]);
        combos[i]->setAccessibleName(QStringLiteral("ICMP ") + names[i]);
        icmpLayout->addWidget(label, 0, i);
        icmpLayout->addWidget(combos[i], 1, i);
    }
    auto* tcp = new QGroupBox(QStringLiteral("TCP"), this);
    tcp->setObjectName(QStringLiteral("tcpGroup"));
    auto* tcpLayout = new QVBoxLayout(tcp);
    mEstablished = new QCheckBox(QStringLiteral("Established"), tcp);
    mEstablished->setObjectName(QStringLiteral("established"));
    mEstablished->setAccessibleName(QStringLiteral("Established"));
    tcpLayout->addWidget(mEstablished);
    groups->addWidget(icmp, 3);
    groups->addWidget(tcp, 1);
    layout->addLayout(groups);

    auto* notesRow = new QHBoxLayout;
    mLog = new QCheckBox(QStringLiteral("Log"), this);
    mLog->setObjectName(QStringLiteral("log"));
    mLog->setAccessibleName(QStringLiteral("Log"));
    mLog->setToolTip(QStringLiteral("The device logs each packet this entry matches"));
    mNotes = new QLineEdit(this);
    mNotes->setObjectName(QStringLiteral("notes"));
    mNotes->setAccessibleName(QStringLiteral("Notes"));
    mNotes->setMaxLength(int(kMaxNoteLength));
    auto* notesLabel = new QLabel(QStringLiteral("Notes:"), this);
    notesLabel->setObjectName(QStringLiteral("notesLabel"));
    notesLabel->setBuddy(mNotes);
    notesRow->addWidget(mLog);
    notesRow->addWidget(notesLabel);
    notesRow->addWidget(mNotes);
    layout->addLayout(notesRow);
    mAnalysis = new QLabel(this);
    mAnalysis->setObjectName(QStringLiteral("analysis"));
    mAnalysis->setWordWrap(true);
    mAnalysis->setMinimumHeight(fontMetrics().height() * 2);
    mAnalysis->setAccessibleName(QStringLiteral("Analysis"));
    layout->addWidget(mAnalysis);

    auto* buttons = DialogButtons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    // Find mode has no action, notes, log or analysis; it shows the relation choice instead.
    const bool find = mMode == Mode::Find;
    mRelation->setVisible(find);
    mPermit->setVisible(!find);
    mDeny->setVisible(!find);
    notesLabel->setVisible(!find);
    mNotes->setVisible(!find);
    mLog->setVisible(!find);
    mAnalysis->setVisible(!find);

    connect(mProtocol, &QComboBox::currentIndexChanged, this, [this] { UpdateStates(); Refresh(); });
    // The ICMP boxes react to activated, which fires only on a user's choice and not on
    // setCurrentIndex, so setting them from code does not bounce between them.
    connect(mMessage, &QComboBox::activated, this, &EntryDialog::OnMessageChosen);
    connect(mType, &QComboBox::activated, this, [this] {
        FillCodes(uint16_t(mType->currentData().toUInt()));
        OnTypeOrCodeChosen();
    });
    connect(mCode, &QComboBox::activated, this, &EntryDialog::OnTypeOrCodeChosen);
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(mPermit), static_cast<QAbstractButton*>(mDeny),
                               static_cast<QAbstractButton*>(mEstablished), static_cast<QAbstractButton*>(mLog)})
        connect(b, &QAbstractButton::toggled, this, &EntryDialog::Refresh);
}

void EntryDialog::FillCodes(uint16_t type)
{
    // Signals are blocked so clearing and refilling the codes emits no change signals part way
    // through.
    const QSignalBlocker block(mCode);
    mCode->clear();
    for (const ChoiceItem& item : IcmpCodeChoices(type)) mCode->addItem(QString::fromStdString(item.text), item.value);
}

void EntryDialog::Fill()
{
    const ACLEntry& e = mOriginal;
    mPermit->setChecked(e.mAction == kActionPermit);
    mDeny->setChecked(e.mAction == kActionDeny);
    mRelation->setCurrentIndex(std::clamp(RelationMode(), 0, 3));
    // findData gives -1 for an unknown protocol, so the first item is chosen instead.
    mProtocol->setCurrentIndex(std::max(0, mProtocol->findData(uint(e.mProtocol))));
    const bool v4 = e.IsIPv4Only();
    const auto fillSide = [&](Side& side, const uint8_t* address, int prefix, uint32_t low, uint32_t high) {
        // Prefixes under 96 are raised to 96; for an IPv4-only entry a stored prefix of 120
        // selects the mask for 24, and any other entry shows the mask for 0.
        prefix = std::max(prefix, 96);
        side.mask->setCurrentIndex(MaskIndexFor(v4 ? prefix - 96 : 0));
        side.address->setText(Ipv4Text(address));
        const PortFields ports = PortFieldsFor(low, high);
        side.portMode->setCurrentIndex(int(ports.mode));
        side.port1->setText(ports.first);
        side.port2->setText(ports.second);
        side.address->setDisabled(mKeepAddresses);
        side.mask->setDisabled(mKeepAddresses);
    };
    fillSide(mSource, e.mSourceAddress, e.mSourceCIDR, e.mSourcePort1, e.mSourcePort2);
    fillSide(mTarget, e.mTargetAddress, e.mTargetCIDR, e.mTargetPort1, e.mTargetPort2);
    mType->setCurrentIndex(std::max(0, mType->findData(uint(e.mICMPType))));
    FillCodes(e.mICMPType);
    mCode->setCurrentIndex(std::max(0, mCode->findData(uint(e.mICMPCode))));
    // Sets Message to the item matching the filled type and code, or to Other.
    OnTypeOrCodeChosen();
    mEstablished->setChecked(e.mTCPEstablished);
    mLog->setChecked(e.mLog);
    // The notes array may be full with no terminator, so strnlen bounds the read to its size.
    mNotes->setText(QString::fromLatin1(e.mNotes, int(strnlen(e.mNotes, sizeof e.mNotes))));
    // The note shows only when editing an entry whose addresses are kept or whose protocol is
    // ICMPv6.
    mIpv6Note->setVisible(mMode == Mode::Edit && (mKeepAddresses || e.mProtocol == kProtoICMPv6));
}

void EntryDialog::OnMessageChosen()
{
    const uint32_t value = mMessage->currentData().toUInt();
    // Each message item packs its type and code as type << 16 | code; type 3 with code 1 is stored
    // as 196609.
    const uint16_t type = uint16_t(value >> 16), code = uint16_t(value & 0xFFFF);
    if (type == 65534) return;  // "Other" keeps the current type and code
    mType->setCurrentIndex(std::max(0, mType->findData(uint(type))));
    FillCodes(type);
    mCode->setCurrentIndex(std::max(0, mCode->findData(uint(code))));
    Refresh();
}

void EntryDialog::OnTypeOrCodeChosen()
{
    // The same packing of the current type and code selects the matching message, or Other when no
    // message has it, without emitting the message box's signals.
    const uint32_t value = (mType->currentData().toUInt() << 16) | (mCode->currentData().toUInt() & 0xFFFF);
    const int index = mMessage->findData(value);
    const QSignalBlocker block(mMessage);
    mMessage->setCurrentIndex(index >= 0 ? index : mMessage->findData(65534u * 65536u + 65534u));
    Refresh();
}

void EntryDialog::UpdateStates()
{
    // Ports apply only to TCP and UDP; for any other protocol each side's port mode is reset to
    // its first item with signals blocked, so no nested refresh runs.
    const unsigned protocol = mProtocol->currentData().toUInt();
    const bool ports = protocol == kProtoTCP || protocol == kProtoUDP;
    for (Side* side : {&mSource, &mTarget}) {
        if (!ports && side->portMode->currentIndex() != 0) {
            const QSignalBlocker block(side->portMode);
            side->portMode->setCurrentIndex(0);
        }
        const auto mode = PortMode(side->portMode->currentIndex());
        side->portMode->setVisible(ports);
        side->port1->setVisible(ports && mode != PortMode::Any);
        side->port2->setVisible(ports && mode == PortMode::Range);
        side->through->setVisible(ports && mode == PortMode::Range);
        // An address is editable only when its mask has a prefix above 0 and the entry's addresses
        // are not kept.
        side->address->setEnabled(!mKeepAddresses && side->mask->currentData().toInt() > 0);
    }
    for (QWidget* w : {static_cast<QWidget*>(mMessage), static_cast<QWidget*>(mType), static_cast<QWidget*>(mCode)})
        w->setEnabled(protocol == kProtoICMP);
    // The whole ICMP and TCP groups are enabled only for their own protocol.
    mMessage->parentWidget()->setEnabled(protocol == kProtoICMP);
    mEstablished->parentWidget()->setEnabled(protocol == kProtoTCP);
}

bool EntryDialog::ReadInto(ACLEntry& out, bool loud)
{
    // Reading starts from the original, so anything the dialog does not show, such as IPv6
    // addresses, carries over.
    ACLEntry e = mOriginal;
    if (mPermit->isChecked()) e.mAction = kActionPermit;
    else if (mDeny->isChecked()) e.mAction = kActionDeny;
    else if (mMode == Mode::Find || (e.mAction != kActionExcept && e.mAction != kActionRatelimit)) e.mAction = kActionDeny;
    e.mProtocol = uint8_t(mProtocol->currentData().toUInt());
    const auto readSide = [&](Side& side, const QString& name, uint8_t* address, int32_t& prefix, uint32_t& low,
                              uint32_t& high) {
        if (!mKeepAddresses) {
            uint8_t bytes[4] = {};
            // A failed parse leaves the bytes at zero, so an unparsable address is read as all
            // zeros rather than refused.
            ParseIpv4(side.address->text(), bytes);
            std::memset(address, 0, 16);
            std::memcpy(address + 12, bytes, 4);
            // The mask's IPv4 prefix is stored with 96 added, so 24 becomes 120, and MaskToPrefix
            // then applies that prefix to the address.
            prefix = side.mask->currentData().toInt() + 96;
            MaskToPrefix(address, prefix);
        }
        const PortReading r =
            ReadPorts(PortMode(side.portMode->currentIndex()), side.port1->text(), side.port2->text(), name);
        // On a bad port a loud read shows the message and selects the field holding the bad text,
        // port 2 only when it is visible and holds that text; a quiet read just fails.
        if (!r.ok) {
            if (loud) {
                mApp.ShowMessage(r.message, windowTitle(), MessageButtons::Ok, MessageIcon::Warning);
                QLineEdit* bad = side.port2->isVisible() && side.port2->text() == r.badText ? side.port2 : side.port1;
                bad->setFocus();
                bad->selectAll();
            }
            return false;
        }
        low = r.low;
        high = r.high;
        return true;
    };
    if (!readSide(mSource, QStringLiteral("Source"), e.mSourceAddress, e.mSourceCIDR, e.mSourcePort1, e.mSourcePort2))
        return false;
    if (!readSide(mTarget, QStringLiteral("Target"), e.mTargetAddress, e.mTargetCIDR, e.mTargetPort1, e.mTargetPort2))
        return false;
    if (e.mProtocol == kProtoICMP) {
        e.mICMPType = uint16_t(mType->currentData().toUInt());
        // When the type is kICMPSplat the code is set to kICMPSplat as well.
        e.mICMPCode = e.mICMPType == kICMPSplat ? kICMPSplat : uint16_t(mCode->currentData().toUInt());
    } else if (!(e.mProtocol == kProtoICMPv6 && mOriginal.mProtocol == kProtoICMPv6)) {
        e.mICMPType = e.mICMPCode = kICMPSplat;
    }
    e.mTCPEstablished = e.mProtocol == kProtoTCP && mEstablished->isChecked();
    if (mMode != Mode::Find) e.mLog = mLog->isChecked();
    // Notes are read only on the loud read at OK, so the quiet probes keep the original notes.
    if (loud && mMode != Mode::Find) e.SetNotes(mNotes->text().toLatin1().constData());
    // Copying e over out would replace its list links and index, so they are saved and put back
    // and out keeps its place in its list.
    ACLEntry* next = out.mNext;
    ACLEntry* prev = out.mPrev;
    const uint32_t index = out.mIndex;
    out = e;
    out.mNext = next;
    out.mPrev = prev;
    out.mIndex = index;
    return true;
}

void EntryDialog::Refresh()
{
    // Nothing is analysed while the constructor fills the fields, in Find mode, or without a list
    // copy.
    if (!mTracking || mMode == Mode::Find || !mCopy) return;
    ACLEntry probe = mOriginal;
    // The probe is cut from any list, so ReadInto keeps its links null.
    probe.mNext = probe.mPrev = nullptr;
    // Invalid ports leave the last analysis text showing.
    if (!ReadInto(probe, false)) return;
    std::string message;
    AnalyzeEntry(*mCopy, probe, &message, true, mCopyPosition);
    QString text = QString::fromStdString(message.substr(0, 511));
    if (text.isEmpty()) {
        // Earlier rules may take all its packets only together. While a pane's background
        // analysis uses the engine, the window stays free and the check comes a little later.
        std::unique_lock gate(ExactGate(), std::try_to_lock);
        // If the exact engine is busy, one retry is queued 250 ms later; mRetryPending stops a
        // burst of edits from queuing several.
        if (!gate.owns_lock()) {
            if (!mRetryPending) QTimer::singleShot(250, this, [this] {
                mRetryPending = false;
                Refresh();
            });
            mRetryPending = true;
        } else if (const auto exact = ExactFindingOf(*mCopy, probe, mCopyPosition)) {
            text = ExactFindingText(*exact);
        }
    }
    ShowAnalysis(text);
}

void EntryDialog::ShowAnalysis(const QString& text)
{
    mAnalysis->setText(text);
    // Read over the accessibility bus as the label's description, kept with the text.
    mAnalysis->setAccessibleDescription(text);
}

QString EntryDialog::AnalysisText() const { return mAnalysis->text(); }

void EntryDialog::accept()
{
    ACLEntry& target = DialogEntry();
    // A failed read returns before writing, so DialogEntry keeps its old values and the dialog
    // stays open.
    if (!ReadInto(target, true)) return;
    if (mMode == Mode::Find) RelationMode() = mRelation->currentIndex();
    QDialog::accept();
}

bool EntryDialog::Add(OvexApp& app, const ACLList& list, const ACLEntry* position, QWidget* parent)
{
    // Start from the last values of what the dialog shows; the rest starts empty.
    const ACLEntry last = DialogEntry();
    // Only the fields the dialog shows, plus the notes, come from the last values; log, links and
    // index start as a new entry has them.
    ACLEntry fresh;
    fresh.mAction = last.mAction;
    fresh.mProtocol = last.mProtocol;
    std::memcpy(fresh.mSourceAddress, last.mSourceAddress, 16);
    std::memcpy(fresh.mTargetAddress, last.mTargetAddress, 16);
    fresh.mSourceCIDR = last.mSourceCIDR;
    fresh.mTargetCIDR = last.mTargetCIDR;
    fresh.mSourcePort1 = last.mSourcePort1;
    fresh.mSourcePort2 = last.mSourcePort2;
    fresh.mTargetPort1 = last.mTargetPort1;
    fresh.mTargetPort2 = last.mTargetPort2;
    fresh.mICMPType = last.mICMPType;
    fresh.mICMPCode = last.mICMPCode;
    fresh.mTCPEstablished = last.mTCPEstablished;
    std::memcpy(fresh.mNotes, last.mNotes, sizeof fresh.mNotes);
    // If the last entry was not IPv4-only, both addresses are zeroed with prefix 96, which Fill
    // shows as mask 0.
    if (!fresh.IsIPv4Only()) {
        // The add dialog shows IPv4 only.
        fresh.mSourceCIDR = fresh.mTargetCIDR = 96;
        std::memset(fresh.mSourceAddress, 0, 16);
        std::memset(fresh.mTargetAddress, 0, 16);
    }
    DialogEntry() = fresh;
    DialogEntry().mNext = DialogEntry().mPrev = nullptr;
    EntryDialog dialog(app, Mode::Add, &list, position, parent);
    // The new entry exists only in DialogEntry; the caller takes it from there when this returns
    // true.
    return app.RunDialog(dialog, DialogKind::EntryEditor) == QDialog::Accepted;
}

bool EntryDialog::Edit(OvexApp& app, const ACLList& list, ACLEntry& entry, QWidget* parent)
{
    DialogEntry() = entry;
    DialogEntry().mNext = DialogEntry().mPrev = nullptr;
    EntryDialog dialog(app, Mode::Edit, &list, &entry, parent);
    // On Cancel the entry is left untouched; on OK the result replaces it while its links and
    // index stay.
    if (app.RunDialog(dialog, DialogKind::EntryEditor) != QDialog::Accepted) return false;
    ACLEntry* next = entry.mNext;
    ACLEntry* prev = entry.mPrev;
    const uint32_t index = entry.mIndex;
    entry = DialogEntry();
    entry.mNext = next;
    entry.mPrev = prev;
    entry.mIndex = index;
    return true;
}

bool EntryDialog::Find(OvexApp& app, QWidget* parent)
{
    // Find runs with no list, so no analysis runs; after OK the fields are in DialogEntry and the
    // relation in RelationMode.
    EntryDialog dialog(app, Mode::Find, nullptr, nullptr, parent);
    return app.RunDialog(dialog, DialogKind::FindEntry) == QDialog::Accepted;
}
