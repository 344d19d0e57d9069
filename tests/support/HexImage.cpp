/*
 * Builds Intel HEX text record by record in lines_, which text() joins at the end. data() splits
 * bytes into records and calls extendedLinear() when the upper address half changes; haveUpper_
 * and upper_ remember the half last written. The builders return the object so that calls can be
 * chained, and the two static image makers are built on them.
 */
#include "support/HexImage.h"

#include <algorithm>

// Sums count, both offset bytes, type and data modulo 256 and returns the two's complement. The
// end-of-file record sums to 1, which gives 0xFF and the line ":00000001FF".
quint8 HexImage::checksum(quint8 type, quint16 offset, const QByteArray& data)
{
    quint8 sum = quint8(data.size()) + quint8(offset >> 8) + quint8(offset) + type;
    for (char c : data)
        sum = quint8(sum + quint8(c));
    return quint8(0u - sum);
}

QByteArray HexImage::record(quint8 type, quint16 offset, const QByteArray& data)
{
    QByteArray bytes;
    // The count is a single byte, so data may hold at most 255 bytes.
    bytes.append(char(data.size()));
    bytes.append(char(offset >> 8));
    bytes.append(char(offset & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    bytes.append(char(checksum(type, offset, data)));
    return ':' + bytes.toHex().toUpper();
}

// Leaves upper_ alone: an address record added this way is unknown to data(), which goes on from
// the last half it wrote itself.
HexImage& HexImage::raw(const QByteArray& line)
{
    lines_ << line;
    return *this;
}

HexImage& HexImage::extendedLinear(quint16 upper)
{
    QByteArray bytes;
    bytes.append(char(upper >> 8)).append(char(upper & 0xFF));
    lines_ << record(4, 0, bytes);
    haveUpper_ = true;
    upper_ = upper;
    return *this;
}

// With 16 bytes at 0x1D00FFF8, the first record holds 8 bytes at offset 0xFFF8; then comes an
// address record for 0x1D01 and 8 bytes at offset 0. recordSize must be from 1 to 255, since 0
// would never advance pos.
HexImage& HexImage::data(quint32 address, const QByteArray& bytes, int recordSize)
{
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const quint32 at = address + quint32(pos);
        const quint16 upper = quint16(at >> 16);
        if (!haveUpper_ || upper != upper_)
            extendedLinear(upper);
        // A record never runs past the end of its 64 KiB segment.
        const qsizetype room = 0x10000 - qsizetype(at & 0xFFFF);
        const qsizetype n = qMin<qsizetype>(qMin<qsizetype>(recordSize, room), bytes.size() - pos);
        lines_ << record(0, quint16(at & 0xFFFF), bytes.mid(pos, n));
        pos += n;
    }
    return *this;
}

HexImage& HexImage::endOfFile()
{
    lines_ << record(1, 0, {});
    return *this;
}

QByteArray HexImage::text(const QByteArray& lineEnd) const
{
    QByteArray out;
    for (const QByteArray& line : lines_)
        out += line + lineEnd;
    return out;
}

// Bytes beyond 0x38000 are cut off, and shorter input gives a shorter image. The start lies
// halfway through segment 0x1D00, so a full image has four address records.
HexImage HexImage::fullImage(const QByteArray& bytes)
{
    HexImage image;
    image.data(0x1D008000, bytes.left(0x38000)).endOfFile();
    return image;
}

QByteArray HexImage::pattern(int size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // The remainder lies between 0 and 254; a top byte of 255 becomes 0.
        out[i] = char((x >> 24) % 0xFF); // never 0xFF, so no byte reads as erased
    }
    return out;
}

HexImage HexImage::pagesAcrossAddressSpace(qint64 targetSize)
{
    // Per segment: one extended address record and 16 data records, each with CR LF.
    constexpr qint64 SegmentText = 17 + 16 * 15;
    // The upper limit is the number of 64 KiB segments in 32 bits, so asking for more than about
    // 16.8 million bytes gives no larger file.
    const qint64 segments = std::clamp<qint64>(targetSize / SegmentText, 1, 65536);
    HexImage hex;
    for (qint64 i = 0; i < segments; ++i) {
        // For 1000 segments the step is about 65.5: i = 1 gives 65 and i = 999 gives 65470. With
        // at most 65536 segments no value repeats.
        const quint32 upper = quint32(i * 65536 / segments);
        for (quint32 page = 0; page < 16; ++page)
            hex.data((upper << 16) | (page << 12), QByteArray(1, char(i + page)));
    }
    // The region's segments, whichever the spread met.
    for (quint32 upper = 0x1D00; upper <= 0x1D03; ++upper) {
        // Offset 0x800 within the page keeps these addresses apart from the ones above, which sit
        // at page starts, so no address is written twice.
        for (quint32 page = 0; page < 16; ++page)
            hex.data((upper << 16) | (page << 12) | 0x800, QByteArray(1, char(page)));
    }
    return hex.endOfFile();
}
