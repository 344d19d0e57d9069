#include "core/TextNumber.h"

#include <cmath>
#include <limits>

double textToNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        qsizetype j = i + 1;
        qsizetype frac = 0;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            ++j;
            ++frac;
        }
        // Digits on either side of the point are enough: "5." and ".5" pass, a lone "." does not.
        if (frac > 0 || digits > 0) {
            digits += frac;
            i = j;
        }
    }
    if (digits == 0)
        return 0.0;
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok ? v : 0.0;
}

qint64 textToInt64(const QString& text)
{
    // Parsed exactly rather than through double, which loses digits past 2^53.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    quint64 value = 0;
    bool saturated = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const quint64 digit = text[i].unicode() - u'0';
        // Keeps value at or below 2^63: 922337203685477580 still accepts the digit 8, while 9
        // saturates.
        if (value > (limit + 1 - digit) / 10)
            saturated = true;
        else
            value = value * 10 + digit;
    }
    // A value of 2^63 takes the clamp, which is its exact negative, because negating it as qint64
    // would overflow.
    if (negative)
        return (saturated || value > limit) ? std::numeric_limits<qint64>::min() : -qint64(value);
    return (saturated || value > limit) ? std::numeric_limits<qint64>::max() : qint64(value);
}
