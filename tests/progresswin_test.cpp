#include "windows/ProgressWin.h"

#include "core/EventPump.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace {

// Each test starts with a fresh window and ends with none open.
class ProgressWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        closeOpenWindow();
        win = ProgressWin::instance();
        ASSERT_TRUE(win);
    }
    void TearDown() override { closeOpenWindow(); }

    static void closeOpenWindow()
    {
        QPointer<ProgressWin> open = ProgressWin::instance();
        open->closeByProgram();
        waitUntil([&] { return open.isNull(); });
    }

    QString logText() const { return win->ActivityLog()->toPlainText(); }

    // The log control as it stands, without the accessor, which would take held-back lines in.
    QPlainTextEdit* rawLog() const { return win->findChild<QPlainTextEdit*>("ActivityLog"); }

    // Writes numbered lines until one of them is held back for the end of its frame, and
    // returns everything written. Lines come faster than frames end, so this takes a few.
    QString writeUntilHeld(const QString& prefix)
    {
        QString written = rawLog()->toPlainText();
        for (int i = 0; i < 10000; ++i) {
            const QString line = prefix + QString::number(i);
            win->SetActivityLog(line);
            written += line + '\n';
            if (rawLog()->document()->characterCount() - 1 < written.size())
                return written;
        }
        ADD_FAILURE() << "no line was held back";
        return written;
    }

    // Selects the characters [from, to) of the log, as the user would.
    void select(int from, int to)
    {
        QTextCursor c = win->ActivityLog()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        win->ActivityLog()->setTextCursor(c);
    }

    // Sends a close request as the window manager does.
    static bool windowManagerClose(QWidget* w)
    {
        QCloseEvent e;
        QCoreApplication::sendEvent(w->windowHandle(), &e);
        return e.isAccepted();
    }

    QPointer<ProgressWin> win;
};

TEST_F(ProgressWinTest, OpensWithTheDesignedWindowAndControls)
{
    EXPECT_EQ(win->windowTitle(), "Loading Zarno Firmware");
    EXPECT_EQ(win->size(), QSize(500, 317));
    EXPECT_EQ(win->minimumSize(), win->maximumSize()) << "not resizable";
    EXPECT_TRUE(win->isVisible());
    const Qt::WindowFlags flags = win->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(win->findChildren<QMenuBar*>().isEmpty());

    EXPECT_EQ(inWindow(win->GroupBox1()), QRect(12, 19, 476, 242));
    EXPECT_EQ(inWindow(win->ActivityLog()), QRect(20, 28, 460, 225));
    EXPECT_EQ(inWindow(win->ProgressBar1()), QRect(12, 280, 360, 20));
    // Designed 20 high; the open handler makes it 25 and keeps its top.
    EXPECT_EQ(inWindow(win->CloseIt()), QRect(408, 277, 80, 25));

    EXPECT_TRUE(win->ActivityLog()->isReadOnly());
    EXPECT_TRUE(logText().isEmpty());
    EXPECT_EQ(win->ProgressBar1()->maximum(), 100);
    EXPECT_EQ(win->ProgressBar1()->value(), 0);
    EXPECT_EQ(win->CloseIt()->text(), "Close");
    EXPECT_FALSE(win->CloseIt()->isEnabled());
    EXPECT_FALSE(win->CloseIt()->isDefault());
    EXPECT_FALSE(win->CloseIt()->autoDefault());
    // The log comes first in the focus order, Close after it.
    QWidget* w = win->ActivityLog();
    bool closeFollows = false;
    for (int i = 0; i < 20 && w; ++i) {
        w = w->nextInFocusChain();
        if (w == win->CloseIt()) {
            closeFollows = true;
            break;
        }
    }
    EXPECT_TRUE(closeFollows);
}

