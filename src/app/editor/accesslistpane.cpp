/*
 * Runs one inbound or outbound pane of the access-list editor: a header with the file name, entry
 * count and Deploy box, a row view, and buttons that edit, load, save, merge, simplify, search and
 * export the ACLList held in mList. Rows are EntryRow items that point at entries of mList;
 * SyncRows rebinds them after each change, and RowAnalysis computes per-entry results in the
 * background for the rows to read when painted. Each edit calls BeginChange (a whole-list undo
 * snapshot), then changes mList, then calls EndChange (dirty flag, rows, analysis, buttons).
 * mSavedDepth holds the undo depth at the last save, and dirtiness means the current depth differs
 * from it. Opening, pasting, merging and simplifying all move entries through LoadEntries under a
 * cancellable progress dialog.
 */
#include "editor/accesslistpane.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "algorithms/aclmerge.h"
#include "algorithms/mergeflow.h"
#include "algorithms/simplify.h"
#include "editor/conflictdialog.h"
#include "editor/entrydialog.h"
#include "editor/listrules.h"
#include "editor/mergeoptionsdialog.h"
#include "editor/mergeprogressdialog.h"
#include "editor/rowanalysis.h"
#include "editor/simplifyprogressdialog.h"
#include "editor/testpacketdialog.h"
#include "model/aclanalysis.h"
#include "model/aclcsv.h"
#include "model/aclfile.h"
#include "ovexapp.h"
#include "support/cperror.h"
#include "support/cpfile.h"
#include "toolkit/wprogress.h"

