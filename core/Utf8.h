#pragma once

#include <QChar>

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

} // namespace Utf8
