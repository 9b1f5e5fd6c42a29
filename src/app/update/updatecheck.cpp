// The update check: ask (when wanted), fetch and verify the signature file, download the installer,
// compare its digest, and run it once the program may exit.

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "devices/programpath.h"
#include "extensions.h"
#include "ovexapp.h"
#include "toolkit/wprogress.h"
#include "update/updatedialog.h"
#include "update/updatefetch.h"
#include "update/updatesignature.h"

namespace {

// Product number passed to UpdateServerPath for both the signature and the installer paths.
constexpr int kProduct = 4;
// Range of the download progress bar, in bytes; the report callback in Download cycles the bar
// through this span.
constexpr unsigned kProgressSpan = 750000;

const QString kErrorCaption = QStringLiteral("ERROR");

// Returns false when the file cannot be opened, when fewer bytes are written than given, or when
// the permissions cannot be set. The permissions are applied after the file is closed.
bool WritePrivateFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.setPermissions(permissions);
}

// One run of the flow. The verified signature stays in memory; files go to a folder only this
// user can enter, so the installer that runs is the one whose digest was compared.
class UpdateCheck {
public:
    // The update settings are read once, when the object is built, and used for the whole run.
    UpdateCheck(OvexApp& app, bool forced) : mApp(app), mForced(forced), mConfig(CurrentUpdateConfig()) {}

    void Run();

private:
    bool Check(bool qaMode);
    bool Download(bool qaMode);
    bool RunInstaller();
    bool MakePrivateFolder();
    void ShowError(const QString& fallback);

    OvexApp& mApp;
    bool mForced;
    bool mCancelled = false;  // the operator cancelled the download: no error to show
    UpdateConfig mConfig;
    QString mLastError;
    QByteArray mSignature;
    QString mFolder;
    QString mSignaturePath, mInstallerPath;
};

void UpdateCheck::Run()
{
    // DecideUpdateStart uses the stored option, the last check time, the current time and whether
    // the check was asked for. It decides whether to store the time now, whether to go on at all,
    // and whether to ask first.
    const int option = NormalisedUpdateOption(mApp.ReadInt(QStringLiteral("Update_Check_Option"), 0));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const UpdateStart start =
        DecideUpdateStart(option, mApp.ReadInt(QStringLiteral("Last_Update_Check_Time"), 0), now, mForced);
    if (start.mStoreNow)
        mApp.WriteInt(QStringLiteral("Last_Update_Check_Time"), int(now));
    if (!start.mProceed)
        return;
    if (start.mShowDialog) {
        UpdateDialog dialog(mApp.MainWidget());
        if (mApp.RunDialog(dialog, DialogKind::Generic) != QDialog::Accepted)
            return;
        // A choice of 0 leaves the stored option unchanged. Choice 2 is stored and then ends the
        // run before any check.
        const int choice = dialog.Choice();
        if (choice != 0)
            mApp.WriteInt(QStringLiteral("Update_Check_Option"), choice);
        if (choice == 2)
            return;
    }
    // The check time is written again after the dialog, so every run that reaches the check
    // updates it.
    mApp.WriteInt(QStringLiteral("Last_Update_Check_Time"), int(now));

    const bool qaMode = mApp.ReadBool(QStringLiteral("qamode"), false);
    // Check also returns false when the fetched signature matches current.sig. It leaves
    // mLastError empty then, which is what leads to "Software is Current" on a check that was
    // asked for. A check that was not asked for fails without any message.
    if (!Check(qaMode)) {
        // A failed check is reported when asked for; it is never "Software is Current".
        if (mForced && !mLastError.isEmpty())
            mApp.ShowMessage(mLastError, kErrorCaption, MessageButtons::Ok, MessageIcon::Error);
        else if (mForced)
            mApp.ShowMessage(QStringLiteral("No new updates are available at this time"),
                             QStringLiteral("Software is Current"));
        return;
    }
    if (mApp.ShowMessage(QStringLiteral("A new update is available, Would you like to install?"),
                         QStringLiteral("Install New Update?"), MessageButtons::YesNo,
                         MessageIcon::Question) != MessageResult::Yes)
        return;
    if (!Download(qaMode)) {
        if (!mCancelled)
            ShowError(QStringLiteral("Downloading automatic update failed"));
        return;
    }
    // When the program may not exit, the run ends with the verified files left in the private
    // folder and no installer started.
    if (!mApp.CanExit())
        return;
    if (RunInstaller()) {
        mApp.ShutDown();
        return;
    }
    ShowError(QStringLiteral("Error running automatic update"));
    // The windows and the device tree are gone: end cleanly rather than run on unseen.
    mApp.ShutDown();
}

void UpdateCheck::ShowError(const QString& fallback)
{
    mApp.ShowMessage(mLastError.isEmpty() ? fallback : mLastError, kErrorCaption, MessageButtons::Ok,
                     MessageIcon::Error);
}

