// The device tree as a person meets it: what Delete asks, where devices may go, the device dialog's
// defaults, the rollback dialog's checks, names in the log window and the deployment log.
#include <QAccessible>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QTextEdit>

#include "deploylognames.h"
#include "devicedialog.h"
#include "devices/routerfile.h"
#include "rollbackdialog.h"
#include "shownfixture.h"
#include "textviewer.h"

namespace {

// Fixture for tests that drive the shown main window: StartWithLab writes a device file and starts
// the app from it, and the helpers find, select, flatten and reload the tree.
class ShownTreeTest : public ShownFixture {
protected:
    // Site (junction) holding fw1, fw2 and Branch (junction) holding fw3; then edge, a device.
    void StartWithLab()
    {
        OvexRouter root;
        OvexRouter* site = root.AddNewChild();
        site->SetDescription("Site");
        // Every device built here turns off the junction flag and carries its own login override
        // with fixed credentials. Site and Branch keep whatever AddNewChild gives them, and the
        // tests treat them as junctions.
        auto device = [](OvexRouter* parent, const char* name, const char* address) {
            OvexRouter* d = parent->AddNewChild();
            d->SetJunction(false);
            d->SetKind(kDeviceCiscoIosSsh);
            d->SetDescription(name);
            d->SetAddress(address);
            d->SetOverrideLogin(true);
            d->SetLogin("admin");
            d->SetPassword("pw");
            return d;
        };
        device(site, "fw1", "10.0.0.1");
        device(site, "fw2", "10.0.0.2");
        OvexRouter* branch = site->AddNewChild();
        branch->SetDescription("Branch");
        device(branch, "fw3", "10.0.0.3");
        // Edge is added to the root after Site, so it is the last top-level row and is not inside
        // any junction.
        device(&root, "edge", "10.0.0.9");
        // The file is written before Start so the app loads this tree at start-up. The root itself
        // is not a row; only its children become rows.
        WriteFile("router.ini", QByteArray::fromStdString(RouterFileText(root)));
        Start();
        // The window is given a size, shown and made active so that row rectangles and focus come
        // from real geometry.
        Main().resize(400, 500);
        Main().show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    }

