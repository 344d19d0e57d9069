// Content routing of the help window: the contents and index lists, the topic a row
// names, page loading with its history entry, the view's events and the navigation
// buttons that reopen pages.
#include "help/QuivraViewer.h"

#include "core/Desktop.h"
#include "help/HelpBrowser.h"
#include "help/HelpHighlight.h"
#include "help/HelpSearch.h"
#include "help/HelpTreeList.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraPaths.h"

#include <QLabel>
#include <QLineEdit>
#include <QUrl>

// ---------------------------------------------------------------- opening pages

void QuivraViewer::OpenPage(const QFileInfo& page)
{
    // Tab page 0 holds the contents list, the one that ListTOC refills and selects in below.
    TabSelected(0);
    // Emptiness is tested on filePath, so a request without a page stays an empty string and falls
    // back to the home page.
    QString file = page.filePath().isEmpty() ? QString() : page.absoluteFilePath();
    if (file.isEmpty())
        file = HomePage;
    // With neither a page nor a home page the contents are still listed, but nothing is loaded or
    // recorded.
    if (file.isEmpty()) {
        ListTOC(HelpFolder);
        return;
    }
    // The history entry is made here, so LoadHelpFile is told not to add one. Unlike recordVisit,
    // this neither marks the visit nor repaints the buttons.
    AddToHistory(file);
    ListTOC(file);
    LoadHelpFile(file, false, false, QString());
}

void QuivraViewer::openHome()
{
    if (HomePage.isEmpty()) {
        ListTOC(HelpFolder);
        return;
    }
    // The same three steps as in OpenPage, but the open tab is left as it is.
    AddToHistory(HomePage);
    ListTOC(HomePage);
    LoadHelpFile(HomePage, false, false, QString());
}

void QuivraViewer::openHomeWithNoMatch()
{
    // The notice is set after the home page load has been started; the next status text from the
    // view replaces it.
    openHome();
    Desktop::get().beep();
    statusLabel_->setText(HelpSearch::kNoMatchText);
}

void QuivraViewer::LoadHistoryTopic(const QString&, const QFileInfo& page)
{
    // A page that no longer exists leaves the list, the view and the history untouched. The title
    // is not needed, as AddToHistory looks it up again.
    if (page.filePath().isEmpty() || !page.exists())
        return;
    ListTOC(page.absoluteFilePath());
    LoadHelpFile(page.absoluteFilePath(), true, false, QString());
}

// ---------------------------------------------------------------- contents and index

void QuivraViewer::LoadTOC()
{
    const QString file = QuivraPaths::childFile(HelpFolder, QStringLiteral("qvtoc.xml"));
    // An empty path counts as a missing file, so load is not called with one.
    switch (file.isEmpty() ? HelpContents::LoadResult::Missing : tocxml_.load(file)) {
    case HelpContents::LoadResult::Ok:
        return;
    case HelpContents::LoadResult::Missing:
        QuivraGlobals::QVError(ContentsMissing);
        break;
    case HelpContents::LoadResult::BadXml:
        QuivraGlobals::QVError(ContentsBadXml);
        break;
    }
    // Both failures leave the switch and arrive here; a good load has already returned.
    StartError = true;
}

void QuivraViewer::ListIndex()
{
    // The rows go first, so a failed load leaves an empty list, not the topics of an earlier one.
    indexList_->deleteAllRows();
    const QString file = QuivraPaths::childFile(HelpFolder, QStringLiteral("qvindex.xml"));
    switch (file.isEmpty() ? HelpContents::LoadResult::Missing : indexml_.load(file)) {
    case HelpContents::LoadResult::Ok:
        break;
    case HelpContents::LoadResult::Missing:
        QuivraGlobals::QVError(IndexMissing);
        StartError = true;
        return;
    case HelpContents::LoadResult::BadXml:
        QuivraGlobals::QVError(IndexBadXml);
        StartError = true;
        return;
    }
    // Cell 0 is the name, cell 1 the path, cell 2 the kind and cell 3 the source. GetSelectedTopic
    // relies on cells 2 and 3.
    QList<HelpTreeList::Row> rows;
    for (const HelpContents::Entry& topic : indexml_.indexTopics())
        rows.append({topic.name, {topic.path, QStringLiteral("topic"), topic.source}, nullptr, false, {}});
    indexList_->addRows(rows);
}

