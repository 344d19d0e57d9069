#include "windows/LicenseAgreement.h"

#include "core/Desktop.h"
#include "core/EventPump.h"
#include "core/Globals.h"
#include "core/AppShell.h"
#include "windows/BusyWheel.h"
#include "windows/RtfReader.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

namespace {
QPointer<LicenseAgreement> g_instance;
}

LicenseAgreement* LicenseAgreement::instance()
{
    if (!g_instance || g_instance->isClosed()) {
        g_instance = new LicenseAgreement;
        g_instance->Event_Open();
    }
    return g_instance;
}

LicenseAgreement::LicenseAgreement()
    : AuxWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                             | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("LicenseAgreement"));
    // Shown while the main window is hidden: its closing must not count as the program's last
    // window closing. The caller reads the answer and decides whether the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Software License Agreement"));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(DesignedWidth, DesignedHeight);
    CreateControls();
    // Shown before the main window on the first start: centred on the main screen.
    centerOver(nullptr);
}

void LicenseAgreement::CreateControls()
{
    staticText1_ = new QLabel(
        QStringLiteral("Please read the following License Agreement.  Scroll down to see the rest of the agreement."), this);
    staticText1_->setObjectName(QStringLiteral("StaticText1"));
    placeControl(staticText1_, QRect(42, 7, 680, 20));

    staticText2_ = new QLabel(QStringLiteral("Do you accept all the terms of the preceding License Agreement?  If you "
                                             "choose No, the program will close.  To use this software, you must accept "
                                             "this agreement."),
                              this);
    staticText2_->setObjectName(QStringLiteral("StaticText2"));
    staticText2_->setWordWrap(true);
    staticText2_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeControl(staticText2_, QRect(42, 432, 680, 40));

    textArea1_ = addDocumentArea(QRect(15, 35, 735, 385));

    progressWheel1_ = new BusyWheel(textArea1_);
    progressWheel1_->setObjectName(QStringLiteral("ProgressWheel1"));
    placeControl(progressWheel1_, QRect(366, 211, 32, 32));

    pushButton1_ = addPushButton(QStringLiteral("PushButton1"), QStringLiteral("Yes"), QRect(558, 466, 80, DesignedButtonHeight));

    pushButton2_ = addPushButton(QStringLiteral("PushButton2"), QStringLiteral("No"), QRect(650, 466, 80, DesignedButtonHeight));

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(250);
    timer1_->setSingleShot(true);

    connect(pushButton1_, &QPushButton::clicked, this, &LicenseAgreement::PushButton1_Action);
    connect(pushButton2_, &QPushButton::clicked, this, &LicenseAgreement::PushButton2_Action);
    connect(timer1_, &QTimer::timeout, this, &LicenseAgreement::Timer1_Action);
}

void LicenseAgreement::Event_Open()
{
    progressWheel1_->show();
    DoEvents(-1);
    raisePushButtons();

    // An unset help folder names no file at all, rather than one in the working folder.
    if (Globals::appHelpFolder.isEmpty()
        || !loadRtfFile(QDir(Globals::appHelpFolder).filePath(QStringLiteral("License.rtf")), textArea1_->document())) {
        kill = true;
    } else {
        // The reader fills the document behind the view's caret, which ends up at the end.
        textArea1_->moveCursor(QTextCursor::Start);
        progressWheel1_->hide();
        textArea1_->update();
    }

    if (kill) {
        progressWheel1_->hide();
        timer1_->start();
    }
}

void LicenseAgreement::PushButton1_Action()
{
    if (AppShell* shell = AppShell::get())
        shell->setAgreed(true);
    timer1_->start();
}

void LicenseAgreement::PushButton2_Action() { timer1_->start(); }

void LicenseAgreement::Timer1_Action()
{
    if (kill) {
        Desktop::get().messageBox(QStringLiteral("ERROR: File not found! (License.rtf)\n"
                                                 "The HELP folder must be in the same\n"
                                                 "location as the Zarno Utility app."));
        AppShell::quit(0); // closes this window with every other one
        return;
    }
    close();
}

void LicenseAgreement::closeEvent(QCloseEvent* event)
{
    AuxWindow::closeEvent(event);
    // Closed while its text failed to load, the window reports nothing and the agreement
    // counts as declined, whatever was pressed before.
    if (kill && event->isAccepted()) {
        timer1_->stop();
        if (AppShell* shell = AppShell::get())
            shell->setAgreed(false);
    }
}

void LicenseAgreement::resizeEvent(QResizeEvent* event)
{
    AuxWindow::resizeEvent(event);
    const int dw = width() - DesignedWidth;
    const int dh = height() - DesignedHeight;
    // The text follows every edge, the question follows the bottom; Yes and No stay put.
    textArea1_->setGeometry(15, 35, qMax(0, 735 + dw), qMax(0, 385 + dh));
    staticText2_->move(42, 432 + dh);
}
