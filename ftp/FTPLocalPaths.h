#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Local side of the FTP tree operations: folder paths (which end with the
// separator; file paths do not), the upload list, and the checks that keep a
// name given by a server inside the local folder it is meant for.
namespace FTPLocalPaths {

// The path up to and including its last delimiter: a folder path comes back
// unchanged, a file path gives its folder; "" when there is no delimiter.
QString GetDirFromPath(const QString& path, const QString& delimiter);

// The parent of a folder path: up to and including the last delimiter before
// the last character; "" when there is none.
QString UpOneLocalDirectory(const QString& path, const QString& delimiter);

// The last "/"-separated part of a server path; "" when it ends with "/".
QString GetFileFromPath(const QString& path);

// True for a name that can stand for exactly one item inside a folder: not
// empty, not "." or "..", without "/", "\\", NUL or other control characters
// (C0, DEL and C1), and whole text (server bytes that were not valid in the
// server's encoding are not).
bool IsPlainName(const QString& name);

// `name` inside `folder` with one delimiter between them, for local and server
// paths alike: ("/pub", "a") and ("/pub/", "a") give "/pub/a", ("/", "a") "/a".
QString JoinPath(const QString& folder, const QString& name, QStringView delimiter = u"/");

// A name as a log line can show it: control characters as \xNN, and each
// server byte that was not valid in the server's encoding as \xNN of that byte.
QString EscapedName(QStringView name);

// The local path for the server-given `name` inside `localFolder`, or "" when
// the name is not plain or the folder does not exist. Built on the folder's
// canonical path and checked to lie directly inside it. An existing link of
// that name is not resolved: the path names the link itself.
QString LocalPathForName(const QString& localFolder, const QString& name);

// Makes (or reuses) the real folder `name` inside `localFolder`. `folderPath`
// receives the folder's path with a trailing "/" whenever the name is plain,
// so that a failure can name it. Fails for a name that is not plain, or when
// the place holds a file or a link (a link is never followed).
bool MakeLocalFolder(const QString& localFolder, const QString& name, QString& folderPath);

// Removes the file or link `name` from `localFolder` (a link itself, never its
// target). Returns true when something was removed; a name that is not plain,
// a missing item, a folder, or a failed removal leave everything as it was.
bool DeleteLocalFile(const QString& localFolder, const QString& name);

// What an entry of the upload list stands for. The texts of `Files` stay as
// the uploads read them ("*" + folder name, a file name, "*UP"); the kind tells
// a folder named "UP" or a file named "*x" from the markers.
enum class UploadKind { FolderStart, File, FolderEnd };

struct UploadList {
    QStringList Files;        // "*" + folder name, file name, or "*UP"
    QStringList Paths;        // "Ignore", or the file's absolute local path
    QList<UploadKind> Kinds;  // parallel to Files and Paths
    qint64 PassedOver = 0;    // names left out because the server could not take them

    void clear()
    {
        Files.clear();
        Paths.clear();
        Kinds.clear();
        PassedOver = 0;
    }
};

// Appends the upload list of the folder `path` (which may itself be reached
// through a link) to `list`: its start entry, its files (empty and hidden ones
// too) and subfolders in name order, its end entry. Links inside the tree and
// special files are left out with a trace line: nothing outside is read. A
// name inside the tree that is not valid UTF-8, or that `sendable` refuses (one
// with CR or LF, or one the server's encoding cannot carry), is left out with
// a normal log line naming it (escaped, EscapedName), a folder with all it
// holds, and counted in list.PassedOver. Returns "" on
// success, else the message that ends the operation: "Cannot find this path: "
// and the path, for a top path that is no folder or an item that has gone
// (the walk stops there), "Cannot read this folder: " and the folder's path
// for a folder whose items cannot be listed, or FTPListing::TooDeepMessage for
// a folder deeper than FTPListing::MaxTreeDepth.
QString GetFiles(const QString& path, const QString& delimiter, UploadList& list,
                 const std::function<bool(const QString&)>& sendable = {});

} // namespace FTPLocalPaths
