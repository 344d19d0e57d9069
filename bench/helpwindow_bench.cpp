// The help window on the user's path, in the real window (offscreen): opening it, a search
// that lists 2,000 rows, a body-text search, expand-all, a page opened from each list, Back,
// Next and a link, and a key typed into the index field. Two generated help folders: the
// search benchmark's 2,000 pages in 20 chapters, and one flat chapter of 2,000 pages with an
// index of 2,000 topics. Each time runs from the input event until the page is shown with
// its contents row selected (or the rows are listed) and the event queue is drained; the
// longest single event comes from the application's notify hook.
//
//   helpwindow_bench [runs]

#include "HelpBenchFolders.h"
#include "core/Desktop.h"
#include "core/Globals.h"
#include "help/HelpBrowser.h"
#include "help/HelpCanvas.h"
#include "help/HelpTreeList.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraPaths.h"
#include "help/QuivraViewer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

// Times every event delivered from the event loop (nested deliveries count with theirs).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ > 0) {
            const bool taken = QApplication::notify(receiver, event);
            --depth_;
            return taken;
        }
        ++events_;
        QElapsedTimer t;
        t.start();
        const bool taken = QApplication::notify(receiver, event);
        longestNs_ = std::max(longestNs_, t.nsecsElapsed());
        --depth_;
        return taken;
    }

    qint64 events() const { return events_; }
    double takeLongestMs()
    {
        const double ms = longestNs_ / 1e6;
        longestNs_ = 0;
        return ms;
    }

private:
    int depth_ = 0;
    qint64 events_ = 0;
    qint64 longestNs_ = 0;
};

// Answers the desktop's requests silently: a beep or a dialog would stop the run.
class QuietDesktop final : public Desktop {
public:
    QuietDesktop() { Desktop::install(this); }
    ~QuietDesktop() override { Desktop::install(nullptr); }
    void messageBox(const QString&) override {}
    void beep() override {}
    void cautionDialog(const QString& message, const QString& explanation) override
    {
        std::fprintf(stderr, "unexpected dialog: %s %s\n", qPrintable(message), qPrintable(explanation));
    }
    bool questionDialog(const QString&, const QString&, const QString&) override { return false; }
    bool openUrl(const QUrl&) override { return true; }
    bool startDetached(const QString&, const QStringList&) override { return true; }
    QString chooseFolder(const QString&, const QString&, const QString&) override { return QString(); }
};

TimedApplication* app = nullptr;

struct Sample {
    double ms = 0;
    double longestMs = 0;
    bool ok = false;
};

// Delivers the input, then runs the event loop until done() holds and a pass over the
// queue finds nothing left to deliver.
Sample timed(const std::function<void()>& input, const std::function<bool()>& done)
{
    QCoreApplication::processEvents();
    app->takeLongestMs();
    QElapsedTimer t;
    t.start();
    input();
    const QDeadlineTimer deadline(120000);
    Sample s;
    for (;;) {
        const qint64 before = app->events();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done() && app->events() == before) {
            s.ok = true;
            break;
        }
        if (deadline.hasExpired())
            break;
    }
    s.ms = t.nsecsElapsed() / 1e6;
    s.longestMs = app->takeLongestMs();
    return s;
}

QuivraViewer* window() { return QuivraEngine::openWindow(); }

QString canonical(const QString& folder, const QString& relative)
{
    return QFileInfo(folder + "/" + relative).canonicalFilePath();
}

// The page shown, once its load completed, and the contents row selected for it.
bool pageShown(const QString& folder, const QString& file)
{
    QuivraViewer* w = window();
    if (!w || w->IsQVLink() || QFileInfo(w->HelpView()->currentUrl().toLocalFile()).canonicalFilePath() != file)
        return false;
    const int row = w->HelpList()->listIndex();
    if (row < 0)
        return false;
    const QuivraPaths::Reference r = QuivraPaths::resolveReference(folder, w->HelpList()->cell(row, 3));
    return QFileInfo(r.text).canonicalFilePath() == file;
}

int rowNamed(HelpTreeList* list, const QString& name)
{
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->cell(i, 0) == name)
            return i;
    return -1;
}

// Where a row of a list shows, scrolled into view, for a click as the mouse gives it.
QPoint rowInView(HelpTreeList* list, int row)
{
    QTreeWidgetItem* item = list->itemAt(row);
    list->scrollToItem(item);
    QCoreApplication::processEvents();
    return list->visualItemRect(item).center();
}

