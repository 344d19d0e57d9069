#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

// Places controls by their designed rectangles in window coordinates and keeps, as the
// window is resized, their distances to the window edges they are locked to. A control
// locked to both left and right (or top and bottom) grows with the window; one locked to
// neither keeps its designed place on that axis.
class EdgeAnchors {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    EdgeAnchors(QWidget* window, QSize designedSize);

    // Controls are added parents first; a control's parent may be another control.
    void add(QWidget* control, const QRect& designedRect, int edges);
    // Re-places every control for the window's current size.
    void apply();
    // Moves a control to a rectangle in the window as it is now (as a splitter does); it
    // keeps its locked edges from there on.
    void moveTo(QWidget* control, const QRect& windowRect);

    // The rectangle of a control in a window of the given size.
    static QRect anchored(const QRect& designed, int edges, QSize designedSize, QSize size);

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect designed;
        int edges;
    };
    QWidget* window_;
    QSize designedSize_;
    QList<Entry> entries_;
};
