#include "ftp/FTPParsedDirListLineClass.h"

#include <limits>

namespace FTPListing {

namespace {

struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
};

// Enough for the Unix form (month at most in field 25, name from field 28) and
// the DOS form (fields 0 to 4); later fields matter only as the line's tail.
constexpr int StoredFields = 32;
constexpr int LastUnixMonthField = 25;

// The fields of the line split at single blanks after runs of blanks have been
// collapsed: the non-blank runs, plus an empty first field when the line starts
// with a blank and an empty last field when it ends with one.
struct Fields {
    Span stored[StoredFields];
    Span last;
    int count = 0;

    void push(qsizetype start, qsizetype length)
    {
        if (count < StoredFields)
            stored[count] = {start, length};
        last = {start, length};
        ++count;
    }
};

void split(QStringView line, Fields& f)
{
    const qsizetype n = line.size();
    if (n == 0) {
        f.push(0, 0);
        return;
    }
    const QChar* d = line.data();
    if (d[0] == u' ')
        f.push(0, 0);
    qsizetype i = 0;
    while (i < n) {
        while (i < n && d[i] == u' ')
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && d[i] != u' ')
            ++i;
        f.push(start, i - start);
    }
    if (d[n - 1] == u' ')
        f.push(n, 0);
}

bool isMonth(QStringView field)
{
    if (field.size() != 3)
        return false;
    char low[3];
    for (int k = 0; k < 3; ++k) {
        const char16_t c = field[k].unicode();
        if (c >= u'A' && c <= u'Z')
            low[k] = char(c - u'A' + u'a');
        else if (c >= u'a' && c <= u'z')
            low[k] = char(c);
        else
            return false;
    }
    static const char months[12][4] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    for (const char* m : months) {
        if (low[0] == m[0] && low[1] == m[1] && low[2] == m[2])
            return true;
    }
    return false;
}

// The decimal number the field begins with; 0 when it begins with none, the
// largest count when it does not fit.
qint64 leadingNumber(QStringView field)
{
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    quint64 value = 0;
    for (const QChar ch : field) {
        const char16_t c = ch.unicode();
        if (c < u'0' || c > u'9')
            break;
        const quint64 digit = c - u'0';
        if (value > (limit - digit) / 10)
            return std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return qint64(value);
}

} // namespace

namespace Detail {

bool ParseLineView(QStringView line, LineView& out)
{
    out = LineView();
    Fields f;
    split(line, f);
    if (f.count < 5)
        return false;
    const int last = f.count - 1;
    auto field = [&](int k) -> QStringView {
        const Span s = k < StoredFields ? f.stored[k] : f.last;
        return line.mid(s.start, s.length);
    };
    // Name rule: from field n, the rest of the raw line with leading white
    // space removed; field n alone when it is the last; nothing past the end.
    auto nameFrom = [&](int n) -> QStringView {
        if (n > last)
            return {};
        if (n == last)
            return field(last);
        QStringView tail = line.mid(f.stored[n].start);
        qsizetype k = 0;
        while (k < tail.size() && tail[k].isSpace())
            ++k;
        return tail.mid(k);
    };

    int month = 0;
    for (int k = 0; k <= LastUnixMonthField && k <= last; ++k) {
        if (isMonth(field(k))) {
            month = k;
            break;
        }
    }

    if (month == 0) {
        // DOS form: date, time, AM/PM or similar, then "<DIR>" or a size.
        out.ModDateMonth = field(0);
        out.ModTime = field(2);
        const QStringView marker = field(3);
        if (marker.compare(u"<dir>", Qt::CaseInsensitive) == 0) {
            out.IsDir = true;
        } else {
            out.IsFile = true;
            out.Size = leadingNumber(marker);
        }
        // Only the last field can be empty from field 3 on.
        out.Name = field(4).isEmpty() ? nameFrom(0) : nameFrom(4);
        return true;
    }

    if (month + 2 > last || field(month + 1).isEmpty() || field(month + 2).isEmpty())
        return false;
    out.UnixForm = true;
    out.ModDateMonth = field(month);
    out.ModDateDay = field(month + 1);
    out.ModTime = field(month + 2);
    out.Name = nameFrom(month + 3);
    const char16_t type = line[0].toLower().unicode();
    if (type == u'd') {
        out.IsDir = true;
    } else if (type == u'-') {
        out.IsFile = true;
    } else if (type == u'l') {
        out.IsDir = true;
        out.IsFile = true;
    }
    out.Permissions = field(0).mid(1, 9);
    for (int k = month - 1; k >= 2; --k) {
        if (!field(k).isEmpty()) {
            out.Size = leadingNumber(field(k));
            break;
        }
    }
    return true;
}

} // namespace Detail

FTPParsedDirListLineClass ParseDirListLine(QStringView line)
{
    FTPParsedDirListLineClass record;
    Detail::LineView v;
    if (!Detail::ParseLineView(line, v))
        return record;
    record.Name = v.Name.toString();
    record.IsDir = v.IsDir;
    record.IsFile = v.IsFile;
    record.Size = v.Size;
    record.ModTime = v.ModTime.toString();
    record.ModDate = v.UnixForm ? v.ModDateMonth.toString() + u' ' + v.ModDateDay.toString() : v.ModDateMonth.toString();
    record.Permissions = v.Permissions.toString();
    return record;
}

QString Squeeze(const QString& text, const QString& set)
{
    if (text.size() < 2)
        return text;
    QString result = text;
    for (const QChar c : set) {
        QString next;
        next.reserve(result.size());
        QChar previous;
        bool first = true;
        for (const QChar ch : std::as_const(result)) {
            if (!first && ch == c && previous == c)
                continue;
            next.append(ch);
            previous = ch;
            first = false;
        }
        result = next;
    }
    return result;
}

} // namespace FTPListing
