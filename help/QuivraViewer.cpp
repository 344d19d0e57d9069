#include "help/QuivraViewer.h"

#include "core/Desktop.h"
#include "help/HelpBrowser.h"
#include "help/HelpCanvas.h"
#include "help/HelpHighlight.h"
#include "help/HelpTreeList.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraPaths.h"
#include "windows/EdgeAnchors.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>

const QString QuivraViewer::ContentsMissing = QStringLiteral(
    "Quivra cannot read the qvtoc.xml file. Please make sure that it is located in the help folder and that it is "
    "compatible with Quivra.");
const QString QuivraViewer::ContentsBadXml = QStringLiteral(
    "Quivra cannot read the qvtoc.xml file. Please make sure that it is a valid XML file that is compatible with "
    "Quivra's TOC format.");
const QString QuivraViewer::IndexMissing = QStringLiteral(
    "Quivra cannot read the qvindex.xml file. Please make sure that it is located in the help folder and that it is "
    "compatible with Quivra.");
const QString QuivraViewer::IndexBadXml = QStringLiteral(
    "Quivra cannot read the qvindex.xml file. Please make sure that it is a valid XML file that is compatible with "
    "Quivra's Index format.");
const QString QuivraViewer::FileProblem = QStringLiteral(
    "The requested file is either invalid or could not be found or there is not enough memory to open it.");
const QString QuivraViewer::NoViewer =
    QStringLiteral("The GtkHTML library required by the HTML Help Viewer is not installed.");

namespace {
using E = EdgeAnchors;
} // namespace

QuivraViewer::QuivraViewer(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    Event_Open();
}

QuivraViewer::~QuivraViewer() = default;

// ---------------------------------------------------------------- designed layout

void QuivraViewer::Layout()
{
    setObjectName(QStringLiteral("QuivraViewer"));
    setWindowTitle(QStringLiteral("Help"));
    resize(DesignedWidth, DesignedHeight);
    setMinimumSize(400, 200);
    setMaximumSize(32000, 32000);
    anchors_ = std::make_unique<EdgeAnchors>(this, QSize(DesignedWidth, DesignedHeight));
}

void QuivraViewer::place(QWidget* control, const QRect& rect, int edges)
{
    anchors_->add(control, rect, edges);
    anchors_->apply();
}

HelpCanvas* QuivraViewer::addCanvas(const QString& name, QWidget* parent, const QRect& rect, int edges,
                                    const QString& tooltip)
{
    auto* canvas = new HelpCanvas(parent);
    canvas->setObjectName(name);
    if (!tooltip.isEmpty()) {
        canvas->setToolTip(tooltip);
        canvas->setAccessibleName(tooltip);
    }
    place(canvas, rect, edges);
    return canvas;
}

