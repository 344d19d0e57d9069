// The firmware load as the main window runs it: the busy state ends once the send button
// is enabled again, so a close or quit asked for during the load ends the program
// without the question, and otherwise the question comes up with Send enabled.

#include "app/App.h"
#include "app/MenuBar1.h"
#include "app/Window1.h"
#include "core/BusyState.h"
#include "device/FirmwareImage.h"
#include "support/DeviceLink.h"
#include "support/HexImage.h"
#include "support/MainWindowFixture.h"
#include "support/ModalResponder.h"
#include "support/QtPrinters.h"
#include "windows/MyYesWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

class MainWindowLoadTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // A short image of the revision the device already runs: the load succeeds.
        const QString folder = QDir::homePath() + "/Brontel/Zarno_Firmware/";
        writeFile(folder + "zarno0104.hex",
                  HexImage().data(FirmwareImage::RegionStart, HexImage::pattern(64, 7)).endOfFile().text());
        hidsim::device().setPresent(true);
        hidsim::device().setFirmwareRevision(104);
        main = startNormally();
        ASSERT_TRUE(main);
        ASSERT_TRUE(main->SendZarnoButton()->isEnabled());
    }
    void TearDown() override
    {
        // A quit ended every event loop; the application's loop, run once, lets later ones run.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        MainWindowFixture::TearDown();
    }

    // What the question window found when it came up; it is answered No.
    struct QuestionSeen {
        int shown = 0;
        bool sendEnabled = false;
        bool busy = true;
    };
    ModalResponder<MyYesWindow> answerNo(QuestionSeen& seen)
    {
        return ModalResponder<MyYesWindow>([this, &seen](MyYesWindow* q) {
            ++seen.shown;
            seen.sendEnabled = main->SendZarnoButton()->isEnabled();
            seen.busy = BusyState::get().isBusy();
            QTimer::singleShot(0, q, [q] { q->CancelButton()->click(); });
        });
    }

    Window1* main = nullptr;
};

TEST_F(MainWindowLoadTest, WithNothingWaitingTheQuestionFollowsWithSendEnabled)
{
    QuestionSeen seen;
    auto responder = answerNo(seen);
    main->SendZarnoButton()->click();
    ASSERT_TRUE(waitUntil([&] { return seen.shown == 1 && !BusyState::get().isBusy(); }, 15000));
    EXPECT_TRUE(seen.sendEnabled) << "Send is enabled while the question is up";
    EXPECT_FALSE(seen.busy) << "nothing is locked while the question is up";
    EXPECT_TRUE(waitUntil([&] { return !MyYesWindow::instance()->isVisible(); }, 3000));
    EXPECT_FALSE(App::quitRequested()) << "No leaves the program running";
    EXPECT_FALSE(main->isClosed());
    EXPECT_TRUE(main->SendZarnoButton()->isEnabled());
    MyYesWindow::instance()->close();
}

TEST_F(MainWindowLoadTest, CloseOrQuitAskedForDuringTheLoadRunsAfterItWithoutTheQuestion)
{
    struct Case {
        const char* name;
        std::function<void(Window1*)> ask;
    } const cases[] = {
        {"closing the main window", [](Window1* w) { w->close(); }},
        {"File > Quit", [](Window1* w) { qobject_cast<MenuBar1*>(w->menuBar())->item("FileQuit")->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        QuestionSeen seen;
        auto responder = answerNo(seen);
        bool asked = false;
        bool closedAtOnce = true;
        QString logWhenAsked;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            if (asked || !Globals::m_ProgressWinOpen)
                return;
            asked = true;
            c.ask(main);
            closedAtOnce = main->isClosed();
        });
        poll.start(5);

        main->SendZarnoButton()->click();
        EXPECT_EQ(waitForQuit(15000), 0) << "the program ends once the load has";
        EXPECT_TRUE(asked);
        EXPECT_FALSE(closedAtOnce) << "the close waits for the load";
        EXPECT_EQ(seen.shown, 0) << "no question after a close or quit";
        EXPECT_TRUE(main->isClosed());
        const QString log = main->StatusField()->toPlainText();
        EXPECT_TRUE(log.contains("Zarno firmware load is complete")) << log.toStdString();
        EXPECT_TRUE(log.trimmed().endsWith("Ready")) << "the load ran to its end";
        EXPECT_TRUE(QString::fromUtf8(readFile(prefsPath())).contains("\nwinLEFT\n")) << "the close handler saved";
    }
}

} // namespace
