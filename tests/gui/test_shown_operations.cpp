// How a batch of device operations ends, as a person sees it: the closing box says which devices
// failed, through the real operation queue and bridge, against a simulated router and an address
// where nothing listens.
#include <QMessageBox>
#include <QTextEdit>
#include <fstream>

#include "common/entries.h"
#include "devices/lab.h"
#include "devices/routerfile.h"
#include "model/acllist.h"
#include "operationsummary.h"
#include "shownfixture.h"

namespace {

// The expected results treat each element as a device label, a success flag and a cancelled flag:
// succeeded devices are left out of the text, and a cancelled one gets " (cancelled)" after its
// label.
TEST(OperationSummary, SaysWhatFailedAndWhere)
{
    // An empty batch counts as complete, with the same text as a batch in which every device
    // succeeded.
    const OperationSummaryBox none = OperationSummary({});
    EXPECT_EQ(none.mText, QStringLiteral("All Operations Complete"));
    const OperationSummaryBox fine = OperationSummary({{"r1 : 10.0.0.1", true, false}, {"r2 : 10.0.0.2", true, false}});
    EXPECT_EQ(fine.mText, QStringLiteral("All Operations Complete"));
    EXPECT_EQ(fine.mCaption, QStringLiteral("Finished"));
    EXPECT_EQ(fine.mIcon, MessageIcon::None);

    const OperationSummaryBox some = OperationSummary(
        {{"r1 : 10.0.0.1", true, false}, {"dc-firewall : 10.0.0.2", false, false}, {"r3 : 10.0.0.3", false, true}});
    EXPECT_EQ(some.mCaption, QStringLiteral("Finished"));
    EXPECT_EQ(some.mIcon, MessageIcon::Warning);
    // The heading counts failures against the whole batch (2 of 3 here), then lists each failed
    // label on its own CRLF-ended line in input order.
    EXPECT_TRUE(some.mText.startsWith(
        QStringLiteral("2 of 3 operations failed:\r\ndc-firewall : 10.0.0.2\r\nr3 : 10.0.0.3 (cancelled)\r\n")))
        << some.mText.toStdString();
    EXPECT_FALSE(some.mText.contains(QStringLiteral("r1")));

    // With a single device in the batch the heading drops the count and reads "The operation
    // failed:".
    const OperationSummaryBox one = OperationSummary({{"dc-firewall : 10.0.0.2", false, false}});
    EXPECT_TRUE(one.mText.startsWith(QStringLiteral("The operation failed:\r\ndc-firewall : 10.0.0.2"))) << one.mText.toStdString();
}

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)

using namespace std::chrono_literals;
using testing_entries::Make;

class ShownOperationsTest : public ShownFixture {
protected:
    void SetUp() override
    {
        ShownFixture::SetUp();
        // The bridge and the simulated device state both live in the fixture's temporary
        // directory, which the bridge gets as OVEX_HOME.
        const std::string home = mDir.path().toStdString();
        mBridgePort = lab::FreePort();
        ASSERT_TRUE(mBridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(mBridgePort)},
                                  {{"OVEX_HOME", home}}));
        // The environment variables that point the program at the bridge are set only once its
        // port accepts connections, within ten seconds.
        ASSERT_TRUE(lab::WaitFor([&] { return lab::IsListening(mBridgePort); }, 10s));
        mBridgeEnv = std::make_unique<ScopedEnv>("OVEX_TERMBRIDGE", QByteArray(OVEX_TERMBRIDGE_PATH));
        mPortEnv = std::make_unique<ScopedEnv>("OVEX_TERMBRIDGE_PORT", QByteArray::number(mBridgePort));

        // The simulator starts from this minimal IOS configuration, with one addressed
        // FastEthernet0/0 interface.
        std::ofstream(home + "/r1.state") << "hostname R1\n!\ninterface FastEthernet0/0\n"
                                             " ip address 192.168.1.1 255.255.255.0\n!\nend\n";
        const std::string ports = home + "/r1.ports";
        // Telnet port 0 lets the simulator choose a port; it writes that port into the ports file,
        // which WaitForDevicePort reads back.
        ASSERT_TRUE(mDevice.Start(OVEX_DEVICESIM_PATH,
                                  {"--kind", "ios", "--telnet-port", "0", "--state", home + "/r1.state", "--user",
                                   "netops", "--password", "pw1", "--enable", "en1"},
                                  {}, ports));
        const int telnet = lab::WaitForDevicePort(ports, "telnet");
        ASSERT_GT(telnet, 0);

        OvexRouter root;
        // Each device becomes a child of the root, in call order, so R1 is top-level item 0 and
        // dc-firewall item 1; the login, password and enable password match the simulator's
        // --user, --password and --enable.
        auto device = [&root](const char* name, const std::string& address) {
            OvexRouter* d = root.AddNewChild();
            d->SetJunction(false);
            d->SetDescription(name);
            d->SetKind(kDeviceCiscoIosTelnet);
            d->SetAddress(address);
            d->SetInterfaces("FastEthernet0/0");
            d->SetOverrideLogin(true);
            d->SetLogin("netops");
            d->SetPassword("pw1");
            d->SetEnablePassword("en1");
        };
        device("R1", "127.0.0.1:" + std::to_string(telnet));
        // A closed local port: the connection is refused at once.
        device("dc-firewall", "127.0.0.1:" + std::to_string(lab::FreePort()));
        // router.ini is written before the test body calls Start, so the program loads both
        // devices.
        WriteFile("router.ini", QByteArray::fromStdString(RouterFileText(root)));
    }

    void TearDown() override
    {
        // The program is torn down before the bridge and simulator processes stop; the environment
        // variables are restored last.
        ShownFixture::TearDown();
        mDevice.Stop();
        mBridge.Stop();
        mPortEnv.reset();
        mBridgeEnv.reset();
    }

    // Answers every box until the closing one; returns it (or nullptr).
    struct Closing {
        QString mText, mCaption;
        QMessageBox::Icon mIcon = QMessageBox::NoIcon;
        bool mSeen = false;
    };
    // Queues a handler for the next modal box; until the "Finished" box arrives, each handled box
    // queues another handler, so any number of session error boxes are answered first.
    void ExpectClosingBox(Closing& closing)
    {
        Modal().Then(QStringLiteral("a box"), [this, &closing](QWidget& w) {
            auto* box = qobject_cast<QMessageBox*>(&w);
            ASSERT_NE(box, nullptr) << w.windowTitle().toStdString();
            if (box->windowTitle() != QStringLiteral("Finished")) {
                ExpectClosingBox(closing);  // an error box of a session: the closing one follows
            } else {
                // Carriage returns are dropped so the tests can compare against "\n", whereas
                // OperationSummary builds its text with "\r\n".
                closing = {box->text().remove(QLatin1Char('\r')), box->windowTitle(), box->icon(), true};
            }
            // Both branches press Ok, so no box is left open to block the operation queue.
            Press(w, QMessageBox::Ok);
        });
    }

    uint16_t mBridgePort = 0;
    lab::ChildProcess mBridge, mDevice;
    std::unique_ptr<ScopedEnv> mBridgeEnv, mPortEnv;
};