void QuivraViewer::CreateControls()
{
    topNavSpacer_ = addCanvas(QStringLiteral("TopNavSpacer"), this, QRect(0, 0, 240, 4), 0, QString());
    topNavSpacer_->onPaint = [this](QPainter& g) { TopNavSpacer_Paint(g); };

    topNavBar_ = addCanvas(QStringLiteral("TopNavBar"), this, QRect(108, 4, 132, 32), E::Left | E::Top, QString());
    topNavBar_->onPaint = [this](QPainter& g) { TopNavBar_Paint(g); };

    const int lt = E::Left | E::Top;
    btnBack_ = addCanvas(QStringLiteral("BtnBack"), topNavBar_, QRect(117, 5, 21, 27), lt, QStringLiteral("Go Back in the History"));
    btnBack_->onMouseDown = [this](int x, int y) { return BtnBack_MouseDown(x, y); };
    btnBack_->onMouseEnter = [this] { BtnBack_MouseEnter(); };
    btnBack_->onMouseExit = [this] { BtnBack_MouseExit(); };

    btnNext_ = addCanvas(QStringLiteral("BtnNext"), topNavBar_, QRect(138, 5, 21, 27), lt, QStringLiteral("Go Forward in the History"));
    btnNext_->onMouseDown = [this](int x, int y) { return BtnNext_MouseDown(x, y); };
    btnNext_->onMouseEnter = [this] { BtnNext_MouseEnter(); };
    btnNext_->onMouseExit = [this] { BtnNext_MouseExit(); };

    btnHome_ = addCanvas(QStringLiteral("BtnHome"), topNavBar_, QRect(175, 5, 27, 27), lt, QStringLiteral("Go to the Home Page"));
    btnHome_->onMouseDown = [this](int x, int y) { return BtnHome_MouseDown(x, y); };
    btnHome_->onMouseEnter = [this] { BtnHome_MouseEnter(); };
    btnHome_->onMouseExit = [this] { BtnHome_MouseExit(); };

    btnPrint_ = addCanvas(QStringLiteral("BtnPrint"), topNavBar_, QRect(203, 5, 27, 27), lt, QStringLiteral("Print the Selected Page"));
    btnPrint_->onMouseDown = [this](int x, int y) { return BtnPrint_MouseDown(x, y); };
    btnPrint_->onMouseEnter = [this] { BtnPrint_MouseEnter(); };
    btnPrint_->onMouseExit = [this] { BtnPrint_MouseExit(); };
    btnPrint_->setVisible(false);
    btnPrint_->setEnabled(false);

    btnHistory_ = addCanvas(QStringLiteral("BtnHistory"), topNavBar_, QRect(159, 18, 15, 14), lt, QStringLiteral("History List"));
    btnHistory_->onMouseDown = [this](int x, int y) { return BtnHistory_MouseDown(x, y); };
    btnHistory_->onMouseEnter = [this] { BtnHistory_MouseEnter(); };
    btnHistory_->onMouseExit = [this] { BtnHistory_MouseExit(); };

    helpTabs_ = new QStackedWidget(this);
    helpTabs_->setObjectName(QStringLiteral("HelpTabs"));
    for (int i = 0; i < 3; ++i)
        helpTabs_->addWidget(new QWidget(helpTabs_));
    place(helpTabs_, QRect(-1, 44, 232, 331), E::Left | E::Top | E::Bottom);
    connect(helpTabs_, &QStackedWidget::currentChanged, this, [this] { HelpTabs_Change(); });

    auto textField = [this](const QString& name, int page, const QRect& rect, const QString& accessible) {
        auto* field = new QLineEdit(helpTabs_->widget(page));
        field->setObjectName(name);
        field->setAccessibleName(accessible);
        place(field, rect, E::Left | E::Top);
        return field;
    };
    auto list = [this](const QString& name, int page, const QRect& rect, const QString& accessible) {
        auto* l = new HelpTreeList(helpTabs_->widget(page));
        l->setObjectName(name);
        l->setAccessibleName(accessible);
        place(l, rect, E::Left | E::Top | E::Bottom);
        return l;
    };

    searchField_ = textField(QStringLiteral("SearchField"), 2, QRect(5, 44, 190, 22), QStringLiteral("Search For"));
    // Only Return matters to the field's key handler, and the field keeps every key.
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { SearchField_KeyDown(QString(QChar(13))); });

    helpList_ = list(QStringLiteral("HelpList"), 0, QRect(-1, 44, 231, 326), QStringLiteral("Contents"));
    connect(helpList_, &HelpTreeList::cellClick, this, [this](int row, int column) { HelpList_CellClick(row, column); });
    connect(helpList_, &HelpTreeList::collapseRow, this, [this](int row) { HelpList_CollapseRow(row); });
    connect(helpList_, &HelpTreeList::doubleClick, this, [this] { HelpList_DoubleClick(); });
    connect(helpList_, &HelpTreeList::expandRow, this, [this](int row) { HelpList_ExpandRow(row); });

    searchList_ = list(QStringLiteral("SearchList"), 2, QRect(-1, 72, 231, 298), QStringLiteral("Search Results"));
    connect(searchList_, &HelpTreeList::change, this, [this] { SearchList_Change(); });

    searchBtn_ = new QToolButton(helpTabs_->widget(2));
    searchBtn_->setObjectName(QStringLiteral("SearchBtn"));
    searchBtn_->setToolTip(QStringLiteral("Find"));
    searchBtn_->setAccessibleName(QStringLiteral("Find"));
    searchBtn_->setFocusPolicy(Qt::NoFocus);
    searchBtn_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    place(searchBtn_, QRect(200, 44, 30, 22), 0);
    connect(searchBtn_, &QToolButton::clicked, this, [this] { SearchBtn_Action(); });

    indexField_ = textField(QStringLiteral("IndexField"), 1, QRect(5, 44, 225, 22), QStringLiteral("Find in Index"));
    connect(indexField_, &QLineEdit::textChanged, this, [this] { IndexField_TextChange(); });

    indexList_ = list(QStringLiteral("IndexList"), 1, QRect(-1, 72, 231, 298), QStringLiteral("Index"));
    connect(indexList_, &HelpTreeList::change, this, [this] { IndexList_Change(); });

    vertGrabber_ = addCanvas(QStringLiteral("VertGrabber"), this, QRect(233, 200, 3, 24), E::Left, QString());
    vertGrabber_->onMouseEnter = [this] { VertGrabber_MouseEnter(); };
    vertGrabber_->onMouseExit = [this] { VertGrabber_MouseExit(); };

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("StatusLabel"));
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setAutoFillBackground(true);
    statusLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette grey = statusLabel_->palette();
    grey.setColor(QPalette::WindowText, QColor(102, 102, 102));
    statusLabel_->setPalette(grey);
    place(statusLabel_, QRect(243, 375, 442, 20), E::Left | E::Right | E::Bottom);

    helpView_ = new HelpBrowser(this);
    helpView_->setObjectName(QStringLiteral("HelpView"));
    helpView_->setAccessibleName(QStringLiteral("Help Page"));
    place(helpView_, QRect(240, 0, 460, 370), E::Left | E::Top | E::Right | E::Bottom);
    connect(helpView_, &HelpBrowser::cancelLoad, this,
            [this](const QString& url, bool* cancel) { *cancel = HelpView_CancelLoad(url); });
    connect(helpView_, &HelpBrowser::documentComplete, this, [this](const QString& url) { HelpView_DocumentComplete(url); });
    connect(helpView_, &HelpBrowser::statusChanged, this, [this](const QString& text) { HelpView_StatusChanged(text); });
    connect(helpView_, &HelpBrowser::loadError, this,
            [this](qint64 number, const QString& message) { HelpView_Error(number, message); });

    btnContents_ = addCanvas(QStringLiteral("BtnContents"), this, QRect(0, 4, 37, 32), lt, QStringLiteral("Contents"));
    btnContents_->onMouseDown = [this](int x, int y) { return BtnContents_MouseDown(x, y); };
    btnContents_->onPaint = [this](QPainter& g) { BtnContents_Paint(g); };
    btnIndex_ = addCanvas(QStringLiteral("BtnIndex"), this, QRect(36, 4, 37, 32), lt, QStringLiteral("Index"));
    btnIndex_->onMouseDown = [this](int x, int y) { return BtnIndex_MouseDown(x, y); };
    btnIndex_->onPaint = [this](QPainter& g) { BtnIndex_Paint(g); };
    btnSearch_ = addCanvas(QStringLiteral("BtnSearch"), this, QRect(72, 4, 37, 32), lt, QStringLiteral("Search"));
    btnSearch_->onMouseDown = [this](int x, int y) { return BtnSearch_MouseDown(x, y); };
    btnSearch_->onPaint = [this](QPainter& g) { BtnSearch_Paint(g); };

    const int lb = E::Left | E::Bottom;
    btnSmaller_ = addCanvas(QStringLiteral("BtnSmaller"), this, QRect(53, 376, 16, 18), lb, QStringLiteral("Make List Text Smaller"));
    btnSmaller_->onPaint = [this](QPainter& g) { BtnSmaller_Paint(g); };
    btnSmaller_->onMouseDown = [this](int x, int y) { return BtnSmaller_MouseDown(x, y); };
    btnLarger_ = addCanvas(QStringLiteral("BtnLarger"), this, QRect(69, 376, 17, 18), lb, QStringLiteral("Make List Text Bigger"));
    btnLarger_->onPaint = [this](QPainter& g) { BtnLarger_Paint(g); };
    btnLarger_->onMouseDown = [this](int x, int y) { return BtnLarger_MouseDown(x, y); };
    btnUp_ = addCanvas(QStringLiteral("BtnUp"), this, QRect(10, 376, 16, 18), lb, QStringLiteral("Select the Previous Topic"));
    btnUp_->onPaint = [this](QPainter& g) { BtnUp_Paint(g); };
    btnUp_->onMouseDown = [this](int x, int y) { return BtnUp_MouseDown(x, y); };
    btnDown_ = addCanvas(QStringLiteral("BtnDown"), this, QRect(26, 376, 17, 18), lb, QStringLiteral("Select the Next Topic"));
    btnDown_->onPaint = [this](QPainter& g) { BtnDown_Paint(g); };
    btnDown_->onMouseDown = [this](int x, int y) { return BtnDown_MouseDown(x, y); };
    btnCollapse_ = addCanvas(QStringLiteral("BtnCollapse"), this, QRect(96, 376, 16, 18), lb, QStringLiteral("Collapse Contents List"));
    btnCollapse_->onPaint = [this](QPainter& g) { BtnCollapse_Paint(g); };
    btnCollapse_->onMouseDown = [this](int x, int y) { return BtnCollapse_MouseDown(x, y); };
    btnExpand_ = addCanvas(QStringLiteral("BtnExpand"), this, QRect(112, 376, 17, 18), lb, QStringLiteral("Expand Contents List"));
    btnExpand_->onPaint = [this](QPainter& g) { BtnExpand_Paint(g); };
    btnExpand_->onMouseDown = [this](int x, int y) { return BtnExpand_MouseDown(x, y); };

    // Keyboard order: the page first, then the lists and fields of the left pane.
    setTabOrder(helpView_, helpList_);
    setTabOrder(helpList_, indexField_);
    setTabOrder(indexField_, indexList_);
    setTabOrder(indexList_, searchField_);
    setTabOrder(searchField_, searchList_);
}

