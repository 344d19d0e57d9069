/*
 * Drives the main window through its menu actions, its copy button and its FTP timer action, then
 * checks what the user would find: window state and position, files on disk, log text and recorded
 * desktop calls. Each test starts the window first, because Globals::m_FolderPath is used only
 * after that. The two download tests put a local server behind the window, store an older image
 * and call Checklocalfiles so that the window knows it before the transfer starts. Both transfers
 * finish inside the call that starts them, so the results are checked straight away.
 */
#include "app/CurlDownload.h"
#include "app/FTP.h"
#include "app/MenuBar1.h"
#include "app/Window1.h"
#include "support/FtpTestServer.h"
#include "support/MainWindowFixture.h"
#include "support/QtPrinters.h"
#include "windows/AboutWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

using MenuCommandsTest = MainWindowFixture;

// menuBar() returns a plain QMenuBar; the lookup by name belongs to MenuBar1, hence the cast.
QAction* item(Window1* w, const char* name) { return qobject_cast<MenuBar1*>(w->menuBar())->item(name); }

} // namespace

TEST_F(MenuCommandsTest, WindowCommandsMinimiseAndMaximise)
{
    Window1* w = startNormally();
    item(w, "WindowZoom")->trigger();
    // Window states are flags that can be combined, so the bit is tested rather than the whole
    // value compared.
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    item(w, "WindowZoom")->trigger();
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized) << "Zoom is no toggle";
    // Leaves the maximised state first, so that the minimise command starts from a normal window.
    w->showNormal();
    item(w, "WindowMinimize")->trigger();
    EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);
    w->showNormal();
}

TEST_F(MenuCommandsTest, SetToDefaultPositionPlacesTheWindowByItsContentSize)
{
    Window1* w = startNormally();
    QScreen* screen = QGuiApplication::primaryScreen();
    const int availableWidth = screen->availableGeometry().width();
    const int screenTop = screen->geometry().top();

    // At the designed size the content is 600 wide and, with the menu bar above it inside
    // the 590-pixel minimum, 570 to 572 high: a third of it is 190.
    const QSize designed = w->centralWidget()->size();
    // The fixed 190 below holds only for these heights: 570 / 3 is 190 and 572 / 3 is 190.67, cut
    // to 190. With another content height the test stops here instead of failing later on the
    // position.
    ASSERT_EQ(designed.width(), 600);
    ASSERT_GE(designed.height(), 570);
    ASSERT_LE(designed.height(), 572);
    ASSERT_GT(w->height(), designed.height()) << "the window's frame holds the menu bar too";

    // The cases share one window and a resize lasts, so the designed size has to come first. A
    // default QSize is invalid and skips the resize; -1 means that no fixed top is known and only
    // the formula is checked.
    struct Case {
        const char* name;
        QSize windowSize; // empty: as designed
        int expectedTopBelowScreenTop;
    } const cases[] = {
        {"designed size", {}, 190},
        {"taller window", {640, 700}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.windowSize.isValid())
            w->resize(c.windowSize);
        const QSize before = w->size();
        const QSize content = w->centralWidget()->size();
        // Moves the window away from its target, so that a command that does nothing can't pass,
        // also after the first case has already placed it.
        w->move(5, 7);
        item(w, "WindowSettodefaultposition")->trigger();
        // The width is centred in the available area, but the top is a third of the content's
        // height below the top of the whole screen. With 1920 available pixels and 600 of content,
        // the left edge is (1920 - 600) / 2 = 660.
        const QPoint expected(int(std::trunc((availableWidth - content.width()) / 2.0)),
                              int(std::trunc(screenTop + content.height() / 3.0)));
        // geometry() leaves out the window manager's frame, so it is the client area that has to
        // land on the point.
        EXPECT_EQ(w->geometry().topLeft(), expected);
        if (c.expectedTopBelowScreenTop >= 0) {
            EXPECT_EQ(w->geometry().top() - screenTop, c.expectedTopBelowScreenTop);
        }
        EXPECT_EQ(w->size(), before) << "the size is unchanged";
    }
}

TEST_F(MenuCommandsTest, AboutShowsOneBoxAndBringsItBack)
{
    Window1* w = startNormally();
    item(w, "HelpAboutZarnoUtil")->trigger();
    AboutWindow* box = AboutWindow::instance();
    EXPECT_TRUE(box->isVisible());
    item(w, "HelpAboutZarnoUtil")->trigger();
    EXPECT_EQ(AboutWindow::instance(), box);
    // instance() alone can't show a second box left on the screen, so the visible top-level
    // windows are counted as well.
    int visibleBoxes = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        visibleBoxes += qobject_cast<AboutWindow*>(top) && top->isVisible();
    EXPECT_EQ(visibleBoxes, 1);
}

