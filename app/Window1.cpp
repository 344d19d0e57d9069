/*
 * Builds the main window in code, runs its start-up and shut-down, and serves its activity log and
 * menus. The constructor lays out the controls and hooks the window in as status sink, shell and
 * busy listener. Event_Open, queued by instance(), then loads the preferences, asks for the
 * license agreement if needed and fills the window. Status messages arrive through statusText and
 * go by way of Globals::m_StatusMsg into the log. Closing runs Event_Close once, which saves the
 * settings, and waits while work is going on. Resizing recomputes each placed control from its
 * designed rectangle.
 */
#include "app/Window1.h"
#include "app/Window1Hosts.h"

#include "app/App.h"
#include "app/FTP.h"
#include "core/BusyState.h"
#include "core/Desktop.h"
#include "core/EasyPrefs.h"
#include "app/MenuBar1.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "windows/AboutWindow.h"
#include "windows/FramePaint.h"
#include "windows/LicenseAgreement.h"
#include "windows/LogKeys.h"
#include "windows/MyMsgBoxWin.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

// The one window, set by the constructor and cleared by the destructor. The pointer does not
// delete anything.
Window1* g_window = nullptr;

// Edges a control keeps its distance to when the window is resized.
enum Lock { LockLeft = 1, LockTop = 2, LockRight = 4, LockBottom = 8 };

// Dynamic property names under which CreateControls leaves a control's lock bits and designed
// rectangle for layoutControls. A child without them is not moved on a resize.
const char* const kLocksProperty = "zarnoLocks";
const char* const kDesignedProperty = "zarnoDesigned";

const QColor kAccent(0x1f, 0x4e, 0x9a);

} // namespace

Window1* Window1::instance()
{
    // The first call creates the window and queues Event_Open; later calls return the same window
    // and queue nothing.
    if (!g_window) {
        g_window = new Window1;
        // The open handler runs once the event loop is running, so that a quit it asks for
        // takes effect.
        QTimer::singleShot(0, g_window, [] { g_window->Event_Open(); });
    }
    return g_window;
}

// Gives the window without creating it, so the result is nullptr before the first instance() and
// after destruction.
Window1* Window1::existing() { return g_window; }

Window1::~Window1()
{
    // Another sink may have been set since; only this window's own registration is taken back.
    if (Globals::statusSink() == this)
        Globals::setStatusSink(nullptr);
    // The callback holds this window's address, so it must go before the window does.
    BusyState::get().onChange = nullptr;
    // Done while shell_ still exists: the member is destroyed after this body ends.
    AppShell::uninstall(shell_.get());
    if (g_window == this)
        g_window = nullptr;
}

Window1::Window1()
    : loadHost_(std::make_unique<LoadHostAdapter>(*this))
    , downloadHost_(std::make_unique<DownloadHostAdapter>(*this))
    , shell_(std::make_unique<ShellAdapter>(*this))
{
    // Set before the controls are built, so a call to instance() or existing() from within the
    // construction finds this window instead of starting a second one.
    g_window = this;
    AppShell::install(shell_.get());
    // The order matters. Layout makes the menu bar and the central widget, CreateControls puts its
    // children into that widget, and AddMenuHandlers looks up items on that bar. The status sink
    // comes after them because statusText writes to the log widget at once.
    Layout();
    CreateControls();
    AddMenuHandlers();
    Globals::setStatusSink(this);
    BusyState::get().onChange = [this](bool busy) { applyBusyLock(busy); };
}

void Window1::Layout()
{
    setMenuBar(new MenuBar1(this));
    setWindowTitle(tr("Brontel Zarno Utility"));
    auto* content = new QWidget(this);
    setCentralWidget(content);
    content->resize(DesignedWidth, DesignedHeight);
    setMinimumSize(600, 590);
    setMaximumSize(32000, 32000);
    const int menuHeight = menuBar()->sizeHint().height();
    // The menu bar takes its share of the window's height, so it is added here for the content
    // area to get its designed height. The 590 matches the minimum size set above.
    resize(DesignedWidth, std::max(DesignedHeight + menuHeight, 590));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centers the window within the area left free by panels and docks. The area's own left
        // and top are added because it need not begin at 0,0.
        const QRect avail = screen->availableGeometry();
        move(avail.left() + (avail.width() - width()) / 2, avail.top() + (avail.height() - height()) / 2);
    }
}

