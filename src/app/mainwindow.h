#pragma once
// The main window: menus and shortcuts (the program's command surface), the device tree, the
// status bar, and the log window it owns. Commands arrive as Command values through Execute.

#include <QMainWindow>
#include <QHash>

#include "commands.h"

class DeviceTree;
class LogWindow;
class OvexApp;
class OvexRouter;
class QAction;
class QLabel;
class QMenu;
class QTimer;

// The installed manual ($OVEX_MANUAL when set), or empty when the program's own copy is to be used.
QString InstalledManualPath();
// The status bar's text while device operations run.
QString OperationsStatusText(int running, int waiting);
// "Ovex by Quillon - <host of the web address>".
QString MainWindowTitle(const QString& webAddress);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(OvexApp& app);
    ~MainWindow() override;

    void Execute(Command command);
    QAction* Action(Command command) const { return mActions.value(static_cast<int>(command)); }

    DeviceTree* Tree() const { return mTree; }
    LogWindow* Log() const { return mLog; }
    QLabel* StatusText() const { return mStatus; }
    QMenu* ContextMenu() const { return mContextMenu; }
    QMenu* HelpMenu() const { return mHelpMenu; }
    class QProgressBar* Progress() const { return mProgress; }

    // Enables the menu items for the current selection and lists.
    void UpdateMenus();
    // The log window's title and text for the selected record.
    void ShowSelectedLog(OvexRouter* record);
    void SetLogInText(bool loggedIn);
    void ToggleWindow(QWidget* window, Command command);
    void SetWindowChecked(Command command, bool checked);
    // Starts the 750 ms poll of device operations.
    void StartPolling();
    // One poll: start and complete operations (skipped while a box it opened is up).
    void Poll();
    // The status bar's progress of device operations; menus follow the busy state.
    void ShowProgress();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddAction(QMenu* menu, const QString& text, Command command, const QKeySequence& key = {});
    void BuildMenus();
    void FindWindows();
    void OpenManual();
    void ViewDeploymentLog();
    void RollBack();
    void Preferences();
    void About();

    OvexApp& mApp;
    DeviceTree* mTree;
    LogWindow* mLog;
    QLabel* mStatus;
    QMenu* mContextMenu = nullptr;
    QMenu* mHelpMenu = nullptr;
    class QProgressBar* mProgress = nullptr;
    bool mWasBusy = false;
    int mBatch = 0;
    int mBatchDone = 0;
    QTimer* mPoll;
    bool mInPoll = false;
    QHash<int, QAction*> mActions;
};
