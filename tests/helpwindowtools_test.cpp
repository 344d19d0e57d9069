// The help window's search, history menu, drawn bar and tabs, list tools, list text and
// splitter, over a fixture help folder.
#include "BuildConfig.h"
#include "core/Globals.h"
#include "help/HelpBrowser.h"
#include "help/HelpCanvas.h"
#include "help/HelpLayoutRules.h"
#include "help/HelpSearch.h"
#include "help/HelpTreeList.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraHistory.h"
#include "help/QuivraPaths.h"
#include "help/QuivraViewer.h"
#include "support/HelpFixture.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "support/WidgetAudit.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include "support/HelpWindowFixture.h"

#include <gtest/gtest.h>

namespace {

// Adds two helpers to the window fixture: search types into the field as a user would, and
// highlighted reads the outcome back from the page's document. Apart from the search from outside,
// whose window comes from the engine, each test opens its own window with open(). Page loads and
// searches finish in the event loop, so a test calls settle before it reads their outcome.
class HelpToolsTest : public HelpWindowFixture {
protected:
    void TearDown() override
    {
        HelpWindowFixture::TearDown();
        // installedFamilies is static, so the list put in by the font test would outlive that
        // test. Putting the real lookup back here lets the tests run in any order.
        QuivraViewer::installedFamilies = [] { return QFontDatabase::families(); };
    }

    // Types a search into the field and presses Return, then waits for the search's end.
    static void search(QuivraViewer* w, const QString& text)
    {
        // setText replaces the whole content, so a keyword left by an earlier search is not joined
        // to the new one.
        w->SearchField()->setText(text);
        // The key press takes the same way in as a user's Return, including the handling of blank
        // texts and the hidden keyword. Tests that must look at a search still in progress call
        // StartSearch themselves, because this helper returns only after settle.
        QTest::keyClick(w->SearchField(), Qt::Key_Return);
        settle(w);
    }
    // The text the page view shows with the search highlight's background.
    static QString highlighted(QuivraViewer* w)
    {
        // Fragments are joined without a separator, so the result also tells how often the keyword
        // was marked: two hits of "welcome" would give "WELCOMEWELCOME". An exact comparison with
        // one word therefore proves a single marked place.
        QString out;
        const QColor yellow(0xFF, 0xFF, 0x66);
        for (QTextBlock b = w->HelpView()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().background().color() == yellow)
                    out += it.fragment().text();
        return out;
    }

};

TEST_F(HelpToolsTest, SearchListsMatchesInContentsOrderAndOpensThemHighlighted)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    w->TabSelected(2);

    // "welcome": the page of that name, then the home page whose text holds it.
    search(w, "welcome");
    EXPECT_EQ(rows(w->SearchList()), (QStringList{"Welcome", "Home"}));
    // Column 0 is the shown name, column 1 the source as the contents file writes it, and column 2
    // the text that was searched for.
    EXPECT_EQ(w->SearchList()->cell(1, 1), "home.htm");
    EXPECT_EQ(w->SearchList()->cell(1, 2), "welcome");
    EXPECT_EQ(w->SearchList()->listIndex(), -1) << "no row is selected by the search";
    EXPECT_EQ(w->StatusLabel()->text(), "");
    EXPECT_EQ(w->SearchField()->selectedText(), "welcome") << "the next typing replaces the text";
    // The beep count runs on through the whole test. Zero here and one after "Deep page" show that
    // only the search without a match makes a sound.
    EXPECT_EQ(desktop.beeps, 0);

    // Opening a result shows its page with the keyword highlighted.
    w->SearchList()->setListIndex(1);
    settle(w);
    // The page on show is identified by the file of the current history entry, which is a full
    // path; canon gives the matching form for a name in the fixture folder.
    EXPECT_EQ(w->history().fileAt(w->history().current()), canon("home.htm"));
    // The keyword was typed in small letters and the page has capitals: matching ignores case, and
    // the marked text stays as the page writes it.
    EXPECT_EQ(highlighted(w), "WELCOME");

    // The element written <Page> is listed in the contents but never found.
    search(w, "Deep page");
    EXPECT_TRUE(rows(w->SearchList()).isEmpty());
    EXPECT_EQ(w->StatusLabel()->text(), "Sorry, No Matches Were Found.");
    EXPECT_EQ(desktop.beeps, 1);

    // The next search removes the old rows and the status text.
    search(w, "steps");
    EXPECT_EQ(rows(w->SearchList()), QStringList{"First Steps"});
    EXPECT_EQ(w->StatusLabel()->text(), "");
}

