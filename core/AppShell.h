#pragma once

class QWidget;

// What the other windows need of the main window and the application: the main window
// as parent, the answers of the agreement and the yes/no question, the release notes and
// the orderly quit. The main window installs itself; with none installed, get() is null.
class AppShell {
public:
    virtual ~AppShell() = default;

    virtual QWidget* mainWindow() = 0;
    virtual void setAgreed(bool agreed) = 0;
    virtual void setYesResponse(bool yes) = 0;
    virtual void showReleaseNotes() = 0;
    virtual void orderlyQuit(int code) = 0;

    static AppShell* get();
    // The installed main window, or null: the parent of the other ordinary windows.
    static QWidget* parentWindow();
    // The orderly quit; with no shell installed, the event loop just ends.
    static void quit(int code);
    static void install(AppShell* shell);
    // Uninstalls shell if it is the one installed.
    static void uninstall(AppShell* shell);
};
