// The help window's splitter between the lists and the page, and the list text size and font.
#include "help/QuivraViewer.h"

#include "help/HelpBrowser.h"
#include "help/HelpCanvas.h"
#include "help/HelpLayoutRules.h"
#include "help/HelpTreeList.h"
#include "windows/EdgeAnchors.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>

// ---------------------------------------------------------------- list text size and font

std::function<QStringList()> QuivraViewer::installedFamilies = [] { return QFontDatabase::families(); };
// Held in a replaceable function, like the family list above, and called anew on each SetFontName.
std::function<QString()> QuivraViewer::systemFamily = [] {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
};

// The controls that share one text size and family. The size buttons read the current size from
// the status label alone, so it has to stay in this list.
QList<QWidget*> QuivraViewer::listTextControls() const
{
    return {helpList_, indexList_, searchList_, statusLabel_, indexField_, searchField_};
}

void QuivraViewer::SetFontSize(qint64 n)
{
    // The clamp comes before the narrowing to int, so a huge value cannot wrap: 5000000000 becomes
    // 1000 and -7 becomes -1. HelpLayoutRules then decides the size used.
    const int size = HelpLayoutRules::textSize(int(std::clamp<qint64>(n, -1, 1000)));
    for (QWidget* control : listTextControls()) {
        // Changing a copy of the control's own font keeps the family that SetFontName chose.
        QFont f = control->font();
        f.setPointSize(size);
        control->setFont(f);
    }
}

void QuivraViewer::SetFontName(const QString& name)
{
    const QString family = HelpLayoutRules::fontFamily(name, AltFont, installedFamilies(), systemFamily());
    for (QWidget* control : listTextControls()) {
        QFont f = control->font();
        f.setFamily(family);
        control->setFont(f);
    }
}

bool QuivraViewer::BtnSmaller_MouseDown(int, int)
{
    // No value means there is no smaller size to go to, and the text stays as it is.
    if (const std::optional<int> size = HelpLayoutRules::smallerTextSize(statusLabel_->font().pointSizeF()))
        SetFontSize(*size);
    return false;
}

bool QuivraViewer::BtnLarger_MouseDown(int, int)
{
    if (const std::optional<int> size = HelpLayoutRules::largerTextSize(statusLabel_->font().pointSizeF()))
        SetFontSize(*size);
    return false;
}

// ---------------------------------------------------------------- splitter

void QuivraViewer::VertGrabber_MouseEnter() { vertGrabber_->setCursor(Qt::SizeHorCursor); }
void QuivraViewer::VertGrabber_MouseExit() { vertGrabber_->setCursor(Qt::ArrowCursor); }

bool QuivraViewer::IsCursorGrabbing(int x, int y) const
{
    // x and y are window coordinates, so the list's top is mapped to the window too; its own y()
    // would be relative to its parent.
    return HelpLayoutRules::isCursorGrabbing(x, y, helpList_->width(), helpView_->x(), helpList_->mapTo(this, QPoint(0, 0)).y(),
                                             height());
}

bool QuivraViewer::Event_MouseDown(int x, int y) { return IsCursorGrabbing(x, y); }

void QuivraViewer::Event_MouseMove(int x, int y)
{
    setCursor(IsCursorGrabbing(x, y) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

// Lays out both sides of the splitter from one position, so the lists, the search controls and the
// page move together during a drag.
void QuivraViewer::Event_MouseDrag(int x, int)
{
    const int p = HelpLayoutRules::splitPosition(x, width());
    const HelpLayoutRules::SplitGeometry g = HelpLayoutRules::splitGeometry(p, width(), topNavBar_->x());
    // These helpers change one edge or width and keep the rest. They map the position to the
    // window because geometry() would give it relative to the control's parent.
    auto setWidth = [this](QWidget* c, int w) {
        const QRect r(c->mapTo(this, QPoint(0, 0)), c->size());
        anchors_->moveTo(c, QRect(r.x(), r.y(), w, r.height()));
    };
    auto setLeft = [this](QWidget* c, int left) {
        const QRect r(c->mapTo(this, QPoint(0, 0)), c->size());
        anchors_->moveTo(c, QRect(left, r.y(), r.width(), r.height()));
    };
    setWidth(helpList_, g.helpListWidth);
    setWidth(searchField_, g.searchFieldWidth);
    setLeft(searchBtn_, g.searchBtnLeft);
    setWidth(searchList_, g.searchListWidth);
    setWidth(indexList_, g.indexListWidth);
    setWidth(indexField_, g.indexFieldWidth);
    setWidth(helpTabs_, g.helpTabsWidth);
    setLeft(vertGrabber_, g.vertGrabberLeft);
    {
        // The page changes its left edge and its width together, so it is placed in one move
        // instead of through the two helpers. The status label below is treated the same way.
        const QRect r = helpView_->geometry();
        anchors_->moveTo(helpView_, QRect(g.helpViewLeft, r.y(), g.helpViewWidth, r.height()));
    }
    setWidth(topNavSpacer_, g.topNavSpacerWidth);
    setWidth(topNavBar_, g.topNavBarWidth);
    {
        const QRect r = statusLabel_->geometry();
        anchors_->moveTo(statusLabel_, QRect(g.statusLabelLeft, r.y(), g.statusLabelWidth, r.height()));
    }
}

// Only the grabber's top follows the window height; its x stays where the last drag put it.
void QuivraViewer::Event_Resized()
{
    const QRect r = vertGrabber_->geometry();
    anchors_->moveTo(vertGrabber_, QRect(r.x(), HelpLayoutRules::grabberTop(height()), r.width(), r.height()));
}

void QuivraViewer::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Decided afresh on each press, so pressing another button during a drag ends the drag. A
    // press that starts a drag is not passed on to QWidget.
    dragging_ = event->button() == Qt::LeftButton && Event_MouseDown(p.x(), p.y());
    if (!dragging_)
        QWidget::mousePressEvent(event);
}

void QuivraViewer::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The held button is checked as well as dragging_, so a release that never arrived does not
    // leave the splitter following the mouse. With the left button held but no drag, neither
    // branch runs and the cursor stays as it is.
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        Event_MouseDrag(p.x(), p.y());
    else if (!(event->buttons() & Qt::LeftButton))
        Event_MouseMove(p.x(), p.y());
    QWidget::mouseMoveEvent(event);
}

void QuivraViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}
