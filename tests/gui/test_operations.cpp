// Device operations seen from the window: the busy guard, exit, the poll, rollback, the
// deployment log.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <atomic>

#include "devices/routerfile.h"
#include "editorhost.h"
#include "guifixture.h"
#include "rollbackdialog.h"
#include "textviewer.h"

namespace {

// Builds a two-item tree for the window and can keep the application busy with an operation that
// spins until the test releases it.
class OperationsTest : public GuiFixture {
protected:
    // A device "r1" at 10.9.9.9 and a junction "J".
    void StartWithDevice()
    {
        // Top-level item 0 is the device, item 1 the junction; only the device has an address.
        OvexRouter root;
        OvexRouter* device = root.AddNewChild();
        device->SetJunction(false);
        device->SetDescription("r1");
        device->SetAddress("10.9.9.9");
        root.AddNewChild()->SetDescription("J");
        WriteFile("router.ini", QByteArray::fromStdString(RouterFileText(root)));
        Start();
    }

    // Queues an operation that runs until Release.
    void StartBlockingOperation()
    {
        // Cleared here because mRelease starts true and TearDown sets it true again.
        mRelease = false;
        // QueueOperation returns while the lambda still spins, so the operation runs off the test
        // thread; it checks the atomic flag every 2 ms.
        ASSERT_TRUE(mApp->QueueOperation(*mApp->Root().FirstChild(), [this](OvexRouter&) {
            while (!mRelease)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }));
        ASSERT_TRUE(mApp->IsBusy());
    }

    void ReleaseAndFinish()
    {
        // After release, the window is polled so it handles the end of the operation, until no
        // work remains.
        mRelease = true;
        EXPECT_TRUE(WaitFor([&] {
            Main().Poll();
            return !mApp->HasWork();
        }));
    }

    void TearDown() override
    {
        // A test that failed while busy would otherwise leave the operation spinning while the
        // fixture tears the application down.
        mRelease = true;
        GuiFixture::TearDown();
    }

    // True by default so that no operation blocks unless StartBlockingOperation cleared it.
    std::atomic<bool> mRelease{true};
};

TEST_F(OperationsTest, GuardedCommandsAreRefusedWhileBusyAndTheBatchEndsOnce)
{
    StartWithDevice();
    Tree().setCurrentItem(Tree().topLevelItem(0));
    StartBlockingOperation();
    // Each command that changes devices, login or exit must be refused while an operation runs.
    for (Command command : {Command::Exit, Command::InsertDevice, Command::InsertChildDevice, Command::EditDevice,
                            Command::EditDeviceKey, Command::DeleteDevice, Command::DeleteDeviceKey,
                            Command::LogInOut, Command::QuickStartWizard}) {
        // Clearing before each command lets the check count exactly the one box that command
        // produced.
        mUi->Clear();
        Main().Execute(command);
        ASSERT_EQ(Boxes().size(), 1u) << static_cast<int>(command);
        EXPECT_EQ(Boxes()[0], QStringLiteral("Option Temporarily Unavailable|Option not available while interacting with a device"));
        EXPECT_EQ(mUi->Last()->mIcon, MessageIcon::Warning);
    }
    // Closing the main window is refused with its own warning; nothing closes.
    mUi->Clear();
    // close() returns false when the close is refused; the refusal has its own text, unlike the
    // commands above.
    EXPECT_FALSE(Main().close());
    EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("Warning|Ovex cannot exit while interacting with a device")}));
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(Tree().topLevelItemCount(), 2);

    mUi->Clear();
    ReleaseAndFinish();
    // The end of the batch shows one Finished box.
    EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("Finished|All Operations Complete")}));
    // A further Poll must not show it again.
    Main().Poll();
    EXPECT_EQ(Boxes().size(), 1u);
}

// An editor whose lists refuse to close (the operator cancelled the save question).
class RefusingEditor : public EditorHost {
public:
    // The tool window has the main widget as parent, so Qt deletes it with that widget.
    explicit RefusingEditor(OvexApp& app) : mWindow(new QWidget(app.MainWidget(), Qt::Tool)) {}
    QWidget* Window() override { return mWindow; }
    // Counts the question and always refuses, as when the operator cancels the save question.
    bool QuerySaveForExit() override
    {
        ++mAsked;
        return false;
    }
    // Counted so the test can show that a refused question closes nothing.
    void CloseListsForExit() override { ++mClosed; }
    void OpenAtStartUp(const QString& path) override { mOpened = path; }
    void ExecuteCommand(Command command) override { mCommands.push_back(command); }
    int EntryCount(Pane) const override { return 0; }
    // Always dirty, so an exit always has unsaved lists to ask about.
    bool IsDirty(Pane) const override { return true; }
    void SetDeployChecks(bool, bool) override {}
    void RestoreState() override {}
    void SaveState() override {}

