/*
 * Drives the started main window the way a user or the rest of the program does and checks what it
 * shows: the log, its keys and context menu, the menu bar, help, icon, layout and focus. Tests get
 * the window from startNormally() and write to the log through Globals::SetStatusText, whose
 * verbose lines depend on the shared flag Globals::m_Verbose. A line enters the document at once,
 * while its painting may be held until a frame timer ends. The log tests therefore first wait for
 * a quiet log or write until painting is held, so that they start from a known point of the frame.
 */
#include "app/App.h"
#include "app/MenuBar1.h"
#include "app/Window1.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraViewer.h"
#include "support/MainWindowFixture.h"
#include "windows/FramePaint.h"
#include "windows/Icon48.h"

#include "BuildConfig.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

using MainWindowTest = MainWindowFixture;

QString logText(Window1* w) { return w->StatusField()->toPlainText(); }

// Lines of the log written after the first `skip` characters (what start-up wrote).
QStringList laterLines(Window1* w, qsizetype skip)
{
    // skip is a length taken earlier with logText(), so this works only as long as the log has
    // grown at its end and nothing before that point has changed.
    QStringList lines = logText(w).mid(skip).split('\n');
    lines.removeLast(); // after the last line end
    return lines;
}

// Eight characters of time and a space, nine in all, which is why the tests split a line with
// left(9) and mid(9).
const QRegularExpression kStamp(R"(^\d\d:\d\d:\d\d $)");

// The log's frame-rate painter.
FramePaint* logPaint(Window1* w) { return w->StatusField()->findChild<FramePaint*>(); }

// Waits until no frame runs: the next line is painted at once.
void waitForQuietLog(Window1* w)
{
    // A failed ASSERT here returns from this helper only; the calling test runs on with the
    // failure recorded.
    FramePaint* paint = logPaint(w);
    ASSERT_TRUE(waitUntil([&] { return !paint->frameTimer()->isActive(); }));
}

// Writes numbered lines until the painting of the log is held for the end of the frame.
// Lines come faster than frames end, so this takes two or a few.
void writeUntilHeld(Window1* w, const QString& prefix)
{
    for (int i = 0; i < 10000; ++i) {
        // Passing false as the second argument writes the line whatever m_Verbose says, so every
        // pass gives the painter something new to show.
        Globals::SetStatusText(prefix + QString::number(i), false);
        if (logPaint(w)->holding())
            return;
    }
    ADD_FAILURE() << "the log's painting was never held";
}

// What happened to the log, in order: its paints (with the lines in the log at that moment)
// and the ends of its frames.
class LogEvents : public QObject {
public:
    // For the end of a frame, blocks is 0 and has no meaning. For a paint it tells which lines the
    // document already held, and so whether the paint could show the last one.
    struct Event {
        bool frameEnd;
        int blocks; // of a paint
    };

    // A text edit paints on its viewport, so the filter goes there and not on the log itself. The
    // connection has this object as its context and ends with it.
    explicit LogEvents(Window1* w) : log_(w->StatusField())
    {
        log_->viewport()->installEventFilter(this);
        // Connected after the painter's own handler, so a frame's end is noted after its paint.
        connect(logPaint(w)->frameTimer(), &QTimer::timeout, this, [this] { events.push_back({true, 0}); });
    }
    ~LogEvents() override { log_->viewport()->removeEventFilter(this); }

    std::vector<Event> events;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The filter runs before the viewport handles the event, so the paint is noted as it
        // begins. Returning false lets it go on as usual.
        if (e->type() == QEvent::Paint)
            events.push_back({false, log_->document()->blockCount()});
        return false;
    }

private:
    QPlainTextEdit* log_;
};

} // namespace

