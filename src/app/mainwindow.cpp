/*
 * Runs the main window: the device tree in the centre, a status text and a progress bar below it,
 * the log window as a tool window, the menu bar and a device context menu. Every menu item,
 * shortcut and context item carries a Command, and Execute handles it here, hands it to the tree
 * or the application, or passes it on to the editor. UpdateMenus enables items from the tree
 * selection and the editor's contents. It runs when the selection changes, before each menu opens
 * and when the busy state flips. Once StartPolling has been called, a timer calls Poll, which
 * drives the application's Tick and then redraws the progress display.
 */
#include "mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QDesktopServices>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "aboutdialog.h"
#include "devices/deploylog.h"
#include "devices/programpath.h"
#include "deploylognames.h"
#include "devicetree.h"
#include "editorhost.h"
#include "extensions.h"
#include "icons.h"
#include "logwindow.h"
#include "operationhost.h"
#include "ovexapp.h"
#include "preferencesdialog.h"
#include "rollbackdialog.h"
#include "textviewer.h"

namespace {

// The timer interval, in milliseconds, between calls to Poll.
constexpr int kPollMs = 750;
// %1 is filled with the product name; the log window uses this title whenever no device is
// selected.
const QString kNoDevice = QStringLiteral("%1 - No device selected");

}  // namespace

// Examples: 1 running and 0 waiting give "1 device operation running..."; 3 running and 2 waiting
// give "3 device operations running, 2 waiting...". The waiting part appears only when the count
// is above zero.
QString OperationsStatusText(int running, int waiting)
{
    QString text = running == 1 ? QStringLiteral("1 device operation running")
                                : QStringLiteral("%1 device operations running").arg(running);
    if (waiting > 0)
        text += QStringLiteral(", %1 waiting").arg(waiting);
    return text + QStringLiteral("...");
}

// An address with a scheme contributes only its host name. Text from which QUrl parses no host,
// such as a bare word, is used whole after the fixed caption.
QString MainWindowTitle(const QString& webAddress)
{
    QString host = QUrl(webAddress).host();
    if (host.isEmpty())
        host = webAddress;
    return QStringLiteral("Ovex by Quillon - ") + host;
}

MainWindow::MainWindow(OvexApp& app) : mApp(app)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(app.ProductName());
    setWindowIcon(ProgramIcon());
    mTree = new DeviceTree(app, this);
    setCentralWidget(mTree);
    mStatus = new QLabel(QStringLiteral("Ready..."), this);
    mStatus->setObjectName(QStringLiteral("statusText"));
    statusBar()->addWidget(mStatus, 1);
    mProgress = new QProgressBar(this);
    mProgress->setObjectName(QStringLiteral("statusProgress"));
    mProgress->setAccessibleName(QStringLiteral("Device operations"));
    mProgress->setMaximumWidth(120);
    mProgress->hide();
    statusBar()->addPermanentWidget(mProgress);
    mLog = new LogWindow(this);
    mLog->setWindowTitle(kNoDevice.arg(app.ProductName()));
    // Closing the log window only hides it, so the Log Window menu item is unchecked here to
    // match.
    connect(mLog, &LogWindow::Hidden, this, [this] { SetWindowChecked(Command::ToggleLogWindow, false); });
    BuildMenus();
    // The selected record decides both what the log window shows and which menu items are enabled.
    connect(mTree, &DeviceTree::SelectedRecordChanged, this, &MainWindow::ShowSelectedLog);
    connect(mTree, &QTreeWidget::itemSelectionChanged, this, &MainWindow::UpdateMenus);
    // The context items are refreshed just before the menu pops up at the point the tree reports.
    connect(mTree, &DeviceTree::ContextMenuWanted, this, [this](const QPoint& at) {
        UpdateMenus();
        mContextMenu->popup(at);
    });
    // The timer is created stopped; nothing is polled until StartPolling starts it.
    mPoll = new QTimer(this);
    mPoll->setInterval(kPollMs);
    connect(mPoll, &QTimer::timeout, this, &MainWindow::Poll);
    // Wide enough for every menu title in one row.
    resize(std::max(360, menuBar()->sizeHint().width() + 16), 420);
}

MainWindow::~MainWindow() = default;

