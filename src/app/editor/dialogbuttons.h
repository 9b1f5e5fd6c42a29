#pragma once
// The OK/Cancel row of the editor's dialogs, with object names for the tests.

#include <QDialogButtonBox>

class QDialog;

QDialogButtonBox* DialogButtons(QDialog* dialog, QDialogButtonBox::StandardButtons which);