void Window1::CreateControls()
{
    // Makes the controls at fixed coordinates in the central widget, with no Qt layout. Children
    // made later lie above earlier ones, so the order of creation is also the stacking order.
    QWidget* content = centralWidget();
    // The layout is designed in pixels at 72 dots per inch: a point is a pixel.
    QFont base = QApplication::font();
    QFont font12 = base;
    font12.setPixelSize(12);
    QFont font11 = base;
    font11.setPixelSize(11);

    // Places a control and records its locks and designed rectangle. layoutControls works from
    // this record and not from the last geometry, so rounding or repeated resizing cannot build up
    // an error.
    auto place = [](QWidget* w, const char* name, int x, int y, int wd, int ht, int locks) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(x, y, wd, ht);
        w->setProperty(kLocksProperty, locks);
        w->setProperty(kDesignedProperty, QRect(x, y, wd, ht));
    };
    auto label = [&](const char* name, const QString& text, int x, int y, int wd, int ht, bool heading) {
        auto* l = new QLabel(text, content);
        // No locks: a label keeps its designed place and width at each window size.
        place(l, name, x, y, wd, ht, 0);
        l->setFont(font12);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, heading ? kAccent : QColor(Qt::black));
        l->setPalette(pal);
        return l;
    };
    auto group = [&](const char* name, int x, int y, int wd, int ht, int locks) {
        auto* g = new QGroupBox(content);
        place(g, name, x, y, wd, ht, locks);
        g->setFont(font12);
        return g;
    };
    auto button = [&](const char* name, const QString& text, int x, int y, int wd) {
        auto* b = new QPushButton(text, content);
        place(b, name, x, y, wd, 20, LockLeft | LockTop);
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };

    // Every control sits in the content area at its designed place; the tab panel is
    // created first so that the controls of its page lie above it.
    tabPanel1_ = new QTabWidget(content);
    place(tabPanel1_, "TabPanel1", 8, 0, 583, 540, LockLeft | LockTop | LockRight | LockBottom);
    tabPanel1_->setFont(font12);
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("Firmware"));
    tabPanel1_->addTab(page_, tr("Firmware"));
    // Connected after addTab on purpose. Adding the first page already emits currentChanged, and
    // TabPanel1_Change uses statusField_, which has not been created at this point.
    connect(tabPanel1_, &QTabWidget::currentChanged, this, [this] { TabPanel1_Change(); });

    staticText1_ = label("StaticText1", tr("Folder Location"), 37, 33, 149, 20, true);
    groupBox2_ = group("GroupBox2", 27, 49, 546, 78, LockLeft | LockRight);
    defaultButton_ = button("DefaultButton", tr("Default"), 380, 60, 80);
    connect(defaultButton_, &QPushButton::clicked, this, [this] { DefaultButton_Action(); });
    browseButton_ = button("BrowseButton", tr("Browse"), 482, 60, 80);
    connect(browseButton_, &QPushButton::clicked, this, [this] { BrowseButton_Action(); });
    folderPath_ = new QLineEdit(content);
    place(folderPath_, "FolderPath", 35, 92, 525, 22, LockLeft | LockRight);
    folderPath_->setToolTip(tr("Local folder for firmware files"));
    {
        // Background and text color are set as a pair. With one of them left to the desktop theme,
        // a dark theme could give light text on white.
        QPalette pal = folderPath_->palette();
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
        folderPath_->setPalette(pal);
    }
    folderPath_->installEventFilter(this);
    staticText21_ = label("StaticText21", tr("Local folder for firmware files:"), 37, 69, 213, 20, false);
    staticText22_ = label("StaticText22", tr("Check for New Files"), 37, 136, 149, 20, true);
    checkNewFilesGroup_ = group("CheckNewFilesGroup", 27, 152, 546, 51, LockLeft | LockRight);
    checkRevisionsNowButton_ = button("CheckRevisionsNowButton", tr("Check Revisions Now"), 35, 168, 192);
    checkRevisionsNowButton_->setToolTip(tr("Check versions now"));
    connect(checkRevisionsNowButton_, &QPushButton::clicked, this, [this] { CheckRevisionsNowButton_Action(); });
    copyNewFilesButton_ = button("CopyNewFilesButton", tr("Copy New Files from Brontel"), 352, 168, 210);
    connect(copyNewFilesButton_, &QPushButton::clicked, this, [this] { CopyNewFilesButton_Action(); });
    firmwareversionstext_ = label("Firmwareversionstext", tr("Firmware Revisions"), 37, 212, 179, 20, true);
    downloadGroup_ = group("DownloadGroup", 27, 228, 546, 61, LockLeft | LockRight);
    mcuInstalledText_ = label("MCUinstalledText", QStringLiteral("??.??"), 82, 260, 66, 20, false);
    mcuInstalledText_->setAlignment(Qt::AlignCenter);
    staticText6_ = label("StaticText6", tr("Available"), 188, 238, 70, 20, false);
    mcuAvailableText_ = label("MCUavailableText", tr("missing"), 193, 260, 55, 20, false);
    sendZarnoButton_ = button("SendZarnoButton", tr("Send Firmware to Zarno"), 352, 248, 210);
    setControlEnabled(sendZarnoButton_, false);
    connect(sendZarnoButton_, &QPushButton::clicked, this, [this] { SendZarnoButton_Action(); });
    // Wide enough for the caption in common interface fonts at 12 pixels.
    staticText5_ = label("StaticText5", tr("Installed in Zarno"), 65, 238, 115, 20, false);
    staticText23_ = label("StaticText23", tr("Activity Log"), 37, 296, 82, 20, true);
    groupBox1_ = group("GroupBox1", 27, 314, 546, 217, LockLeft | LockTop | LockRight | LockBottom);

    statusField_ = new QPlainTextEdit(content);
    place(statusField_, "StatusField", 34, 323, 532, 200, LockLeft | LockTop | LockRight | LockBottom);
    statusField_->setFont(font12);
    statusField_->setReadOnly(true);
    statusField_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    statusField_->setLineWrapMode(QPlainTextEdit::NoWrap);
    statusField_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    statusField_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    statusField_->setTabChangesFocus(false);
    // The right button opens the menu built in StatusField_MouseDown, so Qt's standard one is kept
    // away.
    statusField_->setContextMenuPolicy(Qt::PreventContextMenu);
    statusField_->setUndoRedoEnabled(false);
    // Opaque scroll bars: a new line then repaints the log alone, not the group box and the
    // window behind its bars as well (the look is the same).
    for (QScrollBar* bar : {statusField_->verticalScrollBar(), statusField_->horizontalScrollBar()})
        bar->setAutoFillBackground(true);
    {
        QPalette pal = statusField_->palette();
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
        // Keep the selection visible when the log loses the focus.
        pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     pal.color(QPalette::Active, QPalette::HighlightedText));
        statusField_->setPalette(pal);
    }
    // A screen reader names each text field by the caption beside it.
    staticText21_->setBuddy(folderPath_);
    folderPath_->setAccessibleName(staticText21_->text());
    staticText23_->setBuddy(statusField_);
    statusField_->setAccessibleName(staticText23_->text());
    statusField_->installEventFilter(this);
    // Key presses go to the edit itself but mouse presses go to its viewport, so eventFilter has
    // to watch both objects.
    statusField_->viewport()->installEventFilter(this);
    connect(statusField_, &QPlainTextEdit::textChanged, this, [this] { StatusField_TextChange(); });
    logPaint_ = new FramePaint(statusField_);

    displayStatus_ = new QLabel(tr("Ready"), content);
    place(displayStatus_, "DisplayStatus", 8, 549, 549, 18, LockBottom);
    displayStatus_->setFont(font11);
    displayStatus_->setVisible(false);

    // Makes a stopped timer that runs its action once, 250 ms after start(). Each further run
    // needs a new start().
    auto timer = [this](const char* name, void (Window1::*action)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(250);
        t->setSingleShot(true);
        connect(t, &QTimer::timeout, this, action);
        return t;
    };
    ftpTimer_ = timer("FTPTimer", &Window1::FTPTimer_Action);
    newRevisionsTimer_ = timer("NewRevisionsTimer", &Window1::NewRevisionsTimer_Action);
    zarnoRevisionsTimer_ = timer("ZarnoRevisionsTimer", &Window1::ZarnoRevisionsTimer_Action);
    sendAllTimer_ = timer("SendAllTimer", &Window1::SendAllTimer_Action);
    killTimer_ = timer("killTimer", &Window1::killTimer_Action);

    // Each call links one pair, so the pairs must follow one another as a chain; a new control in
    // the middle needs both its neighbors' calls changed.
    setTabOrder(defaultButton_, browseButton_);
    setTabOrder(browseButton_, folderPath_);
    setTabOrder(folderPath_, checkRevisionsNowButton_);
    setTabOrder(checkRevisionsNowButton_, copyNewFilesButton_);
    setTabOrder(copyNewFilesButton_, sendZarnoButton_);
    setTabOrder(sendZarnoButton_, statusField_);
}

