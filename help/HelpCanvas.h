#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

// A drawn control of the help window: a surface that never takes the focus and hands its
// press, enter and exit events to the window's handlers. The window's routines draw into
// the canvas's backing image at any moment (not only in paint events) through draw(); the
// paint event shows that image. onPaint, when set, draws the whole image afresh whenever
// the canvas is resized or redraw() is called.
class HelpCanvas : public QWidget {
    Q_OBJECT
public:
    explicit HelpCanvas(QWidget* parent);

    std::function<void(QPainter&)> onPaint;
    // x, y in the canvas; the result says whether the press was taken.
    std::function<bool(int, int)> onMouseDown;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

    // The backing image, sized as the canvas (transparent where nothing was drawn).
    const QImage& surface() const { return image_; }
    // Runs fn with a painter on the backing image, over what it holds, and asks for a repaint.
    void draw(const std::function<void(QPainter&)>& fn);
    // Clears the backing image and draws it with onPaint; nothing without one.
    void redraw();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage& sizedImage();

    QImage image_;
};
