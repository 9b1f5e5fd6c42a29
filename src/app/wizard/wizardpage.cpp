/*
 * Drives the Quick Start wizard. Each page is a modal dialog whose text and button visibility come
 * from the wizard text functions applied to a WizardState read from the application, editor and
 * installed tutorials. RunWizardPages builds a fresh page per step and moves by the dialog result:
 * kBack goes back, Accepted goes forward, anything else ends. An action button runs its step's
 * command (insert a device, append an entry, deploy the inbound list, save it), then refreshes the
 * page. Deploying may first ask for devices and briefly overrides the editor's Deploy boxes.
 */
#include "wizard/wizardpage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "devices/programpath.h"
#include "editorhost.h"
#include "extensions.h"
#include "mainwindow.h"
#include "devicetree.h"
#include "ovexapp.h"
#include "wizard/devicechoicedialog.h"

namespace {

// A page without a tutorial program name never counts as installed; otherwise ProgramPath must
// find the program.
bool TutorialInstalled(int page)
{
    const QString name = WizardTutorialProgram(page);
    return !name.isEmpty() && ProgramPath(name.toStdString(), true).has_value();
}

// The editor's Deploy boxes as they are now, so that the wizard can put them back.
std::pair<bool, bool> DeployBoxes(QWidget* window)
{
    // A missing window or box reads as unchecked.
    auto checked = [window](const char* name) {
        const auto* box = window ? window->findChild<QCheckBox*>(QLatin1String(name)) : nullptr;
        return box && box->isChecked();
    };
    return {checked("inboundDeployCheck"), checked("outboundDeployCheck")};
}

}  // namespace

