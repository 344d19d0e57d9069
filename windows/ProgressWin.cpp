#include "windows/ProgressWin.h"

#include "core/EventPump.h"
#include "windows/LogKeys.h"
#include "core/AppShell.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QPointer<ProgressWin> g_instance;

// Gives the heap's free pages back to the system. A load frees the image and many small
// buffers at its end; the allocator would otherwise keep them in the process.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

ProgressWin* ProgressWin::instance()
{
    if (!g_instance || g_instance->isClosed()) {
        QWidget* main = AppShell::parentWindow();
        g_instance = new ProgressWin(main);
        g_instance->centerOver(main);
        g_instance->show();
        g_instance->Event_Open();
    }
    return g_instance;
}

ProgressWin* ProgressWin::openWindow() { return g_instance && !g_instance->isClosed() ? g_instance.data() : nullptr; }

ProgressWin::ProgressWin(QWidget* parent)
    : AuxWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ProgressWin"));
    setWindowTitle(QStringLiteral("Loading Zarno Firmware"));
    setFixedSize(DesignedWidth, DesignedHeight);
    CreateControls();
}

void ProgressWin::CreateControls()
{
    groupBox1_ = new QGroupBox(this);
    groupBox1_->setObjectName(QStringLiteral("GroupBox1"));
    placeControl(groupBox1_, QRect(12, 19, 476, 242));

    activityLog_ = new QPlainTextEdit(groupBox1_);
    activityLog_->setObjectName(QStringLiteral("ActivityLog"));
    activityLog_->setAccessibleName(QStringLiteral("Activity Log"));
    placeControl(activityLog_, QRect(20, 28, 460, 225));
    activityLog_->setReadOnly(true);
    activityLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    activityLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    activityLog_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    activityLog_->setFrameShape(QFrame::StyledPanel);
    activityLog_->setTabChangesFocus(false);
    activityLog_->setContextMenuPolicy(Qt::PreventContextMenu);
    activityLog_->setUndoRedoEnabled(false);
    QPalette pal = activityLog_->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    // The selection stays shown when the log loses the focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    activityLog_->setPalette(pal);
    activityLog_->installEventFilter(this);
    activityLog_->viewport()->installEventFilter(this);
    connect(activityLog_, &QPlainTextEdit::textChanged, this, &ProgressWin::ActivityLog_TextChange);

    progressBar1_ = new QProgressBar(this);
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    placeControl(progressBar1_, QRect(12, 280, 360, 20));
    progressBar1_->setRange(0, 100);
    progressBar1_->setValue(0);
    progressBar1_->setTextVisible(false);

    closeIt_ = addPushButton(QStringLiteral("CloseIt"), QStringLiteral("Close"), QRect(408, 277, 80, DesignedButtonHeight));
    closeIt_->setDefault(false);
    closeIt_->setEnabled(false);
    connect(closeIt_, &QPushButton::clicked, this, &ProgressWin::CloseIt_Action);
    closeIt_->installEventFilter(this);

    frameTimer_ = new QTimer(this);
    frameTimer_->setObjectName(QStringLiteral("FrameTimer")); // tests watch it
    frameTimer_->setSingleShot(true);
    frameTimer_->setInterval(FrameMs);
    connect(frameTimer_, &QTimer::timeout, this, &ProgressWin::frameEnded);
}

void ProgressWin::Event_Open() { raisePushButtons(); }

QPlainTextEdit* ProgressWin::ActivityLog() const
{
    flushHeldLines();
    return activityLog_;
}

void ProgressWin::SetActivityLog(const QString& message)
{
    heldLines_ += message;
    heldLines_ += u'\n';
    // Each line inserted and painted on its own costs more than the rest of the load; a
    // frame's lines are inserted in one edit, which also lays out only the lines in view.
    // Once Close is enabled no load runs, and a line goes in at once.
    if (!frameTimer_->isActive() || closeIt_->isEnabled()) {
        flushHeldLines();
        frameTimer_->start();
    }
    DoEvents(-1);
}