TEST_F(ProgressWinTest, OneLiveWindowUntilItClosesThenAFreshOne)
{
    EXPECT_EQ(ProgressWin::instance(), win.data());

    // A load left the window open in trace mode: the next load reuses it with its log.
    win->SetActivityLog("first load");
    win->ProgressBar1()->setMaximum(229376);
    win->ProgressBar1()->setValue(4096);
    win->CloseIt()->setEnabled(true);
    ASSERT_EQ(ProgressWin::instance(), win.data());
    EXPECT_EQ(logText(), "first load\n");

    QTest::mouseClick(win->CloseIt(), Qt::LeftButton);
    EXPECT_TRUE(win->isClosed());
    EXPECT_FALSE(win->isVisible());

    // Even before the old window is gone, the next call builds a fresh one.
    ProgressWin* fresh = ProgressWin::instance();
    EXPECT_NE(fresh, win.data());
    EXPECT_TRUE(fresh->ActivityLog()->toPlainText().isEmpty());
    EXPECT_EQ(fresh->ProgressBar1()->maximum(), 100);
    EXPECT_EQ(fresh->ProgressBar1()->value(), 0);
    EXPECT_FALSE(fresh->CloseIt()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return win.isNull(); })) << "a closed window is deleted";
}

TEST_F(ProgressWinTest, LogLinesAreTheMessagesAsGivenEachWithALineEnd)
{
    struct Case {
        const char* name;
        QString message;
    };
    const Case cases[] = {
        {"plain", "Brontel Zarno Utility for Linux revision 1.19.9.6"},
        {"empty", ""},
        {"own line end", "Erase\nProgram"},
        {"markup stays text", "<b>bold</b> &amp; \"quoted\""},
        {"blanks kept", "  indented  "},
    };
    QString expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win->SetActivityLog(c.message);
        expected += c.message + '\n';
        EXPECT_EQ(logText(), expected);
        QScrollBar* bar = win->ActivityLog()->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum()) << "the end of the log is in view";
        EXPECT_EQ(win->ActivityLog()->textCursor().position(), win->ActivityLog()->document()->characterCount() - 1)
            << "the caret stands at the end";
    }
}

TEST_F(ProgressWinTest, EachLogLineRunsTheEventLoopOnce)
{
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    win->SetActivityLog("step");
    EXPECT_EQ(fired, 1);
}

TEST_F(ProgressWinTest, ALineCostsTheSameInALongLog)
{
    // Each line goes in and is painted on its own, as once Close is enabled: were lines held
    // for the end of their frame, how many paints a run took, and with them its cost, would
    // depend on how fast the machine is at that moment.
    win->CloseIt()->setEnabled(true);
    // The processor time of 100 lines, the least of three runs.
    auto timeLines = [&] {
        return leastCpuTimeNs(3, [&] {
            for (int i = 0; i < 100; ++i)
                win->SetActivityLog(QStringLiteral("write 21 00 1D 00 80 00 10 00 00 00 00 00 00 00 00 packet %1").arg(i));
        });
    };
    for (int i = 0; i < 50; ++i)
        win->SetActivityLog(QStringLiteral("warm up the toolkit's caches"));
    win->ActivityLog()->clear();
    const qint64 empty = timeLines();

    // 100,000 lines written in one piece, then the same appends.
    QString bulk;
    bulk.reserve(100000 * 64);
    for (int i = 0; i < 100000; ++i)
        bulk += QStringLiteral("read status 'A' 3 ms, packet %1 of a long firmware load\n").arg(i);
    QTextCursor c(win->ActivityLog()->document());
    c.movePosition(QTextCursor::End);
    c.insertText(bulk);
    ASSERT_GE(win->ActivityLog()->blockCount(), 100000);
    const qint64 full = timeLines();

    // A cost that grew with the log would be a hundred times and more here.
    EXPECT_LT(double(full), 5.0 * double(empty) + 100e6)
        << "100 lines took " << empty / 1000000 << " ms of processor time in an empty log, " << full / 1000000
        << " ms after 100,000 lines";
    EXPECT_EQ(win->ActivityLog()->document()->lastBlock().previous().text(),
              "write 21 00 1D 00 80 00 10 00 00 00 00 00 00 00 00 packet 99");
}