WizardPage::WizardPage(OvexApp& app, int page, QWidget* parent) : QDialog(parent), mApp(app), mPage(page)
{
    setObjectName(QStringLiteral("wizardPage%1").arg(page));
    setWindowTitle(WizardTitle(page));
    auto* layout = new QVBoxLayout(this);
    mText = new QPlainTextEdit(this);
    mText->setObjectName(QStringLiteral("wizardText"));
    mText->setAccessibleName(WizardTitle(page));
    mText->setReadOnly(true);
    mText->setMinimumSize(440, 200);
    layout->addWidget(mText);

    auto* row = new QHBoxLayout;
    // Page 1 gets neither tutorial nor action button, so mTutorial and mAction stay null there;
    // Refresh tests for that.
    if (page > 1) {
        mTutorial = new QPushButton(WizardTutorialLabel(page), this);
        mTutorial->setObjectName(QStringLiteral("wizardTutorial"));
        // autoDefault is off on all but Next, so Enter never plays a tutorial or runs an action.
        mTutorial->setAutoDefault(false);
        connect(mTutorial, &QPushButton::clicked, this, [this] { StartTutorial(); });
        row->addWidget(mTutorial);
        mAction = new QPushButton(WizardActionLabel(page), this);
        mAction->setObjectName(QStringLiteral("wizardAction"));
        mAction->setAutoDefault(false);
        connect(mAction, &QPushButton::clicked, this, &WizardPage::RunAction);
        row->addWidget(mAction);
    }
    row->addStretch();
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (page > 1) {
        auto* back = new QPushButton(QStringLiteral("< Back"), this);
        back->setObjectName(QStringLiteral("wizardBack"));
        back->setAutoDefault(false);
        // done(kBack) ends the dialog with a code distinct from Accepted and Rejected, which
        // RunWizardPages reads as a step back.
        connect(back, &QPushButton::clicked, this, [this] { done(kBack); });
        buttons->addWidget(back);
    }
    // On the last page accepting ends the wizard, because RunWizardPages advances only below
    // kWizardPages.
    auto* next = new QPushButton(page == kWizardPages ? QStringLiteral("Finish") : QStringLiteral("Next >"), this);
    next->setObjectName(QStringLiteral("wizardNext"));
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(next);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("wizardCancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Fills in the text and button visibility once all widgets exist.
    Refresh();
}

WizardState WizardPage::CurrentState() const
{
    WizardState state;
    state.mHasDevice = mApp.HasDevice();
    if (EditorHost* editor = mApp.Editor()) {
        // Entries in either pane count for page 3, while only inbound unsaved changes matter for
        // page 5.
        state.mHasEntries = editor->EntryCount(Pane::Inbound) > 0 || editor->EntryCount(Pane::Outbound) > 0;
        state.mInboundDirty = editor->IsDirty(Pane::Inbound);
    }
    state.mTutorial = TutorialInstalled(mPage);
    return state;
}

void WizardPage::Refresh()
{
    const WizardState state = CurrentState();
    // The texts use CRLF line ends; the plain-text edit is given LF only.
    mText->setPlainText(WizardText(mPage, state).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    if (mAction)
        mAction->setVisible(WizardShowsAction(mPage, state));
    if (mTutorial)
        mTutorial->setVisible(WizardShowsTutorial(mPage, state));
}

// Looks the program up on each call and starts it detached with no arguments, so the modal page
// keeps running while the tutorial plays; false when absent or it cannot start.
bool WizardPage::StartTutorial()
{
    const QString name = WizardTutorialProgram(mPage);
    if (name.isEmpty())
        return false;
    const std::optional<std::string> path = ProgramPath(name.toStdString(), true);
    if (!path)
        return false;
    return QProcess::startDetached(QString::fromStdString(*path), {});
}

void WizardPage::ShowEditor()
{
    EditorHost* editor = mApp.Editor();
    // Does nothing when there is no editor or editor window.
    if (!editor || !editor->Window())
        return;
    editor->Window()->show();
    editor->Window()->raise();
    // Keeps the main window's editor toggle in step with the window now shown.
    if (MainWindow* main = mApp.Main())
        main->SetWindowChecked(Command::ToggleEditorWindow, true);
}

void WizardPage::RunAction()
{
    // The page stays enabled: the command's own dialogs are modal, and a disabled page would
    // disable the boxes it owns.
    EditorHost* editor = mApp.Editor();
    // Cases follow WizardActionLabel's pages; any other page does nothing but still raises and
    // refreshes.
    switch (mPage) {
    case 2:
        if (MainWindow* main = mApp.Main())
            main->Execute(Command::InsertDevice);
        break;
    case 3:
        ShowEditor();
        if (editor)
            editor->ExecuteCommand(Command::InboundAppendItem);
        break;
    case 4:
        DeployInbound();
        ShowEditor();
        break;
    case 5:
        ShowEditor();
        if (editor)
            editor->ExecuteCommand(Command::InboundSave);
        break;
    default:
        break;
    }
    // Brings the page back in front after the command's windows and rebuilds it from the new
    // state, e.g. page 5 hides Save once nothing is unsaved.
    raise();
    activateWindow();
    Refresh();
}

void WizardPage::DeployInbound()
{
    EditorHost* editor = mApp.Editor();
    DeviceTree* tree = mApp.Tree();
    if (!editor || !tree)
        return;
    // With nothing checked, it collects every device under the root and asks; with no device at
    // all it warns and stops.
    if (mApp.CheckedDevices().empty()) {
        std::vector<OvexRouter*> devices;
        mApp.Root().ForEachDescendant([&devices](OvexRouter& record) {
            if (record.IsDevice())
                devices.push_back(&record);
        });
        if (devices.empty()) {
            mApp.ShowMessage(QStringLiteral("There is no device to deploy to.\r\nAdd one with \"Add Device Now\" on the "
                                            "wizard's second page, or with Insert Device in the Device menu."),
                             WizardTitle(mPage), MessageButtons::Ok, MessageIcon::Warning);
            return;
        }
        DeviceChoiceDialog dialog(devices, this);
        // Cancel leaves the tree's checks unchanged and deploys nothing.
        if (mApp.RunDialog(dialog, DialogKind::Generic) != QDialog::Accepted)
            return;
        // The person ticked these devices for this: they stay checked in the tree.
        for (OvexRouter* device : dialog.Chosen())
            tree->SetChecked(device, true);
        // Stops when the tree still has no checked device after the choice.
        if (mApp.CheckedDevices().empty())
            return;
    }
    // The editor deploys what its Deploy boxes say: only the inbound list for this, and the
    // boxes are put back as the person left them.
    const std::pair<bool, bool> boxes = DeployBoxes(editor->Window());
    editor->SetDeployChecks(true, false);
    editor->ExecuteCommand(Command::Deploy);
    editor->SetDeployChecks(boxes.first, boxes.second);
}

void RunWizardPages(OvexApp& app)
{
    // The loop bounds keep page within 1..kWizardPages; page 1 has no Back button.
    int page = 1;
    while (page >= 1 && page <= kWizardPages) {
        WizardPage dialog(app, page, app.MainWidget());
        // The tutorial is launched before the page opens when the state calls for it, e.g. page 2
        // while no device exists.
        if (WizardStartsTutorial(page, dialog.CurrentState()))
            dialog.StartTutorial();
        // Cancel, closing the window, or Finish on the last page all fall through to return.
        const int result = app.RunDialog(dialog, DialogKind::Wizard);
        if (result == WizardPage::kBack)
            --page;
        else if (result == QDialog::Accepted && page < kWizardPages)
            ++page;
        else
            return;
    }
}

// Runs the whole wizard from page 1.
void RunQuickStartWizard(OvexApp& app)
{
    RunWizardPages(app);
}