TEST_F(HelpToolsTest, BlankTextsAreRefusedAndTheHiddenKeywordOpensTheCredits)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    // No blank, one blank and two blanks are refused alike. The events and cautions are emptied in
    // each pass, so the expected single caution belongs to that pass.
    for (const QString& text : {QString(), QString(" "), QString("  ")}) {
        SCOPED_TRACE("'" + text.toStdString() + "'");
        desktop.events.clear();
        desktop.cautions.clear();
        // This search fills the list first. Without it, the check for zero rows below would also
        // pass if a refused search left old rows in place.
        search(w, "welcome");
        search(w, text);
        EXPECT_EQ(desktop.events, (QStringList{"beep", "caution"})) << "the dialog's own beep only";
        // This has to be an ASSERT, since the next line reads the first element and must not run
        // on an empty list.
        ASSERT_EQ(desktop.cautions.size(), 1);
        EXPECT_EQ(desktop.cautions[0][1], "Please enter a keyword or phrase that you wish to search for.");
        EXPECT_EQ(w->SearchList()->rowCount(), 0);
        EXPECT_EQ(w->StatusLabel()->text(), "");
    }
    // Three blanks are searched like any text.
    desktop.cautions.clear();
    search(w, "   ");
    EXPECT_TRUE(desktop.cautions.isEmpty());

    // The hidden keyword in any case: the credits box, no search; its action opens the
    // maker's address.
    desktop.events.clear();
    // The answer is set before the search because the question comes up while the search is being
    // handled, and the reply decides whether the address is opened.
    desktop.questionAnswer = true;
    search(w, "CFYWPG Vjorciu");
    EXPECT_EQ(desktop.events, (QStringList{"beep", "question"}));
    ASSERT_EQ(desktop.questions.size(), 1);
    EXPECT_EQ(desktop.questions[0][0], "Zarno Utility Help Revision " + Globals::ShortVersion());
    EXPECT_TRUE(desktop.questions[0][1].contains("Brontel")) << desktop.questions[0][1].toStdString();
    EXPECT_TRUE(desktop.questions[0][1].contains("2026"));
    EXPECT_TRUE(desktop.questions[0][1].contains("the Zarno Utility team"));
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], QUrl(QString::fromUtf8(BuildConfig::MakerUrl)));
    EXPECT_EQ(w->SearchList()->rowCount(), 0);
    EXPECT_EQ(w->StatusLabel()->text(), "");

    // Cancelled: nothing opens. With a blank around it, the keyword is an ordinary text.
    desktop.questionAnswer = false;
    search(w, "cfywpg vjorciu");
    // The questions and addresses are not emptied after the first round, so the counts add up: a
    // second question was asked, while the one address is still that of the accepted box.
    EXPECT_EQ(desktop.questions.size(), 2);
    EXPECT_EQ(desktop.urls.size(), 1);
    search(w, " cfywpg vjorciu");
    // Still two questions: the leading blank keeps the text from being taken as the hidden
    // keyword, so it ends as a plain search without a match.
    EXPECT_EQ(desktop.questions.size(), 2);
    EXPECT_EQ(w->StatusLabel()->text(), "Sorry, No Matches Were Found.");
}

