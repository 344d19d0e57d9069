#include "app/App.h"

#include "app/BusyState.h"
#include "app/EventPump.h"
#include "app/Globals.h"
#include "app/Window1.h"
#include "help/QuivraEngine.h"

#include <QDir>
#include <QWidget>

namespace {
bool g_quitRequested = false;
}

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Off until the main window's open handler switches it on.
    setQuitOnLastWindowClosed(false);
}

void App::setAutoQuit(bool on) { QApplication::setQuitOnLastWindowClosed(on); }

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
