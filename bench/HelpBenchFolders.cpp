/*
 * Generates help folders on disk for benchmarks. Each public writer builds the contents and index
 * XML in memory, then hands both to writeFolder, which creates the pages one by one and writes the
 * two XML files last. Page names and paths come from topicName and pageFile throughout, so
 * contents, index and files agree.
 */
#include "HelpBenchFolders.h"

#include <QDir>
#include <QFile>

namespace HelpBenchFolders {

namespace {

// The size is a target, not exact: paragraphs are added whole until the page is within 200 bytes
// of it. For 20480 the loop ends at the first length of 20280 or more, and the closing tags
// follow.
QByteArray makePage(int n, int size)
{
    QByteArray html = "<html>\r\n<head>\r\n<title>" + topicName(n).toUtf8()
        + "</title>\r\n<link rel=\"stylesheet\" href=\"help.css\">\r\n</head>\r\n<body>\r\n<h1>"
        + topicName(n).toUtf8() + "</h1>\r\n";
    int para = 0;
    while (html.size() < size - 200) {
        // Links are relative to the pages folder and wrap at the end: on page 1999, paragraph 1
        // links to topic0.htm.
        html += "<p>The <b>firmware</b> folder keeps every image the utility has fetched; "
                "choose <a href=\"topic" + QByteArray::number((n + para) % kPages)
            + ".htm\">another folder</a> with the Browse button &amp; the list is read again. "
              "Revision&nbsp;" + QByteArray::number(para) + " &copy; Brontel &mdash; "
              "caf&eacute; <i>note</i> <!-- comment 2*3 -->\r\n";
        ++para;
    }
    if (n == kPages - 1)
        html += "<p>The last page holds the word quasiperiodic.</p>\r\n";
    html += "</body>\r\n</html>\r\n";
    return html;
}

// Replaces an existing file; a short write counts as failure.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Nothing is escaped here, so names and paths must stay free of XML special characters.
QByteArray pageEntry(int n)
{
    return "  <page name=\"" + topicName(n).toUtf8() + "\" source=\"" + pageFile(n).toUtf8()
        + "\" key=\"firmware, folder\" desc=\"About topic " + QByteArray::number(n) + "\"/>\n";
}

// Writes the pages, the contents file and the index file.
Written writeFolder(const QString& folder, int pageSize, const QByteArray& toc, const QByteArray& index)
{
    Written out;
    if (!QDir().mkpath(folder + "/pages"))
        return out;
    for (int i = 0; i < kPages; ++i) {
        const QByteArray page = makePage(i, pageSize);
        if (!write(folder + "/" + pageFile(i), page))
            return out;
        // Counts real page lengths. After an early return ok is still false and this total covers
        // only the pages already written.
        out.pageBytes += page.size();
    }
    out.contentsBytes = toc.size();
    out.ok = write(folder + "/qvtoc.xml", toc) && write(folder + "/qvindex.xml", index);
    return out;
}

} // namespace

QString topicName(int n) { return QStringLiteral("Topic %1").arg(n); }

QString pageFile(int n) { return QStringLiteral("pages/topic%1.htm").arg(n); }

Written writeChapters(const QString& folder)
{
    QByteArray toc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpbook>\n";
    QByteArray index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpindex>\n";
    for (int i = 0; i < kPages; ++i) {
        // At 0 a chapter only opens; at 100 the previous one closes and "Chapter 1" opens, indexed
        // to pages/topic100.htm. The last chapter is closed after the loop.
        if (i % 100 == 0) {
            const QByteArray chapter = "Chapter " + QByteArray::number(i / 100);
            toc += QByteArray(i ? "</chapter>\n" : "") + "<chapter name=\"" + chapter + "\">\n";
            index += "  <topic name=\"" + chapter + "\" source=\"" + pageFile(i).toUtf8() + "\"/>\n";
        }
        toc += pageEntry(i);
    }
    toc += "</chapter>\n</helpbook>\n";
    index += "</helpindex>\n";
    return writeFolder(folder, 20 * 1024, toc, index);
}

Written writeFlatChapter(const QString& folder)
{
    QByteArray toc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpbook>\n<chapter name=\"All Topics\">\n";
    QByteArray index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpindex>\n";
    for (int i = 0; i < kPages; ++i) {
        toc += pageEntry(i);
        index += "  <topic name=\"" + topicName(i).toUtf8() + "\" source=\"" + pageFile(i).toUtf8() + "\"/>\n";
    }
    toc += "</chapter>\n</helpbook>\n";
    index += "</helpindex>\n";
    return writeFolder(folder, 4 * 1024, toc, index);
}

} // namespace HelpBenchFolders
