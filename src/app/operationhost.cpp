/*
 * Connects device operations to the windows. Questions from worker threads (an error box, the
 * choice of another interface) are handed to the window thread through OnWindowThread, and the
 * worker waits until the box is closed. Completions already run on the window thread: they open
 * text in a viewer, save text to a file, and pass each outcome to the app. mClosing is set when
 * the program ends, and from then on questions return at once without a box. It is checked both
 * before the hop and again on the window thread, because closing can begin while a call waits in
 * the queue.
 */
#include "operationhost.h"

#include <QCoreApplication>
#include <QThread>

#include "interfacedialog.h"
#include "ovexapp.h"
#include "textviewer.h"

namespace {

// Runs fn on the window thread and waits for it (directly when already there).
template <class Fn>
void OnWindowThread(Fn&& fn)
{
    // With no application, or when already on its thread, fn is called directly: a blocking queued
    // call to the calling thread's own object would never return.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // Capturing by reference in fn is valid here, because this call returns only after fn has run
    // on the window thread.
    QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

}  // namespace

OvexCredentials WindowOperationHost::OperatorCredentials() const
{
    // The login cannot change while operations run (Log In is refused then).
    return mApp.Credentials();
}

void WindowOperationHost::ShowError(const char* text, const char* caption)
{
    // Text and caption are turned into QStrings before the hop, while the worker's char pointers
    // are surely still valid.
    if (mClosing)
        return;
    const QString message = QString::fromUtf8(text);
    const QString title = QString::fromUtf8(caption);
    OnWindowThread([&] {
        // This is checked again because the destructor keeps the event loop running while it waits
        // for workers: a queued call then runs, but shows nothing.
        if (!mClosing)
            mApp.ShowMessage(message, title, MessageButtons::Ok, MessageIcon::Error);
    });
}

bool WindowOperationHost::ChooseAlternateInterface(const OvexRouter& record, const std::string& missing,
                                                   const std::vector<std::string>& deviceInterfaces,
                                                   std::string& chosen)
{
    (void)record;
    // When closing, false means no interface was chosen, and chosen is left as it was.
    if (mClosing)
        return false;
    bool picked = false;
    OnWindowThread([&] {
        if (mClosing)
            return;
        InterfaceDialog dialog(QString::fromStdString(missing), deviceInterfaces, mApp.MainWidget());
        // Only an accepted dialog with a valid row sets chosen; Cancel, or OK with nothing
        // selected, returns false.
        if (mApp.RunDialog(dialog, DialogKind::InterfaceNotFound) == QDialog::Accepted && dialog.Chosen() >= 0) {
            chosen = deviceInterfaces[static_cast<size_t>(dialog.Chosen())];
            picked = true;
        }
    });
    return picked;
}

void WindowOperationHost::SaveDeviceFile()
{
    // The deployment's completion applied a substitution on the window thread; save it there.
    QCoreApplication* app = QCoreApplication::instance();
    // The save is posted without waiting (QueuedConnection), so the worker does not block while
    // the save runs or shows its boxes.
    if (!app || QThread::currentThread() == app->thread())
        mApp.SaveDevices();
    else
        QMetaObject::invokeMethod(app, [this] { mApp.SaveDevices(); }, Qt::QueuedConnection);
}

namespace {

// "R1 (10.0.0.1)" for the device of that address, else the address.
QString DeviceLabel(OvexRouter& root, std::string_view address)
{
    QString label = QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()));
    root.ForEachDescendant([&](OvexRouter& record) {
        if (record.IsDevice() && record.Address() == address && !record.Description().empty())
            label = QString::fromStdString(record.Description()) + QStringLiteral(" (") + label + QLatin1Char(')');
    });
    return label;
}

}  // namespace

void WindowOperationHost::ShowText(std::string_view text, const char* title, std::string_view namePrefix,
                                   std::string_view name)
{
    // The caption is the given title, " - ", and the device label of name; the suggested file name
    // comes from the prefix and name.
    TextViewer::Open(mApp, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                     QString::fromUtf8(title) + QStringLiteral(" - ") + DeviceLabel(mApp.Root(), name),
                     SuggestedName(namePrefix, name));
}

void WindowOperationHost::SaveText(std::string_view text, std::string_view namePrefix, std::string_view name)
{
    // Counters are no configuration: their own name and filter.
    const bool counters = namePrefix == kCountersNamePrefix;
    // Other texts get an empty filter string.
    SaveTextToFile(mApp, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                   SuggestedName(namePrefix, name),
                   counters ? QStringLiteral("Access list counters (TXT) files (*.TXT)") : QString());
}

void WindowOperationHost::OperationFinished(OvexRouter& record, const OperationResult& result)
{
    // The tree label is copied into the outcome, so the summary does not depend on the record
    // still existing.
    mApp.NoteOperationOutcome({QString::fromStdString(record.TreeLabel()), result.mSuccess, result.mCancelled});
}