namespace {

// Format version used when saving and when SameEntries builds its comparison images.
constexpr uint32_t kFileVersion = 710;
// Undo keeps whole-list snapshots; old ones go when together they hold more entries than this.
constexpr size_t kUndoEntryBudget = 4000000;

// A row shows whatever entry it points at; texts and colours are made when painted.
class EntryRow : public QTreeWidgetItem {
public:
    // The row holds only the pane and the entry pointer; SyncRows repoints mEntry when the list or
    // the sort order changes.
    EntryRow(AccessListPane* pane, ACLEntry* entry) : mPane(pane), mEntry(entry) {}
    // An invalid colour becomes an empty QVariant, so the view falls back to its defaults.
    // kDataRole exposes the entry address in column 0 only.
    QVariant data(int column, int role) const override
    {
        switch (role) {
        case Qt::DisplayRole: return CellText(*mEntry, column);
        case Qt::BackgroundRole: {
            const QColor c = RowBackground(mPane->Result(mEntry));
            return c.isValid() ? QVariant(c) : QVariant();
        }
        case Qt::ToolTipRole: {
            const QString text = mPane->ResultText(mEntry);
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        case Qt::ForegroundRole: {
            const QColor c = RowForeground(mEntry->mAction);
            return c.isValid() ? QVariant(c) : QVariant();
        }
        case WListView::kDataRole: return column == 0 ? QVariant::fromValue(quintptr(mEntry)) : QVariant();
        default: return QTreeWidgetItem::data(column, role);
        }
    }
    AccessListPane* mPane;
    ACLEntry* mEntry;
};

// Grid lines between the cells; the row colours stay those of the item roles.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Default painting comes first, then light-grey lines on each cell's right and bottom edges.
    // save/restore keeps the pen change from reaching later painting.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(208, 208, 208));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

// autoDefault is off, so a focused button does not become a dialog's default button.
QPushButton* Button(QWidget* parent, const QString& text, const QString& name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// What a list holds besides its entries and objects.
void CopyListHeader(ACLList& to, const ACLList& from)
{
    // Copies name, ID, kind, record size, version and counter block; the entries and object arrays
    // are left alone.
    to.SetName(from.mName);
    to.mID = from.mID;
    to.mKind = from.mKind;
    to.mRecordSize = from.mRecordSize;
    to.mVersion = from.mVersion;
    std::copy(std::begin(from.mCounterBlock), std::end(from.mCounterBlock), std::begin(to.mCounterBlock));
}

// True when both lists hold the same entries in the same order.
bool SameEntries(const ACLList& a, const ACLList& b)
{
    // A count mismatch ends the check early. Otherwise copies of both lists are serialised at
    // kFileVersion and the byte images are compared; if either image cannot be built, the result
    // is false.
    if (a.Count() != b.Count()) return false;
    ACLList x(a), y(b);
    std::string one, two;
    return BuildListImage(x, kFileVersion, one) && BuildListImage(y, kFileVersion, two) && one == two;
}

}  // namespace

ACLList& AccessListPane::Clipboard()
{
    // A single static list shared by every pane, so entries copied in one pane can be pasted in
    // the other. It is created on first use.
    static ACLList clipboard;
    return clipboard;
}

AccessListPane::AccessListPane(OvexApp& app, Pane pane, QWidget* parent) : QWidget(parent), mApp(app), mPane(pane)
{
    // The analysis exists before the view does. Its Changed signal only repaints, so View() is
    // checked in case the signal arrives when no view is attached.
    mAnalysis = new RowAnalysis(this);
    connect(mAnalysis, &RowAnalysis::Changed, this, [this] {
        if (View()) View()->viewport()->update();
    });
    // Object names carry an "inbound" or "outbound" prefix so the two panes can be told apart.
    const bool in = pane == Pane::Inbound;
    const QString p = in ? QStringLiteral("inbound") : QStringLiteral("outbound");
    setObjectName(p + QStringLiteral("Pane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    auto* caption = new QLabel(in ? QStringLiteral("Inbound Access List: ") : QStringLiteral("Outbound Access List: "), this);
    mFileLabel = new QLabel(this);
    mFileLabel->setObjectName(p + QStringLiteral("FileLabel"));
    QFont bold = mFileLabel->font();
    bold.setBold(true);
    mFileLabel->setFont(bold);
    mCountLabel = new QLabel(this);
    mCountLabel->setObjectName(p + QStringLiteral("CountLabel"));
    mDeployBox = new QCheckBox(QStringLiteral("Deploy"), this);
    mDeployBox->setObjectName(p + QStringLiteral("DeployCheck"));
    mDeployBox->setAccessibleName(caption->text() + QStringLiteral("Deploy"));
    head->addWidget(caption);
    head->addWidget(mFileLabel);
    head->addWidget(mCountLabel);
    head->addStretch();
    head->addWidget(mDeployBox);
    layout->addLayout(head);

    auto* middle = new QHBoxLayout;
    auto* view = new QTreeWidget(this);
    view->setObjectName(p + QStringLiteral("List"));
    view->setAccessibleName(caption->text().trimmed());
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    view->setItemDelegate(new GridDelegate(view));
    view->header()->setSectionsClickable(true);
    view->header()->setSortIndicatorShown(true);
    view->header()->setSortIndicator(0, Qt::AscendingOrder);
    Attach(view);
    AddColumns({QStringLiteral("Item #"), QStringLiteral("Action"), QStringLiteral("Protocol"),
                QStringLiteral("Source IP/Mask"), QStringLiteral("Port"), QStringLiteral("Target IP/Mask"),
                QStringLiteral("Port"), QStringLiteral("Extra Options"), QStringLiteral("Notes")},
               {50, 72, 60, 120, 80, 120, 80, 95, 130});
    // The filter sends the clipboard, undo and Delete keys to eventFilter.
    view->installEventFilter(this);
    middle->addWidget(view, 1);
    auto* side = new QVBoxLayout;
    mEdit = Button(this, QStringLiteral("Edit Item"), p + QStringLiteral("EditItem"));
    auto* append = Button(this, QStringLiteral("Append Item"), p + QStringLiteral("AppendItem"));
    mInsertAbove = Button(this, QStringLiteral("Insert Above"), p + QStringLiteral("InsertAbove"));
    mDelete = Button(this, QStringLiteral("Delete Item(s)"), p + QStringLiteral("DeleteItems"));
    for (QPushButton* b : {mEdit, append, mInsertAbove, mDelete}) side->addWidget(b);
    side->addStretch();
    middle->addLayout(side);
    layout->addLayout(middle, 1);

    auto* row = new QHBoxLayout;
    auto* newButton = Button(this, QStringLiteral("New"), p + QStringLiteral("New"));
    auto* open = Button(this, QStringLiteral("Open"), p + QStringLiteral("Open"));
    mSave = Button(this, QStringLiteral("Save"), p + QStringLiteral("Save"));
    auto* saveAs = Button(this, QStringLiteral("Save As"), p + QStringLiteral("SaveAs"));
    auto* exportButton = Button(this, QStringLiteral("Export"), p + QStringLiteral("Export"));
    auto* merge = Button(this, QStringLiteral("Merge"), p + QStringLiteral("Merge"));
    auto* find = Button(this, QStringLiteral("Find"), p + QStringLiteral("Find"));
    auto* simplify = Button(this, QStringLiteral("Simplify"), p + QStringLiteral("Simplify"));
    auto* testPacket = Button(this, QStringLiteral("Test Packet"), p + QStringLiteral("TestPacket"));
    for (QPushButton* b : {newButton, open, mSave, saveAs, exportButton, merge, find, simplify, testPacket})
        row->addWidget(b);
    row->addStretch();
    layout->addLayout(row);

    connect(mEdit, &QPushButton::clicked, this, &AccessListPane::EditItem);
    connect(append, &QPushButton::clicked, this, [this] { Append(false); });
    connect(mInsertAbove, &QPushButton::clicked, this, [this] { Append(true); });
    connect(mDelete, &QPushButton::clicked, this, [this] { DeleteItems(true); });
    connect(newButton, &QPushButton::clicked, this, [this] { CloseList(); });
    connect(open, &QPushButton::clicked, this, [this] { Open(); });
    connect(mSave, &QPushButton::clicked, this, [this] { Save(false); });
    connect(saveAs, &QPushButton::clicked, this, [this] { Save(true); });
    connect(exportButton, &QPushButton::clicked, this, &AccessListPane::ExportCsv);
    connect(merge, &QPushButton::clicked, this, &AccessListPane::Merge);
    connect(find, &QPushButton::clicked, this, &AccessListPane::Find);
    connect(simplify, &QPushButton::clicked, this, &AccessListPane::Simplify);
    connect(testPacket, &QPushButton::clicked, this, &AccessListPane::TestPacket);
    connect(mDeployBox, &QCheckBox::toggled, this, &AccessListPane::DeployChecksChanged);
    connect(view->header(), &QHeaderView::sectionClicked, this, &AccessListPane::SortBy);
    connect(view, &QTreeWidget::itemSelectionChanged, this, &AccessListPane::UpdateButtons);
    connect(view, &QTreeWidget::itemDoubleClicked, this, [this] { EditItem(); });
    // Shows the empty, untitled state with a count of 0 and the buttons set accordingly.
    SetPath({});
    SyncRows();
    UpdateButtons();
}

AccessListPane::~AccessListPane()
{
    delete mAnalysis;   // waits for its thread before the rows go
    mAnalysis = nullptr;
    // Rows point at entries of mList and at this pane, so they are deleted while both still exist.
    if (View()) View()->clear();
    Detach();
}

void AccessListPane::ItemRemoved(quintptr data)
{
    // Rows are views; the entries go with the list.
    (void)data;
}

QString AccessListPane::FileLabelText() const { return mFileLabel->text(); }
QString AccessListPane::CountLabelText() const { return mCountLabel->text(); }

// A row past the end gives a null item and so a null entry.
ACLEntry* AccessListPane::RowEntry(int row) const
{
    auto* item = static_cast<EntryRow*>(View()->topLevelItem(row));
    return item ? item->mEntry : nullptr;
}

int AccessListPane::RowOf(const ACLEntry* entry) const
{
    // Linear search; -1 when the entry has no row.
    for (int i = 0; i < ItemCount(); ++i)
        if (RowEntry(i) == entry) return i;
    return -1;
}

void AccessListPane::SetPath(const QString& path)
{
    // A new path also drops any label set by a merge.
    mPath = path;
    mLabelOverride.clear();
    mFileLabel->setText(FileLabel(path));
}

std::vector<ACLEntry*> AccessListPane::SelectedEntries() const
{
    std::vector<ACLEntry*> out;
    // Walks the selected rows in view order, starting from -1.
    for (int i = NextSelected(-1); i >= 0; i = NextSelected(i)) out.push_back(RowEntry(i));
    return out;
}

// Signals are blocked so itemSelectionChanged does not fire for every row. Entries that have no
// row are ignored, and the whole selection is applied in one call with the Rows flag.
void AccessListPane::Select(const std::vector<ACLEntry*>& entries)
{
    QTreeWidget* view = View();
    const QSignalBlocker block(view);
    view->clearSelection();
    if (entries.empty()) return;
    const std::unordered_set<const ACLEntry*> wanted(entries.begin(), entries.end());
    QItemSelection selection;
    for (int i = 0; i < ItemCount(); ++i)
        if (wanted.count(RowEntry(i))) {
            const QModelIndex index = view->model()->index(i, 0);
            selection.select(index, index);
        }
    view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Makes the rows match the list in the current sort order, keeping the selection.
void AccessListPane::SyncRows()
{
    QTreeWidget* view = View();
    // The selection is kept as entries, since row indices change when rows are rebound.
    const std::vector<ACLEntry*> selected = SelectedEntries();
    // Renumber sets mIndex to list order; Copy and LoadEntries compare mIndex values.
    mList.Renumber();
    std::vector<ACLEntry*> order;
    order.reserve(mList.Count());
    for (ACLEntry* e = mList.mHead; e; e = e->mNext) order.push_back(e);
    // The Item column in ascending order is list order itself, so no sort is needed.
    if (mSortColumn != kColItem || !mAscending) {
        const int column = mSortColumn;
        const bool ascending = mAscending;
        std::sort(order.begin(), order.end(),
                  [column, ascending](const ACLEntry* a, const ACLEntry* b) { return RowLess(*a, *b, column, ascending); });
    }
    // Rows are reused. Surplus rows are deleted from the end, the remaining rows are repointed,
    // and missing rows are added in one batch. Example: 5 rows for 3 entries deletes rows 4 and 3,
    // then rebinds rows 0–2.
    const int have = view->topLevelItemCount();
    const int want = int(order.size());
    {
        const QSignalBlocker block(view);
        view->clearSelection();
        if (have > want) {
            for (int i = have - 1; i >= want; --i) delete view->takeTopLevelItem(i);
        }
        for (int i = 0; i < std::min(have, want); ++i) static_cast<EntryRow*>(view->topLevelItem(i))->mEntry = order[i];
        if (want > have) {
            QList<QTreeWidgetItem*> rows;
            rows.reserve(want - have);
            for (int i = have; i < want; ++i) rows.push_back(new EntryRow(this, order[i]));
            view->addTopLevelItems(rows);
        }
    }
    Select(selected);
    view->viewport()->update();
    mCountLabel->setText(QStringLiteral("(total of %1 entries)").arg(want));
}

// Restarts the background analysis on the current list.
void AccessListPane::ScheduleAnalysis() { mAnalysis->Start(mList); }

int AccessListPane::Result(const ACLEntry* entry) const { return mAnalysis->Result(entry); }
QString AccessListPane::ResultText(const ACLEntry* entry) const { return mAnalysis->Text(entry); }
bool AccessListPane::AnalysisPending() const { return mAnalysis->PairwisePending(); }
bool AccessListPane::ExactAnalysisPending() const { return mAnalysis->ExactPending(); }

void AccessListPane::BeginChange()
{
    // The whole list is copied before any change, and a new change makes the redo snapshots
    // unreachable.
    mUndo.push_back(std::make_unique<ACLList>(mList));
    mRedo.clear();
    // A saved depth at or above the new size is a state that only redo could reach. Example: save
    // at depth 3, undo twice to 1, then change. The size becomes 2, which is at most 3, so the
    // depth becomes -1 and the list stays dirty until the next save.
    if (mSavedDepth >= int(mUndo.size())) mSavedDepth = -1;
    size_t total = 0;
    for (const auto& s : mUndo) total += s->Count();
    // Drops the oldest snapshots while more than one remains and the total entry count is over
    // budget. Each drop lowers the saved depth by one; a saved depth of 0 was the state just
    // discarded, so it becomes -1.
    while (mUndo.size() > 1 && total > kUndoEntryBudget) {
        total -= mUndo.front()->Count();
        mUndo.erase(mUndo.begin());
        mSavedDepth = mSavedDepth > 0 ? mSavedDepth - 1 : -1;
    }
}

void AccessListPane::EndChange()
{
    // Example: save at depth 2. A change brings the depth to 3 and the list is dirty; an undo
    // returns it to 2 and the list is clean again.
    mDirty = mSavedDepth != int(mUndo.size());
    SyncRows();
    ScheduleAnalysis();
    UpdateButtons();
}

void AccessListPane::Clean()
{
    // No history remains, and the current state counts as saved at depth 0.
    mUndo.clear();
    mRedo.clear();
    mSavedDepth = 0;
    mDirty = false;
}

void AccessListPane::Undo()
{
    if (mUndo.empty()) return;
    // The current list goes to redo before the snapshot replaces it. Rows point into the list, so
    // the selection is cleared first.
    mRedo.push_back(std::make_unique<ACLList>(mList));
    View()->clearSelection();
    mList = *mUndo.back();
    mUndo.pop_back();
    // Undoing a merge gives back the file's list, and with it the file's name.
    if (mPath.isEmpty() && !mMergedFrom.first.isEmpty() && mUndo.size() < mMergedFrom.second) {
        SetPath(mMergedFrom.first);
        mMergedFrom = {};
    }
    EndChange();
}

void AccessListPane::Redo()
{
    if (mRedo.empty()) return;
    // Mirrors Undo: the current list becomes an undo snapshot.
    mUndo.push_back(std::make_unique<ACLList>(mList));
    View()->clearSelection();
    mList = *mRedo.back();
    mRedo.pop_back();
    EndChange();
}

void AccessListPane::UpdateButtons()
{
    // Does nothing while LoadEntries is running. Edit needs exactly one selected row; Delete and
    // Insert Above need at least one. Save is enabled when the list is dirty or untitled.
    if (mBusy) return;
    const int n = SelectedCount();
    mEdit->setEnabled(n == 1);
    mDelete->setEnabled(n >= 1);
    mInsertAbove->setEnabled(n >= 1);
    mSave->setEnabled(mDirty || mPath.isEmpty());
}

void AccessListPane::ShowCode(int code, const QString& text, const QString& command)
{
    // No error and a cancel show nothing. Other codes show the number, ErrorText, the context, and
    // the command as the title.
    if (code == kErrNone || code == kErrCancelled) return;
    mApp.ShowMessage(QStringLiteral("Error #%1: %2\n%3").arg(code).arg(QString::fromLatin1(ErrorText(code)), text),
                     command, MessageButtons::Ok, MessageIcon::Error);
}

bool AccessListPane::CloseList()
{
    if (mDirty) {
        const bool in = mPane == Pane::Inbound;
        const MessageResult answer = mApp.ShowMessage(
            in ? QStringLiteral("You have made changes to the current INCOMING access list, do you want to save your changes?")
               : QStringLiteral("You have made changes to the current OUTGOING access list, do you want to save your changes?"),
            in ? QStringLiteral("SAVE INCOMING ACL?") : QStringLiteral("SAVE OUTGOING ACL?"), MessageButtons::YesNoCancel,
            MessageIcon::Question);
        // Cancel, or a save that fails after Yes, keeps the list open. No discards the changes.
        if (answer == MessageResult::Cancel) return false;
        if (answer == MessageResult::Yes && !Save(false)) return false;
    }
    Discard();
    return true;
}

void AccessListPane::Discard()
{
    // History, rows, list, analysis results and path are all reset, then the empty state is shown.
    Clean();
    View()->clear();
    mList = ACLList();
    mAnalysis->Clear();
    SetPath({});
    SyncRows();
    ScheduleAnalysis();
    UpdateButtons();
}

void AccessListPane::Open(const QString& givenPath)
{
    QString path = givenPath;
    if (path.isEmpty()) {
        FileChoice choice;
        choice.mTitle = QStringLiteral("Open Access List");
        choice.mFilters = {QStringLiteral("Access List Files (*.ACL)")};
        // The file chooser starts in the current file's folder.
        choice.mInitialPath = QFileInfo(mPath).absolutePath();
        const auto chosen = mApp.OpenFile(choice);
        if (!chosen) return;
        path = *chosen;
    }
    // The file is read before anything is asked or closed: an unreadable file changes nothing.
    ACLList loaded;
    std::string image;
    int code = kErrNone;
    // A read failure is mapped from errno, and a parse failure becomes kErrCorrupt.
    if (!cpReadFile(QFile::encodeName(path).constData(), image)) code = ErrorFromErrno(errno);
    else if (!LoadList(loaded, reinterpret_cast<const uint8_t*>(image.data()), image.size())) code = kErrCorrupt;
    if (code != kErrNone) {
        ShowCode(code, QStringLiteral("Error reading ACL file ") + QDir::toNativeSeparators(path), QStringLiteral("Open"));
        return;
    }
    // Only a readable file gets as far as the save prompt, and answering Cancel keeps the old
    // list.
    if (!CloseList()) return;
    SetPath(path);
    CopyListHeader(mList, loaded);
    code = LoadEntries(loaded, QStringLiteral("Loading access list"), false);
    if (code != kErrNone) {
        ShowCode(code, QStringLiteral("Error reading ACL file ") + QDir::toNativeSeparators(path), QStringLiteral("Open"));
        Discard();
    }
    // LoadEntries marks the pane dirty as it moves entries, so Clean makes the opened list start
    // unmodified, with no undo history.
    Clean();
    UpdateButtons();
}

bool AccessListPane::Save(bool saveAs)
{
    // A titled list that is already saved needs nothing written.
    if (!saveAs && !mDirty && !mPath.isEmpty()) return true;
    QString target = mPath;
    if (target.isEmpty() || saveAs) {
        FileChoice choice;
        choice.mTitle = QStringLiteral("Save Access List");
        choice.mFilters = {QStringLiteral("Filter list files (*.ACL)")};
        choice.mDefaultSuffix = QStringLiteral("ACL");
        choice.mInitialPath = mPath;
        choice.mMustExist = false;
        const auto chosen = mApp.SaveFile(choice);
        if (!chosen) return false;
        target = *chosen;
    }
    // The core writes a complete temporary file and moves it over the target, so the last good
    // copy survives a failure.
    for (;;) {
        ACLList copy(mList);
        if (SaveList(copy, QFile::encodeName(target).constData(), kFileVersion)) break;
        if (mApp.ShowMessage(QStringLiteral("Could not write to %1").arg(target), QStringLiteral("Save"),
                             MessageButtons::RetryCancel, MessageIcon::Error) != MessageResult::Retry)
            return false;
    }
    SetPath(target);
    // The current undo depth becomes the saved state that EndChange compares against.
    mSavedDepth = int(mUndo.size());
    mDirty = false;
    UpdateButtons();
    return true;
}

// Moves entries out of source, which empties as it goes, into mList: either at the end, or before
// the selected entry that comes first in list order. mBusy holds UpdateButtons back meanwhile.
int AccessListPane::LoadEntries(ACLList& source, const QString& text, bool insertAtSelection, bool* wasCancelled)
{
    mBusy = true;
    const size_t total = source.Count();
    // A list loaded into an empty pane keeps its name, ID and counters.
    if (!insertAtSelection && mList.Empty()) CopyListHeader(mList, source);
    ACLEntry* before = nullptr;
    if (insertAtSelection) {
        // Before the first selected row in list order.
        for (ACLEntry* e : SelectedEntries())
            if (!before || e->mIndex < before->mIndex) before = e;
    }
    // Objects the entries refer to come along.
    for (auto arrays : {&ACLList::mSublists, &ACLList::mNetworks, &ACLList::mServices})
        for (auto& object : source.*arrays)
            if (!mList.FindObject(mList.*arrays, object->mID)) (mList.*arrays).push_back(std::make_unique<ACLList>(*object));
    WProgress progress;
    QWidget* owner = mApp.EnterModal();
    progress.Start(owner, QStringLiteral("Loading List..."), text, unsigned(total));
    if (progress.Dialog()) progress.Dialog()->setObjectName(QStringLiteral("loadingList"));
    int code = kErrNone;
    bool cancelled = false;
    size_t done = 0;
    // Entries are taken from source's head one at a time; after a cancel, the rest stay in source.
    while (ACLEntry* e = source.mHead) {
        source.Remove(e, false);
        if (before) mList.InsertBefore(e, before);
        else mList.Append(e);
        mDirty = true;
        // Progress is reported every 1024 entries, since `done & 1023` is 0 at 1024, 2048 and so
        // on. A true result from Report means the user cancelled.
        if ((++done & 1023) == 0 && progress.Report(unsigned(done), unsigned(total))) {
            cancelled = true;
            break;
        }
    }
    progress.Report(unsigned(done), unsigned(total));
    progress.Close();
    mApp.LeaveModal();
    // A cancelled insert keeps whatever was already moved in.
    if (cancelled && !insertAtSelection) {
        // Emptied at once, without a save prompt.
        mDirty = false;
        View()->clear();
        mList = ACLList();
        SetPath({});
    }
    mBusy = false;
    if (wasCancelled) *wasCancelled = cancelled;
    SyncRows();
    ScheduleAnalysis();
    UpdateButtons();
    return code;
}

int AccessListPane::ReplaceWith(ACLList& source, const QString& text)
{
    // The old list stays until the new one is complete: a cancelled or failed load puts it back.
    ACLList old(mList);
    const QString oldPath = mPath, oldLabel = mFileLabel->text();
    const bool oldDirty = mDirty;
    // The snapshot comes first so the replacement is one undo step. Rows are cleared before mList
    // is replaced because they point into it.
    BeginChange();
    View()->clear();
    mList = ACLList();
    CopyListHeader(mList, source);
    bool cancelled = false;
    const int code = LoadEntries(source, text, false, &cancelled);
    // Puts back list, path, label and dirty flag, and drops the snapshot just pushed, so the undo
    // history is as before. A cancel is reported as kErrCancelled.
    if (code != kErrNone || cancelled) {
        View()->clear();
        mList = old;
        mUndo.pop_back();
        mPath = oldPath;
        mFileLabel->setText(oldLabel);
        mDirty = oldDirty;
        SyncRows();
        ScheduleAnalysis();
        UpdateButtons();
        return cancelled ? kErrCancelled : code;
    }
    EndChange();
    return code;
}

void AccessListPane::EditItem()
{
    // Acts on the first selected row in view order.
    const int row = NextSelected(-1);
    if (row < 0) return;
    ACLEntry* entry = RowEntry(row);
    // `edited` holds the entry as it was before the dialog; `after` holds it as the dialog left
    // it.
    ACLEntry edited(*entry);
    // The dialog edits a detached copy; the list changes only on OK.
    ACLList& list = mList;
    ACLEntry* next = entry->mNext;
    (void)next;
    if (!EntryDialog::Edit(mApp, list, *entry, this)) return;
    ACLEntry after(*entry);
    // Undo needs the list as it was: restore, snapshot, apply.
    {
        // Assigning a whole entry also copies its links and index, so mNext, mPrev and mIndex are
        // saved and written back after each assignment to keep the entry in its place.
        ACLEntry* n = entry->mNext;
        ACLEntry* p = entry->mPrev;
        const uint32_t index = entry->mIndex;
        *entry = edited;
        entry->mNext = n;
        entry->mPrev = p;
        entry->mIndex = index;
        BeginChange();
        *entry = after;
        entry->mNext = n;
        entry->mPrev = p;
        entry->mIndex = index;
    }
    Select({entry});
    EndChange();
}

void AccessListPane::Append(bool insertAbove)
{
    // Insert Above goes before the first selected row in view order; with no selection, the entry
    // is appended.
    ACLEntry* position = nullptr;
    if (insertAbove) {
        const int row = NextSelected(-1);
        if (row >= 0) position = RowEntry(row);
    }
    if (!EntryDialog::Add(mApp, mList, position, this)) return;
    BeginChange();
    // The new entry is a copy of the dialog's shared entry, made after the snapshot.
    auto* entry = new ACLEntry(EntryDialog::DialogEntry());
    if (position) mList.InsertBefore(entry, position);
    else mList.Append(entry);
    EndChange();
}

void AccessListPane::DeleteItems(bool confirm)
{
    const std::vector<ACLEntry*> selected = SelectedEntries();
    if (selected.empty()) return;
    // The question comes from DeleteQuestion on the list and the selected entries. Any answer
    // other than Yes refreshes the buttons and stops.
    if (confirm && mApp.ShowMessage(DeleteQuestion(mList, selected), QStringLiteral("Delete Item(s)"), MessageButtons::YesNo,
                                    MessageIcon::Question) != MessageResult::Yes) {
        UpdateButtons();
        return;
    }
    BeginChange();
    // The selection is cleared before the selected entries are removed from the list.
    View()->clearSelection();
    for (ACLEntry* e : selected) mList.Remove(e, true);
    EndChange();
}

void AccessListPane::Copy()
{
    std::vector<ACLEntry*> selected = SelectedEntries();
    if (selected.empty()) return;
    // Sorting by mIndex keeps list order on the clipboard, whatever the view's sort order.
    std::sort(selected.begin(), selected.end(), [](const ACLEntry* a, const ACLEntry* b) { return a->mIndex < b->mIndex; });
    ACLList& clip = Clipboard();
    // The clipboard is replaced. Every object of the list is copied along, not only those the
    // entries use.
    clip = ACLList();
    // Objects the entries refer to travel with them.
    for (auto arrays : {&ACLList::mSublists, &ACLList::mNetworks, &ACLList::mServices})
        for (auto& object : mList.*arrays) (clip.*arrays).push_back(std::make_unique<ACLList>(*object));
    for (const ACLEntry* e : selected) clip.Append(new ACLEntry(*e));
}

void AccessListPane::Cut()
{
    // No confirmation here; the delete is a single undo step.
    Copy();
    DeleteItems(false);
}

void AccessListPane::Paste()
{
    if (Clipboard().Empty()) return;
    // A copy is pasted, so the clipboard can be pasted again. Entries go before the first selected
    // entry in list order, or at the end, and the whole paste is one undo step.
    ACLList copy(Clipboard());
    BeginChange();
    LoadEntries(copy, QStringLiteral("Pasting access entries..."), true);
    mList.Renumber();
    EndChange();
}

void AccessListPane::Find()
{
    if (!EntryDialog::Find(mApp, this)) return;
    const ACLEntry& rule = EntryDialog::DialogEntry();
    // Mode 0 matches entries that intersect the rule, 1 entries the rule covers, 2 entries that
    // cover the rule, and any other value uses SameMatch.
    const int relation = EntryDialog::RelationMode();
    std::vector<ACLEntry*> matches;
    int first = -1;
    // Rows are scanned in view order, so the first match is the topmost row and the view scrolls
    // to it. With no match, Select clears the selection.
    for (int i = 0; i < ItemCount(); ++i) {
        const ACLEntry& e = *RowEntry(i);
        bool match = false;
        switch (relation) {
        case 0: match = rule.Intersects(e); break;
        case 1: match = rule.Covers(e); break;
        case 2: match = e.Covers(rule); break;
        default: match = rule.SameMatch(e); break;
        }
        if (match) {
            matches.push_back(RowEntry(i));
            if (first < 0) first = i;
        }
    }
    Select(matches);
    if (first >= 0) View()->scrollToItem(View()->topLevelItem(first));
    else
        mApp.ShowMessage(QStringLiteral("No access list entries affect searched rule"), QStringLiteral("Find"));
    UpdateButtons();
}

void AccessListPane::Simplify()
{
    const size_t before = mList.Count();
    // Simplify runs on a copy under a modal progress dialog.
    ACLList copy(mList);
    {
        QWidget* owner = mApp.EnterModal();
        SimplifyProgressDialog progress(owner, before);
        ::Simplify(copy, &progress);
        mApp.LeaveModal();
    }
    // An unchanged result adds no undo step and leaves the dirty flag as it was.
    if (SameEntries(copy, mList)) {
        // Nothing changed: the list stays as it was, clean if it was.
        mApp.ShowMessage(QStringLiteral("Nothing to simplify"), QStringLiteral("Simplify"));
        return;
    }
    // The original is kept to count the logged lines that were removed. The replacement is one
    // undo step, and the result message appears only when it succeeds.
    const ACLList original(mList);
    const int code = ReplaceWith(copy, QStringLiteral("Loading simplified access list"));
    if (code == kErrNone)
        mApp.ShowMessage(SimplifyResultText(before, mList.Count(), RemovedLoggedLines(original, mList)),
                         QStringLiteral("Simplify"));
}

void AccessListPane::Merge()
{
    FileChoice choice;
    choice.mTitle = QStringLiteral("Open list to merge with current list");
    choice.mFilters = {QStringLiteral("Access List Files (*.ACL)")};
    const auto path = mApp.OpenFile(choice);
    if (!path) return;
    // The same flow as ovexctl merge, so a refusal reads the same in both.
    ACLList one(mList), two;
    MergeOutcome outcome;
    if (!ReadMergeInput(QFile::encodeName(*path).toStdString(), two, outcome)) {
        // An unreadable file merges nothing.
        ShowMergeFailure(outcome);
        return;
    }
    MergeFlags proposed;
    // Proposes the pane's list first when it holds more entries than the file.
    proposed.paneFirst = one.Count() > two.Count();
    MergeOptionsDialog::Result options;
    if (!MergeOptionsDialog::Run(mApp, proposed, options)) return;
    MergeProgressDialog progress(mApp);
    WindowConflictHandler conflicts(mApp);
    ACLMerge merge(&progress, &conflicts);
    merge.mDefaultPermit = options.defaultPermit;
    MergeOptions run;
    run.specificPriority = options.flags.specificPriority;
    run.restrictive = options.flags.restrictive;
    run.listOnePriority = options.flags.listAction;
    run.confirm = options.confirm;
    run.logPath = QFile::encodeName(options.logName).toStdString();
    const bool paneFirst = options.flags.paneFirst;
    const std::string paneName = mPath.isEmpty() ? std::string("the current list") : QFile::encodeName(mPath).toStdString();
    const std::string fileName = QFile::encodeName(*path).toStdString();
    ACLList result;
    // paneFirst sets which list and which name are passed first.
    outcome = paneFirst ? RunMerge(merge, one, two, run, paneName, fileName, result)
                        : RunMerge(merge, two, one, run, fileName, paneName, result);
    progress.Close();
    // A cancelled merge shows nothing.
    if (outcome.status == MergeOutcome::Status::Cancelled) return;
    if (!outcome.Merged()) {
        ShowMergeFailure(outcome);
        return;
    }
    const QString label = MergedLabel(mPath, *path);
    const QString oldPath = mPath;
    const int code = ReplaceWith(result, QStringLiteral("Loading merged access entries"));
    // On success the pane becomes untitled and shows the merged label. mMergedFrom keeps the old
    // path and the undo size after the merge snapshot, so Undo can restore the name.
    if (code == kErrNone && mPath == oldPath) {
        mPath.clear();
        mMergedFrom = {oldPath, mUndo.size()};
        mLabelOverride = label;
        mFileLabel->setText(label);
        UpdateButtons();
    }
    // Silent for success and for a cancelled load.
    ShowCode(code, QStringLiteral("Error merging files, files not merged"), QStringLiteral("Merge"));
}

void AccessListPane::ShowMergeFailure(const MergeOutcome& outcome)
{
    // The outcome text is followed by a fixed failure line.
    mApp.ShowMessage(QString::fromStdString(outcome.Text()) + QStringLiteral("\nError merging files, files not merged"),
                     QStringLiteral("Merge"), MessageButtons::Ok, MessageIcon::Error);
}

void AccessListPane::ExportCsv()
{
    FileChoice choice;
    choice.mTitle = QStringLiteral("Export Access List");
    choice.mFilters = {QStringLiteral("CSV files (*.CSV)")};
    choice.mDefaultSuffix = QStringLiteral("CSV");
    // The suggested name is derived from the current list's path.
    choice.mInitialPath = SuggestedCsvName(mPath);
    choice.mMustExist = false;
    const auto path = mApp.SaveFile(choice);
    if (!path) return;
    std::vector<std::string> lines;
    if (!::ExportCsv(lines, mList)) {
        mApp.ShowMessage(QStringLiteral("Error converting access list to CSV"), QStringLiteral("Export"),
                         MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    const std::string text = JoinCsvLines(lines);
    // QSaveFile writes to a temporary file and commit replaces the target, so a failed write
    // leaves any existing file as it was. Any failing step shows one message.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit())
        mApp.ShowMessage(QStringLiteral("Error writing to file ") + *path, QStringLiteral("Export"),
                         MessageButtons::Ok, MessageIcon::Error);
}

void AccessListPane::SortBy(int column)
{
    // Clicking the same column flips the direction, and a new column starts ascending. Only the
    // rows are reordered; mList keeps its order.
    if (column == mSortColumn) mAscending = !mAscending;
    else {
        mSortColumn = column;
        mAscending = true;
    }
    View()->header()->setSortIndicator(column, mAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    SyncRows();
}

void AccessListPane::SaveWidths()
{
    // Each pane stores its widths under its own settings prefix.
    SaveColumnWidths(mApp, mPane == Pane::Inbound ? QStringLiteral("Last_ACL_In_Column_Width_")
                                                   : QStringLiteral("Last_ACL_Out_Column_Width_"));
}

void AccessListPane::RestoreWidths()
{
    RestoreColumnWidths(mApp, mPane == Pane::Inbound ? QStringLiteral("Last_ACL_In_Column_Width_")
                                                      : QStringLiteral("Last_ACL_Out_Column_Width_"));
}

bool AccessListPane::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are handled only for this pane's view, and a handled key returns true so the view never
    // sees it. Ctrl+Shift+Z counts as Redo as well as the platform's Redo sequence. Delete asks
    // for confirmation.
    if (watched == View() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) { Copy(); return true; }
        if (key->matches(QKeySequence::Cut)) { Cut(); return true; }
        if (key->matches(QKeySequence::Paste)) { Paste(); return true; }
        if (key->matches(QKeySequence::Undo)) { Undo(); return true; }
        if (key->matches(QKeySequence::Redo) || key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)) {
            Redo();
            return true;
        }
        if (key->key() == Qt::Key_Delete) { DeleteItems(true); return true; }
    }
    return QWidget::eventFilter(watched, event);
}

// The dialog is given this pane to work on.
void AccessListPane::TestPacket() { TestPacketDialog::Run(mApp, *this); }
