/*
 * Asks a yes/no question in a resizable window and leaves the answer in the AppShell rather than
 * returning it. instance() reuses an open window or builds and centres a new one, and Event_Open()
 * then sets the answer to false. Only the Yes button sets it to true, so each other way of closing
 * leaves a "no".
 */
#include "windows/MyYesWindow.h"

#include "core/AppShell.h"
#include "windows/Icon48.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
QPointer<MyYesWindow> g_instance;

// Top of both buttons at the designed height; resizeEvent() derives their position at other
// heights from it.
constexpr int kButtonTop = 157;
} // namespace

MyYesWindow* MyYesWindow::instance()
{
    // The answer is reset only for a new window; a window that is still open is returned as it is.
    if (!g_instance || g_instance->isClosed()) {
        QWidget* main = AppShell::parentWindow();
        g_instance = new MyYesWindow(main);
        g_instance->centerOver(main);
        g_instance->Event_Open();
    }
    return g_instance;
}

MyYesWindow::MyYesWindow(QWidget* parent)
    : AuxWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("MyYesWindow"));
    setWindowTitle(QString());
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(DesignedWidth, DesignedHeight);
    CreateControls();
}

void MyYesWindow::CreateControls()
{
    groupBox1_ = new QGroupBox(this);
    groupBox1_->setObjectName(QStringLiteral("GroupBox1"));
    placeControl(groupBox1_, QRect(7, 24, 495, 121));

    auto label = [this](const QString& name, const QRect& windowRect) {
        auto* l = new QLabel(groupBox1_);
        l->setObjectName(name);
        placeControl(l, windowRect);
        l->setWordWrap(true);
        // The caller's text is shown literally, even when it looks like markup.
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(pal);
        return l;
    };
    labelText2_ = label(QStringLiteral("LabelText2"), QRect(80, 89, 410, 48));
    labelText_ = label(QStringLiteral("LabelText"), QRect(80, 39, 410, 48));
    QFont bold = labelText_->font();
    bold.setBold(true);
    // Designed text sizes are pixels, like the layout they were measured for.
    bold.setPixelSize(12);
    labelText_->setFont(bold);

    canvas1_ = new QLabel(groupBox1_);
    canvas1_->setObjectName(QStringLiteral("Canvas1"));
    canvas1_->setPixmap(icon48());
    placeControl(canvas1_, QRect(14, 39, 48, 48));
    canvas1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas1_->setFocusPolicy(Qt::NoFocus);

    yesButton_ = addPushButton(QStringLiteral("YesButton"), QStringLiteral("Yes"), QRect(318, kButtonTop, 80, DesignedButtonHeight));

    cancelButton_ = addPushButton(QStringLiteral("CancelButton"), QStringLiteral("Cancel"), QRect(410, kButtonTop, 80, DesignedButtonHeight));
    setCancelButton(cancelButton_);

    // Tab leads from Cancel to Yes, matching the initial focus on Cancel.
    QWidget::setTabOrder(cancelButton_, yesButton_);

    connect(yesButton_, &QPushButton::clicked, this, &MyYesWindow::YesButton_Action);
    connect(cancelButton_, &QPushButton::clicked, this, &MyYesWindow::CancelButton_Action);
}

void MyYesWindow::Event_Open()
{
    if (AppShell* shell = AppShell::get())
        shell->setYesResponse(false);
    // Replaces the 12 pixels set in CreateControls() by 13; working on a copy of the label's font
    // keeps it bold.
    QFont f = labelText_->font();
    f.setPixelSize(13);
    labelText_->setFont(f);
}

// Runs at each activation, so the focus returns to Cancel even when the user comes back from
// another window. Pressing Space straight away therefore does not answer Yes.
void MyYesWindow::Event_Activate() { cancelButton_->setFocus(Qt::ActiveWindowFocusReason); }

void MyYesWindow::YesButton_Action()
{
    // Stored before close(), so the answer is in place when a caller waiting on the modal window
    // goes on.
    if (AppShell* shell = AppShell::get())
        shell->setYesResponse(true);
    close();
}

void MyYesWindow::CancelButton_Action() { close(); }

bool MyYesWindow::event(QEvent* event)
{
    // The base class handles the activation first, so the focus set afterwards is the one that
    // lasts.
    const bool handled = AuxWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        Event_Activate();
    return handled;
}

void MyYesWindow::resizeEvent(QResizeEvent* event)
{
    AuxWindow::resizeEvent(event);
    // The buttons keep their distance from the bottom edge; everything else stays put.
    const int top = kButtonTop + height() - DesignedHeight;
    // At a window height of 205 top is 157 + 205 - 185 = 177; at the minimum height of 64 it is
    // 36.
    yesButton_->move(yesButton_->x(), top);
    cancelButton_->move(cancelButton_->x(), top);
}
