/*
 * Shows one fixed-size about box at a time and builds a new one once the last has closed.
 * instance() is the way in: it constructs the box, which lays out its controls, then centres it,
 * shows it and runs the open handler. The box goes away through its Close button or through a
 * mouse click that no button takes.
 */
#include "windows/AboutWindow.h"

#include "core/Globals.h"
#include "core/AppShell.h"
#include "windows/Icon48.h"
#include "windows/LicenseView.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {
// Becomes null by itself when the window is deleted on closing, so it never dangles.
QPointer<AboutWindow> g_instance;
}

AboutWindow* AboutWindow::instance()
{
    // A closed box can still await deletion with the pointer set, hence the second test.
    if (!g_instance || g_instance->isClosed()) {
        // Read before show(), which can make the new box the active window. The box is only
        // centred over this window; its parent is the main one.
        QWidget* front = QApplication::activeWindow();
        QWidget* main = AppShell::parentWindow();
        g_instance = new AboutWindow(main);
        g_instance->centerOver(front ? front : main);
        g_instance->show();
        g_instance->Event_Open();
    }
    return g_instance;
}

AboutWindow::AboutWindow(QWidget* parent)
    : AuxWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(DesignedWidth, DesignedHeight);
    CreateControls();
}

// The label becomes a child of groupBox1_, so the group must exist and have its place before the
// first call. A textSize of 0 keeps the inherited font.
QLabel* AboutWindow::addLine(const QString& name, const QRect& windowRect, const QString& text, int textSize)
{
    auto* label = new QLabel(text, groupBox1_);
    label->setObjectName(name);
    placeControl(label, windowRect);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    if (textSize > 0) {
        // Designed text sizes are pixels, like the layout they were measured for.
        QFont f = label->font();
        f.setPixelSize(textSize);
        label->setFont(f);
    }
    return label;
}

void AboutWindow::CreateControls()
{
    groupBox1_ = new QGroupBox(this);
    groupBox1_->setObjectName(QStringLiteral("GroupBox1"));
    placeControl(groupBox1_, QRect(20, 20, 358, 141));

    staticText2_ = addLine(QStringLiteral("StaticText2"), QRect(127, 54, 144, 20), QString(), 12);
    staticText3_ = addLine(QStringLiteral("StaticText3"), QRect(92, 94, 214, 20), QStringLiteral("All rights reserved."), 12);
    staticText4_ = addLine(QStringLiteral("StaticText4"), QRect(68, 74, 262, 20), QStringLiteral("© 2026 Brontel"), 12);

    canvas1_ = new QLabel(groupBox1_);
    canvas1_->setObjectName(QStringLiteral("Canvas1"));
    canvas1_->setPixmap(icon48());
    placeControl(canvas1_, QRect(37, 34, 51, 51));
    canvas1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas1_->setFocusPolicy(Qt::NoFocus);

    staticText1_ = addLine(QStringLiteral("StaticText1"), QRect(127, 34, 144, 20), QStringLiteral("Brontel Zarno Utility"), 0);
    staticText5_ = addLine(QStringLiteral("StaticText5"), QRect(102, 114, 194, 20), QString(), 12);
    staticText6_ = addLine(QStringLiteral("StaticText6"), QRect(40, 133, 319, 20),
                           QStringLiteral("Developed by the Zarno Utility team"), 12);

    pushButton1_ = addPushButton(QStringLiteral("PushButton1"), QStringLiteral("View License Agreement"), QRect(20, 176, 182, DesignedButtonHeight));

    pushButton2_ = addPushButton(QStringLiteral("PushButton2"), QStringLiteral("Close"), QRect(292, 176, 86, DesignedButtonHeight));
    // Enter presses Close, since addPushButton() leaves every button without default behaviour.
    pushButton2_->setDefault(true);

    StaticText2_Open();
    StaticText5_Open();
    connect(pushButton1_, &QPushButton::clicked, this, &AboutWindow::PushButton1_Action);
    connect(pushButton2_, &QPushButton::clicked, this, &AboutWindow::PushButton2_Action);
}

void AboutWindow::StaticText2_Open() { staticText2_->setText(QStringLiteral("Revision ") + Globals::ShortVersion()); }

void AboutWindow::StaticText5_Open() { staticText5_->setText(QStringLiteral("Linux port by Brontel")); }

void AboutWindow::PushButton1_Action()
{
    // Must be set before instance(), because a new view reads it in its open handler while
    // instance() is still running.
    Globals::fileToDisplay = QStringLiteral("License.rtf");
    // The view runs events while it opens and may be closed and deleted by then, so it is held by
    // a guarded pointer.
    QPointer<LicenseView> view = LicenseView::instance();
    // A document window that could not load its text has already said so and closed itself.
    if (!view || view->isClosed())
        return;
    // Replaces the title that the view's open handler has set, so it has to come after instance().
    view->setWindowTitle(QStringLiteral("Zarno Utility License Agreement"));
    view->showModeless();
}

void AboutWindow::PushButton2_Action() { close(); }

// The buttons grow from 20 to 25 pixels with their top at 176, so they end at 201, inside the
// height of 213.
void AboutWindow::Event_Open() { raisePushButtons(); }

void AboutWindow::mousePressEvent(QMouseEvent* event)
{
    // Taking every press makes the matching release come here.
    event->accept();
}

void AboutWindow::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Any mouse button closes the box. The push buttons handle their own clicks, so those do not
    // arrive here.
    close();
}
