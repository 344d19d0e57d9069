/*
 * Cuts and joins path strings, turns server-given names into local paths, and lists a local folder
 * tree for upload. Creating a folder and deleting a file both get their path from
 * LocalPathForName, which refuses a name that is not plain before it looks at the disk. GetFiles
 * checks the top folder and hands over to Walk, which recurses and appends to the caller's three
 * parallel lists. Nothing is kept between calls; failures come back as false, an empty string or,
 * from GetFiles, a message.
 */
#include "ftp/FTPLocalPaths.h"

#include "core/Globals.h"
#include "core/Utf8.h"
#include "ftp/FTPDirectoryListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FTPLocalPaths {

QString GetDirFromPath(const QString& path, const QString& delimiter)
{
    if (delimiter.isEmpty())
        return {};
    // The search starts at the last character, so "/a/b/" matches its own final slash and comes
    // back whole, while "/a/b.txt" gives "/a/".
    const qsizetype i = path.lastIndexOf(delimiter, -1, Qt::CaseInsensitive);
    return i < 0 ? QString() : path.left(i + delimiter.size());
}

QString UpOneLocalDirectory(const QString& path, const QString& delimiter)
{
    // For "/" alone, size minus 2 is -1, which lastIndexOf reads as the last character: the root
    // would come back as its own parent.
    if (delimiter.isEmpty() || path.size() < 2)
        return {};
    // Starting before the last character skips the folder's own delimiter: for "/a/b/" the search
    // begins at index 3, finds index 2 and gives "/a/".
    const qsizetype i = path.lastIndexOf(delimiter, path.size() - 2);
    return i < 0 ? QString() : path.left(i + delimiter.size());
}

// Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole text is the name.
QString GetFileFromPath(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

} // namespace

bool IsPlainName(const QString& name)
{
    // The UTF-16 check refuses lone surrogates, the form in which undecodable bytes are carried.
    if (name.isEmpty() || name == u"." || name == u".." || !QStringView(name).isValidUtf16())
        return false;
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (isControl(c) || c == u'/' || c == u'\\')
            return false;
    }
    return true;
}

QString JoinPath(const QString& folder, const QString& name, QStringView delimiter)
{
    if (folder.endsWith(delimiter))
        return folder + name;
    QString path = folder;
    path += delimiter;
    return path + name;
}

QString EscapedName(QStringView name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // The low half of a real surrogate pair can fall in the same range as an undecodable byte;
        // without this test a valid character would be cut apart.
        const bool paired = i > 0 && name[i - 1].isHighSurrogate();
        // A byte the server's encoding could not read stands as a lone U+DC80..U+DCFF.
        if (c >= 0xdc80 && c <= 0xdcff && !paired)
            out += QStringLiteral("\\x%1").arg(int(c - 0xdc00), 2, 16, QLatin1Char('0'));
        else if (isControl(c))
            out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else
            out += name[i];
    }
    return out;
}

QString LocalPathForName(const QString& localFolder, const QString& name)
{
    if (!IsPlainName(name) || localFolder.isEmpty())
        return {};
    // Resolves links in the folder itself and comes back empty when it does not exist, so the
    // comparison below works on the real location.
    const QString folder = QFileInfo(localFolder).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    const QString path = JoinPath(folder, name);
    // A plain name cannot leave the folder; checked again where the path is made.
    if (QDir::cleanPath(path) != path || QFileInfo(path).absolutePath() != folder)
        return {};
    return path;
}

bool MakeLocalFolder(const QString& localFolder, const QString& name, QString& folderPath)
{
    // Set from the raw arguments first, so that a failure before the canonical path is known still
    // leaves a path to report.
    folderPath = JoinPath(localFolder, name) + u'/';
    const QString path = LocalPathForName(localFolder, name);
    if (path.isEmpty())
        return false;
    folderPath = path + u'/';
    // The link test comes before exists(), which follows links and would report a dangling one as
    // missing.
    const QFileInfo before(path);
    if (before.isSymLink())
        return false;
    if (!before.exists() && !QDir().mkdir(path))
        return false;
    // A new QFileInfo is needed because the earlier one may hold cached results from before mkdir.
    // An existing file also ends here, failing isDir.
    const QFileInfo after(path);
    return after.isDir() && !after.isSymLink();
}

bool DeleteLocalFile(const QString& localFolder, const QString& name)
{
    const QString path = LocalPathForName(localFolder, name);
    if (path.isEmpty())
        return false;
    // isFile follows a link and is false for a dangling one, so links are accepted by their own
    // test; a real folder passes neither.
    const QFileInfo info(path);
    // Removing a link removes the link: the file it points at stays.
    if (!info.isSymLink() && !info.isFile())
        return false;
    return QFile::remove(path);
}

namespace {

struct FolderItem {
    QString name;      // invalid bytes as lone surrogates (Utf8::decodeEscaped)
    QByteArray bytes;  // the name as the file system holds it
};

// The folder's items in name order (the order of QDir::Name), every name as
// the file system holds it: QDir leaves out the names that are not valid
// UTF-8. False when they cannot all be listed and reached: an unreadable
// folder must not pass for an empty one.
bool listFolder(const QByteArray& folder, QList<FolderItem>& items)
{
    // Read permission alone would list the names, but without search permission the items could
    // not be examined.
    if (::access(folder.constData(), X_OK) != 0)
        return false;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool complete = true;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        const QByteArray bytes(entry->d_name);
        if (bytes != "." && bytes != "..")
            items.append({Utf8::decodeEscaped(bytes), bytes});
    }
    ::closedir(dir);
    std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
    return complete;
}

