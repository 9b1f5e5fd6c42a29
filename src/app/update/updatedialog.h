#pragma once
// "Automatic Updates": how the program checks for updates (once now, automatically, never).

#include <QDialog>

class QRadioButton;

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(QWidget* parent = nullptr);
    // 0 check just once, 1 automatically, 2 never.
    int Choice() const;
    void SetChoice(int choice);

private:
    QRadioButton* mChoices[3] = {};
};
