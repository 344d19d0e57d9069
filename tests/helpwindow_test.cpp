// The help window over a fixture help folder: opening, the contents and index lists, topic
// selection, page kinds, the view's events, Back/Next/Home, start errors and the layout.
#include "core/Globals.h"
#include "support/HelpWindowFixture.h"

#include "help/HelpBrowser.h"
#include "help/HelpCanvas.h"
#include "help/HelpPictures.h"
#include "help/HelpTreeList.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraPaths.h"
#include "help/QuivraViewer.h"
#include "windows/EdgeAnchors.h"
#include "support/HelpFixture.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using HelpWindowTest = HelpWindowFixture;

// The window opened by the fixture starts on home.htm, and the expectations go through the three
// places that must agree about it: the page shown, the one history entry and the selected row of
// the contents.
TEST_F(HelpWindowTest, OpensOnTheHomePageWithContentsAndIndex)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Zarno Utility Help");
    EXPECT_EQ(w->HomePage, help.file("home.htm"));
    EXPECT_TRUE(desktop.cautions.isEmpty());
    EXPECT_TRUE(shown(w).contains("Home"));
    EXPECT_EQ(w->HelpTabs()->currentIndex(), 0);
    // The start page is entered once, without lighting Back.
    EXPECT_EQ(w->history().count(), 1);
    // History entries hold the canonical path of a file, so the expected value goes through
    // canon() as well. A plain fixture path could differ where the temporary folder is reached
    // through a link.
    EXPECT_EQ(w->history().fileAt(0), canon("home.htm"));
    EXPECT_EQ(w->history().titleAt(0), "Home");
    EXPECT_FALSE(w->history().canGoBack());
    EXPECT_FALSE(w->history().canGoNext());
    EXPECT_TRUE(w->BtnPrint()->isVisible());
    EXPECT_TRUE(w->BtnPrint()->isEnabled());

    HelpTreeList* list = w->HelpList();
    // The home page stands at the top level, so no chapter has to open and just the five top rows
    // are listed.
    EXPECT_EQ(rows(list), (QStringList{"Getting Started", "Home", "Reference", "Reference", "Empty"}));
    EXPECT_EQ(list->selectedText(), "Home");
    EXPECT_EQ(list->listIndex(), 1);
    EXPECT_TRUE(list->isFolder(0));
    EXPECT_FALSE(list->isFolder(1));
    // Column 1 holds the path of the row's element in the XML file, column 2 its element name and
    // column 3 its source. The number in brackets counts elements of the same name from 1, not
    // rows: Home is row 1 but page[1], because the row above it is a chapter.
    EXPECT_EQ(list->cell(0, 1), "helpbook/chapter[1]");
    EXPECT_EQ(list->cell(0, 2), "chapter");
    EXPECT_EQ(list->cell(0, 3), "");
    // A chapter row also carries its XML node as a tag on column 1, while the page row checked
    // below has no tag there.
    EXPECT_TRUE(list->cellTag(0, 1).value<pugi::xml_node>());
    EXPECT_EQ(list->rowPicture(0), bookblue());
    EXPECT_EQ(list->cell(1, 1), "helpbook/page[1]");
    EXPECT_EQ(list->cell(1, 2), "page");
    EXPECT_EQ(list->cell(1, 3), "home.htm");
    EXPECT_EQ(list->rowPicture(1), docwhite());
    EXPECT_FALSE(list->cellTag(1, 1).isValid());
    // Two chapters are called Reference, so the name cannot tell them apart but the path can: row
    // 3 is the third chapter element.
    EXPECT_EQ(list->cell(3, 1), "helpbook/chapter[3]");

    HelpTreeList* index = w->IndexList();
    EXPECT_EQ(rows(index), (QStringList{"Abacus", "about", "Above", "Web link"}));
    EXPECT_EQ(index->cell(1, 1), "helpindex/topic[2]");
    EXPECT_EQ(index->cell(1, 2), "topic");
    // The index keeps the source as written, with its blank still encoded. Decoding happens when
    // the topic is opened.
    EXPECT_EQ(index->cell(1, 3), "tools/first%20steps.htm");
    for (int i = 0; i < index->rowCount(); ++i)
        EXPECT_EQ(index->rowPicture(i), nullptr);
}

// ListTOC relists the contents for a given file, opening the chapters that lead to it. Each case
// gives the complete list of rows, so a chapter opened too many fails as surely as one too few.
TEST_F(HelpWindowTest, TheContentsFollowThePageThroughNestedChapters)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    HelpTreeList* list = w->HelpList();
    // The field open holds the row numbers of the expanded chapters in the finished list. For the
    // page two chapters deep that is 0 for Getting Started and 2 for Tools/Extras, which is itself
    // a child of row 0.
    const struct {
        const char* name;
        QString file;
        QStringList rows;
        QString selected;
        QList<int> open;
    } cases[] = {
        {"two chapters deep", help.file("tools/first steps.htm"),
         {"Getting Started", "Welcome", "Tools/Extras", "First Steps", "Deep", "Home", "Reference", "Reference", "Empty"},
         "First Steps", {0, 2}},
        {"the second of two chapters of one name", help.file("second.htm"),
         {"Getting Started", "Home", "Reference", "Notes", "Web", "Script", "Anchor", "No Source", "Reference", "Empty"},
         "", {2}},
        {"a file no source names", help.file("Readme.TXT"),
         {"Getting Started", "Home", "Reference", "Reference", "Empty"}, "", {}},
        {"the help folder itself", help.folder(), {"Getting Started", "Home", "Reference", "Reference", "Empty"}, "", {}},
    };
    // The cases share one window, so each call must also undo what the case before it opened. The
    // last two expect the five closed top rows again.
    for (const auto& c : cases) {
        w->ListTOC(c.file);
        EXPECT_EQ(rows(list), c.rows) << c.name;
        EXPECT_EQ(list->selectedText(), c.selected) << c.name;
        // The expanded rows are gathered from the whole list and compared as a list, which also
        // catches a chapter that is open without being expected.
        QList<int> open;
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->expanded(i))
                open << i;
        EXPECT_EQ(open, c.open) << c.name;
        for (int i : c.open)
            EXPECT_EQ(list->rowPicture(i), bookblueopen()) << c.name;
    }
    // The last case left each chapter closed, so the deep page is listed again before its row is
    // read. Its path names both chapters above it.
    w->ListTOC(help.file("tools/first steps.htm"));
    EXPECT_EQ(list->cell(3, 1), "helpbook/chapter[1]/chapter[1]/page[1]");
    EXPECT_EQ(list->cell(3, 3), "tools/first steps.htm");
}

