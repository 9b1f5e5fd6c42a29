// Deploy from the editor to a simulated JUNOS router and a simulated NetScreen through the real
// bridge, reading "Show Commands" first: every command the viewer shows then arrives on its device,
// in order, and the lists are in place afterwards.
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <fstream>
#include <sstream>

#include "devices/deploypreview.h"
#include "devices/lab.h"
#include "devices/routerfile.h"
#include "editor/deployconfirmdialog.h"
#include "editorfixture.h"
#include "logindialog.h"
#include "textviewer.h"

#include <QLineEdit>

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)

namespace {

using namespace std::chrono_literals;
using testing_entries::Make;

// Reads the whole file as bytes, so the state files are compared as the simulators wrote them; a
// file that cannot be opened gives no characters and so an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The commands in order among the log's lines: each must be the end of a later line than the one
// before (devices echo what they receive after their prompt). Empty when all are found, else the
// first one missing.
std::string FirstMissing(const std::string& log, const std::vector<std::string>& commands)
{
    // Trailing carriage returns and spaces are cut so that a telnet line ending in "\r\n" or a
    // padded echo still ends with the command text.
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        lines.push_back(line);
    }
    size_t at = 0;
    for (const std::string& command : commands) {
        // The length test comes first so that `size() - command.size()` cannot wrap around for a
        // line shorter than the command.
        while (at < lines.size() && !(lines[at].size() >= command.size() &&
                                      lines[at].compare(lines[at].size() - command.size(), command.size(), command) == 0))
            ++at;
        if (at == lines.size()) return command;
        ++at;
    }
    return {};
}

// Runs the terminal bridge and two device simulators as child processes, then writes a device file
// naming both and starts the program on it.
class DeployPreviewLab : public EditorFixture {
protected:
    void SetUp() override
    {
        // Started once the device file is in place: the deferred start-up reads it.
        GuiFixture::SetUp();
        const std::string home = mDir.path().toStdString();
        // The bridge gets a free port and must accept connections, within 10 s, before the program
        // is started.
        mBridgePort = lab::FreePort();
        ASSERT_TRUE(mBridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(mBridgePort)},
                                  {{"OVEX_HOME", home}}));
        ASSERT_TRUE(lab::WaitFor([&] { return lab::IsListening(mBridgePort); }, 10s));
        // The program finds the bridge through these two variables; they are held until TearDown
        // resets them after the processes have stopped.
        mBridgeEnv = std::make_unique<ScopedEnv>("OVEX_TERMBRIDGE", QByteArray(OVEX_TERMBRIDGE_PATH));
        mPortEnv = std::make_unique<ScopedEnv>("OVEX_TERMBRIDGE_PORT", QByteArray::number(mBridgePort));

        // StartDevice returns -1 when a simulator cannot start, so the positive-port assertions
        // catch both a failed start and a port that never appeared.
        const int junos = StartDevice(mJunos, "junos", "ssh");
        const int screenos = StartDevice(mScreenos, "screenos", "telnet");
        ASSERT_GT(junos, 0);
        ASSERT_GT(screenos, 0);
        auto add = [](OvexRouter& root, const char* name, uint32_t kind, int port, const char* interfaces) {
            OvexRouter* r = root.AddNewChild();
            r->SetJunction(false);
            r->SetDescription(name);
            r->SetKind(kind);
            r->SetAddress("127.0.0.1:" + std::to_string(port));
            r->SetInterfaces(interfaces);
            r->SetOverrideLogin(false);
        };
        OvexRouter root;
        add(root, "core", kDeviceJuniperSsh, junos, "ge-0/0/0");
        // The NetScreen record is given no interfaces, unlike the JUNOS one.
        add(root, "edge", kDeviceNetscreenTelnet, screenos, "");
        WriteFile("router.ini", QByteArray::fromStdString(RouterFileText(root)));
        Start();
    }

    // The program is torn down first, while the devices and the bridge it talks to are still
    // running.
    void TearDown() override
    {
        EditorFixture::TearDown();
        mJunos.Stop();
        mScreenos.Stop();
        mBridge.Stop();
        mPortEnv.reset();
        mBridgeEnv.reset();
    }

    int StartDevice(lab::ChildProcess& device, const std::string& kind, const std::string& transport)
    {
        // Each simulator keeps its configuration in "<kind>.state" in the test directory and
        // writes the port it listens on to "<kind>.state.ports". Port 0 lets it pick one, and
        // WaitForDevicePort reads it from there.
        const std::string state = mDir.path().toStdString() + "/" + kind + ".state";
        const std::string ports = state + ".ports";
        if (!device.Start(OVEX_DEVICESIM_PATH,
                          {"--kind", kind, "--" + transport + "-port", "0", "--state", state, "--user", "netops",
                           "--password", "pw1", "--enable", "pw1"},
                          {}, ports))
            return -1;
        return lab::WaitForDevicePort(ports, transport);
    }

    uint16_t mBridgePort = 0;
    lab::ChildProcess mBridge, mJunos, mScreenos;
    std::unique_ptr<ScopedEnv> mBridgeEnv, mPortEnv;
};

