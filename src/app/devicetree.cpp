/*
 * Mirrors a hierarchy of OvexRouter records in a one-column tree: each item keeps a raw pointer to
 * its record under a private data role, and Decorate gives device records a check box while
 * junctions get none. Fill rebuilds all items from the application root. The insert, edit and
 * delete commands run the device dialog or a confirmation, change the records, update the matching
 * items and then call SaveDevices. Drag and drop is handled by hand: startDrag remembers the
 * dragged item, drag-move events turn the cursor position into a DropPlace through PlaceAt and
 * paintEvent draws it, and dropEvent hands it to MoveItem, which moves the record first and the
 * item second. Lookups between records and items walk the whole tree.
 */
#include "devicetree.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>

#include "devicedialog.h"
#include "icons.h"
#include "ovexapp.h"

namespace {

// Data role under which each item stores its record's address as a void*; RecordOf reads it back.
constexpr int kRecordRole = Qt::UserRole + 1;
// Private MIME type for internal drags. The payload stays empty, because the dragged item is kept
// in mDragged instead.
const char* kDragMime = "application/x-ovex-device";

// Returns the item `offset` places away under the same parent, or among the top-level items.
// Returns null when that index falls outside the range: offset -1 on a first child gives wanted -1
// and null. PlaceAt and MoveItem use it to spot drops that would leave an item where it already
// is.
QTreeWidgetItem* Sibling(const QTreeWidgetItem* item, int offset)
{
    QTreeWidgetItem* parent = item->parent();
    QTreeWidget* tree = item->treeWidget();
    const int index = parent ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(item))
                             : tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    const int wanted = index + offset;
    if (wanted < 0)
        return nullptr;
    if (parent)
        return wanted < parent->childCount() ? parent->child(wanted) : nullptr;
    return wanted < tree->topLevelItemCount() ? tree->topLevelItem(wanted) : nullptr;
}

// Walks up the parent chain from item. The result is true when item is the ancestor itself or lies
// anywhere beneath it; a null item gives false. This is how a drop into the dragged item's own
// subtree is refused.
bool IsWithinItem(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor)
{
    for (; item; item = item->parent()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

}  // namespace

// A device gets a one-line question. For a junction every descendant is counted by kind and
// phrases are appended. Example: junction "Lab" holding 3 devices and 1 junction gives `...
// junction "Lab" and the 3 devices in it (with 1 junction)?`. The note about stored addresses
// follows only when at least one device is counted.
QString DeleteQuestion(const OvexRouter& record)
{
    const QString name = QString::fromStdString(record.Description());
    if (record.IsDevice())
        return QStringLiteral("Are you sure you want to permanently delete the device \"%1\"?").arg(name);
    int devices = 0;
    int junctions = 0;
    record.ForEachDescendant([&](OvexRouter& below) { (below.IsDevice() ? devices : junctions) += 1; });
    QString text = QStringLiteral("Are you sure you want to permanently delete the junction \"%1\"").arg(name);
    if (devices > 0)
        text += devices == 1 ? QStringLiteral(" and the device in it") : QStringLiteral(" and the %1 devices in it").arg(devices);
    if (junctions > 0)
        text += QStringLiteral(" (with ") + (junctions == 1 ? QStringLiteral("1 junction") : QStringLiteral("%1 junctions").arg(junctions)) +
                QLatin1Char(')');
    text += QLatin1Char('?');
    if (devices > 0)
        text += QStringLiteral("\r\n\r\nThe addresses, logins and passwords stored for them are deleted too.");
    return text;
}

// Splits a row by integer quarters. With height 20, height/4 is 5: y 0–4 is Top, 5–14 is Middle,
// 15 and above is Bottom. A height of zero or less always counts as Top.
DropZone DropZoneAt(int y, int height)
{
    if (height <= 0 || y < height / 4)
        return DropZone::Top;
    if (y < height - height / 4)
        return DropZone::Middle;
    return DropZone::Bottom;
}

// Single selection and MoveAction drops. SetLargeIcons(false) sets the 16-pixel size before any
// item exists. Every change of the current item is relayed as SelectedRecordChanged, with null
// when no item is current.
DeviceTree::DeviceTree(OvexApp& app, QWidget* parent) : QTreeWidget(parent), mApp(app)
{
    setObjectName(QStringLiteral("deviceTree"));
    setAccessibleName(QStringLiteral("Devices"));
    setColumnCount(1);
    setHeaderLabel(QStringLiteral("Devices"));
    header()->setAccessibleName(QStringLiteral("Devices"));
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Qt's own drop indicator is off; paintEvent draws the place PlaceAt computed instead.
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);
    SetLargeIcons(false);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { emit SelectedRecordChanged(RecordOf(current)); });
}

