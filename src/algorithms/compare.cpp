/*
 * Builds the HTML comparison report of two access lists. CompareLists works on a renumbered,
 * indexed copy of list 1. It walks list 2 from the top, taking at each point either the longest
 * run of list-1 lines it matches or the block of lines with no equal in list 1. For every line it
 * records which list-1 line it matched, how often each list-1 line was used and which list-2 lines
 * count as moved. Those arrays then colour the long report. Report gathers the text and escapes
 * every entry and file name.
 */
#include "algorithms/compare.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "model/aclentry.h"
#include "model/acllist.h"
#include "model/acltext.h"

namespace {

constexpr const char* kLineEnd = "<BR>\n";
constexpr const char* kClose = "</FONT>";
constexpr const char* kRed = "FF0000";
constexpr const char* kGreen = "00aa11";
constexpr const char* kPurple = "FF00FF";
constexpr const char* kBlue = "0000FF";
// Marks in match a list-2 line that belongs to no run; the long report prints such a line with "N"
// in blue.
constexpr uint32_t kNoMatch = UINT32_MAX;
// Buffer size handed to EntryText for one entry's text before it is escaped.
constexpr size_t kEntryTextSize = 512;

class Report {
public:
    std::string text;

    Report& operator<<(const char* piece)
    {
        text += piece;
        return *this;
    }

    // Formats into a 256-byte buffer, so output past 255 characters is cut there; an empty result
    // or a formatting error (n <= 0) appends nothing. The attribute lets the compiler check
    // arguments against the format, with the implicit this counted as argument 1.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[256];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        if (n > 0) text.append(buffer, std::min(size_t(n), sizeof buffer - 1));
    }

    // Starts a coloured span; each call here is followed later by kClose.
    void Open(const char* colour)
    {
        text += "<FONT COLOR=\"#";
        text += colour;
        text += "\">";
    }

    // Text shown as text, never as markup.
    void Escaped(const char* s)
    {
        for (; *s; ++s) {
            switch (*s) {
            case '&': text += "&#38;"; break;
            case '"': text += "&#34;"; break;
            case '<': text += "&#60;"; break;
            case '>': text += "&#62;"; break;
            case '\'': text += "&#39;"; break;
            default: text += *s; break;
            }
        }
    }

    // Renders the entry with EntryText into a 512-byte buffer and escapes the result.
    void Entry(const ACLEntry& e)
    {
        char buffer[kEntryTextSize];
        EntryText(e, buffer, sizeof buffer);
        Escaped(buffer);
    }
};

// Whether some entry of the indexed list equals e.
bool HasEqual(const ACLList& indexed, const ACLEntry* e)
{
    // Binary search over mSequenceIndex, which must already be sorted by CompareEntries, so
    // BuildSequenceIndex has to run first. lower_bound finds the first entry not less than e, and
    // only a CompareEntries result of 0 counts as equal.
    const auto& index = indexed.mSequenceIndex;
    auto it = std::lower_bound(index.begin(), index.end(), e,
                               [](const ACLEntry* seq, const ACLEntry* key) { return CompareEntries(seq, key) < 0; });
    return it != index.end() && CompareEntries(*it, e) == 0;
}

// One matching stretch, by zero-based indexes; previous keeps the last one found so the next can
// be tested for order.
struct Run {
    size_t start1 = 0;   // list-1 index of its first line
    size_t start2 = 0;   // list-2 index of its first line
    size_t length = 0;
};

using ULong = unsigned long;

}  // namespace

