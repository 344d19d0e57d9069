#include "help/QuivraPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

QuivraPaths::Reference QuivraPaths::resolveReference(const QString& helpFolder, const QString& s)
{
    Reference r;
    if (s.startsWith(QLatin1Char('#'))) {
        r.kind = Reference::Kind::Anchor;
        return r;
    }
    if (isExternalByText(s) && !s.contains(QLatin1Char(' '))) {
        r.kind = desktopMayOpen(s) ? Reference::Kind::External : Reference::Kind::Refused;
        r.text = s;
        return r;
    }
    if (s.contains(QStringLiteral("QVScript:"), Qt::CaseInsensitive)) {
        r.kind = Reference::Kind::Script;
        r.text = scriptText(s);
        return r;
    }
    QString path = s;
    path.replace(QStringLiteral("%20"), QStringLiteral(" "));
    path.replace(QStringLiteral("%26"), QStringLiteral("&"));
    r.kind = Reference::Kind::File;
    r.text = childFile(helpFolder, path);
    return r;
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
    const QStringList fields = relative.split(QLatin1Char('/'));
    for (const QString& field : fields) {
        if (field.isEmpty() || field == QLatin1String(".") || field == QLatin1String(".."))
            return QString();
    }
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
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() > MaxFileSize)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *content = f.read(MaxFileSize + 1);
    return content->size() <= MaxFileSize;
}