TEST_F(ShownOperationsTest, AFailedDisplayConfigurationEndsWithAWarningNamingTheDevice)
{
    Start();
    // Item 1 is dc-firewall, whose port has no listener, so displaying its configuration fails.
    Tree().setCurrentItem(Tree().topLevelItem(1));
    Closing closing;
    ExpectClosingBox(closing);
    // Refreshing the menus makes the DisplayConfiguration action reflect the new current item
    // before it is triggered.
    Main().UpdateMenus();
    Main().Action(Command::DisplayConfiguration)->trigger();
    ASSERT_TRUE(WaitFor([&] { return closing.mSeen; }, 60000)) << Modal().Report().toStdString();
    EXPECT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    EXPECT_EQ(closing.mCaption, QStringLiteral("Finished"));
    EXPECT_EQ(closing.mIcon, QMessageBox::Warning);
    EXPECT_TRUE(closing.mText.startsWith(QStringLiteral("The operation failed:\ndc-firewall : 127.0.0.1:")))
        << closing.mText.toStdString();
    // Once the closing box has been shown, the operation queue is expected to hold no more work.
    EXPECT_FALSE(mApp->HasWork());
    // The log window wraps the long error line instead of clipping it.
    EXPECT_EQ(Log().Editor()->lineWrapMode(), QTextEdit::WidgetWidth);
}

TEST_F(ShownOperationsTest, ADeploymentToTwoDevicesSaysWhichOneFailed)
{
    Start();
    // Checking all devices puts both R1 and dc-firewall in the batch, so one deployment reaches
    // the simulator and one is refused.
    Main().Action(Command::CheckAllDevices)->trigger();
    ASSERT_EQ(mApp->CheckedDevices().size(), 2u);
    Closing closing;
    ExpectClosingBox(closing);
    ACLList inbound;
    inbound.Append(Make({.protocol = 6, .target = "10.1.1.0/24", .tp1 = 80, .tp2 = 80}));
    inbound.Append(Make({.action = kActionDeny}));
    // Deploy is expected to return 0 here; the result of each device arrives later through the
    // closing box.
    ASSERT_EQ(mApp->Deploy(&inbound, nullptr), 0);
    ASSERT_TRUE(WaitFor([&] { return closing.mSeen; }, 90000)) << Modal().Report().toStdString();
    EXPECT_EQ(closing.mIcon, QMessageBox::Warning);
    EXPECT_TRUE(closing.mText.startsWith(QStringLiteral("1 of 2 operations failed:\ndc-firewall : 127.0.0.1:")))
        << closing.mText.toStdString();
    // R1 succeeded, so it is left out of the failure list.
    EXPECT_FALSE(closing.mText.contains(QStringLiteral("R1")));

    // A batch that succeeds ends as before.
    Main().Action(Command::UncheckAllDevices)->trigger();
    // Only the first child, R1, is checked, so the second batch has no failures.
    mApp->Tree()->SetChecked(mApp->Root().FirstChild(), true);
    ExpectClosingBox(closing);
    // The flag is reset before Deploy runs, because the earlier run left it true.
    closing.mSeen = false;
    ASSERT_EQ(mApp->Deploy(&inbound, nullptr), 0);
    ASSERT_TRUE(WaitFor([&] { return closing.mSeen; }, 90000)) << Modal().Report().toStdString();
    EXPECT_EQ(closing.mText, QStringLiteral("All Operations Complete"));
    // A batch with no failures shows the closing box without an icon.
    EXPECT_EQ(closing.mIcon, QMessageBox::NoIcon);
}

#endif

}  // namespace