TEST_F(MainWindowTest, LogLinesCarryTheTimeStampAndFollowTheVerboseFlag)
{
    Window1* w = startNormally();
    ASSERT_TRUE(w);
    const qsizetype startup = logText(w).size();
    // Both values of the flag are set by hand, so the result does not depend on the preferences
    // that start-up read.
    Globals::m_Verbose = false;
    Globals::SetStatusText("plain", false);
    Globals::SetStatusText("hidden detail", true);
    Globals::SetStatusText("", false);
    Globals::m_Verbose = true;
    Globals::SetStatusText("detail", true);
    Globals::SetStatusText("two\nlines", false);
    Globals::SetStatusText("<b>not markup</b> &amp;", false);

    const QStringList lines = laterLines(w, startup);
    // Six calls give six lines: the hidden one adds none and "two\nlines" adds two. The count is
    // asserted because the loop below indexes the lists with it.
    ASSERT_EQ(lines.size(), 6) << logText(w).toStdString();
    const QStringList messages{"plain", "", "detail", "two", "lines", "<b>not markup</b> &amp;"};
    // The stamp is written once for each call and not for each line, so "lines", the second half
    // of one message, has none.
    const QList<bool> stamped{true, true, true, true, false, true};
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        if (stamped[i]) {
            EXPECT_TRUE(kStamp.match(lines[i].left(9)).hasMatch()) << lines[i].toStdString();
            EXPECT_EQ(lines[i].mid(9), messages[i]);
        } else {
            EXPECT_EQ(lines[i], messages[i]);
        }
    }
    EXPECT_TRUE(logText(w).endsWith("&amp;\n"));
    EXPECT_EQ(Globals::mTIMESTAMP.size(), 9);
}

