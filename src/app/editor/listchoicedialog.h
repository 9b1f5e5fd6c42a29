#pragma once
// The list choice of the Cisco configuration import.

#include <QDialog>
#include <QStringList>

class QComboBox;

// "Choose Name (or Number) of ACL to convert:" over the names followed by "Skip".
class ListChoiceDialog : public QDialog {
    Q_OBJECT
public:
    ListChoiceDialog(const QString& title, const QStringList& names, QWidget* parent);
    // The chosen position; names.size() is "Skip" (chosen by position, so a list named "Skip"
    // can still be taken).
    int Chosen() const;
    QComboBox* Combo() const { return mCombo; }

private:
    QComboBox* mCombo = nullptr;
};
