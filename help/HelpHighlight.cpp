#include "help/HelpHighlight.h"

#include "help/HelpPageText.h"
#include "help/QuivraPaths.h"

#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <vector>

namespace {

struct Span {
    qsizetype begin;
    qsizetype end; // one past the last character
};

bool isReferenceChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'#';
}

// Where markup that begins at i ends: a comment at its "-->", a script or style
// element at its closing tag (its text is code, not page text), any other tag
// at the next ">". A "<" that nothing closes may still begin a tag, so nothing
// after it is touched.
qsizetype markupEnd(const QString& html, qsizetype i)
{
    const qsizetype n = html.size();
    const QStringView rest = QStringView(html).mid(i);
    auto through = [&](QStringView closing) {
        const qsizetype at = html.indexOf(closing, i + 1, Qt::CaseInsensitive);
        return at < 0 ? n : at + closing.size();
    };
    if (rest.startsWith(u"<!--"))
        return through(u"-->");
    for (QStringView element : {QStringView(u"script"), QStringView(u"style")}) {
        const QStringView name = rest.mid(1, element.size());
        const QChar after = rest.size() > element.size() + 1 ? rest[element.size() + 1] : QChar();
        if (name.compare(element, Qt::CaseInsensitive) == 0
            && (after == u'>' || after == u'/' || after.isSpace())) {
            const qsizetype close = html.indexOf(QLatin1String("</") + element.toString(), i + 1, Qt::CaseInsensitive);
            if (close < 0)
                return n;
            const qsizetype gt = html.indexOf(QLatin1Char('>'), close);
            return gt < 0 ? n : gt + 1;
        }
    }
    const qsizetype close = html.indexOf(QLatin1Char('>'), i + 1);
    return close < 0 ? n : close + 1;
}

// Markup (see markupEnd) and character references ("&", letters, digits or
// "#", then ";") from position from on, in text order.
std::vector<Span> markupSpans(const QString& html, qsizetype from)
{
    constexpr qsizetype longestReference = 32;
    std::vector<Span> spans;
    const qsizetype n = html.size();
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = html[i].unicode();
        if (c == u'<') {
            const qsizetype end = markupEnd(html, i);
            spans.push_back({i, end});
            i = end - 1;
        } else if (c == u'&') {
            qsizetype j = i + 1;
            while (j < n && j - i <= longestReference && isReferenceChar(html[j].unicode()))
                ++j;
            if (j > i + 1 && j < n && html[j] == u';') {
                spans.push_back({i, j + 1});
                i = j;
            }
        }
    }
    return spans;
}

// The keyword as a pattern that matches only itself. QRegularExpression::escape
// writes NUL as "\0", which digits after it would join into an octal escape for
// another character; written in hexadecimal with braces, nothing can join it.
QString literalPattern(const QString& keyword)
{
    QStringList parts = keyword.split(QChar(0));
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    return parts.join(QStringLiteral("\\x{0}"));
}

// Finds the keyword, letter case ignored, from a position on: [start, end) or
// start -1. The keyword is escaped whole before it becomes a pattern; one too
// long for the pattern engine is looked for as plain text.
std::function<Span(qsizetype)> keywordFinder(const QString& html, const QString& keyword)
{
    auto re = std::make_shared<QRegularExpression>(literalPattern(keyword),
                                                   QRegularExpression::CaseInsensitiveOption);
    if (re->isValid()) {
        // The subject was checked once by the caller; checking it again on every
        // call would make the walk quadratic in the page's length.
        return [&html, re](qsizetype from) -> Span {
            const QRegularExpressionMatch m = re->match(
                html, from, QRegularExpression::NormalMatch,
                QRegularExpression::DontCheckSubjectStringMatchOption);
            return m.hasMatch() ? Span{m.capturedStart(), m.capturedEnd()} : Span{-1, -1};
        };
    }
    return [&html, keyword](qsizetype from) -> Span {
        const qsizetype at = html.indexOf(keyword, from, Qt::CaseInsensitive);
        return at < 0 ? Span{-1, -1} : Span{at, at + keyword.size()};
    };
}

} // namespace

QString HelpHighlight::markup(const QString& keyword)
{
    return QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">")
        + keyword.toUpper().toHtmlEscaped() + QStringLiteral("</span>");
}

namespace {

// The text with every unpaired surrogate replaced, so that the pattern engine
// can be spared its own check.
QString validUtf16(const QString& text)
{
    if (text.isValidUtf16())
        return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace

QString HelpHighlight::highlight(const QString& page, const QString& keyword)
{
    if (keyword.isEmpty())
        return page;
    const QString html = validUtf16(page);
    const qsizetype start = HelpPageText::bodyStart(html);
    const std::vector<Span> spans = markupSpans(html, start);
    const auto find = keywordFinder(html, keyword);
    const QString mark = markup(keyword);

    QString out;
    qsizetype copied = 0;
    qsizetype pos = start;
    std::size_t span = 0;           // first span that may end after the current match's start
    qsizetype angleFrom = -1;       // the first "<" or ">" at or after angleFrom is at angleAt
    qsizetype angleAt = -1;
    while (pos <= html.size()) {
        const Span m = find(pos);
        if (m.begin < 0 || m.end <= m.begin)
            break;
        while (span < spans.size() && spans[span].end <= m.begin)
            ++span;
        bool inMarkup = span < spans.size() && spans[span].begin < m.end;
        if (!inMarkup) {
            // The next angle bracket after the match: a ">" means the match sits in a tag.
            if (m.end < angleFrom || m.end > angleAt || angleFrom < 0) {
                angleFrom = m.end;
                angleAt = m.end;
                while (angleAt < html.size() && html[angleAt] != u'<' && html[angleAt] != u'>')
                    ++angleAt;
            }
            inMarkup = angleAt < html.size() && html[angleAt] == u'>';
        }
        if (inMarkup) {
            // No match that begins inside a tag or reference can stand.
            pos = m.begin + 1;
            if (span < spans.size() && spans[span].begin <= m.begin)
                pos = std::max(pos, spans[span].end);
            if (pos < html.size() && html[pos].isLowSurrogate())
                ++pos;
            continue;
        }
        if (out.isEmpty())
            out.reserve(html.size() + html.size() / 8);
        out.append(QStringView(html).mid(copied, m.begin - copied));
        out.append(mark);
        copied = pos = m.end;
    }
    if (copied == 0)
        return page;
    out.append(QStringView(html).mid(copied));
    return out;
}

QString HelpHighlight::SearchHighlight(const QString& keyword, const QString& file)
{
    QByteArray content;
    if (file.isEmpty() || !QuivraPaths::readFile(file, &content))
        return QString();
    return highlight(QString::fromUtf8(content), keyword);
}
