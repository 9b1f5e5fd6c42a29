/*
 * Implements the log window and its free helpers. Text arrives either directly on the window
 * thread (AppendText, ReplaceText, Clear) or through the OvexLogView calls, which copy the text
 * and queue a lambda onto the window's thread. AppendText keeps mText equal to the document's
 * text, so LogTrimLength can measure whole lines when trimming to kLimit and each new line can be
 * coloured by its full content. The ordered calls remember whose log the text is (mTextRecord) and
 * the log position just after it (mTextEnd). With these they skip text already shown and ask the
 * record to resend its whole log when a gap appears.
 */
#include "logwindow.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QString kWarningPrefix = QStringLiteral("Warning: ");
const QString kErrorPrefix = QStringLiteral("Error: ");

// Builds the character format used for each run of same-coloured lines that AppendText inserts.
QTextCharFormat FormatFor(LogLineColour colour)
{
    QTextCharFormat format;
    switch (colour) {
    case LogLineColour::Normal:
        format.setForeground(QColor(0, 0, 0));
        break;
    case LogLineColour::Warning:
        // Yellow is unreadable on white: warning lines get a dark band behind them.
        format.setForeground(QColor(255, 255, 0));
        format.setBackground(QColor(64, 64, 64));
        break;
    case LogLineColour::Error:
        format.setForeground(QColor(255, 0, 0));
        break;
    }
    return format;
}

// Device output comes with CR LF line ends; the window shows lines.
QString WithoutCarriageReturns(QString text)
{
    text.remove(QLatin1Char('\r'));
    return text;
}

}  // namespace

QString LogWindowTitle(const QString& product, const OvexRouter& record)
{
    QString title = product + QStringLiteral(" - ") + QString::fromStdString(record.TreeLabel());
    if (!record.Interfaces().empty())
        title += QStringLiteral(" (%1)").arg(QString::fromStdString(record.Interfaces()));
    return title;
}

LogLineColour LogColourOf(QStringView line)
{
    if (line.startsWith(kWarningPrefix))
        return LogLineColour::Warning;
    if (line.startsWith(kErrorPrefix))
        return LogLineColour::Error;
    return LogLineColour::Normal;
}

// Worked example: a log "ab\ncd\n" (6 characters), 3 added and a limit of 7 give an excess of 2.
// The first line break is at 2, so cut becomes 3, which covers the excess, and "ab\n" is dropped.
// When the excess reaches into an unfinished last line, the whole log is dropped.
qsizetype LogTrimLength(QStringView log, qsizetype added, qsizetype limit)
{
    const qsizetype excess = log.size() + added - limit;
    if (excess <= 0)
        return 0;
    // New text as long as the limit leaves no room for any old line.
    if (added >= limit)
        return log.size();
    qsizetype cut = 0;
    while (cut < excess) {
        const qsizetype lineEnd = log.indexOf(QLatin1Char('\n'), cut);
        if (lineEnd < 0)
            return log.size();
        cut = lineEnd + 1;
    }
    return cut;
}

// Qt::Tool makes the window a tool window that belongs to the owner rather than a separate
// top-level window.
LogWindow::LogWindow(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("logWindow"));
    mEdit = new QTextEdit(this);
    mEdit->setObjectName(QStringLiteral("logText"));
    mEdit->setAccessibleName(QStringLiteral("Device log"));
    // Undo is turned off so the document does not keep undo history for every appended piece of
    // text.
    mEdit->setReadOnly(true);
    mEdit->setUndoRedoEnabled(false);
    // Long lines (a device's error) wrap rather than disappear past the edge.
    mEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    // The base and text colours are fixed, so the black Normal lines stay readable whatever the
    // system theme is.
    QPalette palette = mEdit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    mEdit->setPalette(palette);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    mEdit->document()->setDefaultFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mEdit);
    resize(400, 200);
}

// If this window is the one GetLogView reports, the registration is cleared, so no later write is
// routed to a destroyed window.
LogWindow::~LogWindow()
{
    if (GetLogView() == this)
        SetLogView(nullptr);
}