TEST_F(MainWindowTest, AppendingDropsTheSelectionAndKeepsTheEndInView)
{
    Window1* w = startNormally();
    // Enough lines to overflow the view; without a scroll range, value and maximum would be equal
    // whatever the code did.
    for (int i = 0; i < 200; ++i)
        Globals::SetStatusText(QString("line %1").arg(i), false);
    QPlainTextEdit* log = w->StatusField();
    QScrollBar* bar = log->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Selecting everything and scrolling to the top sets up the two things that the next line has
    // to undo.
    log->selectAll();
    ASSERT_TRUE(log->textCursor().hasSelection());
    bar->setValue(0);
    Globals::SetStatusText("more", false);
    EXPECT_FALSE(log->textCursor().hasSelection());
    // characterCount() includes the closing paragraph mark, so the last place the cursor can take
    // is one less.
    EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(MainWindowTest, ALogLineRepaintsTheLogNotTheWholeWindow)
{
    Window1* w = startNormally();
    Globals::SetStatusText("settle", false);
    // With no frame running, the first of the lines below is painted inside its own call. That is
    // why the log's count must be at least 1 although the test never runs the event loop.
    waitForQuietLog(w);
    PaintCounter log(w->StatusField()->viewport());
    PaintCounter label(w->StaticText1());
    PaintCounter button(w->SendZarnoButton());
    for (int i = 0; i < 20; ++i)
        Globals::SetStatusText(QString("line %1").arg(i), false);
    EXPECT_GE(log.paints, 1) << "the log paints what changed";
    // A repaint of the whole window would paint them once a line.
    EXPECT_LE(label.paints, 1);
    EXPECT_LE(button.paints, 1);
}

TEST_F(MainWindowTest, AppendCostDoesNotGrowWithTheLog)
{
    Window1* w = startNormally();
    const QTimer* frame = w->StatusField()->findChild<FramePaint*>()->frameTimer();
    // The processor time of 50 lines, the least of three runs. Each line begins a frame, so
    // it goes in and is painted at once: lines held for the end of their frame would make how
    // many paints a run took, and with them its cost, depend on the machine's pace.
    auto timeLines = [&] {
        // -1 stands for no run yet, so the first total is taken as it is. The least of the runs is
        // kept because other load on the machine can only add to a measurement.
        qint64 best = -1;
        for (int run = 0; run < 3; ++run) {
            qint64 total = 0;
            for (int i = 0; i < 50; ++i) {
                waitUntil([&] { return !frame->isActive(); });
                // Only the append is measured. Waiting for the frame to end stays outside the
                // timed call.
                total += leastCpuTimeNs(1, [&] { Globals::SetStatusText(QString("measured line %1").arg(i), false); });
            }
            best = best < 0 ? total : std::min(best, total);
        }
        return best;
    };
    const qint64 early = timeLines();
    // Grow the log directly, then measure again.
    QTextCursor end(w->StatusField()->document());
    end.movePosition(QTextCursor::End);
    QString bulk;
    for (int i = 0; i < 100000; ++i)
        bulk += QString("12:00:00 filler line %1\n").arg(i);
    // One insertion through a separate cursor bypasses SetStatusText, so the log gets long without
    // 100,000 appends that would each be stamped and painted.
    end.insertText(bulk);
    const qint64 late = timeLines();
    // A cost that grew with the log would be a hundred times and more here.
    EXPECT_LT(late, early * 5 + 200'000'000) << "50 lines took " << early / 1000000 << " ms of processor time early, "
                                             << late / 1000000 << " ms after 100,000 lines";
}

TEST_F(MainWindowTest, LinesWrittenInBurstsAreAllInTheLogInOrder)
{
    Window1* w = startNormally();
    // Every third line below is a verbose one; with the flag off it would be missing from the log
    // but not from the expected text.
    Globals::m_Verbose = true;
    const QString shapes[] = {"", "write '!' 3 1D008000 00112233445566778899AABBCCDDEEFF", "< 226 Transfer complete",
                              "two\nlines", "<b>not markup</b> &amp;", "\tTab and ünïcödé ✓", QString(300, u'x')};
    const qsizetype startup = logText(w).size();
    QString expected;
    bool sawHeld = false;
    for (int i = 0; i < 2000; ++i) {
        // The running number makes every line different, so a lost, doubled or swapped line shows
        // up in the comparison.
        const QString line = shapes[i % std::size(shapes)] + QString::number(i);
        Globals::SetStatusText(line, i % 3 == 0);
        // The stamp is read after the call, when it holds the one just written. Formatting the
        // time here instead would fail whenever the second changed in between.
        expected += Globals::mTIMESTAMP + line + '\n';
        sawHeld = sawHeld || logPaint(w)->holding();
        if (i % 97 == 0) {
            // Every line is in the log as soon as its call returns, painted or not.
            ASSERT_EQ(logText(w).mid(startup), expected) << "after line " << i;
        } else if (i % 401 == 400) {
            // A pause: the frame ends, and the next burst starts with a line painted at once.
            waitForQuietLog(w);
        }
    }
    // Without at least one held line, the checks above would have covered only lines painted at
    // once.
    EXPECT_TRUE(sawHeld) << "no burst came faster than the frames";
    EXPECT_EQ(logText(w).mid(startup), expected);
    QScrollBar* bar = w->StatusField()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the end of the log is in view";
}

TEST_F(MainWindowTest, EveryReadOfTheLogSeesEveryLineMidFrame)
{
    Window1* w = startNormally();
    QPlainTextEdit* log = w->StatusField();
    QClipboard* clip = QGuiApplication::clipboard();

    // Opens the log's context menu and picks an entry, as the user does.
    auto pickFromMenu = [&](const QString& pick) {
        // The handler is set up before the click, so that it is there when the menu opens.
        // Disabled entries are passed over; the clipboard then keeps its sentinel and the
        // comparison fails.
        whenMenuOpens([pick](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (a->text() == pick && a->isEnabled())
                    a->trigger();
            menu->close();
        });
        QTest::mouseClick(log->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    };
    struct Case {
        const char* name;
        // Reads the log as the user or the program does; returns what that read saw.
        std::function<QString()> read;
    };
    const Case cases[] = {
        {"the document", [&] { return log->toPlainText(); }},
        {"Ctrl+A, Ctrl+C (the key handler)",
         [&] {
             QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
             return clip->text();
         }},
        {"Select All, Copy (the mouse handler and its menu)",
         [&] {
             pickFromMenu("Select All");
             pickFromMenu("Copy");
             return clip->text();
         }},
        {"closing the window",
         [&] {
             // This case has to stay last, since the others need the window open. The text is read
             // right after closing, before the wait lets the frame end.
             w->close();
             const QString seen = log->toPlainText();
             // The frame ends on a closed window.
             waitForQuietLog(w);
             return seen;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waitForQuietLog(w);
        // Without the sentinel, a copy that did nothing would leave an older text in the clipboard
        // and blur the cause of a failure.
        clip->setText("sentinel");
        // The case's name goes into the lines, so a text copied for an earlier case cannot pass
        // for this one.
        writeUntilHeld(w, QStringLiteral("line of %1 ").arg(c.name));
        ASSERT_TRUE(logPaint(w)->holding()) << "the read comes mid-frame";
        // Taken before the read, while the frame is still held. The check for the final line end
        // makes sure that the last line was complete in the document by then.
        const QString written = log->document()->toPlainText();
        ASSERT_TRUE(written.endsWith('\n'));
        EXPECT_EQ(c.read(), written);
    }
}

TEST_F(MainWindowTest, TheLogPaintsAtMostOncePerFrameAndItsLastLineWhenTheFrameEnds)
{
    Window1* w = startNormally();
    waitForQuietLog(w);
    // Recording starts on a quiet log, so the first event belongs to the burst and not to a frame
    // left over from start-up.
    LogEvents seen(w);
    writeUntilHeld(w, "burst ");
    for (int i = 0; i < 50; ++i)
        Globals::SetStatusText(QString("more %1").arg(i), false);
    const int lastBlocks = w->StatusField()->document()->blockCount();
    // Kept as an index and not as an iterator, because the vector grows during the wait and may
    // move its elements.
    const size_t written = seen.events.size();
    // After the last line a frame is always running; wait for its end.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(seen.events.begin() + written, seen.events.end(), [](const auto& e) { return e.frameEnd; });
    }));

    // The first line of the burst is painted at once; from then on one paint at most
    // comes between two frame ends, and it is the paint of the frame's end.
    int paintsSinceFrameEnd = 0;
    int frameEnds = 0;
    for (const LogEvents::Event& e : seen.events) {
        if (e.frameEnd) {
            ++frameEnds;
            paintsSinceFrameEnd = 0;
        } else {
            ++paintsSinceFrameEnd;
            // Before the first frame end two paints are right: the one made at once for the first
            // line and the one at the end of that frame, which is recorded just ahead of the end
            // itself. Later frames have only the second kind.
            EXPECT_LE(paintsSinceFrameEnd, frameEnds == 0 ? 2 : 1) << "after frame end " << frameEnds;
        }
    }
    // The last event so far is the end of the frame of the last line; the paint just before
    // it showed the last line.
    auto end = std::find_if(seen.events.begin() + written, seen.events.end(), [](const auto& e) { return e.frameEnd; });
    ASSERT_NE(end, seen.events.begin());
    // A reverse iterator made from end starts at the element before it, so this finds the nearest
    // paint that came ahead of the frame's end.
    const auto paint = std::find_if(std::make_reverse_iterator(end), seen.events.rend(), [](const auto& e) { return !e.frameEnd; });
    ASSERT_NE(paint, seen.events.rend()) << "the log was never painted";
    EXPECT_EQ(paint->blocks, lastBlocks) << "the last line was painted by the end of its frame";
}

TEST_F(MainWindowTest, KeysOnTheReadOnlyLog)
{
    Window1* w = startNormally();
    QPlainTextEdit* log = w->StatusField();
    log->setPlainText("alpha beta");
    log->setFocus();
    QClipboard* clip = QGuiApplication::clipboard();

    auto selectWord = [&](int from, int to) {
        // textCursor() returns a copy, so the selection takes effect only when the cursor is set
        // back on the log.
        QTextCursor c = log->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        log->setTextCursor(c);
    };

    // Each row starts from "alpha beta" with "beta" selected. Pasting "gamma" gives "alpha gamma",
    // and pasting nothing leaves "alpha ", so an empty clipboard still removes the selection.
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* clipboardBefore;
        const char* textAfter;
        const char* clipboardAfter;
        bool selectionKept;
    } const cases[] = {
        {"Ctrl+C copies", Qt::Key_C, Qt::ControlModifier, "", "alpha beta", "beta", true},
        {"Ctrl+X cuts although read-only", Qt::Key_X, Qt::ControlModifier, "", "alpha ", "beta", false},
        {"Ctrl+V pastes over the selection", Qt::Key_V, Qt::ControlModifier, "gamma", "alpha gamma", "gamma", false},
        {"Ctrl+V with an empty clipboard deletes", Qt::Key_V, Qt::ControlModifier, "", "alpha ", "", false},
        {"Ctrl+K is swallowed", Qt::Key_K, Qt::ControlModifier, "x", "alpha beta", "x", true},
        {"typing without Ctrl changes nothing", Qt::Key_Z, Qt::NoModifier, "x", "alpha beta", "x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->setPlainText("alpha beta");
        clip->setText(c.clipboardBefore);
        // Positions lie between characters: 6 is just before the b and 10 is the end of the text.
        selectWord(6, 10);
        QTest::keyClick(log, c.key, c.mods);
        EXPECT_EQ(log->toPlainText(), c.textAfter);
        EXPECT_EQ(clip->text(), c.clipboardAfter);
        EXPECT_EQ(log->textCursor().hasSelection(), c.selectionKept);
    }

    log->setPlainText("alpha beta");
    // The text was just set anew and has no selection, so this one comes from the key. It also
    // shows that an extra Shift does not stop Ctrl+A.
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(log->textCursor().selectedText(), "alpha beta");
}

TEST_F(MainWindowTest, ContextMenuEnablesItsEntriesAndActsOnTheLog)
{
    Window1* w = startNormally();
    QPlainTextEdit* log = w->StatusField();
    QClipboard* clip = QGuiApplication::clipboard();
    // The keyboard focus goes back to the log only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));

    struct Seen {
        QStringList entries;
        QList<bool> enabled;
    };
    // Records the popup's entries, then picks one (or dismisses it when pick is empty).
    auto openMenu = [&](const QString& pick) {
        Seen seen;
        // seen is captured by reference and returned right after the click, so the handler must
        // have run by the time mouseClick returns.
        whenMenuOpens([&seen, pick](QMenu* menu) {
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                seen.entries << (a->isSeparator() ? QString("-") : a->text());
                seen.enabled << a->isEnabled();
                if (a->text() == pick)
                    chosen = a;
            }
            // The entry is triggered only after the loop, so the action cannot change the enabled
            // states that are still being recorded.
            if (chosen)
                chosen->trigger();
            menu->close();
        });
        QTest::mouseClick(log->viewport(), Qt::RightButton, {}, QPoint(10, 10));
        return seen;
    };

    log->clear();
    clip->clear();
    Seen empty = openMenu(QString());
    EXPECT_EQ(empty.entries, (QStringList{"Cut", "Copy", "Paste", "Delete", "-", "Select All"}));
    ASSERT_EQ(empty.enabled.size(), 6);
    // The first four are Cut, Copy, Paste and Delete. Index 4 is the separator, whose state is not
    // checked, and the last is Select All.
    EXPECT_EQ(empty.enabled.mid(0, 4), (QList<bool>{false, false, false, false}));
    EXPECT_FALSE(empty.enabled.last());
    EXPECT_TRUE(log->hasFocus()) << "the log lost the keyboard focus to "
                                 << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                                                 : "no widget")
                                 << "; active window: "
                                 << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->objectName())
                                                                  : "none");

    log->setPlainText("one two");
    clip->setText("three");
    Seen all = openMenu("Select All");
    // There is text but no selection yet, so only Paste, which needs just the clipboard, is
    // enabled among the four.
    EXPECT_EQ(all.enabled.mid(0, 4), (QList<bool>{false, false, true, false}));
    EXPECT_EQ(all.enabled.last(), true);
    EXPECT_EQ(log->textCursor().selectedText(), "one two");

    // Relies on the selection made by the step before. Cutting replaces "three" in the clipboard,
    // so the paste at the end must bring back "one two".
    Seen cut = openMenu("Cut");
    EXPECT_EQ(cut.enabled.mid(0, 4), (QList<bool>{true, true, true, true}));
    EXPECT_EQ(log->toPlainText(), "");
    EXPECT_EQ(clip->text(), "one two");

    openMenu("Paste");
    EXPECT_EQ(log->toPlainText(), "one two");
}

