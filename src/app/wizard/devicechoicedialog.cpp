/*
 * Shows one checkable row per device passed in and reports the ones ticked. Row i of the list
 * corresponds to mDevices[i], and Chosen relies on that to map checked rows back to device
 * pointers. The Deploy button is enabled only while at least one row is checked, and this is
 * re-evaluated on each item change.
 */
#include "wizard/devicechoicedialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "devices/ovexrouter.h"

// Keeps its own copy of the pointer list, in the same order as the rows created below.
DeviceChoiceDialog::DeviceChoiceDialog(const std::vector<OvexRouter*>& devices, QWidget* parent)
    : QDialog(parent), mDevices(devices)
{
    setObjectName(QStringLiteral("deviceChoiceDialog"));
    setWindowTitle(QStringLiteral("Deploy To Devices"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("No device is checked in the device tree.\n"
                                            "Check the devices to deploy the inbound list to:"),
                             this);
    layout->addWidget(label);
    mList = new QListWidget(this);
    mList->setObjectName(QStringLiteral("deviceChoices"));
    mList->setAccessibleName(QStringLiteral("Devices to deploy to"));
    label->setBuddy(mList);
    for (const OvexRouter* device : mDevices) {
        auto* item = new QListWidgetItem(QString::fromStdString(device->TreeLabel()), mList);
        // Flags omit ItemIsEditable, so the person can tick and select rows but not rename them.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(mList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    mOk = buttons->button(QDialogButtonBox::Ok);
    mOk->setObjectName(QStringLiteral("deviceChoicesOk"));
    mOk->setText(QStringLiteral("&Deploy"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("deviceChoicesCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // itemChanged fires on check-state changes, so each tick re-evaluates the Deploy button.
    connect(mList, &QListWidget::itemChanged, this, [this] { UpdateOk(); });
    layout->addWidget(buttons);
    // All rows start unchecked, so Deploy starts disabled, and stays so for an empty list.
    UpdateOk();
}

std::vector<OvexRouter*> DeviceChoiceDialog::Chosen() const
{
    std::vector<OvexRouter*> out;
    // Row index doubles as the index into mDevices, which holds only while no rows are added or
    // removed after construction.
    for (int row = 0; row < mList->count(); ++row) {
        if (mList->item(row)->checkState() == Qt::Checked)
            out.push_back(mDevices[static_cast<size_t>(row)]);
    }
    return out;
}

void DeviceChoiceDialog::UpdateOk()
{
    // Builds the whole chosen list only to test whether it is empty.
    mOk->setEnabled(!Chosen().empty());
}
