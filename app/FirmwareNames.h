#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The firmware naming and revision rule: a firmware image is named "zarno", its
// revision and ".hex" (prefix and extension matched without regard to case).
namespace FirmwareNames {

inline const QString Prefix = QStringLiteral("zarno");
inline const QString Extension = QStringLiteral(".hex");
inline const QString ReleaseNotes = QStringLiteral("zarnofwnotes.rtf");

// True when the name begins with the prefix and ends with the extension.
bool isFirmwareName(const QString& name, const QString& prefix = Prefix, const QString& extension = Extension);

// The part of a firmware name between prefix and extension; "" for any other name.
QString revisionText(const QString& name, const QString& prefix = Prefix, const QString& extension = Extension);

// The number a revision text stands for: its leading decimal number, 0 when it has none.
double revisionValue(const QString& revisionText);

// Display form: the whole value with at least four digits and a point before
// the last two ("0104" and "104" give "01.04", "12345" gives "123.45").
QString displayRevision(const QString& revisionText);

// Display form of the revision byte a device reports (104 gives "01.04").
QString displayDeviceRevision(quint8 revision);

// The revision text of the newest firmware name in the list, "" when none has a
// value above 0. On a non-empty result index holds that name's position; the
// first of equal values wins. Otherwise index keeps its value.
QString GetNewestRevision(const QString& prefix, const QStringList& names, qsizetype& index);

// The folder as files in it are addressed: the bare name is appended to it. A
// stored path normally ends with "/", but one read from an edited preference file
// may not; "" stays "".
QString folderWithSeparator(const QString& folder);

} // namespace FirmwareNames
