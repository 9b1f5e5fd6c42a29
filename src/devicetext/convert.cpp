// The importer's driver: which lines belong to the requested list in each dialect, the choice
// between the IOS and the PIX reading, the conversion log, and the list of names in a file.

#include "devicetext/convert.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "support/cpfile.h"
#include "support/cpstringfind.h"
#include "support/cptext.h"

namespace {

// Views of the items of a string array, each cut at its first NUL as a line of a file is.
std::vector<std::string_view> LineViews(const cpStringArray& lines)
{
    // Each view points into the matching string of lines, so the array must outlive the returned
    // vector and stay unchanged while the views are used.
    std::vector<std::string_view> views;
    views.reserve(lines.Count());
    for (const std::string& line : lines) views.push_back(std::string_view(line).substr(0, line.find('\0')));
    return views;
}

}  // namespace

// The dialect is fixed for the object's life: mPix selects the PIX prefixes in ParseList and, in
// ReadAddress, the netmask form and the "interface" address.
Convert::Convert(bool pix) : mPix(pix ? 1 : 0) {}

Convert::~Convert() = default;

void Convert::ParseList(const cpStringArray& lines, std::string_view name)
{
    ParseList(LineViews(lines), name);
}

void Convert::ParseList(std::span<const std::string_view> lines, std::string_view name)
{
    // The four prefixes are the numbered form "access-list NAME ", the two IOS named headers and
    // the PIX form "access-list NAME extended ".
    const std::string numbered = "access-list " + std::string(name) + " ";
    const std::string extendedHeader = "ip access-list extended " + std::string(name);
    const std::string standardHeader = "ip access-list standard " + std::string(name);
    const std::string pixExtended = "access-list " + std::string(name) + " extended ";

    bool inBlock = false;
    for (const std::string_view line : lines) {
        // Every line counts toward the input number, whether or not it belongs to the list, so
        // each log record points at the real line of the text.
        ++mInputLineNumber;
        mCurrentLine = line;
        std::string_view text;
        if (mPix) {
            // The extended form is tried first: such a line also starts with the numbered prefix,
            // and read that way "extended" would become the action word and fail.
            if (cpStartsWithNoCase(line, pixExtended))
                text = line.substr(pixExtended.size());
            else if (cpStartsWithNoCase(line, numbered))
                text = line.substr(numbered.size());
            else
                continue;
        } else {
            // A named block runs until the first line that does not start with white space.
            if (inBlock && (line.empty() || !cpIsSpace(line.front()))) inBlock = false;
            if (inBlock) {
                text = line;
                while (!text.empty() && cpIsSpace(text.front())) text.remove_prefix(1);
            } else if (cpEqualNoCase(line, extendedHeader)) {
                inBlock = true;
                // Only this flag lets ConvertText take "any" as a protocol; a standard header
                // leaves it clear.
                mExtendedHeader = 1;
                continue;
            } else if (cpEqualNoCase(line, standardHeader)) {
                inBlock = true;
                continue;
            } else if (cpStartsWithNoCase(line, numbered)) {
                text = line.substr(numbered.size());
            } else {
                continue;
            }
        }
        // ConvertText returns how many entries it appended, which is more than one for "neq", and
        // that number moves the output count the log reports.
        mOutputLineNumber += uint32_t(ConvertText(text));
    }
    // mCurrentLine borrows the caller's line; clearing it leaves no view into the caller's text
    // behind after the call.
    mCurrentLine = {};
}

std::string Convert::LogText(size_t limit) const
{
    std::string text;
    // Records are joined without separator, and the last one that fits is cut short: with limit 10
    // and records of 6 and 8 characters, the text is the first record and then the first 4
    // characters of the second.
    text.reserve(std::min(limit, mLog.TotalLength()));
    for (const std::string& record : mLog) {
        if (text.size() >= limit) break;
        text.append(record, 0, limit - text.size());
    }
    return text;
}

