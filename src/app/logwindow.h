#pragma once
// The log window: a read-only text of at most 65,536 characters in which the selected device's log
// is shown. Lines starting "Warning: " or "Error: " get their own colours. Device records write to
// it from worker threads through OvexLogView; those calls are queued to the window thread.

#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "devices/ovexrouter.h"

class QTextEdit;

enum class LogLineColour { Normal, Warning, Error };

// "<product> - <name> : <address> (<interfaces>)", the parentheses only when there are interfaces.
QString LogWindowTitle(const QString& product, const OvexRouter& record);

// The colour of a line by its beginning (case-sensitive, the line at least as long as the prefix).
LogLineColour LogColourOf(QStringView line);
// How many characters to drop from the start of `log` (whole lines, each with its line break)
// before `added` more characters fit within `limit`. The whole log when the new text alone fills
// the limit.
qsizetype LogTrimLength(QStringView log, qsizetype added, qsizetype limit);

class LogWindow : public QWidget, public OvexLogView {
    Q_OBJECT
public:
    static constexpr qsizetype kLimit = 65536;

    explicit LogWindow(QWidget* owner);
    ~LogWindow() override;

    // Window thread.
    void AppendText(const QString& text);
    void ReplaceText(const QString& text);
    void Clear();
    QString Text() const { return mText; }
    QTextEdit* Editor() const { return mEdit; }
    // The record whose log is on show (null: none).
    void SetShownRecord(const OvexRouter* record) { mShown.store(record); }

    // OvexLogView: any thread.
    bool IsShowing(const OvexRouter* record) const override;
    void Append(std::string_view text) override;
    void Replace(std::string_view text) override;
    // Ordered forms: text of a record no longer shown is dropped, repeated text skipped, and a
    // gap (text that went missing between posts) makes the record show its whole log again.
    void AppendAt(const OvexRouter* record, std::string_view text, uint64_t after) override;
    void ReplaceAt(const OvexRouter* record, std::string_view text, uint64_t end) override;

signals:
    void Hidden();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTextEdit* mEdit;
    QString mText;  // the shown text, to find whole lines when trimming
    // Window thread: the record whose log the text is, and its log position after the text.
    const OvexRouter* mTextRecord = nullptr;
    uint64_t mTextEnd = 0;
    std::atomic<const OvexRouter*> mShown{nullptr};
};