TEST_F(MainWindowTest, MenuBarHoldsEveryItemWithCaptionAndShortcut)
{
    Window1* w = startNormally();
    auto* bar = qobject_cast<MenuBar1*>(w->menuBar());
    ASSERT_TRUE(bar);
    struct Row {
        const char* menu;
        const char* name;
        const char* caption;
        const char* shortcut;
    } const rows[] = {
        {"File", "FileQuit", "Quit", "Ctrl+Q"},
        {"View", "ViewTrace", "Trace", ""},
        {"Window", "WindowMinimize", "Minimize", "Ctrl+M"},
        {"Window", "WindowZoom", "Zoom", ""},
        {"Window", "UntitledSeparator0", "", ""},
        {"Window", "WindowSettodefaultposition", "Set To Default Position", ""},
        {"Help", "HelpZarnoUtilHelp", "Zarno Utility Help", "F1"},
        {"Help", "HelpReleaseNotes", "Zarno Firmware Release Notes", ""},
        {"Help", "HelpAboutZarnoUtil", "About Zarno Utility", ""},
        {"Help", "UntitledSeparator", "", ""},
        {"Help", "BrowserHelp", "Open Help In Browser", ""},
    };
    QStringList menus;
    for (QAction* m : bar->actions())
        menus << m->text();
    EXPECT_EQ(menus, (QStringList{"File", "View", "Window", "Help"}));
    // Collected from the menus themselves, so an item that is missing from the table, or stands in
    // another place, makes the final comparison fail.
    QStringList order;
    for (QAction* m : bar->actions())
        for (QAction* a : m->menu()->actions())
            order << a->objectName();
    QStringList expectedOrder;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        expectedOrder << r.name;
        QAction* a = bar->item(r.name);
        ASSERT_TRUE(a);
        // An empty caption in the table marks a separator, and the caption check is skipped for
        // it.
        EXPECT_EQ(a->isSeparator(), QString(r.caption).isEmpty());
        if (!a->isSeparator()) {
            EXPECT_EQ(a->text(), r.caption);
        }
        EXPECT_EQ(a->shortcut().toString(), r.shortcut);
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(a->isVisible());
        EXPECT_EQ(a->isChecked(), false);
    }
    EXPECT_EQ(order, expectedOrder);
    EXPECT_EQ(w->ViewTrace(), bar->item("ViewTrace"));
}

