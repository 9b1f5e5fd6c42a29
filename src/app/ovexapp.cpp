/*
 * The program's application object. It keeps one running copy per user and data folder over a
 * local socket: a later start asks that copy to raise its window or to open a file. Start-up
 * builds the main window and the editor, places the windows, starts polling and shows them, then
 * loads the device file later, once the splash has gone. Every box and dialog goes through the
 * Interaction, between EnterModal and LeaveModal. Exit runs CanExit and then ShutDown. The
 * destructor answers waiting workers with Cancel until every one has returned.
 */
#include "ovexapp.h"
#include "placement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <unistd.h>

#include "devices/deploylog.h"
#include "devices/deviceops.h"
#include "devices/programpath.h"
#include "devices/routerfile.h"
#include "devicetree.h"
#include "editorhost.h"
#include "extensions.h"
#include "icons.h"
#include "logindialog.h"
#include "logwindow.h"
#include "mainwindow.h"
#include "operationhost.h"
#include "support/cperror.h"
#include "toolkit/splash.h"

#include <QLineEdit>

namespace {

// Set by the constructor and returned by Get; the destructor clears it only while it still points
// at that object.
OvexApp* gOvexApp = nullptr;

constexpr int kSplashSeconds = 2;
// A later start waits 500 ms for the running copy to accept the connection, and up to 10 s for its
// answer to an open request.
constexpr int kInstanceProbeMs = 500;
constexpr int kHandoverMs = 10000;
// The lines a later start sends to the running copy, and its answer to an open.
const char* const kRaiseRequest = "raise\n";
const char* const kOpenRequest = "open ";
const char* const kTakenAnswer = "taken\n";
// Shown by RefuseWhileBusy when a command is refused during device operations.
const QString kBusyText = QStringLiteral("Option not available while interacting with a device");
const QString kBusyCaption = QStringLiteral("Option Temporarily Unavailable");

QString ErrorBoxText(int code, const QString& what)
{
    // For code 3 the text reads "Error #3: ", then ErrorText(3), then a new line and what.
    return QStringLiteral("Error #%1: %2\r\n%3").arg(code).arg(QString::fromLatin1(ErrorText(code)), what);
}

}  // namespace

OvexApp::OvexApp() : OvexApp(Options{}) {}

OvexApp::OvexApp(Options options) : mOptions(std::move(options))
{
    InitSettingsKey();
    // The Interaction comes from the options when they carry one, else a QtInteraction is used; it
    // must exist before any box is shown.
    mInteraction = std::move(mOptions.mInteraction);
    if (!mInteraction)
        mInteraction = std::make_unique<QtInteraction>();
    gOvexApp = this;
    mHost = std::make_unique<WindowOperationHost>(*this);
    mRouterPath = QString::fromStdString(ProgramPath("router.ini"));
    mLargeIcons = ReadBool(QStringLiteral("Use_Large_Icons"), false);
}

OvexApp::~OvexApp()
{
    // Workers may wait for an answer from this thread: answer them (Cancel) until all returned.
    mHost->SetClosing();
    while (FinishedCount() < RunningCount()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    JoinRunning();
    // The log view is detached before the main window, which owns the log window, is destroyed.
    SetLogView(nullptr);
    mEditor.reset();
    mMainWindow.reset();
    mInstanceServer.reset();
    if (gOvexApp == this)
        gOvexApp = nullptr;
}

OvexApp* OvexApp::Get()
{
    return gOvexApp;
}

QString OvexApp::InstanceName()
{
    // The window class of the original, the user, and the data folder when one is chosen (so
    // that separate data folders, as in tests, do not meet).
    QString name = QStringLiteral("OVEXMAINWINDOW-%1").arg(getuid());
    const QByteArray home = qgetenv("OVEX_HOME");
    if (!home.isEmpty())
        name += QStringLiteral("-%1").arg(qHash(home), 0, 16);
    return name;
}

OvexApp::Handover OvexApp::HandToOtherInstance(const QString& aclPath)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceName());
    // When nothing accepts within 500 ms, no copy is running and the caller goes on to start.
    if (!socket.waitForConnected(kInstanceProbeMs))
        return Handover::NoneRunning;
    if (aclPath.isEmpty()) {
        // A raise gets no answer: once written, the other copy counts as raised.
        socket.write(kRaiseRequest);
        socket.waitForBytesWritten(kInstanceProbeMs);
        socket.disconnectFromServer();
        return Handover::Raised;
    }
    // The running copy answers once it has the file; it may be busy with a dialog, which
    // its event loop still serves.
    socket.write(kOpenRequest + QFileInfo(aclPath).absoluteFilePath().toUtf8() + '\n');
    socket.waitForBytesWritten(kInstanceProbeMs);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // The answer is read in 100 ms waits until it holds a full line, 10 s have passed, or the
    // other copy disconnects.
    while (!answer.contains('\n') && timer.elapsed() < kHandoverMs && socket.state() == QLocalSocket::ConnectedState) {
        if (socket.waitForReadyRead(100))
            answer += socket.readAll();
    }
    answer += socket.readAll();
    socket.disconnectFromServer();
    // Only an answer that begins with "taken\n" counts as opened; silence, a timeout or any other
    // text gives Failed.
    return answer.startsWith(kTakenAnswer) ? Handover::Opened : Handover::Failed;
}

