// One listing of many subdirectories, filed into the directory tree, then for
// every directory the lookups and the erase the tree download's walk makes
// (no server): entering it, looking for its files, for its subdirectories,
// leaving it and reading its parent's path again. At three sizes, so that
// growth with the number of directories shows; the largest is the goal's.
//
//   dirlist_bench [subdirectories]   (default 40000; also a quarter and a half)

#include "ftp/FTPDirList.h"
#include "ftp/FTPDirectoryListing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

QByteArray makeListing(int directories)
{
    QByteArray out = "drwxr-xr-x   2 ftp      ftp          4096 Mar  7 14:05 .\r\n"
                     "drwxr-xr-x   9 ftp      ftp          4096 Mar  1 09:00 ..\r\n";
    for (int i = 0; i < directories; ++i)
        out += "drwxr-xr-x   2 ftp      ftp          4096 Mar  7 14:05 dir" + QByteArray::number(i) + "\r\n";
    return out;
}

// Index lookups as the walk makes them (FTPListing::GetCurrentDirectoryIndex),
// or a scan from the first entry, as they were made before the list kept an index.
qint64 scanned(const FTPDirList& list, const QString& name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].GetName() == name)
            return qint64(i);
    return -1;
}

struct Run {
    double parseSeconds = 0;
    double walkSeconds = 0;
    qint64 lookups = 0;
    qint64 left = 0;      // directories left, the root included
    bool complete = false;
};

Run run(const QByteArray& bytes, bool indexed)
{
    auto find = [indexed](const FTPDirList& list, const QString& name) {
        return indexed ? FTPListing::GetCurrentDirectoryIndex(list, name) : scanned(list, name);
    };
    Run r;
    const QString root = QStringLiteral("/pub");
    QElapsedTimer t;
    t.start();
    FTPDirList list;
    list.emplace_back(root, QString());
    const QString text = QString::fromUtf8(bytes);
    if (FTPListing::ParseDirectoryList(text, list, 0, root) != FTPListing::ListingOutcome::Parsed)
        return r;
    r.parseSeconds = t.nsecsElapsed() / 1e9;

    t.restart();
    QString cwd = root;
    auto lookup = [&](const QString& name) {
        ++r.lookups;
        return find(list, name);
    };
    lookup(cwd);  // the root's PWD answer
    lookup(cwd);  // its files
    for (;;) {
        qint64 index = lookup(cwd);  // its next subdirectory
        if (index < 0)
            return r;
        const QString sub = list[size_t(index)].GetNextSubDirectoryName();
        if (sub.isEmpty()) {
            index = lookup(cwd);  // leaving it
            if (index < 0)
                return r;
            const QString parent = list[size_t(index)].GetParentDirectoryName();
            list.erase(size_t(index));
            ++r.left;
            if (list.empty())
                break;
            cwd = parent;
            lookup(cwd);  // the parent's PWD answer
            continue;
        }
        cwd = sub;
        lookup(cwd);  // entering it
        const qint64 entered = lookup(cwd);  // its PWD answer
        FTPListing::ParseDirectoryList(u"", list, entered, cwd);  // its empty listing
        lookup(cwd);  // its files
    }
    r.walkSeconds = t.nsecsElapsed() / 1e9;
    r.complete = r.left == qint64(bytes.count("\r\n")) - 1;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int directories = argc > 1 ? std::max(8, atoi(argv[1])) : 40000;
    std::printf("One listing of N subdirectories into the directory tree, then the walk's lookups and\n"
                "erases for every directory (no server); %u cores. Best of 3.\n",
                std::thread::hardware_concurrency());
    std::printf("%8s %10s %10s %10s %10s %12s %14s\n", "N", "listing MB", "parse s", "walk s", "total s", "lookups",
                "ns/lookup");
    double largest = 0;
    for (const int n : {directories / 4, directories / 2, directories}) {
        const QByteArray bytes = makeListing(n);
        Run best;
        best.parseSeconds = best.walkSeconds = 1e300;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Run r = run(bytes, true);
            if (!r.complete) {
                std::printf("  the walk did not leave every directory!\n");
                return 1;
            }
            best.parseSeconds = std::min(best.parseSeconds, r.parseSeconds);
            best.walkSeconds = std::min(best.walkSeconds, r.walkSeconds);
            best.lookups = r.lookups;
        }
        const double total = best.parseSeconds + best.walkSeconds;
        largest = total;
        std::printf("%8d %10.2f %10.3f %10.3f %10.3f %12lld %14.0f\n", n, bytes.size() / 1e6, best.parseSeconds,
                    best.walkSeconds, total, (long long)best.lookups, best.walkSeconds * 1e9 / double(best.lookups));
    }
    // The same walk with a scan from the first entry, at a size it finishes in seconds.
    const int small = std::max(8, directories / 8);
    const Run indexed = run(makeListing(small), true);
    const Run linear = run(makeListing(small), false);
    std::printf("At %d: walk with the index %.3f s, with a scan from the first entry %.3f s (%.0fx)\n", small,
                indexed.walkSeconds, linear.walkSeconds, linear.walkSeconds / std::max(1e-9, indexed.walkSeconds));
    std::printf("Goal: under 0.5 s in all at %d subdirectories: %s (%.3f s)\n", directories,
                largest < 0.5 ? "met" : "NOT met", largest);
    return 0;
}