void LogWindow::AppendText(const QString& rawText)
{
    QString text = WithoutCarriageReturns(rawText);
    if (text.isEmpty())
        return;
    // Text longer than the limit keeps only its last kLimit characters. LogTrimLength is then
    // asked about added == limit and drops the whole old log.
    if (text.size() >= kLimit)
        text = text.right(kLimit);
    QTextCursor cursor(mEdit->document());
    // The same count is removed from the document and from mText so that positions in the two stay
    // equal. This works because carriage returns were already stripped and each line break counts
    // as one position in both.
    const qsizetype trim = LogTrimLength(mText, text.size(), kLimit);
    if (trim > 0) {
        cursor.setPosition(0);
        cursor.setPosition(static_cast<int>(trim), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        mText.remove(0, trim);
    }
    // Runs of lines of one colour are inserted together. A first line that continues an
    // unfinished line of the log takes the colour of the whole line.
    cursor.movePosition(QTextCursor::End);
    // partial is the unfinished last line already in the log. Example: the log ends in "Warn" and
    // the new text starts "ing: x\n". The first line is tested as "Warning: x\n", so the new part
    // gets the warning colour; the "Warn" already inserted keeps its own colour.
    const QString partial = mText.isEmpty() || mText.endsWith(QLatin1Char('\n'))
                                ? QString()
                                : mText.mid(mText.lastIndexOf(QLatin1Char('\n')) + 1);
    auto insertRun = [&](qsizetype from, qsizetype to, LogLineColour colour) {
        const QString run = text.mid(from, to - from);
        cursor.insertText(run, FormatFor(colour));
        mText += run;
    };
    LogLineColour runColour = LogLineColour::Normal;
    qsizetype runStart = 0;
    qsizetype start = 0;
    // Walks the new text line by line, a line being its text up to and including its line break.
    // Whenever the colour changes, the run collected so far is inserted, so each run of
    // same-coloured lines needs only one insertText call.
    while (start < text.size()) {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = lineEnd < 0 ? text.size() : lineEnd + 1;
        const QString line = (start == 0 ? partial : QString()) + text.mid(start, end - start);
        const LogLineColour colour = LogColourOf(line);
        // The first line only sets the run's colour; nothing is flushed before it.
        if (start > 0 && colour != runColour) {
            insertRun(runStart, start, runColour);
            runStart = start;
        }
        runColour = colour;
        start = end;
    }
    insertRun(runStart, text.size(), runColour);
    // Keeps the newest text in view by scrolling to the bottom after each append.
    mEdit->verticalScrollBar()->setValue(mEdit->verticalScrollBar()->maximum());
}

void LogWindow::ReplaceText(const QString& text)
{
    Clear();
    AppendText(text);
}

void LogWindow::Clear()
{
    mEdit->clear();
    mText.clear();
}

bool LogWindow::IsShowing(const OvexRouter* record) const
{
    return record && mShown.load() == record;
}

void LogWindow::Append(std::string_view text)
{
    // The text is copied into a QString before queuing, because the string_view may not outlive
    // the call. The queued lambda then runs on the window's thread.
    QMetaObject::invokeMethod(
        this, [this, copy = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))] { AppendText(copy); },
        Qt::QueuedConnection);
}

void LogWindow::Replace(std::string_view text)
{
    QMetaObject::invokeMethod(
        this, [this, copy = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))] { ReplaceText(copy); },
        Qt::QueuedConnection);
}

void LogWindow::AppendAt(const OvexRouter* record, std::string_view text, uint64_t after)
{
    QMetaObject::invokeMethod(
        this,
        [this, record, after, bytes = std::string(text)] {
            // Text is dropped when the record is no longer shown, or when the window's text is not
            // yet this record's log, that is before ReplaceAt has adopted the record.
            if (record != mShown.load() || record != mTextRecord)
                return;
            std::string_view fresh = bytes;
            // Overlap example: mTextEnd 100, after 90 and 30 bytes give seen 10, so 20 new bytes
            // are appended and mTextEnd becomes 120. If after were 130, the 30 bytes from 100 to
            // 130 would be missing, and the record is asked to show its whole log instead.
            if (after < mTextEnd) {
                const uint64_t seen = std::min<uint64_t>(mTextEnd - after, fresh.size());
                fresh.remove_prefix(static_cast<size_t>(seen));
            } else if (after > mTextEnd) {
                record->ShowLog();  // text went missing: show the whole log again
                return;
            }
            mTextEnd = after + bytes.size();
            AppendText(QString::fromUtf8(fresh.data(), static_cast<qsizetype>(fresh.size())));
        },
        Qt::QueuedConnection);
}

void LogWindow::ReplaceAt(const OvexRouter* record, std::string_view text, uint64_t end)
{
    QMetaObject::invokeMethod(
        this,
        [this, record, end, copy = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))] {
            // Only the shown record is checked here. This call adopts the record and its end
            // position, which is what lets later AppendAt calls for that record through.
            if (record != mShown.load())
                return;
            mTextRecord = record;
            mTextEnd = end;
            ReplaceText(copy);
        },
        Qt::QueuedConnection);
}

// The Hidden signal lets the main window clear the Log Window menu check when the user closes the
// window.
void LogWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window.
    event->ignore();
    hide();
    emit Hidden();
}