// ---------------------------------------------------------------- window events

QColor QuivraViewer::lightShadeOf(const QColor& lightBevel)
{
    auto down = [](int c) { return std::clamp(c - 50, 0, 255); };
    return QColor(down(lightBevel.red()), down(lightBevel.green()), down(lightBevel.blue()));
}

QColor QuivraViewer::darkShadeOf(const QColor& darkBevel)
{
    int r = darkBevel.red(), g = darkBevel.green(), b = darkBevel.blue();
    if (r >= 40 && g >= 40 && b >= 40) {
        r -= 40;
        g -= 40;
        b -= 40;
    }
    return QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

void QuivraViewer::Event_Open()
{
    UseVirtualVolume = false;
    isQVLink_ = false;
    lightShade_ = lightShadeOf(palette().color(QPalette::Light));
    darkShade_ = darkShadeOf(palette().color(QPalette::Dark));
}

void QuivraViewer::recordGeometry()
{
    const QRect g = geometry();
    QuivraGlobals::QHelpLeft = g.x();
    QuivraGlobals::QHelpTop = g.y();
    QuivraGlobals::QHelpWidth = g.width();
    QuivraGlobals::QHelpHeight = g.height();
}

void QuivraViewer::Event_Close()
{
    recordGeometry();
    QuivraGlobals::QVClosed();
}

void QuivraViewer::Event_Deactivate() { recordGeometry(); }

bool QuivraViewer::Event_KeyDown(const QString& key, bool controlHeld)
{
    if (controlHeld && key.compare(QLatin1String("w"), Qt::CaseInsensitive) == 0)
        close();
    return false;
}

void QuivraViewer::closeEvent(QCloseEvent* event)
{
    if (!closed_) {
        closed_ = true;
        Event_Close();
    }
    event->accept();
}

void QuivraViewer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !closed_)
        Event_Deactivate();
    QWidget::changeEvent(event);
}

