#include "support/MainWindowFixture.h"

#include "app/App.h"
#include "core/BusyState.h"
#include "core/EasyPrefs.h"
#include "app/Window1.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "support/DeviceLink.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace {

void resetGlobals()
{
    Globals::m_FolderPath.clear();
    Globals::m_FirmwareStatus.clear();
    Globals::m_strMcuRevision.clear();
    Globals::m_Data.clear();
    Globals::m_TabPanel = 0;
    Globals::mTIMESTAMP.clear();
    Globals::m_StatusMsg.clear();
    Globals::m_TraceMode = false;
    Globals::m_Verbose = false;
    Globals::m_ProgressWinOpen = false;
    Globals::fileToDisplay.clear();
    RevisionedFilename::m_mstrPath.clear();
}

// A quit request leaves every later event loop of the thread returning at once until the
// application's own exec() runs again; run it once, empty, to clear that.
void clearPendingQuit()
{
    QObject context; // cancels the timer should exec() end before it fires
    QTimer::singleShot(0, &context, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

void MainWindowFixture::SetUp()
{
    clearPendingQuit();
    resetGlobals();
    resetDeviceLink();
    // No device unless a test plugs one in.
    hidsim::device().setPresent(false);
    EasyPrefs::reset();
    App::clearQuitRequest();
    helpFolder = scratch.filePath("Help");
    QDir().mkpath(helpFolder);
    QFile::copy(QStringLiteral(ZARNO_SOURCE_DIR "/resources/Help/License.rtf"), helpFolder + "/License.rtf");
    Globals::appHelpFolder = helpFolder;
    delete QuivraGlobals::Quivra;
    QuivraGlobals::Quivra = new QuivraEngine;
    QFile::remove(prefsPath());
    // The test main points HOME at a scratch folder; never clear anything else.
    ASSERT_TRUE(QDir::homePath().startsWith(QDir::tempPath())) << "HOME is not a scratch folder";
    QDir(QDir::homePath()).removeRecursively();
    QDir().mkpath(QDir::homePath());
}

void MainWindowFixture::TearDown()
{
    App::setAutoQuit(false);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != Window1::existing())
            w->close();
    }
    delete Window1::existing();
    QApplication::processEvents();
    App::clearQuitRequest();
    EasyPrefs::reset();
    resetDeviceLink();
}

QString MainWindowFixture::prefsPath() const
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .absoluteFilePath(".ZarnoUtilPrefs");
}

void MainWindowFixture::writePrefs(const QByteArray& content) { writeFile(prefsPath(), content); }

int MainWindowFixture::waitForQuit(int timeoutMs)
{
    // The orderly quit ends every running event loop with its code; this loop stands in
    // for the application's.
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(-1); });
    guard.start(timeoutMs);
    if (App::quitRequested())
        return 0;
    return loop.exec();
}

int MainWindowFixture::startUp(int timeoutMs)
{
    Window1* w = Window1::instance();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!w->mStartup && !App::quitRequested())
            loop.exit(-1);
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(-2); });
    const int code = loop.exec();
    return code == -2 ? -2 : (App::quitRequested() ? code : -1);
}

Window1* MainWindowFixture::startNormally()
{
    writePrefs("First\n1\n");
    const int code = startUp();
    EXPECT_EQ(code, -1) << "start-up did not finish normally";
    return Window1::existing();
}
