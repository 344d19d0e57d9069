// The help window's search: started from the field, the Find button or the engine, run in
// steps between paints, its rows added to the search list as they are found.
#include "help/QuivraViewer.h"

#include "BuildConfig.h"
#include "core/Desktop.h"
#include "core/Globals.h"
#include "help/HelpSearch.h"
#include "help/HelpTreeList.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraPaths.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

// Searches for a given keyword and then opens the first result, whereas StartSearch leaves the
// choice to the user. A blank keyword starts no search and goes to the home page.
void QuivraViewer::OpenSearch(const QString& keyword)
{
    TabSelected(2);
    searchList_->deleteAllRows();
    statusLabel_->setText(QString());
    if (HelpSearch::isBlankKeyword(keyword)) {
        searchField_->setText(QString());
        openHomeWithNoMatch();
        return;
    }
    searchField_->setText(keyword);
    // The hidden keyword means nothing here: it is searched like any other text.
    searchDone_ = [this, keyword] {
        // Runs from finishSearch, so an empty list means that no page matched or that the contents
        // were not loaded.
        if (searchList_->rowCount() == 0) {
            openHomeWithNoMatch();
            return;
        }
        // The first row decides what opens. Its reference may be something other than a page, so
        // it is resolved before the history or the page is touched.
        const QuivraPaths::Reference r = QuivraPaths::resolveReference(HelpFolder, searchList_->cell(0, 1));
        switch (r.kind) {
        case QuivraPaths::Reference::Kind::Anchor:
        case QuivraPaths::Reference::Kind::Refused:
            openHome();
            return;
        case QuivraPaths::Reference::Kind::External:
            openHome();
            Desktop::get().openUrl(QUrl(r.text));
            return;
        case QuivraPaths::Reference::Kind::Script:
            openHome();
            if (QuivraGlobals::Quivra)
                QuivraGlobals::Quivra->RunScript(r.text);
            return;
        case QuivraPaths::Reference::Kind::File:
            break;
        }
        if (r.text.isEmpty()) {
            openHome();
            return;
        }
        AddToHistory(r.text);
        ListTOC(r.text);
        LoadHelpFile(r.text, false, true, keyword);
    };
    // searchDone_ has to be set before this call, because SearchTOC finishes at once when the
    // contents are not loaded.
    SearchTOC(keyword);
}

// Character 13 is the Return key. The result is false even for the key that starts a search.
bool QuivraViewer::SearchField_KeyDown(const QString& key)
{
    if (key == QString(QChar(13)))
        StartSearch();
    return false;
}

void QuivraViewer::SearchBtn_Action() { StartSearch(); }

void QuivraViewer::StartSearch()
{
    searchList_->deleteAllRows();
    statusLabel_->setText(QString());
    const QString text = searchField_->text();
    switch (HelpSearch::classify(text)) {
    case HelpSearch::Request::Refused:
        // The list was just emptied, so a search still running must not add its rows or run its
        // completion afterwards.
        cancelSearch();
        searchList_->setFocus();
        QuivraGlobals::QVError(HelpSearch::kBlankKeywordText);
        return;
    case HelpSearch::Request::Credits:
        cancelSearch();
        searchList_->setFocus();
        ShowCredits();
        return;
    case HelpSearch::Request::Search:
        break;
    }
    searchDone_ = [this] {
        if (searchList_->rowCount() == 0) {
            Desktop::get().beep();
            statusLabel_->setText(HelpSearch::kNoMatchText);
        }
        // The next typing replaces the text searched for.
        searchField_->setFocus();
        searchField_->selectAll();
    };
    SearchTOC(text);
}

// Replaces a running search with a new one. It stops the steps but keeps searchDone_, which the
// caller has already set for the new search.
void QuivraViewer::SearchTOC(const QString& keyword)
{
    cancelSearchSteps();
    if (!tocxml_.isLoaded()) {
        QuivraGlobals::QVError(ContentsMissing);
        // Finishing still runs the caller's completion and emits searchFinished, so nobody waits
        // for a search that never began.
        finishSearch();
        return;
    }
    search_ = std::make_unique<HelpSearch>(tocxml_.pageTopics(), HelpFolder, keyword, UseFullTextSearch);
    shownResults_ = 0;
    searchTimer_->start();
}

// Does one slice of the search per timer tick. The results accumulate in search_, and
// shownResults_ marks how many already have rows: with 3 shown and 5 found, results 3 and 4 are
// added and the mark becomes 5.
void QuivraViewer::searchStep()
{
    if (!search_) {
        searchTimer_->stop();
        return;
    }
    const bool more = search_->step(SearchPagesPerStep);
    const QList<HelpSearchResult>& results = search_->results();
    QList<HelpTreeList::Row> rows;
    for (; shownResults_ < results.size(); ++shownResults_) {
        const HelpSearchResult& r = results[shownResults_];
        rows.append({r.name, {r.source, r.keyword}, IconPage, false, {}});
    }
    // The last rows go in before finishSearch, because the completion reads the list.
    searchList_->addRows(rows);
    if (!more)
        finishSearch();
}

void QuivraViewer::finishSearch()
{
    searchTimer_->stop();
    search_.reset();
    // The completion is moved out and the member cleared before the call, so a completion that
    // starts another search can store its own without losing it.
    std::function<void()> done = std::move(searchDone_);
    searchDone_ = nullptr;
    if (done)
        done();
    emit searchFinished();
}

void QuivraViewer::cancelSearchSteps()
{
    searchTimer_->stop();
    search_.reset();
}

// Also drops the completion, and searchFinished is not emitted for a cancelled search.
void QuivraViewer::cancelSearch()
{
    cancelSearchSteps();
    searchDone_ = nullptr;
}

QString QuivraViewer::creditsMessage()
{
    return QStringLiteral("Zarno Utility Help Revision ") + Globals::ShortVersion();
}

QString QuivraViewer::creditsExplanation()
{
    return QStringLiteral("© 2026 Brontel. Written by the Zarno Utility team.");
}

const QString QuivraViewer::CreditsAction = QStringLiteral("Visit the Brontel Web Site");

void QuivraViewer::ShowCredits()
{
    Desktop::get().beep();
    if (Desktop::get().questionDialog(creditsMessage(), creditsExplanation(), CreditsAction))
        Desktop::get().openUrl(QUrl(QString::fromUtf8(BuildConfig::MakerUrl)));
}