void QuivraViewer::keyPressEvent(QKeyEvent* event)
{
    const QString key = event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z
        ? QString(QChar(char('a' + (event->key() - Qt::Key_A))))
        : event->text();
    Event_KeyDown(key, event->modifiers() & Qt::ControlModifier);
    QWidget::keyPressEvent(event);
}

void QuivraViewer::resizeEvent(QResizeEvent* event)
{
    anchors_->apply();
    QWidget::resizeEvent(event);
    Event_Resized();
}

// ---------------------------------------------------------------- start-up

void QuivraViewer::CustomizeHelp()
{
    StartError = false;
    if (!QuivraGlobals::QVViewerStatus(HelpBrowser::isAvailable())) {
        QuivraGlobals::QVError(NoViewer);
        StartError = true;
        return;
    }
    if (QuivraPaths::canonicalFolder(HelpFolder).isEmpty()) {
        QuivraGlobals::QVError(QStringLiteral("The \"") + QFileInfo(HelpFolder).fileName()
                               + QStringLiteral("\" folder is missing! This folder must remain in the same directory "
                                                "as the application."));
        StartError = true;
        return;
    }
    helpView_->setRootFolder(HelpFolder);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    SetFontName(FontName);
    SetFontSize(FontSize);
    ConfigureGraphics();
    if (ShowPrintButton) {
        btnPrint_->setVisible(true);
        btnPrint_->setEnabled(true);
    } else {
        btnPrint_->setEnabled(false);
        btnPrint_->setVisible(false);
    }
    LoadTOC();
    ListIndex();
}

