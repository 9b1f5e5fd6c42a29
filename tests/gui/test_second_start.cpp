// A list file given to a second start of the program: the running copy opens it as Open would,
// and the second start ends with 0 once the file is handed over.
#include <QMessageBox>
#include <QProcess>

#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editorhost.h"
#include "common/entries.h"
#include "model/aclfile.h"
#include "model/acllist.h"
#include "shownfixture.h"

#ifdef OVEX_OVEX_PATH

namespace {

using testing_entries::Make;

// Runs a second copy of the program as a child process while this one runs shown and listens for
// other instances.
class SecondStartTest : public ShownFixture {
protected:
    // The inbound pane is reached through the editor's window, which here is an AccessWindow.
    AccessListPane& In() { return static_cast<AccessWindow*>(mApp->Editor()->Window())->PaneOf(Pane::Inbound); }

    // Writes a list of `entries` entries with ports 80, 81 and so on, and returns its path.
    QString ListFile(const char* name, int entries)
    {
        ACLList list;
        for (int i = 0; i < entries; ++i)
            list.Append(Make({.protocol = 6, .tp1 = static_cast<uint32_t>(80 + i), .tp2 = static_cast<uint32_t>(80 + i)}));
        EXPECT_TRUE(SaveList(list, Path(name).toLocal8Bit().constData(), 710));
        return Path(name);
    }

    // Starts a second ovex with the arguments and lets this program's events run until it ended.
    int SecondStart(const QStringList& arguments)
    {
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the second copy start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(OVEX_OVEX_PATH), arguments);
        EXPECT_TRUE(second.waitForStarted(10000));
        // WaitFor keeps this program's events running for up to 60 s, so the running copy can take
        // the file while the second copy waits.
        EXPECT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
        // A copy still running after the wait is killed; that and a crash both give -1.
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }
};

TEST_F(SecondStartTest, AFileGivenToASecondStartOpensInTheRunningCopy)
{
    Start();
    DismissWizard();
    ASSERT_TRUE(mApp->ListenForOtherInstances());
    const QString first = ListFile("first.acl", 2);
    const QString second = ListFile("second.acl", 3);
    // Hidden so the test can see that handing over a file shows the editor again.
    mApp->Editor()->Window()->hide();

    EXPECT_EQ(SecondStart({first}), 0);
    ASSERT_TRUE(WaitFor([&] { return In().Path() == first; })) << In().Path().toStdString();
    EXPECT_EQ(In().Count(), 2);
    EXPECT_TRUE(mApp->Editor()->Window()->isVisible());
    EXPECT_TRUE(Main().Action(Command::ToggleEditorWindow)->isChecked());

    // Unsaved changes are asked about first, as Open asks; Cancel keeps them.
    In().ListView()->setCurrentItem(In().ListView()->topLevelItem(0));
    // Deleting the first entry makes the pane dirty, so the next hand-over must ask about saving.
    In().DeleteItems(false);
    ASSERT_TRUE(In().IsDirty());
    // Cancel keeps first.acl open with its one remaining entry and its unsaved change.
    Modal().Then(QStringLiteral("SAVE INCOMING ACL?"), [](QWidget& w) { Press(w, QMessageBox::Cancel); });
    // The second start still ends with 0 although the running copy kept its list.
    EXPECT_EQ(SecondStart({second}), 0);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    EXPECT_EQ(In().Path(), first);
    EXPECT_EQ(In().Count(), 1);
    EXPECT_TRUE(In().IsDirty());

    // No drops the change, so second.acl opens with its three entries and clean.
    Modal().Then(QStringLiteral("SAVE INCOMING ACL?"), [](QWidget& w) { Press(w, QMessageBox::No); });
    EXPECT_EQ(SecondStart({second}), 0);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    ASSERT_TRUE(WaitFor([&] { return In().Path() == second; }));
    EXPECT_EQ(In().Count(), 3);
    EXPECT_FALSE(In().IsDirty());
}

TEST_F(SecondStartTest, AMissingFileIsNamedByTheRunningCopy)
{
    Start();
    DismissWizard();
    ASSERT_TRUE(mApp->ListenForOtherInstances());
    QString text;
    Modal().Then(QStringLiteral("missing file"), [&](QWidget& w) {
        text = qobject_cast<QMessageBox*>(&w)->text();
        Press(w, QMessageBox::Ok);
    });
    // A missing file also ends the second start with 0; the running copy names the path in its
    // message and opens nothing.
    EXPECT_EQ(SecondStart({Path("gone.acl")}), 0);
    ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    EXPECT_TRUE(text.contains(Path("gone.acl"))) << text.toStdString();
    EXPECT_TRUE(In().Path().isEmpty());
}

}  // namespace

#endif
