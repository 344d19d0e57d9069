#include "windows/ProgressWin.h"

#include "core/EventPump.h"
#include "core/AppShell.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

namespace {
QPointer<ProgressWin> g_instance;
}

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

    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setInterval(FrameMs);
    connect(frameTimer_, &QTimer::timeout, this, &ProgressWin::frameEnded);
}

void ProgressWin::Event_Open() { raisePushButtons(); }

void ProgressWin::SetActivityLog(const QString& message)
{
    // The log repaints itself on every change, and the pump below would paint it once per
    // line. The first line of a frame paints; later lines of the same frame are held back
    // and painted together when the frame ends.
    if (frameTimer_->isActive()) {
        if (!heldBack_) {
            heldBack_ = true;
            activityLog_->setUpdatesEnabled(false);
        }
    } else {
        frameTimer_->start();
    }

    // Appended at the end through a cursor: no pass over the text already in the log.
    QTextCursor cursor(activityLog_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(message + u'\n');
    QScrollBar* bar = activityLog_->verticalScrollBar();
    bar->setValue(bar->maximum());
    if (!heldBack_) {
        update();
        activityLog_->viewport()->update();
    }
    DoEvents(-1);
}

void ProgressWin::frameEnded()
{
    if (!heldBack_)
        return;
    heldBack_ = false;
    activityLog_->setUpdatesEnabled(true); // repaints the log once for the held-back lines
    update();
    frameTimer_->start();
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

void ProgressWin::CloseIt_Action() { closeByProgram(); }

void ProgressWin::closeByProgram() { close(); }

bool ProgressWin::canClose(bool spontaneous) const { return !spontaneous || closeIt_->isEnabled(); }

bool ProgressWin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == activityLog_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (ActivityLog_KeyDown(key))
            return true;
        // The log keeps the Tab key: it moves no focus and, the log being read-only, types nothing.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return true;
    } else if (watched == activityLog_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            return ActivityLog_MouseDown(mouse->globalPosition().toPoint());
    }
    return AuxWindow::eventFilter(watched, event);
}
