#pragma once

#include "help/HelpRowIndex.h"

#include <QHash>
#include <QIcon>
#include <QTreeWidget>
#include <QVariant>
#include <vector>

// The help window's list boxes over a QTreeWidget: one shown column, hidden cells and
// cell tags per row, rows numbered as shown (the children of a closed folder row are no
// rows), folder rows whose expand event runs at once, also when code opens the row, and
// adds the rows it creates directly below it as its children; closing removes them.
// Every row question is answered from a row index in logarithmic time, so filling or
// scanning a list costs time in proportion to its rows.
class HelpTreeList : public QTreeWidget {
    Q_OBJECT
public:
    explicit HelpTreeList(QWidget* parent);

    static constexpr int Cells = 4;

    int rowCount() const;
    void deleteAllRows();
    // A row to add with what setCell, setRowPicture and setCellTag would set on it.
    struct Row {
        QString text;
        QStringList cells; // the hidden cells from 1 on
        const QPixmap* picture = nullptr;
        bool folder = false;
        QVariant tag; // the tag of cell 1
    };
    // Adds the rows at the end, or below the row whose expand event is running. They are
    // built whole and join the list together, which the list then announces once.
    void addRows(const QList<Row>& rows);
    void addRow(const QString& text);
    void addFolder(const QString& text);
    // The index of the row added last (-1 before any).
    int lastIndex() const;

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    QVariant cellTag(int row, int column) const;
    void setCellTag(int row, int column, const QVariant& tag);
    void setRowPicture(int row, const QPixmap* picture);
    const QPixmap* rowPicture(int row) const;
    bool isFolder(int row) const;

    bool expanded(int row) const;
    // Opens or closes a folder row; the expand or collapse event runs before it returns.
    void setExpanded(int row, bool open);

    // The selected row, -1 when none; selecting from code raises no click handler.
    int listIndex() const;
    void setListIndex(int row);
    // The first cell of the selected row, "" when none.
    QString selectedText() const;
    // Scrolls so that the row is the first one shown.
    void setScrollPosition(int row);

    int rowOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* itemAt(int row) const;

signals:
    void expandRow(int row);
    void collapseRow(int row);
    // A click on a row, or Return on the selected row from the keyboard.
    void cellClick(int row, int column);
    void doubleClick();
    void change();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPicture(QTreeWidgetItem* item, const QPixmap* picture);
    static HelpRowIndex::Node nodeOf(const QTreeWidgetItem* item);

    HelpRowIndex rows_;
    std::vector<QTreeWidgetItem*> items_; // by row index node
    QHash<const QPixmap*, QIcon> icons_;
    QTreeWidgetItem* expanding_ = nullptr;
    QTreeWidgetItem* last_ = nullptr;
};
