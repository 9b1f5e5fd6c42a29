#pragma once
// One pane of the access-list window (OvexAccessList): a list view over an access list, its
// labels and buttons, the file it came from, the dirty flag, sorting, row colours and undo.

#include <QHash>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "commands.h"
#include "model/acllist.h"
#include "toolkit/wlistview.h"

class OvexApp;
struct MergeOutcome;
class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class AccessListPane : public QWidget, public WListView {
    Q_OBJECT
public:
    AccessListPane(OvexApp& app, Pane pane, QWidget* parent);
    ~AccessListPane() override;

    // The entries copied by Copy and Cut, shared by both panes.
    static ACLList& Clipboard();

    Pane Which() const { return mPane; }
    ACLList& List() { return mList; }
    const ACLList& List() const { return mList; }
    const QString& Path() const { return mPath; }
    bool IsDirty() const { return mDirty; }
    int Count() const { return ItemCount(); }
    QCheckBox* DeployBox() const { return mDeployBox; }
    QTreeWidget* ListView() const { return View(); }
    QString FileLabelText() const;
    QString CountLabelText() const;

    // The entry a row shows (rows follow the sort order).
    ACLEntry* RowEntry(int row) const;
    int RowOf(const ACLEntry* entry) const;
    // Analysis result of an entry (0 until the background analysis reported) and its finding.
    int Result(const ACLEntry* entry) const;
    QString ResultText(const ACLEntry* entry) const;
    bool AnalysisPending() const;
    bool ExactAnalysisPending() const;

    // Commands of the pane.
    bool CloseList();
    // Empties the pane without asking (exit).
    void Discard();
    void Open(const QString& path = {});
    bool Save(bool saveAs);
    void EditItem();
    void Append(bool insertAbove);
    void DeleteItems(bool confirm);
    void Copy();
    void Cut();
    void Paste();
    void Find();
    void Simplify();
    void TestPacket();
    void Merge();
    void ExportCsv();
    void Undo();
    void Redo();
    bool CanUndo() const { return !mUndo.empty(); }
    bool CanRedo() const { return !mRedo.empty(); }

    // Moves every entry of `source` into the pane, with the cancellable progress. Returns an error
    // code (0 also after a cancel).
    int LoadEntries(ACLList& source, const QString& text, bool insertAtSelection, bool* cancelled = nullptr);
    // Replaces the list by `source` in one undoable step, with the progress, keeping the old list
    // when the load is cancelled (kErrCancelled) or fails (its code).
    int ReplaceWith(ACLList& source, const QString& text);

    void SortBy(int column);
    int SortColumn() const { return mSortColumn; }
    bool SortAscending() const { return mAscending; }
    void UpdateButtons();
    void SaveWidths();
    void RestoreWidths();

    void ItemRemoved(quintptr data) override;

signals:
    void DeployChecksChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BeginChange();
    void EndChange();
    void Clean();
    void SyncRows();
    void ScheduleAnalysis();
    void ShowCode(int code, const QString& text, const QString& command);
    void ShowMergeFailure(const MergeOutcome& outcome);
    void SetPath(const QString& path);
    std::vector<ACLEntry*> SelectedEntries() const;
    void Select(const std::vector<ACLEntry*>& entries);

    OvexApp& mApp;
    Pane mPane;
    ACLList mList;
    QString mPath;
    QString mLabelOverride;
    // The file a merge replaced and the undo depth of the merge, for its undo.
    std::pair<QString, size_t> mMergedFrom;
    bool mDirty = false;
    bool mBusy = false;
    int mSortColumn = 0;
    bool mAscending = true;

    // Undo: snapshots of the list before each change; mSavedDepth is the undo depth of the saved
    // state (-1 when no longer reachable).
    std::vector<std::unique_ptr<ACLList>> mUndo, mRedo;
    int mSavedDepth = 0;

    class RowAnalysis* mAnalysis = nullptr;

    QLabel* mFileLabel = nullptr;
    QLabel* mCountLabel = nullptr;
    QCheckBox* mDeployBox = nullptr;
    QPushButton* mEdit = nullptr;
    QPushButton* mDelete = nullptr;
    QPushButton* mInsertAbove = nullptr;
    QPushButton* mSave = nullptr;
};