// The action's object name is "action" followed by the command's number. Only the first action
// added for a command is stored in mActions. Each action gets this window as an event filter, so
// eventFilter can swallow its shortcut while a tool window is active.
QAction* MainWindow::AddAction(QMenu* menu, const QString& text, Command command, const QKeySequence& key)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QStringLiteral("action%1").arg(static_cast<int>(command)));
    if (!key.isEmpty())
        action->setShortcut(key);
    // The main window's keys must never reach into the editor or a viewer.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, command] { Execute(command); });
    action->installEventFilter(this);
    if (!mActions.contains(static_cast<int>(command)))
        mActions.insert(static_cast<int>(command), action);
    return action;
}

void MainWindow::BuildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    AddAction(file, QStringLiteral("&Log In..."), Command::LogInOut);
    file->addSeparator();
    AddAction(file, QStringLiteral("E&xit"), Command::Exit);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    AddAction(edit, QStringLiteral("&Check All Devices"), Command::CheckAllDevices, QKeySequence(Qt::CTRL | Qt::Key_A));
    AddAction(edit, QStringLiteral("&Uncheck All Devices"), Command::UncheckAllDevices,
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    edit->addSeparator();
    AddAction(edit, QStringLiteral("&Preferences..."), Command::Preferences);

    QMenu* device = bar->addMenu(QStringLiteral("&Device"));
    AddAction(device, QStringLiteral("&Insert Device..."), Command::InsertDevice);
    AddAction(device, QStringLiteral("Insert &Child Device..."), Command::InsertChildDevice);
    AddAction(device, QStringLiteral("&Edit Device..."), Command::EditDevice, QKeySequence(Qt::CTRL | Qt::Key_E));
    // setShortcuts replaces the single Ctrl+D given to AddAction with a list that keeps Ctrl+D and
    // adds Backspace and Delete.
    QAction* remove = AddAction(device, QStringLiteral("&Delete Device..."), Command::DeleteDevice,
                                QKeySequence(Qt::CTRL | Qt::Key_D));
    // Backspace and Delete also delete, but only in the main window.
    remove->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
    device->addSeparator();
    AddAction(device, QStringLiteral("Dis&play Configuration..."), Command::DisplayConfiguration);
    AddAction(device, QStringLiteral("&Save Configuration..."), Command::SaveConfiguration);
    AddAction(device, QStringLiteral("Display C&ounters..."), Command::DisplayCounters);
    AddAction(device, QStringLiteral("Save Co&unters..."), Command::SaveCounters);

    QMenu* lists = bar->addMenu(QStringLiteral("&Access-List"));
    AddAction(lists, QStringLiteral("Find Using Text Search (&Inbound)..."), Command::FindTextInbound);
    AddAction(lists, QStringLiteral("Find Using Text Search (&Outbound)..."), Command::FindTextOutbound);
    lists->addSeparator();
    AddAction(lists, QStringLiteral("&Compare Two ACL's..."), Command::CompareAcls);
    AddAction(lists, QStringLiteral("Compare &Meaning..."), Command::CompareMeaning);
    lists->addSeparator();
    AddAction(lists, QStringLiteral("&Roll back ACL..."), Command::RollBack);
    lists->addSeparator();
    AddAction(lists, QStringLiteral("I&mport Cisco Configuration..."), Command::ImportCiscoConfiguration);
    AddAction(lists, QStringLiteral("&Export Cisco Configuration..."), Command::ExportCiscoConfiguration);

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    // The item is checkable so its check can follow the log window's visibility through
    // SetWindowChecked; the editor item below works the same way.
    AddAction(window, QStringLiteral("&Log Window"), Command::ToggleLogWindow, QKeySequence(Qt::CTRL | Qt::Key_1))
        ->setCheckable(true);
    AddAction(window, QStringLiteral("&Access List Editor"), Command::ToggleEditorWindow,
              QKeySequence(Qt::CTRL | Qt::Key_2))
        ->setCheckable(true);
    window->addSeparator();
    AddAction(window, QStringLiteral("&Find Windows"), Command::FindWindows);

    QMenu* reports = bar->addMenu(QStringLiteral("&Reports"));
    AddAction(reports, QStringLiteral("View &Deployment Log..."), Command::ViewDeploymentLog);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    AddAction(help, QStringLiteral("Quick Start &Wizard"), Command::QuickStartWizard);
    AddAction(help, QStringLiteral("Ovex &Manual"), Command::Manual);
    AddAction(help, QStringLiteral("&About"), Command::About);
    help->addSeparator();
    AddAction(help, QStringLiteral("Check for &Updates..."), Command::CheckForUpdates);

    mHelpMenu = help;
    // Opening a menu refreshes it too, for state nobody announced.
    for (QMenu* menu : {file, edit, device, lists, window, reports, help})
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateMenus);

    // The device context menu; its items run the main window's commands.
    mContextMenu = new QMenu(this);
    mContextMenu->setObjectName(QStringLiteral("deviceContextMenu"));
    // Context items are not stored in mActions and get no event filter. UpdateMenus finds them by
    // their object name, "context" followed by the command's number.
    auto contextItem = [this](const QString& text, Command command) {
        QAction* action = mContextMenu->addAction(text);
        action->setObjectName(QStringLiteral("context%1").arg(static_cast<int>(command)));
        connect(action, &QAction::triggered, this, [this, command] { Execute(command); });
        return action;
    };
    contextItem(QStringLiteral("Insert &Child Item..."), Command::InsertChildDevice);
    // The shortcut set on this context item is displayed in the context menu next to its text.
    contextItem(QStringLiteral("&Delete Item..."), Command::DeleteDevice)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    mContextMenu->addSeparator();
    contextItem(QStringLiteral("Dis&play Configuration..."), Command::DisplayConfiguration);
    contextItem(QStringLiteral("&Save Configuration..."), Command::SaveConfiguration);
    mContextMenu->addSeparator();
    contextItem(QStringLiteral("P&roperties..."), Command::EditDevice);
}