TEST_F(ProgressWinTest, TheLogPaintsAtMostOncePerFrameAndCatchesUpAfterwards)
{
    win->SetActivityLog("first");
    DoEvents(3 * ProgressWin::FrameMs);
    PaintCounter counter(win->ActivityLog()->viewport());
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 500; ++i)
        win->SetActivityLog(QStringLiteral("write 21 00 1D 00 80 00 10 packet %1").arg(i));
    const qint64 ms = clock.elapsed();
    EXPECT_GE(counter.paints, 1);
    EXPECT_LE(counter.paints, ms / ProgressWin::FrameMs + 2) << "500 lines in " << ms << " ms";

    const bool heldBack = !win->ActivityLog()->updatesEnabled();
    const int before = counter.paints;
    // The frame's end and the paint it asks for come in turn; a busy machine may take a
    // while to get to both.
    EXPECT_TRUE(waitUntil([&] { return win->ActivityLog()->updatesEnabled() && (!heldBack || counter.paints > before); }));
    EXPECT_TRUE(win->ActivityLog()->updatesEnabled());
    if (heldBack) {
        EXPECT_GT(counter.paints, before) << "lines held back are painted when their frame ends";
    }
    EXPECT_EQ(win->ActivityLog()->document()->blockCount(), 502) << "every line is in the log at once";
}

TEST_F(ProgressWinTest, EveryReadOfTheLogSeesEveryLineInOrderAlsoMidFrame)
{
    struct Case {
        const char* name;
        // Reads the log as the user or the loader does; returns what that read saw.
        std::function<QString()> read;
    };
    const Case cases[] = {
        {"the accessor", [this] { return win->ActivityLog()->toPlainText(); }},
        {"Ctrl+A, Ctrl+C (the key handler)",
         [this] {
             for (Qt::Key key : {Qt::Key_A, Qt::Key_C}) {
                 QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
                 win->ActivityLog_KeyDown(&press);
             }
             return QGuiApplication::clipboard()->text();
         }},
        {"a key without Ctrl (Shift+Up selects by keys)",
         [this] {
             QTest::keyClick(rawLog(), Qt::Key_Up, Qt::ShiftModifier);
             return rawLog()->toPlainText();
         }},
        {"a selection by mouse starts",
         [this] {
             QWidget* viewport = rawLog()->viewport();
             QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, viewport->rect().center());
             const QString seen = rawLog()->toPlainText();
             QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, viewport->rect().center());
             return seen;
         }},
        {"the context menu opens (the mouse handler)",
         [this] {
             QString atMenu;
             whenMenuOpens([&](QMenu* menu) {
                 atMenu = rawLog()->toPlainText();
                 menu->close();
             });
             win->ActivityLog_MouseDown(rawLog()->viewport()->mapToGlobal(QPoint(5, 5)));
             return atMenu;
         }},
        {"closing",
         [this] {
             win->closeByProgram();
             return rawLog()->toPlainText();
         }},
        {"the end of a load (Close enabled)",
         [this] {
             win->CloseIt()->setEnabled(true);
             return rawLog()->toPlainText();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeOpenWindow();
        win = ProgressWin::instance();
        QGuiApplication::clipboard()->setText("sentinel");
        const QString written = writeUntilHeld("write '!' 3 1D008000 line ");
        ASSERT_NE(rawLog()->toPlainText(), written) << "a line is held back";
        EXPECT_EQ(c.read(), written);
    }
}

TEST_F(ProgressWinTest, ContextMenuCopyActsOnHeldBackLines)
{
    const QString written = writeUntilHeld("read status 'A' ");
    // Selected before the click: Ctrl+A takes the held lines in; then more are held back.
    QTest::keyClick(rawLog(), Qt::Key_A, Qt::ControlModifier);
    const QString more = writeUntilHeld("more ");
    ASSERT_NE(rawLog()->toPlainText(), more);
    QGuiApplication::clipboard()->setText("sentinel");

    whenMenuOpens([](QMenu* menu) {
        // The new lines dropped the selection (the caret goes to the end): nothing to copy.
        for (QAction* a : menu->actions())
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        menu->close();
    });
    QWidget* viewport = rawLog()->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, viewport->rect().center());
    EXPECT_EQ(rawLog()->toPlainText(), more);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "sentinel");
    EXPECT_TRUE(written.size() < more.size() && more.startsWith(written));
}