TEST_F(MainWindowTest, TraceTogglesTheMarkAndBothFlags)
{
    Window1* w = startNormally();
    QAction* trace = w->ViewTrace();
    // Everything below counts on starting with the mark off; the second trigger then has to bring
    // all three values back.
    ASSERT_FALSE(trace->isChecked());
    trace->trigger();
    EXPECT_TRUE(trace->isChecked());
    EXPECT_TRUE(Globals::m_TraceMode);
    EXPECT_TRUE(Globals::m_Verbose);
    trace->trigger();
    EXPECT_FALSE(trace->isChecked());
    EXPECT_FALSE(Globals::m_TraceMode);
    EXPECT_FALSE(Globals::m_Verbose);
}

TEST_F(MainWindowTest, QuitItemClosesInOrderAndSavesPreferences)
{
    Window1* w = startNormally();
    // Turns on both flags, so the saved file has to show values changed in this session.
    w->ViewTrace()->trigger();
    int code = -5;
    // The zero timer puts off the trigger until waitForQuit processes events, so the quit arrives
    // while something is waiting for its exit code.
    QTimer::singleShot(0, [&] { qobject_cast<MenuBar1*>(w->menuBar())->item("FileQuit")->trigger(); });
    code = waitForQuit(30000);
    EXPECT_EQ(code, 0);
    const QString prefs = QString::fromUtf8(readFile(prefsPath()));
    // Name and value stand on lines of their own. The line ends around them keep a longer name
    // that merely ends in the same word from matching.
    EXPECT_TRUE(prefs.contains("\nTraceMode\ntrue\n")) << prefs.toStdString();
    EXPECT_TRUE(prefs.contains("\nVerbose\ntrue\n"));
}