bool OvexApp::RaiseOtherInstance()
{
    // This is true for any running copy, even one whose handover failed.
    return HandToOtherInstance({}) != Handover::NoneRunning;
}

bool OvexApp::ListenForOtherInstances()
{
    mInstanceServer = std::make_unique<QLocalServer>();
    // UserAccessOption limits the socket to the current user.
    mInstanceServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered the probe: a socket file left is stale (a crash) and goes.
    QLocalServer::removeServer(InstanceName());
    if (!mInstanceServer->listen(InstanceName()))
        return false;
    QObject::connect(mInstanceServer.get(), &QLocalServer::newConnection, mInstanceServer.get(), [this] {
        // All pending connections are drained. Each socket deletes itself once it disconnects.
        while (QLocalSocket* socket = mInstanceServer->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // Only complete lines are handled; a partial line waits for the next readyRead.
                // Lines other than open requests are skipped here.
                while (socket->canReadLine()) {
                    QByteArray line = socket->readLine();
                    line.chop(line.endsWith('\n') ? 1 : 0);
                    if (!line.startsWith(kOpenRequest))
                        continue;
                    const QString path = QString::fromUtf8(line.mid(qsizetype(qstrlen(kOpenRequest))));
                    // The answer goes out before the open runs, so the other copy stops waiting
                    // even if the open later shows a box.
                    socket->write(kTakenAnswer);
                    socket->flush();
                    // Opened from the event loop: the open may ask about unsaved changes.
                    QTimer::singleShot(0, mMainWindow.get(), [this, path] { OpenHandedFile(path); });
                }
            });
            // Every connection raises the window, whether it came from a raise request or an open
            // request.
            OnOtherInstance();
        }
    });
    return true;
}

