// The Quick Start wizard: page texts by state, Back/Next/Finish/Cancel, the action buttons reaching
// the device tree and the editor, tutorials started only when present.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "devicedialog.h"
#include "editorhost.h"
#include "devices/ovexrouter.h"
#include "extensions.h"
#include "guifixture.h"
#include "wizard/devicechoicedialog.h"
#include "wizard/wizardpage.h"

namespace {

// Records the editor commands the wizard sends; Save cleans the inbound list.
class RecordingEditor : public EditorHost {
public:
    // A tool window parented to the app's main widget stands in for the editor window, so Qt's
    // object tree owns it; the wizard test hides it and checks that the Add Entries action shows
    // it again.
    explicit RecordingEditor(OvexApp& app) : mWindow(new QWidget(app.MainWidget(), Qt::Tool))
    {
        // The Deploy boxes as the editor names them; the outbound one starts checked.
        mInboundBox = new QCheckBox(mWindow);
        mInboundBox->setObjectName(QStringLiteral("inboundDeployCheck"));
        mOutboundBox = new QCheckBox(mWindow);
        mOutboundBox->setObjectName(QStringLiteral("outboundDeployCheck"));
        // Inbound starts unchecked and outbound checked, so the deploy test can see the boxes end
        // at {false, true} again after the wizard's inbound-only deploy.
        mOutboundBox->setChecked(true);
    }
    QWidget* Window() override { return mWindow; }
    bool QuerySaveForExit() override { return true; }
    void CloseListsForExit() override {}
    void OpenAtStartUp(const QString&) override {}
    // Every command is recorded in order so a test can compare the exact sequence; Deploy
    // snapshots both boxes at that moment, which is how the test sees what the wizard set just
    // before deploying.
    void ExecuteCommand(Command command) override
    {
        mCommands.push_back(command);
        if (command == Command::Deploy)
            mDeployedWith = {mInboundBox->isChecked(), mOutboundBox->isChecked()};
        // Only InboundAppendItem grows the count, so EntryCount(Inbound) goes from 0 to 1 after
        // page 3's action, which flips page 3 to its "You have entries" text.
        if (command == Command::InboundAppendItem)
            ++mEntries;
        // InboundSave clears the dirty flag, so after page 5's action that page shows its "no
        // unsaved changes" text and hides its action button.
        if (command == Command::InboundSave)
            mDirty = false;
    }
    // The outbound pane always reports zero entries and is never dirty; only the inbound pane is
    // modelled.
    int EntryCount(Pane pane) const override { return pane == Pane::Inbound ? mEntries : 0; }
    bool IsDirty(Pane pane) const override { return pane == Pane::Inbound && mDirty; }
    void SetDeployChecks(bool inbound, bool outbound) override
    {
        mInboundBox->setChecked(inbound);
        mOutboundBox->setChecked(outbound);
    }
    // Reads the boxes live, unlike mDeployedWith, which holds them as they were at the last
    // Deploy.
    std::pair<bool, bool> Checks() const { return {mInboundBox->isChecked(), mOutboundBox->isChecked()}; }
    void RestoreState() override {}
    void SaveState() override {}