TEST_F(ProgressWinTest, HeldBackLinesGoInWhenTheirFrameEndsWithoutARead)
{
    const QString written = writeUntilHeld("line ");
    EXPECT_NE(rawLog()->toPlainText(), written);
    EXPECT_TRUE(waitUntil([&] { return rawLog()->toPlainText() == written; }))
        << "the frame's end puts the held lines in";
    QScrollBar* bar = rawLog()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the end of the log is in view";
    EXPECT_EQ(rawLog()->textCursor().position(), written.size()) << "the caret stands at the end";
}

// Before a device command's wait, when no event will run for a while.
TEST_F(ProgressWinTest, PaintingHeldLinesPaintsAtOnceAndNothingWhenTheScreenShowsEveryLine)
{
    win->SetActivityLog("first");
    QTimer* frame = win->findChild<QTimer*>("FrameTimer");
    ASSERT_TRUE(frame);
    ASSERT_TRUE(waitUntil([&] { return !frame->isActive(); }));
    QCoreApplication::processEvents();
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });

    PaintCounter quiet(rawLog()), quietText(rawLog()->viewport());
    win->paintHeldLines();
    EXPECT_EQ(quiet.paints + quietText.paints, 0) << "painted with nothing held";
    EXPECT_FALSE(frame->isActive()) << "began a frame with nothing held";
    EXPECT_EQ(fired, 0) << "events ran";

    const QString written = writeUntilHeld("line ");
    PaintCounter held(rawLog()->viewport());
    fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    win->paintHeldLines();
    EXPECT_EQ(rawLog()->toPlainText(), written) << "the held lines went in";
    EXPECT_GE(held.paints, 1) << "the log was not painted at once";
    EXPECT_EQ(fired, 0) << "events ran";
    QScrollBar* bar = rawLog()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the end of the log is in view";
}

// The frame ends while the pump after a line runs, as on a loaded machine: the held lines go
// in and their paint is only scheduled, and no event runs before the wait that follows.
TEST_F(ProgressWinTest, LinesWhoseFrameEndedDuringThePumpArePaintedBeforeTheWait)
{
    writeUntilHeld("line ");
    QTimer* frame = win->findChild<QTimer*>("FrameTimer");
    ASSERT_TRUE(frame && frame->isActive());
    // The frame runs out before the next line's pump gets to its timer.
    QThread::msleep(ProgressWin::FrameMs + 10);
    win->SetActivityLog("Waiting up to 8 seconds for flash erase");
    ASSERT_TRUE(rawLog()->toPlainText().endsWith("Waiting up to 8 seconds for flash erase\n"))
        << "the frame's end put the held lines in";

    PaintCounter painted(rawLog()->viewport());
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    win->paintHeldLines();
    EXPECT_GE(painted.paints, 1) << "lines in the log but not yet on the screen were left for a later event";
    EXPECT_EQ(fired, 0) << "events ran";

    // Once they are on the screen, painting again would only cost time.
    PaintCounter again(rawLog()->viewport());
    win->paintHeldLines();
    EXPECT_EQ(again.paints, 0) << "painted what the screen already showed";
}

// A load shows the window and soon keeps the event loop from running (the erase): by then
// the window must be on the screen, or painting before the wait would do nothing.
TEST_F(ProgressWinTest, ShownForALoadItIsOnTheScreenAtOnce)
{
    closeOpenWindow();
    win = ProgressWin::instance();
    win->CloseIt()->setEnabled(false);
    win->showForLoad();
    EXPECT_TRUE(win->windowHandle()->isExposed()) << "the window was not on the screen yet";
    PaintCounter painted(rawLog()->viewport());
    rawLog()->viewport()->repaint();
    EXPECT_EQ(painted.paints, 1) << "a paint right after the window was shown did not reach it";
}

TEST_F(ProgressWinTest, OnceCloseIsEnabledEachLineGoesInAtOnce)
{
    writeUntilHeld("line ");
    win->CloseIt()->setEnabled(true);
    for (const QString& line : {QString("Click \"Close\" to close this window"), QString("after")}) {
        win->SetActivityLog(line);
        EXPECT_TRUE(rawLog()->toPlainText().endsWith(line + '\n'));
    }
}