void Window1::AddMenuHandlers()
{
    // The cast holds because Layout installs a MenuBar1 as this window's menu bar.
    auto* bar = static_cast<MenuBar1*>(menuBar());
    // Connects a menu item to a handler by object name. A name the bar does not know is passed
    // over silently, and the handler's bool result is not used.
    auto bind = [this, bar](const char* name, bool (Window1::*handler)()) {
        if (QAction* a = bar->item(QLatin1String(name)))
            connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    bind("HelpAboutZarnoUtil", &Window1::HelpAboutZarnoUtil_Action);
    bind("HelpReleaseNotes", &Window1::HelpReleaseNotes_Action);
    bind("HelpZarnoUtilHelp", &Window1::HelpZarnoUtilHelp_Action);
    // A click on an unmarked item arrives here marked; it is set back to unmarked, and
    // ViewTrace_Action then marks it and turns tracing on. setChecked does not emit triggered, so
    // this handler is not entered again.
    if (QAction* trace = bar->item(QStringLiteral("ViewTrace"))) {
        connect(trace, &QAction::triggered, this, [this, trace] {
            // The action has already flipped its own mark; the command decides from the
            // mark as it was.
            trace->setChecked(!trace->isChecked());
            ViewTrace_Action();
        });
    }
    bind("BrowserHelp", &Window1::BrowserHelp_Action);
    bind("WindowMinimize", &Window1::WindowMinimize_Action);
    bind("WindowZoom", &Window1::WindowZoom_Action);
    bind("WindowSettodefaultposition", &Window1::WindowSettodefaultposition_Action);
}

void Window1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutControls();
}

