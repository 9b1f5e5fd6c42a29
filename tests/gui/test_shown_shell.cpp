// The windows as a person meets them: keys act in the window that is active, menus are current
// without being opened, windows open where they hide no menu bar, reports and the manual show in
// the program's own viewer.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTreeWidget>

#include "devices/deviceops.h"
#include "devices/routerfile.h"
#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editorhost.h"
#include "placement.h"
#include "shownprogram.h"
#include "textviewer.h"
#include "update/updatedialog.h"

namespace {

// Entries come through the editor's own dialog; keys go to whatever has focus.
class ShownShell : public ShownProgram {
protected:
    // Both helpers look a tree item up by its label text; the tests expect nullptr once the item
    // is gone.
    QTreeWidgetItem* DeviceItem() { return Item("R1 :"); }
    QTreeWidgetItem* JunctionItem() { return Item("Site"); }

    // Appends `count` entries through the dialog Append Item opens.
    void Append(AccessListPane& pane, int count)
    {
        // The Append Item button is chosen by which pane object was passed in.
        const char* button = &pane == &In() ? "inboundAppendItem" : "outboundAppendItem";
        for (int i = 0; i < count; ++i) {
            Modal().Then(QStringLiteral("Add ACL Entry"), [i](QWidget& w) {
                Choose(w, "targetMask", QStringLiteral("Single IP"));
                Type(w, "targetAddress", QStringLiteral("192.0.2.%1").arg(10 + i));
                Press(w, QDialogButtonBox::Ok);
            });
            QTest::mouseClick(Child<QPushButton>(Window(), button), Qt::LeftButton);
            ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
        }
    }

    // Focus in the pane's list with its first row selected, the editor active.
    void FocusList(AccessListPane& pane, int row = 0)
    {
        // Editor shortcuts are tested through the active window, so the editor is activated and
        // its activation awaited before focus moves into the list.
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        pane.ListView()->setFocus();
        pane.WListView::Select(row, true);
        ASSERT_EQ(QApplication::focusWidget(), pane.ListView());
    }

    // A key to the focused widget; after a closed box the focus may be nowhere (a window manager
    // would give it back), so the last focused window is active again first.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The QPointer turns null if the remembered widget is destroyed, so this recovery is
        // skipped in that case.
        if (!QApplication::focusWidget() && mLastFocus) {
            mLastFocus->window()->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(mLastFocus->window()));
            mLastFocus->setFocus();
        }
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no focus for the key";
        // The widget is remembered so that a later key can restore focus after a modal box has
        // taken it away.
        mLastFocus = focus;
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }
    QPointer<QWidget> mLastFocus;
};

TEST_F(ShownShell, EditorKeysActOnTheFocusedPaneOnly)
{
    StartWithEditor();
    Append(In(), 2);
    ASSERT_EQ(In().Count(), 2);
    Tree().setCurrentItem(DeviceItem());

    // Ctrl+C then Ctrl+V in the other pane copies the entry; the tree and router.ini stay.
    FocusList(In());
    // Ctrl+C copies the selected first entry of the inbound pane; Ctrl+V in the outbound pane adds
    // one copy there.
    Key(Qt::Key_C, Qt::ControlModifier);
    FocusList(Out());
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Out().Count(), 1);
    EXPECT_EQ(In().Count(), 2);

    // Ctrl+Z undoes in the focused pane only; Ctrl+Y and Ctrl+Shift+Z redo.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Out().Count(), 0);
    EXPECT_EQ(In().Count(), 2);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Out().Count(), 1);
    // Undo followed by Ctrl+Shift+Z leaves the outbound count back at 1, which shows that both
    // redo keys work.
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Out().Count(), 1);

    // Ctrl+A selects every entry of the focused pane and checks no device.
    FocusList(In());
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(In().ListView()->selectedItems().size(), 2);
    // With no device checked, Ctrl+A reached only the list and not the main window's check-all
    // command.
    EXPECT_TRUE(mApp->CheckedDevices().empty());

    // Delete asks the editor's question about both entries; No keeps them.
    Modal().Then(QStringLiteral("the editor's delete question"), [](QWidget& w) {
        auto* box = qobject_cast<QMessageBox*>(&w);
        ASSERT_NE(box, nullptr);
        // The question counts the selected entries, two after Ctrl+A.
        EXPECT_EQ(box->text(), QStringLiteral("Are you sure you want to delete these 2 entries?"));
        Press(w, QMessageBox::No);
    });
    Key(Qt::Key_Delete);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    EXPECT_EQ(In().Count(), 2);
    // Answering No leaves the list, router.ini and the tree as they were.
    EXPECT_EQ(ReadFile("router.ini"), mRouterIni);
    EXPECT_NE(DeviceItem(), nullptr);
}