    QWidget* mWindow;
    std::vector<Command> mCommands;
    int mEntries = 0;
    // Set directly by the test to stand for unsaved edits before page 5 is shown.
    bool mDirty = false;
    QCheckBox* mInboundBox;
    QCheckBox* mOutboundBox;
    // {inbound, outbound} as seen at the last Deploy command; stays {false, false} if none ran.
    std::pair<bool, bool> mDeployedWith{false, false};
};

// WizardText, WizardStartsTutorial and WizardShowsAction take a 1-based page number and a
// WizardState, and are called here without any dialog or app.
TEST(WizardTexts, PagesFollowTheState)
{
    // A default WizardState has no device, no entries and nothing unsaved; "full" sets all three
    // flags.
    const WizardState empty;
    WizardState full;
    full.mHasDevice = full.mHasEntries = full.mInboundDirty = true;
    EXPECT_TRUE(WizardText(1, empty).startsWith(QStringLiteral("Thank you for choosing Ovex!\r\n")));
    EXPECT_TRUE(WizardText(2, empty).startsWith(QStringLiteral("You currently do not have any devices set up.")));
    EXPECT_TRUE(WizardText(2, full).startsWith(QStringLiteral("You already have a device set up\r\n")));
    EXPECT_TRUE(WizardText(3, empty).startsWith(QStringLiteral("You do not have any access list entries")));
    EXPECT_TRUE(WizardText(3, full).startsWith(QStringLiteral("You have entries in your access list.")));
    // Page 4 shows the same text whatever the state.
    EXPECT_EQ(WizardText(4, empty), WizardText(4, full));
    EXPECT_TRUE(WizardText(5, full).startsWith(QStringLiteral("Your access list has unsaved changes.")));
    EXPECT_TRUE(WizardText(5, empty).startsWith(QStringLiteral("There are no unsaved changes")));
    // The tutorial starts by itself where the step is still to do; page 4 always.
    const bool startsEmpty[] = {false, true, true, true, false};
    const bool startsFull[] = {false, false, false, true, true};
    for (int page = 1; page <= kWizardPages; ++page) {
        EXPECT_EQ(WizardStartsTutorial(page, empty), startsEmpty[page - 1]) << page;
        EXPECT_EQ(WizardStartsTutorial(page, full), startsFull[page - 1]) << page;
    }
    // Page 5's save action is hidden when nothing is unsaved.
    EXPECT_FALSE(WizardShowsAction(5, empty));
    EXPECT_TRUE(WizardShowsAction(5, full));
}

class WizardTest : public GuiFixture {
protected:
    // Injects a RecordingEditor through the app's editor factory and keeps a raw pointer to it.
    // The app takes the unique_ptr, so mEditor is valid only while the app lives.
    void StartWithEditor()
    {
        Start([this](ScriptedInteraction&, OvexApp::Options& options) {
            options.mEditorFactory = [this](OvexApp& app) {
                auto made = std::make_unique<RecordingEditor>(app);
                mEditor = made.get();
                return made;
            };
        });
        // No device: the wizard opened by itself (and the empty queue cancelled it).
        WaitFor([this] { return !mUi->Records().empty(); }, 2000);
        // Clearing the records leaves only the dialogs of the test's own wizard run to check.
        mUi->Clear();
    }

    // A page handler: checks the page, runs `act` on it, returns `result`.
    ScriptedInteraction::DialogHandler OnPage(int page, std::function<void(WizardPage&)> act, int result)
    {
        // Records the page number and title of every page shown, in order, so a test can assert
        // the whole Back/Next path afterwards; a non-wizard dialog fails the test and is rejected.
        return [this, page, act, result](QDialog& dialog, DialogKind kind) {
            EXPECT_EQ(kind, DialogKind::Wizard);
            auto* p = dynamic_cast<WizardPage*>(&dialog);
            EXPECT_TRUE(p);
            if (!p)
                return int(QDialog::Rejected);
            mPages.push_back(p->Page());
            mTitles << p->windowTitle();
            if (act)
                act(*p);
            // The returned code drives navigation: Accepted moves to the next page (Finish on page
            // 5), WizardPage::kBack goes back, and Rejected cancels.
            return result;
        };
    }
    // Widgets are found by object name, so these tests depend on the names the page gives its
    // children; Button yields null for an absent button, which page 1's Back check relies on.
    static QString Text(WizardPage& p) { return p.findChild<QPlainTextEdit*>(QStringLiteral("wizardText"))->toPlainText(); }
    static QPushButton* Button(WizardPage& p, const char* name) { return p.findChild<QPushButton*>(QLatin1String(name)); }

