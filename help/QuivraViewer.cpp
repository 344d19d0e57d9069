// The help window: its designed layout and wiring, its own window events and its start-up.
// The other concerns of the window live beside it: content routing (QuivraViewerContent),
// search stepping (QuivraViewerSearch), the history menu (QuivraViewerMenus), drawing
// (QuivraViewerDrawing), tabs and list tools (QuivraViewerTabsTools), and the splitter with
// the list text (QuivraViewerSplitterFonts).
#include "help/QuivraViewer.h"

#include "help/HelpBrowser.h"
#include "help/HelpCanvas.h"
#include "help/HelpLayoutRules.h"
#include "help/HelpSearch.h"
#include "help/HelpTreeList.h"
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
#include <QTimer>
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
    // Closing also deletes the window, once control is back in the event loop, so a pointer to it
    // must not be kept past a close. QuivraEngine looks the window up among the top-level widgets
    // each time instead.
    setAttribute(Qt::WA_DeleteOnClose);
    // The search goes on in steps between paints.
    searchTimer_ = new QTimer(this);
    // A zero interval fires whenever the event loop has no other events waiting, so each
    // searchStep should stay short or the window stops responding. The timer is only prepared
    // here, not started.
    searchTimer_->setInterval(0);
    connect(searchTimer_, &QTimer::timeout, this, [this] { searchStep(); });
    setMouseTracking(true);
    // The order matters: Layout creates anchors_, which each place call in CreateControls uses.
    // The resize inside Layout comes before anchors_ exists, but a hidden widget gets its resize
    // event only when it is about to be shown, so resizeEvent finds the anchors ready.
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
    // The anchors are given the same size that the window has just received, and the rectangles in
    // CreateControls are laid out for that size. A change to the designed size therefore means
    // revisiting those numbers.
    anchors_ = std::make_unique<EdgeAnchors>(this, QSize(DesignedWidth, DesignedHeight));
}

void QuivraViewer::place(QWidget* control, const QRect& rect, int edges)
{
    // Controls are registered once, here, and the anchors are applied at once; resizeEvent applies
    // them again at every later size. Moving a control by hand without going through the anchors
    // would last only until the next apply.
    anchors_->add(control, rect, edges);
    anchors_->apply();
}

