// The end of a list in a merge started from the window: the devices' implicit deny unless the
// Merge Options check box asks for the earlier permit. The dialog really runs, shown and modal,
// and is answered by clicking its controls.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "common/firstmatch.h"
#include "editor/mergeoptionsdialog.h"
#include "editorfixture.h"

namespace {

const char* kDefaultPermitText = "Lists without a final rule end in permit (earlier behaviour)";

class MergeDefaultTest : public EditorFixture {
protected:
    // Runs the dialog modally; `answer` gets it once it is the active modal widget, visible.
    static int RunShown(QDialog& dialog, const std::function<void(QDialog&)>& answer)
    {
        bool reached = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (reached || QApplication::activeModalWidget() != &dialog) return;
            reached = true;
            EXPECT_TRUE(dialog.isVisible());
            answer(dialog);
            if (dialog.isVisible()) dialog.reject();
        });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the dialog never became the active modal widget";
            dialog.reject();
        });
        poll.start();
        giveUp.start(10000);
        const int result = dialog.exec();
        EXPECT_TRUE(reached);
        return result;
    }

    static void Click(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isEnabledTo(nullptr));
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    // Merges b.acl into the pane's a.acl from the Merge button, setting the check box to `permit`
    // in the shown dialog; returns whether it was checked when the dialog opened.
    bool MergeFromTheWindow(bool permit)
    {
        bool wasChecked = false;
        mUi->QueueFile(Path("b.acl"));
        mUi->QueueDialog([&](QDialog& dialog, DialogKind) {
            return RunShown(dialog, [&](QDialog& shown) {
                auto* box = shown.findChild<QCheckBox*>(QStringLiteral("defaultPermit"));
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->text(), QString::fromLatin1(kDefaultPermitText));
                wasChecked = box->isChecked();
                if (box->isChecked() != permit) Click(box);
                EXPECT_EQ(box->isChecked(), permit);
                auto* confirm = shown.findChild<QCheckBox*>(QStringLiteral("manualConfirm"));
                if (confirm && confirm->isChecked()) Click(confirm);
                Click(shown.findChild<QPushButton*>(QStringLiteral("ok")));
            });
        });
        Click(In().findChild<QPushButton*>(QStringLiteral("inboundMerge")));
        EXPECT_TRUE(mUi->AllQueuesEmpty());
        return wasChecked;
    }

    static testing_fm::Packet Tcp(uint8_t host, uint32_t port)
    {
        testing_fm::Packet p;
        p.protocol = 6;
        p.target[12] = 10;
        p.target[15] = host;
        p.targetPort = port;
        return p;
    }
};

}  // namespace

TEST_F(MergeDefaultTest, ListsWithoutAFinalRuleEndInDenyUnlessTheBoxIsChecked)
{
    // Two lists that permit a few services and rely on the list's end.
    ACLList a, b;
    a.Append(testing_entries::Make({.protocol = 6, .target = "10.0.0.10", .tp1 = 80, .tp2 = 80}));
    b.Append(testing_entries::Make({.protocol = 6, .target = "10.0.0.10", .tp1 = 80, .tp2 = 80}));
    b.Append(testing_entries::Make({.protocol = 6, .target = "10.0.0.20", .tp1 = 25, .tp2 = 25}));
    SaveListFile("a.acl", a);
    SaveListFile("b.acl", b);
    Window().show();
    ASSERT_TRUE(WaitFor([&] { return Window().isVisible(); }));
    struct Step {
        bool permit;          // the check box as the operator leaves it
        bool checkedBefore;   // as the dialog shows it on opening
        uint32_t neither;     // what the merge gives a packet neither list permits
    };
    // The box starts clear, and the dialog keeps the operator's last choice.
    const Step steps[] = {{false, false, kActionDeny}, {true, false, kActionPermit}, {false, true, kActionDeny}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.permit ? "box checked" : "box clear");
        In().Discard();   // the last merge's result goes unsaved
        In().Open(Path("a.acl"));
        ASSERT_EQ(In().Path(), Path("a.acl"));
        EXPECT_EQ(MergeFromTheWindow(step.permit), step.checkedBefore);
        const ACLList& merged = In().List();
        ASSERT_NE(merged.mHead, nullptr);
        EXPECT_EQ(testing_fm::FirstMatch(merged, Tcp(10, 80)).value_or(kActionDeny), uint32_t(kActionPermit));
        EXPECT_EQ(testing_fm::FirstMatch(merged, Tcp(40, 22)).value_or(kActionDeny), step.neither);
        // The automatic choice gives the more specific rule priority: what one list permits by a
        // rule and the other denies only by its end is permitted.
        EXPECT_EQ(testing_fm::FirstMatch(merged, Tcp(20, 25)).value_or(kActionDeny), uint32_t(kActionPermit));
    }
}
