/*
 * Helpers shared by the tests: waiting while the Qt event loop runs, measuring CPU time, reading
 * and writing files, acting on windows and menus, and wording failures of image comparisons and
 * server processes. The waits run on the calling thread and process its events themselves, so
 * sockets, timers and widgets go on working meanwhile.
 */
#include "support/TestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <time.h>

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // The condition gets a last look after the deadline, since the final round of events may
        // have fulfilled it. A timeout of -1 never expires.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() returns at once when nothing is pending; the short sleep keeps the loop
        // from using a whole core.
        QThread::msleep(2);
    }
    return true;
}

bool waitWhileMoving(const std::function<bool()>& pred, const std::function<qint64()>& progress, int stallMs)
{
    for (;;) {
        // Each change of progress starts a new stall period, so there is no limit on the total
        // time: with 1000 ms, a transfer that moves every 900 ms is waited for until pred() holds.
        const qint64 seen = progress();
        if (!waitUntil([&] { return pred() || progress() != seen; }, stallMs))
            return pred();
        if (pred())
            return true;
    }
}

namespace {

qint64 threadCpuTimeNs()
{
    // Counts only the time this thread spends on a processor, so sleeping, waiting and other
    // threads' work do not show.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

qint64 leastCpuTimeNs(int runs, const std::function<void()>& fn)
{
    // Disturbance mostly adds time, so the smallest run is the steadiest figure. With no runs the
    // result stays -1.
    qint64 best = -1;
    for (int i = 0; i < runs; ++i) {
        const qint64 start = threadCpuTimeNs();
        fn();
        const qint64 ns = threadCpuTimeNs() - start;
        if (best < 0 || ns < best)
            best = ns;
    }
    return best;
}

QString writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    // The path comes back even when the file could not be opened, so callers can use the call
    // inline as an argument.
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing file and an empty one look the same to the caller.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QRect inWindow(QWidget* control)
{
    return QRect(control->mapTo(control->window(), QPoint()), control->size());
}

bool windowManagerClose(QWidget* w)
{
    // Goes to the QWindow, as a close request from the platform does, so the widget must have been
    // shown for windowHandle() to exist. The event starts out accepted; it is refused when the
    // widget ignores it.
    QCloseEvent e;
    QCoreApplication::sendEvent(w->windowHandle(), &e);
    return e.isAccepted();
}

// Call this before opening the menu: QMenu::exec() blocks its caller, and the timer then fires
// inside the menu's own event loop. The lambda holds copies because it outlives this call.
void whenMenuOpens(const std::function<void(QMenu*)>& act, int timeoutMs)
{
    auto* poll = new QTimer;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, deadline] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QWindow* window = menu ? menu->windowHandle() : nullptr;
        const bool open = window && window->isExposed()
                          && (QGuiApplication::platformName() != QStringLiteral("offscreen")
                              || QGuiApplication::focusWindow() == window);
        // At the deadline it goes on regardless: a menu that is up but not yet ready is still
        // handed to act(), and with no menu nothing is called.
        if (!open && !deadline.hasExpired())
            return;
        // Stopped before act(), which may run an event loop of its own in which the timer would
        // fire again.
        poll->stop();
        poll->deleteLater();
        if (menu)
            act(menu);
    });
    poll->start(5);
}

PaintCounter::PaintCounter(QWidget* w) { w->installEventFilter(this); }

bool PaintCounter::eventFilter(QObject*, QEvent* e)
{
    paints += e->type() == QEvent::Paint;
    // False lets the event go on to the widget, so counting does not keep it from painting.
    return false;
}

QString failedImagesFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/failed-images"); }

QString imageDifference(const QImage& expected, const QImage& actual, const QString& name)
{
    // Compared as 32-bit pixels, so that two formats of the same picture count as equal.
    const QImage a = expected.convertToFormat(QImage::Format_RGB32);
    const QImage b = actual.convertToFormat(QImage::Format_RGB32);
    QString text;
    if (a.size() != b.size()) {
        text = QStringLiteral("the sizes differ: %1 x %2 expected, %3 x %4 seen")
                   .arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    } else {
        qint64 pixels = 0;
        int rows = 0;
        QRect box;
        for (int y = 0; y < a.height(); ++y) {
            const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            int inRow = 0;
            for (int x = 0; x < a.width(); ++x) {
                if (pa[x] != pb[x]) {
                    ++inRow;
                    // The box grows to hold each differing pixel: (3,2) and (7,5) are reported as
                    // y 2 to 5, x 3 to 7, both ends included.
                    box |= QRect(x, y, 1, 1);
                }
            }
            pixels += inRow;
            rows += inRow > 0;
        }
        if (pixels == 0)
            return {};
        text = QStringLiteral("%1 of the %2 x %3 pixels differ, in %4 rows (y %5 to %6, x %7 to %8)")
                   .arg(pixels).arg(a.width()).arg(a.height()).arg(rows)
                   .arg(box.top()).arg(box.bottom()).arg(box.left()).arg(box.right());
    }
    QDir().mkpath(failedImagesFolder());
    const QString stem = failedImagesFolder() + u'/' + name;
    const bool saved = expected.save(stem + QStringLiteral("-expected.png")) && actual.save(stem + QStringLiteral("-seen.png"));
    return text + (saved ? QStringLiteral("; saved as %1-expected.png and %1-seen.png").arg(stem)
                         : QStringLiteral("; could not save them as %1-*.png").arg(stem));
}

QString processEnding(QProcess& process)
{
    // The state changes only when the process's end has been read: do that now if it is due.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(0))
        return QStringLiteral("was still running");
    // After a crash on Unix, exitCode() holds the signal number, not an exit status.
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("was killed by signal %1 (%2)")
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(::strsignal(process.exitCode())));
    return QStringLiteral("ended with exit status %1").arg(process.exitCode());
}

namespace {

// A program and its arguments as a shell would take them.
QString commandLine(const QString& program, const QStringList& arguments)
{
    QStringList words{program};
    words += arguments;
    for (QString& word : words) {
        // Quotes an empty word or one with a character outside the plain set. A quote inside
        // closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
        if (word.isEmpty() || word.contains(QRegularExpression(QStringLiteral("[^\\w@%+=:,./-]"))))
            word = u'\'' + QString(word).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    }
    return words.join(u' ');
}

} // namespace

QString serverStartDetails(const QString& port, const QString& passivePorts, const QString& program,
                           const QStringList& arguments, const QByteArray& output)
{
    // The end of the output is kept, as a failing server's last words tell the most, while a long
    // command keeps its beginning.
    const QByteArray said = output.right(2000).trimmed();
    // One arg() call with all four texts fills the places in a single pass, so a "%1" inside the
    // command or the output is not taken for a place to fill.
    return QStringLiteral("; port %1, passive ports %2; command: %3; its output: %4")
        .arg(port, passivePorts, commandLine(program, arguments).left(2000),
             said.isEmpty() ? QStringLiteral("none") : u'"' + QString::fromUtf8(said) + u'"');
}
