/*
 * Helpers for a list pane. CellText gives the text of each column, RowLess orders rows for a
 * column sort through per-column comparisons, and RowBackground and RowForeground colour a row by
 * its analysis result and action. The rest builds texts for file commands: a CSV file name, file
 * labels, the logged lines that simplification removed with the message that reports them, and the
 * delete question.
 */
#include "editor/listrules.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "model/aclanalysis.h"
#include "model/aclentry.h"
#include "model/acllist.h"
#include "model/acltext.h"

QString CellText(const ACLEntry& e, int column)
{
    switch (column) {
    // mIndex counts from zero; the Item column shows it counting from 1.
    case kColItem: return QString::number(e.mIndex + 1);
    case kColAction: return QString::fromLatin1(ActionText(e.mAction));
    case kColProtocol: return QString::fromLatin1(ProtocolText(e.mProtocol));
    case kColSource: return QString::fromStdString(AddressBlockText(e.mSourceAddress, e.mSourceCIDR));
    case kColSourcePort: return QString::fromStdString(PortRangeString(e.mProtocol, e.mSourcePort1, e.mSourcePort2));
    case kColTarget: return QString::fromStdString(AddressBlockText(e.mTargetAddress, e.mTargetCIDR));
    case kColTargetPort: return QString::fromStdString(PortRangeString(e.mProtocol, e.mTargetPort1, e.mTargetPort2));
    case kColExtra: {
        QString text;
        if (e.mProtocol == kProtoICMP) text = QString::fromStdString(IcmpText(false, e.mICMPType, e.mICMPCode));
        else if (e.mProtocol == kProtoTCP) text = e.mTCPEstablished ? QStringLiteral("established") : QString();
        else if (!e.mLog) text = QStringLiteral("-");
        if (e.mLog) text += text.isEmpty() ? QStringLiteral("log") : QStringLiteral(" log");
        return text;
    }
    // mNotes is a fixed-size buffer that may be full with no terminator, so strnlen stops the read
    // at its size.
    case kColNotes: return QString::fromLatin1(e.mNotes, int(strnlen(e.mNotes, sizeof e.mNotes)));
    default: return {};
    }
}