void OvexApp::OnOtherInstance()
{
    if (!mMainWindow)
        return;
    // Only the minimized flag is cleared; maximized or full-screen state stays.
    mMainWindow->setWindowState((mMainWindow->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    mMainWindow->show();
    mMainWindow->raise();
    mMainWindow->activateWindow();
}

void OvexApp::OpenHandedFile(const QString& path)
{
    // A handed file is ignored while the main window or the editor does not exist.
    if (!mEditor || !mMainWindow)
        return;
    if (!QFileInfo::exists(path)) {
        ShowMessage(QStringLiteral("The access list file could not be found:\r\n%1").arg(path),
                    QStringLiteral("Error reading ACL file"), MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    QWidget* editorWindow = mEditor->Window();
    editorWindow->show();
    editorWindow->raise();
    editorWindow->activateWindow();
    mMainWindow->SetWindowChecked(Command::ToggleEditorWindow, true);
    mEditor->OpenAtStartUp(path);
}

int OvexApp::Main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ovex"));
    QApplication::setWindowIcon(ProgramIcon());
    const QStringList arguments = QApplication::arguments();
    // The first argument after the program name, if there is one, is the access list file to open.
    const QString aclPath = arguments.size() > 1 ? arguments.at(1) : QString();
    // Only when no other copy is running does this one start. After a successful open it exits
    // with kExitOk; after a raise or a failed handover it exits with kExitFailed.
    switch (HandToOtherInstance(aclPath)) {
    case Handover::NoneRunning:
        break;
    case Handover::Opened:
        return kExitOk;
    case Handover::Raised:
    case Handover::Failed:
        return kExitFailed;
    }
    int code = kExitOk;
    {
        OvexApp app;
        app.ListenForOtherInstances();
        if (!app.StartUp(aclPath)) {
            app.Ui().ShowMessage(nullptr, QStringLiteral("Unable To Initialize Application"),
                                 QStringLiteral("Fatal Error"), MessageButtons::Ok, MessageIcon::None);
            return kExitFailed;
        }
        code = QApplication::exec();
    }
    return code == 0 ? kExitOk : kExitFailed;
}

bool OvexApp::StartUp(const QString& aclPath)
{
    mMainWindow = std::make_unique<MainWindow>(*this);
    mEditor = mOptions.mEditorFactory ? mOptions.mEditorFactory(*this) : CreateEditorHost(*this);
    // Without an editor start-up fails, and Main shows the fatal box with no owner window.
    if (!mEditor)
        return false;
    SetLogView(mMainWindow->Log());
    QWidget* editorWindow = mEditor->Window();

    // Window state.
    // Remembered places where they are on a screen; else a cascade from the main window.
    if (!RestoreWindowPos(QStringLiteral("Main_Dialog_Pos"), mMainWindow.get(), true))
        PlaceFirst(*mMainWindow);
    if (!RestoreWindowPos(QStringLiteral("Log_Dialog_Pos"), mMainWindow->Log(), true))
        PlaceCascaded(*mMainWindow->Log(), *mMainWindow, 1);
    if (!RestoreWindowPos(QStringLiteral("Access_Dialog_Pos"), editorWindow, true))
        PlaceCascaded(*editorWindow, *mMainWindow, 2);
    mEditor->RestoreState();
    mMainWindow->Tree()->SetLargeIcons(false);
    mMainWindow->Tree()->SetLargeIcons(mLargeIcons);

    // The title is set again after the deferred start-up, when the device file has been read.
    mMainWindow->setWindowTitle(MainWindowTitle(WebAddress()));
    mMainWindow->show();
    const bool logVisible = ReadBool(QStringLiteral("Log_Dialog_Visible"), true);
    const bool editorVisible = ReadBool(QStringLiteral("Access_Dialog_Visible"), true);
    mMainWindow->Log()->setVisible(logVisible);
    editorWindow->setVisible(editorVisible);
    mMainWindow->SetWindowChecked(Command::ToggleLogWindow, logVisible);
    mMainWindow->SetWindowChecked(Command::ToggleEditorWindow, editorVisible);
    mMainWindow->StartPolling();
    mInitialised = true;

    // A file from the command line opens now, before the device file is loaded.
    if (!aclPath.isEmpty())
        mEditor->OpenAtStartUp(aclPath);

    // The deferred start-up runs once the splash is gone; the update check after the window is up.
    int delayMs = 0;
    // With the splash the deferred work waits 2000 ms; otherwise 0 ms, which still runs only once
    // the event loop is running.
    if (mOptions.mSplash) {
        ShowSplash(SplashImage(), kSplashSeconds);
        delayMs = kSplashSeconds * 1000;
    }
    // The main window is the context object, so these timers do not fire after it has been
    // destroyed.
    QTimer::singleShot(delayMs, mMainWindow.get(), [this] { mMainWindow->Execute(Command::DeferredStartUp); });
    if (mOptions.mUpdateCheck)
        QTimer::singleShot(delayMs, mMainWindow.get(), [this] { CheckForUpdates(*this, false); });
    return true;
}

void OvexApp::DeferredStartUp()
{
    // This runs once. When operations are running it returns without setting the flag, so a later
    // call can still run it.
    if (mDeferredDone || IsBusy())
        return;
    mDeferredDone = true;
    const QByteArray path = mRouterPath.toLocal8Bit();
    const int code = LoadRouterFile(mRoot, path.constData());
    if (code != 0) {
        // What was read of a broken file is not shown and not saved over it unasked.
        mRoot.DestroyChildren();
        mRouterLoadFailed = true;
        ShowMessage(ErrorBoxText(code, QStringLiteral("Error Loading Router File")), QStringLiteral("Error"),
                    MessageButtons::Ok, MessageIcon::Error);
    } else {
        mMainWindow->Tree()->Fill();
    }
    mMainWindow->setWindowTitle(MainWindowTitle(WebAddress()));
    if (ReadBool(QStringLiteral("Auto_Prompt_Login"), false) && !LoggedIn())
        LogIn(true);
    if (!HasDevice())
        QTimer::singleShot(0, mMainWindow.get(), [this] { mMainWindow->Execute(Command::QuickStartWizard); });
}

bool OvexApp::CanExit()
{
    if (IsBusy()) {
        ShowMessage(QStringLiteral("Ovex cannot exit while interacting with a device"), QStringLiteral("Warning"),
                    MessageButtons::Ok, MessageIcon::Warning);
        return false;
    }
    // Both lists are asked before either is closed, so a Cancel at the second loses nothing.
    if (mEditor && !mEditor->QuerySaveForExit())
        return false;
    if (mEditor)
        mEditor->CloseListsForExit();
    if (mMainWindow) {
        // The log and the tree let go of the records before mRoot destroys them.
        mMainWindow->hide();
        mMainWindow->Log()->SetShownRecord(nullptr);
        mMainWindow->Tree()->ClearItems();
        mMainWindow->Log()->Clear();
        mMainWindow->setWindowTitle(MainWindowTitle(WebAddress()));
    }
    mRoot.DestroyChildren();
    return true;
}

void OvexApp::ShutDown()
{
    // Clears the login without a prompt, noting a logout if someone was logged in.
    LogIn(false);
    WriteBool(QStringLiteral("Use_Large_Icons"), mLargeIcons);
    if (mMainWindow) {
        LogWindow* log = mMainWindow->Log();
        QWidget* editorWindow = mEditor ? mEditor->Window() : nullptr;
        // When minimized, visibility is not written and the saved values stay as they were.
        if (!mMainWindow->isMinimized()) {
            WriteBool(QStringLiteral("Log_Dialog_Visible"), log->isVisible());
            WriteBool(QStringLiteral("Access_Dialog_Visible"), editorWindow && editorWindow->isVisible());
        }
        SaveWindowPos(QStringLiteral("Main_Dialog_Pos"), mMainWindow.get(), true);
        SaveWindowPos(QStringLiteral("Log_Dialog_Pos"), log, true);
        if (editorWindow)
            SaveWindowPos(QStringLiteral("Access_Dialog_Pos"), editorWindow, true);
        log->hide();
        if (editorWindow)
            editorWindow->hide();
    }
    if (mEditor)
        mEditor->SaveState();
    // This ends QApplication::exec with 0, which Main maps to kExitOk.
    QCoreApplication::exit(0);
}

bool OvexApp::RequestExit()
{
    if (!CanExit())
        return false;
    ShutDown();
    return true;
}

QWidget* OvexApp::EnterModal()
{
    // Nested boxes each raise the depth; the owner is the active window, or the main window when
    // none is active.
    ++mModalDepth;
    // Qt's application modality keeps input from the other windows while a box or dialog runs.
    // Disabling those windows instead would disable the dialogs they own as well.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return MainWidget();
}

void OvexApp::LeaveModal()
{
    // The depth never goes below zero, even after extra LeaveModal calls.
    if (mModalDepth > 0)
        --mModalDepth;
}

MessageResult OvexApp::ShowMessage(const QString& text, const QString& caption, MessageButtons buttons,
                                   MessageIcon icon)
{
    QWidget* owner = EnterModal();
    const MessageResult result =
        mInteraction->ShowMessage(owner, text, caption.isEmpty() ? ProductName() : caption, buttons, icon);
    LeaveModal();
    return result;
}

std::optional<QString> OvexApp::OpenFile(const FileChoice& choice)
{
    QWidget* owner = EnterModal();
    std::optional<QString> path = mInteraction->OpenFile(owner, choice);
    LeaveModal();
    return path;
}

std::optional<QString> OvexApp::SaveFile(const FileChoice& choice)
{
    QWidget* owner = EnterModal();
    std::optional<QString> path = mInteraction->SaveFile(owner, choice);
    LeaveModal();
    return path;
}

int OvexApp::RunDialog(QDialog& dialog, DialogKind kind)
{
    // The dialog already has its parent, so the owner returned here is not used.
    EnterModal();
    const int result = mInteraction->RunDialog(dialog, kind);
    LeaveModal();
    return result;
}

void OvexApp::SetInteraction(std::unique_ptr<Interaction> interaction)
{
    // A null interaction is ignored and the current one stays.
    if (interaction)
        mInteraction = std::move(interaction);
}

void OvexApp::Notify(const QString& message)
{
    if (!mMainWindow)
        return;
    // Reads "Notification at: " then the time in deploy-log form, then ": " and the message.
    mMainWindow->StatusText()->setText(QStringLiteral("Notification at: %1: %2")
                                           .arg(QString::fromStdString(DeployLogTime(std::time(nullptr))), message));
}

bool OvexApp::RefuseWhileBusy()
{
    // Returns true, after the warning box, when the command must not run.
    if (!IsBusy())
        return false;
    ShowMessage(kBusyText, kBusyCaption, MessageButtons::Ok, MessageIcon::Warning);
    return true;
}

bool OvexApp::SaveDevices()
{
    // After a failed load this asks before saving. Yes clears the flag, so later saves go ahead
    // without asking; any other answer returns false and writes nothing.
    if (mRouterLoadFailed) {
        const QString question = QStringLiteral(
            "The device file could not be read at start-up:\r\n%1\r\n"
            "Saving now replaces it with the devices shown (the old file is kept as a backup).\r\n"
            "Save the device file?").arg(mRouterPath);
        if (ShowMessage(question, QStringLiteral("Error Loading Router File"), MessageButtons::YesNo,
                        MessageIcon::Warning) != MessageResult::Yes)
            return false;
        mRouterLoadFailed = false;
    }
    const QByteArray path = mRouterPath.toLocal8Bit();
    const int code = SaveRouterFile(mRoot, path.constData());
    if (code == 0)
        return true;
    ShowMessage(ErrorBoxText(code, QStringLiteral("Error Saving Router File")), QStringLiteral("Error"),
                MessageButtons::Ok, MessageIcon::Error);
    return false;
}

bool OvexApp::HasDevice() const
{
    bool found = false;
    // Every descendant is visited; found stays true once any device has been seen.
    mRoot.ForEachDescendant([&found](OvexRouter& record) { found = found || record.IsDevice(); });
    return found;
}

std::vector<OvexRouter*> OvexApp::CheckedDevices() const
{
    // Without a main window the list is empty.
    return mMainWindow ? mMainWindow->Tree()->CheckedDevices() : std::vector<OvexRouter*>{};
}

void OvexApp::SetAllChecks(bool checked)
{
    if (mMainWindow)
        mMainWindow->Tree()->SetAllChecks(checked);
}

int OvexApp::Deploy(const ACLList* inbound, const ACLList* outbound)
{
    // The log window is shown first, then the checked devices are passed to the deployment, whose
    // result is returned as it is.
    ShowLogWindow();
    const std::vector<OvexRouter*> checked = CheckedDevices();
    return DeployToCheckedDevices(*this, *mHost, checked, inbound, outbound);
}

OperationHost& OvexApp::Host()
{
    return *mHost;
}

void OvexApp::LogIn(bool prompt)
{
    // Every call logs out first; with prompt false that is all it does.
    if (LoggedIn())
        Notify(QStringLiteral("Operator Logged Out"));
    mCredentials.Clear();
    if (mMainWindow)
        mMainWindow->SetLogInText(false);
    if (!prompt)
        return;
    LoginDialog dialog(MainWidget());
    const int result = RunDialog(dialog, DialogKind::OperatorLogin);
    // Auto_Prompt_Login is set false only when the dialog returns kLoginNotRequired; any other
    // result, Cancel included, keeps prompting at start-up.
    WriteBool(QStringLiteral("Auto_Prompt_Login"), result != LoginDialog::kLoginNotRequired);
    if (result != QDialog::Accepted)
        return;
    auto kept = [](const QLineEdit* field) {
        // Each field keeps at most OvexRouter::kMaxText characters.
        return field->text().left(static_cast<int>(OvexRouter::kMaxText)).toStdString();
    };
    mCredentials.mLogin = kept(dialog.Login());
    mCredentials.mPassword = kept(dialog.Password());
    mCredentials.mEnablePassword = kept(dialog.EnablePassword());
    if (mMainWindow)
        mMainWindow->SetLogInText(true);
    Notify(QStringLiteral("Operator %1 Logged In").arg(QString::fromStdString(*mCredentials.mLogin)));
}

QWidget* OvexApp::MainWidget() const
{
    return mMainWindow.get();
}

LogWindow* OvexApp::Log() const
{
    return mMainWindow ? mMainWindow->Log() : nullptr;
}

DeviceTree* OvexApp::Tree() const
{
    return mMainWindow ? mMainWindow->Tree() : nullptr;
}

void OvexApp::ShowLogWindow()
{
    if (!mMainWindow)
        return;
    mMainWindow->Log()->show();
    mMainWindow->Log()->raise();
    mMainWindow->SetWindowChecked(Command::ToggleLogWindow, true);
}

void OvexApp::SetLargeIcons(bool large)
{
    mLargeIcons = large;
    if (mMainWindow)
        mMainWindow->Tree()->SetLargeIcons(large);
}

void OvexApp::OnAllOperationsComplete()
{
    const OperationSummaryBox box = OperationSummary(mOutcomes);
    // The outcomes are cleared before the box is shown, so the next batch starts empty even while
    // the box is still open.
    mOutcomes.clear();
    ShowMessage(box.mText, box.mCaption, MessageButtons::Ok, box.mIcon);
}
