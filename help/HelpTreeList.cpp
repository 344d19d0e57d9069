/*
 * Ties the items of a Qt tree to a row index, so that callers can work with shown row numbers.
 * Each item stores its index node in a data role, and items_ leads back from node to item; both
 * directions must change together with the tree. Opening a row marks it as the parent for rows
 * added while expandRow is being handled, and closing it deletes those rows again. Hidden cells,
 * tags, the folder mark and the picture also live in item data roles.
 */
#include "help/HelpTreeList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace {
// The roles must not overlap: with four cells, cells use offsets 0 to 3 from UserRole, tags 4 to
// 7, and the folder, picture and node roles 8, 9 and 10.
constexpr int CellRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + HelpTreeList::Cells;
constexpr int FolderRole = Qt::UserRole + 2 * HelpTreeList::Cells;
constexpr int PictureRole = FolderRole + 1;
constexpr int NodeRole = PictureRole + 1;
} // namespace

HelpTreeList::HelpTreeList(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A double click only raises doubleClick; opening a row is left to the handlers.
    setExpandsOnDoubleClick(false);
    setDragEnabled(false);
    // Every row is one line beside a picture of the same size, so the view need not
    // measure the rows above one to place it.
    setUniformRowHeights(true);
    setAnimated(false);
    // Slot 0 stands for the index's root, which has no item.
    items_.assign(1, nullptr);

    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // Marked open before the signal, so that rows the handler adds count as shown at once.
        rows_.setOpen(nodeOf(item), true);
        // A handler may open another row in turn; restoring the outer one lets its later rows
        // still land below it.
        QTreeWidgetItem* outer = expanding_;
        expanding_ = item;
        emit expandRow(rowOf(item));
        expanding_ = outer;
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        // If the row added last lies anywhere below the closing one, it is about to be deleted, so
        // the pointer is dropped first. The walk must come before the deletion because it reads
        // the item's parents.
        for (QTreeWidgetItem* up = last_ ? last_->parent() : nullptr; up; up = up->parent()) {
            if (up == item) {
                last_ = nullptr;
                break;
            }
        }
        // takeChildren hands over ownership, so the items must be deleted here, along with their
        // descendants.
        const QList<QTreeWidgetItem*> children = item->takeChildren();
        qDeleteAll(children);
        rows_.removeChildren(nodeOf(item));
        rows_.setOpen(nodeOf(item), false);
        emit collapseRow(rowOf(item));
    });
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { emit cellClick(rowOf(item), column); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { emit doubleClick(); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { emit change(); });
}

HelpRowIndex::Node HelpTreeList::nodeOf(const QTreeWidgetItem* item)
{
    // The node is stored when addRows creates the item; data missing from an item would read as 0,
    // the root.
    return item ? item->data(0, NodeRole).toInt() : HelpRowIndex::None;
}

int HelpTreeList::rowCount() const { return rows_.rowCount(); }

QTreeWidgetItem* HelpTreeList::itemAt(int row) const
{
    const HelpRowIndex::Node node = rows_.nodeAt(row);
    return node == HelpRowIndex::None ? nullptr : items_[node];
}

int HelpTreeList::rowOf(const QTreeWidgetItem* item) const
{
    // Items that are null or belong to another tree get -1, since their node numbers mean nothing
    // in this index.
    return item && item->treeWidget() == this ? rows_.rowOf(nodeOf(item)) : -1;
}

void HelpTreeList::deleteAllRows()
{
    // Qt deletes the items here, so every stored pointer to them must be reset as well. The icons
    // stay for the next filling.
    clear();
    rows_.clear();
    items_.assign(1, nullptr);
    last_ = nullptr;
    expanding_ = nullptr;
}

void HelpTreeList::addRows(const QList<Row>& rows)
{
    if (rows.isEmpty())
        return;
    // While an expand handler runs, its row is the parent; otherwise the rows go to the top level.
    const HelpRowIndex::Node parent = expanding_ ? nodeOf(expanding_) : HelpRowIndex::Root;
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem(QStringList{row.text});
        const HelpRowIndex::Node node = rows_.append(parent);
        item->setData(0, NodeRole, node);
        // The index hands out either a reused number, whose old slot is overwritten, or the next
        // new one, which needs a longer vector.
        if (std::size_t(node) >= items_.size())
            items_.resize(node + 1, nullptr);
        items_[node] = item;
        // A folder has no children until it is opened, so Qt would draw no expand arrow without
        // being told to.
        item->setChildIndicatorPolicy(row.folder ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
        if (row.folder)
            item->setData(0, FolderRole, true);
        // Cell 0 is the shown text, so cells[0] goes to column 1; entries beyond column 3 are
        // ignored.
        for (int c = 1; c < Cells && c <= row.cells.size(); ++c)
            item->setData(0, CellRole + c, row.cells[c - 1]);
        if (row.tag.isValid())
            item->setData(0, TagRole + 1, row.tag);
        if (row.picture)
            showPicture(item, row.picture);
        items << item;
    }
    // Index and tree must receive the rows under the same parent and in the same order, or row
    // numbers would point at the wrong items.
    if (expanding_)
        expanding_->addChildren(items);
    else
        addTopLevelItems(items);
    last_ = items.last();
}

