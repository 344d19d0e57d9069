/*
 * Reads revisions out of firmware file names and turns them into display text. isFirmwareName
 * guards revisionText, whose result feeds revisionValue for comparison and displayRevision for
 * showing; GetNewestRevision runs the first three over a list. No state is kept between calls.
 */
#include "app/FirmwareNames.h"

#include "core/TextNumber.h"

namespace FirmwareNames {

bool isFirmwareName(const QString& name, const QString& prefix, const QString& extension)
{
    // A name too short to hold both parts apart has no revision between them.
    return name.size() >= prefix.size() + extension.size()
        && name.startsWith(prefix, Qt::CaseInsensitive)
        && name.endsWith(extension, Qt::CaseInsensitive);
}

QString revisionText(const QString& name, const QString& prefix, const QString& extension)
{
    if (!isFirmwareName(name, prefix, extension))
        return {};
    // With the default parts, "Zarno0104.HEX" gives mid(5, 13 - 5 - 4), so "0104".
    return name.mid(prefix.size(), name.size() - prefix.size() - extension.size());
}

double revisionValue(const QString& revisionText)
{
    return textToNumber(revisionText);
}

QString displayRevision(const QString& revisionText)
{
    const qint64 value = textToInt64(revisionText);
    // Digits of the magnitude; the minimum of a 64-bit value has no positive twin.
    QString digits = value < 0 ? QString::number(quint64(0) - quint64(value)) : QString::number(value);
    digits = digits.rightJustified(4, u'0');
    // The padding leaves at least four digits, so this position exists: -5 becomes "0005", then
    // "00.05" and "-00.05".
    digits.insert(digits.size() - 2, u'.');
    return value < 0 ? u'-' + digits : digits;
}

QString displayDeviceRevision(quint8 revision)
{
    // Integer split of the byte: 255 gives 2 and 55, so "02.55".
    return QStringLiteral("%1.%2")
        .arg(revision / 100, 2, 10, QLatin1Char('0'))
        .arg(revision % 100, 2, 10, QLatin1Char('0'));
}

QString GetNewestRevision(const QString& prefix, const QStringList& names, qsizetype& index)
{
    QString best;
    double bestValue = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!isFirmwareName(names[i], prefix, Extension))
            continue;
        const QString text = revisionText(names[i], prefix, Extension);
        const double value = revisionValue(text);
        // Numbers are compared, not texts: "104" beats "99", which would sort after it.
        if (value > bestValue) {
            best = text;
            bestValue = value;
            index = i;
        }
    }
    return best;
}

QString folderWithSeparator(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace FirmwareNames