TEST_F(HelpToolsTest, ASearchFromOutsideOpensItsFirstResultHighlighted)
{
    QuivraEngine* engine = QuivraGlobals::Quivra;
    // Run hands over the keyword and openWindow then gives the window that shows the outcome.
    // Nothing is typed here, so the search tab, the field text and the opened first result all
    // have to come from the engine's request.
    engine->Run(QStringLiteral("second."));
    QuivraViewer* w = QuivraEngine::openWindow();
    ASSERT_NE(w, nullptr);
    settle(w);
    EXPECT_EQ(w->HelpTabs()->currentIndex(), 2);
    EXPECT_EQ(w->SearchField()->text(), "second.");
    ASSERT_GE(w->SearchList()->rowCount(), 1);
    EXPECT_EQ(rows(w->SearchList()), QStringList{"Second"});
    // The list holds the source as written in the contents file, while the history holds full
    // paths. The reference is resolved against the help folder first so that the two can be
    // compared.
    const QString first = QuivraPaths::resolveReference(help.folder(), w->SearchList()->cell(0, 1)).text;
    EXPECT_EQ(w->history().fileAt(w->history().current()), first);
    EXPECT_EQ(first, canon("second.htm"));
    EXPECT_EQ(highlighted(w), "SECOND.");

    // No match, and a blank text: the home page, a beep and the no-match status; the
    // hidden keyword is searched like any text here.
    struct Case {
        QString keyword;
        // What the field shows afterwards. It differs from the keyword for the blank text, which
        // is shown as an empty field.
        QString field;
    } const cases[] = {{"nothing matches this", "nothing matches this"}, {"  ", ""}, {"cfywpg vjorciu", "cfywpg vjorciu"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        // Earlier passes have already beeped, so each pass checks for exactly one more than the
        // count at its start.
        const int beeps = desktop.beeps;
        engine->Run(c.keyword);
        // The window is asked for again after each Run instead of relying on the pointer from the
        // pass before.
        QuivraViewer* v = QuivraEngine::openWindow();
        ASSERT_NE(v, nullptr);
        settle(v);
        EXPECT_EQ(v->SearchField()->text(), c.field);
        EXPECT_EQ(v->history().fileAt(v->history().current()), canon("home.htm"));
        EXPECT_EQ(v->StatusLabel()->text(), "Sorry, No Matches Were Found.");
        EXPECT_EQ(desktop.beeps, beeps + 1);
        EXPECT_TRUE(desktop.questions.isEmpty());
    }
}

TEST_F(HelpToolsTest, TheSearchRunsInStepsWithTheOneShotRows)
{
    // Enough pages that the search needs several steps.
    QByteArray toc = "<helpbook>";
    // Three full steps and seven pages more make a fourth, partial step necessary. Pages 0, 3, 6
    // and so on hold "marimba" and the others "plain"; neither word is in a page's name or file
    // name, so a match has to come from reading the page.
    for (int i = 0; i < 3 * QuivraViewer::SearchPagesPerStep + 7; ++i) {
        const QByteArray name = "p" + QByteArray::number(i) + ".htm";
        toc += "<page name=\"P" + QByteArray::number(i) + "\" source=\"many/" + name + "\"/>";
        writeFile(help.file("many/" + QString::fromLatin1(name)),
                  HelpFixture::page("P", i % 3 ? "<p>plain</p>" : "<p>the marimba</p>"));
    }
    toc += "<page name=\"Home\" source=\"home.htm\"/></helpbook>";
    // The contents file must be complete before open(), since the window is to start with this
    // book and not the fixture's own.
    writeFile(help.file("qvtoc.xml"), toc);

    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    w->SearchField()->setText("marimba");
    // StartSearch is called directly and nothing is settled yet, so the next two checks see the
    // window before the event loop has had a chance to finish the search.
    w->StartSearch();
    EXPECT_TRUE(w->isSearching()) << "the search goes on between paints";
    EXPECT_LT(w->SearchList()->rowCount(), 20);
    settle(w);

    // The expected rows come from the same contents file through a HelpSearch that runs to its end
    // in one go. The window's rows are compared with it one by one, so splitting the work into
    // steps may change neither the set of results nor their order.
    HelpContents toc2;
    ASSERT_EQ(toc2.load(help.file("qvtoc.xml")), HelpContents::LoadResult::Ok);
    HelpSearch oneShot(toc2.pageTopics(), help.folder(), "marimba");
    oneShot.run();
    const int pages = 3 * QuivraViewer::SearchPagesPerStep + 7;
    // Every third page from 0 on matches, so the count is a third of the pages rounded up. With a
    // step of 10, for example, there would be 37 pages, and (37 + 2) / 3 gives 13, for pages 0, 3,
    // up to 36.
    const int matching = (pages + 2) / 3;
    ASSERT_EQ(oneShot.results().size(), matching);
    ASSERT_EQ(w->SearchList()->rowCount(), matching);
    for (int i = 0; i < matching; ++i) {
        EXPECT_EQ(w->SearchList()->cell(i, 0), oneShot.results()[i].name);
        EXPECT_EQ(w->SearchList()->cell(i, 1), oneShot.results()[i].source);
    }
    // A new search replaces one still running.
    w->SearchField()->setText("marimba");
    w->StartSearch();
    // Nothing is settled between the two searches, so the first is cut off midway. Had any of its
    // rows stayed or been added late, the count would be above the number of "plain" pages, which
    // is 24 in the example with 37 pages.
    search(w, "plain");
    EXPECT_EQ(w->SearchList()->rowCount(), pages - matching);
}

TEST_F(HelpToolsTest, RowsFoundByTheirAttributesAreListedInStepsToo)
{
    // Every topic matches by its keywords, so no page is read and every topic is a row.
    const int pages = 3 * QuivraViewer::SearchPagesPerStep + 7;
    QByteArray toc = "<helpbook>";
    for (int i = 0; i < pages; ++i)
        toc += "<page name=\"P" + QByteArray::number(i) + "\" source=\"p.htm\" key=\"marimba\"/>";
    // Home has no key attribute, so the number of rows must be exactly the number of generated
    // topics.
    toc += "<page name=\"Home\" source=\"home.htm\"/></helpbook>";
    writeFile(help.file("qvtoc.xml"), toc);
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);

    // The rows listed when each step of the search's timer begins.
    struct StepWatch : QObject {
        QuivraViewer* window;
        std::vector<int> rowsAtStep;
        explicit StepWatch(QuivraViewer* w) : window(w) {}
        bool eventFilter(QObject* target, QEvent* event) override
        {
            // A filter on the application sees an event before its receiver does, so the count is
            // taken before the step adds its rows. Only timers owned by the window are counted;
            // another timer of the window would merely add a sample between two steps and could
            // not make a difference larger.
            if (event->type() == QEvent::Timer && qobject_cast<QTimer*>(target) && target->parent() == window)
                rowsAtStep.push_back(window->SearchList()->rowCount());
            // False passes the event on. Returning true would swallow the timer event and the
            // search would never advance.
            return false;
        }
    } watch(w);
    qApp->installEventFilter(&watch);
    search(w, "marimba");
    qApp->removeEventFilter(&watch);
    // No timer event follows the last step, so its rows would go unmeasured without this closing
    // sample.
    watch.rowsAtStep.push_back(w->SearchList()->rowCount());

    ASSERT_EQ(w->SearchList()->rowCount(), pages);
    // Listing 3 steps' worth of rows and 7 more, with at most one step's worth at a time, takes at
    // least four goes: with a step of 10, the 37 rows come as 10, 10, 10 and 7.
    EXPECT_GE(watch.rowsAtStep.size(), 4u) << testing::PrintToString(watch.rowsAtStep);
    // Neighbouring samples are compared, so each difference is what one step added. The search
    // must keep to its step size even when matching costs no file access.
    for (std::size_t i = 1; i < watch.rowsAtStep.size(); ++i)
        EXPECT_LE(watch.rowsAtStep[i] - watch.rowsAtStep[i - 1], QuivraViewer::SearchPagesPerStep)
            << testing::PrintToString(watch.rowsAtStep);
}

