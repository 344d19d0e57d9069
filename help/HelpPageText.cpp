#include "help/HelpPageText.h"

#include "core/Utf8.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A name of the table (the text between "&" and ";") packed into one number,
// or 0 for a text that cannot be one: names are short and plain ASCII.
template <typename Char>
quint64 nameKey(const Char* name, qsizetype size, bool toLower)
{
    if (size <= 0 || size > kLongestReference - 2)
        return 0;
    quint64 key = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char32_t c = char32_t(name[i]);
        if (c == 0 || c >= 0x80)
            return 0;
        key = key << 8 | (toLower && c >= U'A' && c <= U'Z' ? c + 32 : c);
    }
    return key;
}

// Characters by name key, in a small open-addressing table: the finder looks up
// every ampersand of every page.
class KeyedChars {
public:
    void insert(quint64 key, char32_t c)
    {
        std::size_t i = slot(key);
        while (slots_[i].key != 0)
            i = (i + 1) % slots_.size();
        slots_[i] = {key, c};
    }

    // 0 when the key is not there (or is 0).
    char32_t find(quint64 key) const
    {
        for (std::size_t i = slot(key); slots_[i].key != 0; i = (i + 1) % slots_.size()) {
            if (slots_[i].key == key)
                return slots_[i].c;
        }
        return 0;
    }

private:
    struct Slot {
        quint64 key = 0;
        char32_t c = 0;
    };
    // Room for about four times the entries of the larger table, so that a miss
    // mostly ends at its first slot.
    static constexpr int kBits = 9;

    static std::size_t slot(quint64 key) { return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)); }

    std::array<Slot, std::size_t(1) << kBits> slots_{};
};

// Lookup tables keyed by the name. Case-insensitive names are keyed in small
// letters. No two references can overlap in a text (each begins with "&" and
// ends at its first ";"), so decoding them all in one pass gives the same text
// as replacing them one reference after another.
struct Tables {
    KeyedChars exact;   // decimal forms and exact-case names
    KeyedChars anyCase; // names that ignore case, in small letters

    Tables()
    {
        auto add = [](KeyedChars& table, const QByteArray& name, char32_t c) {
            table.insert(nameKey(name.constData(), name.size(), false), c);
        };
        for (const Reference& r : kReferences) {
            const char32_t shown = r.replacement ? r.replacement : r.codePoint;
            const QByteArray decimal = r.decimal ? QByteArray(r.decimal) : QByteArray::number(quint32(r.codePoint));
            add(exact, '#' + decimal, shown);
            if (r.exactCase)
                add(exact, r.name, shown);
            else
                add(anyCase, QByteArray(r.name).toLower(), shown);
        }
        add(anyCase, "amp", U'&');
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// The reference that begins with the "&" at amp: its length, with the character
// it stands for in *decoded; 0 when the text there is no reference of the table.
template <typename Char>
qsizetype referenceAt(const Char* text, qsizetype amp, qsizetype n, char32_t* decoded)
{
    const qsizetype limit = std::min(n, amp + kLongestReference);
    qsizetype semi = amp + 1;
    while (semi < limit && text[semi] != Char(';') && text[semi] != Char('&'))
        ++semi;
    if (semi >= limit || text[semi] != Char(';'))
        return 0;
    const Char* name = text + amp + 1;
    const qsizetype size = semi - amp - 1;
    const Tables& t = tables();
    char32_t c = t.exact.find(nameKey(name, size, false));
    if (c == 0)
        c = t.anyCase.find(nameKey(name, size, true));
    *decoded = c;
    return c ? semi + 1 - amp : 0;
}

// The tag rule, worked out from the right. From a position p after a "<", the
// tag ends at the nearest ">" when no "*" comes first; otherwise, when a "\r"
// comes before the next "\n", the search goes on from just after that "\r" (the
// same rule again); otherwise the "<" opens no tag. Gives, for every "<" of
// text[from, n) from right to left, where its tag ends, or the largest Index for
// none. Index is the narrowest type that holds every position, to keep the list
// small for pages made of little but "<".
template <typename Index, typename Char>
std::vector<Index> tagEndsFromRight(const Char* text, qsizetype from, qsizetype n)
{
    constexpr Index none = std::numeric_limits<Index>::max();
    std::vector<Index> ends;
    Index nearestGt = none; // the nearest ">" when it comes before any "*"
    Index crEnd = none;     // the end found after the nearest "\r", when no "\n" comes first
    Index endAfter = none;  // the end found from position p + 1
    for (qsizetype p = n - 1; p >= from; --p) {
        const Char c = text[p];
        if (c == Char('<'))
            ends.push_back(endAfter);
        else if (c == Char('\r'))
            crEnd = endAfter;
        else if (c == Char('\n'))
            crEnd = none;
        else if (c == Char('>'))
            nearestGt = Index(p);
        else if (c == Char('*'))
            nearestGt = none;
        endAfter = nearestGt != none ? nearestGt : crEnd;
    }
    return ends;
}

// The tags taken as a leftmost search would take them.
template <typename Index>
QString removeTagsWith(QStringView text)
{
    constexpr Index none = std::numeric_limits<Index>::max();
    const qsizetype n = text.size();
    std::vector<Index> ends = tagEndsFromRight<Index>(text.utf16(), 0, n);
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

QString HelpPageText::removeTags(QStringView text)
{
    if (text.size() < std::numeric_limits<quint32>::max())
        return removeTagsWith<quint32>(text);
    return removeTagsWith<quint64>(text);
}

QString HelpPageText::decodeReferences(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    qsizetype copied = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), pos);
        if (amp < 0)
            break;
        char32_t decoded = 0;
        const qsizetype length = referenceAt(text.utf16(), amp, n, &decoded);
        if (length == 0) {
            pos = amp + 1;
            continue;
        }
        out.append(text.mid(copied, amp - copied));
        out.append(QStringView(QChar::fromUcs4(decoded)));
        pos = copied = amp + length;
    }
    out.append(text.mid(copied));
    return out;
}