void QuivraViewer::ListTOC(const QString& file)
{
    // The list is rebuilt from the top level, so chapters opened before are closed again until
    // SelectListTopic opens those leading to the file.
    helpList_->deleteAllRows();
    if (!tocxml_.isLoaded() || !tocxml_.root()) {
        QuivraGlobals::QVError(ContentsMissing);
        return;
    }
    addContentsRows(HelpContents::contentsChildren(tocxml_.root(), QStringLiteral("helpbook")));
    SelectListTopic(file);
}

int QuivraViewer::addContentsRows(const QList<HelpContents::Entry>& entries)
{
    // Cell 1 holds the entry's path (a chapter's tag its node), cell 2 its kind, cell 3 a page's source.
    QList<HelpTreeList::Row> rows;
    rows.reserve(entries.size());
    for (const HelpContents::Entry& e : entries) {
        // A chapter carries its XML node as the tag, so its children are read only when
        // HelpList_ExpandRow runs. A page has no tag, and its source goes in cell 3 for
        // GetSelectedTopic.
        if (e.kind == HelpContents::Entry::Kind::Chapter)
            rows.append({e.name, {e.path, QStringLiteral("chapter")}, IconCategory, true, QVariant::fromValue(e.node)});
        else
            rows.append({e.name, {e.path, QStringLiteral("page"), e.source}, IconPage, false, {}});
    }
    helpList_->addRows(rows);
    // HelpList_ExpandRow keeps this count in rowsAdded_, from which SelectListDig works out the
    // chapter's last child row.
    return int(rows.size());
}

int QuivraViewer::ListTOCFolder(const pugi::xml_node& chapter, const QString& path, int)
{
    // The rows go directly below the chapter's row, whose expand event is running.
    return addContentsRows(HelpContents::contentsChildren(chapter, path));
}

void QuivraViewer::SelectListTopic(const QString& file)
{
    // firstRow_ and rowsAdded_ bound the rows that SelectListDig may search. At first they span
    // the whole top level: with 5 rows, 0 to 4.
    firstRow_ = 0;
    rowsAdded_ = helpList_->rowCount() - 1;
    if (!tocxml_.isLoaded()) {
        QuivraGlobals::QVError(ContentsMissing);
        return;
    }
    // The chain holds the names to follow down to the file. They must be taken in order, since
    // each chapter found narrows the search to its own children for the next name.
    const QStringList chain = tocxml_.chainFor(QuivraPaths::relativePath(HelpFolder, file));
    for (const QString& name : chain)
        SelectListDig(name);
}