TEST_F(MainWindowTest, HelpCommandsOpenTheHelpWindowAndTheBrowser)
{
    // The help pages are copied into the test's own folder before start-up, and the commands below
    // must open them from there.
    for (const QFileInfo& f : QDir(ZARNO_SOURCE_DIR "/resources/Help").entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), helpFolder + "/" + f.fileName());
    Window1* w = startNormally();
    auto* bar = qobject_cast<MenuBar1*>(w->menuBar());
    bar->item("HelpZarnoUtilHelp")->trigger();
    QuivraViewer* help = QuivraEngine::openWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->parentWidget(), w); // an ordinary window of the program
    // The viewer's history holds the canonical path, with links resolved, so the expected path is
    // made canonical as well. The browser's address further down is built from the plain path.
    EXPECT_EQ(help->history().fileAt(0), QFileInfo(helpFolder + "/ZarnoUtility.htm").canonicalFilePath());
    EXPECT_TRUE(desktop.cautions.isEmpty());
    bar->item("HelpZarnoUtilHelp")->trigger();
    // A second help command opens another window instead of reusing the first, and openWindow() no
    // longer returns the old one.
    EXPECT_NE(QuivraEngine::openWindow(), help);
    bar->item("BrowserHelp")->trigger();
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], QUrl::fromLocalFile(helpFolder + "/ZarnoUtility.htm"));
}

