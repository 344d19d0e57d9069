#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>

namespace Utf8 {

// The character whose UTF-8 sequence begins at p (p < end), as RFC 3629 has it: the
// shortest form, no surrogates, nothing past U+10FFFF. Returns the number of bytes it
// takes, or 0 when no valid sequence begins at p (c is then left as it was).
inline int decode(const uchar* p, const uchar* end, char32_t* c)
{
    const uchar lead = p[0];
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;  // the least code point the length may carry
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    }
    if (length == 0 || end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (p[i] & 0x3F);
    }
    if (value < least || value > QChar::LastValidCodePoint || QChar::isSurrogate(value))
        return 0;
    *c = value;
    return length;
}

// The text of bytes read as UTF-8 (as decode reads it), each byte outside a
// valid sequence as the lone surrogate U+DC00 + the byte: text that keeps
// every byte of a name that is not valid UTF-8, and shows it as invalid.
inline QString decodeEscaped(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        char32_t code = 0;
        const int length = decode(p + i, p + n, &code);
        if (length == 0) {
            out += QChar(char16_t(0xdc00 + p[i]));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(char16_t(code));
        }
        i += length;
    }
    return out;
}

} // namespace Utf8