QString HelpPageText::stripHtml(const QString& html)
{
    return decodeReferences(removeTags(cutHead(html)));
}

namespace {

// The character's case folding, as QString compares without regard to case.
char32_t folded(char32_t c)
{
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// The ASCII characters that some character beyond ASCII folds to (as the
// Kelvin sign folds to "k"), worked out once from the character tables.
const std::array<bool, 0x80>& foldedFromBeyondAscii()
{
    static const std::array<bool, 0x80> table = [] {
        std::array<bool, 0x80> t{};
        for (char32_t c = 0x80; c <= QChar::LastValidCodePoint; ++c) {
            const char32_t f = QChar::toCaseFolded(c);
            if (f < 0x80)
                t[f] = true;
        }
        return t;
    }();
    return table;
}

// Up to four bytes to look for, and whether every byte beyond ASCII counts too.
struct ByteSet {
    uchar a, b, c, d;
    bool beyondAscii;

    bool has(uchar x) const { return x == a || x == b || x == c || x == d || (beyondAscii && x >= 0x80); }
};

// The first position from pos on whose byte is in the set, or n.
qsizetype findAny(const uchar* s, qsizetype pos, qsizetype n, const ByteSet& set)
{
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8(char(set.a));
    const __m128i b = _mm_set1_epi8(char(set.b));
    const __m128i c = _mm_set1_epi8(char(set.c));
    const __m128i d = _mm_set1_epi8(char(set.d));
    for (; pos + 16 <= n; pos += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d)));
        unsigned mask = unsigned(_mm_movemask_epi8(hit));
        if (set.beyondAscii)
            mask |= unsigned(_mm_movemask_epi8(v));
        if (mask != 0)
            return pos + std::countr_zero(mask);
    }
#endif
    while (pos < n && !set.has(s[pos]))
        ++pos;
    return pos;
}

// The plain text of a page, one character at a time, read straight from the
// page's bytes: tags come as one blank each, references of the table as their
// characters, everything else as QString::fromUtf8 decodes it.
class PageText {
public:
    PageText(const uchar* bytes, qsizetype size)
        : s_(bytes), n_(size)
    {
        // QString::fromUtf8 drops a byte order mark at the very start.
        if (n_ >= 3 && s_[0] == 0xEF && s_[1] == 0xBB && s_[2] == 0xBF)
            pos_ = 3;
        pos_ = bodyFrom(pos_);
    }

    bool atEnd() const { return pos_ >= n_; }
    void skipTo(const ByteSet& set) { pos_ = findAny(s_, pos_, n_, set); }

    char32_t next()
    {
        const uchar b = s_[pos_];
        if (b == '<') {
            const qsizetype end = tagEnd(pos_);
            pos_ = end >= 0 ? end + 1 : pos_ + 1;
            return end >= 0 ? U' ' : U'<';
        }
        if (b == '&') {
            char32_t c = 0;
            const qsizetype length = referenceAt(s_, pos_, n_, &c);
            pos_ += length ? length : 1;
            return length ? c : U'&';
        }
        if (b < 0x80) {
            ++pos_;
            return b;
        }
        // As QString::fromUtf8 takes it: a byte outside a valid sequence is U+FFFD on its own.
        char32_t c = QChar::ReplacementCharacter;
        const int length = Utf8::decode(s_ + pos_, s_ + n_, &c);
        pos_ += length ? length : 1;
        return c;
    }

private:
    static constexpr quint32 kNone = std::numeric_limits<quint32>::max();

    // The first "<body" (any letter case) from pos on, or pos itself. Only
    // ASCII letters fold to these, so the bytes tell.
    qsizetype bodyFrom(qsizetype pos) const
    {
        static constexpr char kBody[] = "body";
        for (qsizetype lt = findAny(s_, pos, n_, {'<', '<', '<', '<', false}); lt + 4 < n_;
             lt = findAny(s_, lt + 1, n_, {'<', '<', '<', '<', false})) {
            int i = 0;
            while (i < 4 && (s_[lt + 1 + i] | 0x20) == kBody[i])
                ++i;
            if (i == 4)
                return lt;
        }
        return pos;
    }

