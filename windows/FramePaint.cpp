#include "windows/FramePaint.h"

#include <QTimer>
#include <QWidget>

FramePaint::FramePaint(QWidget* widget)
    : QObject(widget)
    , widget_(widget)
    , frameTimer_(new QTimer(this))
{
    frameTimer_->setObjectName(QStringLiteral("FramePaintTimer"));
    frameTimer_->setSingleShot(true);
    frameTimer_->setInterval(FrameMs);
    connect(frameTimer_, &QTimer::timeout, this, &FramePaint::paintHeld);
}

void FramePaint::changing()
{
    if (!frameTimer_->isActive()) {
        // A quiet frame before: this change is painted as usual, and a frame begins.
        frameTimer_->start();
        return;
    }
    if (!holding_) {
        // Painting the widget (with its scroll bars and what shows through them) costs
        // milliseconds; the frame's later changes wait and are painted together.
        widget_->setUpdatesEnabled(false);
        holding_ = true;
    }
}

void FramePaint::paintHeld()
{
    // A frame without held changes ends the run: the next change is painted at once.
    if (!holding_)
        return;
    holding_ = false;
    // repaint() does nothing while updates are disabled.
    widget_->setUpdatesEnabled(true);
    widget_->repaint();
    frameTimer_->start();
}
