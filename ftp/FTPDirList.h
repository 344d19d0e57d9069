#pragma once

#include "ftp/FTPDirectoryClass.h"

#include <QHash>
#include <QString>
#include <vector>

// The directories of a running tree operation, in the order they were met:
// the root at index 0, then one entry per subdirectory found in a listing.
// Entries are held by value; an index, not a reference, names an entry across
// a change of the list.
//
// A walk looks its current directory up by name several times per directory,
// so the list keeps an index from each name to the positions that carry it:
// a lookup takes constant time however many directories a listing names. The
// index follows every change of the list (appends, erases anywhere, renames),
// and the first of several entries with one name is the one found.
class FTPDirList {
public:
    using const_iterator = std::vector<FTPDirectoryClass>::const_iterator;

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    const_iterator begin() const { return m_Entries.begin(); }
    const_iterator end() const { return m_Entries.end(); }

    FTPDirectoryClass& operator[](size_t index) { return m_Entries[index]; }
    const FTPDirectoryClass& operator[](size_t index) const { return m_Entries[index]; }
    FTPDirectoryClass& front() { return m_Entries.front(); }
    const FTPDirectoryClass& front() const { return m_Entries.front(); }
    FTPDirectoryClass& back() { return m_Entries.back(); }
    const FTPDirectoryClass& back() const { return m_Entries.back(); }

    void clear();
    void push_back(FTPDirectoryClass entry);
    FTPDirectoryClass& emplace_back(const QString& name, const QString& parent);
    // Removes the entry at index; the entries after it move up by one.
    void erase(size_t index);
    // Gives the entry at index another name (the root takes the server's form
    // of its path).
    void Rename(size_t index, const QString& name);

    // Index of the first entry whose name equals `name` exactly; -1 when none does.
    qint64 IndexOf(const QString& name) const;

private:
    void addPosition(const QString& name, qint64 position);
    void removePosition(const QString& name, qint64 position);

    std::vector<FTPDirectoryClass> m_Entries;
    QHash<QString, std::vector<qint64>> m_Positions;  // ascending, per name
};

namespace FTPListing {

// Index of the first entry whose name equals `name` exactly; -1 when none does.
inline qint64 GetCurrentDirectoryIndex(const FTPDirList& dirList, const QString& name)
{
    return dirList.IndexOf(name);
}

} // namespace FTPListing
