#include "help/HelpSearch.h"

#include "help/HelpPageText.h"
#include "help/QuivraPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QString HelpSearch::kBlankKeywordText =
    QStringLiteral("Please enter a keyword or phrase that you wish to search for.");
const QString HelpSearch::kNoMatchText = QStringLiteral("Sorry, No Matches Were Found.");

namespace {

const QString kCreditsKeyword = QStringLiteral("cfywpg vjorciu");

// The file a page reference names, under the help's file rules, or "".
QString pageFileOf(const QString& folder, const QString& source)
{
    const QuivraPaths::Reference r = QuivraPaths::resolveReference(folder, source);
    return r.kind == QuivraPaths::Reference::Kind::File ? r.text : QString();
}

bool textContains(const QByteArray& page, const QString& keyword)
{
    return HelpPageText::stripHtml(QString::fromUtf8(page)).contains(keyword, Qt::CaseInsensitive);
}

} // namespace

HelpSearch::Request HelpSearch::classify(const QString& text)
{
    if (isBlankKeyword(text))
        return Request::Refused;
    if (isCreditsKeyword(text))
        return Request::Credits;
    return Request::Search;
}

bool HelpSearch::isBlankKeyword(const QString& text)
{
    return text.isEmpty() || text == QLatin1String(" ") || text == QLatin1String("  ");
}

bool HelpSearch::isCreditsKeyword(const QString& text)
{
    return text.compare(kCreditsKeyword, Qt::CaseInsensitive) == 0;
}

bool HelpSearch::pageContains(const QString& helpFolder, const QString& source,
                              const QString& keyword)
{
    const QString file = pageFileOf(helpFolder, source);
    QByteArray page;
    return !keyword.isEmpty() && !file.isEmpty() && QuivraPaths::readFile(file, &page) && textContains(page, keyword);
}

HelpSearch::HelpSearch(QList<HelpTopic> topics, const QString& helpFolder, const QString& keyword,
                       bool fullText)
    : topics_(std::move(topics)),
      folder_(QuivraPaths::canonicalFolder(helpFolder)),
      keyword_(keyword),
      fullText_(fullText)
{
    if (keyword_.isEmpty())
        next_ = topics_.size();
}

bool HelpSearch::step(int maxPages)
{
    int read = 0;
    while (next_ < topics_.size() && read < std::max(1, maxPages)) {
        const HelpTopic& t = topics_[next_++];
        bool match = t.name.contains(keyword_, Qt::CaseInsensitive)
            || t.key.contains(keyword_, Qt::CaseInsensitive)
            || t.desc.contains(keyword_, Qt::CaseInsensitive);
        if (match) {
            ++read; // a row costs a step as a page read does
        } else if (fullText_) {
            ++read;
            const QString file = pageFileOf(folder_, t.source);
            QByteArray page;
            if (!file.isEmpty() && QuivraPaths::readFile(file, &page)) {
                ++pagesRead_;
                match = textContains(page, keyword_);
            }
        }
        if (match)
            results_.append({t.name, t.source, keyword_});
    }
    return !atEnd();
}

void HelpSearch::run()
{
    while (step(64)) {
    }
}
