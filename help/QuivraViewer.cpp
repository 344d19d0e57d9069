#include "help/QuivraViewer.h"

#include "BuildConfig.h"
#include "core/Desktop.h"
#include "core/Globals.h"
#include "help/HelpBrowser.h"
#include "help/HelpCanvas.h"
#include "help/HelpHighlight.h"
#include "help/HelpLayoutRules.h"
#include "help/HelpPictures.h"
#include "help/HelpSearch.h"
#include "help/HelpTreeList.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraPaths.h"
#include "windows/EdgeAnchors.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QMenu>
#include <QTimer>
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
    // The search goes on in steps between paints.
    searchTimer_ = new QTimer(this);
    searchTimer_->setInterval(0);
    connect(searchTimer_, &QTimer::timeout, this, [this] { searchStep(); });
    setMouseTracking(true);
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
    btnContents_->onRedraw = [this] { PaintContents(helpTabs_->currentIndex() == 0); };
    btnIndex_ = addCanvas(QStringLiteral("BtnIndex"), this, QRect(36, 4, 37, 32), lt, QStringLiteral("Index"));
    btnIndex_->onMouseDown = [this](int x, int y) { return BtnIndex_MouseDown(x, y); };
    btnIndex_->onRedraw = [this] { PaintIndex(helpTabs_->currentIndex() == 1); };
    btnSearch_ = addCanvas(QStringLiteral("BtnSearch"), this, QRect(72, 4, 37, 32), lt, QStringLiteral("Search"));
    btnSearch_->onMouseDown = [this](int x, int y) { return BtnSearch_MouseDown(x, y); };
    btnSearch_->onRedraw = [this] { PaintSearch(helpTabs_->currentIndex() == 2); };

    const int lb = E::Left | E::Bottom;
    btnSmaller_ = addCanvas(QStringLiteral("BtnSmaller"), this, QRect(53, 376, 16, 18), lb, QStringLiteral("Make List Text Smaller"));
    btnSmaller_->onRedraw = [this] { paintToolButton(btnSmaller_, navtssmall(), false); };
    btnSmaller_->onMouseDown = [this](int x, int y) { return BtnSmaller_MouseDown(x, y); };
    btnLarger_ = addCanvas(QStringLiteral("BtnLarger"), this, QRect(69, 376, 17, 18), lb, QStringLiteral("Make List Text Bigger"));
    btnLarger_->onRedraw = [this] { paintToolButton(btnLarger_, navtslarge(), true); };
    btnLarger_->onMouseDown = [this](int x, int y) { return BtnLarger_MouseDown(x, y); };
    btnUp_ = addCanvas(QStringLiteral("BtnUp"), this, QRect(10, 376, 16, 18), lb, QStringLiteral("Select the Previous Topic"));
    btnUp_->onRedraw = [this] { paintToolButton(btnUp_, navlstup(), false); };
    btnUp_->onMouseDown = [this](int x, int y) { return BtnUp_MouseDown(x, y); };
    btnDown_ = addCanvas(QStringLiteral("BtnDown"), this, QRect(26, 376, 17, 18), lb, QStringLiteral("Select the Next Topic"));
    btnDown_->onRedraw = [this] { paintToolButton(btnDown_, navlstdown(), true); };
    btnDown_->onMouseDown = [this](int x, int y) { return BtnDown_MouseDown(x, y); };
    btnCollapse_ = addCanvas(QStringLiteral("BtnCollapse"), this, QRect(96, 376, 16, 18), lb, QStringLiteral("Collapse Contents List"));
    btnCollapse_->onRedraw = [this] { paintToolButton(btnCollapse_, navlstcoll(), false); };
    btnCollapse_->onMouseDown = [this](int x, int y) { return BtnCollapse_MouseDown(x, y); };
    btnExpand_ = addCanvas(QStringLiteral("BtnExpand"), this, QRect(112, 376, 17, 18), lb, QStringLiteral("Expand Contents List"));
    btnExpand_->onRedraw = [this] { paintToolButton(btnExpand_, navlstexp(), true); };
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
        if (searchList_->rowCount() == 0) {
            openHomeWithNoMatch();
            return;
        }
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
    SearchTOC(keyword);
}