TEST_F(HelpWindowTest, ATenThousandRowListIsFilledAndItsTopicOpenedInTime)
{
    // What a first window costs once per program (fonts, styles) is not the list's.
    ASSERT_NE(open(), nullptr);

    // One chapter of 10,000 pages; only the two pages opened exist.
    constexpr int kTopics = 10000;
    // Row 0 is Home and row 1 the chapter, so topic n stands at row 2 + n: topic 5 at row 7 and
    // topic 9993 at row 9995, in a list of 10002 rows.
    constexpr int kFirst = 5;
    constexpr int kPicked = kTopics - 7;
    QByteArray toc = "<helpbook><page name=\"Home\" source=\"home.htm\"/><chapter name=\"All\">";
    for (int i = 0; i < kTopics; ++i) {
        const QByteArray n = QByteArray::number(i);
        toc += "<page name=\"Topic " + n + "\" source=\"many/" + n + ".htm\"/>";
    }
    // The new contents file replaces the fixture's while the first window is still open. It takes
    // effect with the window that Run opens below.
    writeFile(help.file("qvtoc.xml"), toc + "</chapter></helpbook>");
    for (const int n : {kFirst, kPicked})
        writeFile(help.file("many/" + QString::number(n) + ".htm"),
                  HelpFixture::page("Topic", "<p>Topic " + QByteArray::number(n) + ".</p>"));

    // Opening on a page of the chapter lists the chapter's rows and selects the page's;
    // a click on a row near the end opens its topic.
    QuivraViewer* w = nullptr;
    // The measured block covers opening the window, filling the list, the click and the topic's
    // load. The ASSERT lines inside leave just the lambda when they fail, not the test, which is
    // why w is checked again afterwards.
    const qint64 cpuNs = leastCpuTimeNs(1, [&] {
        // The engine is run directly because the start page has to be one inside the big chapter,
        // so that its 10,000 rows are listed while the window opens.
        QuivraGlobals::Quivra->Run(QFileInfo(help.file("many/" + QString::number(kFirst) + ".htm")));
        w = QuivraEngine::openWindow();
        ASSERT_NE(w, nullptr);
        settle(w);
        ASSERT_EQ(w->HelpList()->rowCount(), 2 + kTopics);
        ASSERT_EQ(w->HelpList()->listIndex(), 2 + kFirst);
        QTreeWidgetItem* item = w->HelpList()->itemAt(2 + kPicked);
        // The row must be scrolled into view first: visualItemRect gives viewport coordinates, and
        // for a row far below they would lie outside the area that can be clicked.
        w->HelpList()->scrollToItem(item);
        QTest::mouseClick(w->HelpList()->viewport(), Qt::LeftButton, {}, w->HelpList()->visualItemRect(item).center());
        settle(w);
    });
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(shown(w).trimmed(), "Topic " + QString::number(kPicked) + ".");
    EXPECT_EQ(w->HelpList()->selectedText(), "Topic " + QString::number(kPicked));
    EXPECT_EQ(w->history().fileAt(w->history().current()), canon("many/" + QString::number(kPicked) + ".htm"));
    // A list that walked its rows for every row question needs tens of seconds here.
    EXPECT_LT(cpuNs, 2'000'000'000) << "processor time " << cpuNs / 1e6 << " ms";
}

// The row numbers below shift with each chapter that opens or closes, so the order of the steps
// matters: a step counts on the list that the one before it left.
TEST_F(HelpWindowTest, ChaptersListTheirChildrenWhenOpenedAndDropThemWhenClosed)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    HelpTreeList* list = w->HelpList();
    // Listing the folder itself selects no page and closes the chapters, which gives a known start
    // of five rows.
    w->ListTOC(help.folder());
    list->setExpanded(0, true); // from code: the expand event has run when this returns
    // RowsAdded tells how many rows the last expansion put in, not how many the list has.
    EXPECT_EQ(w->RowsAdded(), 2);
    EXPECT_EQ(list->cell(1, 1), "helpbook/chapter[1]/page[1]");
    EXPECT_EQ(list->cell(2, 1), "helpbook/chapter[1]/chapter[1]");
    EXPECT_EQ(list->rowPicture(0), bookblueopen());
    EXPECT_EQ(list->rowPicture(2), bookblue());
    // Row 2 is now Tools/Extras, a child of row 0. Its own two children go in at rows 3 and 4,
    // which makes 5 + 2 + 2 = 9 rows.
    list->setExpanded(2, true);
    EXPECT_EQ(w->RowsAdded(), 2);
    EXPECT_EQ(list->cell(4, 1), "helpbook/chapter[1]/chapter[1]/page[2]");
    EXPECT_EQ(list->rowCount(), 9);

    // Closing the outer chapter must take the rows of the nested one with it, so the list goes
    // from nine rows straight back to five.
    list->setExpanded(0, false);
    EXPECT_EQ(rows(list), (QStringList{"Getting Started", "Home", "Reference", "Reference", "Empty"}));
    EXPECT_EQ(list->rowPicture(0), bookblue());
    // Opening it again lists the children afresh. The nested chapter comes back closed although it
    // was open when its parent closed.
    list->setExpanded(0, true);
    EXPECT_EQ(list->cell(2, 1), "helpbook/chapter[1]/chapter[1]");
    EXPECT_FALSE(list->expanded(2));

    // An empty chapter adds nothing; the double click toggles the selected chapter.
    list->setExpanded(6, true);
    EXPECT_EQ(w->RowsAdded(), 0);
    // The double click handler is given no row and works on the selected one, so the selection has
    // to be set first. Row 5 is the second Reference chapter.
    list->setListIndex(5);
    w->HelpList_DoubleClick();
    EXPECT_TRUE(list->expanded(5));
    EXPECT_EQ(list->cell(6, 1), "helpbook/chapter[3]/page[1]");
    w->HelpList_DoubleClick();
    EXPECT_FALSE(list->expanded(5));
}