    // Where the tag that the "<" at lt opens ends, or -1 when it opens none
    // (see tagEndsFromRight). Tags are looked at from the left, each scanned
    // forward to its end; what a "<" that opens no tag has scanned is scanned
    // again for the text after it, so once that has added up to the page's
    // size, the ends of the rest of the page are worked out in one pass from
    // the right instead: the whole stays linear in the page's size.
    qsizetype tagEnd(qsizetype lt)
    {
        if (tabled_)
            return tabledEnd(lt);
        const qsizetype first = findAny(s_, lt + 1, n_, {'>', '*', '>', '*', false});
        if (first < n_ && s_[first] == '>')
            return first;
        qsizetype stop = lt + 1;
        const qsizetype end = scanTag(&stop);
        if (end >= 0)
            return end;
        wasted_ += (first - lt) + (stop - lt);
        if (wasted_ > n_) {
            tabled_ = true;
            ends_ = tagEndsFromRight<quint32>(s_, lt + 1, n_);
            nextLt_ = findAny(s_, lt + 1, n_, {'<', '<', '<', '<', false});
        }
        return -1;
    }

    // The rule of tagEndsFromRight, forward from *at: a "*" blocks the way to a
    // ">" and a "\r" opens it again; a "\n" met while the way is blocked, or a "*"
    // after a "\n" (no "\r" may follow a "\n"), ends the search. *at ends where it
    // stopped.
    qsizetype scanTag(qsizetype* at) const
    {
        bool blocked = false;
        bool lineFed = false;
        for (qsizetype i = *at; i < n_; ++i) {
            const uchar c = s_[i];
            if (c == '>' && !blocked)
                return i;
            if ((c == '*' && lineFed) || (c == '\n' && blocked)) {
                *at = i;
                return -1;
            }
            if (c == '*')
                blocked = true;
            else if (c == '\r')
                blocked = false;
            else if (c == '\n')
                lineFed = true;
        }
        *at = n_;
        return -1;
    }

    qsizetype tabledEnd(qsizetype lt)
    {
        while (nextLt_ < lt) {
            ends_.pop_back();
            nextLt_ = findAny(s_, nextLt_ + 1, n_, {'<', '<', '<', '<', false});
        }
        return ends_.back() == kNone ? -1 : qsizetype(ends_.back());
    }

    const uchar* s_;
    qsizetype n_;
    qsizetype pos_ = 0;
    qsizetype wasted_ = 0;       // bytes scanned for "<" that opened no tag
    bool tabled_ = false;
    std::vector<quint32> ends_;  // from tagEndsFromRight, for the "<" at nextLt_ and after
    qsizetype nextLt_ = 0;
};

} // namespace

HelpPageText::Finder::Finder(const QString& keyword)
    : keyword_(keyword),
      wholeCharacters_(keyword.isValidUtf16())
{
    if (!wholeCharacters_ || keyword.isEmpty())
        return;
    for (char32_t c : keyword.toUcs4())
        folded_.push_back(folded(c));
    fallback_.assign(folded_.size(), 0);
    for (std::size_t i = 1, k = 0; i < folded_.size(); ++i) {
        while (k > 0 && folded_[i] != folded_[k])
            k = std::size_t(fallback_[k - 1]);
        if (folded_[i] == folded_[k])
            ++k;
        fallback_[i] = int(k);
    }
    const char32_t first = folded_.front();
    // Markup can give any character, so its first bytes always stop the skip.
    lowerFirst_ = upperFirst_ = '<';
    if (first < 0x80) {
        lowerFirst_ = char(first);
        upperFirst_ = char(first >= U'a' && first <= U'z' ? first - 32 : first);
    }
    stopAtNonAscii_ = first >= 0x80 || foldedFromBeyondAscii()[first];
}

bool HelpPageText::Finder::foundIn(QByteArrayView page) const
{
    if (keyword_.isEmpty())
        return false;
    if (!wholeCharacters_ || page.size() >= qsizetype(std::numeric_limits<quint32>::max()))
        return foundInText(page);
    PageText text(reinterpret_cast<const uchar*>(page.data()), page.size());
    const ByteSet starts{'<', '&', uchar(lowerFirst_), uchar(upperFirst_), stopAtNonAscii_};
    const std::size_t m = folded_.size();
    std::size_t k = 0; // characters of the keyword matched so far
    for (;;) {
        if (k == 0)
            text.skipTo(starts);
        if (text.atEnd())
            return false;
        const char32_t c = folded(text.next());
        while (k > 0 && c != folded_[k])
            k = std::size_t(fallback_[k - 1]);
        if (c == folded_[k] && ++k == m)
            return true;
    }
}

bool HelpPageText::Finder::foundInText(QByteArrayView page) const
{
    return stripHtml(QString::fromUtf8(page)).contains(keyword_, Qt::CaseInsensitive);
}
