#include "ftp/FTPDirectoryListing.h"

#include "core/Globals.h"
#include "ftp/FTPLocalPaths.h"
#include "ftp/FTPParsedDirListLineClass.h"

namespace FTPListing {

namespace {

// Every log line repaints the window, so a listing full of bad names names
// only the first few and counts the rest.
constexpr int NamedSkips = 10;

struct SkipLog {
    qint64* total;  // also counts here when given
    int count = 0;

    void skipped(QStringView name)
    {
        if (++count <= NamedSkips)
            Globals::SetStatusText(
                QStringLiteral("Skipped listing entry \"") + FTPLocalPaths::EscapedName(name) + u'"', true);
    }

    ~SkipLog()
    {
        if (count > NamedSkips)
            Globals::SetStatusText(QStringLiteral("Skipped %1 more listing entries").arg(count - NamedSkips), true);
        if (total)
            *total += count;
    }
};

} // namespace

ListingOutcome ParseDirectoryList(QStringView listing, FTPDirList& dirList, qint64 currentIndex,
                                  const QString& currentWorkingDirectory, qint64* passedOver)
{
    if (currentIndex < 0 || quint64(currentIndex) >= dirList.size() || currentWorkingDirectory.isEmpty())
        return ListingOutcome::Dropped;

    const qsizetype n = listing.size();
    qsizetype pos = 0;
    Detail::LineView view;
    SkipLog log{passedOver};
    while (pos <= n) {
        qsizetype end = pos;
        while (end < n && listing[end] != u'\r' && listing[end] != u'\n')
            ++end;
        const QStringView line = listing.mid(pos, end - pos);
        if (end < n && listing[end] == u'\r' && end + 1 < n && listing[end + 1] == u'\n')
            pos = end + 2;
        else
            pos = end + 1;

        if (!Detail::ParseLineView(line, view) || (!view.IsDir && !view.IsFile))
            continue;

        if (view.IsDir && view.IsFile) {
            // A link is never followed; it is known by its own name.
            const qsizetype arrow = view.Name.indexOf(u" -> ");
            const QString name = (arrow >= 0 ? view.Name.left(arrow) : view.Name).toString();
            if (!FTPLocalPaths::IsPlainName(name)) {
                log.skipped(name);
                continue;
            }
            dirList[currentIndex].AddLink(name);
            continue;
        }

        if (view.IsDir && (view.Name == u"." || view.Name == u".."))
            continue;
        const QString name = view.Name.toString();
        if (!FTPLocalPaths::IsPlainName(name)) {
            log.skipped(name);
            continue;
        }
        if (view.IsFile) {
            dirList[currentIndex].AddFile(name);
            continue;
        }
        const QString path = FTPLocalPaths::JoinPath(currentWorkingDirectory, name);
        // A directory the listing names again is the one already filed: the
        // walk must not fetch or delete it twice.
        if (dirList.IndexOf(path) >= 0)
            continue;
        const int depth = dirList[currentIndex].GetDepth() + 1;
        if (depth > MaxTreeDepth)
            return ListingOutcome::TooDeep;
        FTPDirectoryClass entry(path, dirList[currentIndex].GetName());
        entry.SetDepth(depth);
        dirList.push_back(std::move(entry));
        dirList[currentIndex].AddSubDirectory(path);
    }
    return ListingOutcome::Parsed;
}

} // namespace FTPListing