// A contents row opens through its click handler, an index row as soon as it is selected. Both end
// in a page load that is recorded in the history, or in an address handed to the desktop.
TEST_F(HelpWindowTest, RowsOfTheListsOpenTheirTopics)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    HelpTreeList* list = w->HelpList();
    list->setExpanded(0, true);
    // The click handler needs a selected row besides the row number it is given, so the selection
    // is set first, as a real click would do.
    list->setListIndex(1);
    EXPECT_FALSE(w->HelpList_CellClick(1, 0));
    settle(w);
    EXPECT_TRUE(shown(w).contains("Welcome"));
    EXPECT_EQ(w->history().count(), 2);
    // The history runs from newest to oldest: the page just opened is entry 0 and the start page
    // has moved to entry 1.
    EXPECT_EQ(w->history().fileAt(0), canon("intro.htm"));
    EXPECT_TRUE(w->history().canGoBack());
    EXPECT_TRUE(list->expanded(0)); // a click does not rebuild the contents

    // A chapter row opens nothing; neither does a row of a list without selection.
    list->setListIndex(0);
    w->HelpList_CellClick(0, 0);
    list->setListIndex(-1);
    w->HelpList_CellClick(1, 0);
    EXPECT_EQ(w->history().count(), 2);

    // An index topic: the blank of its source is decoded, and the contents follow.
    w->IndexList()->setListIndex(1);
    settle(w);
    EXPECT_TRUE(shown(w).contains("First steps."));
    EXPECT_EQ(w->history().fileAt(0), canon("tools/first steps.htm"));
    EXPECT_EQ(list->selectedText(), "First Steps");

    // A web topic goes to the desktop; script and anchor rows open nothing.
    w->IndexList()->setListIndex(3);
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], QUrl("https://example.com/"));
    // Relisting for second.htm opens the chapter at row 2, which puts Notes at row 3 and the four
    // rows tried below at 4 to 7.
    w->ListTOC(help.file("second.htm"));
    const int count = w->history().count();
    for (int row : {4, 5, 6, 7}) { // Web, Script, Anchor, No Source
        list->setListIndex(row);
        w->HelpList_CellClick(row, 0);
    }
    EXPECT_EQ(w->history().count(), count);
    // One address came from the index and one from the Web row, so the Script, Anchor and No
    // Source rows added none.
    ASSERT_EQ(desktop.urls.size(), 2);
    // The fully encoded form is compared because a readable form of the address could show the
    // blank decoded and hide a wrong encoding.
    EXPECT_EQ(desktop.urls[1].toString(QUrl::FullyEncoded), "http://example.com/a%20b");
    EXPECT_TRUE(desktop.cautions.isEmpty());
}

// The second argument of LoadHelpFile asks for a history entry. The third, together with the last,
// asks for the search text to be highlighted.
TEST_F(HelpWindowTest, FilesShowByTheirKind)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    int count = w->history().count();
    w->LoadHelpFile(help.file("Readme.TXT"), true, false, "");
    settle(w);
    EXPECT_EQ(shown(w).trimmed(), "Read me");
    // The count is raised along with the check and serves as the base for the later ones, so each
    // of them speaks for its own load alone.
    EXPECT_EQ(w->history().count(), ++count);

    w->LoadHelpFile(help.file("notes.txt"), false, false, "");
    settle(w);
    EXPECT_TRUE(shown(w).contains("<b>notes</b>")); // text stays text
    EXPECT_EQ(w->history().count(), count);

    // The upper-case ending must still be taken as a picture. A picture is shown but not recorded,
    // even though an entry is asked for here.
    w->LoadHelpFile(help.file("diagram.PNG"), true, false, "");
    settle(w);
    EXPECT_TRUE(w->HelpView()->toHtml().contains("<img"));
    EXPECT_EQ(w->history().count(), count);

    const QString before = shown(w);
    // Each of these files is refused: the page shown and the history stay as they were, and
    // IsQVLink is not left set by the failed call.
    for (const QString& file : {help.file("manual.pdf"), help.file("none.htm"), help.outside(), help.file("link-out.htm"),
                                QString()}) {
        w->LoadHelpFile(file, true, false, "");
        EXPECT_FALSE(w->IsQVLink()) << file.toStdString();
    }
    // Pending events run first. Otherwise a load that was merely queued would look the same as one
    // that was refused.
    QApplication::processEvents();
    EXPECT_EQ(shown(w), before);
    EXPECT_EQ(w->history().count(), count);

    // Highlighting needs both search switches.
    w->LoadHelpFile(help.file("intro.htm"), false, true, "welcome");
    settle(w);
    // A highlighted match turns up in capitals in the page's text, so the plain text is enough to
    // see whether highlighting took place.
    EXPECT_TRUE(w->HelpView()->toPlainText().contains("WELCOME"));
    w->ShowSearchHighlights = false;
    // The same call as before, with the window's own switch off: the argument alone does not
    // highlight.
    w->LoadHelpFile(help.file("intro.htm"), false, true, "welcome");
    settle(w);
    EXPECT_FALSE(w->HelpView()->toPlainText().contains("WELCOME"));
    EXPECT_TRUE(desktop.cautions.isEmpty());
}

