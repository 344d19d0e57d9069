// A full-text search over a generated help folder of 2,000 pages of 20 KB each,
// as the help window runs it: read the contents file, then search every page
// whose attributes do not match. grep over the same files is the anchor.
//
//   helpsearch_bench [runs]

#include "HelpBenchFolders.h"
#include "help/HelpSearch.h"
#include "help/QuivraPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const QString folder = dir.filePath("Help");
    const HelpBenchFolders::Written written = HelpBenchFolders::writeChapters(folder);
    if (!written.ok)
        return 1;
    const int kPages = HelpBenchFolders::kPages;
    const qint64 bytes = written.pageBytes;

    const QString keyword = QStringLiteral("QuasiPeriodic");
    double best = 1e300, bestStepped = 1e300, worstStep = 0;
    qsizetype rows = -1, steppedRows = -1;
    int read = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        // The topics come from the contents file as the window reads it.
        HelpContents toc;
        toc.load(QuivraPaths::childFile(folder, QStringLiteral("qvtoc.xml")));
        HelpSearch search(toc.pageTopics(), folder, keyword);
        search.run();
        best = std::min(best, ms(t));
        rows = search.results().size();
        read = search.pagesRead();

        // The same search in the steps a window would take between paints.
        t.restart();
        HelpContents steppedToc;
        steppedToc.load(QuivraPaths::childFile(folder, QStringLiteral("qvtoc.xml")));
        HelpSearch stepped(steppedToc.pageTopics(), folder, keyword);
        for (;;) {
            QElapsedTimer s;
            s.start();
            const bool more = stepped.step(25);
            worstStep = std::max(worstStep, ms(s));
            if (!more)
                break;
        }
        bestStepped = std::min(bestStepped, ms(t));
        steppedRows = stepped.results() == search.results() ? stepped.results().size() : -1;
    }

    // The anchor: grep reading the same pages for the same word.
    double grepMs = -1;
    const QString grep = QStandardPaths::findExecutable("grep");
    if (!grep.isEmpty()) {
        grepMs = 1e300;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            QProcess p;
            p.start(grep, {"-r", "-i", "-l", "-F", keyword, folder + "/pages"});
            p.waitForFinished(-1);
            grepMs = std::min(grepMs, ms(t));
        }
    }

    std::printf("help folder: %d pages, %.1f MB, contents file %lld bytes\n", kPages, bytes / 1e6,
                static_cast<long long>(written.contentsBytes));
    std::printf("full-text search (best of %d): %.1f ms, %.0f pages/s, %d pages read, %lld row(s)\n",
                runs, best, read / (best / 1000.0), read, static_cast<long long>(rows));
    std::printf("same search in steps of 25 pages: %.1f ms, longest step %.1f ms, rows %s\n",
                bestStepped, worstStep, steppedRows == rows ? "identical" : "DIFFERENT");
    if (grepMs >= 0)
        std::printf("grep -ril over the same pages: %.1f ms (search/grep %.1fx)\n", grepMs, best / grepMs);
    std::printf("goal: under 500 ms: %s\n", best < 500 ? "met" : "MISSED");
    return rows == 1 && steppedRows == rows ? 0 : 1;
}
