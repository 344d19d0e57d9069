// A full-text search over a generated help folder of 2,000 pages of 20 KB each,
// as the help window runs it: read the contents file, then search every page
// whose attributes do not match. grep -ril over the same files, in the same run
// and under the same LC_ALL, is the anchor; each figure is the best and the
// median of the runs (5 unless given).
//
//   helpsearch_bench [runs]

#include "HelpBenchFolders.h"
#include "help/HelpSearch.h"
#include "help/QuivraPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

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

    // grep runs under the locale this program runs under, named in full so that
    // the figures say which it was (grep -i can be slower in a UTF-8 locale).
    QByteArray locale = qgetenv("LC_ALL");
    if (locale.isEmpty())
        locale = std::setlocale(LC_CTYPE, nullptr);
    qputenv("LC_ALL", locale);

    const QString keyword = QStringLiteral("QuasiPeriodic");
    auto search = [&](int pagesPerStep, double* longestStep) {
        // The topics come from the contents file as the window reads it.
        HelpContents contents;
        contents.load(QuivraPaths::childFile(folder, QStringLiteral("qvtoc.xml")));
        HelpSearch s(contents.pageTopics(), folder, keyword);
        for (;;) {
            QElapsedTimer t;
            t.start();
            const bool more = s.step(pagesPerStep);
            *longestStep = std::max(*longestStep, ms(t));
            if (!more)
                break;
        }
        return s;
    };
    const QString grep = QStandardPaths::findExecutable("grep");
    auto runGrep = [&] {
        QProcess p;
        p.start(grep, {"-r", "-i", "-l", "-F", keyword, folder + "/pages"});
        p.waitForFinished(-1);
        return p.exitCode() == 0 ? p.readAllStandardOutput().count('\n') : -1;
    };

    // Once untimed, so that every timed run finds the pages in the cache.
    double unused = 0;
    const HelpSearch first = search(64, &unused);
    const qsizetype rows = first.results().size();
    const int read = first.pagesRead();
    const qsizetype grepFiles = grep.isEmpty() ? -1 : runGrep();

    std::vector<double> searchMs, steppedMs, grepMs;
    double longestStep = 0;
    bool identical = true;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const HelpSearch whole = search(64, &unused);
        searchMs.push_back(ms(t));
        identical = identical && whole.results() == first.results();

        // The same search in the steps a window takes between paints.
        t.restart();
        const HelpSearch stepped = search(25, &longestStep);
        steppedMs.push_back(ms(t));
        identical = identical && stepped.results() == first.results();

        if (!grep.isEmpty()) {
            t.restart();
            runGrep();
            grepMs.push_back(ms(t));
        }
    }
    auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };

    QFile loadFile(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadFile.open(QIODevice::ReadOnly) ? loadFile.readLine().trimmed() : QByteArray("?");
    std::printf("machine: %d cores, load average %s; LC_ALL=%s\n", QThread::idealThreadCount(),
                load.constData(), locale.constData());
    std::printf("help folder: %d pages, %.1f MB, contents file %lld bytes\n", kPages, bytes / 1e6,
                static_cast<long long>(written.contentsBytes));
    std::printf("full-text search for \"%s\", %d runs after one to warm the cache:\n", qPrintable(keyword), runs);
    std::printf("  search:           best %7.1f ms, median %7.1f ms, %.0f MB/s; %d pages read, %lld row(s)\n",
                best(searchMs), median(searchMs), bytes / 1e3 / best(searchMs), read, static_cast<long long>(rows));
    std::printf("  in steps of 25:   best %7.1f ms, median %7.1f ms, longest step %.1f ms, rows %s\n",
                best(steppedMs), median(steppedMs), longestStep, identical ? "identical" : "DIFFERENT");
    bool met = false;
    if (!grepMs.empty()) {
        const double bestRatio = best(searchMs) / best(grepMs);
        const double medianRatio = median(searchMs) / median(grepMs);
        std::printf("  grep -ril:        best %7.1f ms, median %7.1f ms, %lld file(s)\n", best(grepMs),
                    median(grepMs), static_cast<long long>(grepFiles));
        std::printf("search/grep: best %.2fx, median %.2fx\n", bestRatio, medianRatio);
        met = bestRatio <= 2 && medianRatio <= 2;
        std::printf("goal: at most 2x grep -ril (best and median): %s\n", met ? "met" : "MISSED");
    }
    return rows == 1 && identical && grepFiles == rows ? 0 : 1;
}
