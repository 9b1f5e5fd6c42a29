// Every dialog the menus open, opened from its real menu item or key, shown modally: it is the
// active modal widget, a person can use it (enabled fields, enabled OK and Cancel), and Escape
// closes it without doing anything.
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTreeWidget>

#include "devices/routerfile.h"
#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editorhost.h"
#include "shownprogram.h"

namespace {

// What a person needs to use the dialog: it is the active modal widget and enabled; it has some
// enabled field when it has fields; its OK and Cancel (or Yes/No, Close) buttons are enabled.
void ExpectUsable(QWidget& w, const QString& what)
{
    const std::string name = what.toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), &w) << name;
    EXPECT_TRUE(Usable(&w)) << name;
    int fields = 0, enabledFields = 0;
    for (QWidget* child : w.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&w))
            continue;
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QAbstractSpinBox*>(child) ||
            qobject_cast<QCheckBox*>(child) || qobject_cast<QRadioButton*>(child) || qobject_cast<QComboBox*>(child)) {
            ++fields;
            enabledFields += child->isEnabled() ? 1 : 0;
        }
    }
    if (fields > 0) {
        EXPECT_GT(enabledFields, 0) << name << ": every field is disabled";
    }
    int answers = 0;
    for (QPushButton* button : w.findChildren<QPushButton*>()) {
        const QString text = button->text().remove(QLatin1Char('&'));
        static const QStringList kAnswers{QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Close"),
                                          QStringLiteral("Yes"), QStringLiteral("No")};
        if (!button->isVisibleTo(&w) || !kAnswers.contains(text))
            continue;
        ++answers;
        // OK may wait for a required field; Cancel, No and Close never do.
        if (text != QStringLiteral("OK")) {
            EXPECT_TRUE(button->isEnabled()) << name << ": " << text.toStdString() << " is disabled";
        }
    }
    EXPECT_GT(answers, 0) << name << ": no OK, Cancel or Close";
}

// Checks the dialog, then presses Escape in it. A dialog Escape does not close is a failure and
// is closed, so the test goes on.
ModalAnswers::Answer UsableThenEscape(const QString& what)
{
    return [what](QWidget& w) {
        ExpectUsable(w, what);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && w.isAncestorOf(focus) ? focus : &w, Qt::Key_Escape);
        QPointer<QWidget> target(&w);
        QTimer::singleShot(1000, [target, what] {
            if (!target || !target->isVisible())
                return;
            ADD_FAILURE() << what.toStdString() << ": Escape did not close it";
            if (auto* dialog = qobject_cast<QDialog*>(target.data()))
                dialog->reject();
            else
                target->close();
        });
    };
}

class ShownMenus : public ShownProgram {
protected:
    void SetUp() override
    {
        ShownProgram::SetUp();
        WriteFile("router.cfg", "hostname r1\n!\nip access-list extended 101\n permit tcp any host 192.0.2.1 eq 80\n!\n");
        Start();
        Main().show();
        Editor().show();
    }

    QWidget& Editor() { return *mApp->Editor()->Window(); }

    // Opens through `open` (a menu item or key) the dialog titled `what` and closes it with Escape.
    void Check(const QString& what, const std::function<void()>& open)
    {
        Modal().Then(what, UsableThenEscape(what));
        open();
        EXPECT_TRUE(Modal().WaitDone()) << what.toStdString() << "\n" << Modal().Report().toStdString();
        ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; })) << what.toStdString();
    }

    void Trigger(Command command) { Main().Action(command)->trigger(); }

    void ActivateMain()
    {
        Main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
        Tree().setFocus();
    }
};

