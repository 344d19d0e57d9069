#include "help/HelpTreeList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace {
constexpr int CellRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + HelpTreeList::Cells;
constexpr int FolderRole = Qt::UserRole + 2 * HelpTreeList::Cells;
constexpr int PictureRole = FolderRole + 1;
} // namespace

HelpTreeList::HelpTreeList(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setExpandsOnDoubleClick(false);
    setDragEnabled(false);
    setUniformRowHeights(false);
    setAnimated(false);

    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        QTreeWidgetItem* outer = expanding_;
        expanding_ = item;
        emit expandRow(rowOf(item));
        expanding_ = outer;
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        for (QTreeWidgetItem* up = last_ ? last_->parent() : nullptr; up; up = up->parent()) {
            if (up == item) {
                last_ = nullptr;
                break;
            }
        }
        const QList<QTreeWidgetItem*> children = item->takeChildren();
        qDeleteAll(children);
        emit collapseRow(rowOf(item));
    });
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { emit cellClick(rowOf(item), column); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { emit doubleClick(); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { emit change(); });
}

QList<QTreeWidgetItem*> HelpTreeList::shownItems() const
{
    QList<QTreeWidgetItem*> rows;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        rows << item;
        if (item->isExpanded())
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(topLevelItem(i));
    return rows;
}

int HelpTreeList::rowCount() const { return int(shownItems().size()); }

QTreeWidgetItem* HelpTreeList::itemAt(int row) const
{
    const QList<QTreeWidgetItem*> rows = shownItems();
    return row >= 0 && row < rows.size() ? rows[row] : nullptr;
}

int HelpTreeList::rowOf(const QTreeWidgetItem* item) const
{
    return item ? int(shownItems().indexOf(const_cast<QTreeWidgetItem*>(item))) : -1;
}

void HelpTreeList::deleteAllRows()
{
    clear();
    last_ = nullptr;
    expanding_ = nullptr;
}

QTreeWidgetItem* HelpTreeList::newItem(const QString& text)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    if (expanding_)
        expanding_->addChild(item);
    else
        addTopLevelItem(item);
    last_ = item;
    return item;
}

void HelpTreeList::addRow(const QString& text)
{
    newItem(text)->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void HelpTreeList::addFolder(const QString& text)
{
    QTreeWidgetItem* item = newItem(text);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    item->setData(0, FolderRole, true);
}

int HelpTreeList::lastIndex() const { return rowOf(last_); }

QString HelpTreeList::cell(int row, int column) const
{
    QTreeWidgetItem* item = itemAt(row);
    if (!item || column < 0 || column >= Cells)
        return QString();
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

void HelpTreeList::setRowPicture(int row, const QPixmap* picture)
{
    QTreeWidgetItem* item = itemAt(row);
    if (!item)
        return;
    item->setIcon(0, picture ? QIcon(*picture) : QIcon());
    item->setData(0, PictureRole, QVariant::fromValue(static_cast<const void*>(picture)));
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
    QTreeWidgetItem* item = itemAt(row);
    return item && item->isExpanded();
}

void HelpTreeList::setExpanded(int row, bool open)
{
    QTreeWidgetItem* item = itemAt(row);
    if (!item || !item->data(0, FolderRole).toBool() || item->isExpanded() == open)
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
        if (const int row = listIndex(); row >= 0) {
            emit cellClick(row, 0);
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}
