// The device tree: insert, edit, delete, the editing dialog's rules, drag and drop.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "devicedialog.h"
#include "devices/routerfile.h"
#include "guifixture.h"

namespace {

// Drives the device tree through Main's commands, with dialogs answered from the queue in mUi.
class DeviceTreeTest : public GuiFixture {
protected:
    // Inserts a device at the top level (or under the selection) through the dialog.
    void Insert(bool child, const QString& description, int kind, const QString& address = QStringLiteral("10.1.1.1"))
    {
        // The answer is queued before the command runs because the command runs the dialog at once
        // and takes the next queued answer. A negative kind, as used for the junction "Site",
        // leaves the address field untouched.
        mUi->QueueDialog(Answer<DeviceDialog>([=](DeviceDialog& d) {
            d.Description()->setText(description);
            d.SelectKind(kind);
            if (kind >= 0)
                d.Address()->setText(address);
        }));
        Main().Execute(child ? Command::InsertChildDevice : Command::InsertDevice);
    }

    // The saved file read back.
    std::unique_ptr<OvexRouter> Saved()
    {
        // The file is loaded afresh from disk, so checks see what was saved and not the program's
        // in-memory tree. A load result other than 0 fails the expectation.
        auto root = std::make_unique<OvexRouter>();
        EXPECT_EQ(LoadRouterFile(*root, Path("router.ini").toLocal8Bit().constData()), 0);
        return root;
    }

