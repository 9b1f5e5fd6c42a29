/*
 * Writes a PNG picture of each main window and dialog into a folder, for the documentation.
 * WriteScreenshots first prepares the main window: it finds a device, checks all devices, gives
 * that device a sample log and selects it. It then shows, grabs and hides each window in turn, so
 * that one window's picture never covers the next. Every capture runs even after one fails, and
 * the result is false if any file could not be written. The editor and preview pictures are
 * written last, by their own functions.
 */
#include "screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTreeWidgetItemIterator>

#include "aboutdialog.h"
#include "devicedialog.h"
#include "devicetree.h"
#include "editor/editorscreenshots.h"
#include "editor/previewscreenshots.h"
#include "interfacedialog.h"
#include "logindialog.h"
#include "logwindow.h"
#include "mainwindow.h"
#include "ovexapp.h"
#include "preferencesdialog.h"
#include "rollbackdialog.h"
#include "textviewer.h"
#include "update/updatedialog.h"
#include "wizard/wizardpage.h"

namespace {

// Shows and raises the widget, then lets the event loop run so the widget is laid out and painted
// before it is grabbed. Returns whether the PNG "<folder>/<name>.png" was saved.
bool Save(QWidget& widget, const QString& folder, const char* name)
{
    widget.show();
    widget.raise();
    // Five passes give layout changes and the repaints they trigger time to settle; a single pass
    // can capture a half-drawn widget.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    return widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Plain configuration text for the text viewer picture, so the capture needs no live device.
const char* kSampleConfiguration =
    "Building configuration...\n\nCurrent configuration : 1187 bytes\n!\nversion 12.4\nhostname core-1\n!\n"
    "interface FastEthernet0/0\n ip address 192.0.2.1 255.255.255.0\n ip access-group 101 in\n!\n"
    "interface Serial0/0\n ip address 198.51.100.1 255.255.255.252\n!\n"
    "access-list 101 permit tcp any host 192.0.2.10 eq www\n"
    "access-list 101 permit tcp any host 192.0.2.11 eq smtp\n"
    "access-list 101 deny   ip any any log\n!\nend\n";

}  // namespace

bool WriteScreenshots(OvexApp& app, const QString& folder)
{
    // The result of mkpath is not checked; if the folder is missing, each save fails and the
    // function returns false.
    QDir().mkpath(folder);
    MainWindow& main = *app.Main();
    DeviceTree& tree = *main.Tree();
    bool ok = true;

    // A device selected, with a log that shows the three colours.
    OvexRouter* device = nullptr;
    // Takes the first item in tree order whose record is a device; the loop stops as soon as one
    // is found. With no devices, the device-specific steps are skipped.
    for (QTreeWidgetItemIterator it(&tree); *it && !device; ++it) {
        OvexRouter* record = tree.RecordOf(*it);
        if (record && record->IsDevice())
            device = record;
    }
    // Runs before the sample log is added, so the log written below is the last thing shown for
    // the device.
    main.Execute(Command::CheckAllDevices);
    main.move(40, 40);
    main.resize(380, 420);
    if (device) {
        device->AppendLog("Connecting to " + device->Address() + "...\nUsername: netops\nPassword:\ncore-1>enable\n"
                          "core-1#show running-config\nBuilding configuration...\n");
        device->LogMessage(false, "%s", "Interface Serial0/1 is not on the device; using Serial0/0");
        device->LogMessage(true, "%s", "Deployment of the outbound list failed: % Invalid input detected");
        device->AppendLog("core-1#exit\n");
        tree.setCurrentItem(tree.ItemOf(device));
    }
    QApplication::processEvents();
    // Save comes first in the expression so it runs even when ok is already false; writing "ok &&
    // Save(...)" would skip every later picture after the first failure.
    ok = Save(main, folder, "main-window") && ok;

    LogWindow& log = *main.Log();
    log.resize(560, 240);
    ok = Save(log, folder, "log-window") && ok;

    // The dialog for an existing device is only captured when the tree held a device.
    if (device) {
        DeviceDialog dialog(*device, false, &main);
        ok = Save(dialog, folder, "device-dialog") && ok;
        dialog.hide();
    }
    // An empty router record, opened with the second argument true, gives the picture of the
    // dialog for a new device.
    OvexRouter fresh;
    DeviceDialog newDialog(fresh, true, &main);
    ok = Save(newDialog, folder, "device-dialog-new") && ok;
    newDialog.hide();

    TextViewer viewer(app, QString::fromLatin1(kSampleConfiguration), QStringLiteral("Device Configuration Information"),
                      QStringLiteral("config-192.0.2.1.txt"));
    viewer.resize(560, 380);
    ok = Save(viewer, folder, "text-viewer") && ok;
    viewer.hide();

    LoginDialog login(&main);
    ok = Save(login, folder, "login-dialog") && ok;
    login.hide();
    PreferencesDialog preferences(false, false, &main);
    ok = Save(preferences, folder, "preferences-dialog") && ok;
    preferences.hide();
    AboutDialog about(app, &main);
    ok = Save(about, folder, "about-dialog") && ok;
    about.hide();
    RollbackChoice choice;
    RollbackDialog rollback(app, choice, true, true, &main);
    ok = Save(rollback, folder, "rollback-dialog") && ok;
    rollback.hide();
    InterfaceDialog interface(QStringLiteral("Serial0/1"), {"FastEthernet0/0", "Serial0/0"}, &main);
    ok = Save(interface, folder, "interface-dialog") && ok;
    interface.hide();
    UpdateDialog update(&main);
    ok = Save(update, folder, "update-dialog") && ok;
    update.hide();
    // Pages are numbered from 1 to kWizardPages, giving file names such as "wizard-page-1" through
    // "wizard-page-<kWizardPages>".
    for (int page = 1; page <= kWizardPages; ++page) {
        WizardPage wizard(app, page, &main);
        const QByteArray name = "wizard-page-" + QByteArray::number(page);
        ok = Save(wizard, folder, name.constData()) && ok;
        wizard.hide();
    }
    // Both helpers run whatever the earlier results were, and their results are combined with the
    // same rule.
    ok = WriteEditorScreenshots(app, folder) && ok;
    ok = WritePreviewScreenshots(app, folder) && ok;
    return ok;
}