// The steps build on one another. The page left by one link is the base for the next relative one,
// and count is the history length that the later sums start from.
TEST_F(HelpWindowTest, TheFourEventsOfTheView)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);

    // Link about to be followed.
    EXPECT_TRUE(w->HelpView_CancelLoad("http://example.com/"));
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], QUrl("http://example.com/"));
    EXPECT_TRUE(w->HelpView_CancelLoad("QVScript:Open%20Log"));
    EXPECT_TRUE(w->HelpView_CancelLoad("javascript:x('http://a')"));
    EXPECT_FALSE(w->HelpView_CancelLoad(QUrl::fromLocalFile(help.file("intro.htm")).toString()));
    EXPECT_EQ(desktop.urls.size(), 1);

    // Page complete: a followed link is recorded and the contents follow it.
    w->LoadHelpFile(help.file("intro.htm"), false, false, "");
    settle(w);
    const int count = w->history().count();
    emit w->HelpView()->anchorClicked(QUrl("tools/first%20steps.htm"));
    // The entry is made when the page is complete, which is after the signal has returned, so the
    // test waits for the count to rise.
    ASSERT_TRUE(waitUntil([&] { return w->history().count() == count + 1; }));
    EXPECT_TRUE(shown(w).contains("First steps."));
    EXPECT_EQ(w->history().fileAt(0), canon("tools/first steps.htm"));
    EXPECT_EQ(w->history().titleAt(0), "First Steps");
    EXPECT_EQ(w->HelpList()->selectedText(), "First Steps");
    EXPECT_TRUE(w->history().canGoBack());

    // A relative link with ".." inside the folder loads; a fragment names no file to record.
    emit w->HelpView()->anchorClicked(QUrl("../home.htm#x"));
    ASSERT_TRUE(waitUntil([&] { return shown(w).contains("Home"); }));
    // An entry made late would be missed if the count were read as soon as the text appears, so
    // pending events run first.
    QApplication::processEvents();
    EXPECT_EQ(w->history().count(), count + 1);

    // A file: link inside the folder loads like a relative one.
    emit w->HelpView()->anchorClicked(QUrl::fromLocalFile(help.file("second.htm")));
    ASSERT_TRUE(waitUntil([&] { return w->history().count() == count + 2; }));
    EXPECT_TRUE(shown(w).contains("Second."));
    emit w->HelpView()->anchorClicked(QUrl("home.htm"));
    ASSERT_TRUE(waitUntil([&] { return w->history().count() == count + 3; }));

    // A link out of the folder is a file that does not exist: an error, nothing loaded.
    emit w->HelpView()->anchorClicked(QUrl("../outside.htm"));
    ASSERT_TRUE(waitUntil([&] { return !desktop.cautions.isEmpty(); }));
    EXPECT_EQ(desktop.cautions[0][0], QuivraGlobals::ViewerErrorMessage);
    EXPECT_TRUE(shown(w).contains("Home"));
    EXPECT_EQ(w->history().count(), count + 3);
    EXPECT_FALSE(w->IsQVLink());

    // Status text.
    w->HelpView_StatusChanged("http://example.com/x");
    EXPECT_EQ(w->StatusLabel()->text(), "http://example.com/x");
    w->HelpView_StatusChanged("QVScript:Open");
    EXPECT_EQ(w->StatusLabel()->text(), "Click to Run Script");
    w->HelpView_StatusChanged(QUrl::fromLocalFile(help.file("intro.htm")).toString());
    EXPECT_EQ(w->StatusLabel()->text(), "");
    // The view's own signal is used here, to show that it is connected to the handler called
    // directly above.
    emit w->HelpView()->highlighted(QUrl("https://example.com/"));
    EXPECT_EQ(w->StatusLabel()->text(), "https://example.com/");

    // Load error.
    desktop.cautions.clear();
    desktop.events.clear();
    w->HelpView_Error(-1, "boom");
    ASSERT_EQ(desktop.cautions.size(), 1);
    EXPECT_EQ(desktop.cautions[0], (QStringList{"The Help System's HTML Viewer encounted a problem.",
                                                "HTMLViewer.Error (-1): boom"}));
    EXPECT_EQ(desktop.events, (QStringList{"beep", "caution"}));
}

// The middle of the first character of the link with this address, in the view's viewport.
QPoint linkPoint(HelpBrowser* view, const QString& href)
{
    // The document is walked block by block and, within a block, by runs of text of one format. A
    // link's address is part of that format, so the first run carrying it is where the link
    // begins.
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != href)
                continue;
            QTextCursor start(view->document());
            start.setPosition(fragment.position());
            QTextCursor end(view->document());
            end.setPosition(fragment.position() + 1);
            // cursorRect gives the caret's place in viewport coordinates. The carets before and
            // after the first character mark its two sides, and halfway between them is a point
            // surely inside the link.
            return QPoint((view->cursorRect(start).left() + view->cursorRect(end).left()) / 2,
                          view->cursorRect(start).center().y());
        }
    }
    // A point outside the viewport stands for a link that was not found, and the caller's anchorAt
    // check then fails before anything is clicked.
    return QPoint(-1, -1);
}