TEST_F(ShownShell, DeleteInTheTreeStillDeletesTheDeviceAfterItsQuestion)
{
    StartWithEditor();
    Append(In(), 1);
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    Tree().setFocus();
    Tree().setCurrentItem(DeviceItem());

    // No first: nothing goes.
    Modal().Then(QStringLiteral("delete question, No"), [](QWidget& w) { Press(w, QMessageBox::No); });
    Key(Qt::Key_Delete);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    EXPECT_NE(DeviceItem(), nullptr);

    Modal().Then(QStringLiteral("delete question, Yes"), [](QWidget& w) { Press(w, QMessageBox::Yes); });
    // After the first box closes, focus may be nowhere, so the main window is activated and the
    // tree focused again.
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    Tree().setFocus();
    Key(Qt::Key_Delete);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    EXPECT_EQ(DeviceItem(), nullptr);
    // Deleting the device rewrites router.ini without R1, and the editor's inbound list keeps its
    // one entry.
    EXPECT_FALSE(ReadFile("router.ini").contains("R1"));
    EXPECT_EQ(In().Count(), 1);

    // Ctrl+A in the main window still checks the devices, and selects no entry.
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    Tree().setFocus();
    Key(Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A in the tree must not select entries in the editor's list.
    EXPECT_EQ(In().ListView()->selectedItems().size(), 0);
}

TEST_F(ShownShell, KeysInTheLogWindowDoNotReachTheTree)
{
    StartWithEditor();
    Tree().setCurrentItem(DeviceItem());
    Log().show();
    Log().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Log()));
    // If no widget holds focus after activation, the keys go to the log window itself.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &Log();
    QTest::keyClick(focus, Qt::Key_Delete);
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    // A question would have run modally inside the key press and been closed as not expected.
    EXPECT_TRUE(Modal().Seen().isEmpty()) << Modal().Seen().join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(DeviceItem(), nullptr);
    // Neither key deleted the device or checked any device.
    EXPECT_TRUE(mApp->CheckedDevices().empty());
}