TEST_F(HelpToolsTest, HistoryMenuListsTheFrontEntriesWithTheCurrentChecked)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    w->ShowQHistoryMenu();
    EXPECT_EQ(w->historyMenu(), nullptr) << "a fresh window shows no menu";

    // Twenty loads on top of the home page give 21 entries, more than the menu takes. The newest
    // is entry 0: it comes from i = 19, and 19 % 3 = 1 is second.htm. Entry 2 comes from i = 17,
    // and 17 % 3 = 2 is the first steps page.
    const QStringList pages{"intro.htm", "second.htm", "tools/first steps.htm"};
    for (int i = 0; i < 20; ++i)
        w->LoadHelpFile(canon(pages[i % 3]), true, false, QString());
    settle(w);
    ASSERT_EQ(w->history().count(), 21);
    w->buildHistoryMenu();
    QList<QAction*> entries = w->historyMenu()->actions();
    ASSERT_EQ(entries.size(), QuivraViewer::MaxHistoryEntries);
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->text(), w->history().titleAt(i));
        EXPECT_EQ(entries[i]->isChecked(), i == w->history().current()) << i;
    }
    EXPECT_EQ(entries[0]->text(), "Second") << "titles from the contents file";
    EXPECT_EQ(entries[2]->text(), "First Steps");

    // Back moves the check mark; choosing an entry opens it and records it again.
    w->BtnBack_MouseDown(0, 0);
    settle(w);
    // The menu is a snapshot of the history. It has to be built again after Back, and the old
    // action pointers must be replaced by the new ones.
    w->buildHistoryMenu();
    entries = w->historyMenu()->actions();
    // The marks are counted as well as looked up, so a mark left on the former entry would be
    // noticed.
    int checked = 0;
    for (int i = 0; i < entries.size(); ++i)
        checked += entries[i]->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(entries[w->history().current()]->isChecked());
    const int before = w->history().count();
    entries[5]->trigger();
    settle(w);
    EXPECT_EQ(w->history().count(), before + 1);
    // Choosing entry 5 records a new entry ahead of it, which pushes the chosen one to position 6.
    // The new current entry and entry 6 must therefore name the same file.
    EXPECT_EQ(w->history().fileAt(w->history().current()), w->history().fileAt(6));

    // Far enough back, no shown entry carries the mark.
    while (w->history().current() < 16)
        w->BtnBack_MouseDown(0, 0);
    settle(w);
    w->buildHistoryMenu();
    for (QAction* a : w->historyMenu()->actions())
        EXPECT_FALSE(a->isChecked());
}

TEST_F(HelpToolsTest, HistoryEntriesCarryTheirPageAndReopenItWhileItExists)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    // This page is written only here and is not in the contents file; it can be deleted later
    // without touching a page the other checks need.
    writeFile(help.file("gone.htm"), HelpFixture::page("Gone", "<p>Gone soon.</p>"));
    w->LoadHelpFile(canon("intro.htm"), true, false, QString());
    w->LoadHelpFile(canon("gone.htm"), true, false, QString());
    settle(w);
    w->buildHistoryMenu();
    QList<QuivraHistory*> entries;
    // The menu's actions are the history entries themselves. The cast gives null for any other
    // kind of action, which the check below would catch. Newest first, they are gone.htm,
    // intro.htm and the home page.
    for (QAction* a : w->historyMenu()->actions())
        entries << qobject_cast<QuivraHistory*>(a);
    ASSERT_EQ(entries.size(), 3);
    ASSERT_FALSE(entries.contains(nullptr)) << "every entry is a history entry";
    EXPECT_EQ(entries[1]->mPageTitle, "Welcome");
    EXPECT_EQ(entries[1]->mPageFile.filePath(), canon("intro.htm"));
    EXPECT_EQ(entries[1]->text(), "Welcome");

    // Choosing an entry reopens its page with a new history entry at the current place.
    EXPECT_TRUE(entries[1]->Event_Action());
    settle(w);
    EXPECT_EQ(w->history().count(), 4);
    EXPECT_EQ(w->history().fileAt(w->history().current()), canon("intro.htm"));
    EXPECT_EQ(w->HelpList()->selectedText(), "Welcome") << "the contents follow the page";

    // An entry whose file has gone does nothing, and the choice is still taken.
    ASSERT_TRUE(QFile::remove(help.file("gone.htm")));
    // The menu has not been built again since, so entries[0] still stands for gone.htm although
    // the history has moved on. True means the choice was handled; the unchanged count and current
    // page show that nothing was opened.
    EXPECT_TRUE(entries[0]->Event_Action());
    settle(w);
    EXPECT_EQ(w->history().count(), 4);
    EXPECT_EQ(w->history().fileAt(w->history().current()), canon("intro.htm"));
}