TEST_F(MainWindowTest, TheWindowCarriesTheIconAndTheApplicationNamesItsDesktopEntry)
{
    App::setDesktopIdentity();
    Window1* w = startNormally();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromLatin1(BuildConfig::DesktopId));
    // Both images are brought to the same pixel format, so a difference can only come from the
    // pixels and not from how they are stored.
    const QImage expected = icon48().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull());
    const QImage shown = w->windowIcon().pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(imageDifference(expected, shown, QStringLiteral("main-window-icon")), QString());
}

TEST(DefaultPosition, FollowsTheFormula)
{
    struct Case {
        // The rows agree with half the spare width across, and the screen's top plus a third of
        // the height down, with fractions cut toward zero. (501 - 600) / 2 is -49.5 and gives -49;
        // -100 + 200 / 3 is about -33.3 and gives -33. Rounding down would give -50 and -34.
        int availableWidth, screenTop, width, height;
        QPoint expected;
    } const cases[] = {
        {1920, 0, 600, 570, {660, 190}},
        {1365, 0, 600, 570, {382, 190}},
        {501, 0, 600, 570, {-49, 190}},
        {1920, -100, 600, 200, {660, -33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.availableWidth);
        EXPECT_EQ(Window1::defaultPosition(c.availableWidth, c.screenTop, c.width, c.height), c.expected);
    }
}

TEST_F(MainWindowTest, ControlsKeepTheirPlacesAndStretchByTheirLocks)
{
    Window1* w = startNormally();
    w->resize(600, w->minimumHeight());
    QApplication::processEvents();
    // Kept from before the window grows; the check of the 600 pixel width at the end uses this
    // value.
    const QSize content = w->centralWidget()->size();
    struct Row {
        const char* name;
        QRect designed; // height of push buttons is 25 after start-up
        // stretchX and stretchY add the extra size to the control, while followBottom only moves
        // it down. With 200 pixels more in width, TabPanel1 goes from 583 to 783 and BrowseButton
        // stays as it is.
        bool stretchX, stretchY, followBottom;
    } const rows[] = {
        {"TabPanel1", {8, 0, 583, 540}, true, true, false},
        {"GroupBox2", {27, 49, 546, 78}, true, false, false},
        {"DefaultButton", {380, 60, 80, 25}, false, false, false},
        {"BrowseButton", {482, 60, 80, 25}, false, false, false},
        {"FolderPath", {35, 92, 525, 22}, true, false, false},
        {"CheckNewFilesGroup", {27, 152, 546, 51}, true, false, false},
        {"CopyNewFilesButton", {352, 168, 210, 25}, false, false, false},
        {"MCUinstalledText", {82, 260, 66, 20}, false, false, false},
        {"MCUavailableText", {193, 260, 55, 20}, false, false, false},
        {"SendZarnoButton", {352, 248, 210, 25}, false, false, false},
        {"StaticText5", {65, 238, 115, 20}, false, false, false},
        {"GroupBox1", {27, 314, 546, 217}, true, true, false},
        {"StatusField", {34, 323, 532, 200}, true, true, false},
        {"DisplayStatus", {8, 549, 549, 18}, false, false, true},
    };
    // The first pass checks the starting size and the second the enlarged window, against the same
    // table.
    for (int grow : {0, 1}) {
        if (grow) {
            w->resize(w->width() + 200, w->height() + 100);
            QApplication::processEvents();
        }
        // The growth is measured and not assumed. The minimum height may already give the content
        // more than 570 pixels in the first pass, and the expected places follow that.
        const int dw = w->centralWidget()->width() - 600;
        const int dh = w->centralWidget()->height() - 570;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            QWidget* c = w->centralWidget()->findChild<QWidget*>(r.name);
            ASSERT_TRUE(c);
            QRect e = r.designed;
            if (r.stretchX)
                e.setWidth(e.width() + dw);
            if (r.stretchY)
                e.setHeight(e.height() + dh);
            if (r.followBottom)
                e.moveTop(e.top() + dh);
            EXPECT_EQ(c->geometry(), e);
        }
    }
    EXPECT_EQ(content.width(), 600);
    EXPECT_GE(w->minimumWidth(), 600);
    EXPECT_GE(w->minimumHeight(), 590);
    EXPECT_FALSE(w->DisplayStatus()->isVisible());
    EXPECT_EQ(w->DisplayStatus()->text(), "Ready");
    EXPECT_EQ(w->MCUinstalledText()->text(), "??.??");
}

