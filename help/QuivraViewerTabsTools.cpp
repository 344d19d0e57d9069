// The help window's tab pages and the list tool row's stepping, collapse and expand.
#include "help/QuivraViewer.h"

#include "help/HelpCanvas.h"
#include "help/HelpLayoutRules.h"
#include "help/HelpTreeList.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

// ---------------------------------------------------------------- tabs

void QuivraViewer::TabSelected(int page)
{
    // Page 0 is the contents, 1 the index and 2 the search. Any other number leaves the current
    // tab alone.
    if (page < 0 || page > 2)
        return;
    const int n = page;
    helpTabs_->setCurrentIndex(n);
    PaintContents(n == 0);
    PaintIndex(n == 1);
    PaintSearch(n == 2);
    // Collapse and expand work on chapters, which setAllChapters handles on the contents tab only,
    // so the buttons are hidden and disabled elsewhere.
    if (n == 0) {
        btnCollapse_->setVisible(true);
        btnCollapse_->setEnabled(true);
        btnExpand_->setVisible(true);
        btnExpand_->setEnabled(true);
    } else {
        btnCollapse_->setEnabled(false);
        btnCollapse_->setVisible(false);
        btnExpand_->setEnabled(false);
        btnExpand_->setVisible(false);
    }
    if (n == 2)
        searchField_->setFocus();
}

void QuivraViewer::HelpTabs_Change() { statusLabel_->setText(QString()); }

bool QuivraViewer::BtnContents_MouseDown(int, int)
{
    TabSelected(0);
    return false;
}

bool QuivraViewer::BtnIndex_MouseDown(int, int)
{
    TabSelected(1);
    return false;
}

bool QuivraViewer::BtnSearch_MouseDown(int, int)
{
    TabSelected(2);
    return false;
}

// ---------------------------------------------------------------- list tools

HelpTreeList* QuivraViewer::currentList() const
{
    // The default also covers an index of -1, so callers always get one of the three lists.
    switch (helpTabs_->currentIndex()) {
    case 1:
        return indexList_;
    case 2:
        return searchList_;
    default:
        return helpList_;
    }
}

void QuivraViewer::stepTopic(int step)
{
    HelpTreeList* list = currentList();
    // At either end, or with nothing selected, the selection stays as it is.
    const std::optional<int> row = HelpLayoutRules::steppedRow(list->listIndex(), list->rowCount(), step);
    if (!row)
        return;
    list->setListIndex(*row);
    // In the index and search lists this method only moves the selection; in the contents it also
    // asks for the topic.
    if (list == helpList_)
        GetSelectedTopic(helpList_->listIndex(), 0);
}

bool QuivraViewer::BtnUp_MouseDown(int, int)
{
    stepTopic(-1);
    return false;
}

bool QuivraViewer::BtnDown_MouseDown(int, int)
{
    stepTopic(+1);
    return false;
}

// Opens or closes the chapters from the top row down, and does nothing on the other tabs.
void QuivraViewer::setAllChapters(bool open)
{
    if (helpTabs_->currentIndex() != 0)
        return;
    int last = helpList_->rowCount() - 1;
    for (int j = 0; j <= last; ++j) {
        if (helpList_->cell(j, 2).compare(QLatin1String("chapter"), Qt::CaseInsensitive) == 0) {
            helpList_->setExpanded(j, open);
            // Opening or closing a chapter changes the row count. If row 0 of 3 rows opens to show
            // 2 more, last goes from 2 to 4, so the rows pushed down and any chapters among the
            // new ones are still reached.
            last = helpList_->rowCount() - 1;
        }
    }
}

bool QuivraViewer::BtnCollapse_MouseDown(int, int)
{
    setAllChapters(false);
    return false;
}

bool QuivraViewer::BtnExpand_MouseDown(int, int)
{
    setAllChapters(true);
    return false;
}