// Stores the flag so that Decorate picks the same size for items added later, then redraws the
// icon of every existing item at 32 or 16 pixels.
void DeviceTree::SetLargeIcons(bool large)
{
    mLargeIcons = large;
    const int size = large ? 32 : 16;
    setIconSize(QSize(size, size));
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if (const OvexRouter* record = RecordOf(*it))
            (*it)->setIcon(0, DeviceIcon(record->IconIndex(), size));
    }
}

// Devices become user-checkable. A check state that is already set is kept, so Refresh does not
// clear a deployment selection; a new device item starts unchecked. For a junction the check state
// is reset to a null QVariant, so no box is drawn. Every item accepts drags and drops; PlaceAt
// decides what a drop may do.
void DeviceTree::Decorate(QTreeWidgetItem* item, const OvexRouter& record)
{
    item->setText(0, QString::fromStdString(record.TreeLabel()));
    item->setIcon(0, DeviceIcon(record.IconIndex(), mLargeIcons ? 32 : 16));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (record.IsDevice()) {
        flags |= Qt::ItemIsUserCheckable;
        if (item->data(0, Qt::CheckStateRole).isNull())
            item->setCheckState(0, Qt::Unchecked);
    } else {
        item->setData(0, Qt::CheckStateRole, QVariant());
    }
    item->setFlags(flags);
}

// Creates the item, attaches it under parent or as a top-level item, then recurses over the
// record's children in their order, so item order matches record order. Items that end up with
// children start expanded. Only the record's address is stored, so the record must outlive its
// item.
QTreeWidgetItem* DeviceTree::AddSubtree(OvexRouter& record, QTreeWidgetItem* parent)
{
    auto* item = new QTreeWidgetItem();
    item->setData(0, kRecordRole, QVariant::fromValue(static_cast<void*>(&record)));
    Decorate(item, record);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    for (OvexRouter* child = record.FirstChild(); child; child = child->NextSibling())
        AddSubtree(*child, item);
    if (item->childCount() > 0)
        item->setExpanded(true);
    return item;
}

// The root record has no item of its own; its children become the top-level items.
void DeviceTree::Fill()
{
    ClearItems();
    for (OvexRouter* child = mApp.Root().FirstChild(); child; child = child->NextSibling())
        AddSubtree(*child, nullptr);
}

void DeviceTree::ClearItems()
{
    // The drag pointer and the drawn drop place both point at items, so they are dropped before
    // clear() deletes those items.
    mDragged = nullptr;
    mShownPlace = {};
    clear();
}

OvexRouter* DeviceTree::RecordOf(const QTreeWidgetItem* item) const
{
    // A null item gives null, and an item without the role yields a null void* and so a null
    // record.
    return item ? static_cast<OvexRouter*>(item->data(0, kRecordRole).value<void*>()) : nullptr;
}

OvexRouter* DeviceTree::SelectedRecord() const
{
    // In single-selection mode at most one item is selected.
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : RecordOf(selected.front());
}

QTreeWidgetItem* DeviceTree::ItemOf(const OvexRouter* record) const
{
    if (!record)
        return nullptr;
    // Linear walk over every item. A null record, or a record that has no item, gives null.
    for (QTreeWidgetItemIterator it(const_cast<DeviceTree*>(this)); *it; ++it) {
        if (RecordOf(*it) == record)
            return *it;
    }
    return nullptr;
}

void DeviceTree::Refresh(OvexRouter& record)
{
    if (QTreeWidgetItem* item = ItemOf(&record))
        Decorate(item, record);
}

void DeviceTree::SetAllChecks(bool checked)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        // Only checkable items are touched, so junctions stay without a box.
        if ((*it)->flags() & Qt::ItemIsUserCheckable)
            (*it)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

bool DeviceTree::IsChecked(const OvexRouter* record) const
{
    const QTreeWidgetItem* item = ItemOf(record);
    // False for a null record, a record without an item, or a junction.
    return item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState(0) == Qt::Checked;
}