// Before the application reports StartedUp, this returns at once and every item keeps the state it
// was created with.
void MainWindow::UpdateMenus()
{
    if (!mApp.StartedUp())
        return;
    const OvexRouter* selected = mTree->SelectedRecord();
    // Configuration and counters need a device, Edit and Delete need any selection, and Insert
    // Child needs a junction.
    const bool device = selected && selected->IsDevice();
    for (Command command : {Command::DisplayConfiguration, Command::SaveConfiguration, Command::DisplayCounters,
                            Command::SaveCounters})
        Action(command)->setEnabled(device);
    for (Command command : {Command::DeleteDevice, Command::EditDevice})
        Action(command)->setEnabled(selected != nullptr);
    // Only junctions hold devices.
    Action(Command::InsertChildDevice)->setEnabled(selected && selected->IsJunction());
    // The context items are matched by object name. Insert Child is hidden, not only disabled,
    // when no junction is selected.
    for (QAction* action : mContextMenu->actions()) {
        if (action->objectName() == QStringLiteral("context%1").arg(static_cast<int>(Command::DisplayConfiguration)) ||
            action->objectName() == QStringLiteral("context%1").arg(static_cast<int>(Command::SaveConfiguration)))
            action->setEnabled(device);
        if (action->objectName() == QStringLiteral("context%1").arg(static_cast<int>(Command::InsertChildDevice)))
            action->setVisible(selected && selected->IsJunction());
    }
    // Export is enabled only when an editor exists and at least one of its two panes has an entry.
    EditorHost* editor = mApp.Editor();
    Action(Command::ExportCiscoConfiguration)
        ->setEnabled(editor && (editor->EntryCount(Pane::Inbound) > 0 || editor->EntryCount(Pane::Outbound) > 0));
}

// The shown record is set before ShowLog is called. AppendAt and ReplaceAt drop text for any
// record that is not the shown one, so the reverse order would lose the log the record sends.
void MainWindow::ShowSelectedLog(OvexRouter* record)
{
    if (record && record->IsDevice()) {
        mLog->setWindowTitle(LogWindowTitle(mApp.ProductName(), *record));
        // The record shows its whole log (queued after what workers appended before).
        mLog->SetShownRecord(record);
        record->ShowLog();
    } else {
        mLog->SetShownRecord(nullptr);
        mLog->setWindowTitle(kNoDevice.arg(mApp.ProductName()));
        mLog->Clear();
    }
}

