#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// How the help window reads its references, links and files. Every file it opens is a
// regular file of at most MaxFileSize inside the help folder; anything else counts as
// missing, so no reference or link reaches outside the folder.
class QuivraPaths {
public:
    static constexpr qint64 MaxFileSize = 8 * 1024 * 1024;

    // A page reference of the contents, index or search lists, resolved.
    struct Reference {
        enum class Kind { Anchor, External, Script, File, Refused };
        Kind kind = Kind::Refused;
        // External: the reference unchanged; Script: the script text;
        // File: the canonical path of the file, or "" when it is missing.
        QString text;
    };
    static Reference resolveReference(const QString& helpFolder, const QString& reference);
    // Reads the file that a page reference names whole, under the rules of
    // resolveReference and readFile; false for anchors, links and any file they
    // refuse. A file reached without a link on the way costs one open.
    static bool readReferencedFile(const QString& helpFolder, const QString& reference, QByteArray* content);

    // What a link followed in the HTML view is.
    enum class LinkKind { External, Script, Refused, Load };
    static LinkKind linkKind(const QString& url);

    // The text after the first "QVScript:" up to the next one, decoded.
    static QString scriptText(const QString& link);
    // Only these schemes are ever handed to the desktop.
    static bool desktopMayOpen(const QString& url);

    // Walks a "/"-separated path (no "", ".", ".." fields, nothing absolute) from the
    // help folder; the canonical path of the file, or "" when it is missing or outside.
    static QString childFile(const QString& helpFolder, const QString& relative);
    // The canonical path of an absolute path when it names a readable file inside the
    // help folder, else "".
    static QString insideFolder(const QString& helpFolder, const QString& absolutePath);
    // The canonical path of a folder, or "" when there is none.
    static QString canonicalFolder(const QString& folder);

    // The path of a file inside the help folder with "/" separators ("" when outside).
    static QString relativePath(const QString& helpFolder, const QString& file);

    // The local file of a document the view reached by a link; "" for a URL with a
    // fragment or one that is not a local file.
    static QString completedFile(const QString& url);

    enum class FileKind { Text, Picture, Movie, Sound, Page, Other };
    // By the name alone, anywhere in it and ignoring case, in this order.
    static FileKind fileKind(const QString& fileName);

    // Reads a help file whole; false when it is not a regular file of at most MaxFileSize.
    static bool readFile(const QString& path, QByteArray* content);
};
