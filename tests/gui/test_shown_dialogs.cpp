// The editor as a person meets it: dialogs opened from their real buttons are shown modally and
// usable, and keys pressed in the editor act on the editor.
#include "shownprogram.h"

namespace {

class ShownEditor : public ShownProgram {
protected:
    void SetUp() override
    {
        ShownProgram::SetUp();
        StartWithEditor();
    }

    // Adds "permit tcp any 192.0.2.10/32 eq 80" through the dialog Append Item opens.
    void AppendThroughDialog()
    {
        Modal().Then(QStringLiteral("Add ACL Entry"), [](QWidget& w) {
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Add ACL Entry"));
            Choose(w, "targetMask", QStringLiteral("Single IP"));
            Type(w, "targetAddress", QStringLiteral("192.0.2.10"));
            Press(w, QDialogButtonBox::Ok);
        });
        QTest::mouseClick(Button("inboundAppendItem"), Qt::LeftButton);
        ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    }
};

}  // namespace

TEST_F(ShownEditor, EntryDialogsFromTheEditorAreUsable)
{
    // Cancel first: a dialog a person cannot close is the fault this guards against.
    Modal().Then(QStringLiteral("Add ACL Entry, cancelled"), [](QWidget& w) { Press(w, QDialogButtonBox::Cancel); });
    QTest::mouseClick(Button("inboundAppendItem"), Qt::LeftButton);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    EXPECT_EQ(In().Count(), 0);

    AppendThroughDialog();
    ASSERT_EQ(In().Count(), 1);
    EXPECT_EQ(In().List().mHead->mTargetCIDR, 128);

    // Edit Item on the selected row shows the entry and keeps the change.
    In().WListView::Select(0, true);
    Modal().Then(QStringLiteral("Edit ACL Entry"), [](QWidget& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Edit ACL Entry"));
        Click(w, "deny");
        Press(w, QDialogButtonBox::Ok);
    });
    QTest::mouseClick(Button("inboundEditItem"), Qt::LeftButton);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    EXPECT_EQ(In().List().mHead->mAction, kActionDeny);

    // Find opens its own dialog, usable too.
    Modal().Then(QStringLiteral("Find ACL Entry"), [](QWidget& w) { Press(w, QDialogButtonBox::Cancel); });
    QTest::mouseClick(Button("inboundFind"), Qt::LeftButton);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
}

TEST_F(ShownEditor, DeleteKeyInTheEditorDeletesEntriesNotTheSelectedDevice)
{
    AppendThroughDialog();
    AppendThroughDialog();
    ASSERT_EQ(In().Count(), 2);

    // The device is selected in the tree, as after a person looked at its log.
    Tree().setCurrentItem(Item("R1 :"));
    ASSERT_NE(Tree().SelectedRecord(), nullptr);

    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    QWidget* list = In().ListView();
    list->setFocus();
    In().WListView::Select(0, true);

    Modal().Then(QStringLiteral("the editor's delete question"), [](QWidget& w) {
        auto* box = qobject_cast<QMessageBox*>(&w);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->text().contains(QStringLiteral("permanently delete this item")))
            << "the device tree's question: " << box->text().toStdString();
        Press(w, box->text().contains(QStringLiteral("permanently delete this item")) ? QMessageBox::No
                                                                                      : QMessageBox::Yes);
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    Modal().WaitDone();
    EXPECT_TRUE(Modal().Done()) << Modal().Report().toStdString();

    EXPECT_EQ(In().Count(), 1);
    EXPECT_EQ(ReadFile("router.ini"), mRouterIni);
    EXPECT_NE(Item("R1 :"), nullptr);

    // Ctrl+A selects the focused pane's entries and checks no device.
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    list->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(mApp->CheckedDevices().empty());
    EXPECT_EQ(In().ListView()->selectedItems().size(), 1);
}
