#pragma once
// "Roll back to a previous ACL": which devices (the selected one or the checked ones) and how far
// back (a number of configurations, or a span of days, hours and minutes).

#include <QDialog>

class OvexApp;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The choices, remembered for the life of the process.
struct RollbackChoice {
    bool mCheckedDevices = true;
    bool mByCount = true;
    int mCount = 1;
    int mDays = 1;
    int mHours = 0;
    int mMinutes = 0;
};

class RollbackDialog : public QDialog {
    Q_OBJECT
public:
    // anyChecked: some device is checked; selectedDevice: the selected item is a device.
    RollbackDialog(OvexApp& app, RollbackChoice& choice, bool anyChecked, bool selectedDevice, QWidget* parent);

    QRadioButton* SelectedRadio() const { return mSelected; }
    QRadioButton* CheckedRadio() const { return mChecked; }
    QRadioButton* ByCountRadio() const { return mByCount; }
    QRadioButton* ByTimeRadio() const { return mByTime; }
    QLineEdit* CountField() const { return mCount; }
    QLineEdit* DaysField() const { return mDays; }
    QLineEdit* HoursField() const { return mHours; }
    QLineEdit* MinutesField() const { return mMinutes; }
    QPushButton* RollBackButton() const { return mRollBack; }

private:
    void UpdateEnabling();
    // Validates, confirms and accepts; the dialog stays open on a bad number or No.
    void OnRollBack();

    OvexApp& mApp;
    RollbackChoice& mChoice;
    QRadioButton* mSelected;
    QRadioButton* mChecked;
    QRadioButton* mByCount;
    QRadioButton* mByTime;
    QLineEdit* mCount;
    QLineEdit* mDays;
    QLineEdit* mHours;
    QLineEdit* mMinutes;
    QPushButton* mRollBack;
};