TEST_F(DeployPreviewLab, CommandsShownBeforeDeployingAreTheOnesTheDevicesReceive)
{
    // The simulators were started with user "netops" and password and enable password "pw1", and
    // the login dialog is answered with the same values.
    mUi->QueueDialog(Answer<LoginDialog>([](LoginDialog& d) {
        d.Login()->setText(QStringLiteral("netops"));
        d.Password()->setText(QStringLiteral("pw1"));
        d.EnablePassword()->setText(QStringLiteral("pw1"));
    }));
    Main().Execute(Command::LogInOut);
    ASSERT_TRUE(mApp->LoggedIn());
    Main().Execute(Command::CheckAllDevices);
    ASSERT_EQ(mApp->CheckedDevices().size(), 2u);

    ACLList inbound, outbound;
    inbound.Append(Make({.protocol = 6, .target = "10.1.1.0/24", .tp1 = 80, .tp2 = 80}));
    inbound.Append(Make({.action = kActionDeny, .protocol = 17, .source = "192.168.5.0/24"}));
    outbound.Append(Make({.protocol = 6, .source = "10.1.1.0/24", .tp1 = 0, .tp2 = 65535}));
    In().Open(SaveListFile("in.acl", inbound));
    Out().Open(SaveListFile("out.acl", outbound));
    Window().SetDeployChecks(true, true);

    QString shown, title;
    QPointer<TextViewer> viewerLeft;
    // The confirmation must default to No. Show Commands opens the viewer, whose text and title
    // are kept for after the dialog has closed.
    mUi->QueueDialog(Answer<DeployConfirmDialog>([&](DeployConfirmDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Are you sure?"));
        EXPECT_TRUE(d.NoButton()->isDefault());
        d.ShowCommandsButton()->click();
        TextViewer* viewer = d.Viewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->isVisible());
        shown = viewer->Editor()->toPlainText();
        title = viewer->windowTitle();
        // A second press raises the same viewer.
        d.ShowCommandsButton()->click();
        EXPECT_EQ(d.findChildren<TextViewer*>().size(), 1);
        // A QPointer becomes null once the viewer is destroyed, which is how the check below sees
        // that it went with the dialog.
        viewerLeft = viewer;
    }));
    Window().Deploy();
    ASSERT_FALSE(shown.isEmpty());
    // The viewer belongs to the question and goes with it.
    EXPECT_TRUE(viewerLeft.isNull());
    EXPECT_EQ(title, mApp->ProductName() + QStringLiteral(" - Deployment Commands"));

    // The viewer shows the core's preview of both devices, each under its heading.
    std::vector<const OvexRouter*> devices;
    for (OvexRouter* r : mApp->CheckedDevices()) devices.push_back(r);
    // The viewer's text must equal the core's preview exactly, for the checked devices in the
    // order the program holds them.
    EXPECT_EQ(shown.toStdString(), DeployPreviewText(devices, &inbound, &outbound));
    EXPECT_TRUE(shown.contains(QStringLiteral("core : 127.0.0.1:"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("(Netscreen - telnet)"))) << shown.toStdString();

    // Deployment runs in the background through the bridge. Main is polled until no work is left,
    // for at most 120 s.
    ASSERT_TRUE(WaitFor(
        [&] {
            Main().Poll();
            return !mApp->HasWork();
        },
        120000));
    EXPECT_EQ(Boxes().back(), QStringLiteral("Finished|All Operations Complete"));
    EXPECT_EQ(mUi->Unanswered(), 0);

    // For each device the preview is rebuilt and the commands of all its sessions are joined. They
    // must show up in the device's log in that order, and the log must hold no "Error: " line.
    // More than four commands keeps a near-empty preview from passing.
    for (const OvexRouter* r : devices) {
        SCOPED_TRACE(r->Description());
        const DeployPreview preview = PreviewDeployment(*r, &inbound, &outbound);
        ASSERT_TRUE(preview.mError.empty()) << preview.mError;
        std::vector<std::string> sent;
        for (const DeploySession& s : preview.mSessions) sent.insert(sent.end(), s.mCommands.begin(), s.mCommands.end());
        ASSERT_GT(sent.size(), 4u);
        EXPECT_EQ(FirstMissing(r->LogText(), sent), "") << r->LogText();
        EXPECT_EQ(r->LogText().find("Error: "), std::string::npos) << r->LogText();
    }
    // What the commands built is now the devices' configuration.
    const std::string junos = ReadText(mDir.path().toStdString() + "/junos.state");
    // The JUNOS state must hold a filter named after its interface ge-0/0/0 and the listed
    // network.
    EXPECT_NE(junos.find("in_ge-0/0/0"), std::string::npos) << junos;
    EXPECT_NE(junos.find("10.1.1.0/24"), std::string::npos) << junos;
    const std::string screenos = ReadText(mDir.path().toStdString() + "/screenos.state");
    // The NetScreen state must hold a name with the "ovex_" prefix and the denied source network.
    EXPECT_NE(screenos.find("ovex_"), std::string::npos) << screenos;
    EXPECT_NE(screenos.find("192.168.5.0"), std::string::npos) << screenos;
}

// The question is answered Rejected after the viewer was opened, with only the inbound list set to
// deploy. No work may be queued and no deploy log may be written.
TEST_F(DeployPreviewLab, AnsweringNoAfterReadingTheCommandsSendsNothing)
{
    Main().Execute(Command::CheckAllDevices);
    ACLList inbound;
    inbound.Append(Make({.protocol = 6, .target = "10.1.1.0/24", .tp1 = 80, .tp2 = 80}));
    In().Open(SaveListFile("in.acl", inbound));
    Window().SetDeployChecks(true, false);
    mUi->QueueDialog(Answer<DeployConfirmDialog>([](DeployConfirmDialog& d) { d.ShowCommandsButton()->click(); },
                                                 QDialog::Rejected));
    Window().Deploy();
    EXPECT_FALSE(mApp->HasWork());
    EXPECT_FALSE(QFileInfo::exists(Path("deploy_log.txt")));
    EXPECT_EQ(mUi->Unanswered(), 0);
}

}  // namespace

#endif
