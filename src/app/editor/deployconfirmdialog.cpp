/*
 * Builds the question asked before a deployment and the text of the commands it can show.
 * DeployCommandsText hands the checked devices and the given lists to the deploy preview. The
 * dialog lists those devices, makes No the default answer, and on Show Commands calls the stored
 * commands function once to fill a TextViewer that is a window child of the dialog; later clicks
 * find and raise that same viewer.
 */
#include "editor/deployconfirmdialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "devices/deploypreview.h"
#include "devices/ovexrouter.h"
#include "ovexapp.h"
#include "textviewer.h"

QString DeployCommandsText(const OvexApp& app, const ACLList* inbound, const ACLList* outbound)
{
    const std::vector<OvexRouter*> checked = app.CheckedDevices();
    // The preview takes const device pointers, so the list is copied into a vector of that type.
    const std::vector<const OvexRouter*> devices(checked.begin(), checked.end());
    return QString::fromStdString(DeployPreviewText(devices, inbound, outbound));
}

DeployConfirmDialog::DeployConfirmDialog(OvexApp& app, std::function<QString()> commands, QWidget* parent)
    : QDialog(parent), mApp(app), mCommands(std::move(commands))
{
    setObjectName(QStringLiteral("deployConfirm"));
    setWindowTitle(QStringLiteral("Are you sure?"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // The icon is drawn at the style's message-box icon size, so it looks like a standard question
    // box.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("This action will replace all permanent ACL entries at the checked devices."),
                            this);
    text->setObjectName(QStringLiteral("deployQuestion"));
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    row->addWidget(icon);
    auto* column = new QVBoxLayout;
    column->addWidget(text);
    // The devices the answer is about, by name and address.
    const std::vector<OvexRouter*> checked = app.CheckedDevices();
    // The count and the list come from the same CheckedDevices call as the devices listed below.
    auto* devicesLabel = new QLabel(QStringLiteral("Devices (%1):").arg(checked.size()), this);
    auto* devices = new QListWidget(this);
    devices->setObjectName(QStringLiteral("deployDevices"));
    devices->setAccessibleName(QStringLiteral("Devices"));
    devices->setFocusPolicy(Qt::NoFocus);
    devices->setSelectionMode(QAbstractItemView::NoSelection);
    for (const OvexRouter* device : checked)
        devices->addItem(QString::fromStdString(device->Description()) + QStringLiteral(" (") +
                         QString::fromStdString(device->Address()) + QLatin1Char(')'));
    // The list shows between one and eight rows before it scrolls: with 3 devices it is 3 rows
    // high, with 20 it stays 8 rows high, and with none it keeps room for one.
    const int rows = std::clamp(int(checked.size()), 1, 8);
    // The height is the first row's height times the rows, plus both frame edges and a few pixels
    // of margin.
    devices->setFixedHeight(devices->sizeHintForRow(0) * rows + 2 * devices->frameWidth() + 4);
    devicesLabel->setBuddy(devices);
    column->addWidget(devicesLabel);
    column->addWidget(devices);
    row->addLayout(column, 1);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(this);
    mShow = buttons->addButton(QStringLiteral("Show Commands"), QDialogButtonBox::ActionRole);
    mShow->setObjectName(QStringLiteral("showCommands"));
    mShow->setToolTip(QStringLiteral("Show the commands each checked device would receive"));
    mYes = buttons->addButton(QDialogButtonBox::Yes);
    mYes->setObjectName(QStringLiteral("yes"));
    mYes->setAccessibleName(QStringLiteral("Yes"));
    mNo = buttons->addButton(QDialogButtonBox::No);
    mNo->setObjectName(QStringLiteral("no"));
    mNo->setAccessibleName(QStringLiteral("No"));
    // Replacing a device's filters is never the answer a stray Enter should give.
    mNo->setDefault(true);
    // Auto-default is off because a focused auto-default button would take Enter instead of No.
    mShow->setAutoDefault(false);
    mYes->setAutoDefault(false);
    connect(mYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(mNo, &QPushButton::clicked, this, &QDialog::reject);
    connect(mShow, &QPushButton::clicked, this, [this] { ShowCommands(); });
    layout->addWidget(buttons);
}

// The viewer is looked up among the dialog's children rather than kept in a field, so this gives
// null until Show Commands first creates one.
TextViewer* DeployConfirmDialog::Viewer() const { return findChild<TextViewer*>(); }

TextViewer* DeployConfirmDialog::ShowCommands()
{
    TextViewer* viewer = Viewer();
    if (!viewer) {
        // The wait cursor is shown only while the commands text is produced; an empty commands
        // function gives an empty viewer.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QString text = mCommands ? mCommands() : QString();
        QApplication::restoreOverrideCursor();
        viewer = new TextViewer(mApp, text, QStringLiteral("Deployment Commands"),
                                SuggestedName("deploy-commands", ""));
        // A window of the question itself, so the question's modality leaves it usable, and it
        // goes when the question is answered.
        viewer->setParent(this, Qt::Window);
    }
    // Shown, raised and activated on every click, so a viewer hidden behind other windows comes
    // forward again.
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}
