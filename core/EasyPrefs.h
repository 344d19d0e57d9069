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

QString GetPrefString(const QString& name, const QString& defaultValue);
qint64 GetPrefNumber(const QString& name, qint64 defaultValue);
bool GetPrefBoolean(const QString& name, bool defaultValue);
void SetPrefString(const QString& name, const QString& value);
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
