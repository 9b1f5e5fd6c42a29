/*
 * Wraps a QTreeWidget as a flat, multi-select report list. Each row is a top-level item whose data
 * value sits in column 0 under kDataRole. Every row deletion goes through DeleteItem or DeleteAll,
 * which call ItemRemoved first. Methods do nothing, or return 0, false or -1, while no view is
 * attached. mColumns counts the columns added since Attach; that count also bounds the widths
 * saved and restored through WReg.
 */
#include "wlistview.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "toolkit/wreg.h"

WListView::~WListView() = default;

void WListView::Attach(QTreeWidget* view)
{
    mView = view;
    // A new view starts with no columns, so the column indexes in AddColumn line up with mColumns.
    mColumns = 0;
    if (!mView)
        return;
    mView->setRootIsDecorated(false);
    mView->setUniformRowHeights(true);
    mView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mView->setColumnCount(0);
}

void WListView::Detach()
{
    // The rows are deleted before the view is forgotten, so ItemRemoved still sees each row's
    // data.
    DeleteAll();
    mView = nullptr;
    mColumns = 0;
}

bool WListView::AddColumn(const QString& title, int width, bool rightAligned)
{
    if (!mView)
        return false;
    // The column count grows by one, and mColumns is then the index of the new last column.
    mView->setColumnCount(mColumns + 1);
    QTreeWidgetItem* header = mView->headerItem();
    header->setText(mColumns, title);
    if (rightAligned)
        header->setTextAlignment(mColumns, Qt::AlignRight | Qt::AlignVCenter);
    mView->header()->resizeSection(mColumns, width);
    ++mColumns;
    return true;
}

bool WListView::AddColumns(const QStringList& titles, const QVector<int>& widths)
{
    // Stops at the shorter list: three titles and two widths add two columns.
    for (int i = 0; i < titles.size() && i < widths.size(); ++i) {
        if (!AddColumn(titles[i], widths[i]))
            return false;
    }
    return true;
}

int WListView::ItemCount() const
{
    return mView ? mView->topLevelItemCount() : 0;
}

int WListView::SelectedCount() const
{
    return mView ? static_cast<int>(mView->selectedItems().size()) : 0;
}

int WListView::NextSelected(int after) const
{
    // Both -1 and any lower value start the search at row 0; with no view, ItemCount is 0 and
    // mView is never touched.
    for (int i = std::max(after + 1, 0); i < ItemCount(); ++i) {
        if (mView->topLevelItem(i)->isSelected())
            return i;
    }
    return -1;
}

void WListView::Select(int index, bool selected)
{
    if (index >= 0 && index < ItemCount())
        mView->topLevelItem(index)->setSelected(selected);
}

void WListView::DeselectAll()
{
    if (mView)
        mView->clearSelection();
}

quintptr WListView::ItemData(int index) const
{
    if (index < 0 || index >= ItemCount())
        return 0;
    // A row that was given no data holds an invalid variant, which converts to 0.
    return mView->topLevelItem(index)->data(0, kDataRole).value<quintptr>();
}

void WListView::RedrawAll()
{
    if (mView)
        mView->viewport()->update();
}

void WListView::DeleteItem(int index)
{
    if (index < 0 || index >= ItemCount())
        return;
    // The owner is told before the item is taken out and deleted.
    ItemRemoved(ItemData(index));
    delete mView->takeTopLevelItem(index);
}

void WListView::DeleteAll()
{
    if (!mView)
        return;
    mView->scrollToTop();
    // The data is read from the last row to the first before clear() deletes all the items at
    // once.
    for (int i = ItemCount() - 1; i >= 0; --i)
        ItemRemoved(ItemData(i));
    mView->clear();
}

void WListView::RestoreColumnWidths(const WReg& settings, const QString& prefix)
{
    // Only the first mColumns sections are restored, whatever the header holds.
    if (mView)
        settings.RestoreColumnWidths(prefix, mView->header(), mColumns);
}

void WListView::SaveColumnWidths(WReg& settings, const QString& prefix) const
{
    if (mView)
        settings.SaveColumnWidths(prefix, mView->header(), mColumns);
}
