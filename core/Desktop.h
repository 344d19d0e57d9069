#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// What the program asks of the desktop that a test must answer or observe:
// modal message boxes, the beep, opening a URL, starting an outside program.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Modal message box; returns when the user has dismissed it.
    virtual void messageBox(const QString& text) = 0;
    virtual void beep() = 0;
    // Modal caution dialog: a bold message, an explanation below it and one button.
    virtual void cautionDialog(const QString& message, const QString& explanation) = 0;
    // Modal question dialog with an action button and a cancel button; true when the
    // action button closed it.
    virtual bool questionDialog(const QString& message, const QString& explanation, const QString& action)
    {
        Q_UNUSED(message);
        Q_UNUSED(explanation);
        Q_UNUSED(action);
        return false;
    }
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts a program detached from this one, with an argument list (no shell).
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Modal folder chooser; the chosen folder's path, or "" when cancelled.
    virtual QString chooseFolder(const QString& title, const QString& acceptLabel, const QString& startFolder)
    {
        Q_UNUSED(title);
        Q_UNUSED(acceptLabel);
        Q_UNUSED(startFolder);
        return QString();
    }

    static Desktop& get();
    // Installs the desktop used from now on; nullptr restores the silent default.
    static void install(Desktop* desktop);
};