// Real mouse events are used, so the address passes through the whole way from the view's hit test
// to the desktop. Decoding or encoding it once too often on that way changes the text compared.
TEST_F(HelpWindowTest, ClickedLinksWithEncodedCharactersReachTheDesktop)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* name;
        QString href;
        bool external;
    };
    const Case cases[] = {
        {"web link with an encoded blank", "http://example.com/a%20b.pdf", true},
        {"mail link with an encoded subject", "mailto:help@example.com?subject=Zarno%20help", true},
        {"web link with an encoded percent sign", "https://example.com/100%25.htm", true},
        {"help page with an encoded blank", "tools/first%20steps.htm", false},
    };
    QByteArray body;
    for (const Case& c : cases)
        body += "<p><a href=\"" + c.href.toUtf8() + "\">" + QByteArray(c.name) + "</a></p>";
    writeFile(help.file("links.htm"), HelpFixture::page("Links", body));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is loaded anew for each case without a history entry, so each case starts from
        // the same page whatever the last one did.
        w->LoadHelpFile(help.file("links.htm"), false, false, "");
        settle(w);
        HelpBrowser* view = w->HelpView();
        const QPoint at = linkPoint(view, c.href);
        ASSERT_EQ(view->anchorAt(at), c.href);
        // The desktop keeps the addresses of the earlier cases, so the count before the click is
        // needed to tell whether this one added any.
        const qsizetype urls = desktop.urls.size();

        // Under the pointer the status line names the address; a help page names nothing.
        QTest::mouseMove(view->viewport(), at);
        ASSERT_TRUE(waitUntil([&] { return w->StatusLabel()->text() == (c.external ? c.href : QString()); }, 5000))
            << w->StatusLabel()->text().toStdString();

        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (c.external) {
            ASSERT_EQ(desktop.urls.size(), urls + 1);
            EXPECT_EQ(desktop.urls.last().toString(QUrl::FullyEncoded), c.href);
        } else {
            // A help page loads after the click has returned, so its text is waited for, and the
            // desktop must have been given nothing.
            ASSERT_TRUE(waitUntil([&] { return shown(w).contains("First steps."); }, 5000));
            EXPECT_EQ(desktop.urls.size(), urls);
        }
    }
    EXPECT_TRUE(desktop.cautions.isEmpty());
}

// The view is tested here without a help window, to pin down the timing the window relies on:
// completion is signalled later, from the event loop, and not from within the load call.
TEST(HelpBrowserAdapter, EveryLoadCompletesAfterTheCallReturns)
{
    HelpFixture help;
    RecordingDesktop desktop;
    HelpBrowser view(nullptr);
    view.setRootFolder(help.folder());
    QSignalSpy complete(&view, &HelpBrowser::documentComplete);
    QSignalSpy errors(&view, &HelpBrowser::loadError);
    view.loadFile(help.file("intro.htm"));
    // Nothing may be signalled yet, so a caller can finish its own work after loadFile before the
    // page reports itself complete.
    EXPECT_EQ(complete.size(), 0);
    ASSERT_TRUE(complete.wait(2000));
    EXPECT_EQ(complete[0][0].toString(), QUrl::fromLocalFile(QFileInfo(help.file("intro.htm")).canonicalFilePath()).toString());
    view.loadHtml("<body><a href=\"tools/deep.htm\">x</a></body>", help.file("intro.htm"));
    ASSERT_TRUE(complete.wait(2000));
    // Ready-made HTML is shown under the address of the file passed with it, which is what its
    // relative links are resolved against.
    EXPECT_EQ(view.currentUrl(), QUrl::fromLocalFile(help.file("intro.htm")));
    view.loadFile(help.outside());
    ASSERT_TRUE(complete.wait(2000));
    // A file outside the root folder raises one error and still completes, so there are three
    // completions for three loads. Code waiting for a completion is not left hanging by a failed
    // load.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(complete.size(), 3);
    // A relative link resolves against the page shown.
    QSignalSpy cancel(&view, &HelpBrowser::cancelLoad);
    emit view.anchorClicked(QUrl("tools/deep.htm"));
    ASSERT_EQ(cancel.size(), 1);
    // The refused load did not change the base: the link is still resolved against intro.htm and
    // leads to tools/deep.htm in the help folder.
    EXPECT_EQ(cancel[0][0].toString(), QUrl::fromLocalFile(help.file("tools/deep.htm")).toString());
}

