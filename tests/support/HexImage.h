#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Builds Intel HEX text in code, every record with its correct checksum.
class HexImage {
public:
    // One record: ":", count, offset, type, data, checksum, in upper-case digits.
    static QByteArray record(quint8 type, quint16 offset, const QByteArray& data);
    // The checksum byte that makes a record's bytes sum to 0.
    static quint8 checksum(quint8 type, quint16 offset, const QByteArray& data);

    // Data records of recordSize bytes holding bytes from address on, with an
    // extended linear address record wherever the upper 16 bits change.
    HexImage& data(quint32 address, const QByteArray& bytes, int recordSize = 16);
    // A record as given, whole (for broken or unusual records).
    HexImage& raw(const QByteArray& line);
    HexImage& extendedLinear(quint16 upper);
    HexImage& endOfFile();

    // The records joined by lineEnd, with lineEnd after the last one.
    QByteArray text(const QByteArray& lineEnd = "\r\n") const;

    // A full application image (0x1D008000 to 0x1D03FFFF) as 14,336 records of
    // 16 bytes with an end-of-file record, and the bytes it holds.
    static HexImage fullImage(const QByteArray& bytes);
    // A hostile file of about targetSize bytes of text: one 1-byte data record per
    // 4 KiB page, over 64 KiB segments spread evenly across the 4 GiB address space
    // (the application region's segments included), with an end-of-file record.
    static HexImage pagesAcrossAddressSpace(qint64 targetSize);
    // Deterministic bytes that differ from chunk to chunk and hold no 0xFF runs.
    static QByteArray pattern(int size, quint32 seed = 1);

private:
    QList<QByteArray> lines_;
    bool haveUpper_ = false;
    quint16 upper_ = 0;
};
