/*
 * Drives the auxiliary windows over a started main window and checks their layout, titles, focus,
 * ways to close and the messages they cause. Tests usually fetch a window through its static
 * instance(), which returns the open one or makes a new one, then work it with simulated mouse and
 * key events. Table cases run in order and share the main window, the recorded desktop messages
 * and Globals::fileToDisplay, so state that matters is set before a window opens. Calls that block
 * in a modal loop are answered by a zero-delay timer started beforehand. The last tests call
 * WidgetDesktop directly and answer its dialogs the same way.
 */
#include "app/App.h"
#include "core/EventPump.h"
#include "app/Window1.h"
#include "support/MainWindowFixture.h"
#include "windows/AboutWindow.h"
#include "windows/BusyWheel.h"
#include "windows/Icon48.h"
#include "windows/LicenseAgreement.h"
#include "windows/LicenseView.h"
#include "windows/MessageWindow.h"
#include "windows/MyMsgBoxWin.h"
#include "windows/MyYesWindow.h"
#include "windows/ProgressWin.h"
#include "windows/WidgetDesktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts the open, visible top-level windows of type W. The cast gives null for other widgets,
// which ends the condition early, and its bool result adds 0 or 1. A closed window can still exist
// until it is deleted, hence the test of isClosed().
template <class W>
int openWindowsOf()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* aux = qobject_cast<W*>(w);
        n += aux && !aux->isClosed() && aux->isVisible();
    }
    return n;
}

class AuxWindowsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before the main window can be started from it.
        MainWindowFixture::SetUp();
        main = startNormally();
        ASSERT_TRUE(main);
        // Messages from the start are dropped, so tests can count from zero: after the first press
        // they expect exactly one.
        desktop.messages.clear();
    }

    Window1* main = nullptr;
};

// ---------------------------------------------------------------- icon

TEST(Icon48Test, IsTheArtworkWithTheMaskAsItsTransparency)
{
    const QPixmap icon = icon48();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_TRUE(icon.hasAlphaChannel());

    const QImage art = QImage(":/icon-48.png").convertToFormat(QImage::Format_RGB32);
    // With a single grey channel, red, green and blue are equal, so reading red() below gives the
    // mask's grey value.
    const QImage mask = QImage(":/icon-48-mask.png").convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(art.size(), QSize(48, 48));
    ASSERT_EQ(mask.size(), QSize(48, 48));
    EXPECT_EQ(imageDifference(mask, icon48mask().convertToFormat(QImage::Format_Grayscale8), QStringLiteral("icon-48-mask")),
              QString());

    // This format keeps colours unmultiplied by alpha, so they can be compared directly with the
    // artwork.
    const QImage shown = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0, clear = 0, wrongAlpha = 0, wrongColour = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const QRgb px = shown.pixel(x, y);
            // The mask is inverted into alpha: grey 0 gives 255 (opaque), 255 gives 0 (clear) and
            // 64 gives 191.
            const int alpha = 255 - mask.pixelColor(x, y).red();
            wrongAlpha += qAlpha(px) != alpha;
            if (alpha == 255) {
                ++opaque;
                // Colours are compared for fully opaque pixels alone, since partly transparent
                // ones can lose precision when a pixmap stores them multiplied by alpha. The mask
                // 0xffffff drops the alpha byte from both sides.
                wrongColour += (px & 0xffffff) != (art.pixel(x, y) & 0xffffff);
            }
            clear += alpha == 0;
        }
    }
    EXPECT_EQ(wrongAlpha, 0) << "black in the mask is opaque, white transparent";
    EXPECT_EQ(wrongColour, 0) << "opaque pixels show the artwork unchanged";
    // More than 1152 of the 2304 pixels must be opaque, so an icon that is nearly all transparent
    // fails even if it agrees with its mask.
    EXPECT_GT(opaque, 48 * 48 / 2);
    EXPECT_GT(clear, 0) << "the corners let the background through";

    // Equal cache keys mean the same pixmap data, not just equal pixels, so a second call must not
    // compose the icon again.
    EXPECT_EQ(icon48().cacheKey(), icon.cacheKey()) << "composed once and shared";
}