void MainWindow::SetLogInText(bool loggedIn)
{
    Action(Command::LogInOut)->setText(loggedIn ? QStringLiteral("&Log Out...") : QStringLiteral("&Log In..."));
}

void MainWindow::SetWindowChecked(Command command, bool checked)
{
    if (QAction* action = Action(command))
        action->setChecked(checked);
}

// A null window, which happens when there is no editor, is ignored. The menu check follows the
// visibility actually reached, and activateWindow then makes the main window active again.
void MainWindow::ToggleWindow(QWidget* window, Command command)
{
    if (!window)
        return;
    window->setVisible(!window->isVisible());
    SetWindowChecked(command, window->isVisible());
    activateWindow();
}

void MainWindow::StartPolling()
{
    mPoll->start();
}

// mInPoll stops Poll from running again while Tick is still running, as could happen if Tick
// processes events. ShowProgress still runs after every Tick that finishes.
void MainWindow::Poll()
{
    if (mInPoll)
        return;
    mInPoll = true;
    mApp.Tick();
    mInPoll = false;
    ShowProgress();
}

// Worked example: starting from 0 and 0, 3 running and 2 waiting set mBatch to 5 and done to 0.
// Later, 1 running and 1 waiting keep mBatch at 5 and set done to 3. If 2 more are then queued (1
// running, 3 waiting), mBatch becomes max(5, 4 + 3) = 7 and done stays 3. The bar resets and hides
// only when the work runs out after a busy spell.
void MainWindow::ShowProgress()
{
    const bool busy = mApp.HasWork();
    if (busy) {
        const int running = static_cast<int>(mApp.RunningCount());
        const int waiting = static_cast<int>(mApp.QueuedCount());
        // The batch grows while operations are added; its finished part is what left it.
        mBatch = std::max(mBatch, running + waiting + mBatchDone);
        mBatchDone = mBatch - running - waiting;
        mProgress->setRange(0, mBatch);
        mProgress->setValue(mBatchDone);
        mStatus->setText(OperationsStatusText(running, waiting));
        mProgress->show();
    } else if (mWasBusy) {
        mBatch = mBatchDone = 0;
        mProgress->hide();
        mStatus->setText(QStringLiteral("Ready..."));
    }
    // Menus are refreshed only when the busy state changes, not on every poll.
    if (busy != mWasBusy) {
        mWasBusy = busy;
        UpdateMenus();
    }
}

// The Key variants run the same handler as their menu commands. Commands that change the device
// tree, the login state or the program's running state go ahead only when RefuseWhileBusy returns
// false.
void MainWindow::Execute(Command command)
{
    EditorHost* editor = mApp.Editor();
    switch (command) {
    case Command::Exit:
        if (!mApp.RefuseWhileBusy())
            mApp.RequestExit();
        break;
    case Command::About:
        About();
        break;
    case Command::ToggleLogWindow:
    case Command::ToggleLogWindowKey:
        ToggleWindow(mLog, Command::ToggleLogWindow);
        break;
    case Command::ToggleEditorWindow:
    case Command::ToggleEditorWindowKey:
        ToggleWindow(editor ? editor->Window() : nullptr, Command::ToggleEditorWindow);
        break;
    case Command::InsertDevice:
        if (!mApp.RefuseWhileBusy())
            mTree->InsertDevice(false);
        break;
    case Command::InsertChildDevice:
        if (!mApp.RefuseWhileBusy())
            mTree->InsertDevice(true);
        break;
    case Command::DeleteDevice:
    case Command::DeleteDeviceKey:
        if (!mApp.RefuseWhileBusy())
            mTree->DeleteDevice();
        break;
    case Command::EditDevice:
    case Command::EditDeviceKey:
        if (!mApp.RefuseWhileBusy())
            mTree->EditDevice();
        break;
    case Command::Manual:
        OpenManual();
        break;
    case Command::Preferences:
        Preferences();
        break;
    case Command::FindWindows:
        FindWindows();
        break;
    case Command::RollBack:
        RollBack();
        break;
    case Command::CompareAcls:
    case Command::CompareMeaning:
    case Command::FindTextInbound:
    case Command::FindTextOutbound:
    case Command::ImportCiscoConfiguration:
    case Command::ExportCiscoConfiguration:
        if (editor) {
            // The search, import and export commands show the editor window and check its menu
            // item before running. The two compare commands run without showing it.
            if (command != Command::CompareAcls && command != Command::CompareMeaning) {
                editor->Window()->show();
                SetWindowChecked(Command::ToggleEditorWindow, true);
            }
            editor->ExecuteCommand(command);
        }
        break;
    case Command::LogInOut:
        if (!mApp.RefuseWhileBusy())
            mApp.LogIn(!mApp.LoggedIn());
        break;
    case Command::DisplayConfiguration:
    case Command::SaveConfiguration:
        ShowConfiguration(mApp, mApp.Host(), mTree->SelectedRecord(), command == Command::SaveConfiguration);
        break;
    case Command::DisplayCounters:
    case Command::SaveCounters:
        ShowCounters(mApp, mApp.Host(), mTree->SelectedRecord(), command == Command::SaveCounters);
        break;
    case Command::CheckAllDevices:
    case Command::CheckAllDevicesKey:
        mTree->SetAllChecks(true);
        break;
    case Command::UncheckAllDevices:
    case Command::UncheckAllDevicesKey:
        mTree->SetAllChecks(false);
        break;
    case Command::QuickStartWizard:
        if (!mApp.RefuseWhileBusy())
            RunQuickStartWizard(mApp);
        break;
    case Command::CheckForUpdates:
        CheckForUpdates(mApp, true);
        break;
    case Command::ViewDeploymentLog:
        ViewDeploymentLog();
        break;
    case Command::DeferredStartUp:
        mApp.DeferredStartUp();
        break;
    default:
        // Editor and viewer commands go to their own windows.
        if (editor)
            editor->ExecuteCommand(command);
        break;
    }
}