void HelpTreeList::addRow(const QString& text) { addRows({Row{text, {}, nullptr, false, {}}}); }

void HelpTreeList::addFolder(const QString& text) { addRows({Row{text, {}, nullptr, true, {}}}); }

int HelpTreeList::lastIndex() const { return rowOf(last_); }

QString HelpTreeList::cell(int row, int column) const
{
    QTreeWidgetItem* item = itemAt(row);
    if (!item || column < 0 || column >= Cells)
        return QString();
    // Column 0 lives in the item's text, the others in data roles; setCell makes the same split.
    return column == 0 ? item->text(0) : item->data(0, CellRole + column).toString();
}

void HelpTreeList::setCell(int row, int column, const QString& text)
{
    QTreeWidgetItem* item = itemAt(row);
    if (!item || column < 0 || column >= Cells)
        return;
    if (column == 0)
        item->setText(0, text);
    else
        item->setData(0, CellRole + column, text);
}

QVariant HelpTreeList::cellTag(int row, int column) const
{
    QTreeWidgetItem* item = itemAt(row);
    return item && column >= 0 && column < Cells ? item->data(0, TagRole + column) : QVariant();
}

void HelpTreeList::setCellTag(int row, int column, const QVariant& tag)
{
    if (QTreeWidgetItem* item = itemAt(row); item && column >= 0 && column < Cells)
        item->setData(0, TagRole + column, tag);
}

void HelpTreeList::showPicture(QTreeWidgetItem* item, const QPixmap* picture)
{
    // One icon per picture serves every row that shows it.
    QIcon& icon = icons_[picture];
    // A null picture keeps an empty icon, which removes the one shown before.
    if (picture && icon.isNull())
        icon = QIcon(*picture);
    item->setIcon(0, icon);
    // Only the address is stored, for rowPicture to hand back, so the pixmap must outlive its use
    // through the row.
    item->setData(0, PictureRole, QVariant::fromValue(static_cast<const void*>(picture)));
}

void HelpTreeList::setRowPicture(int row, const QPixmap* picture)
{
    if (QTreeWidgetItem* item = itemAt(row))
        showPicture(item, picture);
}

const QPixmap* HelpTreeList::rowPicture(int row) const
{
    QTreeWidgetItem* item = itemAt(row);
    return item ? static_cast<const QPixmap*>(item->data(0, PictureRole).value<const void*>()) : nullptr;
}

bool HelpTreeList::isFolder(int row) const
{
    QTreeWidgetItem* item = itemAt(row);
    return item && item->data(0, FolderRole).toBool();
}

bool HelpTreeList::expanded(int row) const
{
    const HelpRowIndex::Node node = rows_.nodeAt(row);
    return node != HelpRowIndex::None && rows_.isOpen(node);
}

void HelpTreeList::setExpanded(int row, bool open)
{
    QTreeWidgetItem* item = itemAt(row);
    // Skipping a row already in the wanted state keeps its expand handler from running twice and
    // adding its children again.
    if (!item || !item->data(0, FolderRole).toBool() || rows_.isOpen(nodeOf(item)) == open)
        return;
    item->setExpanded(open);
}

int HelpTreeList::listIndex() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : rowOf(selected.first());
}

void HelpTreeList::setListIndex(int row)
{
    QTreeWidgetItem* item = itemAt(row);
    // A row outside the list, such as -1, clears the selection.
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}

QString HelpTreeList::selectedText() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

void HelpTreeList::setScrollPosition(int row)
{
    if (QTreeWidgetItem* item = itemAt(row))
        scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void HelpTreeList::keyPressEvent(QKeyEvent* event)
{
    // Return opens the selected row as a click would, so the lists work from the keyboard.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // With no row selected, the key falls through to Qt's own handling.
        if (const int row = listIndex(); row >= 0) {
            emit cellClick(row, 0);
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}