// Creates the folder once per run; a second call from Download reuses the folder made by Check.
// The folder is left on disk and limited to the owner.
bool UpdateCheck::MakePrivateFolder()
{
    if (!mFolder.isEmpty())
        return true;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovex-update-XXXXXX"));
    if (!dir.isValid())
        return false;
    dir.setAutoRemove(false);  // the installer reads the signature after the program ended
    if (!QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    mFolder = dir.path();
    mSignaturePath = mFolder + QStringLiteral("/newupdate.sig");
    mInstallerPath = mFolder + QStringLiteral("/newupdate.exe");
    return true;
}

bool UpdateCheck::Check(bool qaMode)
{
    mLastError.clear();
    if (mConfig.mServer.isEmpty()) {
        mLastError = QStringLiteral("No update server is configured in this build of Ovex");
        return false;
    }
    // A forced check waits mTimeoutSeconds; a check made at start-up waits mStartUpTimeoutSeconds.
    const int timeout = mForced ? mConfig.mTimeoutSeconds : mConfig.mStartUpTimeoutSeconds;
    FetchResult fetched = FetchUpdateFile(mConfig, UpdateServerPath(kProduct, qaMode, QStringLiteral("sig")), timeout);
    if (!fetched.mOk) {
        mLastError = QStringLiteral("Download of update failed");
        return false;
    }
    QFile current(QString::fromStdString(ProgramPath("current.sig")));
    // A fetched signature equal to the installed current.sig means the installed version is
    // current: no verification, no folder, no error.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == fetched.mBody)
        return false;  // up to date
    if (!VerifyUpdateSignature(fetched.mBody, mConfig.mModulus, mConfig.mExponent)) {
        mLastError = QStringLiteral("Update signature could not be verified");
        return false;
    }
    mSignature = fetched.mBody;
    // The signature is kept in memory (mSignature) for the digest comparison and also written to a
    // file that only the owner can read and write.
    if (!MakePrivateFolder() || !WritePrivateFile(mSignaturePath, mSignature, QFile::ReadOwner | QFile::WriteOwner)) {
        mLastError = QStringLiteral("Could not save update signature file");
        return false;
    }
    return true;
}

bool UpdateCheck::Download(bool qaMode)
{
    mLastError.clear();
    WProgress progress;
    progress.Start(mApp.MainWidget(), QStringLiteral("Downloading Software Update...."), QString(), kProgressSpan);
    // Example: with a span of 750000, a report at 800000 bytes shows a full bar and moves the base
    // to 800000. The next report, at 900000 bytes, shows 100000.
    qint64 base = 0;  // the bar starts again after each full span, so it cycles for large files
    auto report = [&](qint64 received) {
        qint64 shown = received - base;
        if (shown >= qint64(kProgressSpan)) {
            base = received;
            shown = kProgressSpan;
        }
        return progress.Report(unsigned(shown), kProgressSpan) || progress.ProcessMessages();
    };
    FetchResult fetched = FetchUpdateFile(mConfig, UpdateServerPath(kProduct, qaMode, QStringLiteral("exe")),
                                          mConfig.mTimeoutSeconds, report);
    // A cancel counts whether FetchUpdateFile reports it or the progress window does. Run shows no
    // error after a cancel.
    mCancelled = fetched.mCancelled || progress.Cancelled();
    progress.Close();
    if (!fetched.mOk || mCancelled)
        return false;
    // Compared in memory against the verified signature, then written where only we can write.
    mLastError = CompareInstallerDigest(fetched.mBody, mSignature);
    if (!mLastError.isEmpty())
        return false;
    if (!MakePrivateFolder() ||
        !WritePrivateFile(mInstallerPath, fetched.mBody, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        mLastError = QStringLiteral("Could not save update installer to file");
        return false;
    }
    return true;
}

bool UpdateCheck::RunInstaller()
{
    mLastError.clear();
    const QFileInfo info(mInstallerPath);
    if (!info.exists()) {
        mLastError = QStringLiteral("Failed to execute installer: file not found");
        return false;
    }
    if (!info.isExecutable()) {
        mLastError = QStringLiteral("Failed to execute installer: access denied");
        return false;
    }
    QProcess process;
    process.setProgram(mInstallerPath);
    // The installer gets the silent switch and the path of the saved signature file. It runs with
    // the private folder as its working directory.
    process.setArguments({QStringLiteral("/silent"), QStringLiteral("/sigfile=") + mSignaturePath});
    process.setWorkingDirectory(mFolder);
    // Started detached, so the installer keeps running after ShutDown. On failure, the QProcess
    // error code is added to the message.
    if (!process.startDetached()) {
        mLastError = QStringLiteral("Failed to execute installer with error code ") + QString::number(int(process.error()));
        return false;
    }
    return true;
}

}  // namespace

void CheckForUpdates(OvexApp& app, bool forced)
{
    // Each call builds a new UpdateCheck, so no state is carried over from one run to the next.
    UpdateCheck(app, forced).Run();
}
