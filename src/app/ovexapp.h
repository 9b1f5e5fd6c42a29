#pragma once
// OvexApp: the one long-lived object of the program. It is the settings store and the device
// operation scheduler, owns the device tree's records, the operator's login and the windows, and
// is the single door for every message box and question (EnterModal/LeaveModal bracket each).

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "devices/aclthreads.h"
#include "devices/ovexrouter.h"
#include "interaction.h"
#include "operationsummary.h"
#include "toolkit/wapp.h"

class ACLList;
class DeviceTree;
class EditorHost;
class LogWindow;
class MainWindow;
class OperationHost;
class QDialog;
class QLocalServer;
class QWidget;
class WindowOperationHost;

class OvexApp : public WApp, public AclThreads {
public:
    // Exit codes of the program.
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailed = 1;  // start-up failed, or another copy runs

    struct Options {
        std::unique_ptr<Interaction> mInteraction;  // QtInteraction when absent
        bool mSplash = true;
        bool mSingleInstance = true;
        bool mUpdateCheck = true;
        // Builds the editor window; CreateEditorHost when empty (tests give their own).
        std::function<std::unique_ptr<EditorHost>(OvexApp&)> mEditorFactory;
    };

    OvexApp();
    explicit OvexApp(Options options);
    ~OvexApp() override;

    // The process-wide OvexApp; null before construction and after destruction.
    static OvexApp* Get();

    QString ProductName() const override { return QStringLiteral("Ovex"); }
    QString VersionString() const override { return QStringLiteral("5.6"); }
    QString MajorVersion() const override { return QStringLiteral("5"); }
    QString ProductTitle() const override { return QStringLiteral("Ovex 5.6"); }

    // The whole program: QApplication, single-instance probe, start-up, event loop.
    static int Main(int argc, char** argv);

    // The name of the local socket that makes the program a single instance for this user.
    static QString InstanceName();
    // What became of handing a start to a copy that runs already.
    enum class Handover { NoneRunning, Raised, Opened, Failed };
    // Asks a running copy to come to the front and, given a list file, to open it as Open would;
    // Opened once that copy has taken the file.
    static Handover HandToOtherInstance(const QString& aclPath);
    // True when another copy answered (it was asked to come to the front).
    static bool RaiseOtherInstance();
    // Listens for later copies; false when it could not (a stale socket is removed first).
    bool ListenForOtherInstances();

    // Creates the windows and shows the main window; the device file is read by the deferred
    // start-up that follows. `aclPath` (optional) is opened into the inbound list.
    bool StartUp(const QString& aclPath = {});
    // Loads the device file, asks for the login when wanted, and starts the wizard when there is
    // no device. Runs once.
    void DeferredStartUp();
    bool StartedUp() const { return mInitialised; }
    // True when the program may end now; asks to save the lists.
    bool CanExit();
    // Logs out, saves window state and ends the event loop.
    void ShutDown();
    // Exit from the menu or the window's close box: CanExit, then ShutDown.
    bool RequestExit();

    // Modal interactions: every box and dialog is bracketed by these two. The dialogs are modal by
    // Qt's window modality; EnterModal returns the owner to use (the active window of the program).
    QWidget* EnterModal();
    void LeaveModal();
    int ModalDepth() const { return mModalDepth; }
    MessageResult ShowMessage(const QString& text, const QString& caption = {},
                              MessageButtons buttons = MessageButtons::Ok, MessageIcon icon = MessageIcon::None);
    std::optional<QString> OpenFile(const FileChoice& choice);
    std::optional<QString> SaveFile(const FileChoice& choice);
    int RunDialog(QDialog& dialog, DialogKind kind);
    Interaction& Ui() { return *mInteraction; }
    void SetInteraction(std::unique_ptr<Interaction> interaction);
    // "Notification at: <time>: <message>" in the status bar.
    void Notify(const QString& message);

    // While a device operation runs: shows "Option not available while interacting with a
    // device" and returns true.
    bool RefuseWhileBusy();

    // Devices.
    OvexRouter& Root() { return mRoot; }
    const QString& RouterPath() const { return mRouterPath; }
    // Saves router.ini; after a failed load, asks first. False when not saved.
    bool SaveDevices();
    bool HasDevice() const;
    std::vector<OvexRouter*> CheckedDevices() const;
    void SetAllChecks(bool checked);
    // Queues one deployment per checked device; the number that could not be prepared.
    int Deploy(const ACLList* inbound, const ACLList* outbound);
    OperationHost& Host();
    // One finished operation of the current batch, for the box that ends it.
    void NoteOperationOutcome(OperationOutcome outcome) { mOutcomes.push_back(std::move(outcome)); }

    // The operator's login.
    const OvexCredentials& Credentials() const { return mCredentials; }
    bool LoggedIn() const { return mCredentials.mLogin.has_value(); }
    void LogIn(bool prompt);

    // Windows.
    MainWindow* Main() const { return mMainWindow.get(); }
    QWidget* MainWidget() const;
    LogWindow* Log() const;
    DeviceTree* Tree() const;
    EditorHost* Editor() const { return mEditor.get(); }
    void ShowLogWindow();
    bool LargeIcons() const { return mLargeIcons; }
    void SetLargeIcons(bool large);

    const Options& Settings() const { return mOptions; }

protected:
    void OnAllOperationsComplete() override;

private:
    void OnOtherInstance();
    // A list file handed over by a later start: opened into the inbound pane as Open would.
    void OpenHandedFile(const QString& path);

    Options mOptions;
    std::unique_ptr<Interaction> mInteraction;
    OvexRouter mRoot;
    QString mRouterPath;
    bool mRouterLoadFailed = false;
    bool mLargeIcons = false;
    bool mInitialised = false;
    bool mDeferredDone = false;
    int mModalDepth = 0;
    OvexCredentials mCredentials;
    std::unique_ptr<WindowOperationHost> mHost;
    std::unique_ptr<MainWindow> mMainWindow;
    std::unique_ptr<EditorHost> mEditor;
    std::unique_ptr<QLocalServer> mInstanceServer;
    std::vector<OperationOutcome> mOutcomes;
};
