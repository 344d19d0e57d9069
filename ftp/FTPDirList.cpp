/*
 * Keeps a vector of entries and a hash of their positions by name in step, so a lookup needs no
 * scan. Appends, erases and renames update both through the same two position helpers. Calling
 * SetName on a returned reference would leave the hash stale, so names must change through Rename.
 */
#include "ftp/FTPDirList.h"

#include <algorithm>

void FTPDirList::clear()
{
    m_Entries.clear();
    m_Positions.clear();
}

void FTPDirList::push_back(FTPDirectoryClass entry)
{
    // Runs before the move below, which may empty the entry's name; the size before the append is
    // the new position.
    addPosition(entry.GetName(), qint64(m_Entries.size()));
    m_Entries.push_back(std::move(entry));
}

FTPDirectoryClass& FTPDirList::emplace_back(const QString& name, const QString& parent)
{
    push_back(FTPDirectoryClass(name, parent));
    return m_Entries.back();
}

void FTPDirList::erase(size_t index)
{
    if (index >= m_Entries.size())
        return;
    removePosition(m_Entries[index].GetName(), qint64(index));
    // Every later entry moves up by one. A walk leaves its directories deepest
    // first, which are the last ones met, so this loop is short where it runs
    // most; it costs no more than the move of the entries themselves.
    for (size_t i = index + 1; i < m_Entries.size(); ++i) {
        // Going upwards keeps each list sorted: with one name at 1, 2 and 4, erasing 1 leaves 2,
        // 4, which become 1, 3.
        std::vector<qint64>& positions = m_Positions[m_Entries[i].GetName()];
        const auto it = std::lower_bound(positions.begin(), positions.end(), qint64(i));
        if (it != positions.end() && *it == qint64(i))
            *it = qint64(i) - 1;
    }
    m_Entries.erase(m_Entries.begin() + qint64(index));
}

void FTPDirList::Rename(size_t index, const QString& name)
{
    if (index >= m_Entries.size() || m_Entries[index].GetName() == name)
        return;
    // The old name is the hash key, so its position goes before SetName replaces it.
    removePosition(m_Entries[index].GetName(), qint64(index));
    m_Entries[index].SetName(name);
    addPosition(name, qint64(index));
}

qint64 FTPDirList::IndexOf(const QString& name) const
{
    const auto it = m_Positions.constFind(name);
    return it == m_Positions.cend() || it->empty() ? -1 : it->front();
}

void FTPDirList::addPosition(const QString& name, qint64 position)
{
    std::vector<qint64>& positions = m_Positions[name];
    // Inserting in sorted place matters for Rename, which can add a position lower than those
    // already listed.
    positions.insert(std::lower_bound(positions.begin(), positions.end(), position), position);
}

void FTPDirList::removePosition(const QString& name, qint64 position)
{
    const auto found = m_Positions.find(name);
    if (found == m_Positions.end())
        return;
    std::vector<qint64>& positions = *found;
    const auto it = std::lower_bound(positions.begin(), positions.end(), position);
    if (it != positions.end() && *it == position)
        positions.erase(it);
    if (positions.empty())
        m_Positions.erase(found);
}
