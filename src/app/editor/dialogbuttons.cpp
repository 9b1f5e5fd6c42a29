/*
 * Creates a button box of the given standard buttons owned by the dialog, names the OK and Cancel
 * buttons when they are present, and connects accepted and rejected to the dialog's accept and
 * reject, so a dialog's overrides of those run.
 */
#include "editor/dialogbuttons.h"

#include <QDialog>
#include <QPushButton>

QDialogButtonBox* DialogButtons(QDialog* dialog, QDialogButtonBox::StandardButtons which)
{
    auto* buttons = new QDialogButtonBox(which, dialog);
    if (auto* ok = buttons->button(QDialogButtonBox::Ok)) ok->setObjectName(QStringLiteral("ok"));
    if (auto* cancel = buttons->button(QDialogButtonBox::Cancel)) cancel->setObjectName(QStringLiteral("cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