    QWidget* mWindow;
    int mAsked = 0;
    int mClosed = 0;
    QString mOpened;
    std::vector<Command> mCommands;
};

TEST_F(OperationsTest, ExitCancelledInTheEditorKeepsEverything)
{
    StartWithDevice();
    // The application is restarted with a factory so that it builds this editor, and with a path
    // given at start-up, which must reach OpenAtStartUp.
    Stop();
    RefusingEditor* editor = nullptr;
    Start(
        [&editor](ScriptedInteraction&, OvexApp::Options& options) {
            // The raw pointer is kept before ownership passes to the application, which holds the
            // editor for the rest of the test.
            options.mEditorFactory = [&editor](OvexApp& app) {
                auto made = std::make_unique<RefusingEditor>(app);
                editor = made.get();
                return made;
            };
        },
        QStringLiteral("/tmp/x.ACL"));
    EXPECT_EQ(editor->mOpened, QStringLiteral("/tmp/x.ACL"));

    // Exit asks the editor once; because it refuses, CloseListsForExit is not called and the tree
    // stays as it was.
    Main().Execute(Command::Exit);
    EXPECT_EQ(editor->mAsked, 1);
    EXPECT_EQ(editor->mClosed, 0);
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(Tree().topLevelItemCount(), 2);
    EXPECT_EQ(mApp->Root().ChildCount(), 2u);

    // List commands of the main window go to the editor, which is shown first.
    editor->mWindow->hide();
    Main().Execute(Command::ImportCiscoConfiguration);
    EXPECT_TRUE(editor->mWindow->isVisible());
    EXPECT_EQ(editor->mCommands, (std::vector<Command>{Command::ImportCiscoConfiguration}));
}

// With only the junction selected and nothing checked, Rollback shows one error box; a single
// record means no dialog was opened.
TEST_F(OperationsTest, RollbackNeedsADevice)
{
    StartWithDevice();
    Tree().setCurrentItem(Tree().topLevelItem(1));  // the junction
    Main().Execute(Command::RollBack);
    EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("ERROR|At least one device must be checked or selected")}));
    EXPECT_EQ(mUi->Records().size(), 1u);  // no dialog
}

TEST_F(OperationsTest, RollbackDialogChecksItsInputAndAsks)
{
    StartWithDevice();
    Tree().setCurrentItem(Tree().topLevelItem(0));
    // The answer runs while the dialog is open, so it can press Roll Back several times and check
    // after each press that the dialog is still open (result 0).
    mUi->QueueDialog(Answer<RollbackDialog>(
        [this](RollbackDialog& d) {
            // Nothing is checked: the selected device is used.
            EXPECT_FALSE(d.CheckedRadio()->isEnabled());
            EXPECT_TRUE(d.SelectedRadio()->isChecked());
            EXPECT_TRUE(d.ByCountRadio()->isChecked());
            EXPECT_EQ(d.CountField()->text(), QStringLiteral("1"));
            EXPECT_FALSE(d.DaysField()->isEnabled());
            // Zero is refused: an input error box, the field set back to 1, the dialog still open.
            d.CountField()->setText(QStringLiteral("0"));
            d.RollBackButton()->click();
            EXPECT_EQ(Boxes().back(), QStringLiteral("Input Error|Not a valid number\r\nPlease enter a valid number of configurations to roll back"));
            EXPECT_EQ(d.CountField()->text(), QStringLiteral("1"));
            EXPECT_EQ(d.result(), 0);
            // The queued No answers the confirmation, so nothing is rolled back and the dialog
            // stays; the Yes queued next lets the third press go through.
            mUi->QueueMessage(MessageResult::No);
            d.CountField()->setText(QStringLiteral("2"));
            d.RollBackButton()->click();
            EXPECT_EQ(Boxes().back(), QStringLiteral("Are you sure?|This action will rollback all ACL entries on the selected device."));
            EXPECT_EQ(d.result(), 0);
            mUi->QueueMessage(MessageResult::Yes);
            d.RollBackButton()->click();
        },
        QDialog::Accepted));
    Main().Execute(Command::RollBack);
    // No history: nothing is deployed, the device log says why.
    EXPECT_EQ(Boxes().back(), QStringLiteral("Rollback Error|The requested rollback was not available"));
    EXPECT_FALSE(mApp->HasWork());
    EXPECT_NE(mApp->Root().FirstChild()->LogText().find("Requested rollback is not available for this device"),
              std::string::npos);
}

