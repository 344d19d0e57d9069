#include "ftp/FTPLocalPaths.h"

#include "core/Globals.h"
#include "ftp/FTPDirectoryListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FTPLocalPaths {

QString GetDirFromPath(const QString& path, const QString& delimiter)
{
    if (delimiter.isEmpty())
        return {};
    const qsizetype i = path.lastIndexOf(delimiter, -1, Qt::CaseInsensitive);  // text compares ignore case
    return i < 0 ? QString() : path.left(i + delimiter.size());
}

QString UpOneLocalDirectory(const QString& path, const QString& delimiter)
{
    if (delimiter.isEmpty() || path.size() < 2)
        return {};
    const qsizetype i = path.lastIndexOf(delimiter, path.size() - 2);
    return i < 0 ? QString() : path.left(i + delimiter.size());
}

QString GetFileFromPath(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

bool IsPlainName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == u'/' || c == u'\\')
            return false;
    }
    return true;
}

QString LocalPathForName(const QString& localFolder, const QString& name)
{
    if (!IsPlainName(name) || localFolder.isEmpty())
        return {};
    const QString folder = QFileInfo(localFolder).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    const QString path = folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
    // A plain name cannot leave the folder; checked again where the path is made.
    if (QDir::cleanPath(path) != path || QFileInfo(path).absolutePath() != folder)
        return {};
    return path;
}

bool MakeLocalFolder(const QString& localFolder, const QString& name, QString& folderPath)
{
    folderPath = (localFolder.endsWith(u'/') ? localFolder : localFolder + u'/') + name + u'/';
    const QString path = LocalPathForName(localFolder, name);
    if (path.isEmpty())
        return false;
    folderPath = path + u'/';
    const QFileInfo before(path);
    if (before.isSymLink())
        return false;
    if (!before.exists() && !QDir().mkdir(path))
        return false;
    const QFileInfo after(path);
    return after.isDir() && !after.isSymLink();
}

bool DeleteLocalFile(const QString& localFolder, const QString& name)
{
    const QString path = LocalPathForName(localFolder, name);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Removing a link removes the link: the file it points at stays.
    if (!info.isSymLink() && !info.isFile())
        return false;
    return QFile::remove(path);
}

namespace {

QString walkFolder(const QString& folderPath, const QString& name, const QString& delimiter, int depth,
                   UploadList& list)
{
    if (depth > FTPListing::MaxTreeDepth)
        return FTPListing::TooDeepMessage.toString();
    list.Files.append(u'*' + name);
    list.Paths.append(QStringLiteral("Ignore"));
    list.Kinds.append(UploadKind::FolderStart);

    const QStringList names =
        QDir(folderPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const QString base = folderPath.endsWith(delimiter) ? folderPath : folderPath + delimiter;
    for (const QString& child : names) {
        const QString childPath = base + child;
        const QFileInfo item(childPath);
        if (item.isSymLink()) {
            Globals::SetStatusText(QStringLiteral("Skipped link: ") + childPath, true);
            continue;
        }
        if (!item.exists())
            return QStringLiteral("Cannot find this path: ") + childPath;
        if (item.isDir()) {
            const QString error = walkFolder(childPath, child, delimiter, depth + 1, list);
            if (!error.isEmpty())
                return error;
        } else if (item.isFile()) {
            list.Files.append(child);
            list.Paths.append(item.absoluteFilePath());
            list.Kinds.append(UploadKind::File);
        } else {
            Globals::SetStatusText(QStringLiteral("Skipped special file: ") + childPath, true);
        }
    }

    list.Files.append(QStringLiteral("*UP"));
    list.Paths.append(QStringLiteral("Ignore"));
    list.Kinds.append(UploadKind::FolderEnd);
    return {};
}

} // namespace

QString GetFiles(const QString& path, const QString& delimiter, UploadList& list)
{
    const QFileInfo top(path);
    if (path.isEmpty() || !top.exists() || !top.isDir())
        return QStringLiteral("Cannot find this path: ") + path;
    const QString folder = QDir::cleanPath(top.absoluteFilePath());
    return walkFolder(folder, QFileInfo(folder).fileName(), delimiter.isEmpty() ? QStringLiteral("/") : delimiter, 1,
                      list);
}

} // namespace FTPLocalPaths