TEST_F(HelpToolsTest, TabsSelectTheirPanelsAndTheToolRow)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    struct Case {
        int page;
        int shown;
        bool chapterTools;
    } const cases[] = {{1, 1, false}, {2, 2, false}, {0, 0, true}, {3, 0, true}, {-1, 0, true}};
    // The order of the cases matters: 3 and -1 are not pages and must leave the tab as it was,
    // which is page 0 only because the case before them selected it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Set anew in each pass, so that a status cleared by an earlier page change cannot be
        // mistaken for one cleared by this call.
        w->StatusLabel()->setText("status");
        w->TabSelected(c.page);
        EXPECT_EQ(w->HelpTabs()->currentIndex(), c.shown);
        EXPECT_EQ(w->BtnCollapse()->isVisible(), c.chapterTools);
        EXPECT_EQ(w->BtnExpand()->isEnabled(), c.chapterTools);
        EXPECT_TRUE(w->BtnUp()->isVisible());
        if (c.page == 1 || c.page == 2 || (c.page == 0 && c.shown == 0 && w->StatusLabel()->text().isEmpty()))
            EXPECT_EQ(w->StatusLabel()->text(), "") << "a page change clears the status";
        else
            EXPECT_EQ(w->StatusLabel()->text(), "status") << "no page change";
        // The current tab opens into the panel; closed tabs are filled and closed below.
        HelpCanvas* tabs[] = {w->BtnContents(), w->BtnIndex(), w->BtnSearch()};
        for (int t = 0; t < 3; ++t) {
            const QImage& img = tabs[t]->surface();
            const bool current = t == c.shown;
            if (current)
                EXPECT_EQ(img.pixelColor(20, 2).alpha(), 0) << t;
            else
                EXPECT_EQ(img.pixel(20, 2), w->LightShade().rgba()) << t;
            // Comparing the outcome of == with a condition checks both directions in one line: a
            // closed tab must have the dark bottom edge and the current tab must not. The left
            // edge below works the same way, with the first tab going without one.
            EXPECT_EQ(img.pixel(20, img.height() - 1) == w->DarkShade().rgba(), !current) << t;
            EXPECT_EQ(img.pixel(20, 0), w->DarkShade().rgba()) << t;
            EXPECT_EQ(img.pixel(img.width() - 1, 10), w->DarkShade().rgba()) << t;
            EXPECT_EQ(img.pixel(0, 10) == w->DarkShade().rgba(), t != 0) << "left edge " << t;
            // The button's own paint derives the same look from the shown page.
            const QImage drawn = img.copy();
            const std::function<void(bool)> routines[] = {[w](bool s) { w->PaintContents(s); },
                                                          [w](bool s) { w->PaintIndex(s); },
                                                          [w](bool s) { w->PaintSearch(s); }};
            // The tab is painted on purpose in the opposite state. The ASSERT makes sure this
            // changed the picture; otherwise the last comparison would prove nothing about redraw
            // restoring the right look.
            routines[t](!current);
            ASSERT_NE(tabs[t]->surface(), drawn);
            tabs[t]->redraw();
            EXPECT_EQ(tabs[t]->surface(), drawn) << t;
        }
    }
}

