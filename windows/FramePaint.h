#pragma once

#include <QObject>

class QTimer;
class QWidget;

// Paints a widget that changes faster than the screen shows at most once per frame. The
// first change after a quiet frame is painted as usual, by the next pass of the event loop;
// further changes of the same frame are held and painted together, at once, when the frame
// ends. Only the painting waits: the widget itself changes at once, so whatever reads it
// sees every change.
class FramePaint : public QObject {
    Q_OBJECT
public:
    static constexpr int FrameMs = 16;

    explicit FramePaint(QWidget* widget);

    // Call before each change of the widget.
    void changing();

    // Paints the held changes now and begins a new frame; nothing when none are held. The end
    // of each frame calls it, and so does a caller about to keep the event loop from running.
    void paintHeld();

    // True while changes wait for the end of the frame to be painted.
    bool holding() const { return holding_; }
    // Runs out at the end of each frame (tests watch it).
    QTimer* frameTimer() const { return frameTimer_; }

private:
    QWidget* widget_;
    QTimer* frameTimer_;
    bool holding_ = false;
};
