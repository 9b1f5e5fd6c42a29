// Cancelling the "Loading List..." progress: after Simplify the pane keeps the list it had (unsaved
// changes and undo history included); a cancelled Open leaves the pane empty.
#include <QCheckBox>
#include <QTimer>

#include "editorfixture.h"

namespace {

// More entries than the load reports progress after, none of which a simplification can join:
// odd host addresses, so no two make a wider block.
ACLList SeparateRules(int count, int thirdOctet)
{
    ACLList list;
    for (int i = 0; i < count; ++i) {
        const std::string host = "10." + std::to_string(thirdOctet) + "." + std::to_string(i / 100) + "." +
                                 std::to_string(2 * (i % 100) + 1);
        list.Append(testing_entries::Make({.protocol = 6, .target = host.c_str(), .tp1 = 80, .tp2 = 80}));
    }
    return list;
}

std::string Image(const ACLList& list)
{
    ACLList copy(list);
    std::string image;
    EXPECT_TRUE(BuildListImage(copy, 710, image));
    return image;
}

class CancelLoadTest : public EditorFixture {
protected:
    // Presses Cancel on the loading progress as soon as it shows, from inside the load's own
    // event processing.
    void CancelNextLoad()
    {
        mCanceller = std::make_unique<QTimer>();
        mCanceller->setInterval(0);
        QObject::connect(mCanceller.get(), &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("loadingList") && w->isVisible()) {
                    static_cast<QDialog*>(w)->reject();
                    ++mCancels;
                    mCanceller->stop();
                }
        });
        mCanceller->start();
    }
    // Opens the file and deletes its first entry: the pane then holds an unsaved change.
    void OpenAndChange(const QString& path)
    {
        In().Open(path);
        ASSERT_EQ(In().Path(), path);
        In().DeselectAll();
        In().WListView::Select(0, true);
        In().DeleteItems(false);
        ASSERT_TRUE(In().IsDirty());
    }
    void ExpectKept(const std::string& image, const QString& path, const QString& label)
    {
        ACLList file;
        ASSERT_TRUE(LoadList(file, QFile::encodeName(path).constData()));
        EXPECT_EQ(mCancels, 1);
        EXPECT_EQ(Image(In().List()), image);
        EXPECT_EQ(In().Count(), int(In().List().Count()));
        EXPECT_TRUE(In().IsDirty());
        EXPECT_EQ(In().Path(), path);
        EXPECT_EQ(In().FileLabelText(), label);
        // The deletion is still the one step to undo, back to the file as opened.
        ASSERT_TRUE(In().CanUndo());
        In().Undo();
        EXPECT_EQ(Image(In().List()), Image(file));
        EXPECT_FALSE(In().IsDirty());
    }

    std::unique_ptr<QTimer> mCanceller;
    int mCancels = 0;
};

TEST_F(CancelLoadTest, CancelledLoadAfterSimplifyKeepsTheUnsavedList)
{
    ACLList list = SeparateRules(1100, 1);
    // Redundant copies the simplification would remove.
    for (int i = 0; i < 5; ++i) list.Append(std::make_unique<ACLEntry>(*list.mHead->mNext));
    const QString path = SaveListFile("list.acl", list);
    OpenAndChange(path);
    const std::string before = Image(In().List());
    const QString label = In().FileLabelText();

    CancelNextLoad();
    In().Simplify();
    ExpectKept(before, path, label);
    EXPECT_TRUE(Boxes().empty()) << Boxes().back().toStdString();

    // Without the cancel the same command does change the list: the copies go.
    const int count = In().Count();
    In().Simplify();
    EXPECT_LT(In().Count(), count);
}

TEST_F(CancelLoadTest, CancelledOpenLeavesAnEmptyPaneWithoutQuestions)
{
    ACLList list = SeparateRules(1100, 1);
    const QString path = SaveListFile("list.acl", list);
    CancelNextLoad();
    In().Open(path);
    EXPECT_EQ(mCancels, 1);
    EXPECT_EQ(In().Count(), 0);
    EXPECT_TRUE(In().List().Empty());
    EXPECT_FALSE(In().IsDirty());
    EXPECT_TRUE(In().Path().isEmpty());
    EXPECT_TRUE(Boxes().empty()) << Boxes().back().toStdString();
    // The pane works as before: the same file opens whole.
    In().Open(path);
    EXPECT_EQ(In().Count(), 1100);
    EXPECT_EQ(In().Path(), path);
}

}  // namespace
