/*
 * Keeps a designed rectangle per control and derives the actual geometry from the window's size on
 * each apply(), so rounding or drift cannot build up over many resizes.
 */
#include "windows/EdgeAnchors.h"

EdgeAnchors::EdgeAnchors(QWidget* window, QSize designedSize)
    : window_(window)
    , designedSize_(designedSize)
{
}

// If the width goes from 800 to 900, a control locked left and right grows by 100, one locked only
// right moves by 100, and the rest stay.
QRect EdgeAnchors::anchored(const QRect& designed, int edges, QSize designedSize, QSize size)
{
    const int dw = size.width() - designedSize.width();
    const int dh = size.height() - designedSize.height();
    QRect r = designed;
    if ((edges & Left) && (edges & Right))
        r.setWidth(designed.width() + dw);
    else if (edges & Right)
        r.moveLeft(designed.left() + dw);
    if ((edges & Top) && (edges & Bottom))
        r.setHeight(designed.height() + dh);
    else if (edges & Bottom)
        r.moveTop(designed.top() + dh);
    return r;
}

void EdgeAnchors::add(QWidget* control, const QRect& designedRect, int edges)
{
    entries_.append({control, designedRect, edges});
}

void EdgeAnchors::apply()
{
    for (const Entry& e : std::as_const(entries_)) {
        // The control has been destroyed since it was added.
        if (!e.control)
            continue;
        const QRect r = anchored(e.designed, e.edges, designedSize_, window_->size());
        QWidget* parent = e.control->parentWidget();
        // Uses the parent's present position, so parents must be placed earlier in the list.
        const QPoint origin = parent && parent != window_ ? parent->mapTo(window_, QPoint(0, 0)) : QPoint(0, 0);
        e.control->setGeometry(r.translated(-origin));
    }
}

void EdgeAnchors::moveTo(QWidget* control, const QRect& windowRect)
{
    for (Entry& e : entries_) {
        if (e.control != control)
            continue;
        // The designed rectangle that the current size turns into windowRect.
        const QSize size = window_->size();
        // Swapping the two sizes runs the calculation backwards.
        e.designed = anchored(windowRect, e.edges, size, designedSize_);
        apply();
        return;
    }
}
