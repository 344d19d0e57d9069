/*
 * Draws a ring of fading spokes and turns it by one spoke per timer tick, with the timer running
 * only between show and hide events.
 */
#include "windows/BusyWheel.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kSpokes = 12;
}

BusyWheel::BusyWheel(QWidget* parent)
    : QWidget(parent)
    , timer_(new QTimer(this))
{
    // Clicks and wheel turns go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Twelve steps of 80 ms make one turn in 960 ms.
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void BusyWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidthF(side / 10.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int age = (step_ - i + kSpokes) % kSpokes;
        QColor c = pen.color();
        // At step 3, spoke 3 has age 0 and is opaque, spoke 2 has 11/12 opacity and spoke 4, with
        // age 11, has 1/12.
        c.setAlphaF(1.0 - age / qreal(kSpokes));
        pen.setColor(c);
        p.setPen(pen);
        p.save();
        p.rotate(i * 360.0 / kSpokes);
        p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        p.restore();
    }
}

void BusyWheel::showEvent(QShowEvent* event)
{
    timer_->start();
    QWidget::showEvent(event);
}

void BusyWheel::hideEvent(QHideEvent* event)
{
    timer_->stop();
    QWidget::hideEvent(event);
}