TEST_F(ShownShell, EditMenuOffersUndoAndRedoWithTheirKeys)
{
    StartWithEditor();
    QAction* undo = Window().MenuAction(QStringLiteral("editUndo"));
    QAction* redo = Window().MenuAction(QStringLiteral("editRedo"));
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    // Undo is bound to Ctrl+Z; redo must accept both Ctrl+Y and Ctrl+Shift+Z.
    EXPECT_TRUE(undo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));
    EXPECT_TRUE(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
    EXPECT_TRUE(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    // With nothing done yet, undo starts disabled.
    EXPECT_FALSE(undo->isEnabled());

    // The state follows the list at once, without opening the menu.
    Append(In(), 1);
    FocusList(In());
    // The actions update as the list changes, checked here without opening the Edit menu.
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    EXPECT_EQ(In().Count(), 0);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(In().Count(), 1);
}

TEST_F(ShownShell, UndoingAMergeGivesBackTheFilesLabel)
{
    StartWithEditor();
    Append(In(), 1);
    // QueueFile supplies the path that the next file chooser returns; Save(true) saves through
    // that chooser.
    mUi->QueueFile(Path("other.acl"));
    ASSERT_TRUE(In().Save(true));
    Append(In(), 1);
    mUi->QueueFile(Path("mine.acl"));
    // mine.acl is saved with two entries and other.acl with one, so the label names mine before
    // the merge.
    ASSERT_TRUE(In().Save(true));
    const QString fileLabel = In().FileLabelText();
    ASSERT_TRUE(fileLabel.contains(QStringLiteral("mine"))) << fileLabel.toStdString();

    mUi->QueueFile(Path("other.acl"));
    // The chooser returns other.acl for the merge, and the Merge Options dialog is accepted as it
    // stands.
    Modal().Then(QStringLiteral("Merge Options"), [](QWidget& w) { Press(w, QDialogButtonBox::Ok); });
    QTest::mouseClick(Child<QPushButton>(Window(), "inboundMerge"), Qt::LeftButton);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    ASSERT_NE(In().FileLabelText(), fileLabel);

    FocusList(In());
    Key(Qt::Key_Z, Qt::ControlModifier);
    // A single undo of the merge restores the file label, the path mine.acl and the two entries
    // together.
    EXPECT_EQ(In().FileLabelText(), fileLabel);
    EXPECT_EQ(In().Path(), Path("mine.acl"));
    EXPECT_EQ(In().Count(), 2);
}

TEST_F(ShownShell, EntryDialogAddressFieldsHoldAWholeAddress)
{
    StartWithEditor();
    Modal().Then(QStringLiteral("Add ACL Entry"), [](QWidget& w) {
        for (const char* name : {"sourceAddress", "targetAddress"}) {
            auto* edit = Child<QLineEdit>(w, name);
            ASSERT_NE(edit, nullptr);
            // The field must fit the widest dotted quad plus 8 pixels of margin.
            const int text = edit->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255"));
            EXPECT_GE(edit->width(), text + 8) << name;
        }
        Press(w, QDialogButtonBox::Cancel);
    });
    QTest::mouseClick(Child<QPushButton>(Window(), "inboundAppendItem"), Qt::LeftButton);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
}

TEST_F(ShownShell, MainMenusAreCurrentWithoutOpeningThem)
{
    StartWithEditor();
    QAction* display = Main().Action(Command::DisplayConfiguration);
    QAction* remove = Main().Action(Command::DeleteDevice);
    QAction* exportCisco = Main().Action(Command::ExportCiscoConfiguration);

    // A junction cannot show a configuration but can be deleted; with no current item, delete is
    // disabled.
    Tree().setCurrentItem(JunctionItem());
    EXPECT_FALSE(display->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    Tree().setCurrentItem(DeviceItem());
    EXPECT_TRUE(display->isEnabled());
    Tree().setCurrentItem(nullptr);
    EXPECT_FALSE(remove->isEnabled());

    // Cisco export stays disabled while the outbound list is empty and becomes enabled after one
    // entry is added.
    EXPECT_FALSE(exportCisco->isEnabled());
    Append(Out(), 1);
    EXPECT_TRUE(exportCisco->isEnabled());
    // The outbound pane is focused first because undo acts on the focused pane; undoing the only
    // entry disables export again.
    FocusList(Out());
    Window().MenuAction(QStringLiteral("editUndo"))->trigger();
    EXPECT_FALSE(exportCisco->isEnabled());
}

TEST_F(ShownShell, EveryMenuItemHasAnAccessKeyAndHelpFitsTheDefaultWidth)
{
    StartWithEditor();
    std::vector<QMenuBar*> bars{Main().menuBar(), Window().MenuBar()};
    for (QMenuBar* bar : bars) {
        for (QAction* top : bar->actions()) {
            // An '&' in the text marks the access key; separators have no text and are skipped.
            EXPECT_TRUE(top->text().contains(QLatin1Char('&'))) << top->text().toStdString();
            for (QAction* item : top->menu()->actions()) {
                if (!item->isSeparator()) {
                    EXPECT_TRUE(item->text().contains(QLatin1Char('&'))) << item->text().toStdString();
                }
            }
        }
    }
    for (QAction* item : Main().ContextMenu()->actions()) {
        if (!item->isSeparator()) {
            EXPECT_TRUE(item->text().contains(QLatin1Char('&'))) << item->text().toStdString();
        }
    }
    for (QAbstractButton* button : Window().findChildren<QAbstractButton*>()) {
        // Buttons named with the qt_ prefix are skipped, so only the editor's own buttons are
        // checked.
        if (!button->objectName().startsWith(QStringLiteral("qt_"))) {
            EXPECT_TRUE(button->text().contains(QLatin1Char('&'))) << button->objectName().toStdString();
        }
    }

    // Help is in the bar itself, not in the overflow of a bar too narrow.
    QMenuBar* bar = Main().menuBar();
    // The Help entry must have a non-empty geometry lying wholly inside the bar's rectangle.
    const QRect help = bar->actionGeometry(Main().HelpMenu()->menuAction());
    EXPECT_FALSE(help.isEmpty());
    EXPECT_TRUE(bar->rect().contains(help)) << help.right() << " > " << bar->width();
}

// After start-up and after the editor and log window open, every window is on the screen and none
// covers the menu bar of a window opened before it.
TEST_F(ShownShell, WindowsCascadeOnTheScreenWithoutHidingMenuBars)
{
    StartWithEditor();
    // The toggles reopen the editor after the log window, so both placements are exercised; both
    // must end up visible.
    Main().Execute(Command::ToggleEditorWindow);  // closes
    Main().Execute(Command::ToggleLogWindow);
    Main().Execute(Command::ToggleLogWindow);
    Main().Execute(Command::ToggleEditorWindow);
    ASSERT_TRUE(Window().isVisible());
    ASSERT_TRUE(Log().isVisible());

    const QRect screen = Main().screen()->availableGeometry();
    const std::vector<QWidget*> order{&Main(), &Log(), &Window()};
    // The title bar and the menu bar of each are on the screen (a screen smaller than the editor's
    // smallest size cannot hold all of it).
    for (QWidget* w : order) {
        const QRect frame = w->frameGeometry();
        // Only the top 60 pixels are checked, clipped to the screen width, which covers the title
        // bar and the menu bar.
        EXPECT_TRUE(screen.contains(QRect(frame.topLeft(), QSize(std::min(frame.width(), screen.width()), 60))))
            << w->objectName().toStdString() << " at " << frame.x() << "," << frame.y();
    }
    auto menuBarOf = [](QWidget* w) -> QRect {
        // A direct child menu bar is preferred; otherwise any descendant is used, mapped to global
        // coordinates so it can be compared with frame geometry.
        QMenuBar* bar = w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
        if (!bar) bar = w->findChild<QMenuBar*>();
        return bar ? QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()) : QRect();
    };
    // Each window may cover only windows listed after it in order, never the menu bar of one
    // listed before.
    for (size_t earlier = 0; earlier < order.size(); ++earlier)
        for (size_t later = earlier + 1; later < order.size(); ++later) {
            const QRect bar = menuBarOf(order[earlier]);
            if (bar.isEmpty()) continue;
            EXPECT_FALSE(order[later]->frameGeometry().intersects(bar))
                << order[later]->objectName().toStdString() << " covers the menu bar of "
                << order[earlier]->objectName().toStdString();
        }
}

TEST_F(ShownShell, ARememberedPlaceOffEveryScreenIsNotUsed)
{
    // The stored editor position 40000,30000 lies off any usual screen, while the main window's
    // 30,40 is used as it stands.
    WriteFile("user.conf", "[General]\nAccess_Dialog_Pos_x=40000\nAccess_Dialog_Pos_y=30000\n"
                           "Main_Dialog_Pos_x=30\nMain_Dialog_Pos_y=40\n");
    StartWithEditor();
    EXPECT_EQ(Main().pos(), QPoint(30, 40));
    const QRect screen = Main().screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(Window().frameGeometry().topLeft())) << Window().x() << "," << Window().y();
    // The editor is placed on the screen and below the main window.
    EXPECT_GT(Window().y(), Main().y());
}

