#include "help/HelpHighlight.h"

#include "help/QuivraPaths.h"

#include <QRegularExpression>

QString HelpHighlight::ConvertSafeText(const QString& text)
{
    static const QRegularExpression special(QStringLiteral("\\.|\\\\|\\||\\$|\\^|\\*|\\+|\\?|\\[|\\(|\\)"));
    // Each match gets a backslash in front of it, as the replacement "\\$&" would give.
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = special.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from) + QLatin1Char('\\') + m.captured();
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

QString HelpHighlight::highlightText(const QString& keyword, const QString& page)
{
    if (keyword.isEmpty())
        return QString();
    const QRegularExpression re(ConvertSafeText(keyword) + QStringLiteral("(?!([^<]+)?>)"),
                                QRegularExpression::CaseInsensitiveOption
                                    | QRegularExpression::InvertedGreedinessOption);
    if (!re.isValid())
        return QString();
    // The keyword goes into the page as text, never as markup.
    const QString mark = QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">")
        + keyword.toUpper().toHtmlEscaped() + QStringLiteral("</span>");
    const int body = std::max(0, int(page.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive)));
    QString tail = page.mid(body);
    tail.replace(re, mark);
    return page.left(body) + tail;
}

QString HelpHighlight::SearchHighlight(const QString& keyword, const QString& file)
{
    QByteArray content;
    if (file.isEmpty() || !QuivraPaths::readFile(file, &content))
        return QString();
    return highlightText(keyword, QString::fromUtf8(content));
}
