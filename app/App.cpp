#include "app/App.h"

#include "core/BusyState.h"
#include "core/EventPump.h"
#include "core/Globals.h"
#include "app/Window1.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "windows/Icon48.h"

#include "BuildConfig.h"

#include <QDir>
#include <QIcon>
#include <QTimer>
#include <QWidget>

namespace {

bool g_quitRequested = false;
bool g_autoQuit = false;

// Quits once no window is open any more. A window that is only hidden, like the main
// window behind the first-start agreement, is still open; Qt's own rule would count
// it as gone, and would also ignore windows that have a parent.
class AutoQuitWatcher final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow())
            QTimer::singleShot(0, this, &AutoQuitWatcher::check);
        return false;
    }

private:
    static void check()
    {
        if (!g_autoQuit || g_quitRequested)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = w->windowType();
            if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
                return;
        }
        if (Window1* main = Window1::existing(); main && !main->isClosed())
            return;
        QCoreApplication::exit(0);
    }
};

} // namespace

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // The program's own rule decides when it quits (setAutoQuit).
    setQuitOnLastWindowClosed(false);
    setDesktopIdentity();
}

void App::setDesktopIdentity()
{
    setWindowIcon(QIcon(icon48()));
    setDesktopFileName(QString::fromLatin1(BuildConfig::DesktopId));
}

void App::setAutoQuit(bool on)
{
    static AutoQuitWatcher* watcher = nullptr;
    QApplication::setQuitOnLastWindowClosed(false);
    if (on && !watcher) {
        watcher = new AutoQuitWatcher;
        watcher->moveToThread(QCoreApplication::instance()->thread());
        QCoreApplication::instance()->installEventFilter(watcher);
    }
    g_autoQuit = on;
}

void App::Event_Open()
{
    Globals::appHelpFolder = QDir(applicationDirPath()).absoluteFilePath(QStringLiteral("Help"));
    if (!QuivraGlobals::Quivra)
        QuivraGlobals::Quivra = new QuivraEngine;
}

void App::DoEvents(qint64 ms) { ::DoEvents(ms); }

void App::SleepCurrentThread(qint64 ms) { ::SleepCurrentThread(ms); }

void App::OrderlyQuit(int code)
{
    // A quit during a firmware load or download takes effect once that work has ended.
    if (BusyState::get().isBusy()) {
        BusyState::get().whenIdle([code] { OrderlyQuit(code); });
        return;
    }
    g_quitRequested = true;
    Window1* main = Window1::existing();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != main && w->isVisible())
            w->close();
    }
    if (main) {
        if (main->isVisible())
            main->close();
        // Quitting skips the close handler of a hidden window; run it here.
        main->runCloseHandlerOnce();
    }
    QCoreApplication::exit(code);
}

bool App::quitRequested() { return g_quitRequested; }

void App::clearQuitRequest() { g_quitRequested = false; }
