/*
 * Holds the names still to be handled for one directory of a walk, in three string lists that grow
 * at the end. Files and links are used up from the end, so the newest name comes out first.
 * Subdirectories stay in their list and are read through m_CurrentSubDirectory, which an addition
 * sets to the last index, a read lowers and a deletion adjusts.
 */
#include "ftp/FTPDirectoryClass.h"

FTPDirectoryClass::FTPDirectoryClass(const QString& name, const QString& parent)
    : m_Name(name), m_ParentDirectory(parent)
{
}

void FTPDirectoryClass::AddFile(const QString& name) { m_Files.append(name); }

void FTPDirectoryClass::DeleteFile(const QString& name)
{
    const qsizetype i = m_Files.indexOf(name);
    if (i >= 0)
        m_Files.removeAt(i);
}

QString FTPDirectoryClass::GetNextFileName() const { return m_Files.isEmpty() ? QString() : m_Files.last(); }

QString FTPDirectoryClass::TakeNextFileName() { return m_Files.isEmpty() ? QString() : m_Files.takeLast(); }

qint64 FTPDirectoryClass::GetFileCount() const { return qint64(m_Files.size()) - 1; }

void FTPDirectoryClass::AddLink(const QString& name) { m_Links.append(name); }

QString FTPDirectoryClass::TakeNextLinkName() { return m_Links.isEmpty() ? QString() : m_Links.takeLast(); }

qint64 FTPDirectoryClass::GetLinkCount() const { return qint64(m_Links.size()) - 1; }

void FTPDirectoryClass::AddSubDirectory(const QString& name)
{
    m_SubDirectories.append(name);
    // Adding moves the cursor back to the end, so add the whole listing before reading: with b of
    // [a, b] already returned, adding c makes the reads give c, b, a.
    m_CurrentSubDirectory = qint64(m_SubDirectories.size()) - 1;
}

qint64 FTPDirectoryClass::GetSubDirectoryCount() const { return qint64(m_SubDirectories.size()) - 1; }

QString FTPDirectoryClass::GetNextSubDirectoryName()
{
    if (m_CurrentSubDirectory < 0 || m_CurrentSubDirectory >= m_SubDirectories.size())
        return {};
    return m_SubDirectories.at(m_CurrentSubDirectory--);
}

// With [a, b, c] and the cursor at 1, deleting a leaves [b, c] and cursor 0, still b; deleting c
// leaves the cursor alone.
void FTPDirectoryClass::DeleteSubDirectory(const QString& name)
{
    const qsizetype i = m_SubDirectories.indexOf(name);
    if (i < 0)
        return;
    m_SubDirectories.removeAt(i);
    // An entry at or below the cursor has not been handed out yet (or is the
    // next one); moving the cursor down keeps it on the same remaining entries.
    if (i <= m_CurrentSubDirectory)
        --m_CurrentSubDirectory;
}

QString FTPDirectoryClass::GetCurrentSubDirectoryName() const
{
    if (m_CurrentSubDirectory < 0 || m_CurrentSubDirectory >= m_SubDirectories.size())
        return {};
    return m_SubDirectories.at(m_CurrentSubDirectory);
}
