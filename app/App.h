#pragma once

#include "core/Globals.h"

#include <QApplication>

// The one application object.
class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);

    static QString ShortVersion() { return Globals::ShortVersion(); }

    // Every window carries the program's icon, and the application names its desktop entry,
    // so that the desktop matches the windows to the entry. Done by the constructor.
    static void setDesktopIdentity();

    // Quit once the last open window has closed (a hidden window still counts as open).
    static void setAutoQuit(bool on);

    // The application's open handler: the help folder and the help engine.
    void Event_Open();

    static void DoEvents(qint64 ms = -1);
    static void SleepCurrentThread(qint64 ms);

    // The orderly quit: every window closes (the main window's close handler runs even
    // when the window is hidden), then the event loop ends with the given code.
    static void OrderlyQuit(int code = 0);
    static bool quitRequested();
    // Forgets an earlier quit request (a test runs several start-ups in one process).
    static void clearQuitRequest();
};