    QTreeWidgetItem* Item(const QString& label)
    {
        // Prefix matching is needed because device rows show the description followed by " : " and
        // the address. Junction rows show the description alone. The search is recursive, so
        // nested rows are found, and the first match wins; an unknown label gives nullptr.
        const QList<QTreeWidgetItem*> found = Tree().findItems(label, Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    // A failed ASSERT here returns only from Select, not from the calling test, so the test
    // carries on with the old selection.
    void Select(const QString& label)
    {
        QTreeWidgetItem* item = Item(label);
        ASSERT_NE(item, nullptr) << label.toStdString();
        Tree().setCurrentItem(item);
        Tree().setFocus();
    }

    // Labels of the tree, depth first, indented by level.
    QStringList Labels()
    {
        QStringList out;
        // The iterator walks rows depth first in display order, and depth is the number of
        // parents. For example, fw3 under Site and Branch has depth 2 and becomes "..fw3"; section
        // keeps only the first word, which drops the address part.
        for (QTreeWidgetItemIterator it(&Tree()); *it; ++it) {
            int depth = 0;
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                ++depth;
            out << QString(depth, QLatin1Char('.')) + (*it)->text(0).section(QLatin1Char(' '), 0, 0);
        }
        return out;
    }

    // Reloads the device file from disk into a fresh root, so the checks see what was saved rather
    // than what is in memory. A load result of 0 is expected.
    std::unique_ptr<OvexRouter> Saved()
    {
        auto root = std::make_unique<OvexRouter>();
        EXPECT_EQ(LoadRouterFile(*root, Path("router.ini").toLocal8Bit().constData()), 0);
        return root;
    }
};

// Checks the text of the question directly, with no window. There are four cases: a device, an
// empty junction, a junction with one device, and a junction with several devices plus a nested
// junction.
TEST(DeleteQuestion, NamesTheItemAndCountsWhatGoesWithIt)
{
    OvexRouter root;
    OvexRouter* site = root.AddNewChild();
    site->SetDescription("Site");
    OvexRouter* empty = root.AddNewChild();
    empty->SetDescription("Empty");
    OvexRouter* only = root.AddNewChild();
    only->SetDescription("One");
    // Site appears twice in this list, so Site gets two devices and One gets one.
    for (OvexRouter* parent : {site, site, only}) {
        OvexRouter* d = parent->AddNewChild();
        d->SetJunction(false);
        d->SetDescription("dc-firewall");
    }
    // Inner is a junction with nothing in it. It adds "(with 1 junction)" to Site's question but
    // adds no device to the count.
    site->AddNewChild()->SetDescription("Inner");
    struct Case {
        const OvexRouter* record;
        const char* text;
    } cases[] = {
        {site->FirstChild(), "Are you sure you want to permanently delete the device \"dc-firewall\"?"},
        {empty, "Are you sure you want to permanently delete the junction \"Empty\"?"},
        {only, "Are you sure you want to permanently delete the junction \"One\" and the device in it?\r\n\r\n"
               "The addresses, logins and passwords stored for them are deleted too."},
        {site, "Are you sure you want to permanently delete the junction \"Site\" and the 2 devices in it (with 1 "
               "junction)?\r\n\r\nThe addresses, logins and passwords stored for them are deleted too."},
    };
    // The wording is singular for one device and counts otherwise. The sentence about stored
    // credentials appears only when devices go with the junction.
    for (const Case& c : cases)
        EXPECT_EQ(DeleteQuestion(*c.record), QString::fromUtf8(c.text));
}

// Site holds fw1 and fw2 directly and fw3 through Branch, so the count of 3 shows that nested
// devices are included.
TEST_F(ShownTreeTest, DeleteOnAJunctionNamesItAndCountsItsDevices)
{
    StartWithLab();
    // This snapshot lets the test prove that answering No leaves the file untouched, byte for
    // byte.
    const QByteArray before = ReadFile("router.ini");
    Select(QStringLiteral("Site"));
    QString asked;
    // The handler is queued before the action fires, so it is ready when the question opens.
    Modal().Then(QStringLiteral("delete question, No"), [&](QWidget& w) {
        asked = qobject_cast<QMessageBox*>(&w)->text();
        Press(w, QMessageBox::No);
    });
    Main().Action(Command::DeleteDevice)->trigger();
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    // Only the start is compared, because the rest adds the nested junction and the credentials
    // sentence.
    EXPECT_TRUE(asked.startsWith(QStringLiteral(
        "Are you sure you want to permanently delete the junction \"Site\" and the 3 devices in it")))
        << asked.toStdString();
    EXPECT_EQ(ReadFile("router.ini"), before);
    EXPECT_EQ(Labels(), (QStringList{"Site", ".fw1", ".fw2", ".Branch", "..fw3", "edge"}));

    // A device is named as a device; Yes deletes only it.
    Select(QStringLiteral("fw2"));
    Modal().Then(QStringLiteral("delete question, Yes"), [&](QWidget& w) {
        asked = qobject_cast<QMessageBox*>(&w)->text();
        Press(w, QMessageBox::Yes);
    });
    Main().Action(Command::DeleteDevice)->trigger();
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    EXPECT_EQ(asked, QStringLiteral("Are you sure you want to permanently delete the device \"fw2\"?"));
    EXPECT_EQ(Labels(), (QStringList{"Site", ".fw1", ".Branch", "..fw3", "edge"}));
    // After fw2 is deleted, the saved Site holds fw1 and Branch, which makes 2.
    EXPECT_EQ(Saved()->FirstChild()->ChildCount(), 2u);
}

TEST_F(ShownTreeTest, OnlyJunctionsHoldDevices)
{
    StartWithLab();
    // A drop on the middle of a device row places the dragged device beside it.
    auto middleOf = [this](const QString& label) {
        const QRect rect = Tree().visualItemRect(Item(label));
        // The point's y is top plus half the height, which is the vertical middle of the row. On a
        // junction this is the zone that drops inside.
        return QPoint(rect.center().x(), rect.top() + rect.height() / 2);
    };
    // The place is worked out for dragging edge onto fw1's middle. Because fw1 is a device, the
    // drop becomes a sibling placed after it.
    const DeviceTree::DropPlace place = Tree().PlaceAt(middleOf(QStringLiteral("fw1")), Item(QStringLiteral("edge")));
    EXPECT_EQ(place.mKind, DeviceTree::DropKind::After);
    EXPECT_TRUE(Tree().MoveItem(Item(QStringLiteral("edge")), place));
    EXPECT_EQ(Labels(), (QStringList{"Site", ".fw1", ".edge", ".fw2", ".Branch", "..fw3"}));
    // In the saved file, Site now holds fw1, edge, fw2 and Branch, and edge has gained no
    // children.
    EXPECT_EQ(Saved()->FirstChild()->ChildAt(1)->Description(), "edge");
    EXPECT_EQ(Saved()->FirstChild()->ChildAt(1)->ChildCount(), 0u);
    // ... and onto a junction it still goes inside.
    EXPECT_EQ(Tree().PlaceAt(middleOf(QStringLiteral("Branch")), Item(QStringLiteral("edge"))).mKind,
              DeviceTree::DropKind::Onto);

    // Insert Child is offered on junctions only; on a device it opens nothing.
    Select(QStringLiteral("fw1"));
    // UpdateMenus is called explicitly so the action's enabled state reflects the new selection
    // before it is read.
    Main().UpdateMenus();
    EXPECT_FALSE(Main().Action(Command::InsertChildDevice)->isEnabled());
    // Execute bypasses the disabled action, which proves the command itself refuses on a device.
    // processEvents flushes anything it might have posted.
    Main().Execute(Command::InsertChildDevice);
    QApplication::processEvents();
    EXPECT_EQ(Item(QStringLiteral("fw1"))->childCount(), 0);
    Select(QStringLiteral("Branch"));
    Main().UpdateMenus();
    EXPECT_TRUE(Main().Action(Command::InsertChildDevice)->isEnabled());

    // A junction that holds devices cannot become one.
    const QByteArray before = ReadFile("router.ini");
    // The edit dialog opens on Branch. Because Branch holds fw3, the device kind is disabled and
    // the note is shown, and clicking the disabled button leaves the junction kind checked.
    Modal().Then(QStringLiteral("Editing Network Item"), [](QWidget& w) {
        auto* kind = Child<QRadioButton>(w, "kind2");
        EXPECT_FALSE(kind->isEnabled());
        EXPECT_TRUE(Child<QRadioButton>(w, "kindJunction")->isChecked());
        EXPECT_TRUE(Child<QLabel>(w, "kindNote")->isVisible());
        QTest::mouseClick(kind, Qt::LeftButton);
        EXPECT_TRUE(Child<QRadioButton>(w, "kindJunction")->isChecked());
        Press(w, QDialogButtonBox::Ok);
    });
    Main().Action(Command::EditDevice)->trigger();
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    // Site's children are now fw1, edge, fw2 and Branch, so ChildAt(3) is Branch. It stays a
    // junction and the file is unchanged.
    EXPECT_TRUE(Saved()->FirstChild()->ChildAt(3)->IsJunction());
    EXPECT_EQ(ReadFile("router.ini"), before);
}

TEST_F(ShownTreeTest, InsertDeviceStartsWithTheOperatorsLogin)
{
    StartWithLab();
    // With nothing selected, the new item goes to the top level, which is why the test reads it as
    // the root's last child.
    Tree().clearSelection();
    Modal().Then(QStringLiteral("Ovex - Network Item"), [](QWidget& w) {
        auto* override = Child<QCheckBox>(w, "overrideLogin");
        EXPECT_FALSE(override->isChecked());
        Type(w, "description", QStringLiteral("core"));
        // Picking the device kind makes the override box usable. The box stays unchecked, so the
        // login field stays disabled.
        QTest::mouseClick(Child<QRadioButton>(w, "kind2"), Qt::LeftButton);
        EXPECT_TRUE(Usable(override));
        EXPECT_FALSE(Child<QLineEdit>(w, "login")->isEnabled());
        Type(w, "address", QStringLiteral("192.0.2.7"));
        EXPECT_TRUE(Child<QLabel>(w, "kindNote")->isHidden());
        Press(w, QDialogButtonBox::Ok);
    });
    Main().Action(Command::InsertDevice)->trigger();
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    const std::unique_ptr<OvexRouter> saved = Saved();
    const OvexRouter* added = saved->LastChild();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Description(), "core");
    EXPECT_FALSE(added->OverrideLogin());

    // A junction made a device starts without an override as well.
    Select(QStringLiteral("Branch"));
    Modal().Then(QStringLiteral("Ovex - Network Item"), [](QWidget& w) {
        EXPECT_FALSE(Child<QCheckBox>(w, "overrideLogin")->isChecked());
        Type(w, "description", QStringLiteral("Spare"));
        Press(w, QDialogButtonBox::Ok);
    });
    Main().Action(Command::InsertChildDevice)->trigger();
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    Select(QStringLiteral("Spare"));
    Modal().Then(QStringLiteral("Editing Network Item"), [](QWidget& w) {
        EXPECT_TRUE(Child<QRadioButton>(w, "kind2")->isEnabled());
        QTest::mouseClick(Child<QRadioButton>(w, "kind2"), Qt::LeftButton);
        EXPECT_FALSE(Child<QCheckBox>(w, "overrideLogin")->isChecked());
        Type(w, "address", QStringLiteral("192.0.2.8"));
        Press(w, QDialogButtonBox::Ok);
    });
    Main().Action(Command::EditDevice)->trigger();
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    const std::unique_ptr<OvexRouter> again = Saved();
    // In this test, Site holds fw1, fw2 and Branch, so ChildAt(2) is Branch, and its last child is
    // Spare, after fw3.
    const OvexRouter* spare = again->FirstChild()->ChildAt(2)->LastChild();
    ASSERT_NE(spare, nullptr);
    EXPECT_TRUE(spare->IsDevice());
    EXPECT_FALSE(spare->OverrideLogin());
}

TEST_F(ShownTreeTest, RollbackRefusesNoTimeAndNamesItsFields)
{
    StartWithLab();
    Select(QStringLiteral("fw1"));
    int questions = 0;
    Modal().Then(QStringLiteral("Roll back to a previous ACL"), [&](QWidget& w) {
        EXPECT_EQ(Child<QRadioButton>(w, "rollbackSelected")->text(), QStringLiteral("Currently Selected Device"));
        EXPECT_EQ(Child<QRadioButton>(w, "rollbackChecked")->text(), QStringLiteral("Checked Devices"));
        QStringList names;
        for (const char* name : {"rollbackCount", "rollbackDays", "rollbackHours", "rollbackMinutes"})
            names << Child<QLineEdit>(w, name)->accessibleName();
        // A set of size 4 shows that the four accessible names are all different, and the next
        // check shows that none is empty.
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 4) << names.join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(names.contains(QString()));
        QTest::mouseClick(Child<QRadioButton>(w, "rollbackByTime"), Qt::LeftButton);
        Type(w, "rollbackDays", QStringLiteral("0"));
        Type(w, "rollbackHours", QStringLiteral("0"));
        Type(w, "rollbackMinutes", QStringLiteral("0"));
        // The refusal comes before the question; the dialog stays open.
        Modal().Then(QStringLiteral("refusal"), [&](QWidget& box) {
            EXPECT_EQ(qobject_cast<QMessageBox*>(&box)->windowTitle(), QStringLiteral("Input Error"));
            ++questions;
            Press(box, QMessageBox::Ok);
        });
        Click(w, "rollbackOk");
        // The rollback dialog is still visible after the refusal, so the all-zero time did not
        // close it.
        EXPECT_TRUE(w.isVisible());
        Click(w, "rollbackCancel");
    });
    Main().Execute(Command::RollBack);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    // Exactly one refusal was seen, and Cancel left no work queued.
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(mApp->HasWork());
    // Boxes() lists the message boxes shown. None of them may mention a sensor.
    for (const QString& box : Boxes())
        EXPECT_FALSE(box.contains(QStringLiteral("sensor"), Qt::CaseInsensitive)) << box.toStdString();
}

TEST_F(ShownTreeTest, TheLogWindowAndTheDeploymentLogNameTheDevices)
{
    StartWithLab();
    Select(QStringLiteral("fw1"));
    EXPECT_EQ(Log().windowTitle(), QStringLiteral("Ovex - fw1 : 10.0.0.1"));
    // The interfaces are changed in memory on fw1, the first child of Site. Selecting edge and
    // then fw1 again makes the title recompute, because it follows the selection.
    mApp->Root().FirstChild()->FirstChild()->SetInterfaces("Gi0/1");
    Select(QStringLiteral("edge"));
    Select(QStringLiteral("fw1"));
    EXPECT_EQ(Log().windowTitle(), QStringLiteral("Ovex - fw1 : 10.0.0.1 (Gi0/1)"));

    // The first line's address belongs to fw1. The second line's address belongs to no device.
    const QByteArray stored = "Thu Mar 06 14:02:11 2008 - 10.0.0.1 - deployed: 3 in, no out, 812 ms\r\n"
                              "Thu Mar 06 14:03:00 2008 - 10.7.7.7 - FAILED: 3 in, no out, 40 ms\r\n";
    WriteFile("deploy_log.txt", stored);
    Main().Action(Command::ViewDeploymentLog)->trigger();
    TextViewer* viewer = Main().findChild<TextViewer*>();
    ASSERT_NE(viewer, nullptr);
    const QString shown = viewer->Editor()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("2008 - 10.0.0.1 (fw1) - deployed: 3 in")));
    EXPECT_TRUE(shown.contains(QStringLiteral("2008 - 10.7.7.7 - FAILED")));  // no device has it
    // The names are added only to the shown text; the stored log keeps its bytes.
    EXPECT_EQ(ReadFile("deploy_log.txt"), stored);
    viewer->close();
}