TEST_F(ProgressWinTest, HoldingLinesBackNeitherLosesNorReordersThem)
{
    // Lines of every shape, written in bursts, with frames ending and reads between them.
    const QString shapes[] = {"", "write '!' 0 1D008000 00112233445566778899AABBCCDDEEFF", "read status 'A' 0 ms",
                              "two\nlines", "<b>not markup</b> &amp;", "\tTab and ünïcödé ✓", QString(300, u'x')};
    QString expected;
    int blocks = 1;
    for (int i = 0; i < 3000; ++i) {
        const QString line = shapes[i % std::size(shapes)] + QString::number(i);
        win->SetActivityLog(line);
        expected += line + '\n';
        blocks += 1 + int(line.count(u'\n'));
        if (i % 701 == 700) {
            // A read in the middle of a burst.
            ASSERT_EQ(logText(), expected) << "after line " << i;
        } else if (i % 499 == 498) {
            // A pause long enough for frames to end.
            const QString sofar = expected;
            ASSERT_TRUE(waitUntil([&] { return rawLog()->toPlainText() == sofar; })) << "after line " << i;
        }
    }
    EXPECT_EQ(logText(), expected);
    EXPECT_EQ(win->ActivityLog()->blockCount(), blocks) << "one block per line";
}

TEST_F(ProgressWinTest, ControlKeysSelectCopyAndCutTheReadOnlyLog)
{
    const QString log = "line one\nline two\nline three\n";
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int selFrom, selTo;          // selection before the key; equal for none
        QString expectLog;
        QString expectClipboard;     // "sentinel" when the clipboard must stay untouched
        bool expectAllSelected;
    };
    const Case cases[] = {
        {"Ctrl+A selects all", Qt::Key_A, Qt::ControlModifier, 0, 0, log, "sentinel", true},
        {"Ctrl+Shift+A selects all", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 0, 0, log, "sentinel", true},
        {"Ctrl+C copies the selection", Qt::Key_C, Qt::ControlModifier, 9, 17, log, "line two", false},
        {"Ctrl+C without selection copies nothing", Qt::Key_C, Qt::ControlModifier, 3, 3, log, "sentinel", false},
        {"Ctrl+X cuts the selection", Qt::Key_X, Qt::ControlModifier, 9, 18, "line one\nline three\n", "line two\n", false},
        {"Ctrl+X without selection does nothing", Qt::Key_X, Qt::ControlModifier, 5, 5, log, "sentinel", false},
        {"Ctrl+V pastes nothing", Qt::Key_V, Qt::ControlModifier, 0, 4, log, "sentinel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win->ActivityLog()->setPlainText(log.chopped(1));
        win->SetActivityLog(QString()); // restores the final line end through the log call
        ASSERT_EQ(logText(), log);
        QGuiApplication::clipboard()->setText("sentinel");
        select(c.selFrom, c.selTo);

        QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        EXPECT_TRUE(win->ActivityLog_KeyDown(&press)) << "a key with Ctrl is always consumed";

        EXPECT_EQ(logText(), c.expectLog);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.expectClipboard);
        if (c.expectAllSelected) {
            EXPECT_EQ(win->ActivityLog()->textCursor().selectedText().size(), log.size());
        }
        if (c.expectLog != log) {
            EXPECT_EQ(win->ActivityLog()->textCursor().position(), c.expectLog.size()) << "caret at the end after a cut";
        }
    }
}