void DeviceTree::SetChecked(const OvexRouter* record, bool checked)
{
    QTreeWidgetItem* item = ItemOf(record);
    if (item && (item->flags() & Qt::ItemIsUserCheckable))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<OvexRouter*> DeviceTree::CheckedDevices() const
{
    std::vector<OvexRouter*> out;
    // QTreeWidgetItemIterator visits parents before their children, top to bottom, which gives the
    // order of the result.
    for (QTreeWidgetItemIterator it(const_cast<DeviceTree*>(this)); *it; ++it) {
        OvexRouter* record = RecordOf(*it);
        if (record && record->IsDevice() && (*it)->checkState(0) == Qt::Checked)
            out.push_back(record);
    }
    return out;
}

int DeviceTree::DeviceCount() const
{
    int count = 0;
    // Counts every device item, checked or not.
    for (QTreeWidgetItemIterator it(const_cast<DeviceTree*>(this)); *it; ++it) {
        const OvexRouter* record = RecordOf(*it);
        count += record && record->IsDevice() ? 1 : 0;
    }
    return count;
}

void DeviceTree::InsertDevice(bool asChild)
{
    // A child insert needs a current item that is selected and is a junction; otherwise nothing
    // happens. A top-level insert ignores the selection.
    QTreeWidgetItem* parentItem = asChild ? currentItem() : nullptr;
    if (asChild && (!parentItem || !parentItem->isSelected() || !RecordOf(parentItem) ||
                    RecordOf(parentItem)->IsDevice()))
        return;
    // The new record is owned here while the dialog runs, so a cancelled dialog frees it. After
    // OK, Store fills it and AppendChild takes ownership. The item is then added at the end of its
    // parent, made current, and the devices are saved.
    auto record = std::make_unique<OvexRouter>();
    DeviceDialog dialog(*record, /*isNew=*/true, mApp.MainWidget());
    if (mApp.RunDialog(dialog, DialogKind::DeviceEdit) != QDialog::Accepted)
        return;
    dialog.Store();
    OvexRouter* parentRecord = parentItem ? RecordOf(parentItem) : &mApp.Root();
    OvexRouter* added = parentRecord->AppendChild(std::move(record));
    QTreeWidgetItem* item = AddSubtree(*added, parentItem);
    if (parentItem)
        parentItem->setExpanded(true);
    setCurrentItem(item);
    mApp.SaveDevices();
}

void DeviceTree::EditDevice()
{
    OvexRouter* record = SelectedRecord();
    if (!record)
        return;
    // The dialog edits the existing record, and Store runs only after acceptance, so Cancel leaves
    // the record unchanged. Refresh keeps the check box. The signal is sent again so listeners see
    // the new fields even though the selection has not changed.
    DeviceDialog dialog(*record, /*isNew=*/false, mApp.MainWidget());
    if (mApp.RunDialog(dialog, DialogKind::DeviceEdit) != QDialog::Accepted)
        return;
    dialog.Store();
    Refresh(*record);
    mApp.SaveDevices();
    emit SelectedRecordChanged(record);
}

void DeviceTree::DeleteDevice()
{
    // Acts only on a current item that is also selected.
    QTreeWidgetItem* item = currentItem();
    OvexRouter* record = RecordOf(item);
    if (!record || !item->isSelected())
        return;
    if (mApp.ShowMessage(DeleteQuestion(*record), QStringLiteral("WARNING"), MessageButtons::YesNo,
                         MessageIcon::Warning) != MessageResult::Yes)
        return;
    // Deleting the item also deletes its child items, so the whole subtree leaves the view before
    // the record is unlinked.
    delete item;
    if (OvexRouter* parent = record->Parent())
        parent->UnlinkChild(record);  // the returned owner destroys the record and its subtree
    mApp.SaveDevices();
}

// Gives Invalid when there is no drag, when the point is on the dragged item, when the drop would
// leave the item in place, or when the target lies inside its own subtree. Example: B sits
// directly above C, and B is dragged to C's top quarter. Sibling(C, -1) is then B, so the result
// is Invalid.
DeviceTree::DropPlace DeviceTree::PlaceAt(const QPoint& point, const QTreeWidgetItem* dragged) const
{
    if (!dragged)
        return {};
    QTreeWidgetItem* item = itemAt(point);
    DropPlace place;
    if (!item) {
        // Empty space below the rows means "after the last top-level item".
        QTreeWidgetItem* last = topLevelItemCount() > 0 ? topLevelItem(topLevelItemCount() - 1) : nullptr;
        if (!last || last == dragged)
            return {};
        place = {DropKind::After, last};
    } else {
        if (item == dragged)
            return {};
        const QRect rect = visualItemRect(item);
        // point.y() minus the row's top gives the height within the row that DropZoneAt expects.
        switch (DropZoneAt(point.y() - rect.top(), rect.height())) {
        case DropZone::Top:
            if (Sibling(item, -1) == dragged)
                return {};
            place = {DropKind::Before, item};
            break;
        case DropZone::Middle:
            // Only junctions hold devices: the middle of a device row places beside it.
            if (const OvexRouter* target = RecordOf(item); target && target->IsDevice()) {
                if (Sibling(item, 1) == dragged)
                    return {};
                place = {DropKind::After, item};
            } else {
                place = {DropKind::Onto, item};
            }
            break;
        case DropZone::Bottom:
            // The bottom quarter of a junction that has children means "before its first child",
            // whether or not it is expanded. Anywhere else it means "after this row".
            if (item->childCount() > 0 && !RecordOf(item)->IsDevice()) {
                place = {DropKind::Before, item->child(0)};
            } else {
                if (Sibling(item, 1) == dragged)
                    return {};
                place = {DropKind::After, item};
            }
            break;
        }
    }
    // One check covers every branch, for example a junction dropped before its own first child.
    if (IsWithinItem(place.mTarget, dragged))
        return {};
    return place;
}

// Recursive, so devices at any depth lose their check.
void DeviceTree::UncheckSubtree(QTreeWidgetItem* item)
{
    if (item->flags() & Qt::ItemIsUserCheckable)
        item->setCheckState(0, Qt::Unchecked);
    for (int i = 0; i < item->childCount(); ++i)
        UncheckSubtree(item->child(i));
}

// Checks everything again instead of relying on an earlier PlaceAt, because the method is public.
// The DropPlace is turned into a new parent plus a position relative to a sibling, which is the
// form MoveTo takes. The record moves first; the item moves only when MoveTo succeeds, so a
// refused move leaves both tree and records untouched.
bool DeviceTree::MoveItem(QTreeWidgetItem* dragged, const DropPlace& place)
{
    OvexRouter* record = RecordOf(dragged);
    OvexRouter* target = RecordOf(place.mTarget);
    if (!record || !target || place.mKind == DropKind::Invalid || IsWithinItem(place.mTarget, dragged))
        return false;
    if (place.mKind == DropKind::Onto && target->IsDevice())
        return false;

    // The new parent and the sibling to follow (none: first; Onto: last).
    QTreeWidgetItem* parentItem = nullptr;
    QTreeWidgetItem* afterItem = nullptr;
    OvexRouter::Place where = OvexRouter::Place::Last;
    // Onto appends as the last child; afterItem is that parent's current last child, or null when
    // it has none. Before means after the previous sibling, or First when the target has no
    // previous sibling. After means directly after the target.
    switch (place.mKind) {
    case DropKind::Onto:
        parentItem = place.mTarget;
        afterItem = place.mTarget->childCount() > 0 ? place.mTarget->child(place.mTarget->childCount() - 1) : nullptr;
        where = OvexRouter::Place::Last;
        break;
    case DropKind::Before:
        parentItem = place.mTarget->parent();
        afterItem = Sibling(place.mTarget, -1);
        where = afterItem ? OvexRouter::Place::After : OvexRouter::Place::First;
        break;
    case DropKind::After:
        parentItem = place.mTarget->parent();
        afterItem = place.mTarget;
        where = OvexRouter::Place::After;
        break;
    case DropKind::Invalid:
        return false;
    }
    // A null parent item stands for the root record.
    OvexRouter* newParent = parentItem ? RecordOf(parentItem) : &mApp.Root();
    OvexRouter* afterRecord = afterItem ? RecordOf(afterItem) : nullptr;

    // A drop that leaves the record where it is changes nothing and saves nothing.
    if (newParent == record->Parent()) {
        // Example: record B follows A, and B is dropped After A under the same parent. afterRecord
        // equals B's previous sibling, so nothing changes. `afterRecord == record` catches a drop
        // after itself.
        const OvexRouter* before = record->PrevSibling();
        if ((where == OvexRouter::Place::First && !before) || (where == OvexRouter::Place::After && afterRecord == before) ||
            (where == OvexRouter::Place::Last && !record->NextSibling()) || afterRecord == record)
            return false;
    }
    if (!record->MoveTo(newParent, where, afterRecord))
        return false;

    // The item is taken out and put back, so its expanded state is restored afterwards. A moved
    // item that has children always ends expanded.
    const bool wasExpanded = dragged->isExpanded();
    if (QTreeWidgetItem* oldParent = dragged->parent())
        oldParent->removeChild(dragged);
    else
        takeTopLevelItem(indexOfTopLevelItem(dragged));
    // The index is taken after the removal. Example: moving the first of three top-level items
    // after the third. Once removed, the third sits at index 1, so the item goes in at index 2,
    // the end.
    int index = 0;
    if (afterItem)
        index = (parentItem ? parentItem->indexOfChild(afterItem) : indexOfTopLevelItem(afterItem)) + 1;
    if (parentItem) {
        parentItem->insertChild(index, dragged);
        parentItem->setExpanded(true);
    } else {
        insertTopLevelItem(index, dragged);
    }
    dragged->setExpanded(wasExpanded || dragged->childCount() > 0);
    // Moved devices lose their deployment check, down to the deepest level.
    UncheckSubtree(dragged);
    setCurrentItem(dragged);
    mApp.SaveDevices();
    return true;
}

void DeviceTree::startDrag(Qt::DropActions)
{
    // The offered actions are ignored, and nothing starts while the application is busy.
    QTreeWidgetItem* item = currentItem();
    if (!item || mApp.RefuseWhileBusy())
        return;
    mDragged = item;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData();
    mime->setData(QString::fromLatin1(kDragMime), QByteArray());
    drag->setMimeData(mime);
    drag->setPixmap(item->icon(0).pixmap(iconSize()));
    // exec runs a nested event loop until the drop or the cancel; dropEvent runs inside it. When
    // it returns, the drag state and the indicator are cleared.
    drag->exec(Qt::MoveAction);
    mDragged = nullptr;
    mShownPlace = {};
    viewport()->update();
}

void DeviceTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that this tree started with mDragged set are accepted, so drops from elsewhere
    // are refused.
    if (event->source() == this && mDragged)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DeviceTree::dragMoveEvent(QDragMoveEvent* event)
{
    // The place is recomputed on every move. An Invalid place is ignored, so the cursor shows that
    // no drop is possible there.
    mShownPlace = event->source() == this ? PlaceAt(event->position().toPoint(), mDragged) : DropPlace{};
    viewport()->update();
    if (mShownPlace.mKind == DropKind::Invalid)
        event->ignore();
    else
        event->acceptProposedAction();
}

void DeviceTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    mShownPlace = {};
    viewport()->update();
    QTreeWidget::dragLeaveEvent(event);
}