void click(QWidget* target, QPoint at) { QTest::mouseClick(target, Qt::LeftButton, {}, at); }

void clickCanvas(HelpCanvas* canvas) { click(canvas, QPoint(3, 3)); }

// Where the page shows its first link to another page, scrolled into view; the link's file.
QPoint linkInView(HelpBrowser* view, QString* file)
{
    const QString shown = QFileInfo(view->currentUrl().toLocalFile()).fileName();
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isAnchor() || f.anchorHref() == shown)
                continue;
            QTextCursor c(view->document());
            c.setPosition(it.fragment().position() + 1);
            view->setTextCursor(c);
            view->ensureCursorVisible();
            QCoreApplication::processEvents();
            *file = view->currentUrl().resolved(QUrl(f.anchorHref())).toLocalFile();
            return view->cursorRect(c).center();
        }
    }
    return QPoint(-1, -1);
}

void closeWindow()
{
    if (QuivraViewer* w = window())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

using Results = std::map<std::string, std::vector<Sample>>;

// One run of every measure over the folder.
void runOnce(const QString& folder, bool flat, Results& results)
{
    const QString home = canonical(folder, HelpBenchFolders::pageFile(0));
    auto record = [&results](const std::string& name, const Sample& s) {
        if (!s.ok)
            std::printf("  %s: did not finish\n", name.c_str());
        results[name].push_back(s);
    };

    closeWindow();
    record("window opened", timed([] { QuivraGlobals::Quivra->Run(QFileInfo(QuivraGlobals::Quivra->homePageFile())); },
                                  [&] { return pageShown(folder, home); }));
    QuivraViewer* w = window();
    if (!w)
        return;

    // Searches: Return in the field; the rows are listed in steps.
    w->TabSelected(2);
    for (const auto& [label, keyword] : {std::pair{"search listing 2,000 rows", "firmware"},
                                         std::pair{"body-text search", "revision"}}) {
        w->SearchField()->setText(QString::fromLatin1(keyword));
        record(label, timed([w] { QTest::keyClick(w->SearchField(), Qt::Key_Return); },
                            [w] { return !w->isSearching() && w->SearchList()->rowCount() == HelpBenchFolders::kPages; }));
    }

    // A page from the search list: the page opens highlighted and its contents row is selected.
    const int found = 1700;
    const QString fromSearch = canonical(folder, HelpBenchFolders::pageFile(found));
    const QPoint result = rowInView(w->SearchList(), found);
    record("page from the search list", timed([w, result] { click(w->SearchList()->viewport(), result); },
                                              [&] { return pageShown(folder, fromSearch); }));

    // Expand-all from every chapter closed.
    w->TabSelected(0);
    clickCanvas(w->BtnCollapse());
    QCoreApplication::processEvents();
    const int chapters = flat ? 1 : HelpBenchFolders::kPages / 100;
    record("expand-all", timed([w] { clickCanvas(w->BtnExpand()); },
                               [w, chapters] { return w->HelpList()->rowCount() == chapters + HelpBenchFolders::kPages; }));

    // A page from the contents list.
    const int picked = 1500;
    const QString fromContents = canonical(folder, HelpBenchFolders::pageFile(picked));
    const QPoint row = rowInView(w->HelpList(), rowNamed(w->HelpList(), HelpBenchFolders::topicName(picked)));
    record("page from the contents list", timed([w, row] { click(w->HelpList()->viewport(), row); },
                                                [&] { return pageShown(folder, fromContents); }));

    // A page from the index list.
    w->TabSelected(1);
    const int topic = flat ? 1900 : HelpBenchFolders::kPages / 100 - 1;
    const QString fromIndex = canonical(folder, HelpBenchFolders::pageFile(flat ? topic : topic * 100));
    const QPoint entry = rowInView(w->IndexList(), topic);
    record("page from the index list", timed([w, entry] { click(w->IndexList()->viewport(), entry); },
                                             [&] { return pageShown(folder, fromIndex); }));

    // Back and Next through the history.
    const QString before = canonical(folder, HelpBenchFolders::pageFile(picked));
    record("Back", timed([w] { clickCanvas(w->BtnBack()); }, [&] { return pageShown(folder, before); }));
    record("Next", timed([w] { clickCanvas(w->BtnNext()); }, [&] { return pageShown(folder, fromIndex); }));

    // A link in the page.
    QString linked;
    const QPoint at = linkInView(w->HelpView(), &linked);
    linked = QFileInfo(linked).canonicalFilePath();
    record("a link", timed([w, at] { click(w->HelpView()->viewport(), at); },
                           [&] { return pageShown(folder, linked); }));

    // Keys into the index field: the longest of them.
    w->IndexField()->clear();
    w->IndexField()->setFocus();
    Sample key{0, 0, true};
    for (const QChar c : QStringLiteral("Topic 1999")) {
        const Sample one = timed([w, c] { QTest::keyClick(w->IndexField(), c.toLatin1()); }, [] { return true; });
        key.ok = key.ok && one.ok;
        key.ms = std::max(key.ms, one.ms);
        key.longestMs = std::max(key.longestMs, one.longestMs);
    }
    key.ok = key.ok && w->IndexField()->text() == QStringLiteral("Topic 1999");
    record("a key in the index field (longest)", key);
}

struct Goal {
    const char* name;
    double ms;          // total time
    double longestMs;   // longest single event, 0 for none
};

const Goal goals[] = {
    {"window opened", 300, 0},
    {"search listing 2,000 rows", 500, 50},
    {"body-text search", 500, 0},
    {"page from the search list", 50, 0},
    {"expand-all", 100, 0},
    {"page from the contents list", 50, 0},
    {"page from the index list", 50, 0},
    {"Back", 50, 0},
    {"Next", 50, 0},
    {"a link", 50, 0},
    {"a key in the index field (longest)", 20, 0},
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool report(const char* title, const Results& results)
{
    std::printf("\n%s\n", title);
    std::printf("  %-36s %9s %9s %13s  %s\n", "", "best ms", "median", "longest event", "goal");
    bool allMet = true;
    for (const Goal& g : goals) {
        const auto found = results.find(g.name);
        if (found == results.end())
            continue;
        std::vector<double> totals, longest;
        bool ok = true;
        for (const Sample& s : found->second) {
            totals.push_back(s.ms);
            longest.push_back(s.longestMs);
            ok = ok && s.ok;
        }
        const double med = median(totals);
        const double medLongest = median(longest);
        const bool met = ok && med < g.ms && (g.longestMs == 0 || medLongest < g.longestMs);
        allMet = allMet && met;
        char goal[64];
        if (g.longestMs > 0)
            std::snprintf(goal, sizeof goal, "< %.0f ms, event < %.0f ms", g.ms, g.longestMs);
        else
            std::snprintf(goal, sizeof goal, "< %.0f ms", g.ms);
        std::printf("  %-36s %9.1f %9.1f %10.1f ms  %s %s\n", g.name, *std::min_element(totals.begin(), totals.end()),
                    med, medLongest, goal, met ? "met" : "MISSED");
    }
    return allMet;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QStringLiteral("?");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    app = &application;
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QuietDesktop desktop;

    QTemporaryDir dir;
    struct Folder {
        const char* title;
        QString path;
        bool flat;
    } const folders[] = {
        {"2,000 pages of 20 KB in 20 chapters, an index of 20 topics", dir.filePath("Chapters/Help"), false},
        {"one flat chapter of 2,000 pages of 4 KB, an index of 2,000 topics", dir.filePath("Flat/Help"), true},
    };
    if (!HelpBenchFolders::writeChapters(folders[0].path).ok || !HelpBenchFolders::writeFlatChapter(folders[1].path).ok)
        return 1;

    std::printf("help window benchmark, %s, %d runs; cores %d; load before %s\n", qPrintable(QGuiApplication::platformName()),
                runs, QThread::idealThreadCount(), qPrintable(loadAverage()));
    bool allMet = true;
    for (const Folder& f : folders) {
        Globals::appHelpFolder = f.path;
        QuivraGlobals::Quivra = new QuivraEngine;
        QuivraGlobals::Quivra->HomePage = HelpBenchFolders::pageFile(0);
        Results results;
        for (int r = 0; r < runs; ++r)
            runOnce(f.path, f.flat, results);
        closeWindow();
        delete QuivraGlobals::Quivra;
        QuivraGlobals::Quivra = nullptr;
        allMet = report(f.title, results) && allMet;
    }
    std::printf("\nload after %s; every goal %s\n", qPrintable(loadAverage()), allMet ? "met" : "NOT met");
    return allMet ? 0 : 2;
}
