/*
 * Sorts the references and links of help pages by their text and turns file references into
 * canonical paths inside the help folder, or into an empty string when a rule fails.
 * resolveReference goes from classified through childFile to insideFolder, which compares
 * canonical paths, so a symbolic link that leads out of the folder is refused. readReferencedFile
 * first tries one open in which the kernel rejects links, then falls back to that same path check
 * followed by readFile.
 */
#include "help/QuivraPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#else
#undef SYS_openat2
#endif

namespace {

bool isRegularReadable(const QFileInfo& info)
{
    return info.exists() && info.isFile() && !info.isSymLink() && info.size() <= QuivraPaths::MaxFileSize;
}

bool isExternalByText(const QString& s)
{
    return s.contains(QStringLiteral("://")) || s.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
}

} // namespace

QString QuivraPaths::scriptText(const QString& link)
{
    // For example "qvscript:say%20'hi'QVScript:x" gives say "hi": the marker is found in either
    // case, the text is cut at the second marker, and then the escapes and quotes are replaced.
    // Escapes other than %20 and %26 stay as they are.
    const QString marker = QStringLiteral("QVScript:");
    const int start = link.indexOf(marker, 0, Qt::CaseInsensitive);
    if (start < 0)
        return QString();
    QString text = link.mid(start + marker.size());
    const int end = text.indexOf(marker, 0, Qt::CaseInsensitive);
    if (end >= 0)
        text.truncate(end);
    text.replace(QStringLiteral("%20"), QStringLiteral(" "));
    text.replace(QStringLiteral("%26"), QStringLiteral("&"));
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    return text;
}

bool QuivraPaths::desktopMayOpen(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme();
    if (scheme == QLatin1String("mailto"))
        return !parsed.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
        && !parsed.host().isEmpty();
}

namespace {

// What a page reference is; for a file, the path it gives from the help folder.
QuivraPaths::Reference classified(const QString& s)
{
    using Reference = QuivraPaths::Reference;
    Reference r;
    if (s.startsWith(QLatin1Char('#'))) {
        r.kind = Reference::Kind::Anchor;
        return r;
    }
    if (isExternalByText(s) && !s.contains(QLatin1Char(' '))) {
        r.kind = QuivraPaths::desktopMayOpen(s) ? Reference::Kind::External : Reference::Kind::Refused;
        r.text = s;
        return r;
    }
    if (s.contains(QStringLiteral("QVScript:"), Qt::CaseInsensitive)) {
        r.kind = Reference::Kind::Script;
        r.text = QuivraPaths::scriptText(s);
        return r;
    }
    QString path = s;
    path.replace(QStringLiteral("%20"), QStringLiteral(" "));
    path.replace(QStringLiteral("%26"), QStringLiteral("&"));
    r.kind = Reference::Kind::File;
    r.text = path;
    return r;
}

// Whether the "/"-separated fields from position from on are all names: none
// empty, "." or "..".
bool onlyNames(const QString& path, qsizetype from)
{
    // Empty fields are kept by split, so "a//b", "a/", a leading "/" and an empty path all fail. A
    // caller with an absolute path passes 1 to skip the leading slash.
    const QStringList fields = path.mid(from).split(QLatin1Char('/'));
    for (const QString& field : fields) {
        if (field.isEmpty() || field == QLatin1String(".") || field == QLatin1String(".."))
            return false;
    }
    return true;
}

// Reads folder/relative whole in one step, when the folder is written as an
// absolute path of names only and the kernel finds no link anywhere on the
// way: the path is then its own canonical path, inside the folder. False when
// it cannot tell so, which leaves the file to the full rules.
bool readWithoutLinks(const QString& folder, const QString& relative, QByteArray* content)
{
#if defined(SYS_openat2)
    if (!folder.startsWith(QLatin1Char('/')) || folder.size() < 2 || !onlyNames(folder, 1))
        return false;
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + relative);
    // The kernel reads the path only up to the first zero byte, so a name containing one would
    // open a different file.
    if (path.contains('\0'))
        return false;
    open_how how{};
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; such a file is then
    // turned down by the S_ISREG test.
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = int(syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how));
    // This also covers a kernel that does not offer the call; the caller then takes the slower
    // route through childFile.
    if (fd < 0)
        return false;
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read even if the name is replaced meanwhile.
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= QuivraPaths::MaxFileSize;
    if (ok) {
        // One byte more than the size, so that a file that grew shows it.
        QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        for (;;) {
            // A file of 100 bytes gets a buffer of 101, so the read after the last byte normally
            // returns 0 and ends the loop. If the file has grown, the full buffer doubles to 202,
            // capped at one byte over MaxFileSize; filling that extra byte makes the size test
            // below fail.
            if (got == bytes.size()) {
                if (got > QuivraPaths::MaxFileSize)
                    break;
                bytes.resize(std::min<qsizetype>(got * 2, QuivraPaths::MaxFileSize + 1));
            }
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += n;
        }
        bytes.resize(got);
        ok = ok && got <= QuivraPaths::MaxFileSize;
        if (ok)
            *content = std::move(bytes);
    }
    ::close(fd);
    return ok;
#else
    Q_UNUSED(folder);
    Q_UNUSED(relative);
    Q_UNUSED(content);
    return false;
#endif
}

} // namespace