TEST(Cascade, StaysOnTheScreenAndBelowTheAnchorsMenu)
{
    // Cases on an 800x600 screen with a 60-pixel step and a 240x160 minimum size: one step from
    // 10,10 lands at 70,70. Two steps give 130,130; the width 820 shrinks to 800, x moves to 0 and
    // the height becomes 600-130=470. 660+300 would pass 800, so x becomes 500. At y 560 the
    // height would be 40, below the minimum, so 160 is used and y stays 560.
    const QRect screen(0, 0, 800, 600);
    struct Case {
        QPoint anchor;
        int steps;
        QSize size;
        QRect want;
    } cases[] = {
        {{10, 10}, 1, {300, 200}, {70, 70, 300, 200}},
        {{10, 10}, 2, {820, 640}, {0, 130, 800, 470}},      // narrowed and shortened to the screen
        {{600, 10}, 1, {300, 200}, {500, 70, 300, 200}},    // moved back left
        {{10, 500}, 1, {300, 200}, {70, 560, 300, 160}},   // never above the anchor's menu
    };
    for (const Case& c : cases)
        EXPECT_EQ(CascadeRect(c.anchor, c.steps, 60, c.size, QSize(240, 160), screen), c.want)
            << c.anchor.x() << "," << c.anchor.y() << " x" << c.steps;
}

TEST_F(ShownShell, ClosingTheEditorByItsTitleBarClearsTheWindowTick)
{
    StartWithEditor();
    QAction* tick = Main().Action(Command::ToggleEditorWindow);
    ASSERT_TRUE(tick->isChecked());
    // Closing through close(), as the title bar does, must clear the Toggle Editor Window tick as
    // well.
    Window().close();
    EXPECT_FALSE(Window().isVisible());
    EXPECT_FALSE(tick->isChecked());
    tick->trigger();
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(tick->isChecked());
}

