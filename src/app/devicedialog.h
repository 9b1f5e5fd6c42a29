#pragma once
// "Editing Network Item": the editing dialog of one device record, and the rules that enable its
// fields.

#include <QDialog>
#include <cstdint>

class OvexRouter;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the dialog shows, and which fields that enables.
struct DeviceDialogState {
    bool mJunction = true;
    uint32_t mKind = 0;
    bool mOverride = true;
    bool mDescriptionEmpty = true;
    bool mHoldsDevices = false;  // a junction with items under it
};
struct DeviceDialogEnabling {
    bool mAddress = false;        // address, its label, the override box and group
    bool mInterfaces = false;     // not for NetScreen
    bool mLogin = false;          // login and password, with override on
    bool mEnablePassword = false; // Cisco IOS and PIX only
    bool mDeviceKinds = true;     // a junction that holds items stays a junction
    bool mOk = false;
};
DeviceDialogEnabling DeviceDialogRules(const DeviceDialogState& state);

// The text a stored password is shown as.
constexpr const char* kHiddenPassword = "********";

class DeviceDialog : public QDialog {
    Q_OBJECT
public:
    DeviceDialog(OvexRouter& record, bool isNew, QWidget* parent);

    // Writes the dialog into the record (after OK).
    void Store();
    DeviceDialogState State() const;

    // The fields, for tests.
    QLineEdit* Description() const { return mDescription; }
    QLineEdit* Address() const { return mAddress; }
    QLineEdit* Interfaces() const { return mInterfaces; }
    QLineEdit* Login() const { return mLogin; }
    QLineEdit* Password() const { return mPassword; }
    QLineEdit* EnablePassword() const { return mEnable; }
    QCheckBox* Override() const { return mOverride; }
    QPushButton* OkButton() const { return mOk; }
    // -1 selects "Junction only (no device)".
    void SelectKind(int kind);

private:
    void UpdateEnabling();

    OvexRouter& mRecord;
    QLineEdit* mDescription;
    QButtonGroup* mKinds;
    QCheckBox* mOverride;
    QGroupBox* mOverrideGroup;
    QLabel* mAddressLabel;
    QLineEdit* mAddress;
    QLabel* mInterfacesLabel;
    QLineEdit* mInterfaces;
    QLabel* mLoginLabel;
    QLineEdit* mLogin;
    QLabel* mPasswordLabel;
    QLineEdit* mPassword;
    QLabel* mEnableLabel;
    QLineEdit* mEnable;
    QPushButton* mOk;
    QLabel* mKindNote;
    bool mHoldsDevices = false;
    bool mPasswordChanged = false;
    bool mEnableChanged = false;
};