TEST_F(AuxWindowsTest, TheThreeIconWindowsShowTheOneSharedIcon)
{
    const qint64 key = icon48().cacheKey();
    struct Case {
        const char* name;
        std::function<QLabel*()> open;
        QRect canvas;
    };
    const Case cases[] = {
        {"about box", [] { return AboutWindow::instance()->Canvas1(); }, QRect(37, 34, 51, 51)},
        {"yes/no window", [] { return MyYesWindow::instance()->Canvas1(); }, QRect(14, 39, 48, 48)},
        {"message box", [] { return MyMsgBoxWin::instance()->Canvas1(); }, QRect(20, 41, 48, 48)},
    };
    // The second round opens the windows again after they were closed, which shows that the shared
    // icon does not depend on the first windows staying alive.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QPointer<QLabel> canvas = c.open();
            EXPECT_EQ(canvas->pixmap().cacheKey(), key);
            EXPECT_EQ(inWindow(canvas), c.canvas);
            // The about box's label is 51 by 51 for an icon of 48 by 48, so alignment decides
            // where the 3 spare pixels go: to the right and the bottom.
            EXPECT_EQ(canvas->alignment(), Qt::AlignLeft | Qt::AlignTop) << "drawn at the top-left corner";
            EXPECT_FALSE(canvas->autoFillBackground()) << "transparent";
            EXPECT_EQ(canvas->focusPolicy(), Qt::NoFocus);
            canvas->window()->close(); // reopened in the second round
        }
    }
}

// ---------------------------------------------------------------- titles

