// Start-up, the device file, exit and the single instance.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>

#include "devices/routerfile.h"
#include "editorhost.h"
#include "guifixture.h"

namespace {

// One junction with two devices under it (IOS with its own login, a PIX on the operator's).
QByteArray TwoDevicesFile()
{
    OvexRouter root;
    OvexRouter* site = root.AddNewChild();
    site->SetDescription("Site A");
    OvexRouter* ios = site->AddNewChild();
    ios->SetJunction(false);
    ios->SetDescription("core");
    ios->SetAddress("10.0.0.1");
    ios->SetInterfaces("Ethernet0");
    ios->SetLogin("admin");
    ios->SetPassword("secret");
    OvexRouter* pix = site->AddNewChild();
    pix->SetJunction(false);
    pix->SetKind(kDevicePixSsh);
    pix->SetDescription("edge");
    pix->SetAddress("10.0.0.2");
    pix->SetOverrideLogin(false);
    return QByteArray::fromStdString(RouterFileText(root));
}

using StartUp = GuiFixture;

TEST_F(StartUp, WithoutDeviceFileTheTreeIsEmptyAndNothingIsAsked)
{
    Start();
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    EXPECT_TRUE(mUi->Records().empty());
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Ovex by Quillon - www.quillon.example"));
    EXPECT_EQ(Log().windowTitle(), QStringLiteral("Ovex - No device selected"));
    EXPECT_EQ(Main().StatusText()->text(), QStringLiteral("Ready..."));
    EXPECT_TRUE(Log().isVisible());  // both secondary windows default to shown
    EXPECT_TRUE(mApp->Editor()->Window()->isVisible());
    EXPECT_FALSE(mApp->HasDevice());
}

TEST_F(StartUp, DeviceFileFillsTheTree)
{
    WriteFile("router.ini", TwoDevicesFile());
    Start();
    ASSERT_EQ(Tree().topLevelItemCount(), 1);
    QTreeWidgetItem* site = Tree().topLevelItem(0);
    EXPECT_EQ(site->text(0), QStringLiteral("Site A"));
    ASSERT_EQ(site->childCount(), 2);
    EXPECT_EQ(site->child(0)->text(0), QStringLiteral("core : 10.0.0.1"));
    EXPECT_TRUE(site->isExpanded());
    // Devices have a box, junctions none.
    EXPECT_TRUE(site->child(1)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(site->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(Tree().DeviceCount(), 2);

    // Selecting a device titles the log window with it; a junction empties it.
    Tree().setCurrentItem(site->child(0));
    EXPECT_EQ(Log().windowTitle(), QStringLiteral("Ovex - core : 10.0.0.1 (Ethernet0)"));
    Tree().setCurrentItem(site);
    EXPECT_EQ(Log().windowTitle(), QStringLiteral("Ovex - No device selected"));
}

TEST_F(StartUp, BrokenDeviceFileIsShownAndNotSavedOverUnasked)
{
    QByteArray text = TwoDevicesFile();
    text.chop(4);  // ends early
    WriteFile("router.ini", text);
    Start();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Error|Error #43: The file is corrupt or is the wrong format\r\nError Loading Router File"));
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    EXPECT_EQ(mApp->Root().ChildCount(), 0u);

    // A change asks before the broken file is replaced; No keeps it as it was.
    mUi->QueueMessage(MessageResult::No);
    EXPECT_FALSE(mApp->SaveDevices());
    EXPECT_EQ(ReadFile("router.ini"), text);
    EXPECT_EQ(mUi->Last()->mCaption, QStringLiteral("Error Loading Router File"));
    // Yes saves, and the broken file becomes the first backup.
    mUi->QueueMessage(MessageResult::Yes);
    EXPECT_TRUE(mApp->SaveDevices());
    EXPECT_EQ(ReadFile("router.ini.1"), text);
    EXPECT_EQ(ReadFile("router.ini"), QByteArray("\n1\n0\n"));
}

TEST_F(StartUp, AutoPromptLoginAsksAtStartAndRemembersTheAnswer)
{
    {
        WReg reg;
        reg.WriteBool(QStringLiteral("Auto_Prompt_Login"), true);
    }
    Start([](ScriptedInteraction& ui, OvexApp::Options&) {
        ui.QueueDialog([](QDialog& dialog, DialogKind kind) {
            EXPECT_EQ(kind, DialogKind::OperatorLogin);
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Provide Operator Authentication"));
            return 2;  // Login Not Required
        });
    });
    EXPECT_EQ(mUi->Records().size(), 1u);
    EXPECT_FALSE(mApp->LoggedIn());
    EXPECT_FALSE(mApp->ReadBool(QStringLiteral("Auto_Prompt_Login"), true));
}

TEST_F(StartUp, LogInAndOutNotifyAndRelabelTheMenu)
{
    Start();
    QAction* login = Main().Action(Command::LogInOut);
    // OK with empty fields logs in an operator with an empty name.
    mUi->QueueDialog([](QDialog&, DialogKind) { return int(QDialog::Accepted); });
    login->trigger();
    EXPECT_TRUE(mApp->LoggedIn());
    EXPECT_EQ(login->text(), QStringLiteral("&Log Out..."));
    EXPECT_TRUE(Main().StatusText()->text().endsWith(QStringLiteral(": Operator  Logged In")));
    EXPECT_TRUE(Main().StatusText()->text().startsWith(QStringLiteral("Notification at: ")));
    // Log Out never shows the dialog.
    login->trigger();
    EXPECT_FALSE(mApp->LoggedIn());
    EXPECT_EQ(login->text(), QStringLiteral("&Log In..."));
    EXPECT_EQ(mUi->Records().size(), 1u);
    EXPECT_TRUE(Main().StatusText()->text().endsWith(QStringLiteral(": Operator Logged Out")));
    EXPECT_TRUE(mApp->ReadBool(QStringLiteral("Auto_Prompt_Login"), false));
}

TEST_F(StartUp, WindowStateSurvivesARestart)
{
    Start();
    Log().hide();
    Main().move(40, 50);
    ASSERT_TRUE(mApp->RequestExit());
    Stop();
    Start();
    EXPECT_FALSE(Log().isVisible());
    EXPECT_FALSE(Main().Action(Command::ToggleLogWindow)->isChecked());
    EXPECT_TRUE(mApp->Editor()->Window()->isVisible());
    EXPECT_EQ(mApp->ReadInt(QStringLiteral("Main_Dialog_Pos_x"), -1), Main().pos().x());
}

TEST_F(StartUp, SecondInstanceFindsTheFirst)
{
    EXPECT_FALSE(OvexApp::RaiseOtherInstance());
    Start();
    ASSERT_TRUE(mApp->ListenForOtherInstances());
    Main().showMinimized();
    // The probe is answered by the first copy's server, which brings its window back.
    EXPECT_TRUE(OvexApp::RaiseOtherInstance());
    EXPECT_TRUE(WaitFor([&] { return !Main().isMinimized(); }));
}

#ifdef OVEX_OVEX_PATH
TEST_F(StartUp, SecondCopyOfTheProgramEndsWithOneAndRaisesTheFirst)
{
    Start();
    // Without devices the Quick Start wizard opens after start-up (the empty queue cancels it).
    WaitFor([this] { return !mUi->Records().empty(); }, 2000);
    mUi->Clear();
    ASSERT_TRUE(mApp->ListenForOtherInstances());
    Main().showMinimized();
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(OVEX_OVEX_PATH), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(WaitFor([&] { return !Main().isMinimized(); }));
    EXPECT_TRUE(mUi->Records().empty());
}
#endif

TEST_F(StartUp, StaleInstanceSocketIsReplaced)
{
    // A socket file left by a crashed copy does not stop the next one.
    QFile stale(QDir::tempPath() + QLatin1Char('/') + OvexApp::InstanceName());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    Start();
    EXPECT_FALSE(OvexApp::RaiseOtherInstance());
    EXPECT_TRUE(mApp->ListenForOtherInstances());
    EXPECT_TRUE(OvexApp::RaiseOtherInstance());
}

}  // namespace
