#include "help/HelpCanvas.h"

#include <QMouseEvent>
#include <QPainter>

HelpCanvas::HelpCanvas(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void HelpCanvas::paintEvent(QPaintEvent*)
{
    if (!onPaint)
        return;
    QPainter painter(this);
    onPaint(painter);
}

void HelpCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onMouseDown && isEnabled()) {
        const QPoint p = event->position().toPoint();
        if (onMouseDown(p.x(), p.y())) {
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void HelpCanvas::enterEvent(QEnterEvent* event)
{
    if (onMouseEnter)
        onMouseEnter();
    QWidget::enterEvent(event);
}

void HelpCanvas::leaveEvent(QEvent* event)
{
    if (onMouseExit)
        onMouseExit();
    QWidget::leaveEvent(event);
}
