#pragma once

#include "help/HelpContents.h"
#include "help/HelpHistory.h"

#include <QColor>
#include <QFileInfo>
#include <QWidget>
#include <functional>
#include <memory>

class EdgeAnchors;
class HelpSearch;
class QTimer;
class HelpBrowser;
class HelpCanvas;
class HelpTreeList;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QStackedWidget;
class QToolButton;

Q_DECLARE_METATYPE(pugi::xml_node)

// The help window: contents, index and search lists on the left, the page on the right.
// Created only by the help engine, which closes the open one first; an ordinary top-level
// window parented like the program's other ordinary windows.
//
// The drawn controls (navigation bar, tab buttons, list tool row) are drawn at once into
// their canvases' backing images; the full-text search runs in steps between paints.
class QuivraViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignedWidth = 700;
    static constexpr int DesignedHeight = 400;

    explicit QuivraViewer(QWidget* parent);
    ~QuivraViewer() override;

    // True once the window has closed; it is deleted soon after.
    bool isClosed() const { return closed_; }

    // Settings, copied from the engine before CustomizeHelp.
    bool UseFullTextSearch = true;
    bool ShowSearchHighlights = true;
    bool ShowPrintButton = true;
    bool UseVirtualVolume = false;
    QPixmap* IconCategory = nullptr;
    QPixmap* IconCategoryOpen = nullptr;
    QPixmap* IconPage = nullptr;
    QString FontName;
    QString AltFont;
    QString PrintSettings;
    qint64 FontSize = 11;
    QString HelpFolder; // the help folder
    QString HomePage;   // the home page file, "" for none
    bool StartError = false;

    // Controls, looked up by their designed names.
    HelpCanvas* TopNavSpacer() const { return topNavSpacer_; }
    HelpCanvas* TopNavBar() const { return topNavBar_; }
    HelpCanvas* BtnBack() const { return btnBack_; }
    HelpCanvas* BtnNext() const { return btnNext_; }
    HelpCanvas* BtnHome() const { return btnHome_; }
    HelpCanvas* BtnPrint() const { return btnPrint_; }
    HelpCanvas* BtnHistory() const { return btnHistory_; }
    QStackedWidget* HelpTabs() const { return helpTabs_; }
    QLineEdit* SearchField() const { return searchField_; }
    HelpTreeList* HelpList() const { return helpList_; }
    HelpTreeList* SearchList() const { return searchList_; }
    QToolButton* SearchBtn() const { return searchBtn_; }
    QLineEdit* IndexField() const { return indexField_; }
    HelpTreeList* IndexList() const { return indexList_; }
    HelpCanvas* VertGrabber() const { return vertGrabber_; }
    QLabel* StatusLabel() const { return statusLabel_; }
    HelpBrowser* HelpView() const { return helpView_; }
    HelpCanvas* BtnContents() const { return btnContents_; }
    HelpCanvas* BtnIndex() const { return btnIndex_; }
    HelpCanvas* BtnSearch() const { return btnSearch_; }
    HelpCanvas* BtnSmaller() const { return btnSmaller_; }
    HelpCanvas* BtnLarger() const { return btnLarger_; }
    HelpCanvas* BtnUp() const { return btnUp_; }
    HelpCanvas* BtnDown() const { return btnDown_; }
    HelpCanvas* BtnCollapse() const { return btnCollapse_; }
    HelpCanvas* BtnExpand() const { return btnExpand_; }

    // Control events.
    void TopNavSpacer_Paint(QPainter& g);
    void TopNavBar_Paint(QPainter& g);
    bool BtnBack_MouseDown(int x, int y);
    void BtnBack_MouseEnter();
    void BtnBack_MouseExit();
    bool BtnNext_MouseDown(int x, int y);
    void BtnNext_MouseEnter();
    void BtnNext_MouseExit();
    bool BtnHome_MouseDown(int x, int y);
    void BtnHome_MouseEnter();
    void BtnHome_MouseExit();
    bool BtnPrint_MouseDown(int x, int y);
    void BtnPrint_MouseEnter();
    void BtnPrint_MouseExit();
    bool BtnHistory_MouseDown(int x, int y);
    void BtnHistory_MouseEnter();
    void BtnHistory_MouseExit();
    void HelpTabs_Change();
    bool SearchField_KeyDown(const QString& key);
    bool HelpList_CellClick(int row, int column);
    void HelpList_CollapseRow(int row);
    void HelpList_DoubleClick();
    void HelpList_ExpandRow(int row);
    void SearchList_Change();
    void SearchBtn_Action();
    void IndexField_TextChange();
    void IndexList_Change();
    void VertGrabber_MouseEnter();
    void VertGrabber_MouseExit();
    bool HelpView_CancelLoad(const QString& url);
    void HelpView_DocumentComplete(const QString& url);
    void HelpView_StatusChanged(const QString& text);
    void HelpView_Error(qint64 number, const QString& message);
    bool BtnContents_MouseDown(int x, int y);
    void BtnContents_Paint(QPainter& g);
    bool BtnIndex_MouseDown(int x, int y);
    void BtnIndex_Paint(QPainter& g);
    bool BtnSearch_MouseDown(int x, int y);
    void BtnSearch_Paint(QPainter& g);
    void BtnSmaller_Paint(QPainter& g);
    bool BtnSmaller_MouseDown(int x, int y);
    void BtnLarger_Paint(QPainter& g);
    bool BtnLarger_MouseDown(int x, int y);
    void BtnUp_Paint(QPainter& g);
    bool BtnUp_MouseDown(int x, int y);
    void BtnDown_Paint(QPainter& g);
    bool BtnDown_MouseDown(int x, int y);
    void BtnCollapse_Paint(QPainter& g);
    bool BtnCollapse_MouseDown(int x, int y);
    void BtnExpand_Paint(QPainter& g);
    bool BtnExpand_MouseDown(int x, int y);

    // Window events.
    bool Event_KeyDown(const QString& key, bool controlHeld);
    void Event_MouseDrag(int x, int y);
    bool Event_MouseDown(int x, int y);
    void Event_Resized();
    void Event_Close();
    void Event_Open();
    void Event_MouseMove(int x, int y);
    void Event_Deactivate();

    // Start-up and the engine's requests.
    void CustomizeHelp();
    void OpenPage(const QFileInfo& page);
    void OpenSearch(const QString& keyword);
    void LoadHistoryTopic(const QString& title, const QFileInfo& page);

    // Content operations (used by the handlers; public for the engine's tests).
    void LoadTOC();
    void ListIndex();
    void ListTOC(const QString& file);
    int ListTOCFolder(const pugi::xml_node& chapter, const QString& path, int row);
    void SelectListTopic(const QString& file);
    void SelectListDig(const QString& name);
    void GetSelectedTopic(int row, int list);
    void LoadHelpFile(const QString& file, bool addHistory, bool highlight, const QString& keyword);
    void AddToHistory(const QString& file);
    void TabSelected(int page);
    void SetFontName(const QString& name);
    void SetFontSize(qint64 size);
    void ConfigureGraphics();
    void PaintBack();
    void PaintNext();
    void PaintHome();
    void PaintPrint();
    void PaintHistory();
    void PaintContents(bool selected);
    void PaintIndex(bool selected);
    void PaintSearch(bool selected);
    void StartSearch();
    void SearchTOC(const QString& keyword);
    void ShowQHistoryMenu();
    void AddQHistoryMenu(const QString& title, const QString& file, int index);
    void ShowCredits();

    // The search runs in steps of this many rows or page files, one step per pass of the event loop.
    static constexpr int SearchPagesPerStep = 25;
    // True while a search is still reading pages; searchFinished follows its end.
    bool isSearching() const { return search_ != nullptr; }
    // The history menu as last built (for the tests), and its largest number of entries.
    QMenu* historyMenu() const { return QHistoryMenu; }
    void buildHistoryMenu();
    static constexpr int MaxHistoryEntries = 15;

    // Whether a window point lies in the splitter's grab zone.
    bool IsCursorGrabbing(int x, int y) const;

    // The installed font families and the default interface font, replaceable by tests.
    static std::function<QStringList()> installedFamilies;
    static std::function<QString()> systemFamily;
    // The six controls that show the list text, in the order they are set.
    QList<QWidget*> listTextControls() const;

    // The credits box of the hidden search keyword.
    static QString creditsMessage();
    static QString creditsExplanation();
    static const QString CreditsAction;

    // The loaded contents, index and history, as the tests read them.
    const HelpContents& tocxml() const { return tocxml_; }
    const HelpContents& indexml() const { return indexml_; }
    const HelpHistory& history() const { return history_; }
    int RowsAdded() const { return rowsAdded_; }
    bool IsQVLink() const { return isQVLink_; }
    QColor LightShade() const { return lightShade_; }
    QColor DarkShade() const { return darkShade_; }

    // The first row whose name begins with the typed text, ignoring case; -1 when none.
    static int typeAheadRow(const QStringList& names, const QString& typed);

    // Error texts of the contents and index files.
    static const QString ContentsMissing;
    static const QString ContentsBadXml;
    static const QString IndexMissing;
    static const QString IndexBadXml;
    static const QString FileProblem;
    static const QString NoViewer;

