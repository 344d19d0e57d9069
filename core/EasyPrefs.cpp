/*
 * Keeps preferences as two parallel lists of names and values, where index 0 is a placeholder so
 * that find() can return 0 for no match. Loading fills the lists from disk, the getters and
 * setters then work on memory alone, and only WritePrefsFile saves changes. Numbers and booleans
 * pass through the string functions as text.
 */
#include "core/EasyPrefs.h"

#include "core/TextNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace EasyPrefs {

namespace {

QString g_path;
QStringList g_names{QString()};
QStringList g_items{QString()};

// Index of the first entry whose name matches without regard to case; 0 when none.
qsizetype find(const QString& name)
{
    // Duplicate names read from the file stay in the lists, but only the first can be looked up or
    // changed.
    for (qsizetype i = 1; i < g_names.size(); ++i) {
        if (g_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

} // namespace

void InitPrefFile(const QString& name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    InitPrefFileAt(QDir(folder).absoluteFilePath(name));
}

void InitPrefFileAt(const QString& path)
{
    g_path = QFileInfo(path).absoluteFilePath();
    QFile file(g_path);
    if (!file.exists()) {
        QDir().mkpath(QFileInfo(g_path).absolutePath());
        if (file.open(QIODevice::WriteOnly))
            file.close();
        return;
    }
    // An unreadable file leaves the lists as they are: every lookup gives its default.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // An empty file splits into one empty string, which is also dropped here and so yields no
    // entry.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end of the last line
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // Lines pair by position: "A", "1", "B" gives A the value "1" and B an empty one. Entries are
    // appended, so after a second load without reset() the earlier ones still win.
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        g_names.append(lines[i]);
        g_items.append(i + 1 < lines.size() ? lines[i + 1] : QString());
    }
}

QString GetPrefString(const QString& name, const QString& defaultValue)
{
    const qsizetype i = find(name);
    return i ? g_items[i] : defaultValue;
}

qint64 GetPrefNumber(const QString& name, qint64 defaultValue)
{
    // The default applies only to a missing name; a stored text without a leading number gives 0.
    return textToInt64(GetPrefString(name, QString::number(defaultValue)));
}

bool GetPrefBoolean(const QString& name, bool defaultValue)
{
    const QString text = GetPrefString(name, defaultValue ? QStringLiteral("true") : QStringLiteral("false"));
    // Any other stored text, such as "1" or "yes", reads as false even when the default is true.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool IsStorable(const QString& text) { return !text.contains(u'\n') && !text.contains(u'\r'); }

bool SetPrefString(const QString& name, const QString& value)
{
    if (!IsStorable(name) || !IsStorable(value))
        return false;
    if (const qsizetype i = find(name)) {
        g_items[i] = value;
        return true;
    }
    g_names.append(name);
    g_items.append(value);
    return true;
}

void SetPrefNumber(const QString& name, qint64 value) { SetPrefString(name, QString::number(value)); }

void SetPrefBoolean(const QString& name, bool value)
{
    SetPrefString(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool WritePrefsFile()
{
    if (g_path.isEmpty())
        return false;
    QByteArray data;
    for (qsizetype i = 1; i < g_names.size(); ++i) {
        data += g_names[i].toUtf8() + '\n';
        data += g_items[i].toUtf8() + '\n';
    }
    QDir().mkpath(QFileInfo(g_path).absolutePath());
    QSaveFile file(g_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result needs no check: after a failed write commit() returns false and the old file
    // stays.
    file.write(data);
    return file.commit();
}

QString prefFilePath() { return g_path; }
const QStringList& prefNames() { return g_names; }
const QStringList& prefItems() { return g_items; }

void reset()
{
    g_path.clear();
    // Without the placeholder the first entry added would land at index 0, where find() never
    // looks.
    g_names = QStringList{QString()};
    g_items = QStringList{QString()};
}

} // namespace EasyPrefs