void Window1::layoutControls()
{
    QWidget* content = centralWidget();
    if (!content)
        return;
    // How far the content area has grown beyond the design, negative when it is smaller. Both
    // values apply to designed sizes, so going back to the designed size restores the designed
    // places.
    const int dw = content->width() - DesignedWidth;
    const int dh = content->height() - DesignedHeight;
    // Direct children only: the inner parts of the tab panel and the log are arranged by those
    // widgets.
    for (QWidget* w : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant designed = w->property(kDesignedProperty);
        if (!designed.isValid())
            continue;
        const int locks = w->property(kLocksProperty).toInt();
        QRect r = w->geometry();
        const QRect d = designed.toRect();
        // setX moves the left edge and leaves the right one, which changes the width; setWidth
        // must therefore follow. The left edge stays at its designed place whatever the locks are.
        r.setX(d.x());
        // With the content 100 pixels wider than designed, the folder field locked on both sides
        // goes from 525 to 625, while a button locked on the left keeps its width.
        r.setWidth((locks & LockLeft) && (locks & LockRight) ? d.width() + dw : d.width());
        int y = d.y();
        int h = r.height(); // push buttons change height at start-up
        if ((locks & LockTop) && (locks & LockBottom))
            h = d.height() + dh;
        else if (!(locks & LockTop) && (locks & LockBottom))
            y = d.y() + dh;
        // moveTop keeps the height and setHeight keeps the top, so the two do not disturb each
        // other. A control locked only at the bottom, such as DisplayStatus, moves down by dh with
        // its height unchanged.
        r.moveTop(y);
        r.setHeight(h);
        if (w->geometry() != r)
            w->setGeometry(r);
    }
}

QPoint Window1::defaultPosition(int availableWidth, int screenTop, int width, int height)
{
    // For an available width of 1920, a screen top of 0 and a window of 600 by 570, this gives
    // left 660 and top 190. The top depends on the window's height, not on the screen's. Fractions
    // are cut off toward zero.
    const double left = std::trunc((double(availableWidth) - double(width)) / 2.0);
    const double top = std::trunc(double(screenTop) + double(height) / 3.0);
    return QPoint(int(left), int(top));
}

void Window1::setLeftTop(int left, int top)
{
    // Works on geometry(), which leaves out the window frame, as the saving in Event_Close does.
    // Mixing it with pos() or move(), which count the frame, would shift the window by the frame's
    // size.
    QRect g = geometry();
    g.moveTo(left, top);
    setGeometry(g);
}

// ---------------------------------------------------------------- start-up and shut-down

