/*
 * Builds the operator authentication dialog: a form of three line edits (the login in plain text,
 * the two passwords masked) and a button box with OK, Cancel and "Login Not Required". The caller
 * runs the dialog, tells the three answers apart by the result code, and reads the fields through
 * the accessors afterwards.
 */
#include "logindialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(QStringLiteral("Provide Operator Authentication"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Your system administrator will provide authentication information."), this));
    layout->addWidget(new QLabel(QStringLiteral("NOTE: Not all networks require login/pass authentication."), this));
    auto* form = new QFormLayout();
    // Builds one form row: a line edit limited to 120 characters, masked when hidden is true, and
    // a label made its buddy so the label's & mnemonic moves focus to the edit. The edit is
    // returned so the constructor can store the pointer.
    auto field = [&](const char* name, const QString& label, bool hidden) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(120);
        if (hidden)
            edit->setEchoMode(QLineEdit::Password);
        auto* caption = new QLabel(label, this);
        caption->setBuddy(edit);
        form->addRow(caption, edit);
        return edit;
    };
    mLogin = field("login", QStringLiteral("&Login"), false);
    mPassword = field("password", QStringLiteral("&Password"), true);
    mEnable = field("enablePassword", QStringLiteral("&Enable Password"), true);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Enable password is only for system administrators using\n"
                                                "this method for root access."),
                                 this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    // A button with ActionRole makes the box emit neither accepted nor rejected, so this button
    // needs its own connection to end the dialog.
    QPushButton* notRequired = buttons->addButton(QStringLiteral("Login &Not Required"), QDialogButtonBox::ActionRole);
    notRequired->setObjectName(QStringLiteral("loginNotRequired"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // done(kLoginNotRequired) makes exec() return 2, which differs from Accepted (1) and Rejected
    // (0).
    connect(notRequired, &QPushButton::clicked, this, [this] { done(kLoginNotRequired); });
    layout->addWidget(buttons);
}
