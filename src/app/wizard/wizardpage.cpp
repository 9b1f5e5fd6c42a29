#include "wizard/wizardpage.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "devices/programpath.h"
#include "editorhost.h"
#include "extensions.h"
#include "mainwindow.h"
#include "ovexapp.h"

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
    if (page > 1) {
        auto* tutorial = new QPushButton(WizardTutorialLabel(page), this);
        tutorial->setObjectName(QStringLiteral("wizardTutorial"));
        tutorial->setAutoDefault(false);
        connect(tutorial, &QPushButton::clicked, this, [this] { StartTutorial(); });
        row->addWidget(tutorial);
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
        connect(back, &QPushButton::clicked, this, [this] { done(kBack); });
        buttons->addWidget(back);
    }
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
    Refresh();
}

WizardState WizardPage::CurrentState() const
{
    WizardState state;
    state.mHasDevice = mApp.HasDevice();
    if (EditorHost* editor = mApp.Editor()) {
        state.mHasEntries = editor->EntryCount(Pane::Inbound) > 0 || editor->EntryCount(Pane::Outbound) > 0;
        state.mInboundDirty = editor->IsDirty(Pane::Inbound);
    }
    return state;
}

void WizardPage::Refresh()
{
    const WizardState state = CurrentState();
    mText->setPlainText(WizardText(mPage, state).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    if (mAction)
        mAction->setVisible(WizardShowsAction(mPage, state));
}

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
    if (!editor || !editor->Window())
        return;
    editor->Window()->show();
    editor->Window()->raise();
    if (MainWindow* main = mApp.Main())
        main->SetWindowChecked(Command::ToggleEditorWindow, true);
}

void WizardPage::RunAction()
{
    // The page waits while the command runs its own checks and prompts.
    setEnabled(false);
    EditorHost* editor = mApp.Editor();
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
        if (mApp.CheckedDevices().empty())
            mApp.SetAllChecks(true);
        if (editor) {
            editor->SetDeployChecks(true, false);
            editor->ExecuteCommand(Command::Deploy);
        }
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
    setEnabled(true);
    raise();
    activateWindow();
    Refresh();
}

void RunWizardPages(OvexApp& app)
{
    int page = 1;
    while (page >= 1 && page <= kWizardPages) {
        WizardPage dialog(app, page, app.MainWidget());
        if (WizardStartsTutorial(page, dialog.CurrentState()))
            dialog.StartTutorial();
        const int result = app.RunDialog(dialog, DialogKind::Wizard);
        if (result == WizardPage::kBack)
            --page;
        else if (result == QDialog::Accepted && page < kWizardPages)
            ++page;
        else
            return;
    }
}

void RunQuickStartWizard(OvexApp& app)
{
    RunWizardPages(app);
}