HelpCanvas* QuivraViewer::addCanvas(const QString& name, QWidget* parent, const QRect& rect, int edges,
                                    const QString& tooltip)
{
    auto* canvas = new HelpCanvas(parent);
    canvas->setObjectName(name);
    // One text serves as tooltip and accessible name, since a canvas has no caption of its own for
    // a screen reader to announce. Callers pass an empty string for purely decorative areas, which
    // then get neither.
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
    // The callbacks capture this without guarding it. That holds because the canvases are children
    // of the window, directly or through topNavBar_, and are destroyed along with it.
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
    // The button stays hidden and disabled until CustomizeHelp, because ShowPrintButton is copied
    // into the window only after construction.
    btnPrint_->setVisible(false);
    btnPrint_->setEnabled(false);

    btnHistory_ = addCanvas(QStringLiteral("BtnHistory"), topNavBar_, QRect(159, 18, 15, 14), lt, QStringLiteral("History List"));
    btnHistory_->onMouseDown = [this](int x, int y) { return BtnHistory_MouseDown(x, y); };
    btnHistory_->onMouseEnter = [this] { BtnHistory_MouseEnter(); };
    btnHistory_->onMouseExit = [this] { BtnHistory_MouseExit(); };

    helpTabs_ = new QStackedWidget(this);
    helpTabs_->setObjectName(QStringLiteral("HelpTabs"));
    // The page numbers are fixed from here on: 0 holds the contents list, 1 the index field and
    // list, 2 the search field, button and results. The textField and list helpers below take
    // these numbers.
    for (int i = 0; i < 3; ++i)
        helpTabs_->addWidget(new QWidget(helpTabs_));
    place(helpTabs_, QRect(-1, 44, 232, 331), E::Left | E::Top | E::Bottom);
    // Connected only after the pages are added: the first addWidget makes page 0 current and emits
    // currentChanged, which would run HelpTabs_Change before the lists and fields exist.
    connect(helpTabs_, &QStackedWidget::currentChanged, this, [this] { HelpTabs_Change(); });

    auto textField = [this](const QString& name, int page, const QRect& rect, const QString& accessible) {
        auto* field = new QLineEdit(helpTabs_->widget(page));
        field->setObjectName(name);
        field->setAccessibleName(accessible);
        place(field, rect, E::Left | E::Top);
        return field;
    };
    // Works like textField but also anchors the bottom edge, so that a list follows the height of
    // the window while a field keeps its own.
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
    // A click on the button leaves the keyboard focus where it was, so someone typing in the
    // search field can go on typing.
    searchBtn_->setFocusPolicy(Qt::NoFocus);
    searchBtn_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    place(searchBtn_, QRect(200, 44, 30, 22), 0);
    connect(searchBtn_, &QToolButton::clicked, this, [this] { SearchBtn_Action(); });

    indexField_ = textField(QStringLiteral("IndexField"), 1, QRect(5, 44, 225, 22), QStringLiteral("Find in Index"));
    // textChanged is emitted for changes made by code as well as by typing, so a setText on this
    // field runs IndexField_TextChange too.
    connect(indexField_, &QLineEdit::textChanged, this, [this] { IndexField_TextChange(); });

    indexList_ = list(QStringLiteral("IndexList"), 1, QRect(-1, 72, 231, 298), QStringLiteral("Index"));
    connect(indexList_, &HelpTreeList::change, this, [this] { IndexList_Change(); });

    vertGrabber_ = addCanvas(QStringLiteral("VertGrabber"), this, QRect(233, 200, 3, 24), E::Left, QString());
    vertGrabber_->onMouseEnter = [this] { VertGrabber_MouseEnter(); };
    vertGrabber_->onMouseExit = [this] { VertGrabber_MouseExit(); };

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("StatusLabel"));
    // Status text reaches the label from outside the window's own code, so it is shown literally;
    // otherwise QLabel could take text that looks like markup for rich text.
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setAutoFillBackground(true);
    statusLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    // Only the text colour is replaced in a copy of the palette, so the background filled by the
    // label still follows the desktop's colours.
    QPalette grey = statusLabel_->palette();
    grey.setColor(QPalette::WindowText, QColor(102, 102, 102));
    statusLabel_->setPalette(grey);
    place(statusLabel_, QRect(243, 375, 442, 20), E::Left | E::Right | E::Bottom);

    helpView_ = new HelpBrowser(this);
    helpView_->setObjectName(QStringLiteral("HelpView"));
    helpView_->setAccessibleName(QStringLiteral("Help Page"));
    place(helpView_, QRect(240, 0, 460, 370), E::Left | E::Top | E::Right | E::Bottom);
    // The answer travels back through the cancel pointer, so this must remain a direct connection:
    // the lambda has to finish before the emitting view reads the value. A queued connection would
    // write through the pointer too late.
    connect(helpView_, &HelpBrowser::cancelLoad, this,
            [this](const QString& url, bool* cancel) { *cancel = HelpView_CancelLoad(url); });
    connect(helpView_, &HelpBrowser::documentComplete, this, [this](const QString& url) { HelpView_DocumentComplete(url); });
    connect(helpView_, &HelpBrowser::statusChanged, this, [this](const QString& text) { HelpView_StatusChanged(text); });
    connect(helpView_, &HelpBrowser::loadError, this,
            [this](qint64 number, const QString& message) { HelpView_Error(number, message); });

    // The three tab buttons overlap by one pixel: 0 to 37, 36 to 73 and 72 to 109. Siblings
    // created later lie on top, so the creation order decides which button draws the shared
    // column.
    btnContents_ = addCanvas(QStringLiteral("BtnContents"), this, QRect(0, 4, 37, 32), lt, QStringLiteral("Contents"));
    btnContents_->onMouseDown = [this](int x, int y) { return BtnContents_MouseDown(x, y); };
    btnContents_->onPaint = [this](QPainter& g) { BtnContents_Paint(g); };
    btnIndex_ = addCanvas(QStringLiteral("BtnIndex"), this, QRect(36, 4, 37, 32), lt, QStringLiteral("Index"));
    btnIndex_->onMouseDown = [this](int x, int y) { return BtnIndex_MouseDown(x, y); };
    btnIndex_->onPaint = [this](QPainter& g) { BtnIndex_Paint(g); };
    btnSearch_ = addCanvas(QStringLiteral("BtnSearch"), this, QRect(72, 4, 37, 32), lt, QStringLiteral("Search"));
    btnSearch_->onMouseDown = [this](int x, int y) { return BtnSearch_MouseDown(x, y); };
    btnSearch_->onPaint = [this](QPainter& g) { BtnSearch_Paint(g); };

    // The small buttons under the lists are tied to the lower edge, like the status label, so the
    // row stays at the bottom when the window grows taller.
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
    // Each call puts its second widget right after its first, so the calls must run from the front
    // of the chain to its end; in another order, earlier links would be broken up.
    setTabOrder(helpList_, indexField_);
    setTabOrder(indexField_, indexList_);
    setTabOrder(indexList_, searchField_);
    setTabOrder(searchField_, searchList_);
}