TEST_F(OperationsTest, RollbackOfCheckedDevicesByTime)
{
    StartWithDevice();
    // Checking all devices is what enables the checked-devices choice; the Yes answers the
    // confirmation box, which comes first.
    Main().Execute(Command::CheckAllDevices);
    Tree().setCurrentItem(Tree().topLevelItem(1));
    mUi->QueueMessage(MessageResult::Yes);
    mUi->QueueDialog(Answer<RollbackDialog>([](RollbackDialog& d) {
        EXPECT_FALSE(d.SelectedRadio()->isEnabled());  // the junction is selected
        EXPECT_TRUE(d.CheckedRadio()->isChecked());
        d.ByTimeRadio()->setChecked(true);
        EXPECT_TRUE(d.HoursField()->isEnabled());
        EXPECT_FALSE(d.CountField()->isEnabled());
        // Three hours back, entered with the time choice that enables HoursField and disables
        // CountField.
        d.HoursField()->setText(QStringLiteral("3"));
        d.RollBackButton()->click();
    }));
    Main().Execute(Command::RollBack);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Are you sure?|This action will rollback all ACL entries at the checked devices."));
    EXPECT_EQ(Boxes().back(), QStringLiteral("Rollback Error|At least one requested rollback was not available\r\nPlease see the log window for more details"));
}

TEST_F(OperationsTest, ViewDeploymentLog)
{
    Start();
    Main().Execute(Command::ViewDeploymentLog);
    // Without deploy_log.txt there is nothing to show, so only an error box.
    EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("Error|There were no deployments listed!")}));
    WriteFile("deploy_log.txt", "Thu Mar 06 14:02:11 2008 - 10.0.0.1 - deployed: 3 in, no out, 812 ms\r\n");
    Main().Execute(Command::ViewDeploymentLog);
    TextViewer* viewer = Main().findChild<TextViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Ovex - Deployment log"));
    EXPECT_EQ(viewer->Suggested(), QStringLiteral("log_deploy.txt"));
    EXPECT_TRUE(viewer->Editor()->toPlainText().contains(QStringLiteral("812 ms")));
    viewer->close();
}

TEST_F(OperationsTest, MenusFollowTheSelection)
{
    StartWithDevice();
    Tree().setCurrentItem(Tree().topLevelItem(1));
    // Menus are updated explicitly after each change of selection before the actions are read.
    Main().UpdateMenus();
    EXPECT_FALSE(Main().Action(Command::DisplayConfiguration)->isEnabled());
    EXPECT_TRUE(Main().Action(Command::EditDevice)->isEnabled());
    EXPECT_FALSE(Main().Action(Command::ExportCiscoConfiguration)->isEnabled());  // both lists empty
    Tree().setCurrentItem(Tree().topLevelItem(0));
    Main().UpdateMenus();
    EXPECT_TRUE(Main().Action(Command::SaveCounters)->isEnabled());
    // With nothing selected, deleting is disabled.
    Tree().clearSelection();
    Main().UpdateMenus();
    EXPECT_FALSE(Main().Action(Command::DeleteDevice)->isEnabled());
}

TEST_F(OperationsTest, PreferencesUseTheStartUpDefaults)
{
    Start();
    mUi->QueueDialog([](QDialog& dialog, DialogKind kind) {
        EXPECT_EQ(kind, DialogKind::Preferences);
        auto* large = dialog.findChild<QCheckBox*>(QStringLiteral("largeIcons"));
        auto* empty = dialog.findChild<QCheckBox*>(QStringLiteral("allowEmptyLists"));
        EXPECT_FALSE(large->isChecked());  // nothing stored: small, as at start-up
        EXPECT_FALSE(empty->isChecked());
        large->setChecked(true);
        empty->setChecked(true);
        // Accepting applies both check boxes.
        return int(QDialog::Accepted);
    });
    Main().Execute(Command::Preferences);
    EXPECT_TRUE(mApp->LargeIcons());
    // Large icons give the tree 32 by 32 icons.
    EXPECT_EQ(Tree().iconSize(), QSize(32, 32));
    // The default given is true, so reading false shows the stored value was really written when
    // empty lists were allowed.
    EXPECT_FALSE(mApp->ReadBool(QStringLiteral("Stop_Empty_List_Deployment"), true));
}

}  // namespace