    // Labels of the tree, depth first, indented by level.
    QStringList Labels()
    {
        // Depth is counted by walking up the parents, with one dot per level. For example, A
        // dropped onto B2 under B gives "..A".
        QStringList out;
        for (QTreeWidgetItemIterator it(&Tree()); *it; ++it) {
            int depth = 0;
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                ++depth;
            out << QString(depth, QLatin1Char('.')) + (*it)->text(0);
        }
        return out;
    }
};

// Each row gives the junction flag, kind, override and empty-description inputs, then the expected
// enablings. Junction rows enable no device fields, and OK depends only on the description.
// NetScreen telnet disables interfaces and enable password. SSH rows without override disable
// login and enable password. The last row, with an empty description, must disable OK.
TEST(DeviceDialogRules, EnablingFollowsKindJunctionAndOverride)
{
    struct Case {
        bool junction;
        uint32_t kind;
        bool override, descriptionEmpty;
        bool address, interfaces, login, enable, ok;
    } cases[] = {
        {true, 0, true, false, false, false, false, false, true},
        {true, 0, true, true, false, false, false, false, false},
        {false, kDeviceCiscoIosTelnet, true, false, true, true, true, true, true},
        {false, kDeviceCiscoIosSsh, false, false, true, true, false, false, true},
        {false, kDevicePixSsh, true, false, true, true, true, true, true},
        {false, kDeviceJuniperSsh, true, false, true, true, true, false, true},
        {false, kDeviceNetscreenTelnet, true, false, true, false, true, false, true},
        {false, kDeviceNetscreenSsh, false, true, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        const DeviceDialogEnabling on = DeviceDialogRules({c.junction, c.kind, c.override, c.descriptionEmpty});
        // The kind is streamed with each failure to name the row. The two junction rows share kind
        // 0.
        EXPECT_EQ(on.mAddress, c.address) << c.kind;
        EXPECT_EQ(on.mInterfaces, c.interfaces) << c.kind;
        EXPECT_EQ(on.mLogin, c.login) << c.kind;
        EXPECT_EQ(on.mEnablePassword, c.enable) << c.kind;
        EXPECT_EQ(on.mOk, c.ok) << c.kind;
    }
}

TEST_F(DeviceTreeTest, InsertEditAndDeleteSaveTheFileEachTime)
{
    Start();
    Insert(false, QStringLiteral("Site"), -1);
    // The first answer's record must carry the insertion dialog's caption.
    ASSERT_EQ(mUi->Last()->mCaption, QStringLiteral("Ovex - Network Item"));
    Tree().setCurrentItem(Tree().topLevelItem(0));
    // The address is typed with spaces around it, and the label and file must hold it trimmed.
    Insert(true, QStringLiteral("core"), kDeviceCiscoIosSsh, QStringLiteral("  192.0.2.1 "));
    EXPECT_EQ(Labels(), (QStringList{QStringLiteral("Site"), QStringLiteral(".core : 192.0.2.1")}));
    EXPECT_EQ(Saved()->FirstChild()->FirstChild()->Kind(), uint32_t(kDeviceCiscoIosSsh));

    // Edit: the dialog opens on the record, titled for editing.
    Tree().setCurrentItem(Tree().topLevelItem(0)->child(0));
    // Editing must open prefilled with the stored address. Interfaces typed with surrounding
    // spaces must be saved trimmed and show up in the log window's title.
    mUi->QueueDialog(Answer<DeviceDialog>([](DeviceDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Editing Network Item"));
        EXPECT_EQ(d.Address()->text(), QStringLiteral("192.0.2.1"));
        d.Interfaces()->setText(QStringLiteral(" Ethernet0, Serial0 "));
    }));
    Main().Execute(Command::EditDevice);
    EXPECT_EQ(Saved()->FirstChild()->FirstChild()->Interfaces(), "Ethernet0, Serial0");
    EXPECT_EQ(Log().windowTitle(), QStringLiteral("Ovex - core : 192.0.2.1 (Ethernet0, Serial0)"));

    // Delete asks; No keeps everything, Yes removes the item with its subtree.
    Tree().setCurrentItem(Tree().topLevelItem(0));
    // No is answered first, and the junction must survive with its child. The text names both the
    // junction and its one device, with "\r\n" line breaks.
    mUi->QueueMessage(MessageResult::No);
    Main().Execute(Command::DeleteDevice);
    EXPECT_EQ(Boxes().back(), QStringLiteral("WARNING|Are you sure you want to permanently delete the junction \"Site\" "
                                             "and the device in it?\r\n\r\nThe addresses, logins and passwords stored "
                                             "for them are deleted too."));
    EXPECT_EQ(mUi->Last()->mButtons, MessageButtons::YesNo);
    EXPECT_EQ(Tree().topLevelItemCount(), 1);
    mUi->QueueMessage(MessageResult::Yes);
    // The keyboard command path with Yes removes the junction and its subtree, both from the tree
    // and from the saved file.
    Main().Execute(Command::DeleteDeviceKey);
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    EXPECT_EQ(Saved()->ChildCount(), 0u);
    // Every queued answer must have been used.
    EXPECT_EQ(mUi->Unanswered(), 0);
}

TEST_F(DeviceTreeTest, CancelAndNoSelectionChangeNothing)
{
    Start();
    // A rejected insertion must add no item and leave the device file empty.
    mUi->QueueDialog([](QDialog&, DialogKind) { return int(QDialog::Rejected); });
    Main().Execute(Command::InsertDevice);
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    EXPECT_TRUE(ReadFile("router.ini").isEmpty());
    // Edit, insert child and delete need a selected item, from the menu and the shortcut alike.
    const size_t asked = mUi->Records().size();
    for (Command command : {Command::EditDevice, Command::EditDeviceKey, Command::InsertChildDevice,
                            Command::DeleteDevice, Command::DeleteDeviceKey})
        Main().Execute(command);
    EXPECT_EQ(mUi->Records().size(), asked);
}

TEST_F(DeviceTreeTest, FocusingAPasswordFieldKeepsTheStoredPassword)
{
    Start();
    Insert(false, QStringLiteral("r1"), kDeviceCiscoIosTelnet);
    Tree().setCurrentItem(Tree().topLevelItem(0));
    // Override on with a login, password and enable password typed key by key, so the edits
    // register as typed input.
    mUi->QueueDialog(Answer<DeviceDialog>([](DeviceDialog& d) {
        d.Override()->setChecked(true);
        d.Login()->setText(QStringLiteral("admin"));
        QTest::keyClicks(d.Password(), QStringLiteral("s3cret"));
        QTest::keyClicks(d.EnablePassword(), QStringLiteral("en"));
    }));
    Main().Execute(Command::EditDevice);
    ASSERT_EQ(mApp->Root().FirstChild()->Password(), "s3cret");

    // Focus both fields without typing: nothing changes.
    mUi->QueueDialog(Answer<DeviceDialog>([](DeviceDialog& d) {
        // A stored password is shown as the hidden placeholder. Focusing the fields without typing
        // must not replace the stored value with that placeholder.
        EXPECT_EQ(d.Password()->text(), QString::fromLatin1(kHiddenPassword));
        // The dialog is shown so that focus can actually move, and processEvents delivers the
        // focus events before it is hidden again.
        d.show();
        d.Password()->setFocus();
        d.EnablePassword()->setFocus();
        QApplication::processEvents();
        d.hide();
    }));
    Main().Execute(Command::EditDevice);
    EXPECT_EQ(mApp->Root().FirstChild()->Password(), "s3cret");
    EXPECT_EQ(mApp->Root().FirstChild()->EnablePassword(), "en");
    EXPECT_EQ(Saved()->FirstChild()->Password(), "s3cret");
}

TEST_F(DeviceTreeTest, OkNeedsADescription)
{
    Start();
    // OK starts disabled and enables once a description exists. NetScreen SSH disables interfaces
    // but not the address, and unchecking override disables the login. The dialog is rejected, so
    // nothing is saved.
    mUi->QueueDialog(Answer<DeviceDialog>([](DeviceDialog& d) {
        EXPECT_FALSE(d.OkButton()->isEnabled());
        d.Description()->setText(QStringLiteral("x"));
        EXPECT_TRUE(d.OkButton()->isEnabled());
        d.SelectKind(kDeviceNetscreenSsh);
        EXPECT_FALSE(d.Interfaces()->isEnabled());
        EXPECT_TRUE(d.Address()->isEnabled());
        d.Override()->setChecked(false);
        EXPECT_FALSE(d.Login()->isEnabled());
    }, QDialog::Rejected));
    Main().Execute(Command::InsertDevice);
}

// Top level A, B (with children B1 and B2), C, written to the device file before the start. The
// window is resized so that the items have room on screen.
class DragTest : public DeviceTreeTest {
protected:
    // A, B (with children B1, B2), C at the top level.
    void SetUp() override
    {
        DeviceTreeTest::SetUp();
        OvexRouter root;
        for (const char* name : {"A", "B", "C"})
            root.AddNewChild()->SetDescription(name);
        root.ChildAt(1)->AddNewChild()->SetDescription("B1");
        root.ChildAt(1)->AddNewChild()->SetDescription("B2");
        WriteFile("router.ini", QByteArray::fromStdString(RouterFileText(root)));
        Start();
        Main().resize(400, 500);
    }

    QTreeWidgetItem* Item(const QString& label)
    {
        // Exact, recursive match; null when no item has that label.
        const QList<QTreeWidgetItem*> found = Tree().findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    // A point in the item at a fraction of its height.
    QPoint At(const QString& label, double fraction)
    {
        // y is the item's top plus its height times the fraction, truncated. With a 20-pixel item
        // at top 40, 0.9 gives 58, in the bottom quarter.
        const QRect rect = Tree().visualItemRect(Item(label));
        return QPoint(rect.center().x(), rect.top() + static_cast<int>(rect.height() * fraction));
    }

    // Drags `what` to the point; true when it moved.
    bool Drop(const QString& what, QPoint point)
    {
        // The drop place is computed for the dragged item and passed to MoveItem, whose result
        // says whether anything moved.
        const DeviceTree::DropPlace place = Tree().PlaceAt(point, Item(what));
        return Tree().MoveItem(Item(what), place);
    }
};

TEST(DropZones, QuarterHalfQuarter)
{
    struct Case {
        int y, height;
        DropZone want;
    } cases[] = {{0, 20, DropZone::Top},    {4, 20, DropZone::Top},     {5, 20, DropZone::Middle},
                 {14, 20, DropZone::Middle}, {15, 20, DropZone::Bottom}, {19, 20, DropZone::Bottom}};
    // For a height of 20 the quarter is 5 pixels: y 0–4 is Top, 5–14 Middle, and 15–19 Bottom.
    for (const Case& c : cases)
        EXPECT_EQ(DropZoneAt(c.y, c.height), c.want) << c.y;
}

TEST_F(DragTest, DropPlacesFollowTheQuarters)
{
    using K = DeviceTree::DropKind;
    struct Case {
        const char* dragged;
        const char* target;
        double fraction;
        K kind;
        const char* placeTarget;
    } cases[] = {
        {"A", "C", 0.1, K::Before, "C"},
        {"A", "C", 0.5, K::Onto, "C"},
        {"A", "C", 0.9, K::After, "C"},
        {"A", "B", 0.9, K::Before, "B1"},   // bottom quarter of an item with children
        {"A", "A", 0.5, K::Invalid, ""},    // onto itself
        {"A", "B", 0.1, K::Invalid, ""},    // before its own next sibling: stays
        {"C", "B2", 0.9, K::After, "B2"},
        {"B", "B1", 0.5, K::Invalid, ""},   // into its own subtree
        {"B", "A", 0.9, K::Invalid, ""},    // after its own previous sibling: stays
    };
    // The bottom quarter of B becomes "before B1", its first child. Drops onto the item itself,
    // into its own subtree, or next to itself where it already stands are Invalid.
    for (const Case& c : cases) {
        const DeviceTree::DropPlace place = Tree().PlaceAt(At(QString::fromLatin1(c.target), c.fraction), Item(QString::fromLatin1(c.dragged)));
        EXPECT_EQ(place.mKind, c.kind) << c.dragged << " on " << c.target << " at " << c.fraction;
        if (c.kind != K::Invalid) {
            EXPECT_EQ(place.mTarget, Item(QString::fromLatin1(c.placeTarget))) << c.dragged << " on " << c.target;
        }
    }
    // Below the last item: after the last top-level item.
    const QPoint below(10, Tree().viewport()->height() - 2);
    EXPECT_EQ(Tree().PlaceAt(below, Item(QStringLiteral("A"))).mKind, K::After);
    EXPECT_EQ(Tree().PlaceAt(below, Item(QStringLiteral("A"))).mTarget, Item(QStringLiteral("C")));
    EXPECT_EQ(Tree().PlaceAt(below, Item(QStringLiteral("C"))).mKind, K::Invalid);
}

TEST_F(DragTest, MovesRecordsAndItemsAndSaves)
{
    // The middle of B2 makes A its child, and the file must follow each move.
    EXPECT_TRUE(Drop(QStringLiteral("A"), At(QStringLiteral("B2"), 0.5)));  // onto B2
    EXPECT_EQ(Labels(), (QStringList{"B", ".B1", ".B2", "..A", "C"}));
    std::unique_ptr<OvexRouter> saved = Saved();
    EXPECT_EQ(saved->ChildAt(0)->ChildAt(1)->FirstChild()->Description(), "A");

    // The top quarter of B1 puts C before it as B's first child.
    EXPECT_TRUE(Drop(QStringLiteral("C"), At(QStringLiteral("B1"), 0.1)));  // before B1: first under B
    EXPECT_EQ(Labels(), (QStringList{"B", ".C", ".B1", ".B2", "..A"}));
    EXPECT_TRUE(Drop(QStringLiteral("A"), At(QStringLiteral("B"), 0.1)));  // before B at the top
    EXPECT_EQ(Labels(), (QStringList{"A", "B", ".C", ".B1", ".B2"}));
    EXPECT_EQ(Saved()->FirstChild()->Description(), "A");
    EXPECT_EQ(Saved()->ChildAt(1)->FirstChild()->Description(), "C");
}

TEST_F(DragTest, ADropThatMovesNothingDoesNotSave)
{
    const QByteArray before = ReadFile("router.ini");
    // Onto B while B2 already is its last child.
    EXPECT_FALSE(Drop(QStringLiteral("B2"), At(QStringLiteral("B"), 0.5)));
    EXPECT_FALSE(QFile::exists(Path("router.ini.1")));
    EXPECT_EQ(ReadFile("router.ini"), before);
}

}  // namespace
