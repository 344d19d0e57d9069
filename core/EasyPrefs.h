#pragma once

#include <QString>
#include <QStringList>

// The preference file: alternating name and value lines, loaded once at start-up
// and rewritten whole at shut-down.
namespace EasyPrefs {

// Sets the file to `name` in the user's configuration folder and loads its entries,
// creating the file (and the folder) when missing.
void InitPrefFile(const QString& name);
// Same, for a file at an explicit path.
void InitPrefFileAt(const QString& path);

// The file has no escapes: a name or value holding a line end (LF or CR) would
// split its line and shift every later entry, so it is never stored.
bool IsStorable(const QString& text);

QString GetPrefString(const QString& name, const QString& defaultValue);
qint64 GetPrefNumber(const QString& name, qint64 defaultValue);
bool GetPrefBoolean(const QString& name, bool defaultValue);
// A value that is not storable changes nothing (an existing entry keeps its
// value, a new one is left out) and gives false; the caller reports it.
bool SetPrefString(const QString& name, const QString& value);
void SetPrefNumber(const QString& name, qint64 value);
void SetPrefBoolean(const QString& name, bool value);

// Rewrites the whole file atomically; false when it could not be written.
bool WritePrefsFile();

// The file and the entries in memory (index 0 is the unused empty entry).
QString prefFilePath();
const QStringList& prefNames();
const QStringList& prefItems();

// Back to the state at program start (for tests).
void reset();

} // namespace EasyPrefs