// Holds references only, so the delimiter, the filter and the list must outlive the walk.
struct Walk {
    const QString& delimiter;
    const std::function<bool(const QString&)>& sendable;
    UploadList& list;

    // False (with a normal log line) for a name the server cannot be sent.
    bool takes(const QString& name, const QString& path)
    {
        // An empty function means that no filter was given, and the name is accepted.
        if (!sendable || sendable(name))
            return true;
        ++list.PassedOver;
        Globals::SetStatusText(QStringLiteral("Passed over \"") + EscapedName(path)
                                   + QStringLiteral("\": the server cannot take this name."),
                               false);
        return false;
    }

    // An item whose name is not valid UTF-8 (it has no text to send): a file
    // or folder is passed over with a normal log line and counted, a folder
    // with all it holds. "" unless the item has gone.
    QString notUtf8(const QByteArray& path, const QString& shownPath)
    {
        // Uses the raw bytes, since the decoded name does not lead back to the item, and lstat, so
        // that a link is seen as a link.
        struct stat info;
        if (::lstat(path.constData(), &info) != 0)
            return QStringLiteral("Cannot find this path: ") + EscapedName(shownPath);
        if (S_ISLNK(info.st_mode)) {
            Globals::SetStatusText(QStringLiteral("Skipped link: ") + EscapedName(shownPath), true);
        } else if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) {
            ++list.PassedOver;
            Globals::SetStatusText(QStringLiteral("Passed over \"") + EscapedName(shownPath)
                                       + QStringLiteral("\": the name is not valid UTF-8."),
                                   false);
        } else {
            Globals::SetStatusText(QStringLiteral("Skipped special file: ") + EscapedName(shownPath), true);
        }
        return {};
    }

    // Appends one folder and recurses into its subfolders, depth counting from 1. A folder docs
    // with a.txt and a subfolder b holding c.txt gives "*docs", "a.txt", "*b", "c.txt", "*UP",
    // "*UP". A non-empty result stops the whole walk; entries appended before it stay in the list.
    QString folder(const QString& folderPath, const QString& name, int depth)
    {
        if (depth > FTPListing::MaxTreeDepth)
            return FTPListing::TooDeepMessage.toString();
        const QByteArray nativeFolder = QFile::encodeName(folderPath);
        QList<FolderItem> items;
        if (!listFolder(nativeFolder, items))
            return QStringLiteral("Cannot read this folder: ") + folderPath;
        // Added only once the folder has been read. The three lists must grow together, as they
        // are matched by index.
        list.Files.append(u'*' + name);
        list.Paths.append(QStringLiteral("Ignore"));
        list.Kinds.append(UploadKind::FolderStart);

        for (const FolderItem& entry : items) {
            const QString& child = entry.name;
            const QString childPath = JoinPath(folderPath, child, delimiter);
            if (!QStringView(child).isValidUtf16()) {
                const QString error = notUtf8(nativeFolder + '/' + entry.bytes, childPath);
                if (!error.isEmpty())
                    return error;
                continue;
            }
            const QFileInfo item(childPath);
            // Asked before exists(), so a dangling link is skipped instead of ending the walk as a
            // missing item.
            if (item.isSymLink()) {
                Globals::SetStatusText(QStringLiteral("Skipped link: ") + EscapedName(childPath), true);
                continue;
            }
            if (!item.exists())
                return QStringLiteral("Cannot find this path: ") + childPath;
            if (item.isDir()) {
                // Refusing the folder before the recursion leaves out its contents and both of its
                // markers, so start and end entries stay paired.
                if (!takes(child, childPath))
                    continue;
                const QString error = folder(childPath, child, depth + 1);
                if (!error.isEmpty())
                    return error;
            } else if (item.isFile()) {
                if (!takes(child, childPath))
                    continue;
                list.Files.append(child);
                list.Paths.append(item.absoluteFilePath());
                list.Kinds.append(UploadKind::File);
            } else {
                Globals::SetStatusText(QStringLiteral("Skipped special file: ") + EscapedName(childPath), true);
            }
        }

        list.Files.append(QStringLiteral("*UP"));
        list.Paths.append(QStringLiteral("Ignore"));
        list.Kinds.append(UploadKind::FolderEnd);
        return {};
    }
};

} // namespace

QString GetFiles(const QString& path, const QString& delimiter, UploadList& list,
                 const std::function<bool(const QString&)>& sendable)
{
    const QFileInfo top(path);
    if (path.isEmpty() || !top.exists() || !top.isDir())
        return QStringLiteral("Cannot find this path: ") + path;
    // Cleaning drops a trailing slash; with "/home/x/" fileName() would otherwise be empty instead
    // of "x".
    const QString folder = QDir::cleanPath(top.absoluteFilePath());
    // An empty delimiter would make JoinPath run folder and name together, "/home" and "a" into
    // "/homea".
    const QString separator = delimiter.isEmpty() ? QStringLiteral("/") : delimiter;
    Walk walk{separator, sendable, list};
    return walk.folder(folder, QFileInfo(folder).fileName(), 1);
}

} // namespace FTPLocalPaths
