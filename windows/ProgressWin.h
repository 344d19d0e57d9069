#pragma once

#include "windows/AuxWindow.h"

class QGroupBox;
class QKeyEvent;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The window a firmware load shows while it runs: the load's own log, a progress bar and a
// Close button that the loader enables only when the window may stay open afterwards.
class ProgressWin : public AuxWindow {
    Q_OBJECT
public:
    // The open progress window, or a new one (shown, empty log, bar at 0 of 100, Close disabled).
    static ProgressWin* instance();
    // The open progress window, or null; never opens one.
    static ProgressWin* openWindow();

    static constexpr int DesignedWidth = 500;
    static constexpr int DesignedHeight = 317;
    // The log is repainted at most once per this many milliseconds (one screen frame).
    static constexpr int FrameMs = 16;

    QGroupBox* GroupBox1() const { return groupBox1_; }
    // The log with every line written so far: lines held back for the current frame go in first.
    QPlainTextEdit* ActivityLog() const;
    QProgressBar* ProgressBar1() const { return progressBar1_; }
    QPushButton* CloseIt() const { return closeIt_; }

    // Appends one line (the message and a line end) to the log, keeps the end in view and
    // pumps the event loop once. Costs the same however long the log is. During a load (Close
    // disabled) the first line of a frame goes into the log at once and later lines of the
    // same frame are held back and go in together when the frame ends; every read of the log
    // (the accessor, the keys, the mouse, the menu, closing) takes them in first.
    void SetActivityLog(const QString& message);

    // Puts the held-back lines into the log and paints it now, beginning a new frame when
    // lines were held; nothing when the screen already shows every line. For a caller about
    // to keep the event loop from running.
    void paintHeldLines();

    // Shows the window for a load, in front, and returns once it is on the screen (or after
    // ExposeWaitMs). The load then keeps the event loop from running for seconds at a time
    // (the erase): a window still waiting for its first paint would stay blank through it.
    void showForLoad();
    static constexpr int ExposeWaitMs = 2000;

    // Closes the window from the loader, also while Close is disabled.
    void closeByProgram();

    // Handlers; the Boolean ones return true when they consumed the event.
    bool ActivityLog_KeyDown(QKeyEvent* event);
    bool ActivityLog_MouseDown(const QPoint& globalPos);
    void ActivityLog_TextChange();
    void CloseIt_Action();
    void Event_Open();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The window manager's close is refused while Close is disabled, i.e. while a load runs.
    bool canClose(bool spontaneous) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ProgressWin(QWidget* parent);
    void CreateControls();
    void removeSelection(bool copyFirst);
    void frameEnded();
    // A load has ended (Close enabled): every line goes in, and freed memory goes back.
    void loadEnded();
    // Puts the held-back lines into the log, keeps its end in view and schedules its repaint.
    void flushHeldLines() const;

    QGroupBox* groupBox1_ = nullptr;
    QPlainTextEdit* activityLog_ = nullptr;
    QProgressBar* progressBar1_ = nullptr;
    QPushButton* closeIt_ = nullptr;
    QTimer* frameTimer_ = nullptr;
    mutable QString heldLines_; // lines of this frame not yet in the log, each with its line end
    mutable bool unpainted_ = false; // lines went into the log that no paint of it has shown yet
};