void Window1::Event_Open()
{
    // Start-up in a fixed order: check the help folder, load the preferences, restore the
    // geometry, get the agreement, settle the firmware folder, then fill the window. There are
    // early returns for a missing help folder and for an agreement not given.
    App::setAutoQuit(true);
    // While this is set, Event_Close saves nothing, so a close in the middle of start-up cannot
    // replace stored preferences with values not yet loaded.
    mStartup = true;
    setWindowTitle(QStringLiteral("Brontel Zarno Utility Revision ") + App::ShortVersion());

    // The license text stands for the whole help folder: if it is not there, start-up ends with
    // the message from killTimer_Action.
    const QFileInfo license(QDir(Globals::appHelpFolder).filePath(QStringLiteral("License.rtf")));
    if (Globals::appHelpFolder.isEmpty() || !license.exists()) {
        helpFileMissing_ = true;
        // The window stays out of sight; it is never shown on this path.
        setLeftTop(geometry().left(), 10000);
        killTimer_->start();
        return;
    }

    EasyPrefs::InitPrefFile(QStringLiteral(".ZarnoUtilPrefs"));
    Globals::m_FolderPath = EasyPrefs::GetPrefString(QStringLiteral("FolderPath"), QString());
    Globals::m_TabPanel = EasyPrefs::GetPrefNumber(QStringLiteral("Tab"), 0);
    // The one stored value sets both flags, just as ViewTrace_Action does, so the menu mark,
    // m_TraceMode and m_Verbose agree from the start.
    const bool trace = EasyPrefs::GetPrefBoolean(QStringLiteral("TraceMode"), false);
    Globals::m_TraceMode = trace;
    Globals::m_Verbose = trace;
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    if (QAction* t = ViewTrace())
        t->setChecked(Globals::m_TraceMode);

    // Geometry in the order left, width, top, height; each applied at once.
    auto clampInt = [](qint64 v) { return int(std::clamp<qint64>(v, -1000000, 1000000)); };
    // The stored numbers have 64 bits and may have been edited by hand. Clamping before the
    // conversion to int turns 3000000000 into 1000000 instead of letting it wrap.
    QRect g = geometry();
    g.moveLeft(clampInt(EasyPrefs::GetPrefNumber(QStringLiteral("winLEFT"), g.left())));
    setGeometry(g);
    // Read again after each step, because Qt holds the size within the minimum and maximum set in
    // Layout, and the next step must build on what was really applied.
    g = geometry();
    g.setWidth(clampInt(EasyPrefs::GetPrefNumber(QStringLiteral("winWIDTH"), g.width())));
    setGeometry(g);
    g = geometry();
    g.moveTop(clampInt(EasyPrefs::GetPrefNumber(QStringLiteral("winTOP"), g.top())));
    setGeometry(g);
    g = geometry();
    g.setHeight(clampInt(EasyPrefs::GetPrefNumber(QStringLiteral("winHEIGHT"), g.height())));
    setGeometry(g);
    // A stored place that lies off every screen comes back onto the first one.
    {
        const QRect frame = geometry();
        // Any overlap with one screen's available area counts as visible, so a window hanging
        // partly over an edge stays where it was stored.
        bool visible = false;
        for (QScreen* s : QGuiApplication::screens())
            visible = visible || s->availableGeometry().intersects(frame);
        if (!visible) {
            if (QScreen* s = QGuiApplication::primaryScreen()) {
                const QRect a = s->availableGeometry();
                QRect r = frame;
                // The lower bound of 0 keeps the top left corner on the screen when the window is
                // larger: 1400 wide on 1280 would give -60 and be half a margin outside.
                r.moveTo(a.left() + std::max(0, (a.width() - r.width()) / 2),
                         a.top() + std::max(0, (a.height() - r.height()) / 2));
                setGeometry(r);
            }
        }
    }
    // Taken after the correction above. It is applied again once the window is shown and at the
    // end of start-up, so that a shift in between does not last.
    const int savedTop = geometry().top();

    // A missing entry reads as 0 and counts as not yet agreed.
    if (EasyPrefs::GetPrefNumber(QStringLiteral("First"), 0) == 0) {
        hide();
        LicenseAgreement::instance()->showModal();
        if (App::quitRequested())
            return; // the agreement window could not load its text and quit
        if (m_Agree) {
            show();
            setLeftTop(geometry().left(), savedTop);
        } else {
            // Lets Event_Close save on this path too. Since m_Agree is false, First is not set
            // there, and the agreement comes up again at the next start.
            mStartup = false;
            setLeftTop(geometry().left(), savedTop);
            App::OrderlyQuit(0);
            return;
        }
    } else {
        show();
    }

    const QString home = QDir::homePath();
    if (!home.isEmpty() && QFileInfo(home).isDir()) {
        // mkdir creates a single level, so the two folders are made one after the other. Its
        // result is not looked at: it is also false when the folder exists already.
        QDir homeDir(home);
        homeDir.mkdir(QStringLiteral("Brontel"));
        QDir brontel(homeDir.filePath(QStringLiteral("Brontel")));
        brontel.mkdir(QStringLiteral("Zarno_Firmware"));
        // Only an empty setting gets the default, so a folder chosen earlier stays. The "/" at the
        // end is needed because bare file names are appended to this path.
        if (Globals::m_FolderPath.isEmpty()) {
            Globals::m_FolderPath = QDir(brontel.filePath(QStringLiteral("Zarno_Firmware"))).absolutePath() + u'/';
            // Said now: the preferences are written while the window closes, too late to tell anyone.
            if (!EasyPrefs::IsStorable(Globals::m_FolderPath))
                Globals::SetStatusText(QStringLiteral("The firmware folder path holds a line end and will not be "
                                                      "saved in the preferences."),
                                       false);
        }
    }

    // ":" is a legal character in Linux names: the path is shown as stored.
    folderPath_->setText(Globals::m_FolderPath);

    Globals::SetStatusText(QStringLiteral("Brontel Zarno Utility for Linux Revision ") + App::ShortVersion(), false);

    // findChildren also reaches into windows owned by this one; the window() test leaves their
    // buttons alone. layoutControls keeps a button's current height, so the 25 survives later
    // resizing.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->window() == this)
            b->resize(b->width(), 25);
    }

    createDeviceFrames();
    Checklocalfiles();
    CheckZarnoRevisions();
    tabPanel1_->setCurrentIndex(0);
    // From here on, closing the window saves the settings.
    mStartup = false;
    setLeftTop(geometry().left(), savedTop);
}

