/*
 * Searches help topics in order, trying the attributes first and reading a topic's page only when
 * they miss and full text is on. The position in the topic list and the rows found so far persist
 * between steps, so each step resumes where the last one stopped.
 */
#include "help/HelpSearch.h"

#include "help/QuivraPaths.h"

const QString HelpSearch::kBlankKeywordText =
    QStringLiteral("Please enter a keyword or phrase that you wish to search for.");
const QString HelpSearch::kNoMatchText = QStringLiteral("Sorry, No Matches Were Found.");

namespace {

const QString kCreditsKeyword = QStringLiteral("cfywpg vjorciu");

} // namespace

HelpSearch::Request HelpSearch::classify(const QString& text)
{
    // Only exact blanks are refused, since the text is not trimmed first.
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

HelpSearch::HelpSearch(QList<HelpTopic> topics, const QString& helpFolder, const QString& keyword,
                       bool fullText)
    : topics_(std::move(topics)),
      folder_(QuivraPaths::canonicalFolder(helpFolder)),
      keyword_(keyword),
      finder_(keyword),
      fullText_(fullText)
{
    // QString::contains finds an empty string in every text, so without this jump to the end each
    // topic would match.
    if (keyword_.isEmpty())
        next_ = topics_.size();
}

bool HelpSearch::step(int maxPages)
{
    int read = 0;
    // A limit of zero or less counts as one, so each call makes progress and a loop on step ends.
    // Topics that miss with full text off do not use up the limit.
    while (next_ < topics_.size() && read < std::max(1, maxPages)) {
        const HelpTopic& t = topics_[next_++];
        bool match = t.name.contains(keyword_, Qt::CaseInsensitive)
            || t.key.contains(keyword_, Qt::CaseInsensitive)
            || t.desc.contains(keyword_, Qt::CaseInsensitive);
        if (match) {
            ++read; // a row costs a step as a page read does
        } else if (fullText_) {
            ++read;
            match = SearchPage(t.source);
        }
        if (match)
            results_.append({t.name, t.source, keyword_});
    }
    return !atEnd();
}

bool HelpSearch::SearchPage(const QString& source)
{
    QByteArray page;
    // A page that cannot be read is a plain miss and is not counted in pagesRead_.
    if (!QuivraPaths::readReferencedFile(folder_, source, &page))
        return false;
    ++pagesRead_;
    return finder_.foundIn(page);
}

void HelpSearch::run()
{
    // The batch size affects only the number of calls, not the results.
    while (step(64)) {
    }
}