void QuivraViewer::OpenPage(const QFileInfo& page)
{
    TabSelected(0);
    QString file = page.filePath().isEmpty() ? QString() : page.absoluteFilePath();
    if (file.isEmpty())
        file = HomePage;
    if (file.isEmpty()) {
        ListTOC(HelpFolder);
        return;
    }
    AddToHistory(file);
    ListTOC(file);
    LoadHelpFile(file, false, false, QString());
}

void QuivraViewer::OpenSearch(const QString& keyword)
{
    TabSelected(2);
    // The search itself comes with the full-text search.
    SearchTOC(keyword);
}

void QuivraViewer::LoadHistoryTopic(const QString&, const QFileInfo& page)
{
    if (page.filePath().isEmpty() || !page.exists())
        return;
    ListTOC(page.absoluteFilePath());
    LoadHelpFile(page.absoluteFilePath(), true, false, QString());
}

// ---------------------------------------------------------------- contents and index

void QuivraViewer::LoadTOC()
{
    const QString file = QuivraPaths::childFile(HelpFolder, QStringLiteral("qvtoc.xml"));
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
    StartError = true;
}

void QuivraViewer::ListIndex()
{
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
    for (const HelpContents::Entry& topic : indexml_.indexTopics()) {
        indexList_->addRow(topic.name);
        const int row = indexList_->lastIndex();
        indexList_->setCell(row, 1, topic.path);
        indexList_->setCell(row, 2, QStringLiteral("topic"));
        indexList_->setCell(row, 3, topic.source);
    }
}