// When two devices share one address, both names are listed, comma separated and in tree order.
// Lines whose address matches nothing, and lines that are not log lines, pass through unchanged.
TEST(DeployLogWithNames, NamesEveryDeviceOfAnAddress)
{
    OvexRouter root;
    for (const char* name : {"a", "b"}) {
        OvexRouter* d = root.AddNewChild();
        d->SetJunction(false);
        d->SetDescription(name);
        d->SetAddress("10.0.0.1");
    }
    root.AddNewChild()->SetDescription("junction");
    EXPECT_EQ(DeployLogWithNames(QStringLiteral("T - 10.0.0.1 - deployed\r\nT - 10.0.0.2 - FAILED\r\nnot a line\r\n"), root),
              QStringLiteral("T - 10.0.0.1 (a, b) - deployed\r\nT - 10.0.0.2 - FAILED\r\nnot a line\r\n"));
}

TEST_F(ShownTreeTest, TheTreeNamesItsHeaderAndJunctionsHaveNoCheckBox)
{
    StartWithLab();
    EXPECT_FALSE(Tree().header()->accessibleName().isEmpty());
    EXPECT_EQ(Tree().headerItem()->text(0), QStringLiteral("Devices"));
    // The tree is inspected through the accessibility table interface, as assistive technology
    // would see it.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&Tree());
    ASSERT_NE(tree, nullptr);
    QAccessibleTableInterface* table = tree->tableInterface();
    ASSERT_NE(table, nullptr);
    int checked = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        QAccessibleInterface* cell = table->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        const OvexRouter* record = nullptr;
        // Each cell's accessible name is compared with each item's full text to find the record
        // behind that row.
        for (QTreeWidgetItemIterator it(&Tree()); *it; ++it) {
            if ((*it)->text(0) == cell->text(QAccessible::Name))
                record = Tree().RecordOf(*it);
        }
        ASSERT_NE(record, nullptr) << cell->text(QAccessible::Name).toStdString();
        // Only devices carry a check box state for assistive technology.
        EXPECT_EQ(cell->state().checkable, record->IsDevice()) << cell->text(QAccessible::Name).toStdString();
        // A junction row may never be reported as checked.
        EXPECT_FALSE(record->IsJunction() && cell->state().checked);
        ++checked;
    }
    // Six rows are visited: Site, fw1, fw2, Branch, fw3 and edge.
    EXPECT_EQ(checked, 6);
}

}  // namespace
