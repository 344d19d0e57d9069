#pragma once

#include <QWidget>
#include <functional>

// A drawn control of the help window: a transparent surface that never takes the focus
// and hands its paint, press, enter and exit events to the window's handlers.
class HelpCanvas : public QWidget {
    Q_OBJECT
public:
    explicit HelpCanvas(QWidget* parent);

    std::function<void(QPainter&)> onPaint;
    // x, y in the canvas; the result says whether the press was taken.
    std::function<bool(int, int)> onMouseDown;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