signals:
    void searchFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Layout();
    void CreateControls();
    HelpCanvas* addCanvas(const QString& name, QWidget* parent, const QRect& rect, int edges, const QString& tooltip);
    void place(QWidget* control, const QRect& rect, int edges);
    void recordVisit(const QString& file);
    // Adds contents rows for the entries; their number.
    int addContentsRows(const QList<HelpContents::Entry>& entries);
    void recordGeometry();
    void openHome();
    void openHomeWithNoMatch();
    // Shows a page of the history again, in the contents and the view, adding no entry.
    void reopenFromHistory(const QString& page);
    void searchStep();
    void finishSearch();
    void cancelSearchSteps();
    void cancelSearch();
    void paintNavButton(HelpCanvas* button, QPixmap* plain, QPixmap* active, bool useActive, QPixmap* mask, QPoint at);
    // The look of tab page (0 contents, 1 index, 2 search), open or closed.
    void drawTab(QPainter& g, int page, bool selected);
    void drawToolButton(QPainter& g, const HelpCanvas* button, QPixmap* picture, bool rightMember);
    HelpTreeList* currentList() const;
    void stepTopic(int step);
    void setAllChapters(bool open);

    HelpContents tocxml_;
    HelpContents indexml_;
    HelpHistory history_;
    int rowsAdded_ = 0;
    int firstRow_ = 0;
    bool isQVLink_ = false;
    QColor lightShade_;
    QColor darkShade_;
    QMenu* QHistoryMenu = nullptr;
    bool closed_ = false;
    bool dragging_ = false;
    std::unique_ptr<HelpSearch> search_;
    qsizetype shownResults_ = 0;
    std::function<void()> searchDone_;
    QTimer* searchTimer_ = nullptr;

    std::unique_ptr<EdgeAnchors> anchors_;
    HelpCanvas* topNavSpacer_ = nullptr;
    HelpCanvas* topNavBar_ = nullptr;
    HelpCanvas* btnBack_ = nullptr;
    HelpCanvas* btnNext_ = nullptr;
    HelpCanvas* btnHome_ = nullptr;
    HelpCanvas* btnPrint_ = nullptr;
    HelpCanvas* btnHistory_ = nullptr;
    QStackedWidget* helpTabs_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    HelpTreeList* helpList_ = nullptr;
    HelpTreeList* searchList_ = nullptr;
    QToolButton* searchBtn_ = nullptr;
    QLineEdit* indexField_ = nullptr;
    HelpTreeList* indexList_ = nullptr;
    HelpCanvas* vertGrabber_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    HelpBrowser* helpView_ = nullptr;
    HelpCanvas* btnContents_ = nullptr;
    HelpCanvas* btnIndex_ = nullptr;
    HelpCanvas* btnSearch_ = nullptr;
    HelpCanvas* btnSmaller_ = nullptr;
    HelpCanvas* btnLarger_ = nullptr;
    HelpCanvas* btnUp_ = nullptr;
    HelpCanvas* btnDown_ = nullptr;
    HelpCanvas* btnCollapse_ = nullptr;
    HelpCanvas* btnExpand_ = nullptr;
};
