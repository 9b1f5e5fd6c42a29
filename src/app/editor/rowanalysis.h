#pragma once
// The background analysis behind a pane's row colours. It works on a copy of the list (the
// analysis creates empty objects for missing IDs), off the window thread: first the pairwise
// analysis of every entry, then the exact analysis of the whole list, which also finds entries
// blocked only by several earlier entries together. A change starts a new run; a stale run stops
// at its next check, and its results are never shown.

#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class ACLEntry;
class ACLList;
class QThread;

class RowAnalysis : public QObject {
    Q_OBJECT
public:
    explicit RowAnalysis(QObject* parent = nullptr);
    ~RowAnalysis() override;

    // Analyses a copy of `list`; results are keyed by the list's entries as they are now.
    void Start(const ACLList& list);
    // Forgets every result (the list is gone).
    void Clear();

    // The colour class of an entry: the pairwise result, else the exact one.
    int Result(const ACLEntry* entry) const;
    // The finding that gives the colour, empty when none.
    QString Text(const ACLEntry* entry) const;
    bool PairwisePending() const { return mPairwisePending; }
    bool ExactPending() const { return mExactPending; }

signals:
    void Changed();

private:
    struct Finding {
        int result = 0;
        QString text;
    };
    using Findings = QHash<const ACLEntry*, Finding>;
    void Reap();

    Findings mPairwise, mExact;
    unsigned mGeneration = 0;
    bool mPairwisePending = false;
    bool mExactPending = false;
    std::shared_ptr<std::atomic<bool>> mCancel;
    std::vector<QThread*> mThreads;
};