TEST_F(ProgressWinTest, KeysReachTheLogThroughItsOwnEvents)
{
    win->SetActivityLog("alpha");
    win->SetActivityLog("beta");
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win));
    win->ActivityLog()->setFocus();
    ASSERT_TRUE(win->ActivityLog()->hasFocus());
    QGuiApplication::clipboard()->setText("sentinel");

    QKeyEvent plain(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_FALSE(win->ActivityLog_KeyDown(&plain)) << "keys without Ctrl take their normal course";
    QTest::keyClick(win->ActivityLog(), Qt::Key_X);
    EXPECT_EQ(logText(), "alpha\nbeta\n") << "typing does not change the read-only log";

    QTest::keyClick(win->ActivityLog(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(win->ActivityLog(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(logText().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "alpha\nbeta\n");

    // The log keeps the Tab key: the focus stays on it.
    win->CloseIt()->setEnabled(true);
    QTest::keyClick(win->ActivityLog(), Qt::Key_Tab);
    EXPECT_TRUE(win->ActivityLog()->hasFocus());
    // Ctrl+Tab is the keyboard's way out of the log, to the Close button.
    QTest::keyClick(win->ActivityLog(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(win->CloseIt()->hasFocus());
}

TEST_F(ProgressWinTest, ContextMenuCopiesCutsAndDeletesTheSelection)
{
    const QString log = "erase\nprogram\nverify\n";
    struct Case {
        const char* name;
        bool withSelection;
        const char* choose;          // nullptr: dismiss the menu
        QString expectLog;
        QString expectClipboard;
    };
    const Case cases[] = {
        {"nothing selected, all disabled", false, nullptr, log, "sentinel"},
        {"Copy", true, "Copy", log, "program"},
        {"Cut", true, "Cut", "erase\n\nverify\n", "program"},
        {"Delete copies nothing", true, "Delete", "erase\n\nverify\n", "sentinel"},
        {"dismissed", true, nullptr, log, "sentinel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win->ActivityLog()->clear();
        for (const QString& line : log.split('\n', Qt::SkipEmptyParts))
            win->SetActivityLog(line);
        QGuiApplication::clipboard()->setText("sentinel");
        if (c.withSelection)
            select(6, 13);
        else
            select(2, 2);

        QStringList seen;
        QList<bool> enabled;
        whenMenuOpens([&](QMenu* menu) {
            QAction* pick = nullptr;
            for (QAction* a : menu->actions()) {
                seen << a->text();
                enabled << a->isEnabled();
                if (c.choose && a->text() == c.choose)
                    pick = a;
            }
            if (pick) {
                menu->setActiveAction(pick);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        const QPoint at = win->ActivityLog()->viewport()->rect().center();
        QTest::mouseClick(win->ActivityLog()->viewport(), Qt::RightButton, Qt::NoModifier, at);

        EXPECT_EQ(seen, QStringList({"Copy", "Cut", "Delete"}));
        EXPECT_EQ(enabled, QList<bool>(3, c.withSelection));
        EXPECT_EQ(logText(), c.expectLog);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.expectClipboard);
        if (!c.choose && c.withSelection) {
            EXPECT_EQ(win->ActivityLog()->textCursor().selectedText(), "program") << "the click leaves the selection";
        }
    }
}

TEST_F(ProgressWinTest, OnlyCloseOrTheLoaderClosesTheWindowDuringALoad)
{
    // Close disabled: a load runs, and the window manager's close is refused.
    EXPECT_FALSE(windowManagerClose(win));
    EXPECT_TRUE(win->isVisible());
    EXPECT_FALSE(win->isClosed());
    EXPECT_EQ(ProgressWin::instance(), win.data());

    // Escape has no button here.
    QTest::keyClick(win, Qt::Key_Escape);
    EXPECT_TRUE(win->isVisible());

    // The loader closes it whenever it likes.
    win->closeByProgram();
    EXPECT_TRUE(win->isClosed());

    // After a trace-mode load Close is enabled; the window manager's close then acts as Close.
    QPointer<ProgressWin> traced = ProgressWin::instance();
    traced->CloseIt()->setEnabled(true);
    EXPECT_TRUE(windowManagerClose(traced));
    EXPECT_TRUE(traced->isClosed());
}

TEST_F(ProgressWinTest, TraceModeEndLeavesAFullBarAndTheCloseHint)
{
    // What the loader does at the end of a trace-mode load.
    win->SetActivityLog("Brontel Zarno Utility for Linux revision 1.19.9.6");
    win->CloseIt()->setEnabled(true);
    win->SetActivityLog("Click \"Close\" to close this window");
    win->ProgressBar1()->setMaximum(100);
    win->ProgressBar1()->setValue(win->ProgressBar1()->maximum());

    const QStringList lines = logText().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(lines.size() - 2), "Click \"Close\" to close this window");
    EXPECT_EQ(win->ProgressBar1()->value(), 100);

    QTest::mouseClick(win->CloseIt(), Qt::LeftButton);
    EXPECT_TRUE(win->isClosed());
    EXPECT_TRUE(ProgressWin::instance()->ActivityLog()->toPlainText().isEmpty());
}

} // namespace
