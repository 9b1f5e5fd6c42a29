// The Quick Start wizard as a person meets it: "Deploy "Inbound" List Now" deploys to the checked
// devices or asks which, and changes no check it did not ask about; the tutorial button and the
// texts that name it appear only when a tutorial is installed.
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "devices/routerfile.h"
#include "editorhost.h"
#include "shownfixture.h"
#include "wizard/wizardtexts.h"

namespace {

// An editor whose Deploy records the devices and boxes it would deploy with.
class DeployRecorder : public EditorHost {
public:
    // The window is a tool window owned by the app's main widget. The two boxes carry the object
    // names the wizard looks up, and outbound starts checked so the tests can see whether it is
    // restored.
    explicit DeployRecorder(OvexApp& app) : mApp(app), mWindow(new QWidget(app.MainWidget(), Qt::Tool))
    {
        mInbound = new QCheckBox(mWindow);
        mInbound->setObjectName(QStringLiteral("inboundDeployCheck"));
        mOutbound = new QCheckBox(mWindow);
        mOutbound->setObjectName(QStringLiteral("outboundDeployCheck"));
        mOutbound->setChecked(true);
    }
    QWidget* Window() override { return mWindow; }
    bool QuerySaveForExit() override { return true; }
    void CloseListsForExit() override {}
    void OpenAtStartUp(const QString&) override {}
    // Only Deploy is recorded. The boxes and the app's checked devices are captured as they are at
    // that moment, and later changes do not alter the record.
    void ExecuteCommand(Command command) override
    {
        if (command != Command::Deploy)
            return;
        ++mDeploys;
        mBoxes = {mInbound->isChecked(), mOutbound->isChecked()};
        mDevices.clear();
        for (const OvexRouter* device : mApp.CheckedDevices())
            mDevices << QString::fromStdString(device->Description());
    }
    // These fixed answers make the wizard see one entry in every pane and nothing unsaved.
    int EntryCount(Pane) const override { return 1; }
    bool IsDirty(Pane) const override { return false; }
    // The wizard sets the boxes through this call before deploying, so mBoxes shows what it asked
    // for.
    void SetDeployChecks(bool inbound, bool outbound) override
    {
        mInbound->setChecked(inbound);
        mOutbound->setChecked(outbound);
    }
    void RestoreState() override {}
    void SaveState() override {}

    // The fields are public so the tests can read the record directly.
    OvexApp& mApp;
    QWidget* mWindow;
    QCheckBox* mInbound;
    QCheckBox* mOutbound;
    int mDeploys = 0;
    std::pair<bool, bool> mBoxes{false, false};
    QStringList mDevices;
};

// Fixture that starts the app with three top-level devices and swaps in DeployRecorder as the
// editor.
class ShownWizardTest : public ShownFixture {
protected:
    void StartWithDevices()
    {
        OvexRouter root;
        for (const char* name : {"r1", "r2", "r3"}) {
            OvexRouter* d = root.AddNewChild();
            d->SetJunction(false);
            d->SetDescription(name);
            d->SetAddress("10.0.0.1");
        }
        WriteFile("router.ini", QByteArray::fromStdString(RouterFileText(root)));
        // The factory hands ownership to the app and keeps only a raw pointer in mEditor for the
        // tests.
        Start([this](ScriptedInteraction&, OvexApp::Options& options) {
            options.mEditorFactory = [this](OvexApp& app) {
                auto made = std::make_unique<DeployRecorder>(app);
                mEditor = made.get();
                return made;
            };
        });
    }

    // Only top-level rows are read, in order r1, r2, r3.
    std::vector<bool> Checks()
    {
        std::vector<bool> out;
        for (OvexRouter* r = mApp->Root().FirstChild(); r; r = r->NextSibling())
            out.push_back(Tree().IsChecked(r));
        return out;
    }

    // Opens the wizard from the Help menu and goes to page 4, where `onPage4` acts; then Cancel.
    void OnPage4(const std::function<void(QWidget&)>& onPage4)
    {
        // One handler per page is queued in order, and the queue is filled before the wizard is
        // triggered. Page 4 runs the caller's checks and then cancels.
        for (int page = 1; page <= 3; ++page)
            Modal().Then(QStringLiteral("page %1").arg(page), [](QWidget& w) { Click(w, "wizardNext"); });
        Modal().Then(QStringLiteral("page 4"), [onPage4](QWidget& w) {
            onPage4(w);
            Click(w, "wizardCancel");
        });
        Main().Action(Command::QuickStartWizard)->trigger();
        EXPECT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    }

