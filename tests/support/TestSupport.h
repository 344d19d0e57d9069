#pragma once

#include "core/Desktop.h"
#include "core/Globals.h"
#include "support/QtPrinters.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// Records what the program asks of the desktop instead of showing it.
class RecordingDesktop final : public Desktop {
public:
    RecordingDesktop() { Desktop::install(this); }
    ~RecordingDesktop() override { Desktop::install(nullptr); }

    void messageBox(const QString& text) override
    {
        messages << text;
        if (onMessage)
            onMessage(text);
    }
    void beep() override
    {
        ++beeps;
        events << QStringLiteral("beep");
    }
    void cautionDialog(const QString& message, const QString& explanation) override
    {
        cautions << QStringList{message, explanation};
        events << QStringLiteral("caution");
        if (onCaution)
            onCaution(message, explanation);
    }
    bool questionDialog(const QString& message, const QString& explanation, const QString& action) override
    {
        questions << QStringList{message, explanation, action};
        events << QStringLiteral("question");
        return questionAnswer;
    }
    // Question dialogs as {message, explanation, action caption}, and the answer given.
    QList<QStringList> questions;
    bool questionAnswer = false;

    bool openUrl(const QUrl& url) override
    {
        urls << url;
        return true;
    }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started << (QStringList{program} + arguments);
        return startResult;
    }

    QStringList messages;
    int beeps = 0;
    // Caution dialogs as {message, explanation}, and the order of beeps and cautions.
    QList<QStringList> cautions;
    QStringList events;
    std::function<void(const QString&, const QString&)> onCaution;
    QString chooseFolder(const QString& title, const QString& acceptLabel, const QString& startFolder) override
    {
        chooserCalls << QStringList{title, acceptLabel, startFolder};
        return chosenFolder;
    }

    QList<QUrl> urls;
    QList<QStringList> chooserCalls;
    QString chosenFolder;
    QList<QStringList> started;
    bool startResult = true;
    std::function<void(const QString&)> onMessage;
};

// Records activity-log lines written through Globals::SetStatusText, applying
// the verbose filter as the main window does.
class LogRecorder final : public Globals::StatusSink {
public:
    LogRecorder() : previous_(Globals::statusSink()) { Globals::setStatusSink(this); }
    ~LogRecorder() override { Globals::setStatusSink(previous_); }

    void statusText(const QString& message, bool verboseOnly) override
    {
        if (!verboseOnly || Globals::m_Verbose)
            lines << message;
    }

    QStringList lines;

private:
    Globals::StatusSink* previous_;
};

// Spins the event loop until pred() holds or timeoutMs passes; returns pred(). The time-out
// is only a deadline for a hang: a loaded machine with sanitizers may need many times the
// usual time, and a passing test never waits for it.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 30000);

// Spins the event loop until pred() holds; gives up (false) only once progress() has stayed
// the same for stallMs. For work whose size makes any time bound arbitrary (tens of
// megabytes through a sanitized build on a loaded machine): a stuck one shows by not moving.
bool waitWhileMoving(const std::function<bool()>& pred, const std::function<qint64()>& progress,
                     int stallMs = 30000);

// Runs fn `runs` times and returns the least processor time the calling thread spent in one
// run, in nanoseconds. Cost comparisons use it instead of the clock on the wall: on a loaded
// machine the wall time of a run depends mostly on how often the thread had to wait for a
// processor, and that changes from one moment to the next.
qint64 leastCpuTimeNs(int runs, const std::function<void()>& fn);

class QMenu;
class QWidget;

// Calls act with the popup menu that opens next, once it is open as a user meets it: exposed
// and, on the offscreen platform, activated. That platform activates every window it shows;
// an activation it handles after the menu has closed leaves no window active, and so no
// widget with the keyboard focus. Polls from the event loop (the menu's own, while it runs);
// gives up without calling act when no menu is open after timeoutMs.
void whenMenuOpens(const std::function<void(QMenu*)>& act, int timeoutMs = 30000);

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w);
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override;
};

// A control's rectangle in its window's coordinates.
QRect inWindow(QWidget* control);

// Sends a close request as the window manager does; true when the window accepted it.
bool windowManagerClose(QWidget* w);

class QImage;

// How two pictures of one thing differ, in words: empty when they are equal, else how many
// pixels differ and in which rows and columns, or how their sizes differ. On a difference
// both are saved as PNG files in failedImagesFolder(), named after `name`, and the text says
// where.
QString imageDifference(const QImage& expected, const QImage& actual, const QString& name);
// Where imageDifference saves the pictures: "failed-images" beside the test program.
QString failedImagesFolder();

class QProcess;

// How a server process that did not come up stands, for a failure message: "ended with exit
// status 2", "was killed by signal 9 (Killed)" or "was still running". Waits for nothing.
QString processEnding(QProcess& process);
// The rest of a failed server start's report, for a reader to run the server again by hand
// and to see what it said: "; port P, passive ports R; command: C; its output: "O"" (or
// "none"), with the command's first and the output's last 2,000 characters.
QString serverStartDetails(const QString& port, const QString& passivePorts, const QString& program,
                           const QStringList& arguments, const QByteArray& output);

// Writes a file (creating parent folders); returns its path.
QString writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);
