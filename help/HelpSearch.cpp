#include "help/HelpSearch.h"

#include "help/HelpPageText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pugixml.hpp>

const QString HelpSearch::kBlankKeywordText =
    QStringLiteral("Please enter a keyword or phrase that you wish to search for.");
const QString HelpSearch::kNoMatchText = QStringLiteral("Sorry, No Matches Were Found.");

namespace {

const QString kCreditsKeyword = QStringLiteral("cfywpg vjorciu");

QString canonicalFolder(const QString& helpFolder)
{
    return helpFolder.isEmpty() ? QString() : QFileInfo(helpFolder).canonicalFilePath();
}

// The rule of the search: only files of the help folder are read.
std::optional<QString> resolveIn(const QString& folder, const QString& source)
{
    if (folder.isEmpty() || source.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const bool external = source.contains(QLatin1String("://"), Qt::CaseInsensitive)
        || source.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    if (external && !source.contains(QLatin1Char(' ')))
        return std::nullopt;
    if (source.contains(QLatin1String("QVScript:"), Qt::CaseInsensitive))
        return std::nullopt;

    QString path = source;
    path.replace(QLatin1String("%20"), QLatin1String(" "));
    path.replace(QLatin1String("%26"), QLatin1String("&"));
    const QStringList fields = path.split(QLatin1Char('/'));
    for (const QString& f : fields) {
        if (f.isEmpty() || f == QLatin1String(".") || f == QLatin1String(".."))
            return std::nullopt;
    }
    const QFileInfo info(folder + QLatin1Char('/') + path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo target(canonical);
    if (!target.isFile() || target.size() > HelpSearch::kMaxFileSize)
        return std::nullopt;
    return canonical;
}

std::optional<QByteArray> readLimited(const QString& canonical)
{
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read in chunks: a file that grew past the limit since it was checked still
    // counts as missing, and no buffer of the limit's size is set aside for a small page.
    QByteArray bytes;
    bytes.reserve(std::min(file.size(), HelpSearch::kMaxFileSize));
    char chunk[64 * 1024];
    qint64 got;
    while ((got = file.read(chunk, sizeof chunk)) > 0) {
        bytes.append(chunk, got);
        if (bytes.size() > HelpSearch::kMaxFileSize)
            return std::nullopt;
    }
    if (got < 0)
        return std::nullopt;
    return bytes;
}

bool textContains(const QByteArray& page, const QString& keyword)
{
    return HelpPageText::stripHtml(QString::fromUtf8(page)).contains(keyword, Qt::CaseInsensitive);
}

QString attribute(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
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

QString HelpSearch::tocErrorText(TocStatus status)
{
    switch (status) {
    case TocStatus::Ok:
        break;
    case TocStatus::Missing:
        return QStringLiteral("Quivra cannot read the qvtoc.xml file. Please make sure that it is "
                              "located in the help folder and that it is compatible with Quivra.");
    case TocStatus::Invalid:
        return QStringLiteral("Quivra cannot read the qvtoc.xml file. Please make sure that it is a "
                              "valid XML file that is compatible with Quivra's TOC format.");
    }
    return QString();
}

QList<HelpTopic> HelpSearch::readTopics(const pugi::xml_node& document)
{
    QList<HelpTopic> topics;
    // Element names compare exactly: "Page" is not a page here.
    const pugi::xpath_node_set pages = document.select_nodes("//page");
    topics.reserve(qsizetype(pages.size()));
    for (const pugi::xpath_node& p : pages) {
        const pugi::xml_node n = p.node();
        topics.append({attribute(n, "name"), attribute(n, "source"), attribute(n, "key"),
                       attribute(n, "desc")});
    }
    return topics;
}

QList<HelpTopic> HelpSearch::readTopicsFile(const QString& helpFolder, TocStatus* status)
{
    const std::optional<QByteArray> bytes = readPage(helpFolder, QStringLiteral("qvtoc.xml"));
    if (!bytes) {
        *status = TocStatus::Missing;
        return {};
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes->constData(), size_t(bytes->size()))) {
        *status = TocStatus::Invalid;
        return {};
    }
    *status = TocStatus::Ok;
    return readTopics(doc);
}

std::optional<QString> HelpSearch::pageFile(const QString& helpFolder, const QString& source)
{
    return resolveIn(canonicalFolder(helpFolder), source);
}

std::optional<QByteArray> HelpSearch::readPage(const QString& helpFolder, const QString& source)
{
    const std::optional<QString> file = pageFile(helpFolder, source);
    return file ? readLimited(*file) : std::nullopt;
}

std::optional<QByteArray> HelpSearch::readFile(const QString& helpFolder, const QString& filePath)
{
    const QString folder = canonicalFolder(helpFolder);
    const QString canonical = QFileInfo(filePath).canonicalFilePath();
    if (folder.isEmpty() || canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo target(canonical);
    if (!target.isFile() || target.size() > kMaxFileSize)
        return std::nullopt;
    return readLimited(canonical);
}

bool HelpSearch::pageContains(const QString& helpFolder, const QString& source,
                              const QString& keyword)
{
    const std::optional<QByteArray> page = readPage(helpFolder, source);
    return page && !keyword.isEmpty() && textContains(*page, keyword);
}

HelpSearch::HelpSearch(QList<HelpTopic> topics, const QString& helpFolder, const QString& keyword,
                       bool fullText)
    : topics_(std::move(topics)),
      folder_(canonicalFolder(helpFolder)),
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
        if (!match && fullText_) {
            ++read;
            if (const std::optional<QString> file = resolveIn(folder_, t.source)) {
                const std::optional<QByteArray> page = readLimited(*file);
                if (page)
                    ++pagesRead_;
                match = page && textContains(*page, keyword_);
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
