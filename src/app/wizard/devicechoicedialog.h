#pragma once
// "Deploy To Devices": asks which devices of the tree to deploy to, one check box per device.

#include <QDialog>
#include <vector>

class OvexRouter;
class QListWidget;
class QPushButton;

class DeviceChoiceDialog : public QDialog {
    Q_OBJECT
public:
    DeviceChoiceDialog(const std::vector<OvexRouter*>& devices, QWidget* parent);

    QListWidget* List() const { return mList; }
    // The devices ticked, in the order offered.
    std::vector<OvexRouter*> Chosen() const;

private:
    void UpdateOk();

    std::vector<OvexRouter*> mDevices;
    QListWidget* mList;
    QPushButton* mOk;
};
