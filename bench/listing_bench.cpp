// Parsing one large directory listing and filing it into the directory tree:
// lines per second and the memory the tree takes, at three sizes, so that
// growth with the entries kept shows.
//
//   listing_bench [lines]      (default 1000000; also runs a quarter and a half)

#include "ftp/FTPDirectoryListing.h"
#include "ftp/FTPParsedDirListLineClass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <thread>

namespace {

// The line kinds a server sends, mixed: Unix files, folders and links, the
// "." and ".." folders, "total", DOS lines of five and four fields, names with
// blank runs, hostile names, an empty line and a line too short to complete.
QByteArray makeListing(int lines)
{
    QByteArray out;
    out.reserve(qsizetype(lines) * 62);
    for (int i = 0; i < lines; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 20) {
        case 0: out += "total " + n; break;
        case 1: out += "drwxr-xr-x   2 ftp      ftp          4096 Mar  7 14:05 ."; break;
        case 2: out += "drwxr-xr-x   9 ftp      ftp          4096 Mar  1 09:00 .."; break;
        case 3: case 4: case 5:
            out += "-rw-r--r--   1 ftp      ftp        " + n + " Mar  7 14:05 file" + n + ".bin"; break;
        case 6: out += "-rw-r--r--   1 ftp      ftp          120 Nov 23  2019 old  notes " + n + ".txt"; break;
        case 7: out += "-rw-r--r-- 1 owner 120 Dec 31 23:59 zarno" + n + ".hex"; break;
        case 8: out += "drwxr-xr-x   2 ftp      ftp          4096 Mar  7 14:05 dir" + n; break;
        case 9: out += "drwxr-xr-x   2 ftp      ftp          4096 Jan 16  2020 my folder " + n; break;
        case 10: out += "lrwxrwxrwx   1 ftp      ftp           11 Jan  2 09:30 latest" + n + " -> release-2.1"; break;
        case 11: out += "03-07-21  02:05 PM  <DIR>  images" + n; break;
        case 12: out += "03-07-21  02:05 PM  5120  setup" + n + ".exe"; break;
        case 13: out += "03-07-21  02:05PM       <DIR>          four" + n; break;
        case 14: out += "-rw-r--r--   1 ftp      ftp            5 Mar  7 14:05 ../escape" + n; break;
        case 15: out += "drwxr-xr-x   2 ftp      ftp         4096 Mar  7 14:05 a/b" + n; break;
        case 16: out += ""; break;
        case 17: out += "-rw-r--r--   1 ftp      ftp            5 Jan  2"; break;
        case 18: out += "-rw-r--r--   1 ftp      ftp   9999999999 Mar  7 14:05 .hidden" + n; break;
        default: out += "-rw-r--r--   1 ftp      ftp         2048 Mar  7 14:05 readme" + n; break;
        }
        out += "\r\n";
    }
    return out;
}

// Heap bytes in use, and the process's peak resident memory in KiB.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

long peakKiB()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Run {
    double seconds = 0;
    double parseOnlySeconds = 0;
    double convertSeconds = 0;
    size_t entries = 0;
    qsizetype files = 0;
    qsizetype links = 0;
    size_t treeBytes = 0;
};

Run run(int lines)
{
    const QByteArray bytes = makeListing(lines);
    Run r;

    // The parser alone, building every field of every record.
    {
        const QString text = QString::fromLatin1(bytes);
        QElapsedTimer t;
        t.start();
        qint64 sum = 0;
        qsizetype pos = 0;
        while (pos < text.size()) {
            qsizetype end = text.indexOf(u'\r', pos);
            if (end < 0)
                end = text.size();
            const FTPParsedDirListLineClass rec = FTPListing::ParseDirListLine(QStringView(text).mid(pos, end - pos));
            sum += rec.Size + rec.Name.size();
            pos = end + 2;
        }
        r.parseOnlySeconds = t.nsecsElapsed() / 1e9;
        if (sum == 42)
            std::printf(" ");
    }

    // The received bytes become text (the data connection's part), then the
    // tree; best of three, the tree of the last run measured.
    r.seconds = r.convertSeconds = 1e300;
    FTPDirList list;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QElapsedTimer t;
        t.start();
        const QString text = QString::fromLatin1(bytes);
        r.convertSeconds = std::min(r.convertSeconds, t.nsecsElapsed() / 1e9);

        list = FTPDirList();
        const size_t before = heapInUse();
        list.emplace_back(QStringLiteral("/pub"), QString());
        t.restart();
        const FTPListing::ListingOutcome outcome =
            FTPListing::ParseDirectoryList(text, list, 0, QStringLiteral("/pub"));
        r.seconds = std::min(r.seconds, t.nsecsElapsed() / 1e9);
        r.treeBytes = heapInUse() - before;
        if (outcome != FTPListing::ListingOutcome::Parsed)
            std::printf("  listing not parsed!\n");
    }
    r.entries = list.size();
    r.files = list[0].Files().size();
    r.links = list[0].Links().size();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(20, atoi(argv[1])) : 1000000;
    std::printf("Listing of mixed line kinds (Unix, DOS, links, hostile names), %u cores\n",
                std::thread::hardware_concurrency());
    std::printf("%9s %9s %12s %14s %14s %9s %9s %9s %10s\n", "lines", "seconds", "lines/s", "with text/s",
                "records/s", "entries", "files", "tree MiB", "B/item");
    for (const int n : {lines / 4, lines / 2, lines}) {
        const Run r = run(n);
        const double kept = double(r.entries + r.files + r.links);
        std::printf("%9d %9.3f %12.0f %14.0f %14.0f %9zu %9lld %9.1f %10.0f\n", n, r.seconds, n / r.seconds,
                    n / (r.seconds + r.convertSeconds), n / r.parseOnlySeconds, r.entries, (long long)r.files,
                    r.treeBytes / 1048576.0, r.treeBytes / kept);
    }
    std::printf("Peak resident memory of the whole run (listing texts included): %.1f MiB\n", peakKiB() / 1024.0);
    std::printf("lines/s: listing text to tree; with text/s: also the bytes made text first;\n"
                "records/s: the line parser alone, every field built; tree MiB: heap held by the\n"
                "tree afterwards, over the entries, files and links kept (B/item). Best of 3.\n"
                "Goal: at least 1000000 lines/s; memory growing linearly with the items kept.\n");
    return 0;
}