void Convert::AddRecord(std::string_view message)
{
    // The number reported is the entry that would come next, that is, the entries made so far plus
    // one; widening to 64 bits keeps that sum from wrapping.
    std::string record = "Processing Output Line Number: " + std::to_string(uint64_t(mOutputLineNumber) + 1) +
                         " -- Input Config File Line Number:  " + std::to_string(mInputLineNumber) + "\r\n\t";
    record.append(mCurrentLine);
    record += "\r\n\t";
    record.append(message);
    record += "\r\n";
    mLog.Add(std::move(record));
}

// Errors and warnings share one record format and differ only in the counter they raise, which
// Better compares later.
void Convert::Error(std::string_view message)
{
    ++mErrorCount;
    AddRecord(message);
}

void Convert::Warning(std::string_view message)
{
    ++mWarningCount;
    AddRecord(message);
}

std::vector<std::string_view> SplitConfigurationText(std::string_view text)
{
    // Splitting at "\r\n", a lone "\r" and "\n" is the same as unifying the line ends first and
    // splitting at "\n", without rewriting the text.
    std::vector<std::string_view> lines;
    const char* const data = text.data();
    const size_t size = text.size();
    auto add = [&](size_t from, size_t to) {
        const std::string_view line(data + from, to - from);
        // Each piece is further cut at its first NUL, as LineViews does for arrays.
        lines.push_back(line.substr(0, line.find('\0')));
    };
    size_t start = 0;
    for (;;) {
        // The size guard keeps memchr from searching past the end; without a line feed, the rest
        // of the text is one last piece ending at size.
        const void* found = size > start ? std::memchr(data + start, '\n', size - start) : nullptr;
        const size_t newline = found ? size_t(static_cast<const char*>(found) - data) : size;
        // Carriage returns before that line feed end lines too; one right before it belongs to it.
        size_t from = start;
        // Example "a\r\nb\rc": the first pass finds the \r at 1 right before the \n at 2 and
        // stops, giving "a"; the second pass has no \n, so the \r at 4 ends "b" and "c" is the
        // rest.
        while (const void* cr = newline > from ? std::memchr(data + from, '\r', newline - from) : nullptr) {
            const size_t at = size_t(static_cast<const char*>(cr) - data);
            if (found && at + 1 == newline) break;
            add(from, at);
            from = at + 1;
        }
        // A text ending in a line feed yields a final empty line, and an empty text yields one
        // empty line.
        const size_t end = found && newline > from && data[newline - 1] == '\r' ? newline - 1 : newline;
        add(from, end);
        if (!found) break;
        start = newline + 1;
    }
    return lines;
}

bool ReadConfigurationLines(const char* path, cpStringArray& lines)
{
    std::string text;
    // False for a null path or an unreadable file; otherwise the result of splitting the text into
    // the array.
    if (!path || !cpReadFile(path, text)) return false;
    return lines.LoadFromText(text);
}

namespace {

// The file's text and its lines (views into the text).
struct ConfigurationText {
    // The lines are views into text, so text must stay unchanged while they are used.
    std::string text;
    std::vector<std::string_view> lines;