    // Writes a shell script that touches a marker file and makes it owner-executable, so a started
    // tutorial shows up as the marker appearing.
    void WriteTutorial(const char* name, const char* marker)
    {
        WriteFile(name, "#!/bin/sh\ntouch '" + Path(marker).toLocal8Bit() + "'\n");
        QFile::setPermissions(Path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Raw pointer into the app-owned editor; null until StartWithEditor runs.
    RecordingEditor* mEditor = nullptr;
    std::vector<int> mPages;
    QStringList mTitles;
};

TEST_F(WizardTest, StartsByItselfWithoutDevices)
{
    // With no device configured, the app opens the wizard on its own; the empty queue cancels it,
    // leaving one Wizard record.
    Start();
    ASSERT_TRUE(WaitFor([this] { return !mUi->Records().empty(); }, 2000));
    EXPECT_EQ(mUi->Records().front().mDialog, DialogKind::Wizard);
}

TEST_F(WizardTest, BackNextAndEachActionReachesTheProgram)
{
    // Walks 1, 2, back to 1, 2, 3, 4, 5, back to 4, 5, and uses each page's action once. Handlers
    // are queued in the exact order the wizard and its actions open dialogs.
    StartWithEditor();
    constexpr int kNext = QDialog::Accepted;
    mUi->QueueDialog(OnPage(1, [](WizardPage& p) {
        EXPECT_EQ(Button(p, "wizardBack"), nullptr);
        EXPECT_EQ(Button(p, "wizardNext")->text(), QStringLiteral("Next >"));
        EXPECT_TRUE(Text(p).contains(QStringLiteral("-- Saving the access list\n\nPress \"Next\" to get started...")));
    }, kNext));
    mUi->QueueDialog(OnPage(2, [](WizardPage& p) {
        EXPECT_TRUE(Text(p).startsWith(QStringLiteral("You currently do not have any devices set up.\n\nPress \"Add Device Now\"")));
        EXPECT_EQ(Button(p, "wizardTutorial")->text(), QStringLiteral("Play Tutorial"));
    }, WizardPage::kBack));
    mUi->QueueDialog(OnPage(1, {}, kNext));
    mUi->QueueDialog(OnPage(2, [](WizardPage& p) {
        // The click opens the DeviceDialog queued next; once it returns, the page re-renders for a
        // device being present and is enabled again.
        Button(p, "wizardAction")->click();
        EXPECT_TRUE(Text(p).startsWith(QStringLiteral("You already have a device set up")));
        EXPECT_TRUE(p.isEnabled());
    }, kNext));
    mUi->QueueDialog(Answer<DeviceDialog>([](DeviceDialog& d) {
        d.Description()->setText(QStringLiteral("r1"));
        d.SelectKind(kDeviceCiscoIosTelnet);
        d.Address()->setText(QStringLiteral("10.1.1.1"));
    }));
    mUi->QueueDialog(OnPage(3, [this](WizardPage& p) {
        EXPECT_TRUE(Text(p).startsWith(QStringLiteral("You do not have any access list entries")));
        // Hiding the editor first proves the action brings it up, rather than it already showing.
        mEditor->mWindow->hide();
        Button(p, "wizardAction")->click();
        EXPECT_TRUE(mEditor->mWindow->isVisible());
        EXPECT_TRUE(Text(p).startsWith(QStringLiteral("You have entries in your access list.")));
        // Marks the inbound list dirty so page 5 offers its save action.
        mEditor->mDirty = true;
    }, kNext));
    mUi->QueueDialog(OnPage(4, [this](WizardPage& p) {
        EXPECT_EQ(Button(p, "wizardAction")->text(), QStringLiteral("Deploy \"Inbound\" List Now"));
        EXPECT_EQ(Button(p, "wizardTutorial")->text(), QStringLiteral("Replay Tutorial"));
        EXPECT_TRUE(mApp->CheckedDevices().empty());
        // No device is checked: the wizard asks which, checks only those, and deploys the
        // inbound list alone without leaving the editor's boxes changed.
        Button(p, "wizardAction")->click();
        // Exactly the one device picked in the choice dialog is now checked.
        EXPECT_EQ(mApp->CheckedDevices().size(), 1u);
        EXPECT_EQ(mEditor->mDeployedWith, (std::pair<bool, bool>{true, false}));
        EXPECT_EQ(mEditor->Checks(), (std::pair<bool, bool>{false, true}));
    }, kNext));
    // Answers the device-choice prompt opened by page 4's action, which lists each device as
    // "description : address".
    mUi->QueueDialog(Answer<DeviceChoiceDialog>([](DeviceChoiceDialog& d) {
        ASSERT_EQ(d.List()->count(), 1);
        EXPECT_EQ(d.List()->item(0)->text(), QStringLiteral("r1 : 10.1.1.1"));
        d.List()->item(0)->setCheckState(Qt::Checked);
    }));
    mUi->QueueDialog(OnPage(5, [this](WizardPage& p) {
        EXPECT_EQ(Button(p, "wizardNext")->text(), QStringLiteral("Finish"));
        EXPECT_TRUE(Text(p).startsWith(QStringLiteral("Your access list has unsaved changes.")));
        EXPECT_FALSE(Button(p, "wizardAction")->isHidden());
        Button(p, "wizardAction")->click();
        EXPECT_TRUE(Text(p).startsWith(QStringLiteral("There are no unsaved changes")));
        EXPECT_TRUE(Button(p, "wizardAction")->isHidden());
    }, WizardPage::kBack));
    mUi->QueueDialog(OnPage(4, {}, kNext));
    mUi->QueueDialog(OnPage(5, {}, kNext));  // Finish ends it
    RunQuickStartWizard(*mApp);

    // Titles are stored per visit, so entry 4 is page 3's title and entries 5 and 6 belong to
    // pages 4 and 5.
    EXPECT_EQ(mPages, (std::vector<int>{1, 2, 1, 2, 3, 4, 5, 4, 5}));
    EXPECT_EQ(mTitles.value(0), QStringLiteral("Welcome to the Quick Start Wizard"));
    EXPECT_EQ(mTitles.value(1), QStringLiteral("Quick Start Wizard - Adding A Device"));
    EXPECT_EQ(mTitles.value(4), QStringLiteral("Quick Start Wizard - Add Entries to an Access List"));
    EXPECT_EQ(mTitles.value(5), QStringLiteral("Quick Start Wizard - Deploy an Access List"));
    EXPECT_EQ(mTitles.value(6), QStringLiteral("Quick Start Wizard - Save the Access List"));
    // Every queued handler was consumed, so no expected dialog was skipped.
    EXPECT_TRUE(mUi->AllQueuesEmpty());
    EXPECT_TRUE(mApp->HasDevice());
    // Exactly one append, one deploy and one save reached the editor, in that order.
    EXPECT_EQ(mEditor->mCommands,
              (std::vector<Command>{Command::InboundAppendItem, Command::Deploy, Command::InboundSave}));
}

TEST_F(WizardTest, TutorialsStartOnlyWhenPresent)
{
    StartWithEditor();
    // Page 2's tutorial is absent: its button and its opening do nothing; page 4's is present.
    WriteTutorial("deploying a list.exe", "deploy-tutorial");
    mUi->QueueDialog(OnPage(1, {}, QDialog::Accepted));
    mUi->QueueDialog(OnPage(2, [](WizardPage& p) {
        // StartTutorial reports false for the missing file, and the button click must not raise a
        // message, which is checked at the end.
        EXPECT_FALSE(p.StartTutorial());
        Button(p, "wizardTutorial")->click();
    }, QDialog::Accepted));
    mUi->QueueDialog(OnPage(3, {}, QDialog::Accepted));
    // In the empty state page 4 opens its tutorial by itself; Rejected then stops the wizard
    // before page 5.
    mUi->QueueDialog(OnPage(4, {}, QDialog::Rejected));  // Cancel ends the wizard
    RunQuickStartWizard(*mApp);
    EXPECT_EQ(mPages, (std::vector<int>{1, 2, 3, 4}));
    // The script may finish after the wizard returns, so the marker is polled.
    EXPECT_TRUE(WaitFor([this] { return QFile::exists(Path("deploy-tutorial")); }));
    EXPECT_TRUE(mUi->Messages().empty());
}

}  // namespace