void QuivraViewer::ListTOC(const QString& file)
{
    helpList_->deleteAllRows();
    if (!tocxml_.isLoaded() || !tocxml_.root()) {
        QuivraGlobals::QVError(ContentsMissing);
        return;
    }
    for (const HelpContents::Entry& e : HelpContents::contentsChildren(tocxml_.root(), QStringLiteral("helpbook"))) {
        if (e.kind == HelpContents::Entry::Kind::Chapter) {
            helpList_->addFolder(e.name);
            const int row = helpList_->lastIndex();
            helpList_->setRowPicture(row, IconCategory);
            helpList_->setCell(row, 1, e.path);
            helpList_->setCellTag(row, 1, QVariant::fromValue(e.node));
            helpList_->setCell(row, 2, QStringLiteral("chapter"));
        } else {
            helpList_->addRow(e.name);
            const int row = helpList_->lastIndex();
            helpList_->setRowPicture(row, IconPage);
            helpList_->setCell(row, 1, e.path);
            helpList_->setCell(row, 2, QStringLiteral("page"));
            helpList_->setCell(row, 3, e.source);
        }
    }
    SelectListTopic(file);
}

int QuivraViewer::ListTOCFolder(const pugi::xml_node& chapter, const QString& path, int row)
{
    int k = 0;
    for (const HelpContents::Entry& e : HelpContents::contentsChildren(chapter, path)) {
        if (e.kind == HelpContents::Entry::Kind::Chapter) {
            helpList_->addFolder(e.name);
            helpList_->setRowPicture(helpList_->lastIndex(), IconCategory);
            ++k;
            helpList_->setCell(row + k, 1, e.path);
            helpList_->setCellTag(row + k, 1, QVariant::fromValue(e.node));
            helpList_->setCell(row + k, 2, QStringLiteral("chapter"));
        } else {
            helpList_->addRow(e.name);
            helpList_->setRowPicture(helpList_->lastIndex(), IconPage);
            ++k;
            helpList_->setCell(row + k, 1, e.path);
            helpList_->setCell(row + k, 2, QStringLiteral("page"));
            helpList_->setCell(row + k, 3, e.source);
        }
    }
    return k;
}

void QuivraViewer::SelectListTopic(const QString& file)
{
    firstRow_ = 0;
    rowsAdded_ = helpList_->rowCount() - 1;
    if (!tocxml_.isLoaded()) {
        QuivraGlobals::QVError(ContentsMissing);
        return;
    }
    const QStringList chain = tocxml_.chainFor(QuivraPaths::relativePath(HelpFolder, file));
    for (const QString& name : chain)
        SelectListDig(name);
}

