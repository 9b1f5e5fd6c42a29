#pragma once
// The program on a tree of one junction "Site" holding one device "R1", with shown dialogs and its
// editor at hand: the first start offers no wizard, and the tree holds something a stray key
// could delete.

#include <QPushButton>
#include <QTreeWidget>

#include "devices/routerfile.h"
#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editorhost.h"
#include "shownfixture.h"

inline QByteArray OneDeviceRouterIni()
{
    OvexRouter root;
    OvexRouter* site = root.AddNewChild();
    site->SetDescription("Site");
    OvexRouter* r1 = site->AddNewChild();
    r1->SetJunction(false);
    r1->SetDescription("R1");
    r1->SetKind(kDeviceCiscoIosTelnet);
    r1->SetAddress("127.0.0.1:2301");
    r1->SetInterfaces("FastEthernet0/1");
    r1->SetOverrideLogin(false);
    return QByteArray::fromStdString(RouterFileText(root));
}

class ShownProgram : public ShownFixture {
protected:
    void SetUp() override
    {
        ShownFixture::SetUp();
        WriteFile("router.ini", OneDeviceRouterIni());
        mRouterIni = ReadFile("router.ini");
    }

    // Starts the program and brings the editor to the front, active.
    void StartWithEditor()
    {
        Start();
        Main().show();
        Window().show();
        Window().raise();
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    }

    AccessWindow& Window() { return *static_cast<AccessWindow*>(mApp->Editor()->Window()); }
    AccessListPane& In() { return Window().PaneOf(Pane::Inbound); }
    AccessListPane& Out() { return Window().PaneOf(Pane::Outbound); }
    QPushButton* Button(const char* name) { return Child<QPushButton>(Window(), name); }
    // The tree item whose label starts with `label` ("R1" is labelled "R1 : 127.0.0.1:2301").
    QTreeWidgetItem* Item(const char* label)
    {
        return Tree().findItems(QString::fromLatin1(label), Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
    }

    // The device file as written before the start, to show that nothing changed it.
    QByteArray mRouterIni;
};
