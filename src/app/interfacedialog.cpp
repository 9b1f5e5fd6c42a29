/*
 * Builds the missing-interface dialog: a label with the missing name in bold, a combo box filled
 * with the device's interfaces in the order given, and OK and Cancel. After the dialog has run,
 * the caller reads Chosen, the combo's current index, which points into the same deviceInterfaces
 * vector the dialog was built from.
 */
#include "interfacedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

InterfaceDialog::InterfaceDialog(const QString& missing, const std::vector<std::string>& deviceInterfaces,
                                 QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("interfaceDialog"));
    setWindowTitle(QStringLiteral("Interface Not Found in Router"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("I could not find the interface:"), this));
    auto* name = new QLabel(missing, this);
    name->setObjectName(QStringLiteral("missingInterface"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);
    auto* prompt = new QLabel(QStringLiteral("Please choose an alternate interface on the router:"), this);
    layout->addWidget(prompt);
    mChoices = new QComboBox(this);
    mChoices->setObjectName(QStringLiteral("interfaceChoices"));
    // Items are added in vector order, so the combo index can be used directly as an index into
    // deviceInterfaces.
    for (const std::string& interface : deviceInterfaces)
        mChoices->addItem(QString::fromStdString(interface));
    prompt->setBuddy(mChoices);
    layout->addWidget(mChoices);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    // When the device has no interfaces, OK is disabled and only Cancel can end the dialog; Chosen
    // would then return -1 from the empty combo.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!deviceInterfaces.empty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int InterfaceDialog::Chosen() const
{
    return mChoices->currentIndex();
}