    bool Read(const char* path)
    {
        if (!path || !cpReadFile(path, text)) return false;
        lines = SplitConfigurationText(text);
        return true;
    }
};

bool FindNames(std::span<const std::string_view> lines, cpStringArray& names)
{
    names.Clear();
    std::unordered_set<std::string> seen;
    auto add = [&](std::string_view name) {
        // A name the array refuses to append is removed from the seen set again, so a later
        // occurrence gets another try.
        if (seen.emplace(name).second && !names.Append(name)) seen.erase(std::string(name));
    };
    constexpr std::string_view kExtended = "ip access-list extended ";
    constexpr std::string_view kStandard = "ip access-list standard ";
    for (const std::string_view raw : lines) {
        const std::string_view line = cpTrimmed(raw);
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;   // fewer than two pieces
        const std::string_view first = line.substr(0, blank);
        const std::string_view rest = line.substr(blank + 1);
        const std::string_view second = rest.substr(0, rest.find(' '));
        // Only the exact lower-case first word "access-list" counts here; its second word is taken
        // as the name, whatever follows it.
        if (first == "access-list" && !second.empty()) add(second);
        // Both headers have the same length, so cutting at kExtended.size() leaves the name for
        // either: the whole rest of the trimmed line, spaces included.
        if (cpStartsWithNoCase(line, kExtended) || cpStartsWithNoCase(line, kStandard))
            add(line.substr(kExtended.size()));
    }
    return true;
}

bool DeclaresPix(std::span<const std::string_view> lines)
{
    std::string copy;
    for (const std::string_view line : lines) {
        if (line.empty() || cpToLower(line.front()) != 'p') continue;   // cheap test before the matcher
        copy.assign(line);
        // The line is copied because the matcher takes a NUL-terminated string; a single matching
        // line anywhere in the text decides PIX.
        if (Match(true, copy.c_str(), "PIX Version *")) return true;
    }
    return false;
}

std::unique_ptr<Convert> Attempt(std::span<const std::string_view> lines, std::string_view name, bool pix)
{
    // A fresh object per attempt keeps the counters, log and entries of one reading apart from the
    // other.
    auto attempt = std::make_unique<Convert>(pix);
    attempt->ParseList(lines, name);
    return attempt;
}

// The better of the two readings of a list that the IOS dialect did not read cleanly.
std::unique_ptr<Convert> Better(std::unique_ptr<Convert> ios, std::unique_ptr<Convert> pix)
{
    // More entries wins; at equal counts fewer errors wins; at equal errors IOS is kept unless it
    // has more warnings. Example: IOS with 5 entries and 1 error against PIX with 5 entries and 0
    // errors gives PIX.
    if (ios->OutputLineNumber() != pix->OutputLineNumber())
        return ios->OutputLineNumber() > pix->OutputLineNumber() ? std::move(ios) : std::move(pix);
    if (ios->ErrorCount() != pix->ErrorCount())
        return ios->ErrorCount() < pix->ErrorCount() ? std::move(ios) : std::move(pix);
    return ios->WarningCount() > pix->WarningCount() ? std::move(pix) : std::move(ios);
}

bool ConvertLines(std::span<const std::string_view> lines, const char* listName, ACLList& destination,
                  std::optional<std::string>* log)
{
    // A null list name is read as an empty name.
    const std::string_view name = listName ? listName : "";
    std::unique_ptr<Convert> chosen;
    if (DeclaresPix(lines)) {
        chosen = Attempt(lines, name, true);
    } else {
        // A clean IOS reading is taken at once; only a reading with an error or a warning costs a
        // second attempt in PIX.
        chosen = Attempt(lines, name, false);
        if (chosen->ErrorCount() != 0 || chosen->WarningCount() != 0)
            chosen = Better(std::move(chosen), Attempt(lines, name, true));
    }
    // destination is emptied first, so it ends up holding exactly the chosen entries, even when
    // there are none.
    destination.Clear();
    destination.TakeAll(*chosen);
    if (log) {
        // An empty log resets the optional rather than storing an empty string.
        if (chosen->Log().Empty())
            log->reset();
        else
            *log = chosen->LogText(kConvertLogLimit);
    }
    return true;
}

}  // namespace

bool FindAccessListNames(const cpStringArray& lines, cpStringArray& names)
{
    // The array's strings are viewed, not copied, for the length of the call.
    return FindNames(LineViews(lines), names);
}

bool FindAccessListNames(const char* path, cpStringArray& names)
{
    ConfigurationText config;
    // An unreadable file empties names and still returns true.
    if (!config.Read(path)) {
        names.Clear();
        return true;
    }
    return FindNames(config.lines, names);
}

bool ConvertAccessListLines(const cpStringArray& lines, const char* listName, ACLList& destination,
                            std::optional<std::string>* log)
{
    return ConvertLines(LineViews(lines), listName, destination, log);
}

bool ConvertAccessListFile(const char* path, const char* listName, ACLList& destination,
                           std::optional<std::string>* log)
{
    ConfigurationText config;
    // An unreadable file returns false before destination or log is touched.
    if (!config.Read(path)) return false;
    return ConvertLines(config.lines, listName, destination, log);
}
