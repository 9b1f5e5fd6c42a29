/*
 * Edits one record of the device tree: either a junction, or a device of a given kind with an
 * address, interfaces and an optional login override. DeviceDialogRules is a pure function from
 * the dialog's state to which controls are enabled. State reads that state from the widgets, and
 * UpdateEnabling applies the rules on every kind click, override toggle and description edit.
 * Store writes the widgets back into the record, which the dialog holds by reference. Stored
 * passwords are shown only as a placeholder and are written back only if the person typed in the
 * field.
 */
#include "devicedialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "devices/ovexrouter.h"
#include "ovexapp.h"

namespace {

// The junction's button id (-1 would ask the group to number it).
constexpr int kJunctionId = 100;
// Fields accept up to this many characters while typing; Kept separately cuts stored text to the
// record's own maximum.
constexpr int kTypingLimit = 120;

// A hidden field echoes its text as a password.
QLineEdit* MakeField(const char* name, QWidget* parent, bool hidden = false)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMaxLength(kTypingLimit);
    if (hidden)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

// Text longer than OvexRouter::kMaxText is cut to that many characters; shorter text passes whole.
std::string Kept(const QString& text)
{
    return text.left(static_cast<int>(OvexRouter::kMaxText)).toStdString();
}

}  // namespace

// A junction enables none of the device fields. Interfaces are off for the Netscreen family, the
// login fields need the override, and the enable password needs the Cisco IOS or PIX family as
// well. For example, a PIX device with the override on enables address, interfaces, login,
// password and enable password; a Netscreen one drops interfaces and the enable password. The
// kinds lock only for a junction that holds devices, and OK needs a description.
DeviceDialogEnabling DeviceDialogRules(const DeviceDialogState& state)
{
    DeviceDialogEnabling out;
    const bool device = !state.mJunction;
    const DeviceFamily family = DeviceKindFamily(state.mKind);
    out.mAddress = device;
    out.mInterfaces = device && family != DeviceFamily::Netscreen;
    out.mLogin = device && state.mOverride;
    out.mEnablePassword = out.mLogin && (family == DeviceFamily::CiscoIos || family == DeviceFamily::Pix);
    out.mDeviceKinds = !(state.mJunction && state.mHoldsDevices);
    out.mOk = !state.mDescriptionEmpty;
    return out;
}