TEST_F(MenuCommandsTest, ReleaseNotesOpenThroughTheDesktopOrReportTheMissingFile)
{
    Window1* w = startNormally();
    item(w, "HelpReleaseNotes")->trigger();
    // The notes have not been written yet, so the command reports the missing file and starts
    // nothing.
    EXPECT_EQ(desktop.messages, QStringList{"ERROR: File not found! (zarnofwnotes.rtf)"});
    EXPECT_TRUE(desktop.started.isEmpty());

    const QString notes = Globals::m_FolderPath + "zarnofwnotes.rtf";
    writeFile(notes, "{\\rtf1 notes}");
    // Called directly this time, because trigger() does not hand back the action's result.
    EXPECT_TRUE(w->HelpReleaseNotes_Action());
    ASSERT_EQ(desktop.started.size(), 1);
    EXPECT_EQ(desktop.started[0], (QStringList{"xdg-open", QFileInfo(notes).absoluteFilePath()}));
    // Still the one message from the first attempt: opening the file adds none.
    EXPECT_EQ(desktop.messages.size(), 1);
}

TEST_F(MenuCommandsTest, CopyButtonFetchesANewerImageIntoTheFolder)
{
    FtpTestServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const QByteArray image = ":00000001FF\n";
    server.addFile("Zarno/firmware/zarno0105.hex", image);
    server.addFile("Zarno/firmware/zarnofwnotes.rtf", "{\\rtf1 notes}");

    Window1* w = startNormally();
    // The folder holds revision 104 and the server offers 105, so there is something newer to
    // fetch. The label shows the four digits of the name as "01.04".
    writeFile(Globals::m_FolderPath + "zarno0104.hex", ":00000001FF\n");
    w->Checklocalfiles();
    ASSERT_EQ(w->MCUavailableText()->text(), "01.04");
    w->download().setServerAddress(server.url());

    // While the download runs, nothing else may start: the locked controls are disabled.
    bool lockedMeanwhile = false;
    // The click below does not return until the download is over, so only a timer fired by the
    // event loop during the transfer can look at the controls. One look with all three disabled
    // while the copy button is disabled is enough, and later looks can't undo it.
    auto* probe = new QTimer(w);
    QObject::connect(probe, &QTimer::timeout, w, [&] {
        if (!w->CopyNewFilesButton()->isEnabled())
            lockedMeanwhile = lockedMeanwhile || (!w->DefaultButton()->isEnabled() && !w->FolderPath()->isEnabled()
                                                  && !w->CheckRevisionsNowButton()->isEnabled());
    });
    probe->start(1);
    QTest::mouseClick(w->CopyNewFilesButton(), Qt::LeftButton);
    // The timer belongs to the window, but its handler refers to a local variable, so it must not
    // run on after this function.
    probe->stop();

    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_EQ(readFile(Globals::m_FolderPath + "zarno0105.hex"), image);
    EXPECT_EQ(readFile(Globals::m_FolderPath + "zarnofwnotes.rtf"), QByteArray("{\\rtf1 notes}"));
    // The display and the remembered file name move on to the new image without another call to
    // Checklocalfiles.
    EXPECT_EQ(w->MCUavailableText()->text(), "01.05");
    EXPECT_EQ(RevisionedFilename::m_mstrPath, "zarno0105.hex");
    EXPECT_TRUE(w->CopyNewFilesButton()->isEnabled());
    EXPECT_TRUE(w->DefaultButton()->isEnabled());
    const QString log = w->StatusField()->toPlainText();
    // The two are the image and the release notes. The old 0104 image stays, which makes three
    // files in the folder at the end.
    EXPECT_TRUE(log.contains("Copied 2 file from Brontel.")) << log.toStdString();
    // The download ends with a device check (no device here).
    EXPECT_TRUE(log.trimmed().endsWith("Unable to open Zarno device. See Zarno Utility Help, Getting Started."))
        << log.toStdString();
    // Nothing but the two files arrived: no temporary names are left.
    EXPECT_EQ(QDir(Globals::m_FolderPath).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(MenuCommandsTest, FtpTimerStaysOffAndItsActionRunsTheFtpDownloadPath)
{
    FtpTestServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    server.addFile("Zarno/firmware/zarno0105.hex", ":00000001FF\n");
    server.addFile("Zarno/firmware/zarnofwnotes.rtf", "{\\rtf1 notes}");

    Window1* w = startNormally();
    EXPECT_FALSE(w->FTPTimer()->isActive()) << "nothing starts the FTP path";
    EXPECT_TRUE(w->FTPTimer()->isSingleShot());
    EXPECT_EQ(w->FTPTimer()->interval(), 250);
    writeFile(Globals::m_FolderPath + "zarno0104.hex", ":00000001FF\n");
    w->Checklocalfiles();
    w->ftp().setServerAddress("127.0.0.1", server.port());

    // Since the timer is not running, its action is called by hand.
    w->FTPTimer_Action();
    EXPECT_EQ(readFile(Globals::m_FolderPath + "zarnofwnotes.rtf"), "{\\rtf1 notes}");
    // The server does offer the newer image, so its absence here comes from the path taken and not
    // from a missing file.
    EXPECT_FALSE(QFile::exists(Globals::m_FolderPath + "zarno0105.hex")) << "the path fetches no image";
    EXPECT_TRUE(w->StatusField()->toPlainText().contains("Copied 1 file from Brontel to \"" + Globals::m_FolderPath + "\""));
    EXPECT_TRUE(w->CopyNewFilesButton()->isEnabled());
    EXPECT_TRUE(desktop.messages.isEmpty());
    // The action does not start the timer again.
    EXPECT_FALSE(w->FTPTimer()->isActive());
}