void Window1::killTimer_Action()
{
    // Last step of a start without the help folder. mStartup is still true, so the quit does not
    // write preferences that were not loaded.
    Desktop::get().messageBox(QStringLiteral("ERROR: The HELP folder must be in the\nsame location as the Zarno Utility app."));
    App::OrderlyQuit(0);
}

void Window1::closeEvent(QCloseEvent* event)
{
    // Closing during a load or download takes effect once that work has ended.
    if (BusyState::get().isBusy()) {
        event->ignore();
        // close() comes back through this method, so if new work has begun by then, the closing is
        // put off again. Several waiting calls do no harm, as runCloseHandlerOnce lets the handler
        // run a single time.
        BusyState::get().whenIdle([this] { close(); });
        return;
    }
    runCloseHandlerOnce();
    event->accept();
}

void Window1::runCloseHandlerOnce()
{
    if (closeHandlerRan_)
        return;
    // Set before the call, so that a close arriving while Event_Close is at work does not start it
    // a second time.
    closeHandlerRan_ = true;
    Event_Close();
}

void Window1::Event_Close()
{
    if (mStartup)
        return;
    // The same rectangle without frame that Event_Open restores.
    const QRect g = geometry();
    EasyPrefs::SetPrefNumber(QStringLiteral("winLEFT"), g.left());
    EasyPrefs::SetPrefNumber(QStringLiteral("winWIDTH"), g.width());
    EasyPrefs::SetPrefNumber(QStringLiteral("winTOP"), g.top());
    EasyPrefs::SetPrefNumber(QStringLiteral("winHEIGHT"), g.height());
    EasyPrefs::SetPrefBoolean(QStringLiteral("Verbose"), Globals::m_Verbose);
    // First is left untouched when there was no agreement in this run.
    if (m_Agree)
        EasyPrefs::SetPrefNumber(QStringLiteral("First"), 1);
    EasyPrefs::SetPrefNumber(QStringLiteral("Tab"), Globals::m_TabPanel);
    EasyPrefs::SetPrefString(QStringLiteral("FolderPath"), Globals::m_FolderPath);
    EasyPrefs::SetPrefBoolean(QStringLiteral("TraceMode"), Globals::m_TraceMode);
    // Comes after the last SetPref call, since a value set later would miss this write.
    EasyPrefs::WritePrefsFile();
    closeDevice();
}

// ---------------------------------------------------------------- activity log

void Window1::statusText(const QString& message, bool verboseOnly)
{
    // The line goes into the log at once; painting it may wait for the end of the frame.
    logPaint_->changing();
    // The stamp is renewed even for a verbose-only line that is not shown. The method ends by
    // pumping events, so other handlers may run before the caller gets control back.
    UpdateTimeStamp();
    if (!verboseOnly || Globals::m_Verbose) {
        // SetStatus takes its text from this global and not from a parameter, so it must be set
        // first.
        Globals::m_StatusMsg = message;
        SetStatus();
    }
    statusField_->verticalScrollBar()->setValue(statusField_->verticalScrollBar()->maximum());
    // The pump paints what changed and is not held for the frame; repainting the whole
    // window as well would cost milliseconds a line and show nothing new.
    App::DoEvents(-1);
}

void Window1::UpdateTimeStamp() { Globals::UpdateTimeStamp(); }

