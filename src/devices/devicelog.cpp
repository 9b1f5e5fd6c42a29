/*
 * Keeps each record's bounded device log under its own lock, with a position counter that only
 * grows. AppendLog trims and appends text, advances mLogEnd, and echoes to ShowInLogView when
 * IsShown. Readers take copies through LogText, LogLength, LogEnd and LogSince. The process-wide
 * log view pointer is held atomically.
 */
#include "devices/devicelog.h"

#include <atomic>
#include <new>

#include "support/cptext.h"

namespace {
std::atomic<OvexLogView*> gLogView{nullptr};
}

void SetLogView(OvexLogView* view)
{
    gLogView.store(view);
}

OvexLogView* GetLogView()
{
    return gLogView.load();
}

void OvexRouterCache::AppendLog(const char* text, size_t length)
{
    if (!text || length == 0)
        return;
    size_t cut = 0;
    // Only the last kMaxLogLength characters of an oversized text are kept; cut records how many
    // were skipped.
    if (length > kMaxLogLength) {
        cut = length - kMaxLogLength;
        text += cut;
        length = kMaxLogLength;
    }
    std::lock_guard lock(mLogLock);
    // The buffer may hold up to twice the limit, so that the oldest text is dropped in large
    // steps rather than moving the whole log for every line; only the newest kMaxLogLength
    // characters are ever seen.
    if (mLogText.size() + length > 2 * kMaxLogLength)
        mLogText.erase(0, mLogText.size() - (kMaxLogLength - length));
    // Trim example: with 100000 held and 40000 arriving, 140000 > 131070, so 74465 are erased,
    // leaving 25535, and the append brings the buffer to exactly 65535. A failed append returns
    // before mLogEnd advances.
    try {
        mLogText.append(text, length);
    } catch (const std::bad_alloc&) {
        return;
    }
    // The characters a too long text lost count too: positions measure what was appended.
    const uint64_t after = mLogEnd + cut;
    mLogEnd = after + length;
    if (IsShown())
        ShowInLogView(std::string_view(text, length), false, after);
}

void OvexRouterCache::LogMessage(bool error, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogMessageV(error, format, args);
    va_end(args);
}

void OvexRouterCache::LogMessageV(bool error, const char* format, va_list args)
{
    if (!format)
        return;
    std::string message;
    if (!cpFormatV(message, format, args))
        return;
    std::string line;
    if (!cpFormatTo(line, "%s%s\n", error ? "Error: " : "Warning: ", message.c_str()))
        return;
    AppendLog(line);
}

std::string_view OvexRouterCache::VisibleLog() const
{
    std::string_view all = mLogText;
    return all.size() > kMaxLogLength ? all.substr(all.size() - kMaxLogLength) : all;
}

std::string OvexRouterCache::LogText() const
{
    std::lock_guard lock(mLogLock);
    return std::string(VisibleLog());
}

uint32_t OvexRouterCache::LogLength() const
{
    std::lock_guard lock(mLogLock);
    return static_cast<uint32_t>(VisibleLog().size());
}

uint64_t OvexRouterCache::LogEnd() const
{
    std::lock_guard lock(mLogLock);
    return mLogEnd;
}

OvexRouterCache::LogSlice OvexRouterCache::LogSince(uint64_t position) const
{
    std::lock_guard lock(mLogLock);
    const std::string_view visible = VisibleLog();
    const uint64_t visibleStart = mLogEnd - visible.size();
    LogSlice slice;
    slice.mEnd = mLogEnd;
    // The position is clamped into [visibleStart, mLogEnd]. With mLogEnd 100000 and 65535 held,
    // asking for 10000 starts at 34465 and returns all held text, while asking past 100000 gives
    // an empty slice at 100000.
    slice.mStart = std::min(std::max(position, visibleStart), mLogEnd);
    slice.mText.assign(visible.substr(size_t(slice.mStart - visibleStart)));
    return slice;
}

void OvexRouterCache::ShowLog() const
{
    std::lock_guard lock(mLogLock);
    ShowInLogView(VisibleLog(), true, mLogEnd);
}

// Does nothing by default; a subclass overrides it to reach the log view.
void OvexRouterCache::ShowInLogView(std::string_view, bool, uint64_t) const
{
}