TEST_F(ShownMenus, MainWindowDialogsAreUsableAndEscapeClosesThem)
{
    ActivateMain();
    Tree().setCurrentItem(Item("R1"));
    Check(QStringLiteral("Log In"), [&] { Trigger(Command::LogInOut); });
    EXPECT_FALSE(mApp->LoggedIn());
    Check(QStringLiteral("Preferences"), [&] { Trigger(Command::Preferences); });
    Check(QStringLiteral("Insert Device"), [&] { Trigger(Command::InsertDevice); });
    Tree().setCurrentItem(Item("Site"));
    Check(QStringLiteral("Insert Child Device"), [&] { Trigger(Command::InsertChildDevice); });
    Tree().setCurrentItem(Item("R1"));
    ActivateMain();
    Check(QStringLiteral("Edit Device (Ctrl+E)"), [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    });
    ActivateMain();
    Check(QStringLiteral("Delete Device (Ctrl+D)"), [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    });
    EXPECT_EQ(ReadFile("router.ini"), mRouterIni);
    Check(QStringLiteral("Roll back"), [&] { Trigger(Command::RollBack); });
    Check(QStringLiteral("Find Using Text Search (Inbound)"), [&] { Trigger(Command::FindTextInbound); });
    Check(QStringLiteral("Find Using Text Search (Outbound)"), [&] { Trigger(Command::FindTextOutbound); });
    Check(QStringLiteral("View Deployment Log, nothing deployed"), [&] { Trigger(Command::ViewDeploymentLog); });
    Check(QStringLiteral("About"), [&] { Trigger(Command::About); });
    Check(QStringLiteral("Quick Start Wizard"), [&] { Trigger(Command::QuickStartWizard); });
    // Import: the chooser is the platform's; the list choice that follows is the program's.
    mUi->QueueFile(Path("router.cfg"));
    Check(QStringLiteral("Import Cisco Configuration, list choice"), [&] { Trigger(Command::ImportCiscoConfiguration); });
    EXPECT_EQ(ReadFile("router.ini"), mRouterIni);
}

TEST_F(ShownMenus, EditorDialogsAreUsableAndEscapeClosesThem)
{
    // One entry, saved, so that export, merge and deploy have something to work on.
    Modal().Then(QStringLiteral("Add ACL Entry"), [](QWidget& w) {
        Choose(w, "targetMask", QStringLiteral("Single IP"));
        Type(w, "targetAddress", QStringLiteral("192.0.2.10"));
        Press(w, QDialogButtonBox::Ok);
    });
    QTest::mouseClick(Child<QPushButton>(Editor(), "inboundAppendItem"), Qt::LeftButton);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    mUi->QueueFile(Path("one.acl"));
    ASSERT_TRUE(In().Save(true));

    Editor().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Editor()));
    auto menu = [&](const char* name) { return Window().MenuAction(QString::fromLatin1(name)); };
    Check(QStringLiteral("Export To Cisco"), [&] { menu("editorExportCisco")->trigger(); });
    Check(QStringLiteral("Export To Cisco, from the main window"), [&] { Trigger(Command::ExportCiscoConfiguration); });
    Check(QStringLiteral("Find Using Text Search"), [&] { menu("editorFindTextInbound")->trigger(); });
    mUi->QueueFile(Path("one.acl"));
    Check(QStringLiteral("Merge Options"), [&] {
        QTest::mouseClick(Child<QPushButton>(Editor(), "inboundMerge"), Qt::LeftButton);
    });
    Check(QStringLiteral("Test Packet"), [&] {
        QTest::mouseClick(Child<QPushButton>(Editor(), "inboundTestPacket"), Qt::LeftButton);
    });
    Check(QStringLiteral("Find ACL Entry"), [&] {
        QTest::mouseClick(Child<QPushButton>(Editor(), "inboundFind"), Qt::LeftButton);
    });
    // Deploy asks before it sends anything.
    Tree().SetAllChecks(true);
    In().DeployBox()->setChecked(true);
    Check(QStringLiteral("Deploy confirmation"), [&] { menu("editorDeploy")->trigger(); });
    EXPECT_FALSE(mApp->HasWork());
    EXPECT_EQ(In().Count(), 1);
}

}  // namespace