// The newest entry has number 0, so Back raises the current number and Next lowers it. The letters
// in the comments name the pages in the order they are visited.
TEST_F(HelpWindowTest, BackNextAndHomeWalkTheHistory)
{
    QuivraViewer* w = open(); // A: home
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->BtnBack_MouseDown(0, 0)); // nothing to go back to
    EXPECT_FALSE(w->BtnNext_MouseDown(0, 0));
    EXPECT_EQ(w->history().current(), 0);

    w->LoadHelpFile(help.file("intro.htm"), true, false, "");  // B
    // After this the history reads C, B, A as entries 0, 1 and 2, although the two loads follow
    // each other without waiting for the first page.
    w->LoadHelpFile(help.file("second.htm"), true, false, ""); // C
    settle(w);
    auto state = [&] {
        // The text holds the current entry, then 1 or 0 for whether Back and Next are possible. "0
        // 1 0" is the newest page with older ones behind it.
        return QString("%1 %2 %3").arg(w->history().current()).arg(w->history().canGoBack()).arg(w->history().canGoNext());
    };
    EXPECT_EQ(state(), "0 1 0");
    EXPECT_TRUE(shown(w).contains("Second."));

    EXPECT_FALSE(w->BtnBack_MouseDown(3, 3));
    settle(w);
    EXPECT_EQ(state(), "1 1 1");
    EXPECT_TRUE(shown(w).contains("Welcome"));
    EXPECT_EQ(w->HelpList()->selectedText(), "Welcome");
    w->BtnBack_MouseDown(3, 3);
    settle(w);
    // Entry 2 is the oldest, so Back is off and just Next remains.
    EXPECT_EQ(state(), "2 0 1");
    EXPECT_TRUE(shown(w).contains("Home"));
    w->BtnBack_MouseDown(3, 3); // Back is off: nothing moves
    EXPECT_EQ(state(), "2 0 1");
    w->BtnNext_MouseDown(3, 3);
    settle(w);
    EXPECT_EQ(state(), "1 1 1");
    EXPECT_TRUE(shown(w).contains("Welcome"));

    // Standing on B, a new page D goes in at B's place.
    w->LoadHelpFile(help.file("tools/first steps.htm"), true, false, "");
    settle(w);
    EXPECT_EQ(w->history().count(), 4);
    // C, B, A has become C, D, B, A. The current number stays 1 and now means D, so Next leads to
    // C and Back would lead to B.
    EXPECT_EQ(w->history().fileAt(1), canon("tools/first steps.htm"));
    EXPECT_EQ(state(), "1 1 1");
    w->BtnNext_MouseDown(3, 3);
    settle(w);
    EXPECT_EQ(state(), "0 1 0");
    EXPECT_TRUE(shown(w).contains("Second."));
    EXPECT_EQ(w->history().count(), 4); // Back and Next record nothing

    // Home records the home page again, even when it is shown.
    w->BtnHome_MouseDown(1, 1);
    settle(w);
    EXPECT_TRUE(shown(w).contains("Home"));
    EXPECT_EQ(w->history().count(), 5);
    EXPECT_EQ(w->HelpList()->selectedText(), "Home");
    // With no home page set, the button does nothing and the history keeps its five entries.
    w->HomePage.clear();
    w->BtnHome_MouseDown(1, 1);
    EXPECT_EQ(w->history().count(), 5);
}

// Each case damages a help folder of its own and then starts the engine on it. The expected texts
// are listed in the order the cautions must appear.
TEST_F(HelpWindowTest, StartErrorsShowTheirMessagesAndNoWindow)
{
    const QString message = "The Help System encounted a problem.";
    const struct {
        const char* name;
        std::function<void(const HelpFixture&)> spoil;
        QStringList explanations;
    } cases[] = {
        {"contents missing", [](const HelpFixture& h) { QFile::remove(h.file("qvtoc.xml")); },
         {QuivraViewer::ContentsMissing}},
        {"contents malformed", [](const HelpFixture& h) { writeFile(h.file("qvtoc.xml"), "<helpbook><page></helpbook>"); },
         {QuivraViewer::ContentsBadXml}},
        {"both malformed",
         [](const HelpFixture& h) {
             // Both files are damaged in one case to show that checking goes on after the first
             // error: the contents are reported first, then the index.
             writeFile(h.file("qvtoc.xml"), "<helpbook>");
             writeFile(h.file("qvindex.xml"), "<helpindex><topic></helpindex>");
         },
         {QuivraViewer::ContentsBadXml, QuivraViewer::IndexBadXml}},
        {"index missing", [](const HelpFixture& h) { QFile::remove(h.file("qvindex.xml")); }, {QuivraViewer::IndexMissing}},
        {"help folder missing", [](const HelpFixture& h) { QDir(h.folder()).removeRecursively(); },
         {"The \"Help\" folder is missing! This folder must remain in the same directory as the application."}},
    };
    for (const auto& c : cases) {
        // A fresh folder for each pass keeps the damage of one case from reaching the next.
        HelpFixture spoilt;
        c.spoil(spoilt);
        QuivraGlobals::Quivra->HelpFolder = spoilt.folder();
        desktop.cautions.clear();
        desktop.events.clear();
        // Zero is a width no window has, so finding the designed width at the end proves that this
        // run wrote it.
        QuivraGlobals::QHelpWidth = 0;
        QuivraGlobals::Quivra->Run(QFileInfo(spoilt.file("home.htm")));
        EXPECT_EQ(QuivraEngine::openWindow(), nullptr) << c.name;
        QStringList explanations;
        for (const QStringList& caution : desktop.cautions) {
            EXPECT_EQ(caution[0], message) << c.name;
            explanations << caution[1];
        }
        EXPECT_EQ(explanations, c.explanations) << c.name;
        QStringList expectedEvents;
        // Each explanation comes with its own beep and caution, so the case with two errors
        // expects four events in turn.
        for (int i = 0; i < c.explanations.size(); ++i)
            expectedEvents << "beep" << "caution";
        EXPECT_EQ(desktop.events, expectedEvents) << c.name;
        // The unshown window still recorded its geometry as it closed.
        EXPECT_EQ(QuivraGlobals::QHelpWidth, QuivraViewer::DesignedWidth) << c.name;
    }
}

