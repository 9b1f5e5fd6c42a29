#include "editor/exactfindings.h"

#include <QStringList>
#include <vector>

#include "model/aclanalysis.h"
#include "model/aclentry.h"
#include "model/acllist.h"

namespace {

// "line 4", "lines 2 and 5", "lines 2, 4 and 5"
QString Lines(const std::vector<uint32_t>& lines)
{
    QStringList numbers;
    for (uint32_t l : lines) numbers << QString::number(l);
    if (numbers.size() == 1) return QStringLiteral("line ") + numbers.front();
    const QString last = numbers.takeLast();
    return QStringLiteral("lines ") + numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace

int ExactFindingResult(const LineResult& line)
{
    if (line.state == LineState::Empty) return kAnalysisUseless;
    if (line.state != LineState::Blocked) return kAnalysisClean;
    return line.conflict ? kAnalysisConflict : kAnalysisUseless;
}

QString ExactFindingText(const LineResult& line)
{
    if (line.state == LineState::Empty) return QStringLiteral("This rule matches no packet");
    if (line.state != LineState::Blocked || line.blockers.empty()) return {};
    const bool one = line.blockers.size() == 1;
    QString s = (one ? QStringLiteral("Rule at ") : QStringLiteral("Rules at ")) + Lines(line.blockers) +
                (one ? QStringLiteral(" takes") : QStringLiteral(" together take")) +
                QStringLiteral(" all packets of this rule");
    if (!line.conflict) return s + QStringLiteral(", which makes this rule useless");
    if (line.otherAction == line.blockers) return s + QStringLiteral(" with another action: a conflict");
    return s + QStringLiteral("; ") + Lines(line.otherAction) +
           (line.otherAction.size() == 1 ? QStringLiteral(" gives") : QStringLiteral(" give")) +
           QStringLiteral(" some of them another action: a conflict");
}

std::mutex& ExactGate()
{
    static std::mutex gate;
    return gate;
}

std::optional<LineResult> ExactFindingOf(ACLList& list, const ACLEntry& probe, const ACLEntry* position)
{
    if (probe.mAction == kActionExcept) return std::nullopt;   // it only narrows the rule above it
    // A copy keeps the objects; the entries that cannot share a packet with the probe leave it,
    // each with the excepts that narrow it. Excepts right at the position narrow the probe.
    ACLList reduced(list);
    std::vector<uint32_t> lines;   // the operator's line of each kept entry
    ACLEntry* copy = reduced.mHead;
    bool keepOwner = false;
    for (const ACLEntry* e = list.mHead; e && e != position; e = e->mNext) {
        ACLEntry* next = copy->mNext;
        bool keep;
        if (e->mAction == kActionExcept) {
            keep = keepOwner;
        } else {
            keep = e->mReflect || e->mEvaluate || IntersectsDeep(list, *e, probe);
            keepOwner = keep;
        }
        if (keep)
            lines.push_back(e->mIndex + 1);
        else
            reduced.Remove(copy, true);
        copy = next;
    }
    if (lines.size() > kLiveExactLimit) return std::nullopt;
    // What follows the position goes, except its leading excepts, which now narrow the probe.
    ACLEntry* const excepts = copy && copy->mAction == kActionExcept ? copy : nullptr;
    ACLEntry* stop = copy;
    while (stop && stop->mAction == kActionExcept) stop = stop->mNext;
    while (stop) {
        ACLEntry* next = stop->mNext;
        reduced.Remove(stop, true);
        stop = next;
    }
    auto placed = std::make_unique<ACLEntry>(probe);
    placed->mNext = placed->mPrev = nullptr;
    if (excepts)
        reduced.InsertBefore(placed.release(), excepts);
    else
        reduced.Append(std::move(placed));
    ExactAnalysis exact = AnalyzeExact(reduced);
    if (!exact.error.empty() || exact.lines.size() <= lines.size()) return std::nullopt;
    LineResult r = exact.lines[lines.size()];
    r.line = 0;   // the caller knows where the probe stands
    for (auto* numbers : {&r.blockers, &r.otherAction})
        for (uint32_t& l : *numbers) l = l >= 1 && l <= lines.size() ? lines[l - 1] : l;
    return r;
}
