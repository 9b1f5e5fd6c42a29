// The log window: the character limit, whole-line trimming and the line colours.
#include <QTextBlock>
#include <QTextEdit>

#include "guifixture.h"

namespace {

// Each case gives the log, the length of text to be added, the limit and how many leading
// characters must go; cuts end only at a line break. Trace: "ab\ncd\nef\n" is 9, plus 5 is 14, 4
// over 10; the first line with its break is 3, too few, so two lines, 6.
TEST(LogRules, TrimsWholeLinesUntilTheExcessIsGone)
{
    struct Case {
        const char* log;
        qsizetype added, limit, want;
    } cases[] = {
        {"abc\n", 2, 10, 0},            // fits
        {"abc\ndef\n", 4, 10, 4},       // excess 2: the first line (4 with its break)
        {"ab\ncd\nef\n", 5, 10, 6},     // excess 4: two lines
        {"abcdefgh\n", 8, 10, 9},       // the only line goes
        {"abcdefghij", 1, 10, 10},      // no line break: everything
        {"abc\n", 10, 10, 4},           // the new text alone fills the log
        {"abc\n", 12, 10, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogTrimLength(QString::fromLatin1(c.log), c.added, c.limit), c.want) << c.log;
}

// Only a line that starts exactly with "Warning:" or "Error:", in that case and longer than the
// prefix, gets a colour.
TEST(LogRules, ColoursByCaseSensitivePrefix)
{
    EXPECT_EQ(LogColourOf(u"Warning: no interfaces"), LogLineColour::Warning);
    EXPECT_EQ(LogColourOf(u"Error: refused"), LogLineColour::Error);
    EXPECT_EQ(LogColourOf(u"warning: lower case"), LogLineColour::Normal);
    EXPECT_EQ(LogColourOf(u"Warning:"), LogLineColour::Normal);  // shorter than the prefix
    EXPECT_EQ(LogColourOf(u" Error: indented"), LogLineColour::Normal);
}

using LogWindowTest = GuiFixture;

// Blocks are the editor's lines numbered from 0; the colour is read from the first fragment of the
// block.
QColor ColourOfLine(QTextEdit* edit, int line)
{
    QTextBlock block = edit->document()->findBlockByNumber(line);
    return block.begin().fragment().charFormat().foreground().color();
}

TEST_F(LogWindowTest, KeepsTheNewestWholeLinesWithinTheLimit)
{
    Start();
    const QString line = QString(99, QLatin1Char('x')) + QLatin1Char('\n');  // 100 characters
    QString text;
    for (int i = 0; i < 700; ++i)
        text += line;
    Log().AppendText(text);  // 70,000: only the last 65,536 characters stay
    EXPECT_EQ(Log().Text().size(), LogWindow::kLimit);
    // Emptying the log lets the next fill be counted exactly.
    Log().ReplaceText(QString());
    for (int i = 0; i < 655; ++i)
        Log().AppendText(line);
    // 655 lines of 100 are 65,500, 36 below the limit.
    EXPECT_EQ(Log().Text().size(), 65500);
    const QString last = QStringLiteral("Error: ") + QString(40, QLatin1Char('y')) + QLatin1Char('\n');
    // The new line is 7 + 40 + 1 = 48 characters, making 65,548, 12 over 65,536; the oldest
    // 100-character line goes, leaving 65,448.
    Log().AppendText(last);  // 12 too many: one whole line goes
    EXPECT_EQ(Log().Text().size(), 65500 - 100 + 48);
    // Only whole lines were dropped, so the text still begins on a full line.
    EXPECT_TRUE(Log().Text().startsWith(line));
    EXPECT_TRUE(Log().Text().endsWith(last));
    // The editor's contents must follow the trimmed text, not the untrimmed one.
    EXPECT_EQ(Log().Editor()->toPlainText(), Log().Text());
}

TEST_F(LogWindowTest, ColoursEachLineAndJoinsContinuedLines)
{
    Start();
    // The first append ends mid-line with "Warn", so the next append must continue that line and
    // colour it by the joined text.
    Log().AppendText(QStringLiteral("plain\nWarning: careful\nError: failed\nWarn"));
    Log().AppendText(QStringLiteral("ing: continued\r\nplain again\n"));
    QTextEdit* edit = Log().Editor();
    // Black for plain lines, yellow for warnings, red for errors.
    EXPECT_EQ(ColourOfLine(edit, 0), QColor(0, 0, 0));
    EXPECT_EQ(ColourOfLine(edit, 1), QColor(255, 255, 0));
    EXPECT_EQ(ColourOfLine(edit, 2), QColor(255, 0, 0));
    EXPECT_EQ(ColourOfLine(edit, 4), QColor(0, 0, 0));
    // Block 3 is the joined line, with its "\r\n" reduced to a plain line break.
    EXPECT_EQ(edit->document()->findBlockByNumber(3).text(), QStringLiteral("Warning: continued"));
    EXPECT_FALSE(Log().Text().contains(QLatin1Char('\r')));
}

// Text appended before the record is shown still appears once it is shown; later appends arrive
// while shown, and after SetShownRecord(nullptr) nothing more does.
TEST_F(LogWindowTest, DeviceLogsReachTheWindowOnlyWhileShown)
{
    OvexRouter root;
    OvexRouter* device = root.AddNewChild();
    device->SetJunction(false);
    device->SetDescription("r1");
    Start();
    device->AppendLog("before\n");
    Log().SetShownRecord(device);
    device->ShowLog();
    device->AppendLog("Warning: after\n");
    // Appends reach the window through events, so the text is waited for.
    EXPECT_TRUE(WaitFor([&] { return Log().Text() == QStringLiteral("before\nWarning: after\n"); }));
    Log().SetShownRecord(nullptr);
    device->AppendLog("hidden\n");
    // Pending events run first, so a missing "hidden" means it was not delivered, not just not yet
    // delivered.
    QApplication::processEvents();
    EXPECT_FALSE(Log().Text().contains(QStringLiteral("hidden")));
}

}  // namespace
