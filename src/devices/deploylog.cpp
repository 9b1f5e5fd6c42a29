/*
 * Writes and reads the two deployment traces: deploy_log.txt, whose lines are appended with one
 * write each, and the rollback history files history0 .. history100. A history file holds a
 * four-byte big-endian header length, a serialised five-item header, and then the inbound and
 * outbound list images in that order. RecordDeployment and RecordPriorLists build the whole file
 * first and only then shift older files one number up, so a failed build leaves the history as it
 * was. FindRollbackLists walks history0 .. history99 from newest to oldest. It picks a start file
 * by count or by modification time, then fills each list from the first file at or after that
 * start that holds one.
 */
#include "devices/deploylog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/ovexrouter.h"
#include "devices/programpath.h"
#include "model/aclfile.h"
#include "model/acllist.h"
#include "support/cpfile.h"
#include "support/cpstringarray.h"

namespace {

// Address, interfaces, time, inbound flag and outbound flag; ParseHeaderItems rejects any other
// count.
constexpr size_t kHeaderItems = 5;

// Big-endian: the bytes 00 00 01 02 give 258.
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Most significant byte first, so Get32 reads back the same value.
void Put32(std::string& out, uint32_t value)
{
    out.push_back(char(value >> 24));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

// The history stores version 6.00 images, which have no object lists: entries that refer to
// sublists or objects are expanded on the copy, so the history holds the filter that was meant.
bool AppendHistoryImage(std::string& out, const ACLList& list)
{
    try {
        // The expansion works on a copy, so the caller's list keeps its references.
        ACLList copy;
        if (!copy.CopyFrom(list))
            return false;
        if (!ExpandReferences(copy))
            return false;
        std::string image;
        if (!BuildListImage(copy, 600, image))
            return false;
        out += image;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Loads one image into the list; on failure the list is left empty.
bool LoadImage(ACLList& list, const uint8_t* data, size_t size)
{
    // Cleared first so an image is never merged into what the list held before.
    list.Clear();
    if (LoadList(list, data, size))
        return true;
    // The name is reset as well, so a failed load leaves neither rules nor a name behind.
    list.Clear();
    list.SetName(nullptr);
    return false;
}

std::optional<HistoryHeader> ParseHeaderItems(const uint8_t* data, size_t size)
{
    cpStringArray items;
    if (!items.Deserialize(data, size) || items.Count() != kHeaderItems)
        return std::nullopt;
    HistoryHeader header;
    header.mAddress = *items.At(0);
    header.mInterfaces = *items.At(1);
    header.mTime = *items.At(2);
    header.mInbound = *items.At(3);
    header.mOutbound = *items.At(4);
    return header;
}

}  // namespace

// ---- deployment log ----

std::string DeployLogTime(std::time_t when)
{
    // Fixed English names, so the text does not follow the process locale as strftime would.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local = {};
    // If the conversion fails, every field is zero, which gives "Sun Jan 00 00:00:00 1900" rather
    // than reading unset fields.
    if (!localtime_r(&when, &local))
        std::memset(&local, 0, sizeof local);
    // The indices are clamped so an out-of-range field can never index past the name tables.
    const int day = local.tm_wday >= 0 && local.tm_wday < 7 ? local.tm_wday : 0;
    const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
    char text[64];
    // tm_year counts from 1900: 108 prints 2008.
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d", kDays[day], kMonths[month], local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    return text;
}

std::string DeployLogLine(std::time_t endTime, std::string_view address, bool success,
                          std::optional<size_t> inboundCount, std::optional<size_t> outboundCount,
                          unsigned long durationMs)
{
    // An absent list (no pointer) is written "no", which is distinct from a list with 0 entries.
    auto count = [](std::optional<size_t> n) { return n ? std::to_string(*n) : std::string("no"); };
    std::string line = DeployLogTime(endTime);
    line += " - ";
    line += address;
    line += " - ";
    line += success ? "deployed" : "FAILED";
    line += ": ";
    line += count(inboundCount);
    line += " in, ";
    line += count(outboundCount);
    line += " out, ";
    line += std::to_string(durationMs);
    line += " ms\r\n";
    return line;
}

bool AppendDeployLog(const OvexRouter& record, bool success, const ACLList* inbound,
                     const ACLList* outbound, std::time_t endTime, unsigned long durationMs)
{
    std::string line;
    try {
        line = DeployLogLine(endTime, record.Address(), success,
                             inbound ? std::optional<size_t>(inbound->Count()) : std::nullopt,
                             outbound ? std::optional<size_t>(outbound->Count()) : std::nullopt, durationMs);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Unlike the history, a failure to write the log line is only reported through the result.
    const std::string path = ProgramPath(kDeployLogName);
    // One write of the whole line on a descriptor opened for appending, so the lines of workers
    // that finish together never interleave.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    const char* at = line.data();
    size_t left = line.size();
    // The loop retries interrupted writes and continues after short writes; a write of zero bytes
    // is treated as a failure so the loop cannot spin.
    while (left > 0) {
        ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        at += n;
        left -= size_t(n);
    }
    // The line is on disk before success is reported; a close failure also turns the result false.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

std::optional<std::string> ReadDeployLog()
{
    std::string text;
    const std::string path = ProgramPath(kDeployLogName);
    // A missing or unreadable log gives nothing, so callers can tell it apart from an empty log.
    if (!cpReadFile(path.c_str(), text))
        return std::nullopt;
    return text;
}

// ---- rollback history ----

std::string HistoryPath(unsigned n)
{
    return ProgramPath("history" + std::to_string(n));
}

std::string SerializeHistoryHeader(const HistoryHeader& header)
{
    try {
        cpStringArray items;
        // An empty result is the failure signal, since a built header always has at least its four
        // length bytes.
        if (!items.Append(header.mAddress) || !items.Append(header.mInterfaces) || !items.Append(header.mTime) ||
            !items.Append(header.mInbound) || !items.Append(header.mOutbound))
            return {};
        std::string body;
        // The same limit is checked when reading, so any header written here can also be read
        // back.
        if (!items.AppendSerialized(body) || body.size() > kMaxHistoryHeader)
            return {};
        std::string out;
        Put32(out, uint32_t(body.size()));
        out += body;
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::string BuildHistoryFile(std::string_view address, std::string_view interfaces, std::time_t when,
                             const ACLList* inbound, const ACLList* outbound)
{
    try {
        HistoryHeader header;
        header.mAddress = address;
        header.mInterfaces = interfaces;
        // A negative time is stored as 0, the marker HasPriorLists looks for in files of prior
        // lists.
        header.mTime = std::to_string(when < 0 ? 0 : static_cast<unsigned long>(when));
        // The flags record which images follow, so a reader knows whether an outbound image needs
        // the inbound length first.
        header.mInbound = inbound ? "in" : "";
        header.mOutbound = outbound ? "out" : "";
        std::string file = SerializeHistoryHeader(header);
        if (file.empty())
            return {};
        if (inbound && !AppendHistoryImage(file, *inbound))
            return {};
        if (outbound && !AppendHistoryImage(file, *outbound))
            return {};
        return file;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool RecordDeployment(const OvexRouter& record, const ACLList* inbound, const ACLList* outbound)
{
    // The file is built before the history moves, so a list that cannot be stored leaves the
    // history as it was.
    const std::string file = BuildHistoryFile(record.Address(), record.Interfaces(), std::time(nullptr), inbound, outbound);
    if (file.empty())
        return false;
    // n starts at 101 and is decremented before use, so the moves run 99→100 down to 0→1;
    // history100 is overwritten and history0 is then free.
    for (unsigned n = kHistoryFiles - 1; n-- > 0;) {
        const std::string from = HistoryPath(n);
        const std::string to = HistoryPath(n + 1);
        cpMoveFile(from.c_str(), to.c_str());
    }
    const std::string path = HistoryPath(0);
    return cpWriteFile(path.c_str(), file.data(), file.size(), true);
}

namespace {

// The header of history n, or nothing when the file is missing or not well formed.
std::optional<HistoryHeader> HistoryHeaderAt(unsigned n)
{
    std::string bytes;
    const std::string path = HistoryPath(n);
    if (!cpReadFile(path.c_str(), bytes))
        return std::nullopt;
    return ReadHistoryHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

bool HasPriorLists(std::string_view address, std::string_view interfaces)
{
    // Only files whose time item is "0" count, as written by RecordPriorLists.
    for (unsigned n = 0; n < kHistoryWalk; ++n)
        if (std::optional<HistoryHeader> header = HistoryHeaderAt(n);
            header && header->BelongsTo(address, interfaces) && header->mTime == "0")
            return true;
    return false;
}

bool EverDeployedTo(std::string_view address)
{
    const std::optional<std::string> log = ReadDeployLog();
    if (!log)
        return false;
    // The " - " on both sides keeps an address that is the start of a longer one from matching,
    // and the "deployed" word skips FAILED lines.
    const std::string marker = " - " + std::string(address) + " - deployed: ";
    return log->find(marker) != std::string::npos;
}

bool RecordPriorLists(const OvexRouter& record, const ACLList* inbound, const ACLList* outbound)
{
    if (!inbound && !outbound)
        return false;
    std::optional<unsigned> newest;
    // The walk stops at the first file of this device, which is its newest.
    for (unsigned n = 0; n < kHistoryWalk && !newest; ++n)
        if (std::optional<HistoryHeader> header = HistoryHeaderAt(n);
            header && header->BelongsTo(record.Address(), record.Interfaces()))
            newest = n;
    // A file at the end of the walk would never be read by a rollback.
    if (!newest || *newest + 1 >= kHistoryWalk)
        return false;
    const std::string file = BuildHistoryFile(record.Address(), record.Interfaces(), 0, inbound, outbound);
    if (file.empty())
        return false;
    const unsigned at = *newest + 1;
    // For newest = 2, at is 3: files 99→100 down to 3→4 move, and the prior lists go into
    // history3, just older than the deployment that read them.
    for (unsigned n = kHistoryFiles - 1; n-- > at;) {
        const std::string from = HistoryPath(n);
        const std::string to = HistoryPath(n + 1);
        cpMoveFile(from.c_str(), to.c_str());
    }
    const std::string path = HistoryPath(at);
    if (!cpWriteFile(path.c_str(), file.data(), file.size(), true))
        return false;
    // Both access and modification times are set to the epoch, so a rollback by time treats the
    // file as older than any cutoff.
    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), epoch, 0);
    return true;
}

std::optional<HistoryHeader> ReadHistoryHeader(const uint8_t* data, size_t size, size_t* headerEnd)
{
    // The size is checked before Get32 reads four bytes.
    if (!data || size < 4)
        return std::nullopt;
    const uint32_t length = Get32(data);
    // size - 4 cannot wrap because size is at least 4, and comparing it with length avoids
    // computing 4 + length.
    if (length > kMaxHistoryHeader || size - 4 < length)
        return std::nullopt;
    std::optional<HistoryHeader> header = ParseHeaderItems(data + 4, length);
    if (header && headerEnd)
        *headerEnd = 4 + size_t(length);
    return header;
}

std::optional<HistoryHeader> ReadHistoryHeader(std::istream& in)
{
    uint8_t head[4];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return std::nullopt;
    const uint32_t length = Get32(head);
    if (length > kMaxHistoryHeader)
        return std::nullopt;
    // The length is capped before this allocation, so a corrupt prefix cannot request more than
    // kMaxHistoryHeader bytes.
    std::string body(length, '\0');
    if (!in.read(body.data(), std::streamsize(length)))
        return std::nullopt;
    return ParseHeaderItems(reinterpret_cast<const uint8_t*>(body.data()), body.size());
}

HistoryLists ReadHistoryLists(const uint8_t* data, size_t size, std::string_view address,
                              std::string_view interfaces, ACLList* inbound, ACLList* outbound)
{
    HistoryLists result;
    size_t at = 0;
    std::optional<HistoryHeader> header = ReadHistoryHeader(data, size, &at);
    if (!header || !header->BelongsTo(address, interfaces))
        return result;
    result.mBelongs = true;

    // The outbound image follows the inbound one, so its start needs the inbound image's length.
    std::optional<size_t> outboundAt = at;
    if (header->HasInbound()) {
        const std::optional<size_t> length = AccessListImageLength(data + at, size - at);
        // If the inbound length cannot be found, the outbound start is unknown and the outbound
        // list is not read; the inbound load is then given all remaining bytes.
        outboundAt = length ? std::optional<size_t>(at + *length) : std::nullopt;
        if (inbound)
            result.mInbound = LoadImage(*inbound, data + at, length ? *length : size - at);
    }
    if (header->HasOutbound() && outbound && outboundAt)
        result.mOutbound = LoadImage(*outbound, data + *outboundAt, size - *outboundAt);
    return result;
}

uint32_t RollbackSeconds(uint32_t days, uint32_t hours, uint32_t minutes)
{
    // 64-bit arithmetic: 1 day, 2 hours, 3 minutes gives (26 × 60 + 3) × 60 = 93780 seconds; only
    // results above UINT32_MAX are clamped.
    const uint64_t seconds = ((uint64_t(days) * 24 + hours) * 60 + minutes) * 60;
    return seconds > UINT32_MAX ? UINT32_MAX : uint32_t(seconds);
}

HistoryLists FindRollbackLists(OvexRouter& record, bool byCount, uint32_t amount, ACLList& inbound,
                               ACLList& outbound)
{
    bool haveInbound = false;
    bool haveOutbound = false;

    const std::time_t now = std::time(nullptr);
    // An amount longer than the time since the epoch puts the cutoff at 0, so only files dated the
    // epoch qualify.
    const std::time_t cutoff = std::time_t(amount) > now ? 0 : now - std::time_t(amount);
    // By count, this many of the device's own files are skipped; with amount 2, the third matching
    // file is the start.
    uint32_t remaining = amount;
    bool searching = true;

    for (unsigned n = 0; n < kHistoryWalk && !(haveInbound && haveOutbound); ++n) {
        const std::string path = HistoryPath(n);
        std::string bytes;
        bool read = false;
        // Once the start file is found, searching stays false, and every later file is read only
        // to supply a list the earlier ones lacked.
        if (searching) {
            if (byCount) {
                // Only the device's own configurations count.
                if (!cpReadFile(path.c_str(), bytes))
                    continue;
                // Marks the bytes as already loaded, so the file is not read a second time below.
                read = true;
                std::optional<HistoryHeader> header =
                    ReadHistoryHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                if (!header || !header->BelongsTo(record.Address(), record.Interfaces()))
                    continue;
                if (remaining > 0) {
                    --remaining;
                    continue;
                }
            } else {
                // Files recorded inside the span are changes to undo; the first older one is the
                // state to return to.
                struct stat st;
                // A missing file has no time and is skipped.
                if (::stat(path.c_str(), &st) != 0)
                    continue;
                if (st.st_mtime > cutoff)
                    continue;
                // If history0 is already older than the cutoff, nothing was recorded within the
                // span, so there is nothing to undo.
                if (n == 0) {
                    record.LogMessage(false, "No changes have been made in given time frame");
                    break;
                }
            }
            searching = false;
        }
        if (!read && !cpReadFile(path.c_str(), bytes))
            continue;
        // A list already found gets a null pointer, so an older file cannot overwrite it; files of
        // other devices leave both flags false.
        const HistoryLists lists =
            ReadHistoryLists(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), record.Address(),
                             record.Interfaces(), haveInbound ? nullptr : &inbound, haveOutbound ? nullptr : &outbound);
        haveInbound = haveInbound || lists.mInbound;
        haveOutbound = haveOutbound || lists.mOutbound;
    }

    HistoryLists found;
    found.mInbound = haveInbound;
    found.mOutbound = haveOutbound;
    // mBelongs here means that some list was found, not that a file matched.
    found.mBelongs = haveInbound || haveOutbound;
    if (!haveInbound && !haveOutbound) {
        record.LogMessage(true, "Requested rollback is not available for this device");
        record.LogMessage(true, "Rollback may be prior to the first deployment");
    } else if (!haveInbound) {
        record.LogMessage(false, "Only outbound list is available for rollback");
    } else if (!haveOutbound) {
        record.LogMessage(false, "Only inbound list is available for rollback");
    }
    return found;
}

int RetagHistory(std::string_view address, std::string_view from, std::string_view to)
{
    int moved = 0;
    // All 101 files are checked, history100 included, unlike the 100 that a rollback walk reads.
    for (unsigned n = 0; n < kHistoryFiles; ++n) {
        const std::string path = HistoryPath(n);
        std::string bytes;
        struct stat st;
        // The stat comes before the rewrite, so the times put back below are the ones from before
        // it.
        if (::stat(path.c_str(), &st) != 0 || !cpReadFile(path.c_str(), bytes))
            continue;
        size_t headerEnd = 0;
        std::optional<HistoryHeader> header =
            ReadHistoryHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &headerEnd);
        if (!header || !header->BelongsTo(address, from))
            continue;
        header->mInterfaces = to;
        std::string file = SerializeHistoryHeader(*header);
        if (file.empty())
            continue;
        try {
            // The list images after the old header are copied unchanged; only the header, and so
            // its length prefix, is rebuilt.
            file.append(bytes, headerEnd, std::string::npos);
        } catch (const std::bad_alloc&) {
            continue;
        }
        if (!cpWriteFile(path.c_str(), file.data(), file.size(), true))
            continue;
        // A rollback by time reads the moment of recording from the modification time.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        // Counts files whose contents were rewritten, even when restoring their times fails.
        ++moved;
    }
    return moved;
}