void QuivraViewer::SelectListDig(const QString& name)
{
    const int last = std::min(rowsAdded_, helpList_->rowCount() - 1);
    for (int i = std::max(0, firstRow_); i <= last; ++i) {
        if (helpList_->cell(i, 0).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString kind = helpList_->cell(i, 2);
        if (kind == QLatin1String("chapter")) {
            helpList_->setExpanded(i, true);
            firstRow_ = i + 1;
            rowsAdded_ = rowsAdded_ + i;
            return;
        }
        if (kind == QLatin1String("page")) {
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
    if (!tag.canConvert<pugi::xml_node>())
        return;
    const pugi::xml_node chapter = tag.value<pugi::xml_node>();
    if (chapter)
        rowsAdded_ = ListTOCFolder(chapter, path, row);
}

void QuivraViewer::HelpList_CollapseRow(int row) { helpList_->setRowPicture(row, IconCategory); }

void QuivraViewer::HelpList_DoubleClick()
{
    const int row = helpList_->listIndex();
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
    if (names.isEmpty())
        return -1;
    const int n = int(typed.size());
    const int last = int(names.size()) - 1;
    int row = 0;
    while (names[row].left(n).compare(typed, Qt::CaseInsensitive) != 0 && row < last)
        ++row;
    return names[row].left(n).compare(typed, Qt::CaseInsensitive) == 0 ? row : -1;
}

void QuivraViewer::IndexField_TextChange()
{
    QStringList names;
    for (int i = 0; i < indexList_->rowCount(); ++i)
        names << indexList_->cell(i, 0);
    const int row = typeAheadRow(names, indexField_->text());
    if (row >= 0)
        indexList_->setScrollPosition(row);
}

// ---------------------------------------------------------------- topics and pages

void QuivraViewer::GetSelectedTopic(int row, int list)
{
    QString reference;
    QString keyword;
    if (list == 1) {
        if (indexList_->selectedText().isEmpty()
            || indexList_->cell(row, 2).compare(QLatin1String("topic"), Qt::CaseInsensitive) != 0)
            return;
        reference = indexList_->cell(row, 3);
    } else if (list == 2) {
        if (searchList_->selectedText().isEmpty())
            return;
        reference = searchList_->cell(row, 1);
        keyword = searchList_->cell(row, 2);
    } else {
        if (helpList_->selectedText().isEmpty()
            || helpList_->cell(row, 2).compare(QLatin1String("page"), Qt::CaseInsensitive) != 0)
            return;
        reference = helpList_->cell(row, 3);
    }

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
    if (QuivraPaths::canonicalFolder(HelpFolder).isEmpty()) {
        QuivraGlobals::QVError(FileProblem);
        return;
    }
    if (r.text.isEmpty())
        return;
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
    AddToHistory(file);
    history_.markVisited();
    PaintBack();
    PaintHistory();
}

void QuivraViewer::LoadHelpFile(const QString& f, bool addHistory, bool highlight, const QString& keyword)
{
    const QString file = QuivraPaths::insideFolder(HelpFolder, f);
    if (file.isEmpty())
        return;
    switch (QuivraPaths::fileKind(QFileInfo(file).fileName())) {
    case QuivraPaths::FileKind::Text:
        if (addHistory)
            recordVisit(file);
        isQVLink_ = true;
        helpView_->loadFile(file);
        return;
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
            if (!html.isEmpty()) {
                helpView_->loadHtml(html, file);
                return;
            }
        }
        helpView_->loadFile(file);
        return;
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
    const QString title = tocxml_.titleFor(QuivraPaths::relativePath(HelpFolder, file), QFileInfo(file).fileName());
    history_.insert(file, title);
}

bool QuivraViewer::HelpView_CancelLoad(const QString& url)
{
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
    if (isQVLink_) {
        isQVLink_ = false;
        return;
    }
    const QString file = QuivraPaths::insideFolder(HelpFolder, QuivraPaths::completedFile(url));
    if (file.isEmpty())
        return;
    const QString name = QFileInfo(file).fileName();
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
    default:
        statusLabel_->setText(QString());
        return;
    }
}

void QuivraViewer::HelpView_Error(qint64 number, const QString& message) { QuivraGlobals::QVViewerError(number, message); }

// ---------------------------------------------------------------- navigation buttons

bool QuivraViewer::BtnBack_MouseDown(int, int)
{
    if (!history_.canGoBack())
        return false;
    const QString page = history_.back();
    PaintNext();
    PaintBack();
    if (!page.isEmpty()) {
        ListTOC(page);
        LoadHelpFile(page, false, false, QString());
    }
    return false;
}

bool QuivraViewer::BtnNext_MouseDown(int, int)
{
    if (!history_.canGoNext())
        return false;
    const QString page = history_.next();
    PaintBack();
    PaintNext();
    if (!page.isEmpty()) {
        ListTOC(page);
        LoadHelpFile(page, false, false, QString());
    }
    return false;
}

bool QuivraViewer::BtnHome_MouseDown(int, int)
{
    if (HomePage.isEmpty())
        return false;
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

// ---------------------------------------------------------------- tabs

void QuivraViewer::TabSelected(int page)
{
    const int n = std::clamp(page, 0, 2);
    helpTabs_->setCurrentIndex(n);
    PaintContents(n == 0);
    PaintIndex(n == 1);
    PaintSearch(n == 2);
    if (n == 0) {
        btnCollapse_->setVisible(true);
        btnCollapse_->setEnabled(true);
        btnExpand_->setVisible(true);
        btnExpand_->setEnabled(true);
    } else {
        btnCollapse_->setEnabled(false);
        btnCollapse_->setVisible(false);
        btnExpand_->setEnabled(false);
        btnExpand_->setVisible(false);
    }
    if (n == 2)
        searchField_->setFocus();
}

void QuivraViewer::HelpTabs_Change() { statusLabel_->setText(QString()); }

bool QuivraViewer::BtnContents_MouseDown(int, int)
{
    TabSelected(0);
    return false;
}

bool QuivraViewer::BtnIndex_MouseDown(int, int)
{
    TabSelected(1);
    return false;
}

bool QuivraViewer::BtnSearch_MouseDown(int, int)
{
    TabSelected(2);
    return false;
}

bool QuivraViewer::SearchField_KeyDown(const QString& key)
{
    if (key == QString(QChar(13)))
        StartSearch();
    return false;
}

void QuivraViewer::SearchBtn_Action() { StartSearch(); }

// ---------------------------------------------------------------- stand-ins
// The parts below arrive with the drawn navigation bar and tabs, the search, the history
// menu, the splitter, the list tool row and the list fonts. Until then they draw nothing
// and do nothing.

void QuivraViewer::TopNavSpacer_Paint(QPainter&) {}
void QuivraViewer::TopNavBar_Paint(QPainter&) {}
void QuivraViewer::BtnBack_MouseEnter() {}
void QuivraViewer::BtnBack_MouseExit() {}
void QuivraViewer::BtnNext_MouseEnter() {}
void QuivraViewer::BtnNext_MouseExit() {}
void QuivraViewer::BtnHome_MouseEnter() {}
void QuivraViewer::BtnHome_MouseExit() {}
void QuivraViewer::BtnPrint_MouseEnter() {}
void QuivraViewer::BtnPrint_MouseExit() {}
void QuivraViewer::BtnHistory_MouseEnter() {}
void QuivraViewer::BtnHistory_MouseExit() {}
void QuivraViewer::VertGrabber_MouseEnter() {}
void QuivraViewer::VertGrabber_MouseExit() {}
void QuivraViewer::BtnContents_Paint(QPainter&) {}
void QuivraViewer::BtnIndex_Paint(QPainter&) {}
void QuivraViewer::BtnSearch_Paint(QPainter&) {}
void QuivraViewer::BtnSmaller_Paint(QPainter&) {}
bool QuivraViewer::BtnSmaller_MouseDown(int, int) { return false; }
void QuivraViewer::BtnLarger_Paint(QPainter&) {}
bool QuivraViewer::BtnLarger_MouseDown(int, int) { return false; }
void QuivraViewer::BtnUp_Paint(QPainter&) {}
bool QuivraViewer::BtnUp_MouseDown(int, int) { return false; }
void QuivraViewer::BtnDown_Paint(QPainter&) {}
bool QuivraViewer::BtnDown_MouseDown(int, int) { return false; }
void QuivraViewer::BtnCollapse_Paint(QPainter&) {}
bool QuivraViewer::BtnCollapse_MouseDown(int, int) { return false; }
void QuivraViewer::BtnExpand_Paint(QPainter&) {}
bool QuivraViewer::BtnExpand_MouseDown(int, int) { return false; }
void QuivraViewer::Event_MouseDrag(int, int) {}
bool QuivraViewer::Event_MouseDown(int, int) { return false; }
void QuivraViewer::Event_Resized() {}
void QuivraViewer::Event_MouseMove(int, int) {}
void QuivraViewer::SetFontName(const QString&) {}
void QuivraViewer::SetFontSize(qint64) {}
void QuivraViewer::ConfigureGraphics() {}
void QuivraViewer::PaintBack() {}
void QuivraViewer::PaintNext() {}
void QuivraViewer::PaintHome() {}
void QuivraViewer::PaintPrint() {}
void QuivraViewer::PaintHistory() {}
void QuivraViewer::PaintContents(bool) {}
void QuivraViewer::PaintIndex(bool) {}
void QuivraViewer::PaintSearch(bool) {}
void QuivraViewer::StartSearch() {}
void QuivraViewer::SearchTOC(const QString&) {}
void QuivraViewer::ShowQHistoryMenu() {}
void QuivraViewer::AddQHistoryMenu(const QString&, const QString&, int) {}
void QuivraViewer::ShowCredits() {}