TEST_F(AuxWindowsTest, EachWindowShowsItsDesignedTitleAndTheUntitledOnesStayBlank)
{
    // The document window reads this name while it opens, so it has to be set before its
    // instance() is called.
    Globals::fileToDisplay = "License.rtf";
    struct Case {
        const char* name;
        std::function<AuxWindow*()> open;
        QString title;
    };
    const Case cases[] = {
        {"progress window", [] { return ProgressWin::instance(); }, "Loading Zarno Firmware"},
        {"agreement window", [] { return LicenseAgreement::instance(); }, "Software License Agreement"},
        {"document window", [] { return LicenseView::instance(); }, "Zarno License Agreement"},
        {"about box", [] { return AboutWindow::instance(); }, "About"},
        {"new-firmware notice", [] { return MessageWindow::instance(); }, "Zarno New Firmware"},
        {"yes/no window", [] { return MyYesWindow::instance(); }, ""},
        {"message box window", [] { return MyMsgBoxWin::instance(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<AuxWindow> w = c.open();
        w->show();
        // The native window exists only once the widget has been shown, and its title is read
        // through this handle.
        ASSERT_TRUE(w->windowHandle());
        EXPECT_EQ(w->windowTitle(), c.title);
        const QString onScreen = w->windowHandle()->title();
        // Trimming lets an untitled window carry blank characters as its native title, while
        // windowTitle() stays empty. The check after this one insists that something is there.
        EXPECT_EQ(onScreen.trimmed(), c.title);
        // The window system puts the program's file name in place of an empty title.
        EXPECT_FALSE(onScreen.isEmpty()) << "an untitled window would show the program's name";
        if (auto* p = qobject_cast<ProgressWin*>(w.data()))
            p->closeByProgram();
        else
            w->close();
        // Waits for the deletion and not just the close, so no window of this case is left when
        // the next one opens.
        EXPECT_TRUE(waitUntil([&] { return w.isNull(); }));
    }
    EXPECT_TRUE(desktop.messages.isEmpty());
}

TEST_F(AuxWindowsTest, WindowsOpenCentredWhereTheyAreDesignedTo)
{
    Globals::fileToDisplay = "License.rtf";
    // The main window is moved before its centre is read, since the expected points below are
    // computed once and used for the whole table.
    main->setGeometry(QRect(40, 60, main->width(), main->height()));
    // The document window and the about box are expected over whichever window is in front, so the
    // main window has to be the active one.
    main->activateWindow();
    QApplication::setActiveWindow(main);
    const QPoint overMain = main->geometry().center();
    const QPoint onScreen = QGuiApplication::primaryScreen()->availableGeometry().center();
    struct Case {
        const char* name;
        std::function<AuxWindow*()> open;
        QPoint centre;
    };
    const Case cases[] = {
        {"progress window over the main window", [] { return ProgressWin::instance(); }, overMain},
        {"agreement window on the screen", [] { return LicenseAgreement::instance(); }, onScreen},
        {"document window over the window in front", [] { return LicenseView::instance(); }, overMain},
        {"about box over the window in front", [] { return AboutWindow::instance(); }, overMain},
        {"new-firmware notice over the main window", [] { return MessageWindow::instance(); }, overMain},
        {"yes/no window over the main window", [] { return MyYesWindow::instance(); }, overMain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<AuxWindow> w = c.open();
        w->show();
        const QPoint d = w->geometry().center() - c.centre;
        // QRect::center() rounds to whole pixels, so each axis may be off by one. The Manhattan
        // length adds both axes, and 1 + 1 = 2 still passes.
        EXPECT_LE(d.manhattanLength(), 2) << "centre off by " << d.x() << ", " << d.y();
        if (auto* p = qobject_cast<ProgressWin*>(w.data()))
            p->closeByProgram();
        else
            w->close();
        EXPECT_TRUE(waitUntil([&] { return w.isNull(); }));
    }
}

// ---------------------------------------------------------------- about box

TEST_F(AuxWindowsTest, AboutBoxShowsTheDesignedLines)
{
    QPointer<AboutWindow> w = AboutWindow::instance();
    // No show() comes before this: instance() itself has to put the about box on the screen.
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "About");
    EXPECT_EQ(w->size(), QSize(398, 213));
    // Equal minimum and maximum sizes mean that the user cannot resize the box.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w->findChildren<QMenuBar*>().isEmpty());

    EXPECT_EQ(w->StaticText1()->text(), "Brontel Zarno Utility");
    EXPECT_EQ(w->StaticText2()->text(), "Revision 1.19.9.6");
    // The literal above and the program's own version are both compared, so a new version number
    // needs the literals in this file changed too.
    EXPECT_EQ(w->StaticText2()->text(), "Revision " + App::ShortVersion());
    EXPECT_TRUE(w->StaticText4()->text().contains("Brontel"));
    EXPECT_FALSE(w->StaticText5()->text().isEmpty());

    struct Line {
        QLabel* label;
        QRect rect;
        int pixelSize; // 0: the system size
    };
    const Line lines[] = {
        {w->StaticText1(), QRect(127, 34, 144, 20), 0},  {w->StaticText2(), QRect(127, 54, 144, 20), 12},
        {w->StaticText4(), QRect(68, 74, 262, 20), 12},  {w->StaticText3(), QRect(92, 94, 214, 20), 12},
        {w->StaticText5(), QRect(102, 114, 194, 20), 12}, {w->StaticText6(), QRect(40, 133, 319, 20), 12},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.label->objectName().toStdString());
        EXPECT_EQ(inWindow(l.label), l.rect);
        // The first line has no fixed size to compare, so its 0 skips this check.
        if (l.pixelSize) {
            EXPECT_EQ(l.label->font().pixelSize(), l.pixelSize);
        }
        EXPECT_TRUE(l.label->alignment() & Qt::AlignHCenter);
        EXPECT_FALSE(l.label->text().isEmpty());
        // Measured with the label's own font, so a wider font or a longer text fails here before
        // it is cut off on the screen.
        EXPECT_LE(l.label->fontMetrics().horizontalAdvance(l.label->text()), l.rect.width()) << "one line that fits";
    }

    EXPECT_EQ(inWindow(w->GroupBox1()), QRect(20, 20, 358, 141));
    EXPECT_EQ(inWindow(w->PushButton1()), QRect(20, 176, 182, 25));
    EXPECT_EQ(inWindow(w->PushButton2()), QRect(292, 176, 86, 25));
    EXPECT_EQ(w->PushButton1()->text(), "View License Agreement");
    EXPECT_EQ(w->PushButton2()->text(), "Close");
    EXPECT_TRUE(w->PushButton2()->isDefault());
    EXPECT_FALSE(w->PushButton1()->isDefault());
}

TEST_F(AuxWindowsTest, AboutBoxIsOneBoxAndClosesByButtonReturnOrClick)
{
    QPointer<AboutWindow> w = AboutWindow::instance();
    // While a box is open, instance() hands back that same box and makes no second one.
    EXPECT_EQ(AboutWindow::instance(), w.data());
    EXPECT_EQ(openWindowsOf<AboutWindow>(), 1);

    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isClosed()) << "no cancel button";

    struct Case {
        const char* name;
        std::function<void(AboutWindow*)> close;
    };
    const Case cases[] = {
        {"Close", [](AboutWindow* a) { QTest::mouseClick(a->PushButton2(), Qt::LeftButton); }},
        {"Return presses the default button", [](AboutWindow* a) { QTest::keyClick(a, Qt::Key_Return); }},
        {"click on the background", [](AboutWindow* a) {
             // Both points lie on bare background in the 398 by 213 box: x = 6 is left of the
             // group box and the buttons, which start at 20, and y = 5 is above everything. They
             // are far apart on purpose, since the release closes the box wherever it lands.
             QTest::mousePress(a, Qt::LeftButton, {}, QPoint(6, 200));
             EXPECT_FALSE(a->isClosed()) << "the release closes it, not the press";
             QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(390, 5));
         }},
        {"click on a line of text", [](AboutWindow* a) { QTest::mouseClick(a->StaticText6(), Qt::LeftButton); }},
        {"close box", [](AboutWindow* a) { EXPECT_TRUE(windowManagerClose(a)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case gets the box opened above, and later ones get the fresh box that the
        // previous case left open.
        QPointer<AboutWindow> box = AboutWindow::instance();
        c.close(box);
        // The closed box is still read here, so its deletion has to wait until events are
        // processed again.
        EXPECT_TRUE(box->isClosed());
        QPointer<AboutWindow> next = AboutWindow::instance();
        EXPECT_NE(next.data(), box.data()) << "a fresh box after a close";
        EXPECT_EQ(next->StaticText2()->text(), "Revision 1.19.9.6");
    }
}

TEST_F(AuxWindowsTest, ViewLicenseAgreementShowsOneDocumentWindowThatOutlivesTheBox)
{
    QPointer<AboutWindow> about = AboutWindow::instance();
    QTest::mouseClick(about->PushButton1(), Qt::LeftButton);
    EXPECT_EQ(Globals::fileToDisplay, "License.rtf");

    // The button has already opened the document window, so this fetches that one.
    QPointer<LicenseView> view = LicenseView::instance();
    ASSERT_FALSE(view->isClosed());
    EXPECT_TRUE(view->isVisible());
    // Opened from the about box the window bears this title, while opened directly it is called
    // "Zarno License Agreement".
    EXPECT_EQ(view->windowTitle(), "Zarno Utility License Agreement");
    const QString text = view->TextArea1()->toPlainText();
    EXPECT_TRUE(text.contains("Terms of Use"));
    // Cursor and scroll bar are both checked, because loading a text could leave either of them at
    // the end.
    EXPECT_EQ(view->TextArea1()->textCursor().position(), 0) << "the document opens at its start";
    EXPECT_EQ(view->TextArea1()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(view->ProgressWheel1()->isHidden());
    EXPECT_TRUE(desktop.messages.isEmpty());

    // A second press brings the same window back without reading the file again.
    QFile::remove(helpFolder + "/License.rtf");
    writeFile(helpFolder + "/License.rtf", "{\\rtf1\\ansi Changed meanwhile.\\par}");
    // The file now holds a different text, so reading it again would show in the comparison below.
    QTest::mouseClick(about->PushButton1(), Qt::LeftButton);
    EXPECT_EQ(LicenseView::instance(), view.data());
    EXPECT_EQ(openWindowsOf<LicenseView>(), 1);
    EXPECT_EQ(view->TextArea1()->toPlainText(), text);
    EXPECT_EQ(view->windowTitle(), "Zarno Utility License Agreement");

    QTest::mouseClick(about->PushButton2(), Qt::LeftButton);
    EXPECT_TRUE(about->isClosed());
    EXPECT_FALSE(view->isClosed()) << "the document window stays open";
    EXPECT_TRUE(view->isVisible());
}

TEST_F(AuxWindowsTest, MissingAgreementIsReportedOncePerPressAndNoDocumentWindowShows)
{
    QFile::remove(helpFolder + "/License.rtf");
    QPointer<AboutWindow> about = AboutWindow::instance();
    // The second press must add a second message, which shows that the failed window was not kept
    // and brought back silently.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        QTest::mouseClick(about->PushButton1(), Qt::LeftButton);
        // Stops the test on a wrong count, because last() must not be called on an empty list.
        ASSERT_EQ(desktop.messages.size(), press);
        EXPECT_EQ(desktop.messages.last(), "ERROR: File not found! (License.rtf)");
        EXPECT_EQ(openWindowsOf<LicenseView>(), 0);
        EXPECT_FALSE(about->isClosed());
    }
}

// ---------------------------------------------------------------- document window

TEST_F(AuxWindowsTest, DocumentWindowLayoutAndItsWaysToClose)
{
    Globals::fileToDisplay = "License.rtf";
    QPointer<LicenseView> v = LicenseView::instance();
    ASSERT_FALSE(v->isClosed());
    EXPECT_EQ(v->windowTitle(), "Zarno License Agreement") << "its own title for the agreement";
    EXPECT_EQ(v->size(), QSize(765, 503));
    EXPECT_EQ(v->minimumSize(), QSize(64, 64));
    EXPECT_TRUE(v->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(v->findChildren<QMenuBar*>().isEmpty());
    EXPECT_TRUE(v->TextArea1()->isReadOnly());
    EXPECT_EQ(inWindow(v->TextArea1()), QRect(13, 14, 739, 438));
    EXPECT_EQ(inWindow(v->PushButton1()), QRect(655, 464, 80, 25));
    EXPECT_EQ(v->PushButton1()->text(), "Close");
    EXPECT_FALSE(v->PushButton1()->isDefault());

    // The window grows by 100 each way, and so does the text: 739 + 100 = 839 and 438 + 100 = 538.
    // The button keeps its distance from the top left corner.
    v->resize(865, 603);
    EXPECT_EQ(inWindow(v->TextArea1()), QRect(13, 14, 839, 538)) << "the text follows every edge";
    EXPECT_EQ(inWindow(v->PushButton1()), QRect(655, 464, 80, 25)) << "Close stays put";

    struct Case {
        const char* name;
        std::function<void(LicenseView*)> close;
    };
    const Case cases[] = {
        {"Close", [](LicenseView* d) { QTest::mouseClick(d->PushButton1(), Qt::LeftButton); }},
        {"Escape", [](LicenseView* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](LicenseView* d) { EXPECT_TRUE(windowManagerClose(d)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case closes the resized window from above, and the later ones open a new
        // window of their own.
        QPointer<LicenseView> d = LicenseView::instance();
        c.close(d);
        EXPECT_TRUE(d->isClosed());
    }
    // Closing by any of these ways must not report an error.
    EXPECT_TRUE(desktop.messages.isEmpty());
}

TEST_F(AuxWindowsTest, DocumentWindowReportsADocumentItCannotShow)
{
    struct Case {
        const char* name;
        QString fileToDisplay;
        std::function<void()> prepare;
        QString message;
    };
    const Case cases[] = {
        {"agreement missing", "License.rtf", [this] { QFile::remove(helpFolder + "/License.rtf"); },
         "ERROR: File not found! (License.rtf)"},
        {"other document", "Other.rtf", [] {}, "ERROR: File not found! (Other.rtf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.messages.clear();
        // Runs before the window opens, because the file is looked for during opening. The
        // agreement stays deleted for the second case, which asks for another document anyway.
        c.prepare();
        Globals::fileToDisplay = c.fileToDisplay;
        QPointer<LicenseView> v = LicenseView::instance();
        // Even after a failed opening, instance() returns a window object that can still be
        // queried. Callers have to look at isClosed() to learn that nothing was shown.
        EXPECT_TRUE(v->isClosed()) << "closed inside its open handler";
        EXPECT_FALSE(v->isVisible());
        // Comparing the whole list also proves that the failure was reported once and not
        // repeated.
        EXPECT_EQ(desktop.messages, QStringList{c.message});
    }
}

// ---------------------------------------------------------------- new-firmware notice

TEST_F(AuxWindowsTest, NewFirmwareNoticeLayout)
{
    QPointer<MessageWindow> w = MessageWindow::instance();
    EXPECT_EQ(w->windowTitle(), "Zarno New Firmware");
    EXPECT_EQ(w->size(), QSize(333, 120));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w->findChildren<QMenuBar*>().isEmpty());
    EXPECT_EQ(w->StaticText1()->text(), "New firmware is available for your Zarno.");
    EXPECT_EQ(inWindow(w->StaticText1()), QRect(36, 35, 261, 20));
    EXPECT_EQ(inWindow(w->PushButton1()), QRect(20, 86, 163, 25));
    EXPECT_EQ(inWindow(w->PushButton2()), QRect(244, 86, 69, 25));
    EXPECT_EQ(w->PushButton1()->text(), "View Release Notes");
    EXPECT_EQ(w->PushButton2()->text(), "Close");
    for (QPushButton* b : {w->PushButton1(), w->PushButton2()}) {
        // With both flags off, Return has no button to press, which the next test relies on. An
        // auto-default button in a dialog could become the default by taking the focus.
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
    }
    EXPECT_EQ(MessageWindow::instance(), w.data());
}

TEST_F(AuxWindowsTest, NewFirmwareNoticeStaysOpenForTheNotesAndClosesOnlyWhenAsked)
{
    QPointer<MessageWindow> w = MessageWindow::instance();
    w->show();
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_FALSE(w->isClosed()) << "Escape and Return are bound to no button";

    // No release notes in the firmware folder: the main window says so, the notice stays.
    for (int press = 1; press <= 2; ++press) {
        QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
        // The count must grow with the presses, so each press has to report the missing file anew.
        ASSERT_EQ(desktop.messages.size(), press);
        EXPECT_EQ(desktop.messages.last(), "ERROR: File not found! (zarnofwnotes.rtf)");
        EXPECT_FALSE(w->isClosed());
    }

    struct Case {
        const char* name;
        std::function<void(MessageWindow*)> close;
    };
    const Case cases[] = {
        {"Close", [](MessageWindow* m) { QTest::mouseClick(m->PushButton2(), Qt::LeftButton); }},
        {"close box", [](MessageWindow* m) { EXPECT_TRUE(windowManagerClose(m)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<MessageWindow> m = MessageWindow::instance();
        // The timer is started first because showModal() blocks, and its callback runs inside that
        // modal loop. Capturing c by reference is fine, since the loop cannot move on before the
        // call returns. With m as context, the callback is dropped if the window dies earlier.
        QTimer::singleShot(0, m, [&c, m] { c.close(m); });
        m->showModal(); // returns once the notice has closed
        // A null pointer means that the notice has also been deleted, not merely closed, when
        // showModal() returns.
        EXPECT_TRUE(m.isNull());
    }
}

// ---------------------------------------------------------------- yes/no window

TEST_F(AuxWindowsTest, YesNoWindowLayoutAndReset)
{
    // Starts at true, so that the reset by the opening window can be seen.
    main->m_MyYesWindowResponse = true;
    QPointer<MyYesWindow> w = MyYesWindow::instance();
    EXPECT_FALSE(main->m_MyYesWindowResponse) << "reset when the window opens";
    EXPECT_EQ(MyYesWindow::instance(), w.data());

    EXPECT_TRUE(w->windowTitle().isEmpty());
    EXPECT_EQ(w->size(), QSize(509, 185));
    EXPECT_EQ(w->minimumSize(), QSize(64, 64));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->findChildren<QMenuBar*>().isEmpty());

    EXPECT_EQ(inWindow(w->GroupBox1()), QRect(7, 24, 495, 121));
    EXPECT_EQ(inWindow(w->LabelText()), QRect(80, 39, 410, 48));
    EXPECT_EQ(inWindow(w->LabelText2()), QRect(80, 89, 410, 48));
    // This window alone keeps its buttons at the designed 20 pixels.
    EXPECT_EQ(inWindow(w->YesButton()), QRect(318, 157, 80, 20));
    EXPECT_EQ(inWindow(w->CancelButton()), QRect(410, 157, 80, 20));
    EXPECT_EQ(w->YesButton()->text(), "Yes");
    EXPECT_EQ(w->CancelButton()->text(), "Cancel");
    for (QPushButton* b : {w->YesButton(), w->CancelButton()}) {
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
    }
    EXPECT_TRUE(w->LabelText()->font().bold());
    EXPECT_EQ(w->LabelText()->font().pixelSize(), 13);
    EXPECT_FALSE(w->LabelText2()->font().bold());
    EXPECT_TRUE(w->LabelText()->wordWrap());

    // Texts written after opening keep the size; markup in a typed path stays text.
    w->LabelText()->setText("The folder path entered does not exist\nDo you want to create this folder?");
    w->LabelText2()->setText("/home/<b>me</b>/firmware");
    EXPECT_EQ(w->LabelText()->font().pixelSize(), 13);
    EXPECT_EQ(w->LabelText2()->textFormat(), Qt::PlainText);

    // The loader's two-line question fits the bold label.
    const QString question =
        "Zarno firmware load has completed successfully\nRemove Zarno power and reconnect it to your transceiver";
    // The width is the label's 410 pixels and the height of 1000 leaves room to wrap, so the
    // result is the height the bold text really needs. It has to fit the label's 48.
    const QRect needed = w->LabelText()->fontMetrics().boundingRect(QRect(0, 0, 410, 1000), Qt::TextWordWrap, question);
    EXPECT_LE(needed.height(), 48);

    // The buttons keep their distance from the bottom edge; the rest stays.
    w->show();
    // The window grows by 100 both ways. The buttons move from y = 157 to 257, which keeps 8
    // pixels below them (185 - 157 - 20 and 285 - 257 - 20), while x stays as it was.
    w->resize(609, 285);
    EXPECT_EQ(inWindow(w->YesButton()), QRect(318, 257, 80, 20));
    EXPECT_EQ(inWindow(w->CancelButton()), QRect(410, 257, 80, 20));
    EXPECT_EQ(inWindow(w->GroupBox1()), QRect(7, 24, 495, 121));
}

TEST_F(AuxWindowsTest, YesNoWindowAnswersTrueOnlyForYes)
{
    struct Case {
        const char* name;
        QString cancelCaption; // empty: left as designed
        std::function<void(MyYesWindow*)> answer;
        bool expected;
    };
    const Case cases[] = {
        {"Yes", "No", [](MyYesWindow* y) { QTest::mouseClick(y->YesButton(), Qt::LeftButton); }, true},
        {"Cancel", "", [](MyYesWindow* y) { QTest::mouseClick(y->CancelButton(), Qt::LeftButton); }, false},
        {"No", "No", [](MyYesWindow* y) { QTest::mouseClick(y->CancelButton(), Qt::LeftButton); }, false},
        {"Escape", "No", [](MyYesWindow* y) { QTest::keyClick(y, Qt::Key_Escape); }, false},
        {"close box", "", [](MyYesWindow* y) { EXPECT_TRUE(windowManagerClose(y)); }, false},
        {"Return answers nothing, then Escape", "",
         [](MyYesWindow* y) {
             QTest::keyClick(y, Qt::Key_Return);
             EXPECT_TRUE(y->isVisible());
             // Looks up the main window itself because this lambda captures nothing.
             EXPECT_FALSE(Window1::existing()->m_MyYesWindowResponse);
             QTest::keyClick(y, Qt::Key_Escape);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the opposite of the expected answer, so a leftover value cannot pass. For
        // Yes it begins at false and has to become true. For the others it begins at true and has
        // to be cleared.
        main->m_MyYesWindowResponse = !c.expected;
        QPointer<MyYesWindow> y = MyYesWindow::instance();
        EXPECT_EQ(y->CancelButton()->text(), "Cancel") << "a caption set on an earlier window does not carry over";
        if (!c.cancelCaption.isEmpty())
            y->CancelButton()->setText(c.cancelCaption);
        y->LabelText()->setText("Zarno firmware load has completed successfully");
        y->LabelText2()->setText("Do you want to quit the Zarno Utility?");
        // Started before showModal() blocks, so that the answer is given from inside the modal
        // loop.
        QTimer::singleShot(0, y, [&c, y] { c.answer(y); });
        y->showModal();
        EXPECT_TRUE(y.isNull()) << "the modal showing returns once the window has closed";
        EXPECT_EQ(main->m_MyYesWindowResponse, c.expected);
    }
    // The answer keeps its value until the next window opens.
    main->m_MyYesWindowResponse = true;
    // Lets queued events run, to show that nothing left over from the closed windows clears the
    // answer.
    DoEvents(20);
    EXPECT_TRUE(main->m_MyYesWindowResponse);
}

TEST_F(AuxWindowsTest, YesNoWindowPutsTheFocusOnCancelWhenActivated)
{
    QPointer<MyYesWindow> y = MyYesWindow::instance();
    y->show();
    // The focus is first put on the other button, so that the activation has something to change.
    y->YesButton()->setFocus();
    QApplication::setActiveWindow(y);
    // Without a real activation the focus check below would prove nothing, so the test stops here.
    ASSERT_EQ(QApplication::activeWindow(), y.data());
    EXPECT_TRUE(y->CancelButton()->hasFocus());

    // Tab goes from Cancel to Yes; Return on the focused Cancel answers nothing.
    QTest::keyClick(y->CancelButton(), Qt::Key_Tab);
    EXPECT_TRUE(y->YesButton()->hasFocus());
    QTest::keyClick(y->YesButton(), Qt::Key_Backtab);
    ASSERT_TRUE(y->CancelButton()->hasFocus());
    QTest::keyClick(y->CancelButton(), Qt::Key_Return);
    EXPECT_FALSE(y->isClosed());

    // Each activation puts the focus back on Cancel.
    y->YesButton()->setFocus();
    // Another window has to become active in between, because activating the window that is
    // already active would change nothing.
    QApplication::setActiveWindow(main);
    QApplication::setActiveWindow(y);
    EXPECT_TRUE(y->CancelButton()->hasFocus());
    y->close();
}

// ---------------------------------------------------------------- message box window

TEST_F(AuxWindowsTest, MessageBoxWindowShowsTheMainWindowsMessage)
{
    // The call has to return while the box is still open, since the next lines examine it on the
    // screen.
    main->MyMsgBox("Cannot create folder!\nInvalid Path!");
    QPointer<MyMsgBoxWin> box = MyMsgBoxWin::instance();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->MyMsgBoxText()->text(), "Cannot create folder!\nInvalid Path!");
    EXPECT_TRUE(box->MyMsgBoxText()->font().bold());
    EXPECT_TRUE(box->MyMsgBoxText()->wordWrap());
    EXPECT_EQ(box->parentWidget(), nullptr) << "attached to no other window";
    EXPECT_TRUE(box->windowTitle().isEmpty());
    EXPECT_EQ(box->size(), QSize(382, 137));
    EXPECT_TRUE(box->findChildren<QMenuBar*>().isEmpty());
    EXPECT_EQ(inWindow(box->MyMsgBoxText()), QRect(88, 41, 266, 76));
    EXPECT_EQ(inWindow(box->PushButton1()), QRect(274, 105, 80, 25));
    EXPECT_EQ(box->PushButton1()->text(), "OK");
    EXPECT_FALSE(box->PushButton1()->isDefault());

    // A second message replaces the text in the same box.
    main->MyMsgBox("Second message");
    EXPECT_EQ(MyMsgBoxWin::instance(), box.data());
    EXPECT_EQ(openWindowsOf<MyMsgBoxWin>(), 1);
    EXPECT_EQ(box->MyMsgBoxText()->text(), "Second message");

    // Unlike the document and yes/no windows, nothing here follows the edges: text, button and
    // icon keep their places.
    box->resize(500, 300);
    EXPECT_EQ(inWindow(box->MyMsgBoxText()), QRect(88, 41, 266, 76));
    EXPECT_EQ(inWindow(box->PushButton1()), QRect(274, 105, 80, 25));
    EXPECT_EQ(inWindow(box->Canvas1()), QRect(20, 41, 48, 48));
}

TEST_F(AuxWindowsTest, MessageBoxWindowClosesByOkEscapeOrCloseBox)
{
    struct Case {
        const char* name;
        std::function<void(MyMsgBoxWin*)> close;
    };
    const Case cases[] = {
        {"OK", [](MyMsgBoxWin* b) { QTest::mouseClick(b->PushButton1(), Qt::LeftButton); }},
        {"Escape", [](MyMsgBoxWin* b) { QTest::keyClick(b, Qt::Key_Escape); }},
        {"close box", [](MyMsgBoxWin* b) { EXPECT_TRUE(windowManagerClose(b)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->MyMsgBox("Cannot create folder!\nInvalid Path!");
        QPointer<MyMsgBoxWin> box = MyMsgBoxWin::instance();
        // Fetching the box after MyMsgBox() gives the window that call has just opened, so the
        // case closes the one with the message.
        c.close(box);
        EXPECT_TRUE(box->isClosed());
        QPointer<MyMsgBoxWin> next = MyMsgBoxWin::instance();
        EXPECT_NE(next.data(), box.data());
        EXPECT_TRUE(next->MyMsgBoxText()->text().isEmpty()) << "a fresh box has no text";
        // The fresh box is closed as well, so the next round's message opens a window of its own.
        next->close();
    }
}

// ---------------------------------------------------------------- the real desktop

TEST_F(AuxWindowsTest, WidgetDesktopShowsAModalBoxOverTheMainWindow)
{
    WidgetDesktop real;
    QString shownText;
    QWidget* shownParent = nullptr;
    bool wasModal = false;
    // Queued before messageBox() blocks, and run while the box is up. The values are copied out
    // here because the box is no longer available once the call has returned. The locals captured
    // by reference outlive the blocking call.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shownText = box->text();
        shownParent = box->parentWidget();
        wasModal = box->isModal();
        // Ends the modal loop, without which messageBox() would not return.
        box->accept();
    });
    real.messageBox("ERROR: File not found! (zarnofwnotes.rtf)");
    EXPECT_EQ(shownText, "ERROR: File not found! (zarnofwnotes.rtf)");
    EXPECT_EQ(shownParent, main);
    EXPECT_TRUE(wasModal);

    // Needs a Unix-like system where this program exists. The second call names a file that was
    // never created, so a failed start must come back as false.
    EXPECT_TRUE(real.startDetached("/bin/true", {}));
    EXPECT_FALSE(real.startDetached(scratch.filePath("no-such-program"), {"arg"}));
}

TEST_F(AuxWindowsTest, WidgetDesktopChoosesAFolderInAModalChooser)
{
    WidgetDesktop real;
    const QString start = scratch.filePath("firmware");
    const QString chosen = scratch.filePath("firmware/newer");
    // Creates the starting folder along with the one inside it, so the chooser finds both.
    ASSERT_TRUE(QDir().mkpath(chosen));
    struct Case {
        const char* name;
        bool accept;
        QString expected;
    };
    const Case cases[] = {
        {"a folder chosen", true, chosen},
        {"cancelled", false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString title, acceptLabel, openedAt;
        QWidget* parent = nullptr;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            acceptLabel = dialog->labelText(QFileDialog::Accept);
            openedAt = dialog->directory().absolutePath();
            parent = dialog->parentWidget();
            if (c.accept) {
                // Nothing is selected in the dialog, so the folder it currently shows becomes the
                // choice: opened at "firmware", it returns "firmware/newer".
                dialog->setDirectory(chosen);
                // QFileDialog declares accept() as protected while QDialog has it public. Calling
                // through the base type compiles, and being virtual it still runs the chooser's
                // own version.
                static_cast<QDialog*>(dialog)->accept(); // the chooser's own accept, as its button
            } else {
                dialog->reject();
            }
        });
        // The callback above runs inside this call. A cancelled chooser has to give an empty path
        // and not the folder it started in.
        EXPECT_EQ(real.chooseFolder("Select Firmware Folder", "Select", start), c.expected);
        EXPECT_EQ(title, "Select Firmware Folder");
        EXPECT_EQ(acceptLabel, "Select");
        EXPECT_EQ(openedAt, start);
        EXPECT_EQ(parent, main);
    }
}

TEST_F(AuxWindowsTest, WidgetDesktopShowsBothTextsOfADialogAsPlainText)
{
    WidgetDesktop real;
    const QString message = "The Help System's HTML Viewer encounted a problem.";
    const QString explanation = "HTMLViewer.Error (-1100): The file cannot be read: <b>x</b>.htm";
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"caution", [&] { real.cautionDialog(message, explanation); }},
        {"question", [&] { real.questionDialog(message, explanation, "Visit"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMap<QString, Qt::TextFormat> formats;
        // Text formats are collected while the dialog is open, because its labels can be read only
        // then. The same callback serves both dialogs.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The labels are found by their text and not by name, so the test does not depend on
            // how the dialog is built. Hidden and empty ones, such as a label that holds just an
            // icon, are skipped.
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty())
                    formats.insert(label->text(), label->textFormat());
            // Dismisses the dialog so that the blocked call returns. The test does not look at
            // what the question answers.
            box->reject();
        });
        c.show();
        // Shown as written, tags and all: neither text is read as markup.
        ASSERT_TRUE(formats.contains(explanation)) << formats.keys().join(" | ").toStdString();
        // The check for the key has to come first: value() on a missing key returns a zero value,
        // which is Qt::PlainText, so this line alone would pass for a text that was never shown.
        EXPECT_EQ(formats.value(explanation), Qt::PlainText);
        ASSERT_TRUE(formats.contains(message));
        EXPECT_EQ(formats.value(message), Qt::PlainText);
    }
}

} // namespace