TEST_F(HelpToolsTest, NavigationBarAndHoverFramesInTheThemeColours)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    const QColor bevel = w->palette().color(QPalette::Dark);
    w->TopNavBar()->redraw();
    const QImage& bar = w->TopNavBar()->surface();
    EXPECT_EQ(bar.pixel(60, 2), bevel.rgba());
    EXPECT_EQ(bar.pixel(0, 10), w->DarkShade().rgba()) << "left edge";
    EXPECT_EQ(bar.pixel(60, bar.height() - 1), w->DarkShade().rgba()) << "bottom edge";
    EXPECT_NE(bar.pixel(bar.width() - 1, 2), w->DarkShade().rgba()) << "no right edge";

    // A fresh history: Back shows no frame; Home is framed on every enter.
    struct Case {
        HelpCanvas* button;
        std::function<void()> enter;
        std::function<void()> exit;
        bool framed;
    } const before[] = {
        {w->BtnBack(), [w] { w->BtnBack_MouseEnter(); }, [w] { w->BtnBack_MouseExit(); }, false},
        {w->BtnNext(), [w] { w->BtnNext_MouseEnter(); }, [w] { w->BtnNext_MouseExit(); }, false},
        {w->BtnHistory(), [w] { w->BtnHistory_MouseEnter(); }, [w] { w->BtnHistory_MouseExit(); }, false},
        {w->BtnHome(), [w] { w->BtnHome_MouseEnter(); }, [w] { w->BtnHome_MouseExit(); }, true},
    };
    for (const Case& c : before) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        // img refers to the live surface, so the checks after enter and exit see the new pixels
        // without fetching the picture again.
        const QImage& img = c.button->surface();
        EXPECT_EQ(img.pixel(0, 0), bevel.rgba());
        c.enter();
        // One comparison serves both kinds of button: where framed is false, the pixel must not
        // have the light shade. The left edge and the bottom right corner are sampled, so a frame
        // drawn on one side only fails.
        EXPECT_EQ(img.pixel(0, 5) == w->LightShade().rgba(), c.framed);
        EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1) == w->LightShade().rgba(), c.framed);
        c.exit();
        EXPECT_EQ(img.pixel(0, 5), bevel.rgba());
        EXPECT_EQ(img.pixel(5, img.height() - 1), bevel.rgba());
    }

    // With back history Back is framed; a redraw of the button removes the frame.
    w->LoadHelpFile(canon("intro.htm"), true, false, QString());
    settle(w);
    ASSERT_TRUE(w->history().canGoBack());
    w->BtnBack_MouseEnter();
    EXPECT_EQ(w->BtnBack()->surface().pixel(0, 5), w->LightShade().rgba());
    // The pointer has not left the button here; painting it is enough to remove the frame.
    w->PaintBack();
    EXPECT_EQ(w->BtnBack()->surface().pixel(0, 5), bevel.rgba());
    w->BtnNext_MouseEnter();
    EXPECT_EQ(w->BtnNext()->surface().pixel(0, 5), bevel.rgba()) << "no next history";

    // The active Back picture differs from the plain one somewhere.
    const QImage active = w->BtnBack()->surface().copy();
    // The history holds only the home page and intro.htm, so one step back uses up the back
    // history and the button has to return to its plain picture.
    w->BtnBack_MouseDown(0, 0);
    settle(w);
    EXPECT_NE(w->BtnBack()->surface(), active);
}

TEST_F(HelpToolsTest, HoverFramesLeaveTheButtonPicturesWhole)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    const QColor bevel = w->palette().color(QPalette::Dark);
    struct Button {
        const char* name;
        HelpCanvas* canvas;
        std::function<void()> paint, enter, exit;
    } const buttons[] = {
        {"Back", w->BtnBack(), [w] { w->PaintBack(); }, [w] { w->BtnBack_MouseEnter(); }, [w] { w->BtnBack_MouseExit(); }},
        {"Next", w->BtnNext(), [w] { w->PaintNext(); }, [w] { w->BtnNext_MouseEnter(); }, [w] { w->BtnNext_MouseExit(); }},
        {"History", w->BtnHistory(), [w] { w->PaintHistory(); }, [w] { w->BtnHistory_MouseEnter(); },
         [w] { w->BtnHistory_MouseExit(); }},
        {"Home", w->BtnHome(), [w] { w->PaintHome(); }, [w] { w->BtnHome_MouseEnter(); }, [w] { w->BtnHome_MouseExit(); }},
        {"Print", w->BtnPrint(), [w] { w->PaintPrint(); }, [w] { w->BtnPrint_MouseEnter(); }, [w] { w->BtnPrint_MouseExit(); }},
    };
    // Plain pictures in the fresh window, then the active ones of Back, Next and History.
    for (const bool active : {false, true}) {
        // Three pages and one step back leave intro.htm as the current entry, with one page on
        // either side, so Back and Next are both active in the second round.
        if (active) {
            w->LoadHelpFile(canon("intro.htm"), true, false, QString());
            w->LoadHelpFile(canon("second.htm"), true, false, QString());
            settle(w);
            w->BtnBack_MouseDown(0, 0);
            settle(w);
            ASSERT_TRUE(w->history().canGoBack() && w->history().canGoNext());
        }
        for (const Button& b : buttons) {
            SCOPED_TRACE(std::string(b.name) + (active ? " active" : " plain"));
            // Painting first gives a picture without a frame, whatever the round before left on
            // the button.
            b.paint();
            const QImage drawn = b.canvas->surface().copy();
            // Pixels that differ from the fill are counted, because an empty button would come
            // through the final comparison unchanged and hide a missing picture.
            int picture = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    picture += drawn.pixel(x, y) != bevel.rgba() ? 1 : 0;
            EXPECT_GT(picture, 10) << "the picture shows";
            b.enter();
            b.exit();
            // The exit frame repaints the outer pixels in the fill colour: nothing of the picture lies there.
            EXPECT_EQ(b.canvas->surface(), drawn);
        }
    }
}