    DeployRecorder* mEditor = nullptr;
};

TEST_F(ShownWizardTest, DeployAsksWhichDevicesWhenNoneIsCheckedAndLeavesTheRestAlone)
{
    StartWithDevices();
    OnPage4([this](QWidget& page) {
        // Cancel in the question deploys nothing and checks nothing.
        Modal().Then(QStringLiteral("Deploy To Devices, Cancel"), [](QWidget& w) {
            auto* list = Child<QListWidget>(w, "deviceChoices");
            EXPECT_EQ(list->count(), 3);
            // OK stays unusable until at least one device is ticked.
            EXPECT_FALSE(Usable(Child<QPushButton>(w, "deviceChoicesOk")));
            Click(w, "deviceChoicesCancel");
        });
        Click(page, "wizardAction");
        EXPECT_EQ(mEditor->mDeploys, 0);
        EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false}));

        Modal().Then(QStringLiteral("Deploy To Devices"), [](QWidget& w) {
            auto* list = Child<QListWidget>(w, "deviceChoices");
            // Item 1 is r2. Ticking it makes r2 the only target.
            list->item(1)->setCheckState(Qt::Checked);
            Click(w, "deviceChoicesOk");
        });
        Click(page, "wizardAction");
        // The wizard page is still usable after the deploy returns.
        EXPECT_TRUE(Usable(&page));
    });
    EXPECT_EQ(mEditor->mDeploys, 1);
    EXPECT_EQ(mEditor->mDevices, QStringList{QStringLiteral("r2")});
    // At deploy time the inbound box was on and outbound off. Afterwards both are back to their
    // earlier states.
    EXPECT_EQ(mEditor->mBoxes, (std::pair<bool, bool>{true, false}));
    // Only the device the person ticked is checked; the editor's boxes are as they were.
    EXPECT_EQ(Checks(), (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(mEditor->mInbound->isChecked());
    EXPECT_TRUE(mEditor->mOutbound->isChecked());
}

TEST_F(ShownWizardTest, DeployGoesToTheCheckedDevicesWithoutAsking)
{
    StartWithDevices();
    // Checking r3 beforehand means the action deploys straight to it and no question is queued.
    Tree().SetChecked(mApp->Root().ChildAt(2), true);
    OnPage4([](QWidget& page) { Click(page, "wizardAction"); });
    EXPECT_EQ(mEditor->mDevices, QStringList{QStringLiteral("r3")});
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true}));
}

TEST_F(ShownWizardTest, TheTutorialButtonAndItsTextNeedAnInstalledTutorial)
{
    StartWithDevices();
    OnPage4([](QWidget& page) {
        EXPECT_TRUE(Child<QPushButton>(page, "wizardTutorial")->isHidden());
        const QString text = Child<QPlainTextEdit>(page, "wizardText")->toPlainText();
        EXPECT_FALSE(text.contains(QStringLiteral("Tutorial"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Press \"Deploy \"Inbound\" List Now\""))) << text.toStdString();
    });
    // An executable file with this name in the fixture's directory is what the second pass relies
    // on to show the tutorial button.
    WriteFile("deploying a list.exe", "#!/bin/sh\n");
    QFile::setPermissions(Path("deploying a list.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    OnPage4([](QWidget& page) {
        auto* button = Child<QPushButton>(page, "wizardTutorial");
        EXPECT_TRUE(Usable(button));
        const QString text = Child<QPlainTextEdit>(page, "wizardText")->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("Press \"%1\"").arg(button->text()))) << text.toStdString();
    });
}

TEST(WizardTexts, SayPressAndNameTheButtonsAsLabelled)
{
    for (bool tutorial : {false, true}) {
        for (int page = 1; page <= kWizardPages; ++page) {
            WizardState state;
            state.mTutorial = tutorial;
            for (int variant = 0; variant < 2; ++variant) {
                // Variant 1 sets all three flags together, and variant 0 clears them.
                state.mHasDevice = state.mHasEntries = state.mInboundDirty = variant == 1;
                const QString text = WizardText(page, state);
                EXPECT_FALSE(text.contains(QStringLiteral("Pless"))) << page;
                // The tutorial is offered only when one is installed, never on page 1, on page 2
                // only with a device, and on page 3 only with entries. For example, with a
                // tutorial installed, page 3 in variant 0 has no entries, so no tutorial is
                // offered.
                const bool offersTutorial = tutorial && page > 1 && !(page == 2 && !state.mHasDevice) &&
                                            !(page == 3 && !state.mHasEntries);
                EXPECT_EQ(text.contains(QStringLiteral("Tutorial")), offersTutorial)
                    << page << " " << variant << " " << text.toStdString();
                if (tutorial && text.contains(QStringLiteral("Tutorial")))
                    EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(WizardTutorialLabel(page)))) << page;
                if (page == 4)
                    EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(WizardActionLabel(4))));
                // This fails when the text's first paragraph break is followed by "or press", that
                // is, when the second paragraph opens with that phrase.
                EXPECT_FALSE(text.contains(QStringLiteral("\r\n\r\nor press"))
                             && text.indexOf(QStringLiteral("\r\n\r\n")) == text.indexOf(QStringLiteral("\r\n\r\nor press")))
                    << text.toStdString();
            }
        }
    }
}

}  // namespace
