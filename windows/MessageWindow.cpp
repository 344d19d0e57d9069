/*
 * Builds a small fixed-size notice with two buttons and keeps at most one open notice reachable
 * through instance(). A new notice is centred over the main window and has its buttons raised, but
 * showing it is left to the caller. One button asks the AppShell for the release notes, the other
 * closes the notice.
 */
#include "windows/MessageWindow.h"

#include "core/AppShell.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
// A QPointer turns null when the window is deleted, so instance() never tests a dangling pointer.
QPointer<MessageWindow> g_instance;
}

MessageWindow* MessageWindow::instance()
{
    // A closed window can still exist as an object, so a non-null pointer alone does not mean the
    // notice is open.
    if (!g_instance || g_instance->isClosed()) {
        QWidget* main = AppShell::parentWindow();
        g_instance = new MessageWindow(main);
        g_instance->centerOver(main);
        g_instance->Event_Open();
    }
    return g_instance;
}

MessageWindow::MessageWindow(QWidget* parent)
    : AuxWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MessageWindow"));
    setWindowTitle(QStringLiteral("Zarno New Firmware"));
    setFixedSize(DesignedWidth, DesignedHeight);
    CreateControls();
}

void MessageWindow::CreateControls()
{
    staticText1_ = new QLabel(QStringLiteral("New firmware is available for your Zarno."), this);
    staticText1_->setObjectName(QStringLiteral("StaticText1"));
    placeControl(staticText1_, QRect(36, 35, 261, 20));
    staticText1_->setWordWrap(true);
    staticText1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette pal = staticText1_->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    staticText1_->setPalette(pal);

    pushButton1_ = addPushButton(QStringLiteral("PushButton1"), QStringLiteral("View Release Notes"), QRect(20, 86, 163, DesignedButtonHeight));

    pushButton2_ = addPushButton(QStringLiteral("PushButton2"), QStringLiteral("Close"), QRect(244, 86, 69, DesignedButtonHeight));

    connect(pushButton1_, &QPushButton::clicked, this, &MessageWindow::PushButton1_Action);
    connect(pushButton2_, &QPushButton::clicked, this, &MessageWindow::PushButton2_Action);
}

void MessageWindow::Event_Open() { raisePushButtons(); }

// Without an AppShell the click does nothing.
void MessageWindow::PushButton1_Action()
{
    // The notice stays open whether or not the notes could be shown.
    if (AppShell* shell = AppShell::get())
        shell->showReleaseNotes();
}

void MessageWindow::PushButton2_Action() { close(); }
