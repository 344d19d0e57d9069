#include "windows/LicenseView.h"

#include "core/Desktop.h"
#include "core/EventPump.h"
#include "core/Globals.h"
#include "core/AppShell.h"
#include "windows/BusyWheel.h"
#include "windows/RtfReader.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

namespace {
QPointer<LicenseView> g_instance;
}

LicenseView* LicenseView::instance()
{
    if (!g_instance || g_instance->isClosed()) {
        // Opened from the about box: centred over the window in front, owned by the main window
        // so that it outlives the box.
        QWidget* front = QApplication::activeWindow();
        QWidget* main = AppShell::parentWindow();
        g_instance = new LicenseView(main);
        g_instance->centerOver(front ? front : main);
        g_instance->show();
        g_instance->Event_Open();
    }
    return g_instance;
}

LicenseView::LicenseView(QWidget* parent)
    : AuxWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("LicenseView"));
    setWindowTitle(QString());
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(DesignedWidth, DesignedHeight);
    CreateControls();
}

void LicenseView::CreateControls()
{
    textArea1_ = addDocumentArea(QRect(13, 14, 739, 438));

    progressWheel1_ = new BusyWheel(textArea1_);
    progressWheel1_->setObjectName(QStringLiteral("ProgressWheel1"));
    placeControl(progressWheel1_, QRect(366, 217, 32, 32));

    pushButton1_ = addPushButton(QStringLiteral("PushButton1"), QStringLiteral("Close"), QRect(655, 464, 80, DesignedButtonHeight));
    setCancelButton(pushButton1_);
    connect(pushButton1_, &QPushButton::clicked, this, &LicenseView::PushButton1_Action);
}

void LicenseView::Event_Open()
{
    raisePushButtons();
    progressWheel1_->show();
    // The window is on screen while the events run, so it may be closed meanwhile.
    QPointer<LicenseView> self(this);
    DoEvents(-1);
    if (!self || isClosed())
        return;

    QString path;
    if (Globals::fileToDisplay.compare(QLatin1String("License.rtf"), Qt::CaseInsensitive) == 0) {
        setWindowTitle(QStringLiteral("Zarno License Agreement"));
        // An unset help folder names no file at all, rather than one in the working folder.
        if (!Globals::appHelpFolder.isEmpty())
            path = QDir(Globals::appHelpFolder).filePath(Globals::fileToDisplay);
    }
    DoEvents(-1);
    if (!self || isClosed())
        return;

    if (path.isEmpty() || !loadRtfFile(path, textArea1_->document())) {
        Desktop::get().messageBox(QStringLiteral("ERROR: File not found! (") + Globals::fileToDisplay + u')');
        close();
        return;
    }
    // The reader fills the document behind the view's caret, which ends up at the end.
    textArea1_->moveCursor(QTextCursor::Start);
    progressWheel1_->hide();
    textArea1_->update();
}

void LicenseView::PushButton1_Action() { close(); }

void LicenseView::resizeEvent(QResizeEvent* event)
{
    AuxWindow::resizeEvent(event);
    // The text follows every edge; the Close button keeps its designed place.
    textArea1_->setGeometry(13, 14, qMax(0, 739 + width() - DesignedWidth), qMax(0, 438 + height() - DesignedHeight));
}