TEST_F(MainWindowTest, FocusOrderAndTabChange)
{
    Window1* w = startNormally();
    // Only an active window has a focus widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QList<QWidget*> expected{w->DefaultButton(), w->BrowseButton(), w->FolderPath(), w->CheckRevisionsNowButton(),
                             w->CopyNewFilesButton(), w->SendZarnoButton(), w->StatusField()};
    // The order in which the focus chain visits the controls that take the focus.
    QList<QWidget*> visited;
    QWidget* at = expected.first();
    // The focus chain is a ring that also holds widgets missing from the list, so these are passed
    // over. The limit of 500 steps ends the walk if an expected control is not in the ring.
    for (int steps = 0; steps < 500 && visited.size() < expected.size(); ++steps, at = at->nextInFocusChain()) {
        if (expected.contains(at) && !visited.contains(at))
            visited << at;
    }
    EXPECT_EQ(visited, expected);

    w->FolderPath()->setFocus();
    // 9 is a value the handler has to replace. It is called directly because setCurrentIndex(0)
    // sends no signal when tab 0 is already the current one.
    Globals::m_TabPanel = 9;
    w->TabPanel1()->setCurrentIndex(0);
    w->TabPanel1_Change();
    EXPECT_EQ(Globals::m_TabPanel, 0);
    // The focus was put in the folder field beforehand, so finding it in the log shows that the
    // tab change moved it.
    EXPECT_EQ(QApplication::focusWidget(), w->StatusField());
}

TEST_F(MainWindowTest, TabStaysInTheLogCtrlTabLeavesItAndTabMovesOnFromTheFolderField)
{
    Window1* w = startNormally();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->StatusField()->setPlainText("alpha beta");
    struct Case {
        const char* name;
        QWidget* from;
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, so the rows that go backwards use
        // that and not Key_Tab with Shift.
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QWidget* focusAfter;
    } const cases[] = {
        {"Tab in the log", w->StatusField(), Qt::Key_Tab, Qt::NoModifier, w->StatusField()},
        {"Shift+Tab in the log", w->StatusField(), Qt::Key_Backtab, Qt::ShiftModifier, w->StatusField()},
        {"Tab in the folder field", w->FolderPath(), Qt::Key_Tab, Qt::NoModifier, w->CheckRevisionsNowButton()},
        // The keyboard's way out of the log (null: any other control of the window).
        {"Ctrl+Tab in the log", w->StatusField(), Qt::Key_Tab, Qt::ControlModifier, nullptr},
        {"Ctrl+Shift+Tab in the log", w->StatusField(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.from->setFocus(Qt::OtherFocusReason);
        // If the control never got the focus, a row that expects it to stay or to move would say
        // nothing about the key.
        ASSERT_EQ(QApplication::focusWidget(), c.from);
        QTest::keyClick(c.from, c.key, c.mods);
        QWidget* const focus = QApplication::focusWidget();
        if (c.focusAfter) {
            EXPECT_EQ(focus, c.focusAfter);
        } else {
            // Which control comes next is left open. It only has to exist, differ from the log and
            // belong to this window, so the focus has not been lost or gone elsewhere.
            ASSERT_NE(focus, nullptr);
            EXPECT_NE(focus, w->StatusField());
            EXPECT_EQ(focus->window(), w);
        }
        if (c.focusAfter == w->StatusField()) {
            EXPECT_EQ(logText(w), "alpha beta") << "the read-only log takes no tab character";
        }
    }
}

TEST_F(MainWindowTest, SecondAccessorCallReturnsTheSameWindow)
{
    Window1* w = startNormally();
    // startNormally() already made the window, so both calls must return that one; asking twice
    // shows that the accessor does not replace it.
    EXPECT_EQ(Window1::instance(), w);
    EXPECT_EQ(Window1::instance(), w);
}