void QuivraViewer::openHome()
{
    if (HomePage.isEmpty()) {
        ListTOC(HelpFolder);
        return;
    }
    AddToHistory(HomePage);
    ListTOC(HomePage);
    LoadHelpFile(HomePage, false, false, QString());
}

void QuivraViewer::openHomeWithNoMatch()
{
    openHome();
    Desktop::get().beep();
    statusLabel_->setText(HelpSearch::kNoMatchText);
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
    if (page < 0 || page > 2)
        return;
    const int n = page;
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

// ---------------------------------------------------------------- search

void QuivraViewer::StartSearch()
{
    searchList_->deleteAllRows();
    statusLabel_->setText(QString());
    const QString text = searchField_->text();
    switch (HelpSearch::classify(text)) {
    case HelpSearch::Request::Refused:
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

void QuivraViewer::SearchTOC(const QString& keyword)
{
    cancelSearchSteps();
    if (!tocxml_.isLoaded()) {
        QuivraGlobals::QVError(ContentsMissing);
        finishSearch();
        return;
    }
    search_ = std::make_unique<HelpSearch>(tocxml_.pageTopics(), HelpFolder, keyword, UseFullTextSearch);
    shownResults_ = 0;
    searchTimer_->start();
}

void QuivraViewer::searchStep()
{
    if (!search_) {
        searchTimer_->stop();
        return;
    }
    const bool more = search_->step(SearchPagesPerStep);
    const QList<HelpSearchResult>& results = search_->results();
    for (; shownResults_ < results.size(); ++shownResults_) {
        const HelpSearchResult& r = results[shownResults_];
        searchList_->addRow(r.name);
        const int row = searchList_->lastIndex();
        searchList_->setRowPicture(row, IconPage);
        searchList_->setCell(row, 1, r.source);
        searchList_->setCell(row, 2, r.keyword);
    }
    if (!more)
        finishSearch();
}

void QuivraViewer::finishSearch()
{
    searchTimer_->stop();
    search_.reset();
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

// ---------------------------------------------------------------- history menu

void QuivraViewer::ShowQHistoryMenu()
{
    if (!history_.canGoBack() && !history_.canGoNext())
        return;
    buildHistoryMenu();
    if (QHistoryMenu->isEmpty())
        return;
    QHistoryMenu->popup(QCursor::pos());
}

void QuivraViewer::buildHistoryMenu()
{
    delete QHistoryMenu;
    QHistoryMenu = new QMenu(this);
    QHistoryMenu->setObjectName(QStringLiteral("QHistoryMenu"));
    const int last = std::min(int(history_.count()), MaxHistoryEntries - 1);
    for (int i = 0; i <= last; ++i) {
        const QString file = history_.fileAt(i);
        if (!file.isEmpty())
            AddQHistoryMenu(history_.titleAt(i), file, i);
    }
}

void QuivraViewer::AddQHistoryMenu(const QString& title, const QString& file, int index)
{
    QAction* entry = QHistoryMenu->addAction(title);
    entry->setCheckable(true);
    entry->setChecked(index == history_.current());
    // A chosen entry whose file has vanished does nothing.
    connect(entry, &QAction::triggered, this, [this, title, file] {
        if (QFileInfo(file).isFile())
            LoadHistoryTopic(title, QFileInfo(file));
    });
}

// ---------------------------------------------------------------- drawing

namespace {

QColor darkBevel(const QWidget* w) { return w->palette().color(QPalette::Dark); }

// picture with only the pixels its mask lets through (black in the mask), in an image as
// large as sizeOf; nothing when a picture is missing.
QImage composed(const QPixmap* picture, const QPixmap* mask, const QPixmap* sizeOf)
{
    if (!picture || !sizeOf || picture->isNull() || sizeOf->isNull())
        return QImage();
    QImage image(sizeOf->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.drawPixmap(0, 0, *picture);
    }
    if (mask && !mask->isNull()) {
        const QImage m = mask->toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const bool through = x < m.width() && y < m.height() && qGray(m.pixel(x, y)) < 128;
                if (!through)
                    line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
    return image;
}

void edgeLine(QPainter& g, const QColor& colour, int x1, int y1, int x2, int y2)
{
    g.setPen(QPen(colour, 1));
    g.drawLine(x1, y1, x2, y2);
}

// The four edges of a hover frame, in the order left, top, right, bottom.
void frame(HelpCanvas* canvas, const QColor& colour)
{
    QImage& image = canvas->surface();
    QPainter g(&image);
    g.setCompositionMode(QPainter::CompositionMode_Source);
    const int w = canvas->width(), h = canvas->height();
    edgeLine(g, colour, 0, 0, 0, h);
    edgeLine(g, colour, 0, 0, w, 0);
    edgeLine(g, colour, w - 1, 0, w - 1, h);
    edgeLine(g, colour, 0, h - 1, w, h - 1);
    g.end();
    canvas->drawn();
}

} // namespace

void QuivraViewer::paintNavButton(HelpCanvas* button, QPixmap* plain, QPixmap* active, bool useActive, QPixmap* mask,
                                  QPoint at)
{
    QImage& image = button->surface();
    QPainter g(&image);
    g.setCompositionMode(QPainter::CompositionMode_Source);
    g.fillRect(0, 0, button->width(), button->height(), darkBevel(this));
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QImage picture = composed(useActive ? active : plain, mask, plain);
    if (!picture.isNull())
        g.drawImage(at, picture);
    g.end();
    button->drawn();
}

void QuivraViewer::TopNavSpacer_Paint(QPainter& g)
{
    g.fillRect(0, 0, topNavSpacer_->width(), topNavSpacer_->height(), darkBevel(this));
}

void QuivraViewer::TopNavBar_Paint(QPainter& g)
{
    const int w = topNavBar_->width(), h = topNavBar_->height();
    g.fillRect(0, 0, w, h, darkBevel(this));
    edgeLine(g, darkShade_, 0, 0, 0, h);
    edgeLine(g, darkShade_, 0, h - 1, w, h - 1);
    PaintBack();
    PaintHistory();
    PaintNext();
    PaintHome();
    if (ShowPrintButton)
        PaintPrint();
}

void QuivraViewer::PaintBack()
{
    paintNavButton(btnBack_, navback(), navbackcr(), history_.canGoBack(), navbackmask(), QPoint(2, 4));
}

void QuivraViewer::PaintNext()
{
    paintNavButton(btnNext_, navnext(), navnextcr(), history_.canGoNext(), navnextmask(), QPoint(4, 4));
}

void QuivraViewer::PaintHistory()
{
    paintNavButton(btnHistory_, navhistory(), navhistorycr(), history_.canGoBack() || history_.canGoNext(),
                   navhistorymask(), QPoint(3, 4));
}

void QuivraViewer::PaintHome() { paintNavButton(btnHome_, navhome(), nullptr, false, navhomemask(), QPoint(4, 4)); }

void QuivraViewer::PaintPrint()
{
    if (ShowPrintButton)
        paintNavButton(btnPrint_, navprint(), nullptr, false, navprintmask(), QPoint(4, 4));
}

void QuivraViewer::BtnBack_MouseEnter()
{
    if (history_.canGoBack())
        frame(btnBack_, lightShade_);
}
void QuivraViewer::BtnBack_MouseExit() { frame(btnBack_, darkBevel(this)); }
void QuivraViewer::BtnNext_MouseEnter()
{
    if (history_.canGoNext())
        frame(btnNext_, lightShade_);
}
void QuivraViewer::BtnNext_MouseExit() { frame(btnNext_, darkBevel(this)); }
void QuivraViewer::BtnHistory_MouseEnter()
{
    if (history_.canGoBack() || history_.canGoNext())
        frame(btnHistory_, lightShade_);
}
void QuivraViewer::BtnHistory_MouseExit() { frame(btnHistory_, darkBevel(this)); }
void QuivraViewer::BtnHome_MouseEnter() { frame(btnHome_, lightShade_); }
void QuivraViewer::BtnHome_MouseExit() { frame(btnHome_, darkBevel(this)); }
void QuivraViewer::BtnPrint_MouseEnter() { frame(btnPrint_, lightShade_); }
void QuivraViewer::BtnPrint_MouseExit() { frame(btnPrint_, darkBevel(this)); }

void QuivraViewer::ConfigureGraphics()
{
    // White is the pictures' transparent colour; the row pictures are shared with the engine.
    auto whiteClear = [](QPixmap* p) {
        if (p && !p->isNull() && !p->hasAlphaChannel())
            p->setMask(p->createMaskFromColor(Qt::white, Qt::MaskInColor));
    };
    whiteClear(grabber());
    vertGrabber_->onPaint = [](QPainter& g) {
        if (QPixmap* p = grabber())
            g.drawPixmap(0, 0, *p);
    };
    vertGrabber_->redraw();
    whiteClear(navfind());
    if (QPixmap* find = navfind())
        searchBtn_->setIcon(QIcon(*find));
    whiteClear(IconCategory);
    whiteClear(IconCategoryOpen);
    whiteClear(IconPage);
}

// ---------------------------------------------------------------- tab buttons

void QuivraViewer::paintTab(HelpCanvas* tab, bool selected, QPixmap* picture, QPixmap* mask, bool leftEdge)
{
    QImage& image = tab->surface();
    QPainter g(&image);
    g.setCompositionMode(QPainter::CompositionMode_Source);
    const int w = tab->width(), h = tab->height();
    if (selected)
        g.fillRect(0, 0, w, h, Qt::transparent);
    else
        g.fillRect(0, 0, w, h, lightShade_);
    edgeLine(g, darkShade_, 0, 0, w, 0);
    edgeLine(g, darkShade_, w - 1, 0, w - 1, h);
    if (leftEdge)
        edgeLine(g, darkShade_, 0, 0, 0, h);
    if (!selected)
        edgeLine(g, darkShade_, 0, h - 1, w, h - 1);
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QImage composite = composed(picture, mask, picture);
    if (!composite.isNull())
        g.drawImage(10, 8, composite);
    g.end();
    tab->drawn();
}

void QuivraViewer::PaintContents(bool selected) { paintTab(btnContents_, selected, IconCategory, contentsmask(), false); }
void QuivraViewer::PaintIndex(bool selected) { paintTab(btnIndex_, selected, navindex(), navindexmask(), true); }
void QuivraViewer::PaintSearch(bool selected) { paintTab(btnSearch_, selected, navsearch(), navsearchmask(), true); }

void QuivraViewer::BtnContents_Paint(QPainter&) { PaintContents(helpTabs_->currentIndex() == 0); }
void QuivraViewer::BtnIndex_Paint(QPainter&) { PaintIndex(helpTabs_->currentIndex() == 1); }
void QuivraViewer::BtnSearch_Paint(QPainter&) { PaintSearch(helpTabs_->currentIndex() == 2); }

// ---------------------------------------------------------------- list tool row

void QuivraViewer::paintToolButton(HelpCanvas* button, QPixmap* picture, bool rightMember)
{
    QImage& image = button->surface();
    QPainter g(&image);
    g.setCompositionMode(QPainter::CompositionMode_Source);
    const int w = button->width(), h = button->height();
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = darkBevel(this);
    g.fillRect(0, 0, w, h, QColor::fromRgb(HelpLayoutRules::toolButtonFill(light.rgb())));
    if (picture && !picture->isNull()) {
        QImage cut(15, 16, QImage::Format_ARGB32);
        cut.fill(Qt::transparent);
        QPainter c(&cut);
        c.drawPixmap(0, 0, *picture);
        c.end();
        g.drawImage(1, 1, cut);
    }
    if (rightMember) {
        edgeLine(g, dark, 0, 0, w, 0);
        edgeLine(g, darkShade_, 0, 0, 0, h);
        edgeLine(g, darkShade_, w - 1, 0, w - 1, h);
        edgeLine(g, darkShade_, 0, h - 1, w, h - 1);
    } else {
        edgeLine(g, dark, 0, 0, 0, h);
        edgeLine(g, dark, 0, 0, w, 0);
        edgeLine(g, darkShade_, 0, h - 1, w, h - 1);
    }
    g.end();
    button->drawn();
}

void QuivraViewer::BtnSmaller_Paint(QPainter&) { paintToolButton(btnSmaller_, navtssmall(), false); }
void QuivraViewer::BtnLarger_Paint(QPainter&) { paintToolButton(btnLarger_, navtslarge(), true); }
void QuivraViewer::BtnUp_Paint(QPainter&) { paintToolButton(btnUp_, navlstup(), false); }
void QuivraViewer::BtnDown_Paint(QPainter&) { paintToolButton(btnDown_, navlstdown(), true); }
void QuivraViewer::BtnCollapse_Paint(QPainter&) { paintToolButton(btnCollapse_, navlstcoll(), false); }
void QuivraViewer::BtnExpand_Paint(QPainter&) { paintToolButton(btnExpand_, navlstexp(), true); }

HelpTreeList* QuivraViewer::currentList() const
{
    switch (helpTabs_->currentIndex()) {
    case 1:
        return indexList_;
    case 2:
        return searchList_;
    default:
        return helpList_;
    }
}

void QuivraViewer::stepTopic(int step)
{
    HelpTreeList* list = currentList();
    // At either end, or with nothing selected, the selection stays as it is.
    const std::optional<int> row = HelpLayoutRules::steppedRow(list->listIndex(), list->rowCount(), step);
    if (!row)
        return;
    list->setListIndex(*row);
    if (list == helpList_)
        GetSelectedTopic(helpList_->listIndex(), 0);
}

bool QuivraViewer::BtnUp_MouseDown(int, int)
{
    stepTopic(-1);
    return false;
}

bool QuivraViewer::BtnDown_MouseDown(int, int)
{
    stepTopic(+1);
    return false;
}

void QuivraViewer::setAllChapters(bool open)
{
    if (helpTabs_->currentIndex() != 0)
        return;
    int last = helpList_->rowCount() - 1;
    for (int j = 0; j <= last; ++j) {
        if (helpList_->cell(j, 2).compare(QLatin1String("chapter"), Qt::CaseInsensitive) == 0) {
            helpList_->setExpanded(j, open);
            last = helpList_->rowCount() - 1;
        }
    }
}

bool QuivraViewer::BtnCollapse_MouseDown(int, int)
{
    setAllChapters(false);
    return false;
}

bool QuivraViewer::BtnExpand_MouseDown(int, int)
{
    setAllChapters(true);
    return false;
}

// ---------------------------------------------------------------- list text size and font

std::function<QStringList()> QuivraViewer::installedFamilies = [] { return QFontDatabase::families(); };
std::function<QString()> QuivraViewer::systemFamily = [] {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
};

QList<QWidget*> QuivraViewer::listTextControls() const
{
    return {helpList_, indexList_, searchList_, statusLabel_, indexField_, searchField_};
}

void QuivraViewer::SetFontSize(qint64 n)
{
    const int size = HelpLayoutRules::textSize(int(std::clamp<qint64>(n, -1, 1000)));
    for (QWidget* control : listTextControls()) {
        QFont f = control->font();
        f.setPointSize(size);
        control->setFont(f);
    }
}

void QuivraViewer::SetFontName(const QString& name)
{
    const QString family = HelpLayoutRules::fontFamily(name, AltFont, installedFamilies(), systemFamily());
    for (QWidget* control : listTextControls()) {
        QFont f = control->font();
        f.setFamily(family);
        control->setFont(f);
    }
}

bool QuivraViewer::BtnSmaller_MouseDown(int, int)
{
    if (const std::optional<int> size = HelpLayoutRules::smallerTextSize(statusLabel_->font().pointSizeF()))
        SetFontSize(*size);
    return false;
}

bool QuivraViewer::BtnLarger_MouseDown(int, int)
{
    if (const std::optional<int> size = HelpLayoutRules::largerTextSize(statusLabel_->font().pointSizeF()))
        SetFontSize(*size);
    return false;
}

// ---------------------------------------------------------------- splitter

void QuivraViewer::VertGrabber_MouseEnter() { vertGrabber_->setCursor(Qt::SizeHorCursor); }
void QuivraViewer::VertGrabber_MouseExit() { vertGrabber_->setCursor(Qt::ArrowCursor); }

bool QuivraViewer::IsCursorGrabbing(int x, int y) const
{
    return HelpLayoutRules::isCursorGrabbing(x, y, helpList_->width(), helpView_->x(), helpList_->mapTo(this, QPoint(0, 0)).y(),
                                             height());
}

bool QuivraViewer::Event_MouseDown(int x, int y) { return IsCursorGrabbing(x, y); }

void QuivraViewer::Event_MouseMove(int x, int y)
{
    setCursor(IsCursorGrabbing(x, y) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void QuivraViewer::Event_MouseDrag(int x, int)
{
    const int p = HelpLayoutRules::splitPosition(x, width());
    const HelpLayoutRules::SplitGeometry g = HelpLayoutRules::splitGeometry(p, width(), topNavBar_->x());
    auto setWidth = [this](QWidget* c, int w) {
        const QRect r(c->mapTo(this, QPoint(0, 0)), c->size());
        anchors_->moveTo(c, QRect(r.x(), r.y(), w, r.height()));
    };
    auto setLeft = [this](QWidget* c, int left) {
        const QRect r(c->mapTo(this, QPoint(0, 0)), c->size());
        anchors_->moveTo(c, QRect(left, r.y(), r.width(), r.height()));
    };
    setWidth(helpList_, g.helpListWidth);
    setWidth(searchField_, g.searchFieldWidth);
    setLeft(searchBtn_, g.searchBtnLeft);
    setWidth(searchList_, g.searchListWidth);
    setWidth(indexList_, g.indexListWidth);
    setWidth(indexField_, g.indexFieldWidth);
    setWidth(helpTabs_, g.helpTabsWidth);
    setLeft(vertGrabber_, g.vertGrabberLeft);
    {
        const QRect r = helpView_->geometry();
        anchors_->moveTo(helpView_, QRect(g.helpViewLeft, r.y(), g.helpViewWidth, r.height()));
    }
    setWidth(topNavSpacer_, g.topNavSpacerWidth);
    setWidth(topNavBar_, g.topNavBarWidth);
    {
        const QRect r = statusLabel_->geometry();
        anchors_->moveTo(statusLabel_, QRect(g.statusLabelLeft, r.y(), g.statusLabelWidth, r.height()));
    }
}

void QuivraViewer::Event_Resized()
{
    const QRect r = vertGrabber_->geometry();
    anchors_->moveTo(vertGrabber_, QRect(r.x(), HelpLayoutRules::grabberTop(height()), r.width(), r.height()));
}

void QuivraViewer::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    dragging_ = event->button() == Qt::LeftButton && Event_MouseDown(p.x(), p.y());
    if (!dragging_)
        QWidget::mousePressEvent(event);
}

void QuivraViewer::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        Event_MouseDrag(p.x(), p.y());
    else if (!(event->buttons() & Qt::LeftButton))
        Event_MouseMove(p.x(), p.y());
    QWidget::mouseMoveEvent(event);
}

void QuivraViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}