DeviceDialog::DeviceDialog(OvexRouter& record, bool isNew, QWidget* parent) : QDialog(parent), mRecord(record)
{
    setObjectName(QStringLiteral("deviceDialog"));
    // Falls back to a fixed name when no app instance exists.
    const QString product = OvexApp::Get() ? OvexApp::Get()->ProductName() : QStringLiteral("Ovex");
    setWindowTitle(isNew ? product + QStringLiteral(" - Network Item") : QStringLiteral("Editing Network Item"));

    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    mDescription = MakeField("description", this);
    auto* descriptionLabel = new QLabel(QStringLiteral("&Description"), this);
    descriptionLabel->setBuddy(mDescription);
    form->addRow(descriptionLabel, mDescription);
    top->addLayout(form);

    auto* kindBox = new QGroupBox(QStringLiteral("Device Type"), this);
    auto* kindGrid = new QGridLayout(kindBox);
    mKinds = new QButtonGroup(this);
    // Grouped by family, telnet left and ssh right.
    struct Place {
        uint32_t kind;
        int row, column;
    };
    const Place places[] = {{kDeviceCiscoIosTelnet, 0, 0}, {kDeviceCiscoIosSsh, 0, 1}, {kDevicePixTelnet, 1, 0},
                            {kDevicePixSsh, 1, 1},         {kDeviceNetscreenTelnet, 2, 0}, {kDeviceNetscreenSsh, 2, 1},
                            {kDeviceJuniperSsh, 3, 1}};
    for (const Place& place : places) {
        auto* radio = new QRadioButton(QString::fromLatin1(DeviceKindLabel(place.kind)), kindBox);
        radio->setObjectName(QStringLiteral("kind%1").arg(place.kind));
        // Button ids are the device kind numbers, so checkedId() and record.Kind() convert to each
        // other directly.
        mKinds->addButton(radio, static_cast<int>(place.kind));
        kindGrid->addWidget(radio, place.row, place.column);
    }
    auto* junction = new QRadioButton(QStringLiteral("Junction only (no device)"), kindBox);
    junction->setObjectName(QStringLiteral("kindJunction"));
    mKinds->addButton(junction, kJunctionId);
    kindGrid->addWidget(junction, 3, 0);
    // Shown only while the kinds are disabled; UpdateEnabling sets its visibility.
    mKindNote = new QLabel(QStringLiteral("A junction that holds devices cannot become a device."), kindBox);
    mKindNote->setObjectName(QStringLiteral("kindNote"));
    kindGrid->addWidget(mKindNote, 4, 0, 1, 2);
    top->addWidget(kindBox);

    auto* deviceForm = new QFormLayout();
    mAddress = MakeField("address", this);
    mAddressLabel = new QLabel(QStringLiteral("IP or &Hostname"), this);
    mAddressLabel->setBuddy(mAddress);
    deviceForm->addRow(mAddressLabel, mAddress);
    mInterfaces = MakeField("interfaces", this);
    mInterfacesLabel = new QLabel(QStringLiteral("&Interface(s) -- Separate with Commas"), this);
    mInterfacesLabel->setBuddy(mInterfaces);
    deviceForm->addRow(mInterfacesLabel, mInterfaces);
    top->addLayout(deviceForm);

    mOverride = new QCheckBox(QStringLiteral("&Override Global Login"), this);
    mOverride->setObjectName(QStringLiteral("overrideLogin"));
    top->addWidget(mOverride);
    mOverrideGroup = new QGroupBox(QStringLiteral("Device Login Override"), this);
    auto* overrideForm = new QFormLayout(mOverrideGroup);
    mLogin = MakeField("login", mOverrideGroup);
    mLoginLabel = new QLabel(QStringLiteral("&Login"), mOverrideGroup);
    mLoginLabel->setBuddy(mLogin);
    overrideForm->addRow(mLoginLabel, mLogin);
    mPassword = MakeField("password", mOverrideGroup, true);
    mPasswordLabel = new QLabel(QStringLiteral("&Password"), mOverrideGroup);
    mPasswordLabel->setBuddy(mPassword);
    overrideForm->addRow(mPasswordLabel, mPassword);
    mEnable = MakeField("enablePassword", mOverrideGroup, true);
    mEnableLabel = new QLabel(QStringLiteral("&Enable Password"), mOverrideGroup);
    mEnableLabel->setBuddy(mEnable);
    overrideForm->addRow(mEnableLabel, mEnable);
    top->addWidget(mOverrideGroup);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    mOk = buttons->button(QDialogButtonBox::Ok);
    mOk->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);

    // Opening.
    mDescription->setText(QString::fromStdString(record.Description()));
    // A new record or a childless junction may still become a device; only an existing junction
    // with a first child is locked to junction.
    mHoldsDevices = !isNew && record.IsJunction() && record.FirstChild() != nullptr;
    if (isNew || record.IsJunction()) {
        // The operator's login applies until the person chooses to override it.
        junction->setChecked(true);
        mOverride->setChecked(false);
    } else {
        // record.Kind() has to be one of the seven kinds placed above, since button() has a button
        // only for those ids.
        mKinds->button(static_cast<int>(record.Kind()))->setChecked(true);
        mOverride->setChecked(record.OverrideLogin());
        mAddress->setText(QString::fromStdString(record.Address()));
        mInterfaces->setText(QString::fromStdString(record.Interfaces()));
        mLogin->setText(QString::fromStdString(record.Login()));
        // A stored password shows only as kHiddenPassword and never as its text; an empty one
        // leaves the field blank.
        if (!record.Password().empty())
            mPassword->setText(QString::fromLatin1(kHiddenPassword));
        if (!record.EnablePassword().empty())
            mEnable->setText(QString::fromLatin1(kHiddenPassword));
    }
    // Only typing changes a password; focusing the field keeps the stored one.
    connect(mPassword, &QLineEdit::textEdited, this, [this] { mPasswordChanged = true; });
    connect(mEnable, &QLineEdit::textEdited, this, [this] { mEnableChanged = true; });

    // idClicked follows user clicks only, not setChecked, which is why SelectKind calls
    // UpdateEnabling itself.
    connect(mKinds, &QButtonGroup::idClicked, this, [this] { UpdateEnabling(); });
    connect(mOverride, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(mDescription, &QLineEdit::textChanged, this, [this] { UpdateEnabling(); });
    // Run once after the fields are filled, so the first view already matches the rules.
    UpdateEnabling();
    mDescription->setFocus();
}

