#pragma once

#include <QByteArray>
#include <QColor>
#include <QHashFunctions>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <ostream>

// Readable GoogleTest messages for Qt values (without them a failure shows their bytes).
// TestSupport.h includes this header, so every test that uses the support has them.

// Strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
inline void PrintTo(QChar c, std::ostream* os)
{
    *os << '\'' << QString(c).toStdString() << "' (U+" << QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper().toStdString() << ')';
}
inline void PrintTo(const QUrl& u, std::ostream* os) { *os << '<' << u.toString(QUrl::FullyEncoded).toStdString() << '>'; }
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name(QColor::HexArgb).toStdString(); }

// Readable GoogleTest messages for geometry.
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << " x " << r.height() << " at (" << r.x() << ", " << r.y() << ')';
}

// A picture by its size, format and a checksum of its pixels; imageDifference (TestSupport.h)
// says where two differ.
inline void PrintTo(const QImage& image, std::ostream* os)
{
    if (image.isNull()) {
        *os << "a null image";
        return;
    }
    *os << image.width() << " x " << image.height() << " image (format " << int(image.format()) << ", pixel hash "
        << qHashBits(image.constBits(), size_t(image.sizeInBytes())) << ')';
}
