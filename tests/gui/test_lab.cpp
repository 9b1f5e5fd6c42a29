// A deployment started from the window against a simulated IOS router through the real bridge.
#include <fstream>

#include "common/entries.h"
#include "devices/lab.h"
#include "devices/routerfile.h"
#include "guifixture.h"
#include "interfacedialog.h"
#include "logindialog.h"
#include "model/acllist.h"

#include <QComboBox>
#include <QLineEdit>

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)

namespace {

using namespace std::chrono_literals;
using testing_entries::Make;

// Each test gets a real terminal bridge process and a simulated IOS device, both started here and
// stopped in TearDown, plus a router.ini whose only device points at the simulator.
class LabTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        const std::string home = mDir.path().toStdString();
        // The port is picked before launch; the bridge gets it on its command line and the
        // application finds it through OVEX_TERMBRIDGE_PORT below.
        mBridgePort = lab::FreePort();
        // OVEX_HOME points the bridge at the test's temporary directory, the same one that holds
        // the device state and router.ini.
        ASSERT_TRUE(mBridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(mBridgePort)},
                                  {{"OVEX_HOME", home}}));
        // A started process may not accept connections yet, so the test waits up to 10 s for the
        // port to listen before anything connects.
        ASSERT_TRUE(lab::WaitFor([&] { return lab::IsListening(mBridgePort); }, 10s));
        // ScopedEnv holders keep the variables set for the test; resetting them in TearDown
        // removes them again.
        mBridgeEnv = std::make_unique<ScopedEnv>("OVEX_TERMBRIDGE", QByteArray(OVEX_TERMBRIDGE_PATH));
        mPortEnv = std::make_unique<ScopedEnv>("OVEX_TERMBRIDGE_PORT", QByteArray::number(mBridgePort));

        // The device starts with one interface, FastEthernet0/0, the name the interface dialog
        // must later offer in place of Serial9.
        std::ofstream(home + "/r1.state") << "hostname R1\n!\ninterface FastEthernet0/0\n"
                                             " ip address 192.168.1.1 255.255.255.0\n!\nend\n";
        const std::string ports = home + "/r1.ports";
        // Telnet port 0 lets the simulator choose; it writes the ports it chose to the ports file,
        // which WaitForDevicePort reads by its "telnet" key.
        ASSERT_TRUE(mDevice.Start(OVEX_DEVICESIM_PATH,
                                  {"--kind", "ios", "--telnet-port", "0", "--state", home + "/r1.state", "--user",
                                   "netops", "--password", "pw1", "--enable", "en1"},
                                  {}, ports));
        const int telnet = lab::WaitForDevicePort(ports, "telnet");
        // Without a positive port the record's address below would not reach the device.
        ASSERT_GT(telnet, 0);

        OvexRouter root;
        OvexRouter* r1 = root.AddNewChild();
        r1->SetJunction(false);
        r1->SetDescription("R1");
        r1->SetKind(kDeviceCiscoIosTelnet);
        r1->SetAddress("127.0.0.1:" + std::to_string(telnet));
        r1->SetInterfaces("Serial9");  // not on the device: the operator is asked
        r1->SetOverrideLogin(false);
        // Written before Start so the application loads R1 as its only top-level item.
        WriteFile("router.ini", QByteArray::fromStdString(RouterFileText(root)));
    }

    void TearDown() override
    {
        // The GUI goes first, then the processes it talked to, then the environment variables.
        GuiFixture::TearDown();
        mDevice.Stop();
        mBridge.Stop();
        mPortEnv.reset();
        mBridgeEnv.reset();
    }

    uint16_t mBridgePort = 0;
    lab::ChildProcess mBridge, mDevice;
    std::unique_ptr<ScopedEnv> mBridgeEnv, mPortEnv;
};

TEST_F(LabTest, DeploymentShowsTheLogLiveAsksForTheInterfaceAndSavesTheAnswer)
{
    Start();
    mUi->QueueDialog(Answer<LoginDialog>([](LoginDialog& d) {
        d.Login()->setText(QStringLiteral("netops"));
        d.Password()->setText(QStringLiteral("pw1"));
        d.EnablePassword()->setText(QStringLiteral("en1"));
    }));
    // The queued answer supplies the simulator's credentials; the deployment below needs LoggedIn
    // to be true.
    Main().Execute(Command::LogInOut);
    ASSERT_TRUE(mApp->LoggedIn());

    QTreeWidgetItem* item = Tree().topLevelItem(0);
    ASSERT_NE(item, nullptr);
    Tree().setCurrentItem(item);
    Main().Execute(Command::CheckAllDevices);

    // The worker asks while it waits; the window thread answers with the device's interface.
    bool offered = false;
    // Queued before Deploy because the dialog is raised during the deployment; the answer records
    // whether the device's interface was offered and selects it.
    mUi->QueueDialog(Answer<InterfaceDialog>([&offered](InterfaceDialog& d) {
        offered = d.Choices()->findText(QStringLiteral("FastEthernet0/0")) >= 0;
        d.Choices()->setCurrentIndex(d.Choices()->findText(QStringLiteral("FastEthernet0/0")));
    }));

    ACLList inbound;
    inbound.Append(Make({.protocol = 6, .target = "10.1.1.0/24", .tp1 = 80, .tp2 = 80}));
    inbound.Append(Make({.action = kActionDeny}));
    ASSERT_EQ(mApp->Deploy(&inbound, nullptr), 0);
    EXPECT_TRUE(Log().isVisible());

    bool sawLiveLog = false;
    // The loop polls the main window itself so results are handled on this thread; sawLiveLog is
    // set only if log text appears while work is still pending, so a log filled only at the end
    // fails the test.
    ASSERT_TRUE(WaitFor(
        [&] {
            Main().Poll();
            sawLiveLog = sawLiveLog || (mApp->HasWork() && !Log().Text().isEmpty());
            return !mApp->HasWork();
        },
        60000));
    EXPECT_TRUE(offered);
    EXPECT_TRUE(sawLiveLog);
    EXPECT_EQ(Boxes().back(), QStringLiteral("Finished|All Operations Complete"));
    EXPECT_EQ(mUi->Unanswered(), 0);
    // The log text may arrive after the work ends, so it is waited for rather than read once.
    EXPECT_TRUE(WaitFor([&] { return Log().Text().contains(QStringLiteral("access-group")); }))
        << Log().Text().toStdString();

    // The substitution reached the record and the device file.
    EXPECT_TRUE(WaitFor([&] {
        // The file is reloaded on each try because it may be written after the work ends.
        OvexRouter saved;
        return LoadRouterFile(saved, Path("router.ini").toLocal8Bit().constData()) == 0 && saved.FirstChild() &&
               saved.FirstChild()->Interfaces() == "FastEthernet0/0";
    }));
    // The in-memory record holds the chosen interface as well.
    EXPECT_EQ(mApp->Root().FirstChild()->Interfaces(), "FastEthernet0/0");
    EXPECT_TRUE(ReadFile("deploy_log.txt").contains(" - deployed: 2 in, no out"));
}

}  // namespace

#endif