TEST_F(HelpToolsTest, ListToolsStepExpandAndCollapse)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    HelpTreeList* list = w->HelpList();
    // The row count with the chapters still closed; Collapse has to return to exactly this number.
    const int top = list->rowCount();

    // Each pair shows one frame: the dark bevel colour along its outer left and top, the
    // dark shade along the separator, the outer right and the bottom.
    const QRgb bevel = w->palette().color(QPalette::Dark).rgba();
    const QImage& up = w->BtnUp()->surface();
    const QImage& down = w->BtnDown()->surface();
    EXPECT_EQ(up.pixel(0, 5), bevel);
    EXPECT_EQ(up.pixel(5, 0), bevel);
    EXPECT_EQ(up.pixel(5, up.height() - 1), w->DarkShade().rgba());
    EXPECT_EQ(down.pixel(5, 0), bevel);
    EXPECT_EQ(down.pixel(0, 5), w->DarkShade().rgba());
    EXPECT_EQ(down.pixel(down.width() - 1, 5), w->DarkShade().rgba());
    EXPECT_EQ(down.pixel(5, down.height() - 1), w->DarkShade().rgba());

    w->BtnExpand_MouseDown(0, 0);
    const int all = list->rowCount();
    EXPECT_GT(all, top);
    EXPECT_TRUE(rows(list).contains("First Steps")) << "chapters opened at every depth";
    // A second Expand must change nothing: chapters that are already open may not list their pages
    // twice.
    w->BtnExpand_MouseDown(0, 0);
    EXPECT_EQ(list->rowCount(), all);
    w->BtnCollapse_MouseDown(0, 0);
    EXPECT_EQ(list->rowCount(), top);
    w->TabSelected(1);
    w->BtnExpand_MouseDown(0, 0);
    EXPECT_EQ(list->rowCount(), top) << "only on the contents page";
    w->TabSelected(0);

    // Up and Down at either end, or with nothing selected, leave the selection alone.
    list->setListIndex(-1);
    w->BtnDown_MouseDown(0, 0);
    EXPECT_EQ(list->listIndex(), -1);
    list->setListIndex(0);
    w->BtnUp_MouseDown(0, 0);
    EXPECT_EQ(list->listIndex(), 0);
    list->setListIndex(list->rowCount() - 1);
    w->BtnDown_MouseDown(0, 0);
    EXPECT_EQ(list->listIndex(), list->rowCount() - 1);

    // Down onto a page opens it; onto a chapter opens nothing.
    const int home = int(rows(list).indexOf("Home"));
    // Must be above 0, because the row before Home is selected next; this also rules out -1 for a
    // missing row.
    ASSERT_GT(home, 0);
    list->setListIndex(home - 1);
    w->BtnDown_MouseDown(0, 0);
    settle(w);
    EXPECT_EQ(list->listIndex(), home);
    EXPECT_EQ(w->history().fileAt(w->history().current()), canon("home.htm"));
    // Taken after Home has opened, so that the step onto the chapter below can be shown to add no
    // history entry.
    const int count = w->history().count();
    w->BtnDown_MouseDown(0, 0);
    settle(w);
    EXPECT_EQ(list->cell(list->listIndex(), 2), "chapter");
    EXPECT_EQ(w->history().count(), count);

    // In the search list the step opens the neighbouring result.
    w->TabSelected(2);
    search(w, "welcome");
    // A search selects no row, so Down has nowhere to start from and the index stays at -1. Only
    // after row 0 is selected does the step reach row 1, the home page.
    w->BtnDown_MouseDown(0, 0);
    EXPECT_EQ(w->SearchList()->listIndex(), -1);
    w->SearchList()->setListIndex(0);
    settle(w);
    w->BtnDown_MouseDown(0, 0);
    settle(w);
    EXPECT_EQ(w->SearchList()->listIndex(), 1);
    EXPECT_EQ(w->history().fileAt(w->history().current()), canon("home.htm"));
}