QuivraPaths::Reference QuivraPaths::resolveReference(const QString& helpFolder, const QString& s)
{
    // A missing or refused file keeps the kind File and gets an empty text, so callers must test
    // the text as well as the kind.
    Reference r = classified(s);
    if (r.kind == Reference::Kind::File)
        r.text = childFile(helpFolder, r.text);
    return r;
}

bool QuivraPaths::readReferencedFile(const QString& helpFolder, const QString& reference, QByteArray* content)
{
    const Reference r = classified(reference);
    // The name check is needed here because readWithoutLinks joins the path itself, and ".." is
    // not a link that the kernel would reject.
    if (r.kind != Reference::Kind::File || !onlyNames(r.text, 0))
        return false;
    if (readWithoutLinks(helpFolder, r.text, content))
        return true;
    const QString file = childFile(helpFolder, r.text);
    return !file.isEmpty() && readFile(file, content);
}

QuivraPaths::LinkKind QuivraPaths::linkKind(const QString& url)
{
    if (url.contains(QStringLiteral("http://"), Qt::CaseInsensitive)
        || url.contains(QStringLiteral("https://"), Qt::CaseInsensitive)
        || url.contains(QStringLiteral("ftp://"), Qt::CaseInsensitive)
        || url.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
        return desktopMayOpen(url) ? LinkKind::External : LinkKind::Refused;
    if (url.contains(QStringLiteral("QVScript:"), Qt::CaseInsensitive))
        return LinkKind::Script;
    return LinkKind::Load;
}

QString QuivraPaths::canonicalFolder(const QString& folder)
{
    if (folder.isEmpty())
        return QString();
    const QFileInfo info(folder);
    if (!info.isDir())
        return QString();
    return info.canonicalFilePath();
}

QString QuivraPaths::insideFolder(const QString& helpFolder, const QString& absolutePath)
{
    const QString root = canonicalFolder(helpFolder);
    if (root.isEmpty() || absolutePath.isEmpty() || !QDir::isAbsolutePath(absolutePath))
        return QString();
    const QFileInfo info(absolutePath);
    const QString canonical = info.canonicalFilePath();
    // The added slash keeps a sibling out: with the root "/h/help", the file "/h/help2/a.htm" does
    // not match. A missing file has an empty canonical path and is refused too.
    if (canonical.isEmpty() || !canonical.startsWith(root + QLatin1Char('/')))
        return QString();
    // The canonical path is free of links, so its own info tells the kind of the target.
    if (!isRegularReadable(QFileInfo(canonical)))
        return QString();
    return canonical;
}

QString QuivraPaths::childFile(const QString& helpFolder, const QString& relative)
{
    const QString root = canonicalFolder(helpFolder);
    if (root.isEmpty() || relative.isEmpty())
        return QString();
    if (!onlyNames(relative, 0))
        return QString();
    return insideFolder(root, root + QLatin1Char('/') + relative);
}

QString QuivraPaths::relativePath(const QString& helpFolder, const QString& file)
{
    const QString root = canonicalFolder(helpFolder);
    if (root.isEmpty() || file.isEmpty())
        return QString();
    QString canonical = QFileInfo(file).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    if (canonical == root)
        return QString();
    // With the root "/h/help", "/h/help/a/b.htm" gives "a/b.htm", while "/h/x.htm" gives
    // "../x.htm" and so "". Unlike insideFolder, this tests neither the kind nor the size of the
    // file.
    const QString rel = QDir(root).relativeFilePath(canonical);
    if (rel.startsWith(QLatin1String("../")) || rel == QLatin1String("..") || QDir::isAbsolutePath(rel))
        return QString();
    return rel;
}

QString QuivraPaths::completedFile(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.hasFragment() || !parsed.isLocalFile())
        return QString();
    return parsed.toLocalFile();
}

QuivraPaths::FileKind QuivraPaths::fileKind(const QString& fileName)
{
    static const QRegularExpression picture(QStringLiteral("\\.jpeg|\\.jpg|\\.gif|\\.png"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression movie(QStringLiteral("\\.mov|\\.mpeg|\\.mpg|\\.avi|\\.swf"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sound(QStringLiteral("\\.mp3|\\.mp2|\\.aif|\\.wav|\\.mid"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The order decides names that match more than once: "notes.txt.htm" is Text and
    // "logo.png.htm" is Picture, because the patterns are not tied to the end of the name.
    if (fileName.contains(QStringLiteral(".txt"), Qt::CaseInsensitive))
        return FileKind::Text;
    if (picture.match(fileName).hasMatch())
        return FileKind::Picture;
    if (movie.match(fileName).hasMatch())
        return FileKind::Movie;
    if (sound.match(fileName).hasMatch())
        return FileKind::Sound;
    if (fileName.contains(QStringLiteral(".htm"), Qt::CaseInsensitive))
        return FileKind::Page;
    return FileKind::Other;
}

bool QuivraPaths::readFile(const QString& path, QByteArray* content)
{
    // Nothing here ties the path to the help folder; callers must do that first, as
    // readReferencedFile does through childFile.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() > MaxFileSize)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *content = f.read(MaxFileSize + 1);
    // The read asks for one byte beyond the limit, so a file that grew after the size check is
    // noticed. The content has been overwritten by then, even when the result is false.
    return content->size() <= MaxFileSize;
}