void DeviceTree::dropEvent(QDropEvent* event)
{
    // The place is computed again from the drop point rather than taken from mShownPlace. IsBusy
    // is checked again, since the application may have become busy while the drag ran.
    const DropPlace place = event->source() == this ? PlaceAt(event->position().toPoint(), mDragged) : DropPlace{};
    mShownPlace = {};
    viewport()->update();
    // The move is done here; the drag must not remove anything afterwards.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (place.mKind != DropKind::Invalid && mDragged && !mApp.IsBusy())
        MoveItem(mDragged, place);
}

void DeviceTree::paintEvent(QPaintEvent* event)
{
    // Base painting comes first so that the indicator lies on top. The pen is 2 pixels in the
    // highlight colour: an inset frame for Onto, the row's top edge for Before, and its bottom
    // edge for After.
    QTreeWidget::paintEvent(event);
    if (mShownPlace.mKind == DropKind::Invalid || !mShownPlace.mTarget)
        return;
    QPainter painter(viewport());
    const QRect rect = visualItemRect(mShownPlace.mTarget);
    painter.setPen(QPen(palette().highlight().color(), 2));
    switch (mShownPlace.mKind) {
    case DropKind::Onto:
        painter.drawRect(rect.adjusted(1, 1, -1, -1));
        break;
    case DropKind::Before:
        painter.drawLine(rect.topLeft(), rect.topRight());
        break;
    case DropKind::After:
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        break;
    case DropKind::Invalid:
        break;
    }
}

void DeviceTree::contextMenuEvent(QContextMenuEvent* event)
{
    // A right-click on empty space does nothing. Otherwise the item becomes current first, which
    // also sends SelectedRecordChanged through the constructor's connection, so the menu acts on
    // that item.
    QTreeWidgetItem* item = itemAt(event->pos());
    if (!item)
        return;
    setCurrentItem(item);
    emit ContextMenuWanted(event->globalPos());
}