// Example: a tree whose top-left corner is at (-50, 100) on screen gives a corner of (0, 100)
// after clamping, then (20, 120). The log window goes there and the editor window goes to (40,
// 140).
void MainWindow::FindWindows()
{
    QPoint corner = mTree->mapToGlobal(QPoint(0, 0));
    corner.setX(std::max(corner.x(), 0));
    corner.setY(std::max(corner.y(), 0));
    corner += QPoint(20, 20);
    mLog->move(corner);
    mLog->show();
    SetWindowChecked(Command::ToggleLogWindow, true);
    if (EditorHost* editor = mApp.Editor()) {
        editor->Window()->move(corner + QPoint(20, 20));
        editor->Window()->show();
        SetWindowChecked(Command::ToggleEditorWindow, true);
    }
}

// The OVEX_MANUAL environment variable wins when it is set. Otherwise the installed manual is
// looked up relative to the executable's folder. An empty result means the copy built into the
// program's resources is used.
QString InstalledManualPath()
{
    const QString env = qEnvironmentVariable("OVEX_MANUAL");
    if (!env.isEmpty())
        return env;
    // bin/ovex and share/doc/ovex/manual.html of the installed layout.
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/ovex/manual.html");
    return QFileInfo::exists(installed) ? QFileInfo(installed).absoluteFilePath() : QString();
}