// The expected places follow from the designed size of 700 by 400. At 1000 by 600 a control held
// at both sides grows by 300 in width and 200 in height, so the page view goes from 460 by 370 to
// 760 by 570.
TEST_F(HelpWindowTest, ControlsKeepTheirDistancesToTheLockedEdges)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    w->resize(1000, 600);
    EXPECT_EQ(inWindow(w->HelpView()), QRect(240, 0, 760, 570));
    EXPECT_EQ(inWindow(w->StatusLabel()), QRect(243, 575, 742, 20));
    for (QWidget* b : {static_cast<QWidget*>(w->BtnUp()), static_cast<QWidget*>(w->BtnDown()),
                       static_cast<QWidget*>(w->BtnSmaller()), static_cast<QWidget*>(w->BtnLarger())})
        EXPECT_EQ(inWindow(b).top(), 576);
    EXPECT_EQ(inWindow(w->HelpTabs()), QRect(-1, 44, 232, 531));
    EXPECT_EQ(inWindow(w->HelpList()), QRect(-1, 44, 231, 526));
    EXPECT_EQ(inWindow(w->SearchList()).height(), 498);
    EXPECT_EQ(inWindow(w->IndexList()).height(), 498);
    EXPECT_EQ(inWindow(w->BtnContents()), QRect(0, 4, 37, 32));
    EXPECT_EQ(inWindow(w->TopNavBar()), QRect(108, 4, 132, 32));
    EXPECT_EQ(inWindow(w->BtnBack()), QRect(117, 5, 21, 27));
    EXPECT_EQ(inWindow(w->SearchField()), QRect(5, 44, 190, 22));
    EXPECT_EQ(inWindow(w->IndexField()), QRect(5, 44, 225, 22));
    EXPECT_EQ(inWindow(w->SearchBtn()), QRect(200, 44, 30, 22));
    EXPECT_EQ(inWindow(w->TopNavSpacer()), QRect(0, 0, 240, 4));
    EXPECT_EQ(inWindow(w->VertGrabber()).left(), 233);

    // A control moved while the window is large keeps its locked edges afterwards.
    EdgeAnchors anchors(w, QSize(QuivraViewer::DesignedWidth, QuivraViewer::DesignedHeight));
    QWidget probe(w);
    // The place is given as it is at the designed size, and the four flags hold the distance to
    // each edge of the window: 240 left, 0 top, 0 right and 30 bottom.
    anchors.add(&probe, QRect(240, 0, 460, 370), EdgeAnchors::Left | EdgeAnchors::Top | EdgeAnchors::Right | EdgeAnchors::Bottom);
    anchors.apply();
    EXPECT_EQ(probe.geometry(), QRect(240, 0, 760, 570));
    // moveTo takes a place that is meant for the window's present size. The distances kept from
    // now on are 300 at the left, 0 at the right and 30 at the bottom.
    anchors.moveTo(&probe, QRect(300, 0, 700, 570));
    EXPECT_EQ(probe.geometry(), QRect(300, 0, 700, 570));
    w->resize(900, 500);
    // The window lays out its own controls on a resize, but this extra set of anchors must be
    // applied by hand. At 900 by 500 the probe becomes 900 - 300 = 600 wide and 500 - 30 = 470
    // high.
    anchors.apply();
    EXPECT_EQ(probe.geometry(), QRect(300, 0, 600, 470));
    EXPECT_EQ(inWindow(w->HelpView()), QRect(240, 0, 660, 470));

    w->resize(300, 100); // below the minimum
    EXPECT_EQ(w->size(), QSize(400, 200));
    // The size is held at 400 by 200, which leaves 400 - 240 = 160 by 200 - 30 = 170 for the view.
    // The lists lose the same 400 in height that the window lost since 600, so 498 becomes 98.
    EXPECT_EQ(inWindow(w->HelpView()).size(), QSize(160, 170));
    EXPECT_EQ(inWindow(w->HelpTabs()).height(), 131);
    EXPECT_EQ(inWindow(w->HelpList()).height(), 126);
    EXPECT_EQ(inWindow(w->IndexList()).height(), 98);
}

TEST_F(HelpWindowTest, ASecondRequestReplacesTheWindowAndClosingRecordsItsPlace)
{
    QuivraViewer* first = open();
    ASSERT_NE(first, nullptr);
    // The guarded pointer turns null when the window is destroyed, which makes that visible
    // without touching the plain pointer afterwards.
    QPointer<QuivraViewer> gone(first);
    first->resize(650, 380);
    QuivraViewer* second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The first window was resized by hand, so these values can just come from its closing when
    // the second one was requested.
    EXPECT_EQ(QuivraGlobals::QHelpWidth, 650);
    EXPECT_EQ(QuivraGlobals::QHelpHeight, 380);
    // The closed window is deleted through a deferred delete event. Sending it here settles the
    // matter before the pointer and the window count are checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    int viewers = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        viewers += qobject_cast<QuivraViewer*>(w) != nullptr;
    EXPECT_EQ(viewers, 1);
    EXPECT_EQ(second->size(), QSize(700, 400)); // the designed size, whatever the last one was

    // Control+W closes, W alone does not; the key is never taken.
    EXPECT_FALSE(second->Event_KeyDown("w", false));
    EXPECT_FALSE(second->isClosed());
    // With Control held the key's text is not "w" but the control character 0x17, W being letter
    // 23. The event goes to the page view, to show that the window notices the key while another
    // control has it.
    QKeyEvent ctrlW(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, "\x17");
    QApplication::sendEvent(second->HelpView(), &ctrlW);
    EXPECT_TRUE(second->isClosed());
    EXPECT_EQ(QuivraEngine::openWindow(), nullptr);
}

TEST_F(HelpWindowTest, EveryControlThatTakesTheFocusHasAName)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    int focusable = 0;
    for (QWidget* child : w->findChildren<QWidget*>()) {
        // Left out are controls that cannot take the focus and the inner parts Qt creates itself,
        // whose object names begin with "qt_".
        if (child->focusPolicy() == Qt::NoFocus || child->parentWidget() == nullptr
            || child->objectName().startsWith("qt_"))
            continue;
        if (qobject_cast<QAbstractScrollArea*>(child->parentWidget()))
            continue; // the viewport of a list or of the page
        ++focusable;
        EXPECT_FALSE(child->accessibleName().isEmpty()) << child->objectName().toStdString();
    }
    // A lower bound on the count keeps the test from passing just because the loop found nothing
    // to check.
    EXPECT_GE(focusable, 6);
    for (HelpCanvas* button : {w->BtnBack(), w->BtnNext(), w->BtnHome(), w->BtnHistory(), w->BtnUp()})
        EXPECT_EQ(button->accessibleName(), button->toolTip());
    EXPECT_EQ(w->SearchBtn()->accessibleName(), "Find");
}

