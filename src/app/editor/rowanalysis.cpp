/*
 * Analyses a list's rows on a background thread and keeps the findings keyed by entry pointer.
 * Start copies the list, runs the pairwise analyzer on every row and delivers. Then, for lists of
 * at most kExactRowLimit rows, it runs the exact engine under ExactGate and delivers again.
 * Deliveries are queued to qApp's thread. A generation number makes older runs' deliveries
 * ignored, and a shared cancel flag stops their loops; Clear and Start change both. Threads stay
 * listed until finished, are deleted by Reap at the next Start, and are waited for on destruction.
 */
#include "editor/rowanalysis.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include "editor/exactfindings.h"
#include "model/aclanalysis.h"
#include "model/acllist.h"

RowAnalysis::RowAnalysis(QObject* parent) : QObject(parent) {}

RowAnalysis::~RowAnalysis()
{
    // Cancelling before the waits lets a running loop return at its next check.
    if (mCancel) mCancel->store(true);
    for (QThread* t : mThreads) {
        t->wait();
        delete t;
    }
}

int RowAnalysis::Result(const ACLEntry* entry) const
{
    // Pairwise findings take precedence; entries without a stored finding count as clean.
    if (const auto it = mPairwise.find(entry); it != mPairwise.end()) return it->result;
    if (const auto it = mExact.find(entry); it != mExact.end()) return it->result;
    return kAnalysisClean;
}

QString RowAnalysis::Text(const ACLEntry* entry) const
{
    if (const auto it = mPairwise.find(entry); it != mPairwise.end()) return it->text;
    if (const auto it = mExact.find(entry); it != mExact.end()) return it->text;
    return {};
}

void RowAnalysis::Clear()
{
    if (mCancel) mCancel->store(true);
    // The new generation makes deliveries still queued from a running thread drop themselves.
    ++mGeneration;
    mPairwise.clear();
    mExact.clear();
    mPairwisePending = mExactPending = false;
}

void RowAnalysis::Reap()
{
    // Only finished threads are deleted; running ones stay for a later Reap or the destructor.
    std::erase_if(mThreads, [](QThread* t) {
        if (!t->isFinished()) return false;
        delete t;
        return true;
    });
}

void RowAnalysis::Start(const ACLList& list)
{
    if (mCancel) mCancel->store(true);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    mCancel = cancel;
    const unsigned generation = ++mGeneration;
    mPairwisePending = true;
    mExactPending = true;
    // The thread works on its own copy, so later edits to the list do not race with it; order
    // keeps the shown entries' pointers by position.
    auto copy = std::make_shared<ACLList>(list);
    auto order = std::make_shared<std::vector<const ACLEntry*>>();
    order->reserve(list.Count());
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) order->push_back(e);
    QPointer<RowAnalysis> self(this);
    // Results map back to the entries by position, and only while no newer run has started.
    auto deliver = [self, order, generation](std::vector<Finding> found, bool exact) {
        QMetaObject::invokeMethod(qApp, [self, order, generation, found = std::move(found), exact] {
            if (!self || self->mGeneration != generation) return;
            Findings& into = exact ? self->mExact : self->mPairwise;
            // Each delivery replaces its whole map.
            into.clear();
            // Exact findings of an earlier list must not outlive it.
            if (!exact) self->mExact.clear();
            for (size_t i = 0; i < order->size() && i < found.size(); ++i)
                if (found[i].result) into.insert((*order)[i], found[i]);
            (exact ? self->mExactPending : self->mPairwisePending) = false;
            emit self->Changed();
        }, Qt::QueuedConnection);
    };
    // Above the limit there is no exact run, but an empty exact delivery still clears mExact and
    // the pending flag.
    const bool exactWanted = int(order->size()) <= kExactRowLimit;
    QThread* thread = QThread::create([copy, order, cancel, deliver, exactWanted] {
        // Renumbering touches only the copy, never the shown list.
        copy->Renumber();
        std::vector<Finding> pairwise;
        pairwise.reserve(order->size());
        std::string message;
        ListAnalyzer analyzer(*copy);
        for (const ACLEntry* e = copy->mHead; e; e = e->mNext) {
            // A cancelled run returns without delivering anything.
            if (cancel->load()) return;
            const int result = analyzer.Analyze(*e, &message);
            pairwise.push_back({result, result ? QString::fromStdString(message) : QString()});
        }
        deliver(std::move(pairwise), false);
        std::vector<Finding> exact;
        if (exactWanted) {
            // One exact run at a time: runs made stale while waiting give up here. A run that
            // has begun finishes (the engine cannot be interrupted).
            std::lock_guard gate(ExactGate());
            if (cancel->load()) return;
            const ExactAnalysis analysis = AnalyzeExact(*copy);
            if (cancel->load()) return;
            size_t i = 0;
            exact.resize(order->size());
            for (const ACLEntry* e = copy->mHead; e && i < analysis.lines.size(); e = e->mNext, ++i)
                // An except only narrows the rule above it; it has no packets of its own.
                if (e->mAction != kActionExcept)
                    exact[i] = {ExactFindingResult(analysis.lines[i]), ExactFindingText(analysis.lines[i])};
        }
        deliver(std::move(exact), true);
    });
    Reap();
    mThreads.push_back(thread);
    thread->start(QThread::LowPriority);
}
