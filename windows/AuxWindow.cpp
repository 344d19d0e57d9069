/*
 * Gives dialogs a shared life cycle and layout helpers. A close request passes canClose() first,
 * and both closeEvent() and done() then set closed_, which bars the window from being shown again
 * while it awaits deletion. Controls are placed from window coordinates, and title changes are
 * passed on to the native window and the document area.
 */
#include "windows/AuxWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QWindow>

AuxWindow::AuxWindow(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // Closing frees the window, so callers must not keep a plain pointer past that point.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(false);
}

void AuxWindow::showModal()
{
    if (closed_)
        return;
    exec(); // deletes the window on return (WA_DeleteOnClose)
}

void AuxWindow::showModeless()
{
    if (closed_)
        return;
    show();
    raise();
    activateWindow();
}

void AuxWindow::raisePushButtons()
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // The search is recursive and also finds buttons of child dialogs, which are left alone.
        if (button->window() != this)
            continue;
        QRect r = button->geometry();
        r.setHeight(OpenButtonHeight);
        button->setGeometry(r);
    }
}

// The control needs a parent that already has its place in this window. With a group box at (20,
// 20), a designed position of (127, 54) becomes (107, 34) inside the group.
void AuxWindow::placeControl(QWidget* control, const QRect& windowRect)
{
    QWidget* container = control->parentWidget();
    const QPoint origin = container == this ? QPoint() : container->mapTo(this, QPoint());
    control->setGeometry(windowRect.translated(-origin));
}

QPushButton* AuxWindow::addPushButton(const QString& name, const QString& caption, const QRect& windowRect)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    placeControl(button, windowRect);
    // Buttons in a QDialog are auto-default otherwise, and Enter would press whichever has the
    // focus.
    button->setAutoDefault(false);
    return button;
}

QTextEdit* AuxWindow::addDocumentArea(const QRect& windowRect)
{
    auto* area = new QTextEdit(this);
    area->setObjectName(QStringLiteral("TextArea1"));
    placeControl(area, windowRect);
    area->setReadOnly(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = area->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    area->setPalette(pal);
    area->setAccessibleName(windowTitle());
    // Remembered so that changeEvent() can keep the accessible name in step with the title.
    documentArea_ = area;
    return area;
}

// A 398 x 213 window on an 800 x 600 area at the origin lands at (201, 193).
void AuxWindow::centerOn(const QRect& area)
{
    QRect r(QPoint(), size());
    r.moveCenter(area.center());
    setGeometry(r);
}

void AuxWindow::centerOver(const QWidget* other)
{
    if (other) {
        centerOn(other->geometry());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        centerOn(screen->availableGeometry());
    }
}

bool AuxWindow::canClose(bool) const { return true; }

void AuxWindow::keepEmptyTitleBlank()
{
    // The window system shows the program's file name in place of an empty title; a blank
    // keeps a window without a title of its own untitled on screen.
    if (windowTitle().isEmpty() && windowHandle())
        windowHandle()->setTitle(QStringLiteral(" "));
}

void AuxWindow::showEvent(QShowEvent* event)
{
    // The native window exists by now, which it need not when a constructor sets the title.
    keepEmptyTitleBlank();
    QDialog::showEvent(event);
}

void AuxWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange) {
        keepEmptyTitleBlank();
        if (documentArea_)
            documentArea_->setAccessibleName(windowTitle());
    }
}

void AuxWindow::closeEvent(QCloseEvent* event)
{
    // Asked before the base handler, so a refusal leaves the window open and closed_ false.
    if (!canClose(event->spontaneous())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    if (event->isAccepted())
        closed_ = true;
}

void AuxWindow::keyPressEvent(QKeyEvent* event)
{
    // QDialog would close the window on Escape; here only a cancel button answers it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // A disabled or hidden cancel button is not pressed, yet the key is still used up.
        if (cancelButton_ && cancelButton_->isEnabled() && cancelButton_->isVisible())
            cancelButton_->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AuxWindow::done(int result)
{
    // Set before the base call, so that slots run by the finished signal already see the window as
    // closed.
    closed_ = true;
    QDialog::done(result);
}