namespace {

template <class T>
int Cmp(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

int CompareBlock(const uint8_t* a, int prefixA, const uint8_t* b, int prefixB)
{
    // Blocks order by prefix length first and only then by their 16 address bytes, so all /24
    // blocks sort together.
    if (int c = Cmp(prefixA, prefixB)) return c;
    const int c = std::memcmp(a, b, 16);
    // memcmp only promises the sign of its result, so the result is brought to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareColumn(const ACLEntry& a, const ACLEntry& b, int column)
{
    switch (column) {
    case kColAction: return Cmp(a.mAction, b.mAction);
    case kColProtocol: return Cmp(a.mProtocol, b.mProtocol);
    case kColSource: return CompareBlock(a.mSourceAddress, a.mSourceCIDR, b.mSourceAddress, b.mSourceCIDR);
    case kColTarget: return CompareBlock(a.mTargetAddress, a.mTargetCIDR, b.mTargetAddress, b.mTargetCIDR);
    case kColSourcePort:
        if (int c = Cmp(a.mSourcePort1, b.mSourcePort1)) return c;
        return Cmp(a.mSourcePort2, b.mSourcePort2);
    case kColTargetPort:
        if (int c = Cmp(a.mTargetPort1, b.mTargetPort1)) return c;
        return Cmp(a.mTargetPort2, b.mTargetPort2);
    case kColExtra:
        // Rows of different protocols never reach the extra fields. TCP then compares established
        // and log, ICMP compares type, code and log, and other protocols compare only log.
        if (int c = Cmp(a.mProtocol, b.mProtocol)) return c;
        if (a.mProtocol == kProtoTCP) {
            if (int c = Cmp(a.mTCPEstablished, b.mTCPEstablished)) return c;
            return Cmp(a.mLog, b.mLog);
        }
        if (a.mProtocol == kProtoICMP) {
            // 65535 (any) is the largest value, so it already sorts after every type.
            if (int c = Cmp(a.mICMPType, b.mICMPType)) return c;
            if (int c = Cmp(a.mICMPCode, b.mICMPCode)) return c;
        }
        return Cmp(a.mLog, b.mLog);
    case kColNotes: {
        const int c = QString::compare(CellText(a, kColNotes), CellText(b, kColNotes), Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: return 0;  // Item #: the fallback below
    }
}

}  // namespace

bool RowLess(const ACLEntry& a, const ACLEntry& b, int column, bool ascending)
{
    int c = CompareColumn(a, b, column);
    if (!ascending) c = -c;
    // The Item column is decided by index alone when descending, because CompareColumn gives 0 for
    // it.
    if (column == kColItem && !ascending) return b.mIndex < a.mIndex;
    if (c) return c < 0;
    // Ties fall back to ascending list order in both directions, so rows that are equal in the
    // sorted column keep their list order.
    return a.mIndex < b.mIndex;
}

QColor RowBackground(int analysisResult)
{
    if (analysisResult == kAnalysisConflict) return QColor(255, 224, 224);
    if (analysisResult == kAnalysisUseless) return QColor(224, 224, 224);
    // Other results get an invalid QColor, which gives the row no colour of its own.
    return {};
}

QColor RowForeground(unsigned action)
{
    switch (action) {
    case kActionPermit: return QColor(0, 128, 0);
    case kActionRatelimit: return QColor(0, 0, 128);
    case kActionDeny: return QColor(192, 0, 0);
    default: return {};
    }
}

QString SuggestedCsvName(const QString& listPath)
{
    if (listPath.isEmpty()) return QStringLiteral("export.csv");
    const int slash = std::max(listPath.lastIndexOf(QLatin1Char('/')), listPath.lastIndexOf(QLatin1Char('\\')));
    const int dot = listPath.lastIndexOf(QLatin1Char('.'));
    // dot > slash + 1 takes a dot only inside the file name and not at its start: "lists/a.acl"
    // gives "lists/a.csv", and "lists/.acl" gives "lists/.acl.csv".
    QString name = (dot > slash + 1) ? listPath.left(dot) + QStringLiteral(".csv") : listPath + QStringLiteral(".csv");
    // A list already named with .csv would get its own name back, so "a.csv" becomes "a.csv.csv"
    // and the export does not overwrite it.
    if (name.compare(listPath, Qt::CaseInsensitive) == 0) name += QStringLiteral(".csv");
    return name;
}

QString FileLabel(const QString& path)
{
    if (path.isEmpty()) return QStringLiteral("(no filename specified)");
    // completeBaseName drops only the last suffix: "dir/a.b.acl" gives "a.b".
    return QFileInfo(path).completeBaseName();
}

QString MergedLabel(const QString& currentPath, const QString& mergedPath)
{
    const QString first = currentPath.isEmpty() ? QStringLiteral("unnamed file") : QFileInfo(currentPath).completeBaseName();
    return QStringLiteral("(%1 merged with %2)").arg(first, QFileInfo(mergedPath).completeBaseName());
}

std::vector<uint32_t> RemovedLoggedLines(const ACLList& before, const ACLList& after)
{
    // Logged entries of the result by their plain fields; each may stand for one original.
    using Key = std::tuple<uint32_t, unsigned, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t>;
    // The key holds the action, the protocol, the prefix lengths and the ports but no addresses;
    // SameMatch decides among entries with equal keys.
    const auto key = [](const ACLEntry& e) {
        return Key{e.mAction, e.mProtocol, e.mSourceCIDR, e.mTargetCIDR, e.mSourcePort1, e.mSourcePort2,
                   e.mTargetPort1, e.mTargetPort2};
    };
    std::map<Key, std::vector<const ACLEntry*>> kept;
    for (const ACLEntry* e = after.mHead; e; e = e->mNext)
        if (e->mLog) kept[key(*e)].push_back(e);
    std::vector<uint32_t> lines;
    // line counts positions in before from 1 as the walk goes, and does not use mIndex.
    uint32_t line = 0;
    for (const ACLEntry* e = before.mHead; e; e = e->mNext) {
        ++line;
        if (!e->mLog) continue;
        // operator[] adds an empty vector for an unseen key, which then finds nothing.
        auto& candidates = kept[key(*e)];
        auto same = std::find_if(candidates.begin(), candidates.end(), [e](const ACLEntry* k) { return k->SameMatch(*e); });
        // Erasing the match lets each kept entry stand for one original only, so two equal logged
        // originals need two logged entries in the result.
        if (same != candidates.end()) candidates.erase(same);
        else lines.push_back(line);
    }
    return lines;
}

QString SimplifyResultText(size_t before, size_t after, const std::vector<uint32_t>& removedLogged)
{
    QString text = QStringLiteral("List has been reduced from %1 items to %2 items\r\n For a total reduction of %3 Items")
                       .arg(before).arg(after).arg(before - after);
    if (removedLogged.empty()) return text;
    constexpr size_t kShown = 20;
    QStringList lines;
    for (size_t i = 0; i < removedLogged.size() && i < kShown; ++i) lines << QString::number(removedLogged[i]);
    if (removedLogged.size() > kShown) lines << QStringLiteral("...");
    text += QStringLiteral("\r\n%1 removed %2 log: %3 %4")
                .arg(removedLogged.size())
                .arg(removedLogged.size() == 1 ? QStringLiteral("entry had") : QStringLiteral("entries had"))
                .arg(removedLogged.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
                .arg(lines.join(QStringLiteral(", ")));
    return text;
}

QString DeleteQuestion(const ACLList& list, const std::vector<ACLEntry*>& entries)
{
    // One entry is named by its number and description; any other count gets only the count.
    if (entries.size() == 1)
        return QStringLiteral("Are you sure you want to delete entry %1?\n%2")
            .arg(entries.front()->mIndex + 1)
            .arg(QString::fromStdString(list.DescribeEntry(*entries.front())));
    return QStringLiteral("Are you sure you want to delete these %1 entries?").arg(entries.size());
}