TEST_F(ShownShell, CompareShowsItsReportInTheProgramsViewer)
{
    StartWithEditor();
    Append(In(), 1);
    mUi->QueueFile(Path("one.acl"));
    ASSERT_TRUE(In().Save(true));
    Append(In(), 1);
    mUi->QueueFile(Path("two.acl"));
    ASSERT_TRUE(In().Save(true));
    // Compare asks for two files in turn; the chooser returns one.acl, then two.acl.
    mUi->QueueFile(Path("one.acl"));
    mUi->QueueFile(Path("two.acl"));
    Main().Action(Command::CompareAcls)->trigger();
    TextViewer* viewer = nullptr;
    // The viewer is found as a child of the main window and may take a moment to appear.
    ASSERT_TRUE(WaitFor([&] { return (viewer = Main().findChild<TextViewer*>()) && viewer->isVisible(); }));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Ovex - Compare Two ACL's"));
    EXPECT_FALSE(viewer->Editor()->toPlainText().isEmpty());
    EXPECT_TRUE(QTest::qWaitForWindowActive(viewer));
    // Escape closes it.
    QPointer<TextViewer> alive(viewer);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return alive.isNull() || !alive->isVisible(); }));
}

TEST_F(ShownShell, HelpOpensTheManualInTheProgramsViewer)
{
    StartWithEditor();
    // The manual is set through OVEX_MANUAL for the length of this test.
    ScopedEnv manual("OVEX_MANUAL", "");
    Main().Action(Command::Manual)->trigger();
    TextViewer* viewer = Main().findChild<TextViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Ovex - Manual"));
    EXPECT_TRUE(viewer->Editor()->toPlainText().contains(QStringLiteral("Ovex Manual")));
    EXPECT_TRUE(QTest::qWaitForWindowActive(viewer));
    // A copy in the data folder is what a browser would open.
    EXPECT_TRUE(QFile::exists(Path("ovex-manual.html")));
    // The open-in-browser action is visible exactly when BrowserAvailable reports a browser.
    EXPECT_EQ(viewer->BrowserAction()->isVisible(), BrowserAvailable());
    viewer->close();
}

TEST_F(ShownShell, ViewerFindsTextAndEscapeClosesTheFindBarThenTheViewer)
{
    StartWithEditor();
    TextViewer* viewer = TextViewer::Open(*mApp, QStringLiteral("hostname r1\ninterface e0\n ip access-group 101 in\n"),
                                          QStringLiteral("Device Configuration Information"), QStringLiteral("x.txt"));
    QPointer<TextViewer> alive(viewer);
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    viewer->Editor()->setFocus();
    QAction* find = viewer->findChild<QAction*>(QStringLiteral("viewerFind"));
    ASSERT_NE(find, nullptr);
    // Find uses the platform's standard Find shortcut, and triggering it moves focus to the find
    // field.
    EXPECT_EQ(find->shortcut(), QKeySequence(QKeySequence::Find));
    find->trigger();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == viewer->FindText(); }));
    QTest::keyClicks(viewer->FindText(), QStringLiteral("access-group"));
    // Return searches for the typed text, and the match becomes the editor's selection.
    Key(Qt::Key_Return);
    EXPECT_EQ(viewer->Editor()->textCursor().selectedText(), QStringLiteral("access-group"));
    // The first Escape only hides the find bar and keeps the viewer; the second closes the viewer.
    Key(Qt::Key_Escape);
    EXPECT_TRUE(alive);
    EXPECT_FALSE(viewer->FindText()->isVisible());
    Key(Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return alive.isNull() || !alive->isVisible(); }));
}