void ProgressWin::flushHeldLines() const
{
    if (heldLines_.isEmpty())
        return;
    QTextCursor cursor(activityLog_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(heldLines_);
    heldLines_.resize(0); // keeps its capacity for the next frame
    QScrollBar* bar = activityLog_->verticalScrollBar();
    bar->setValue(bar->maximum());
    activityLog_->viewport()->update();
    unpainted_ = true;
}

void ProgressWin::frameEnded()
{
    // A frame without held-back lines ends the run of frames: the next line goes in at once.
    if (heldLines_.isEmpty())
        return;
    flushHeldLines();
    frameTimer_->start();
}

void ProgressWin::paintHeldLines()
{
    frameEnded();
    // Lines that went in earlier may still wait for their paint too: a frame that ended
    // during the last pump only scheduled it.
    if (!unpainted_)
        return;
    // Paints every pending change of the window (the bar too) and hands it to the screen.
    activityLog_->repaint();
}

void ProgressWin::ActivityLog_TextChange()
{
    QTextCursor cursor = activityLog_->textCursor();
    cursor.movePosition(QTextCursor::End);
    activityLog_->setTextCursor(cursor);
}

void ProgressWin::removeSelection(bool copyFirst)
{
    QTextCursor cursor = activityLog_->textCursor();
    if (!cursor.hasSelection())
        return;
    if (copyFirst)
        activityLog_->copy();
    // The log is read-only for the user; a cursor still edits it.
    cursor.removeSelectedText();
}

bool ProgressWin::ActivityLog_KeyDown(QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    flushHeldLines();
    switch (event->key()) {
    case Qt::Key_A:
        activityLog_->selectAll();
        break;
    case Qt::Key_C:
        if (activityLog_->textCursor().hasSelection())
            activityLog_->copy();
        break;
    case Qt::Key_X:
        removeSelection(true);
        break;
    default:
        break;
    }
    return true;
}

bool ProgressWin::ActivityLog_MouseDown(const QPoint& globalPos)
{
    flushHeldLines();
    const bool hasSelection = activityLog_->textCursor().hasSelection();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ActivityLogMenu"));
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* cut = menu.addAction(QStringLiteral("Cut"));
    QAction* del = menu.addAction(QStringLiteral("Delete"));
    for (QAction* a : {copy, cut, del})
        a->setEnabled(hasSelection);

    QPointer<ProgressWin> self(this);
    QAction* chosen = menu.exec(globalPos);
    if (!self)
        return true;
    if (chosen == copy)
        activityLog_->copy();
    else if (chosen == cut)
        removeSelection(true);
    else if (chosen == del)
        removeSelection(false);
    return true;
}

void ProgressWin::showForLoad()
{
    showModeless();
    // Painting does nothing until the window system has shown the window.
    DoEventsUntil([this] { return testAttribute(Qt::WA_Mapped) && windowHandle() && windowHandle()->isExposed(); },
                  ExposeWaitMs);
}

void ProgressWin::CloseIt_Action() { closeByProgram(); }

void ProgressWin::closeByProgram() { close(); }

void ProgressWin::loadEnded()
{
    // The log shows all of the load.
    flushHeldLines();
    returnFreedMemory();
}

void ProgressWin::closeEvent(QCloseEvent* event)
{
    flushHeldLines();
    AuxWindow::closeEvent(event);
    // Closed by the loader (normal mode) or by the user after a trace-mode load: no load runs.
    if (event->isAccepted())
        returnFreedMemory();
}

bool ProgressWin::canClose(bool spontaneous) const { return !spontaneous || closeIt_->isEnabled(); }

bool ProgressWin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == activityLog_ && event->type() == QEvent::KeyPress) {
        // Keys select and copy, so the log they act on holds every line.
        flushHeldLines();
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab keys first: the log's Control keys are all swallowed, Ctrl+Tab among them.
        if (LogKeys::HandleTabKey(activityLog_, key))
            return true;
        if (ActivityLog_KeyDown(key))
            return true;
    } else if (watched == activityLog_->viewport() && event->type() == QEvent::MouseButtonPress) {
        // Also a selection by mouse starts in a log that holds every line.
        flushHeldLines();
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            return ActivityLog_MouseDown(mouse->globalPosition().toPoint());
    } else if (watched == activityLog_->viewport() && event->type() == QEvent::Paint) {
        // Only a paint of the whole log shows every line that went in.
        const QRegion rest = QRegion(activityLog_->viewport()->rect()) - static_cast<QPaintEvent*>(event)->region();
        if (rest.isEmpty())
            unpainted_ = false;
    } else if (watched == closeIt_ && event->type() == QEvent::EnabledChange && closeIt_->isEnabled()) {
        // Close is enabled when the load has ended.
        loadEnded();
    }
    return AuxWindow::eventFilter(watched, event);
}
