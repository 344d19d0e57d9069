#include "help/HelpPageText.h"

#include <QHash>
#include <limits>
#include <utility>
#include <vector>

namespace {

struct Reference {
    const char* name;
    char32_t codePoint;   // the character the reference stands for
    const char* decimal;  // nullptr: "&#" + codePoint + ";"
    char32_t replacement; // 0: codePoint
    bool exactCase;       // the named form matches only as written
};

// The decoded set, in the order the page text uses it. Letters that exist as a
// capital and small pair match their names exactly; the others ignore case.
constexpr Reference kReferences[] = {
    {"quot", 34, nullptr, 0, false},      {"reg", 174, nullptr, 0, false},
    {"copy", 169, nullptr, 0, false},     {"trade", 8482, nullptr, 0, false},
    {"pound", 163, nullptr, 0, false},    {"cent", 162, nullptr, 0, false},
    {"euro", 8364, nullptr, 0, false},    {"deg", 176, nullptr, 0, false},
    {"minus", 8722, nullptr, U'-', false}, {"plusmn", 177, nullptr, 0, false},
    {"ne", 8800, nullptr, 0, false},      {"infin", 8734, nullptr, 0, false},
    {"micro", 181, nullptr, 0, false},    {"apos", 39, "039", 0, false},
    {"yen", 165, nullptr, 0, false},      {"mdash", 8212, nullptr, 0x2013, false},
    {"Agrave", 192, nullptr, 0, true},    {"Aacute", 193, nullptr, 0, true},
    {"Acirc", 194, nullptr, 0, true},     {"Atilde", 195, nullptr, 0, true},
    {"Auml", 196, nullptr, 0, true},      {"Aring", 197, nullptr, 0, true},
    {"agrave", 224, nullptr, 0, true},    {"aacute", 225, nullptr, 0, true},
    {"acirc", 226, nullptr, 0, true},     {"atilde", 227, nullptr, 0, true},
    {"auml", 228, nullptr, 0, true},      {"aring", 229, nullptr, 0, true},
    {"Ccedil", 199, nullptr, 0, true},    {"ccedil", 231, nullptr, 0, true},
    {"Egrave", 200, nullptr, 0, true},    {"Eacute", 201, nullptr, 0, true},
    {"Ecirc", 202, nullptr, 0, true},     {"Euml", 203, nullptr, 0, true},
    {"egrave", 232, nullptr, 0, true},    {"eacute", 233, nullptr, 0, true},
    {"ecirc", 234, nullptr, 0, true},     {"euml", 235, nullptr, 0, true},
    {"Igrave", 204, nullptr, 0, true},    {"Iacute", 205, nullptr, 0, true},
    {"Icirc", 206, nullptr, 0, true},     {"Iuml", 207, nullptr, 0, true},
    {"igrave", 236, nullptr, 0, true},    {"iacute", 237, nullptr, 0, true},
    {"icirc", 238, nullptr, 0, true},     {"iuml", 239, nullptr, 0, true},
    {"Ntilde", 209, nullptr, 0, true},    {"ntilde", 241, nullptr, 0, true},
    {"Ograve", 210, nullptr, 0, true},    {"Oacute", 211, nullptr, 0, true},
    {"Ocirc", 212, nullptr, 0, true},     {"Otilde", 213, nullptr, 0, true},
    {"Ouml", 214, nullptr, 0, true},      {"ograve", 242, nullptr, 0, true},
    {"oacute", 243, nullptr, 0, true},    {"ocirc", 244, nullptr, 0, true},
    {"otilde", 245, nullptr, 0, true},    {"ouml", 246, nullptr, 0, true},
    {"Ugrave", 217, nullptr, 0, true},    {"Uacute", 218, nullptr, 0, true},
    {"Ucirc", 219, nullptr, 0, true},     {"Uuml", 220, nullptr, 0, true},
    {"ugrave", 249, nullptr, 0, true},    {"uacute", 250, nullptr, 0, true},
    {"ucirc", 251, nullptr, 0, true},     {"uuml", 252, nullptr, 0, true},
    {"Yacute", 221, nullptr, 0, true},    {"Yuml", 376, nullptr, 0, true},
    {"yacute", 253, nullptr, 0, true},    {"yuml", 255, nullptr, 0, true},
    {"szlig", 223, nullptr, 0, false},    {"iexcl", 161, nullptr, 0, false},
    {"iquest", 191, nullptr, 0, false},   {"oelig", 339, nullptr, 0, true},
    {"OElig", 338, nullptr, 0, true},     {"aelig", 230, nullptr, 0, true},
    {"AElig", 198, nullptr, 0, true},
};

// The longest reference the table holds, "&" and ";" included ("&plusmn;").
constexpr qsizetype kLongestReference = 8;

// Lookup tables keyed by the text between "&" and ";". Case-insensitive names
// are keyed in small letters. No two references can overlap in a text (each
// begins with "&" and ends at its first ";"), so decoding them all in one pass
// gives the same text as replacing them one reference after another.
struct Tables {
    QHash<QString, QString> exact;    // decimal forms and exact-case names
    QHash<QString, QString> anyCase;  // names that ignore case, in small letters

