#pragma once
// "Ovex Preferences": icon size of the device tree and the empty-list safety.

#include <QDialog>

class QCheckBox;

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    PreferencesDialog(bool largeIcons, bool allowEmptyLists, QWidget* parent);
    QCheckBox* LargeIcons() const { return mLargeIcons; }
    QCheckBox* AllowEmptyLists() const { return mAllowEmpty; }

private:
    QCheckBox* mLargeIcons;
    QCheckBox* mAllowEmpty;
};