// Reads the manual from the installed path or from the built-in resource. A read failure shows an
// error and opens no viewer.
void MainWindow::OpenManual()
{
    QString path = InstalledManualPath();
    QFile file(path.isEmpty() ? QStringLiteral(":/docs/manual.html") : path);
    if (!file.open(QIODevice::ReadOnly)) {
        mApp.ShowMessage(QStringLiteral("The manual could not be read: ") + file.fileName(), mApp.ProductName(),
                         MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    const QByteArray html = file.readAll();
    if (path.isEmpty()) {
        // The built-in copy: written to the data folder so that a browser can open it too.
        path = QString::fromStdString(ProgramPath("ovex-manual.html"));
        QFile copy(path);
        // If the copy cannot be written completely, the path is cleared and the viewer gets the
        // HTML without a file path.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(html) != html.size())
            path.clear();
    }
    TextViewer::OpenHtml(mApp, QString::fromUtf8(html), QStringLiteral("Manual"), path);
}

void MainWindow::ViewDeploymentLog()
{
    const std::optional<std::string> log = ReadDeployLog();
    if (!log) {
        mApp.ShowMessage(QStringLiteral("There were no deployments listed!"), QStringLiteral("Error"));
        return;
    }
    // Records are named in the log text by DeployLogWithNames before it is shown. "log_deploy.txt"
    // is passed to the viewer as the file name.
    TextViewer::Open(mApp, DeployLogWithNames(QString::fromStdString(*log), mApp.Root()), QStringLiteral("Deployment log"),
                     QStringLiteral("log_deploy.txt"));
}

void MainWindow::RollBack()
{
    // The static choice keeps the dialog's answers from one rollback to the next while the program
    // runs.
    static RollbackChoice remembered;
    const std::vector<OvexRouter*> checked = mTree->CheckedDevices();
    OvexRouter* selected = mTree->SelectedRecord();
    const bool selectedDevice = selected && selected->IsDevice();
    if (checked.empty() && !selectedDevice) {
        mApp.ShowMessage(QStringLiteral("At least one device must be checked or selected"), QStringLiteral("ERROR"),
                         MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    RollbackDialog dialog(mApp, remembered, !checked.empty(), selectedDevice, this);
    if (mApp.RunDialog(dialog, DialogKind::RollBack) != QDialog::Accepted)
        return;
    // The amount is either a count of earlier lists or a number of seconds that RollbackSeconds
    // works out from the days, hours and minutes entered.
    const uint32_t amount = remembered.mByCount
                                ? static_cast<uint32_t>(remembered.mCount)
                                : RollbackSeconds(static_cast<uint32_t>(remembered.mDays),
                                                  static_cast<uint32_t>(remembered.mHours),
                                                  static_cast<uint32_t>(remembered.mMinutes));
    mApp.ShowLogWindow();
    // mCheckedDevices selects the checked devices. Otherwise only the selected record is rolled
    // back, and a result of 1 from RollbackDevice shows the not-available message. For several
    // devices, any count above 0 shows the "some not available" message.
    if (!remembered.mCheckedDevices) {
        if (RollbackDevice(mApp, mApp.Host(), *selected, remembered.mByCount, amount) == 1)
            mApp.ShowMessage(QString::fromLatin1(kRollbackNotAvailable), QString::fromLatin1(kRollbackErrorCaption),
                             MessageButtons::Ok, MessageIcon::Error);
    } else if (RollbackDevices(mApp, mApp.Host(), checked, remembered.mByCount, amount) > 0) {
        mApp.ShowMessage(QString::fromLatin1(kRollbackSomeNotAvailable), QString::fromLatin1(kRollbackErrorCaption),
                         MessageButtons::Ok, MessageIcon::Error);
    }
}

void MainWindow::Preferences()
{
    // Both read with the defaults of start-up.
    PreferencesDialog dialog(mApp.ReadBool(QStringLiteral("Use_Large_Icons"), false),
                             !mApp.ReadBool(QStringLiteral("Stop_Empty_List_Deployment"), true), this);
    if (mApp.RunDialog(dialog, DialogKind::Preferences) != QDialog::Accepted)
        return;
    // The stored setting means the opposite of the dialog's box (stop empty lists versus allow
    // them), so it is negated when read and again when written.
    mApp.WriteBool(QStringLiteral("Stop_Empty_List_Deployment"), !dialog.AllowEmptyLists()->isChecked());
    const bool large = dialog.LargeIcons()->isChecked();
    mApp.WriteBool(QStringLiteral("Use_Large_Icons"), large);
    // SetLargeIcons is called only when the choice differs from the size now in use.
    if (large != mApp.LargeIcons())
        mApp.SetLargeIcons(large);
}

void MainWindow::About()
{
    AboutDialog dialog(mApp, this);
    mApp.RunDialog(dialog, DialogKind::About);
}

// The filter is installed on each action by AddAction. Returning true consumes the shortcut event,
// so the action does not fire.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Qt passes a tool window's keys on to its owner; a key pressed in the log window is not meant
    // for the device tree.
    if (event->type() == QEvent::Shortcut && qobject_cast<QAction*>(watched)) {
        const QWidget* active = QApplication::activeWindow();
        if (active && active != this && active->windowType() == Qt::Tool)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Closing the main window is the same as an exit request. When RequestExit returns false, the
// close is ignored and the window stays open.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (mApp.RequestExit())
        event->accept();
    else
        event->ignore();
}
