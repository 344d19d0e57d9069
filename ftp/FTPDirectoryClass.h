#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// One server directory of a recursive download or delete: the files still to
// be handled, the links met in its listing, and its subdirectories with a
// cursor that counts down through them. Names are stored as given and compared
// exactly: servers are case-sensitive.
class FTPDirectoryClass {
public:
    // `name` is the directory's full server path, `parent` the path of the
    // directory whose listing showed it ("" for the root of a walk).
    FTPDirectoryClass(const QString& name, const QString& parent);

    void AddFile(const QString& name);
    // Removes the first file equal to name; nothing when there is none.
    void DeleteFile(const QString& name);
    // The file added last, which stays; "" when none is left.
    QString GetNextFileName() const;
    // The file added last, removed from the list; "" when none is left.
    QString TakeNextFileName();
    // Number of files minus one: -1 when there is none.
    qint64 GetFileCount() const;

    // Links are kept apart from files: a download skips them, a delete removes
    // the link itself.
    void AddLink(const QString& name);
    // The link added last, removed from the list; "" when none is left.
    QString TakeNextLinkName();
    // Number of links minus one: -1 when there is none.
    qint64 GetLinkCount() const;

    // Appends a subdirectory's full path and points the cursor at it.
    void AddSubDirectory(const QString& name);
    // Number of subdirectories minus one: -1 when there is none.
    qint64 GetSubDirectoryCount() const;
    // The subdirectory at the cursor, which then moves down; "" below 0.
    QString GetNextSubDirectoryName();
    // Removes the first subdirectory equal to name; the cursor keeps pointing
    // at the same remaining entry.
    void DeleteSubDirectory(const QString& name);
    // The subdirectory at the cursor, or ""; nothing changes.
    QString GetCurrentSubDirectoryName() const;

    QString GetName() const { return m_Name; }
    QString GetParentDirectoryName() const { return m_ParentDirectory; }

    // Folders from the root of the walk down to this one, the root counting 1.
    int GetDepth() const { return m_Depth; }
    void SetDepth(int depth) { m_Depth = depth; }

    const QStringList& Files() const { return m_Files; }
    const QStringList& Links() const { return m_Links; }
    const QStringList& SubDirectories() const { return m_SubDirectories; }
    qint64 CurrentSubDirectory() const { return m_CurrentSubDirectory; }

private:
    // Only the list that holds the entry renames it: its index follows names.
    friend class FTPDirList;
    void SetName(const QString& name) { m_Name = name; }

    QStringList m_Files;
    QStringList m_Links;
    QString m_Name;
    QStringList m_SubDirectories;
    qint64 m_CurrentSubDirectory = -1;
    QString m_ParentDirectory;
    int m_Depth = 1;
};
