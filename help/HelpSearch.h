#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace pugi {
class xml_node;
}

// One page entry of the contents file, as the search reads it: an absent
// attribute is empty text.
struct HelpTopic {
    QString name;
    QString source;
    QString key;
    QString desc;
};

// One row of the search results: the shown name, the page reference to open
// and the keyword as typed (the opened page highlights it).
struct HelpSearchResult {
    QString name;
    QString source;
    QString keyword;

    friend bool operator==(const HelpSearchResult&, const HelpSearchResult&) = default;
};

// The full-text search over the help: a topic matches when its name, keywords or
// description contain the keyword, or else when the plain text of its page does
// (letter case ignored throughout). Runs in steps so that a window can keep
// painting between them; the rows are the same however it is stepped.
class HelpSearch {
public:
    // What a search text typed by the user asks for.
    enum class Request {
        Refused, // empty, one blank or two blanks
        Credits, // the hidden keyword: show the credits box, search nothing
        Search,
    };
    static Request classify(const QString& text);

    // "", " " and "  " exactly; three blanks are searched like any text.
    static bool isBlankKeyword(const QString& text);
    // The hidden keyword, the whole text in any letter case.
    static bool isCreditsKeyword(const QString& text);

    static const QString kBlankKeywordText; // explanation for a refused search text
    static const QString kNoMatchText;      // status line when nothing matched

    // Reading the topics from the contents file.
    enum class TocStatus {
        Ok,
        Missing, // no contents document
        Invalid, // not well-formed XML
    };
    static QString tocErrorText(TocStatus status); // the explanation for the error report

    // Every "page" element of the document, at any depth, in document order.
    static QList<HelpTopic> readTopics(const pugi::xml_node& document);
    // The same from the file "qvtoc.xml" of the help folder.
    static QList<HelpTopic> readTopicsFile(const QString& helpFolder, TocStatus* status);

    // A file of the help folder, given as a page reference ("%20" and "%26"
    // decoded, "/" between folders): its canonical path when it is a regular file
    // of at most kMaxFileSize inside the folder, else nothing. Anchors, external
    // and script links, empty, "." and ".." fields and absolute paths name no file.
    static std::optional<QString> pageFile(const QString& helpFolder, const QString& source);
    // The bytes of such a file, or nothing.
    static std::optional<QByteArray> readPage(const QString& helpFolder, const QString& source);
    // The bytes of a file given by its path, under the same rules (inside the
    // folder once links are followed, regular, at most kMaxFileSize), or nothing.
    static std::optional<QByteArray> readFile(const QString& helpFolder, const QString& filePath);
    static constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;

    // Whether the plain text of the page that source names contains the keyword.
    static bool pageContains(const QString& helpFolder, const QString& source, const QString& keyword);

    // A search over the topics in their order. An empty keyword matches nothing.
    HelpSearch(QList<HelpTopic> topics, const QString& helpFolder, const QString& keyword,
               bool fullText = true);

    // Goes on with the search until the page of maxPages topics has been looked
    // at (topics that match by their attributes cost nothing) or every topic is
    // done; returns true while topics remain. Nothing is shared between searches,
    // so a search may also run on a thread of its own.
    bool step(int maxPages);
    // Runs the search to its end.
    void run();

    bool atEnd() const { return next_ >= topics_.size(); }
    qsizetype processed() const { return next_; }
    qsizetype total() const { return topics_.size(); }
    const QList<HelpSearchResult>& results() const { return results_; }
    const QString& keyword() const { return keyword_; }
    int pagesRead() const { return pagesRead_; } // page files read whole so far

private:
    QList<HelpTopic> topics_;
    QString folder_;
    QString keyword_;
    bool fullText_;
    qsizetype next_ = 0;
    int pagesRead_ = 0;
    QList<HelpSearchResult> results_;
};
