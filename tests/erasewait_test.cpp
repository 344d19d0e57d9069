// What the screen shows while a device command waits for its reply: no event runs during the
// wait, so whatever both logs held back for the end of a frame must be on the screen before
// it begins. The pixels are read back from the platform (what the windows handed to it), not
// painted afresh as QWidget::grab would.

#include "app/Window1.h"
#include "core/Globals.h"
#include "support/DeviceLink.h"
#include "support/MainWindowFixture.h"
#include "support/QtPrinters.h"
#include "windows/FramePaint.h"
#include "windows/ProgressWin.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

struct Row {
    const char* name;
    int earlierLines;  // lines the progress log holds before the load's (more than it shows: it scrolls)
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class EraseWaitTest : public MainWindowFixture, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // A blinking caret would change the main log's pixels between two grabs.
        flashTime_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
    }
    void TearDown() override
    {
        hidsim::device().setWhileErasing(nullptr);
        if (ProgressWin* p = ProgressWin::openWindow())
            p->closeByProgram();
        QApplication::setCursorFlashTime(flashTime_);
        MainWindowFixture::TearDown();
    }

    // Waits until neither log has a frame running, so nothing is held, then lets the paints
    // they asked for run.
    static void waitForQuietLogs(Window1* main, ProgressWin* progress)
    {
        const QTimer* mainFrame = main->StatusField()->findChild<FramePaint*>()->frameTimer();
        const QTimer* progressFrame = progress->findChild<QTimer*>(QStringLiteral("FrameTimer"));
        ASSERT_TRUE(progressFrame);
        ASSERT_TRUE(waitUntil([&] { return !mainFrame->isActive() && !progressFrame->isActive(); }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    int flashTime_ = 0;
};

// The window's pixels as the platform holds them.
QImage onScreen(QWidget* window) { return window->screen()->grabWindow(window->winId()).toImage(); }

TEST_P(EraseWaitTest, BothLogsShowTheEraseLineThroughoutTheWait)
{
    hidsim::Device& sim = hidsim::device();
    sim.setPresent(true);
    Window1* main = startNormally();
    ASSERT_TRUE(main);

    // The progress window as a load opens it, beside the main window rather than over it.
    main->move(0, 0);
    ProgressWin* progress = ProgressWin::instance();
    progress->CloseIt()->setEnabled(false);
    progress->move(main->frameGeometry().right() + 20, 0);
    Globals::m_ProgressWinOpen = true;
    for (int i = 0; i < GetParam().earlierLines; ++i)
        progress->SetActivityLog(QStringLiteral("an earlier line %1").arg(i));
    progress->SetActivityLog(QStringLiteral("Brontel Zarno Utility for Linux revision 1.19.9.6"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main, 30000) && QTest::qWaitForWindowExposed(progress, 30000));
    waitForQuietLogs(main, progress);
    struct Window {
        const char* name;
        QWidget* widget;
        QImage before, firstRead, lastRead;
        int reads = 0;
    };
    Window windows[] = {{"main window", main, onScreen(main), {}, {}},
                        {"progress window", progress, onScreen(progress), {}, {}}};

    // The simulated device calls back at each read of the program's wait for the erase.
    sim.setEraseDelayMs(600);
    sim.setWhileErasing([&] {
        for (Window& w : windows) {
            (w.reads == 0 ? w.firstRead : w.lastRead) = onScreen(w.widget);
            ++w.reads;
        }
    });
    // The load's preparation: the lines of the revisions and of the erase come within a frame,
    // so the later ones are held for its end.
    ASSERT_TRUE(main->ZarnoSync() && main->ZarnoBootVersion() && main->ZarnoAppVersion() && main->ZarnoUnlock());
    ASSERT_TRUE(main->ZarnoEraseFlash());
    sim.setWhileErasing(nullptr);
    ASSERT_TRUE(main->StatusField()->toPlainText().endsWith("Waiting up to 8 seconds for flash erase\n"));
    ASSERT_TRUE(progress->ActivityLog()->toPlainText().endsWith("Waiting up to 8 seconds for flash erase\n"));

    // Once the wait and the frames have ended, each window shows every line written.
    waitForQuietLogs(main, progress);
    for (Window& w : windows) {
        SCOPED_TRACE(w.name);
        ASSERT_GE(w.reads, 2) << "the wait took several reads";
        const QImage after = onScreen(w.widget);
        ASSERT_FALSE(after.isNull());
        ASSERT_NE(after, w.before) << "the lines written change the window's pixels";
        // The pictures are named after the platform too: the same test runs under offscreen and xcb.
        const QString stem = QGuiApplication::platformName() + u'-' + QString::fromLatin1(w.name).replace(u' ', u'-');
        const QString first = imageDifference(after, w.firstRead, stem + QStringLiteral("-first-read"));
        EXPECT_TRUE(first.isEmpty()) << "at the first read of the wait, the " << w.name
                                     << " lacked lines written before it (compared with the window after the wait): "
                                     << first.toStdString();
        const QString last = imageDifference(after, w.lastRead, stem + QStringLiteral("-last-read"));
        EXPECT_TRUE(last.isEmpty()) << "at the last read of the wait, the " << w.name
                                    << " lacked lines written before it (compared with the window after the wait): "
                                    << last.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Loads, EraseWaitTest,
                         ::testing::Values(Row{"ShortLogs", 0}, Row{"AProgressLogLongerThanItsView", 40}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
