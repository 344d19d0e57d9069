#pragma once

#include "help/HelpContents.h"
#include "help/HelpPageText.h"

#include <QByteArray>
#include <QList>
#include <QString>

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

    // A search over the topics in their order. An empty keyword matches nothing.
    HelpSearch(QList<HelpTopic> topics, const QString& helpFolder, const QString& keyword,
               bool fullText = true);

    // Goes on with the search until maxPages topics have matched by their attributes
    // or had their page looked at, or every topic is done; returns true while topics
    // remain. Nothing is shared between searches,
    // so a search may also run on a thread of its own.
    bool step(int maxPages);
    // Whether the plain text of the page that source names contains the search's
    // keyword: the one test of a page's text, which step() makes for every topic
    // whose attributes miss. Only files of the help folder are read, under the
    // help's file rules (QuivraPaths); anchors, external and script links name no file.
    bool SearchPage(const QString& source);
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
    HelpPageText::Finder finder_;
    bool fullText_;
    qsizetype next_ = 0;
    int pagesRead_ = 0;
    QList<HelpSearchResult> results_;
};