void DeviceDialog::SelectKind(int kind)
{
    // A negative kind selects the junction; an id with no button is ignored.
    if (QAbstractButton* button = mKinds->button(kind < 0 ? kJunctionId : kind)) {
        button->setChecked(true);
        UpdateEnabling();
    }
}

DeviceDialogState DeviceDialog::State() const
{
    DeviceDialogState state;
    const int id = mKinds->checkedId();
    // No checked button also counts as a junction, and the kind is then 0.
    state.mJunction = id == kJunctionId || id < 0;
    state.mKind = state.mJunction ? 0 : static_cast<uint32_t>(id);
    state.mOverride = mOverride->isChecked();
    state.mDescriptionEmpty = mDescription->text().isEmpty();
    state.mHoldsDevices = mHoldsDevices;
    return state;
}

void DeviceDialog::UpdateEnabling()
{
    const DeviceDialogEnabling on = DeviceDialogRules(State());
    // The address and the whole override area follow the device or junction choice.
    for (QWidget* w : {static_cast<QWidget*>(mAddressLabel), static_cast<QWidget*>(mAddress),
                       static_cast<QWidget*>(mOverride), static_cast<QWidget*>(mOverrideGroup)})
        w->setEnabled(on.mAddress);
    mInterfacesLabel->setEnabled(on.mInterfaces);
    mInterfaces->setEnabled(on.mInterfaces);
    for (QWidget* w : {static_cast<QWidget*>(mLoginLabel), static_cast<QWidget*>(mLogin),
                       static_cast<QWidget*>(mPasswordLabel), static_cast<QWidget*>(mPassword)})
        w->setEnabled(on.mLogin);
    mEnableLabel->setEnabled(on.mEnablePassword);
    mEnable->setEnabled(on.mEnablePassword);
    mOk->setEnabled(on.mOk);
    for (QAbstractButton* button : mKinds->buttons()) {
        // The junction button itself stays enabled, so a junction can always be chosen.
        if (mKinds->id(button) != kJunctionId)
            button->setEnabled(on.mDeviceKinds);
    }
    mKindNote->setVisible(!on.mDeviceKinds);
}

void DeviceDialog::Store()
{
    DeviceDialogState state = State();
    // Only junctions hold devices (the kinds are disabled for one that does).
    state.mJunction = state.mJunction || mHoldsDevices;
    mRecord.SetDescription(Kept(mDescription->text()));
    mRecord.SetJunction(state.mJunction);
    // Description and junction flag are always written; a junction returns here and leaves the
    // record's device fields as they were.
    if (state.mJunction)
        return;
    mRecord.SetOverrideLogin(state.mOverride);
    mRecord.SetAddress(Kept(mAddress->text()));
    mRecord.SetInterfaces(Kept(mInterfaces->text()));
    mRecord.SetKind(state.mKind);
    // Without the override, the record's login and passwords stay as they were.
    if (state.mOverride) {
        mRecord.SetLogin(Kept(mLogin->text()));
        // An untouched field still holds the placeholder, so only typed text is stored; a field
        // cleared after typing stores an empty password.
        if (mPasswordChanged)
            mRecord.SetPassword(Kept(mPassword->text()));
        if (mEnableChanged)
            mRecord.SetEnablePassword(Kept(mEnable->text()));
    }
}
