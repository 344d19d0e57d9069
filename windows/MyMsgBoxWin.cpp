/*
 * Builds a resizable message box with an icon, a text label and an OK button, and keeps one open
 * box reachable through instance(). The box is shown before its text is set, so callers fill the
 * label of a window that is already visible. A call while the box is open returns that same box,
 * and a new text then replaces the old one.
 */
#include "windows/MyMsgBoxWin.h"

#include "windows/Icon48.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
// Becomes null by itself when the box is deleted.
QPointer<MyMsgBoxWin> g_instance;
}

MyMsgBoxWin* MyMsgBoxWin::instance()
{
    if (!g_instance || g_instance->isClosed()) {
        g_instance = new MyMsgBoxWin;
        g_instance->show();
        g_instance->Event_Open();
    }
    return g_instance;
}

// Attached to no other window, at the toolkit's default place.
MyMsgBoxWin::MyMsgBoxWin()
    : AuxWindow(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                             | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("MyMsgBoxWin"));
    setWindowTitle(QString());
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(DesignedWidth, DesignedHeight);
    CreateControls();
}

void MyMsgBoxWin::CreateControls()
{
    canvas1_ = new QLabel(this);
    canvas1_->setObjectName(QStringLiteral("Canvas1"));
    canvas1_->setPixmap(icon48());
    placeControl(canvas1_, QRect(20, 41, 48, 48));
    canvas1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas1_->setFocusPolicy(Qt::NoFocus);

    myMsgBoxText_ = new QLabel(this);
    myMsgBoxText_->setObjectName(QStringLiteral("MyMsgBoxText"));
    placeControl(myMsgBoxText_, QRect(88, 41, 266, 76));
    myMsgBoxText_->setWordWrap(true);
    // Without this the label would guess the format, and a message holding markup such as "<b>"
    // could lose those characters.
    myMsgBoxText_->setTextFormat(Qt::PlainText);
    myMsgBoxText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Starts from the label's own font, so only the weight changes.
    QFont bold = myMsgBoxText_->font();
    bold.setBold(true);
    myMsgBoxText_->setFont(bold);
    QPalette pal = myMsgBoxText_->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    myMsgBoxText_->setPalette(pal);

    pushButton1_ = addPushButton(QStringLiteral("PushButton1"), QStringLiteral("OK"), QRect(274, 105, 80, DesignedButtonHeight));
    setCancelButton(pushButton1_);
    connect(pushButton1_, &QPushButton::clicked, this, &MyMsgBoxWin::PushButton1_Action);
}

void MyMsgBoxWin::PushButton1_Action() { close(); }

void MyMsgBoxWin::Event_Open() { raisePushButtons(); }
