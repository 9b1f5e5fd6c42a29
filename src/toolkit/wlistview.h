#pragma once
// WListView: a report list (QTreeWidget without branches) whose rows carry a data value. The
// owner learns of every row that goes (ItemRemoved) so it can free what the row stands for.

#include <QString>
#include <QStringList>
#include <QVector>

class QTreeWidget;
class WReg;

class WListView {
public:
    WListView() = default;
    virtual ~WListView();
    WListView(const WListView&) = delete;
    WListView& operator=(const WListView&) = delete;

    // Called with a row's data value just before the row is deleted.
    virtual void ItemRemoved(quintptr data) { (void)data; }

    void Attach(QTreeWidget* view);
    // Deletes all rows and forgets the view.
    void Detach();
    QTreeWidget* View() const { return mView; }
    int ColumnCount() const { return mColumns; }

    bool AddColumn(const QString& title, int width, bool rightAligned = false);
    // Stops at the first failure; the widths pair with the titles.
    bool AddColumns(const QStringList& titles, const QVector<int>& widths);

    int ItemCount() const;
    int SelectedCount() const;
    // The next selected row after `after` (-1 to start); -1 when there is none.
    int NextSelected(int after) const;
    void Select(int index, bool selected);
    void DeselectAll();
    // The row's data value; 0 for an invalid index.
    quintptr ItemData(int index) const;
    void RedrawAll();
    void DeleteItem(int index);
    // Scrolls to the top, then removes every row from the last to the first.
    void DeleteAll();

    void RestoreColumnWidths(const WReg& settings, const QString& prefix);
    void SaveColumnWidths(WReg& settings, const QString& prefix) const;

    // The role that holds a row's data value (column 0).
    static constexpr int kDataRole = 0x0100 + 1;  // Qt::UserRole + 1

private:
    QTreeWidget* mView = nullptr;
    int mColumns = 0;
};
