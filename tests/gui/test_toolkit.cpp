// Settings store, layout factors and progress texts.
#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QWidget>

#include "guifixture.h"
#include "toolkit/wprogress.h"
#include "toolkit/wreg.h"
#include "toolkit/wsizer.h"

namespace {

// Fixture whose helper seeds the machine-wide store. WReg reads that store beneath the user's own
// values.
class WRegTest : public GuiFixture {
protected:
    // Writes one key into machine.conf in the fixture's folder as INI. The QSettings object is
    // destroyed at the end of the call, which flushes the value to disk before any WReg reads it.
    void WriteMachine(const QString& key, const QString& value)
    {
        QSettings machine(Path("machine.conf"), QSettings::IniFormat);
        machine.setValue(key, value);
    }
};

TEST_F(WRegTest, UserValueWinsOverMachineDefaultAndWritesStayInUserStore)
{
    WriteMachine(QStringLiteral("Use_Large_Icons"), QStringLiteral("1"));
    WriteMachine(QStringLiteral("Only_Machine"), QStringLiteral("7"));
    {
        // The inner scope ends this WReg before the second one is made. The second one therefore
        // reads what reached the store, not anything the first one still held.
        WReg reg;
        EXPECT_TRUE(reg.ReadBool(QStringLiteral("Use_Large_Icons"), false));  // machine default
        reg.WriteBool(QStringLiteral("Use_Large_Icons"), false);
        EXPECT_EQ(reg.ReadInt(QStringLiteral("Only_Machine"), 0), 7);
        int value = 99;
        // The three-argument ReadInt reports a missing key by returning false. It also puts the
        // default, 5, into the output, overwriting the 99.
        EXPECT_FALSE(reg.ReadInt(QStringLiteral("Missing"), value, 5));
        EXPECT_EQ(value, 5);
    }
    WReg again;
    EXPECT_FALSE(again.ReadBool(QStringLiteral("Use_Large_Icons"), true));  // the user's change holds
    QSettings machine(Path("machine.conf"), QSettings::IniFormat);
    // The machine file still holds 1 after the user wrote false, so WReg's writes do not land
    // there.
    EXPECT_EQ(machine.value(QStringLiteral("Use_Large_Icons")).toString(), QStringLiteral("1"));
    EXPECT_FALSE(machine.contains(QStringLiteral("Only_User")));
}

TEST_F(WRegTest, RoundTripsKeepTextsAndNumbers)
{
    // Texts that trimming, quoting, escaping of separators or encoding could mangle: spaces at
    // both ends, an empty text, the characters = ; , and quotes, and non-ASCII letters.
    struct Case {
        const char* text;
    } cases[] = {{"  leading and trailing  "}, {""}, {"a=b;c,d \"quoted\""}, {"über ☃"}};
    WReg reg;
    for (const Case& c : cases) {
        reg.WriteText(QStringLiteral("Merge_Log_Filename"), QString::fromUtf8(c.text));
        // Each value is read back through a new WReg, so the check covers the stored form and not
        // a cached one.
        WReg fresh;
        EXPECT_EQ(fresh.ReadText(QStringLiteral("Merge_Log_Filename"), QStringLiteral("default")),
                  QString::fromUtf8(c.text));
    }
    // Both ends of the int range are included. The lowest is written as -2147483647 - 1 because
    // the literal 2147483648 does not fit in an int.
    for (int value : {0, 1, -2, 2147483647, -2147483647 - 1}) {
        reg.WriteInt(QStringLiteral("Last_Searched_Columns"), value);
        WReg fresh;
        EXPECT_EQ(fresh.ReadInt(QStringLiteral("Last_Searched_Columns"), 12345), value);
    }
    // A text that is too long for the reader gives the default.
    reg.WriteText(QStringLiteral("Last_Search_String"), QString(300, QLatin1Char('x')));
    // Here the third argument caps the length. 300 characters exceed 255, so the default comes
    // back even though the value was written.
    EXPECT_EQ(reg.ReadText(QStringLiteral("Last_Search_String"), QStringLiteral("d"), 255), QStringLiteral("d"));
    // A non-number where a number is wanted counts as absent.
    reg.WriteText(QStringLiteral("qamode"), QStringLiteral("yes"));
    EXPECT_EQ(reg.ReadInt(QStringLiteral("qamode"), 3), 3);
}

TEST_F(WRegTest, WindowPositionsClampAndNamesHaveALimit)
{
    WReg reg;
    QWidget window;
    window.setGeometry(10, 10, 300, 200);
    reg.WriteInt(QStringLiteral("Main_Dialog_Pos_x"), 50);
    reg.WriteInt(QStringLiteral("Main_Dialog_Pos_y"), 60);
    reg.WriteInt(QStringLiteral("Main_Dialog_Pos_dx"), 5);
    reg.WriteInt(QStringLiteral("Main_Dialog_Pos_dy"), 5);
    // With the last argument true the size is restored as well. The stored 5 x 5 comes back as 20
    // x 20, so a restored size is raised to at least 20 on each side.
    reg.RestoreWindowPos(QStringLiteral("Main_Dialog_Pos"), &window, true);
    EXPECT_EQ(window.pos(), QPoint(50, 60));
    EXPECT_EQ(window.size(), QSize(20, 20));

    // A 94-character name is refused by SaveWindowPos and nothing is written, while a 93-character
    // name is accepted.
    const QString longName(94, QLatin1Char('n'));
    reg.SaveWindowPos(longName, &window, true);
    EXPECT_EQ(reg.ReadInt(longName + QStringLiteral("_x"), -1), -1);
    // With false only the position is saved: _x is written and _dx is not.
    reg.SaveWindowPos(QString(93, QLatin1Char('n')), &window, false);
    EXPECT_NE(reg.ReadInt(QString(93, QLatin1Char('n')) + QStringLiteral("_x"), -1), -1);
    EXPECT_EQ(reg.ReadInt(QString(93, QLatin1Char('n')) + QStringLiteral("_dx"), -1), -1);
}

// As the cases show, a coordinate counts as on a screen only if it lies at least 20 inside that
// screen's right and bottom edges. On the first screen x 979 stays and 980 does not. A point on no
// screen goes to 0,0, and a negative x alone becomes 0 (-5,40 gives 0,40).
TEST(WRegRules, PointsOffEveryScreenGoToTheOrigin)
{
    // Two screens side by side: the first spans x 0 to 1000 and y 0 to 800, the second x 1000 to
    // 1800 and y 0 to 600. So 1500,580 is within 20 of the second screen's bottom edge and goes to
    // the origin.
    const WRect screens[] = {{0, 0, 1000, 800}, {1000, 0, 800, 600}};
    struct Case {
        int x, y, wantX, wantY;
    } cases[] = {
        {100, 100, 100, 100}, {979, 100, 979, 100},  // within 20 of the first screen's right edge: off
        {980, 100, 0, 0},     {1500, 500, 1500, 500}, {1500, 580, 0, 0},
        {-5, 40, 0, 40},      {3000, 3000, 0, 0},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y;
        ClampToScreens(x, y, screens, 2);
        EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
    }
}

TEST_F(WRegTest, ColumnWidthsRoundTripWithAMinimum)
{
    WReg reg;
    QTreeWidget view;
    view.setColumnCount(3);
    view.header()->resizeSection(0, 45);
    view.header()->resizeSection(1, 58);
    view.header()->resizeSection(2, 55);
    // Keys are the prefix followed by _col and the column index. The prefix's own trailing
    // underscore gives the double underscore.
    reg.SaveColumnWidths(QStringLiteral("Last_ACL_In_Column_Width_"), view.header(), 3);
    EXPECT_EQ(reg.ReadInt(QStringLiteral("Last_ACL_In_Column_Width__col1"), 0), 58);
    // A stored width of 3 comes back as 10, so restored widths are raised to at least 10.
    reg.WriteInt(QStringLiteral("Last_ACL_In_Column_Width__col2"), 3);
    QTreeWidget other;
    other.setColumnCount(3);
    // The header's own minimum is lowered to 1 and stretching is off. The 10 therefore comes from
    // RestoreColumnWidths, and the last column keeps the width it is given.
    other.header()->setMinimumSectionSize(1);
    other.header()->setStretchLastSection(false);
    reg.RestoreColumnWidths(QStringLiteral("Last_ACL_In_Column_Width_"), other.header(), 3);
    EXPECT_EQ(other.header()->sectionSize(0), 45);
    EXPECT_EQ(other.header()->sectionSize(1), 58);
    EXPECT_EQ(other.header()->sectionSize(2), 10);
}

// Second case: 0.5 * -25 = -12.5 truncates to -12 and 0.5 * -3 = -1.5 to -1. The width 10 - 25
// would be negative and ends at 1; the height is 10 - 3 = 7.
TEST(WSizerRules, FactorsMultiplyTheGrowthAndTruncate)
{
    // The worked example: (0, 0.5, 1, 0.5) under a dialog grown by 100 x 51.
    const QRect moved = WSizerPlace(QRect(10, 20, 200, 100), {0, 0.5, 1, 0.5}, 100, 51);
    // Each factor multiplies the matching growth and the result is added to x, y, width and
    // height. Here y is 20 + 25.5 truncated to 45, width 200 + 100 = 300, height 100 + 25.5
    // truncated to 125, and x stays 10 with factor 0.
    EXPECT_EQ(moved, QRect(10, 45, 300, 125));
    // Shrinking truncates towards zero and never leaves a negative size.
    EXPECT_EQ(WSizerPlace(QRect(0, 0, 10, 10), {0.5, 0.5, 1, 1}, -25, -3), QRect(-12, -1, 1, 7));
}

TEST(WSizerRules, AppliesOnResize)
{
    QWidget parent;
    parent.resize(200, 100);
    auto* child = new QWidget(&parent);
    child->setGeometry(10, 10, 50, 20);
    WSizer sizer;
    // Growth is measured from the 200 x 100 the parent had when attached. Factors of 1 for x and y
    // move the child by the full 60 x 30, from 10,10 to 70,40, with its size unchanged.
    sizer.Attach(&parent);
    sizer.AddChild(child, {1, 1, 0, 0});
    parent.resize(260, 130);
    // Apply is called directly after the resize rather than waiting for a resize event.
    sizer.Apply();
    EXPECT_EQ(child->geometry(), QRect(70, 40, 50, 20));
}

TEST(ProgressText, PercentagesAreSixWideWithTwoDecimals)
{
    // 3 of 7 is 42.857...%, shown with two decimals and padded to six characters. The bar value
    // truncates to 42.
    EXPECT_EQ(ProgressPercentText(3, 7), QStringLiteral(" 42.86%"));
    EXPECT_EQ(ProgressBarValue(3, 7), 42);
    EXPECT_EQ(ProgressPercentText(5, 0), QStringLiteral("500.00%"));  // a total of 0 counts as 1
    // With a third argument of 5 the text gets no pad, since 33.33 already has five characters.
    EXPECT_EQ(ProgressPercentText(1, 3, 5), QStringLiteral("33.33%"));
}

TEST(ProgressDialog, CancelSetsAFlagThatTheWorkReads)
{
    QWidget owner;
    WProgressDialog progress(&owner, QStringLiteral("Merging"), QStringLiteral("Merging lists..."));
    // Constructing the progress dialog disables its owner.
    EXPECT_FALSE(owner.isEnabled());
    progress.SetCounter(10);
    // Set returns true while the work has not been cancelled.
    EXPECT_TRUE(progress.Set(3));
    auto* cancel = progress.Dialog()->findChild<QPushButton*>(QStringLiteral("progressCancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);  // no exception leaves the click
    EXPECT_TRUE(progress.Cancelled());
    // After the cancel, Step returns false, so a loop driving it can stop.
    EXPECT_FALSE(progress.Step());
}

}  // namespace
