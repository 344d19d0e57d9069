#pragma once

#include <QByteArray>
#include <QString>

// The help folders the help benchmarks generate, each with its contents file, index file
// and pages of ordinary help markup (paragraphs, links to other pages, emphasis and
// character references).
namespace HelpBenchFolders {

constexpr int kPages = 2000;

struct Written {
    bool ok = false;
    qint64 pageBytes = 0;     // all pages together
    qint64 contentsBytes = 0; // the contents file
};

// 2,000 pages of 20 KB in 20 chapters of 100, every page keyed "firmware, folder", the last
// page alone holding the word "quasiperiodic"; an index of one topic per chapter.
Written writeChapters(const QString& folder);

// One flat chapter of 2,000 pages of 4 KB, and an index of 2,000 topics, one per page.
Written writeFlatChapter(const QString& folder);

// The name of page n in the contents, the index and the page's own heading.
QString topicName(int n);
// Page n's file, relative to the help folder.
QString pageFile(int n);

} // namespace HelpBenchFolders
