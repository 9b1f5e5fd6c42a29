#pragma once
// The device tree of the main window: one item per record under the invisible root, devices with a
// check box that selects them for deployment and rollback. Insert, edit, delete and drag and drop
// change the records and save router.ini after each change.

#include <QTreeWidget>
#include <vector>

class OvexApp;
class OvexRouter;

// Where a point over an item lies: the top quarter, the middle half, the bottom quarter.
enum class DropZone { Top, Middle, Bottom };
DropZone DropZoneAt(int yWithinItem, int itemHeight);

// The question Delete asks: it names the item and, for a junction, how many devices go with it.
QString DeleteQuestion(const OvexRouter& record);

class DeviceTree : public QTreeWidget {
    Q_OBJECT
public:
    enum class DropKind { Invalid, Before, Onto, After };
    struct DropPlace {
        DropKind mKind = DropKind::Invalid;
        QTreeWidgetItem* mTarget = nullptr;
    };

    DeviceTree(OvexApp& app, QWidget* parent);

    void SetLargeIcons(bool large);
    // Rebuilds the items from the records under the root.
    void Fill();
    void ClearItems();

    OvexRouter* SelectedRecord() const;
    OvexRouter* RecordOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemOf(const OvexRouter* record) const;
    // Rewrites the item's label and icon, keeping a device's check box.
    void Refresh(OvexRouter& record);

    void SetAllChecks(bool checked);
    bool IsChecked(const OvexRouter* record) const;
    void SetChecked(const OvexRouter* record, bool checked);
    // Checked devices in tree order (junctions have no box).
    std::vector<OvexRouter*> CheckedDevices() const;
    int DeviceCount() const;

    // The device commands (the caller has refused them while busy). Only a junction takes a child.
    void InsertDevice(bool asChild);
    void EditDevice();
    void DeleteDevice();

    // Drag and drop: where dropping `dragged` at a viewport point would put it, and the move.
    DropPlace PlaceAt(const QPoint& point, const QTreeWidgetItem* dragged) const;
    // Moves the item and its record; true when anything moved (then router.ini is saved).
    bool MoveItem(QTreeWidgetItem* dragged, const DropPlace& place);
    // Tests start a drag by hand (a real drag runs a nested event loop).
    void SetDraggedItem(QTreeWidgetItem* item) { mDragged = item; }

signals:
    void SelectedRecordChanged(OvexRouter* record);
    void ContextMenuWanted(const QPoint& globalPos);

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTreeWidgetItem* AddSubtree(OvexRouter& record, QTreeWidgetItem* parent);
    void Decorate(QTreeWidgetItem* item, const OvexRouter& record);
    // Unchecks the item and its subtree (moved items start unchecked).
    void UncheckSubtree(QTreeWidgetItem* item);

    OvexApp& mApp;
    bool mLargeIcons = false;
    QTreeWidgetItem* mDragged = nullptr;
    DropPlace mShownPlace;
};