void QuivraViewer::SelectListDig(const QString& name)
{
    // rowsAdded_ is used here as the index of the last row to search, and is capped so that it
    // cannot pass the end of the list.
    const int last = std::min(rowsAdded_, helpList_->rowCount() - 1);
    for (int i = std::max(0, firstRow_); i <= last; ++i) {
        if (helpList_->cell(i, 0).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString kind = helpList_->cell(i, 2);
        if (kind == QLatin1String("chapter")) {
            // Expanding must come before the bounds are moved, because it runs HelpList_ExpandRow,
            // which sets rowsAdded_ to the number of children. If row 2 opens with 3 children,
            // firstRow_ becomes 3 and rowsAdded_ becomes 3 + 2 = 5, so the next name is sought in
            // rows 3 to 5.
            helpList_->setExpanded(i, true);
            firstRow_ = i + 1;
            rowsAdded_ = rowsAdded_ + i;
            return;
        }
        if (kind == QLatin1String("page")) {
            // The page itself is selected and the bounds stay as they are. Where names repeat
            // within the bounds, the first matching chapter or page wins.
            helpList_->setListIndex(i);
            return;
        }
    }
}

void QuivraViewer::HelpList_ExpandRow(int row)
{
    helpList_->setRowPicture(row, IconCategoryOpen);
    const QString path = helpList_->cell(row, 1);
    const QVariant tag = helpList_->cellTag(row, 1);
    // A row without a node in its tag only changes its picture.
    if (!tag.canConvert<pugi::xml_node>())
        return;
    const pugi::xml_node chapter = tag.value<pugi::xml_node>();
    // The child count must end up in rowsAdded_, since SelectListDig reads it as soon as the
    // expansion returns.
    if (chapter)
        rowsAdded_ = ListTOCFolder(chapter, path, row);
}

void QuivraViewer::HelpList_CollapseRow(int row) { helpList_->setRowPicture(row, IconCategory); }

void QuivraViewer::HelpList_DoubleClick()
{
    const int row = helpList_->listIndex();
    // A negative index means that no row is selected.
    if (row < 0)
        return;
    helpList_->setExpanded(row, !helpList_->expanded(row));
}

bool QuivraViewer::HelpList_CellClick(int row, int)
{
    GetSelectedTopic(row, 0);
    return false;
}

void QuivraViewer::IndexList_Change() { GetSelectedTopic(indexList_->listIndex(), 1); }

void QuivraViewer::SearchList_Change() { GetSelectedTopic(searchList_->listIndex(), 2); }

int QuivraViewer::typeAheadRow(const QStringList& names, const QString& typed)
{
    // The loop below reads names[0] before it checks any bound, so an empty list has to leave
    // here.
    if (names.isEmpty())
        return -1;
    // Only the first n characters of each name are compared. With nothing typed n is 0, so the
    // first row matches.
    const int n = int(typed.size());
    const int last = int(names.size()) - 1;
    int row = 0;
    // The loop stops at a match or at the last row, whichever comes first, so the return has to
    // compare once more. With Alpha, Beta, Gamma, typing "ga" stops at row 2 and gives 2; typing
    // "zz" also stops at row 2 but gives -1.
    while (names[row].left(n).compare(typed, Qt::CaseInsensitive) != 0 && row < last)
        ++row;
    return names[row].left(n).compare(typed, Qt::CaseInsensitive) == 0 ? row : -1;
}

void QuivraViewer::IndexField_TextChange()
{
    QStringList names;
    for (int i = 0; i < indexList_->rowCount(); ++i)
        names << indexList_->cell(i, 0);
    // A match is only scrolled to, not selected here; without one the list stays where it is.
    const int row = typeAheadRow(names, indexField_->text());
    if (row >= 0)
        indexList_->setScrollPosition(row);
}

// ---------------------------------------------------------------- topics and pages

void QuivraViewer::GetSelectedTopic(int row, int list)
{
    // The list number tells where the row comes from: 1 is the index, 2 the search results, and
    // any other value the contents. Each list keeps its reference in its own cell.
    QString reference;
    QString keyword;
    if (list == 1) {
        if (indexList_->selectedText().isEmpty()
            || indexList_->cell(row, 2).compare(QLatin1String("topic"), Qt::CaseInsensitive) != 0)
            return;
        reference = indexList_->cell(row, 3);
    } else if (list == 2) {
        // Search rows have no kind cell: cell 1 is the reference and cell 2 the keyword to
        // highlight.
        if (searchList_->selectedText().isEmpty())
            return;
        reference = searchList_->cell(row, 1);
        keyword = searchList_->cell(row, 2);
    } else {
        // Clicking a chapter ends here, since only rows of kind "page" name something to show.
        if (helpList_->selectedText().isEmpty()
            || helpList_->cell(row, 2).compare(QLatin1String("page"), Qt::CaseInsensitive) != 0)
            return;
        reference = helpList_->cell(row, 3);
    }

    // Only a reference to a file gets past this switch; the other kinds are finished or dropped
    // inside it.
    const QuivraPaths::Reference r = QuivraPaths::resolveReference(HelpFolder, reference);
    switch (r.kind) {
    case QuivraPaths::Reference::Kind::Anchor:
    case QuivraPaths::Reference::Kind::Refused:
        return;
    case QuivraPaths::Reference::Kind::External:
        Desktop::get().openUrl(QUrl(r.text));
        return;
    case QuivraPaths::Reference::Kind::Script:
        if (!QuivraGlobals::Quivra) {
            QuivraGlobals::QVError(FileProblem);
            return;
        }
        QuivraGlobals::Quivra->RunScript(r.text);
        return;
    case QuivraPaths::Reference::Kind::File:
        break;
    }
    // Without a usable help folder no file can be shown, so the problem is reported before the
    // lists are touched.
    if (QuivraPaths::canonicalFolder(HelpFolder).isEmpty()) {
        QuivraGlobals::QVError(FileProblem);
        return;
    }
    if (r.text.isEmpty())
        return;
    // From the index or the search results the contents are rebuilt to show where the page
    // belongs. A contents click skips this, as ListTOC would delete the rows being clicked and
    // close the open chapters.
    if (list == 1) {
        ListTOC(r.text);
        LoadHelpFile(r.text, true, false, QString());
    } else if (list == 2) {
        ListTOC(r.text);
        LoadHelpFile(r.text, true, true, keyword);
    } else {
        LoadHelpFile(r.text, true, false, QString());
    }
}

void QuivraViewer::recordVisit(const QString& file)
{
    // The history has to change before the painting, because both buttons choose their picture
    // from its state.
    AddToHistory(file);
    history_.markVisited();
    PaintBack();
    PaintHistory();
}

void QuivraViewer::LoadHelpFile(const QString& f, bool addHistory, bool highlight, const QString& keyword)
{
    // Callers may pass any path; an empty result here ends the request before the history or the
    // view changes.
    const QString file = QuivraPaths::insideFolder(HelpFolder, f);
    if (file.isEmpty())
        return;
    switch (QuivraPaths::fileKind(QFileInfo(file).fileName())) {
    case QuivraPaths::FileKind::Text:
        if (addHistory)
            recordVisit(file);
        // This flag tells HelpView_DocumentComplete that the load was started here. It must be set
        // before the load, or the completed page could be taken for a followed link and recorded
        // again.
        isQVLink_ = true;
        helpView_->loadFile(file);
        return;
    // Media files are shown but get no history entry, even when addHistory is set.
    case QuivraPaths::FileKind::Picture:
    case QuivraPaths::FileKind::Movie:
    case QuivraPaths::FileKind::Sound:
        isQVLink_ = true;
        helpView_->loadFile(file);
        return;
    case QuivraPaths::FileKind::Page:
        if (addHistory)
            recordVisit(file);
        isQVLink_ = true;
        if (highlight && UseFullTextSearch && ShowSearchHighlights) {
            const QString html = HelpHighlight::SearchHighlight(keyword, file);
            // An empty result means there is no highlighted text to show, and the page is loaded
            // plainly below.
            if (!html.isEmpty()) {
                helpView_->loadHtml(html, file);
                return;
            }
        }
        helpView_->loadFile(file);
        return;
    // Nothing is loaded, so isQVLink_ must stay unset; otherwise the next followed link would go
    // unrecorded.
    case QuivraPaths::FileKind::Other:
        return;
    }
}

void QuivraViewer::AddToHistory(const QString& f)
{
    const QString file = QuivraPaths::insideFolder(HelpFolder, f);
    if (file.isEmpty())
        return;
    if (!tocxml_.isLoaded()) {
        QuivraGlobals::QVError(ContentsMissing);
        return;
    }
    // The title is looked up by the path relative to the help folder, the same form that chainFor
    // gets in SelectListTopic.
    const QString title = tocxml_.titleFor(QuivraPaths::relativePath(HelpFolder, file), QFileInfo(file).fileName());
    history_.insert(file, title);
}

bool QuivraViewer::HelpView_CancelLoad(const QString& url)
{
    // Returning true keeps the view from loading the link. External addresses go to the desktop,
    // scripts to the engine, and only the Load kind stays in the view.
    switch (QuivraPaths::linkKind(url)) {
    case QuivraPaths::LinkKind::External:
        Desktop::get().openUrl(QUrl(url));
        return true;
    case QuivraPaths::LinkKind::Refused:
        return true;
    case QuivraPaths::LinkKind::Script:
        if (QuivraGlobals::Quivra)
            QuivraGlobals::Quivra->RunScript(QuivraPaths::scriptText(url));
        return true;
    case QuivraPaths::LinkKind::Load:
        break;
    }
    return false;
}

void QuivraViewer::HelpView_DocumentComplete(const QString& url)
{
    // The flag covers one completed load. LoadHelpFile has already dealt with the history for it,
    // so it is just cleared.
    if (isQVLink_) {
        isQVLink_ = false;
        return;
    }
    // What remains is a page the view reached by itself, such as through a link in the text.
    const QString file = QuivraPaths::insideFolder(HelpFolder, QuivraPaths::completedFile(url));
    if (file.isEmpty())
        return;
    const QString name = QFileInfo(file).fileName();
    // The test is for a part of the name, so ".htm" also accepts "guide.html". The page is already
    // on show, so only the history and the contents have to catch up.
    if (name.contains(QLatin1String(".txt"), Qt::CaseInsensitive) || name.contains(QLatin1String(".htm"), Qt::CaseInsensitive)) {
        recordVisit(file);
        ListTOC(file);
    }
}

void QuivraViewer::HelpView_StatusChanged(const QString& text)
{
    switch (QuivraPaths::linkKind(text)) {
    case QuivraPaths::LinkKind::External:
        statusLabel_->setText(text);
        return;
    case QuivraPaths::LinkKind::Script:
        statusLabel_->setText(QStringLiteral("Click to Run Script"));
        return;
    // Any other text, including an empty one, clears the status line.
    default:
        statusLabel_->setText(QString());
        return;
    }
}

void QuivraViewer::HelpView_Error(qint64 number, const QString& message) { QuivraGlobals::QVViewerError(number, message); }

// ---------------------------------------------------------------- navigation buttons

void QuivraViewer::reopenFromHistory(const QString& page)
{
    if (page.isEmpty())
        return;
    // No entry is added, because a new one would alter the history while the user is moving
    // through it.
    ListTOC(page);
    LoadHelpFile(page, false, false, QString());
}

bool QuivraViewer::BtnBack_MouseDown(int, int)
{
    if (!history_.canGoBack())
        return false;
    // The position moves first, since both paint calls ask the history which directions are still
    // open.
    const QString page = history_.back();
    PaintNext();
    PaintBack();
    reopenFromHistory(page);
    return false;
}

bool QuivraViewer::BtnNext_MouseDown(int, int)
{
    if (!history_.canGoNext())
        return false;
    // As for Back, the step comes before the painting so that both buttons show the new position.
    const QString page = history_.next();
    PaintBack();
    PaintNext();
    reopenFromHistory(page);
    return false;
}

bool QuivraViewer::BtnHome_MouseDown(int, int)
{
    if (HomePage.isEmpty())
        return false;
    // Unlike openHome, the button passes true for addHistory, so the visit is also marked and the
    // Back and History buttons are repainted.
    ListTOC(HomePage);
    LoadHelpFile(HomePage, true, false, QString());
    return false;
}

bool QuivraViewer::BtnPrint_MouseDown(int, int)
{
    if (ShowPrintButton)
        QuivraGlobals::QVPrint();
    return false;
}

bool QuivraViewer::BtnHistory_MouseDown(int, int)
{
    ShowQHistoryMenu();
    return false;
}

