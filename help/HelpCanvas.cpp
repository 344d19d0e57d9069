/*
 * Drawing goes through sizedImage(), which first fits the backing image to the widget, so painting
 * only has to copy that image to the screen. A press reaches the base class only when no handler
 * takes it, while enter and exit are passed on after their handlers have run.
 */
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

QImage& HelpCanvas::sizedImage()
{
    // A QImage without width or height is null and cannot be painted on, so a canvas of 0 by 20
    // gets an image of 1 by 20.
    const QSize wanted = size().expandedTo(QSize(1, 1));
    if (image_.size() != wanted) {
        // Keep what was drawn where it still fits: a routine may draw before a resize.
        QImage grown(wanted, QImage::Format_ARGB32_Premultiplied);
        grown.fill(Qt::transparent);
        if (!image_.isNull()) {
            QPainter p(&grown);
            p.drawImage(0, 0, image_);
        }
        image_ = grown;
    }
    return image_;
}

void HelpCanvas::draw(const std::function<void(QPainter&)>& fn)
{
    {
        // The inner block ends the painter before the repaint is requested.
        QPainter painter(&sizedImage());
        fn(painter);
    }
    update();
}

void HelpCanvas::redraw()
{
    if (!onPaint)
        return;
    // onPaint draws over what the image holds, so translucent strokes would build up without this
    // clearing.
    sizedImage().fill(Qt::transparent);
    draw(onPaint);
}

void HelpCanvas::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void HelpCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sizedImage();
    if (onPaint)
        redraw();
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