TEST_F(ShownShell, ViewerStaysInFrontAfterSaveAs)
{
    StartWithEditor();
    TextViewer* viewer = TextViewer::Open(*mApp, QStringLiteral("hostname r1\n"), QStringLiteral("Device Configuration Information"),
                                          QStringLiteral("x.txt"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    // The chooser hands the focus back to some other window, as a file dialog may.
    mUi->QueueFile(Path("saved.txt"));
    // Activating the main window first mimics a file dialog that returns focus elsewhere; SaveAs
    // must bring the viewer back to the front.
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    EXPECT_TRUE(viewer->SaveAs());
    EXPECT_TRUE(QTest::qWaitForWindowActive(viewer));
    viewer->close();
}

TEST_F(ShownShell, StatusBarShowsProgressWhileOperationsRun)
{
    StartWithEditor();
    QProgressBar* progress = Main().Progress();
    EXPECT_FALSE(progress->isVisible());
    Main().activateWindow();
    Tree().setCurrentItem(DeviceItem());
    // Nothing listens on the device's address: the operation fails, and its summary is answered.
    Modal().Then(QStringLiteral("the operation's summary"), [](QWidget& w) {
        // The summary is closed with done() when it is a message box; any other window is just
        // closed.
        if (auto* box = qobject_cast<QMessageBox*>(&w))
            box->done(QMessageBox::Ok);
        else
            w.close();
    });
    Main().Action(Command::DisplayConfiguration)->trigger();
    // Poll updates the status bar at once, so the progress bar and the "running" text are checked
    // while the operation still runs.
    Main().Poll();
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(Main().StatusText()->text().contains(QStringLiteral("running"))) << Main().StatusText()->text().toStdString();
    EXPECT_TRUE(WaitFor([&] { return !mApp->HasWork(); }, 20000));
    // The summary box can come after the queue drains, so it is awaited before the progress bar is
    // expected to hide.
    Modal().WaitDone(20000);
    EXPECT_TRUE(WaitFor([&] { return !progress->isVisible(); }));
}

TEST_F(ShownShell, ConfigurationViewerIsActiveAndNamesTheDevice)
{
    StartWithEditor();
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    mApp->Host().ShowText("hostname r1\n", kConfigurationTitle, kConfigurationNamePrefix, "127.0.0.1:2301");
    auto* viewer = Main().findChild<TextViewer*>();
    ASSERT_NE(viewer, nullptr);
    // The title adds the device name R1 in front of the address passed in.
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Ovex - ") + QString::fromLatin1(kConfigurationTitle) +
                                         QStringLiteral(" - R1 (127.0.0.1:2301)"));
    EXPECT_TRUE(QTest::qWaitForWindowActive(viewer));
    viewer->close();
}

TEST_F(ShownShell, SavedCountersGetANameAndFilterOfTheirOwn)
{
    StartWithEditor();
    mUi->QueueFile(Path("counters.txt"));
    mApp->Host().SaveText("access-list 101 permit ip any any (12 matches)\n", kCountersNamePrefix, "127.0.0.1:2301");
    // Records holds each file-chooser request, including the suggested name and the filters.
    const auto& record = mUi->Records().back();
    // In the suggested name, the colon in the address becomes a dash, and more text follows.
    EXPECT_TRUE(record.mText.startsWith(QStringLiteral("counters-127.0.0.1-2301-"))) << record.mText.toStdString();
    EXPECT_FALSE(record.mFilters.join(QLatin1Char(' ')).contains(QStringLiteral("config"), Qt::CaseInsensitive));
    EXPECT_TRUE(record.mFilters.value(0).contains(QStringLiteral("counters")));
    EXPECT_TRUE(ReadFile("counters.txt").startsWith("access-list 101"));
    // Configurations keep theirs.
    mUi->QueueFile(Path("config.txt"));
    mApp->Host().SaveText("hostname r1\n", kConfigurationNamePrefix, "127.0.0.1:2301");
    EXPECT_TRUE(mUi->Records().back().mText.startsWith(QStringLiteral("config-")));
    // Configuration saves suggest a config- name and keep the router config TXT filter first.
    EXPECT_EQ(mUi->Records().back().mFilters.value(0), QStringLiteral("Router config (TXT) files (*.TXT)"));
}

TEST(UpdateDialogText, HasNoSpaceBeforeItsComma)
{
    UpdateDialog dialog(nullptr);
    // The dialog's label is found by its object name updateText.
    const QString text = dialog.findChild<QLabel*>(QStringLiteral("updateText"))->text();
    EXPECT_TRUE(text.contains(QStringLiteral("updates are available, keeping"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(" ,")));
}

TEST(OperationsStatus, SaysHowManyRunAndWait)
{
    // One operation uses the singular; with nothing waiting, the waiting clause is left out.
    EXPECT_EQ(OperationsStatusText(1, 0), QStringLiteral("1 device operation running..."));
    EXPECT_EQ(OperationsStatusText(3, 2), QStringLiteral("3 device operations running, 2 waiting..."));
}

}  // namespace