void Window1::SetStatus()
{
    UpdateTimeStamp();
    // Appended through a cursor at the end: the cost does not grow with the log, and the
    // text is never taken as markup.
    QTextCursor end(statusField_->document());
    // This cursor belongs to the document, not to the widget, so the insert works although the log
    // is read-only. The line end is written last, so that the next message begins on a line of its
    // own.
    end.movePosition(QTextCursor::End);
    end.insertText(Globals::mTIMESTAMP + Globals::m_StatusMsg + u'\n');
    statusField_->verticalScrollBar()->setValue(statusField_->verticalScrollBar()->maximum());
    statusField_->viewport()->update();
}

void Window1::StatusField_TextChange()
{
    // Runs after each change of the log and moves the widget's cursor to the end, which also drops
    // a selection. Moving the cursor does not change the text, so textChanged is not raised again.
    QTextCursor c = statusField_->textCursor();
    c.movePosition(QTextCursor::End);
    statusField_->setTextCursor(c);
}

namespace {

// Edits of the read-only log go through a cursor: the widget's own cut and paste
// refuse to work on read-only text.
void copySelection(QPlainTextEdit* log)
{
    // toPlainText gives ordinary line ends, where the cursor's selectedText() would have Unicode
    // paragraph separators. With no selection the clipboard keeps its content.
    const QString text = log->textCursor().selection().toPlainText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void replaceSelection(QPlainTextEdit* log, const QString& text)
{
    // insertText replaces the selection, so an empty text deletes it. With neither a selection nor
    // a text, nothing changes.
    QTextCursor c = log->textCursor();
    c.insertText(text);
    // The insert raised textChanged, whose handler moved the widget's cursor to the end; this puts
    // it back behind the inserted text.
    log->setTextCursor(c);
}

} // namespace

bool Window1::StatusField_MouseDown(const QPoint& globalPos)
{
    statusField_->setFocus(Qt::MouseFocusReason);
    // These states are read before the menu opens and can be out of date by the time an item is
    // chosen. copySelection and replaceSelection therefore look at the cursor again.
    const bool hasSelection = statusField_->textCursor().hasSelection();
    const bool clipboardHasText = !QGuiApplication::clipboard()->text().isEmpty();
    const bool hasText = !statusField_->document()->isEmpty();

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("StatusFieldMenu"));
    QAction* cut = menu.addAction(tr("Cut"));
    QAction* copy = menu.addAction(tr("Copy"));
    QAction* paste = menu.addAction(tr("Paste"));
    QAction* del = menu.addAction(tr("Delete"));
    menu.addSeparator();
    QAction* selectAll = menu.addAction(tr("Select All"));
    cut->setEnabled(hasSelection);
    copy->setEnabled(hasSelection);
    del->setEnabled(hasSelection);
    paste->setEnabled(clipboardHasText);
    selectAll->setEnabled(hasText);

    connect(cut, &QAction::triggered, this, [this] {
        // Copying must come first, because the replacement removes the selection.
        copySelection(statusField_);
        replaceSelection(statusField_, QString());
    });
    connect(copy, &QAction::triggered, this, [this] { copySelection(statusField_); });
    connect(paste, &QAction::triggered, this,
            [this] { replaceSelection(statusField_, QGuiApplication::clipboard()->text()); });
    connect(del, &QAction::triggered, this, [this] { replaceSelection(statusField_, QString()); });
    connect(selectAll, &QAction::triggered, statusField_, &QPlainTextEdit::selectAll);
    // Waits until the menu is closed. The menu and its actions live on the stack and go away with
    // the return, so nothing may keep a pointer to them.
    menu.exec(globalPos);
    return true;
}

namespace {

// Control+A, C, X (and V where pasting is allowed) on the log.
void logKeyCommand(QPlainTextEdit* log, int key, bool allowPaste)
{
    switch (key) {
    case Qt::Key_A:
        log->selectAll();
        break;
    case Qt::Key_C:
        copySelection(log);
        break;
    case Qt::Key_X:
        copySelection(log);
        replaceSelection(log, QString());
        break;
    case Qt::Key_V:
        // Pasting is refused when the key came through the window and not the log itself, so
        // Control+V pressed elsewhere cannot write into the log.
        if (allowPaste)
            replaceSelection(log, QGuiApplication::clipboard()->text());
        break;
    default:
        break;
    }
}

} // namespace

bool Window1::StatusField_KeyDown(QKeyEvent* event)
{
    // Without Control the key goes on to the widget, which keeps its normal scrolling and
    // selecting.
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    logKeyCommand(statusField_, event->key(), true);
    return true; // every other Control key is swallowed
}

