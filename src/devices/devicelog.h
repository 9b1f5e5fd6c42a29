#pragma once
// The device log every record keeps of what was exchanged with its device, and the window that
// shows the log of the selected record.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "support/cpstring.h"

class OvexRouter;

// The window that shows one device's log. Records call it from worker threads while holding their
// log lock, so that what is appended and what a full refresh shows never overlap or go missing:
// an implementation must not wait for its own window thread inside these calls (post instead),
// and must not call back into the record.
//
// A view that posts the updates to its window thread gets them there in order only if it keeps
// the log positions the *At forms carry: a position counts the characters appended to the record's
// log since it was made, dropped ones included, so it only grows. ReplaceAt's `end` is the position
// after the text; AppendAt's `after` is the position the text follows. On the window thread, an
// append whose `after` is below the end already shown repeats shown text (skip that much of it);
// one above it means text went missing (ask the record for ShowLog).
class OvexLogView {
public:
    virtual ~OvexLogView() = default;
    // True when this record's log is the one on show (the record selected in the device tree).
    virtual bool IsShowing(const OvexRouter* record) const = 0;
    // Adds text at the end of the shown log.
    virtual void Append(std::string_view text) = 0;
    // Shows this text as the whole log.
    virtual void Replace(std::string_view text) = 0;
    // The ordered forms, with the record they come from; by default they call Append and Replace.
    virtual void AppendAt(const OvexRouter* record, std::string_view text, uint64_t after)
    {
        (void)record;
        (void)after;
        Append(text);
    }
    virtual void ReplaceAt(const OvexRouter* record, std::string_view text, uint64_t end)
    {
        (void)record;
        (void)end;
        Replace(text);
    }
};

// Installs the process-wide log view (null removes it). Change it only while no device operation
// runs.
void SetLogView(OvexLogView* view);
OvexLogView* GetLogView();

// The device log. Workers append to it while the window thread reads it, so it has its own lock;
// readers get a copy.
class OvexRouterCache {
public:
    static constexpr size_t kMaxLogLength = 65535;

    // Text appended after a log position that the log still holds.
    struct LogSlice {
        std::string mText;
        uint64_t mStart = 0;  // the position the text follows: above the one asked for when
                              // older text was dropped in between
        uint64_t mEnd = 0;    // the log position after the text (LogEnd at the time)
    };

    OvexRouterCache() = default;
    OvexRouterCache(const OvexRouterCache&) = delete;
    OvexRouterCache& operator=(const OvexRouterCache&) = delete;
    virtual ~OvexRouterCache() = default;

    // True when this record's log is the one the log window shows.
    virtual bool IsShown() const = 0;

    // Appends to the log, dropping its oldest characters so that it never holds more than
    // kMaxLogLength; a longer text keeps only its own end. Shown logs are echoed to the window.
    void AppendLog(const char* text, size_t length);
    void AppendLog(std::string_view text) { AppendLog(text.data(), text.size()); }
    // "Error: " (error set) or "Warning: " before the formatted message, a line feed after it.
    void LogMessage(bool error, const char* format, ...) CP_PRINTF_FORMAT(3, 4);
    void LogMessageV(bool error, const char* format, va_list args);

    // A copy of the log as it is now.
    std::string LogText() const;
    // The length of the log held (at most kMaxLogLength), not a position.
    uint32_t LogLength() const;
    // The log position now: every character ever appended, dropped ones included.
    uint64_t LogEnd() const;
    // What was appended after `position` and is still held; a reader that keeps mEnd and asks
    // again sees every character once, however long the log grows.
    LogSlice LogSince(uint64_t position) const;
    // Puts the whole log into the log window.
    void ShowLog() const;

protected:
    // Receives the text appended while the log is shown (replace false; `position` is the one the
    // text follows) and the whole log for ShowLog (replace true; `position` is the end). Called
    // with the log lock held.
    virtual void ShowInLogView(std::string_view text, bool replace, uint64_t position) const;

private:
    // The newest kMaxLogLength characters of mLogText; call with the lock held.
    std::string_view VisibleLog() const;

    mutable std::mutex mLogLock;
    std::string mLogText;
    uint64_t mLogEnd = 0;  // the position after the last character of mLogText
};