// ---------------------------------------------------------------- window events

void QuivraViewer::Event_Open()
{
    // This runs inside the constructor, before QuivraEngine::start copies its settings, so the
    // engine's value for UseVirtualVolume replaces this one.
    UseVirtualVolume = false;
    isQVLink_ = false;
    // The shades are computed once from the palette at this moment; no code in changeEvent
    // recomputes them if the desktop colours change while the window is open.
    lightShade_ = QColor::fromRgb(HelpLayoutRules::lightShade(palette().color(QPalette::Light).rgb()));
    darkShade_ = QColor::fromRgb(HelpLayoutRules::darkShade(palette().color(QPalette::Dark).rgb()));
}

void QuivraViewer::recordGeometry()
{
    // Called on both deactivation and close, so the stored values follow the window's last
    // position and size. QuivraEngine::placeRemembered reads them for the next window.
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
    // The result false means the key was not consumed. The close goes through closeEvent, so
    // Ctrl+W records the geometry just as the title bar's close button does.
    if (controlHeld && key.compare(QLatin1String("w"), Qt::CaseInsensitive) == 0)
        close();
    return false;
}

void QuivraViewer::closeEvent(QCloseEvent* event)
{
    // A window can receive more than one close request, and the flag lets Event_Close run just
    // once. It is set first, so that the loss of activation that comes with closing is ignored by
    // changeEvent.
    if (!closed_) {
        closed_ = true;
        Event_Close();
    }
    event->accept();
}

void QuivraViewer::changeEvent(QEvent* event)
{
    // Qt sends ActivationChange both when the window gains activation and when it loses it; the
    // isActiveWindow test picks out the loss.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !closed_)
        Event_Deactivate();
    QWidget::changeEvent(event);
}

void QuivraViewer::keyPressEvent(QKeyEvent* event)
{
    // With Control held, text() gives a control character instead of the letter, so letters are
    // rebuilt from the key code: Key_W is 22 after Key_A, and 'a' + 22 is 'w'. Other keys pass
    // their text.
    const QString key = event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z
        ? QString(QChar(char('a' + (event->key() - Qt::Key_A))))
        : event->text();
    Event_KeyDown(key, event->modifiers() & Qt::ControlModifier);
    // Ctrl+W may have closed the window by now, but its deletion waits for the event loop, so the
    // object still exists for this call.
    QWidget::keyPressEvent(event);
}

void QuivraViewer::resizeEvent(QResizeEvent* event)
{
    // The controls are placed before Event_Resized is called, so that handler works with their new
    // positions.
    anchors_->apply();
    QWidget::resizeEvent(event);
    Event_Resized();
}

// ---------------------------------------------------------------- start-up

void QuivraViewer::CustomizeHelp()
{
    // Second half of the start-up, called once the settings are in place. Any early return leaves
    // StartError set after the user has seen a dialog; the caller must then close the window, as
    // QuivraEngine::start does, because nothing has been loaded.
    StartError = false;
    if (!QuivraGlobals::QVViewerStatus(HelpBrowser::isAvailable())) {
        QuivraGlobals::QVError(NoViewer);
        StartError = true;
        return;
    }
    // An empty setting, a missing path and a path that names a file all end here. The message
    // shows only the last part of the path.
    if (QuivraPaths::canonicalFolder(HelpFolder).isEmpty()) {
        QuivraGlobals::QVError(QStringLiteral("The \"") + QFileInfo(HelpFolder).fileName()
                               + QStringLiteral("\" folder is missing! This folder must remain in the same directory "
                                                "as the application."));
        StartError = true;
        return;
    }
    helpView_->setRootFolder(HelpFolder);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out panels and docks. For an area of 1920 by 1040 at the
        // origin, the centre is (959, 519), so a window of 700 by 400 goes to (609, 319). Without
        // a primary screen the position is left alone.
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
        // Hiding the button explicitly makes a repeated call correct as well, after an earlier one
        // had shown it.
        btnPrint_->setEnabled(false);
        btnPrint_->setVisible(false);
    }
    // The lists are filled last, when the folder is known to exist and the font settings have been
    // applied.
    LoadTOC();
    ListIndex();
}