bool Window1::Event_KeyDown(QKeyEvent* event)
{
    // Sees keys that the focused control did not use. The modifiers are asked from the keyboard at
    // this moment, not taken from the event.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
        logKeyCommand(statusField_, event->key(), false);
    // The result is false for each key, and keyPressEvent passes the event on to the base class in
    // any case.
    return false;
}

void Window1::keyPressEvent(QKeyEvent* event)
{
    Event_KeyDown(event);
    QMainWindow::keyPressEvent(event);
}

bool Window1::eventFilter(QObject* watched, QEvent* event)
{
    // A result of true ends the event here, so the watched widget does not see it; false lets it
    // go on as usual. The casts below rest on the event type tested beside them.
    if (watched == statusField_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab keys first: the log's Control keys are all swallowed, Ctrl+Tab among them.
        if (LogKeys::HandleTabKey(statusField_, key))
            return true;
        if (StatusField_KeyDown(key))
            return true;
    } else if (watched == statusField_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The other buttons fall through, so selecting text with the left button works as usual.
        if (me->button() == Qt::RightButton)
            return StatusField_MouseDown(me->globalPosition().toPoint());
    } else if (watched == folderPath_ && event->type() == QEvent::KeyPress) {
        if (FolderPath_KeyDown(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window1::TabPanel1_Change()
{
    Globals::m_TabPanel = tabPanel1_->currentIndex();
    // Moves the keyboard focus to the log, so Control keys there go through StatusField_KeyDown.
    statusField_->setFocus(Qt::OtherFocusReason);
}

void Window1::MyMsgBox(const QString& message)
{
    // One shared box that does not block: a second message replaces the text of a first one still
    // on show.
    MyMsgBoxWin* box = MyMsgBoxWin::instance();
    box->MyMsgBoxText()->setText(message);
    box->showModeless();
}

// ---------------------------------------------------------------- menu commands

QAction* Window1::ViewTrace() const
{
    // Looked up by name at each call; the result is nullptr if the bar has no such item.
    return static_cast<MenuBar1*>(menuBar())->item(QStringLiteral("ViewTrace"));
}

bool Window1::ViewTrace_Action()
{
    QAction* trace = ViewTrace();
    // Toggles from the mark as it stands now, so a caller must not flip the mark beforehand.
    // m_Verbose takes effect with the next message in statusText.
    const bool on = !trace->isChecked();
    trace->setChecked(on);
    Globals::m_TraceMode = on;
    Globals::m_Verbose = on;
    return false;
}

bool Window1::HelpZarnoUtilHelp_Action()
{
    QuivraEngine* engine = QuivraGlobals::Quivra;
    engine->Run(QFileInfo(QDir(engine->HelpFolder).filePath(QStringLiteral("ZarnoUtility.htm"))));
    return false;
}

// Does nothing when there is no engine or when it names no home page. The path is made absolute
// because a file URL built from a relative one would not lead to the file.
bool Window1::BrowserHelp_Action()
{
    // The engine's home page, as a file URL for the desktop's browser.
    if (const QuivraEngine* engine = QuivraGlobals::Quivra; engine && !engine->homePageFile().isEmpty())
        Desktop::get().openUrl(QUrl::fromLocalFile(QFileInfo(engine->homePageFile()).absoluteFilePath()));
    return false;
}

bool Window1::WindowMinimize_Action()
{
    showMinimized();
    return false;
}

bool Window1::WindowZoom_Action()
{
    showMaximized();
    return false;
}

bool Window1::WindowSettodefaultposition_Action()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to measure against, and the window stays where it is.
    if (!screen)
        return false;
    // The window's own size is its content's: the menu bar is not part of it.
    const QSize content = centralWidget()->size();
    const QPoint p = defaultPosition(screen->availableGeometry().width(), screen->geometry().top(), content.width(),
                                     content.height());
    setLeftTop(p.x(), p.y());
    return false;
}

bool Window1::HelpAboutZarnoUtil_Action()
{
    // Shows the one about box, or brings it to the front; menu items need no refresh here.
    AboutWindow::instance()->showModeless();
    return false;
}

bool Window1::HelpReleaseNotes_Action() { return ShowReleaseNotes(); }

// ---------------------------------------------------------------- FTP download path

void Window1::FTPTimer_Action() { DoMacDownload(); }

// Returns after the whole download has ended. The event loop is pumped meanwhile, so this window's
// other handlers, closeEvent among them, can run during the call.
void Window1::DoMacDownload() { ftp().DoMacDownload(); }