// The search ignores case and gives the first row whose name begins with the text, or -1. "ABO"
// fits both about and Above and gives 1, and one more letter moves it on to 2.
TEST(HelpIndexTypeAhead, FirstNameThatBeginsWithTheTypedText)
{
    const QStringList names{"Abacus", "about", "Above", "Zebra"};
    EXPECT_EQ(QuivraViewer::typeAheadRow(names, "ab"), 0);
    EXPECT_EQ(QuivraViewer::typeAheadRow(names, "ABO"), 1);
    EXPECT_EQ(QuivraViewer::typeAheadRow(names, "abov"), 2);
    EXPECT_EQ(QuivraViewer::typeAheadRow(names, "zeb"), 3); // only on the last row
    EXPECT_EQ(QuivraViewer::typeAheadRow(names, "x"), -1);
    // Each name begins with the empty text, so the first row is found. In an empty list there is
    // no row to give, whatever the text.
    EXPECT_EQ(QuivraViewer::typeAheadRow(names, ""), 0);
    EXPECT_EQ(QuivraViewer::typeAheadRow(names, "Zebras"), -1); // a shorter name never matches
    EXPECT_EQ(QuivraViewer::typeAheadRow({}, "a"), -1);
}

TEST_F(HelpWindowTest, EngineSettingsReachTheWindow)
{
    QuivraEngine* engine = QuivraGlobals::Quivra;
    // The start values are read before a window opens, because a closing window writes its size
    // into the same globals.
    EXPECT_EQ(QuivraGlobals::QHelpLeft, 80);
    EXPECT_EQ(QuivraGlobals::QHelpTop, 80);
    EXPECT_EQ(QuivraGlobals::QHelpWidth, 900);
    EXPECT_EQ(QuivraGlobals::QHelpHeight, 600);
    EXPECT_EQ(engine->FontName, "Arial");
    EXPECT_EQ(engine->AltFont, "Helvetica");
    EXPECT_EQ(engine->FontSize, 11);
    EXPECT_TRUE(engine->AutoSet);

    // Printing off hides the print button; a print setting is copied only when set; a
    // missing row picture draws nothing; the remembered place is used without AutoSet.
    engine->ShowPrintButton = false;
    engine->PrintSettings = "A4";
    // Row 1 is the home page in the contents, so without the page picture its row must have none.
    engine->IconPage = nullptr;
    engine->AutoSet = false;
    // This size differs from both the start values and the designed 700 by 400, so the window can
    // just have taken it from here.
    QuivraGlobals::QHelpWidth = 640;
    QuivraGlobals::QHelpHeight = 480;
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->BtnPrint()->isVisible());
    EXPECT_FALSE(w->BtnPrint()->isEnabled());
    EXPECT_EQ(w->PrintSettings, "A4");
    EXPECT_EQ(w->HelpList()->rowPicture(1), nullptr);
    EXPECT_EQ(w->size(), QSize(640, 480));
    EXPECT_FALSE(w->BtnPrint_MouseDown(0, 0));
}

TEST(HelpErrorReports, BeepThenTheCautionWithItsTexts)
{
    RecordingDesktop desktop;
    // An empty explanation does not suppress the report: the beep and the caution still come, with
    // an empty second text.
    QuivraGlobals::QVError("");
    QuivraGlobals::QVViewerError(42, "gone");
    EXPECT_EQ(desktop.events, (QStringList{"beep", "caution", "beep", "caution"}));
    ASSERT_EQ(desktop.cautions.size(), 2);
    EXPECT_EQ(desktop.cautions[0], (QStringList{"The Help System encounted a problem.", ""}));
    EXPECT_EQ(desktop.cautions[1],
              (QStringList{"The Help System's HTML Viewer encounted a problem.", "HTMLViewer.Error (42): gone"}));
    EXPECT_TRUE(QuivraGlobals::QVViewerStatus(true));
    EXPECT_FALSE(QuivraGlobals::QVViewerStatus(false));
    QuivraGlobals::QVPrint();
    QuivraGlobals::QVClosed();
    // The status, print and closed calls above must neither beep nor show a caution, so there are
    // still the four events of the two errors.
    EXPECT_EQ(desktop.events.size(), 4);
}

TEST(HelpPictureCache, SharedOnceFoundAndAskedAgainWhileMissing)
{
    EXPECT_NE(docwhite(), nullptr);
    // Equal pointers mean that the picture is loaded once and shared, not merely that two copies
    // look alike.
    EXPECT_EQ(docwhite(), docwhite());
    EXPECT_NE(navback(), navbackcr());
    EXPECT_FALSE(navback()->isNull());
    HelpPicture present(QStringLiteral("navhome.bmp"));
    QPixmap* p = present.get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(present.get(), p);
    // The second get was answered from the stored picture without another lookup.
    EXPECT_EQ(present.lookups(), 1);
    HelpPicture missing(QStringLiteral("nosuch.bmp"));
    EXPECT_EQ(missing.get(), nullptr);
    EXPECT_EQ(missing.get(), nullptr);
    // A failed lookup is not remembered, so each get tries again and a picture that turns up later
    // can still be found.
    EXPECT_EQ(missing.lookups(), 2);
    // Every picture of the window is there.
    for (auto* fn : {docwhite, grabber, bookblueopen, bookblue, navhome, contentsmask, navhomemask, navsearchmask,
                     navsearch, navindexmask, navindex, navfind, navhistorymask, navnextmask, navbackmask, navback,
                     navnext, navbackcr, navnextcr, navhistory, navhistorycr, navlstexp, navlstcoll, navlstup,
                     navlstdown, navtssmall, navtslarge, navprintmask, navprint})
        EXPECT_NE(fn(), nullptr);
}

} // namespace