std::optional<std::string> CompareLists(const ACLList& list1, ACLList& list2, const char* fileName1,
                                        const char* fileName2)
{
    // A failed allocation in the arrays or the report text ends in nullopt rather than a partial
    // report.
    try {
        ACLList copy;
        // The copy is what gets renumbered and indexed, so list1 stays unchanged; a failed copy
        // returns nothing.
        if (!copy.CopyFrom(list1)) return std::nullopt;
        const size_t count1 = copy.Renumber();
        const size_t count2 = list2.Renumber();
        // uses counts the list-2 lines matched to each list-1 line; match holds the list-1 index
        // each list-2 line matched; moved flags list-2 lines of a moved run; printed marks list-1
        // lines already shown in the long report. All are indexed by mIndex.
        std::vector<uint32_t> uses(count1, 0);
        std::vector<uint32_t> match(count2, kNoMatch);
        std::vector<uint32_t> moved(count2, 0);
        std::vector<bool> printed(count1, false);
        if (!copy.BuildSequenceIndex()) return std::nullopt;

        Report out;
        // Reserves about 120 characters per line of both lists plus the page head.
        out.text.reserve(256 + (count1 + count2) * 120);
        out << "<HTML>\n<HEAD>\n<TITLE>ACCESS LIST COMPARISON</TITLE>\n</HEAD>"
            << "<BODY BGCOLOR=FFFFFF TEXT=000000>" << "<FONT SIZE=+2>" << "ACCESS LIST COMPARISON</FONT>" << kLineEnd
            << kLineEnd;
        if (fileName1 && fileName2) {
            out << "List 1 File is: ";
            out.Escaped(fileName1);
            out << kLineEnd << "List 2 File is: ";
            out.Escaped(fileName2);
            out << kLineEnd;
        }
        out << kLineEnd << "\n\n<B>*****************BRIEF SUMMARY**********************</B>" << kLineEnd << kLineEnd;

        // Brief summary: list 2 from the top, one longest matching run (or one block found only
        // in list 2) at a time.
        Run previous;
        // e advances by a whole run or a whole block each pass, and the loop ends when either
        // branch walks e off the list.
        for (const ACLEntry* e = list2.mHead; e;) {
            size_t length = 0;
            // s is where the longest run matching from e starts in the copy, and length is its
            // size; null when no list-1 line equals e.
            const ACLEntry* s = copy.FindLongestRun(e, &length);
            if (s) {
                const Run current{s->mIndex, e->mIndex, length};
                if (length == 1) {
                    out << "1 Matching Line --> ";
                    out.Format("List 1 Line %lu --> ", ULong(current.start1 + 1));
                    out.Format("List 2 Line %lu \n", ULong(current.start2 + 1));
                } else {
                    out.Format("%lu Matching Lines --> ", ULong(length));
                    out.Format("List 1 Lines %lu - %lu --> ", ULong(current.start1 + 1), ULong(current.start1 + length));
                    out.Format("List 2 Lines %lu - %lu\n", ULong(current.start2 + 1), ULong(current.start2 + length));
                }
                out << kLineEnd;

                // A run that starts inside the previous one: the shorter of the two has moved.
                if (previous.start1 != 0 && previous.start1 + previous.length > current.start1) {
                    const Run& m = previous.length > current.length ? current : previous;
                    out.Open(kGreen);
                    if (m.length == 1)
                        out.Format("List 1 Line %lu may have been moved to a different location in list 2 Line %lu\n",
                                   ULong(m.start1 + 1), ULong(m.start2 + 1));
                    else
                        out.Format("%lu List 1 Lines %lu - %lu may have been moved to a different location in list 2 "
                                   "Lines %lu - %lu\n",
                                   ULong(m.length), ULong(m.start1 + 1), ULong(m.start1 + m.length),
                                   ULong(m.start2 + 1), ULong(m.start2 + m.length));
                    out << kLineEnd << kClose;
                    // moved is indexed by list-2 line, so the long report paints these lines
                    // green.
                    for (size_t k = 0; k < m.length; ++k) ++moved[m.start2 + k];
                }
                previous = current;
                // Steps both lists together over the run, recording the pairing in match and uses.
                for (size_t k = 0; k < length; ++k) {
                    match[e->mIndex] = s->mIndex;
                    ++uses[s->mIndex];
                    s = s->mNext;
                    e = e->mNext;
                }
            } else {
                size_t k = 1;
                const ACLEntry* f = e->mNext;
                for (; f && !HasEqual(copy, f); f = f->mNext) ++k;
                out.Open(kBlue);
                if (k == 1)
                    out.Format("Line %lu is only in list 2\n", ULong(e->mIndex + 1));
                else
                    out.Format("%lu Lines %lu - %lu are only in list 2\n", ULong(k), ULong(e->mIndex + 1),
                               ULong(e->mIndex + k));
                out << kLineEnd << kClose;
                e = f;
            }
        }

        // Groups consecutive list-1 lines never used by list 2 into one red line, with i jumping
        // past each group.
        for (size_t i = 0; i < count1;) {
            if (uses[i] != 0) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < count1 && uses[j] == 0) ++j;
            out.Open(kRed);
            if (j - i == 1)
                out.Format("Line %lu from List 1 was not used in list 2\n", ULong(i + 1));
            else
                out.Format("%lu Lines %lu - %lu from List 1 were not used in list 2\n", ULong(j - i), ULong(i + 1),
                           ULong(j));
            out << kLineEnd << kClose;
            i = j;
        }

        // Long report: both lists in full.
        out << kLineEnd << "\n\n<B>***************** LONG REPORT **********************</B>" << kLineEnd << kLineEnd
            << "<B>Input List 1</B>" << kLineEnd;
        out.Open(kRed);
        out << "Red lines are found only in list 1\n" << kClose << kLineEnd;
        size_t n = 0;
        for (const ACLEntry* e = copy.mHead; e; e = e->mNext, ++n) {
            const bool unused = uses[n] == 0;
            if (unused) out.Open(kRed);
            out.Format("%lu: ", ULong(n + 1));
            out.Entry(*e);
            if (unused) out << kClose;
            out << kLineEnd;
        }

        out << "<BR><B>Input List 2</B><BR>";
        out.Open(kBlue);
        out << "Blue lines are found only in list 2<BR>\n" << kClose;
        out.Open(kGreen);
        out << "Green lines may have been moved to a different location<BR>\n" << kClose;
        out.Open(kPurple);
        out << "Purple lines may have been copied from list 1 more than once<BR>\n" << kClose;
        n = 0;
        for (const ACLEntry* e = list2.mHead; e; e = e->mNext, ++n) {
            const uint32_t m = match[n];
            if (m == kNoMatch) {
                out.Open(kBlue);
                out.Format("%lu:N ", ULong(n + 1));
                out.Entry(*e);
                out << kClose;
            } else if (printed[m]) {
                out.Open(kPurple);
                out.Format("%lu:%lu ", ULong(n + 1), ULong(m) + 1);
                out.Entry(*e);
                out << kClose;
            } else {
                printed[m] = true;
                const bool green = moved[n] != 0;
                if (green) out.Open(kGreen);
                out.Format("%lu:%lu ", ULong(n + 1), ULong(m) + 1);
                out.Entry(*e);
                if (green) out << kClose;
            }
            out << kLineEnd;
        }
        out << "</BODY>\n</HTML>";
        // Moves the text out rather than copying the large reserved buffer.
        return std::move(out.text);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
