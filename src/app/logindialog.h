#pragma once
// "Provide Operator Authentication": the operator's login, password and enable password.

#include <QDialog>

class QLineEdit;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // The result of "Login Not Required" (OK is Accepted, Cancel Rejected).
    static constexpr int kLoginNotRequired = 2;

    explicit LoginDialog(QWidget* parent);
    QLineEdit* Login() const { return mLogin; }
    QLineEdit* Password() const { return mPassword; }
    QLineEdit* EnablePassword() const { return mEnable; }

private:
    QLineEdit* mLogin;
    QLineEdit* mPassword;
    QLineEdit* mEnable;
};
