#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

// A drawn control of the help window: a surface that never takes the focus and hands its
// press, enter and exit events to the window's handlers. The window's routines draw into
// the canvas's backing image at any moment (not only in paint events); the paint event
// shows that image. onPaint, when set, redraws the whole image whenever the canvas is
// resized or redraw() is called.
class HelpCanvas : public QWidget {
    Q_OBJECT
public:
    explicit HelpCanvas(QWidget* parent);

    std::function<void(QPainter&)> onPaint;
    // For canvases whose routine draws into surface() itself; used instead of onPaint.
    std::function<void()> onRedraw;
    // x, y in the canvas; the result says whether the press was taken.
    std::function<bool(int, int)> onMouseDown;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

    // The backing image, sized as the canvas (transparent where nothing was drawn).
    QImage& surface();
    // Runs onPaint into the backing image and asks for a repaint.
    void redraw();
    // Asks for the backing image to be shown again after a routine drew into it.
    void drawn() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage image_;
};