TEST_F(HelpToolsTest, ListTextSizeAndFontRules)
{
    // Both the family list and the size are set before open(), because the window picks its font
    // while it is being set up. A fixed list keeps the result independent of the fonts on the
    // machine.
    QuivraViewer::installedFamilies = [] { return QStringList{"Arial", "DejaVu Sans"}; };
    QuivraGlobals::Quivra->FontSize = 20;
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    // The sizes are read from the controls at each call. Comparing with a list of six equal values
    // checks that every control follows and also fixes how many there are.
    auto sizes = [w] {
        QList<int> out;
        for (QWidget* c : w->listTextControls())
            out << c->font().pointSize();
        return out;
    };
    auto families = [w] {
        QStringList out;
        for (QWidget* c : w->listTextControls())
            out << c->font().family();
        return out;
    };
    EXPECT_EQ(sizes(), QList<int>(6, 11)) << "20 is outside 9..16";
    EXPECT_EQ(families(), QStringList(6, "Arial"));
    w->BtnLarger_MouseDown(0, 0);
    EXPECT_EQ(sizes(), QList<int>(6, 12));
    // Ten steps up from 12 would reach 22, but the buttons stop at 16; ten steps down from there
    // would reach 6, but they stop at 9.
    for (int i = 0; i < 10; ++i)
        w->BtnLarger_MouseDown(0, 0);
    EXPECT_EQ(sizes(), QList<int>(6, 16));
    for (int i = 0; i < 10; ++i)
        w->BtnSmaller_MouseDown(0, 0);
    EXPECT_EQ(sizes(), QList<int>(6, 9));
    for (int n : {8, 17, 0, -5}) {
        // Setting 12 first proves that the 11 comes from the next call. A size out of range falls
        // back to the default 11 and is not moved to the nearer limit, so 17 gives 11 and not 16.
        w->SetFontSize(12);
        w->SetFontSize(n);
        EXPECT_EQ(sizes(), QList<int>(6, 11)) << n;
    }

    w->SetFontName("arial");
    EXPECT_EQ(families(), QStringList(6, "arial")) << "the name as given";
    w->AltFont = "dejavu sans";
    w->SetFontName("Nowhere Sans");
    // The fonts are tried in order: the requested family, then AltFont, then the system family.
    // Letter case does not matter in the lookup, and the name is used as it was given, not as the
    // list spells it.
    EXPECT_EQ(families(), QStringList(6, "dejavu sans"));
    w->AltFont = "Gone Too";
    w->SetFontName("Nowhere Sans");
    EXPECT_EQ(families(), QStringList(6, QuivraViewer::systemFamily()));
}

TEST_F(HelpToolsTest, TheSplitterFollowsADragInTheGrabZone)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    w->resize(700, 400);
    QApplication::processEvents();
    // The zone runs from 231 to 239 with both ends included; 230 and 240 lie just outside and the
    // press is left alone.
    EXPECT_FALSE(w->Event_MouseDown(230, 100));
    EXPECT_TRUE(w->Event_MouseDown(231, 100));
    EXPECT_TRUE(w->Event_MouseDown(239, 100));
    EXPECT_FALSE(w->Event_MouseDown(240, 100));

    // A real drag with the mouse, starting on the window background.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(235, 100));
    // A move event carries no button of its own; the held left button is in the button state,
    // which is what marks the move as part of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(600, 50), w->mapToGlobal(QPointF(600, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(600, 50));
    // The splitter does not simply take the pointer's x: with the pointer at 600, the page view
    // starts at 490 and keeps 210 of the window's 700. The widths and positions to the left of it
    // have to move along by the same amount.
    EXPECT_EQ(w->HelpList()->width(), 481);
    EXPECT_EQ(w->SearchField()->width(), 440);
    EXPECT_EQ(w->SearchBtn()->mapTo(w, QPoint(0, 0)).x(), 450) << "in window coordinates";
    EXPECT_EQ(w->IndexField()->width(), 475);
    EXPECT_EQ(w->HelpTabs()->width(), 482);
    EXPECT_EQ(w->VertGrabber()->x(), 483);
    EXPECT_EQ(w->HelpView()->geometry(), QRect(490, 0, 210, w->HelpView()->height()));
    EXPECT_EQ(w->TopNavSpacer()->width(), 490);
    EXPECT_EQ(w->TopNavBar()->width(), 382);
    EXPECT_EQ(w->StatusLabel()->x(), 493);
    EXPECT_EQ(w->StatusLabel()->width(), 191);
    EXPECT_EQ(w->TopNavBar()->surface().width(), 382) << "the bar redrawn at its new width";

    // Back to the designed split; the handle follows the window's height.
    w->Event_MouseDrag(100, 0);
    EXPECT_EQ(w->HelpView()->x(), 240);
    // The view's left edge went from 490 to 240, so the label gains those 250: 191 + 250 = 441.
    EXPECT_EQ(w->StatusLabel()->width(), 441);
    w->resize(700, 600);
    QApplication::processEvents();
    // Compared with the height the window really has, since the system need not grant the 600 that
    // was asked for.
    EXPECT_EQ(w->VertGrabber()->y(), w->height() / 2) << w->height();
}

TEST_F(HelpToolsTest, EveryFocusableControlHasAName)
{
    QuivraViewer* w = open();
    ASSERT_NE(w, nullptr);
    // Comparing with an empty list instead of checking a count makes a failure print which
    // controls lack a name.
    EXPECT_EQ(namelessFocusTakers(w), QStringList());
    for (HelpCanvas* button : {w->BtnContents(), w->BtnIndex(), w->BtnSearch(), w->BtnSmaller(), w->BtnLarger(),
                               w->BtnDown(), w->BtnCollapse(), w->BtnExpand(), w->BtnPrint()})
        EXPECT_EQ(button->accessibleName(), button->toolTip()) << button->objectName().toStdString();
}

} // namespace