    Tables()
    {
        for (const Reference& r : kReferences) {
            const char32_t shown = r.replacement ? r.replacement : r.codePoint;
            const QString text = QString::fromUcs4(&shown, 1);
            const QString decimal = r.decimal ? QString::fromLatin1(r.decimal)
                                              : QString::number(quint32(r.codePoint));
            exact.insert(QLatin1Char('#') + decimal, text);
            if (r.exactCase)
                exact.insert(QString::fromLatin1(r.name), text);
            else
                anyCase.insert(QString::fromLatin1(r.name).toLower(), text);
        }
        anyCase.insert(QStringLiteral("amp"), QStringLiteral("&"));
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

QString asciiLower(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return out;
}

} // namespace

qsizetype HelpPageText::bodyStart(QStringView html)
{
    const qsizetype at = html.indexOf(u"<body", 0, Qt::CaseInsensitive);
    return at < 0 ? 0 : at;
}

QString HelpPageText::cutHead(const QString& html)
{
    const qsizetype at = bodyStart(html);
    return at == 0 ? html : html.mid(at);
}

namespace {

// Index is the narrowest type that holds every position of the text, to keep
// the list of tag ends small for pages made of little but "<".
template <typename Index>
QString removeTagsWith(QStringView text)
{
    // From a position p after a "<", the tag ends at the nearest ">" when no "*"
    // comes first; otherwise, when a "\r" comes before the next "\n", the search
    // goes on from just after that "\r" (the same rule again); otherwise the "<"
    // opens no tag. One pass from the right computes that end for every "<";
    // a second pass from the left takes the tags as a leftmost search would.
    constexpr Index none = std::numeric_limits<Index>::max();
    const qsizetype n = text.size();
    std::vector<Index> ends; // for every "<", right to left: where its tag ends, or none
    Index nearestGt = none;  // the nearest ">" when it comes before any "*"
    Index crEnd = none;      // the end found after the nearest "\r", when no "\n" comes first
    Index endAfter = none;   // the end found from position p + 1
    for (qsizetype p = n - 1; p >= 0; --p) {
        const char16_t c = text[p].unicode();
        if (c == u'<')
            ends.push_back(endAfter);
        else if (c == u'\r')
            crEnd = endAfter;
        else if (c == u'\n')
            crEnd = none;
        else if (c == u'>')
            nearestGt = Index(p);
        else if (c == u'*')
            nearestGt = none;
        endAfter = nearestGt != none ? nearestGt : crEnd;
    }

    QString out;
    out.reserve(n);
    qsizetype pos = 0;
    for (qsizetype start = text.indexOf(u'<'); start >= 0; start = text.indexOf(u'<', start + 1)) {
        const Index end = ends.back();
        ends.pop_back();
        if (start < pos || end == none)
            continue;
        out.append(text.mid(pos, start - pos));
        out.append(QLatin1Char(' '));
        pos = qsizetype(end) + 1;
    }
    out.append(text.mid(pos));
    return out;
}

} // namespace

QString HelpPageText::removeTags(QStringView text)
{
    if (text.size() < std::numeric_limits<quint32>::max())
        return removeTagsWith<quint32>(text);
    return removeTagsWith<quint64>(text);
}

QString HelpPageText::decodeReferences(QStringView text)
{
    const Tables& t = tables();
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    qsizetype copied = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), pos);
        if (amp < 0)
            break;
        qsizetype semi = -1;
        const qsizetype limit = std::min(n, amp + kLongestReference);
        for (qsizetype i = amp + 1; i < limit; ++i) {
            const char16_t c = text[i].unicode();
            if (c == u';') {
                semi = i;
                break;
            }
            if (c == u'&')
                break;
        }
        if (semi <= amp + 1) {
            pos = amp + 1;
            continue;
        }
        const QStringView name = text.mid(amp + 1, semi - amp - 1);
        const QString* decoded = nullptr;
        if (auto e = t.exact.constFind(name.toString()); e != t.exact.constEnd())
            decoded = &*e;
        else if (auto a = t.anyCase.constFind(asciiLower(name)); a != t.anyCase.constEnd())
            decoded = &*a;
        if (!decoded) {
            pos = amp + 1;
            continue;
        }
        out.append(text.mid(copied, amp - copied));
        out.append(*decoded);
        pos = copied = semi + 1;
    }
    out.append(text.mid(copied));
    return out;
}

QString HelpPageText::stripHtml(const QString& html)
{
    return decodeReferences(removeTags(cutHead(html)));
}
