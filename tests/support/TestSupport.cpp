#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCloseEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <time.h>

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

namespace {

qint64 threadCpuTimeNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

qint64 leastCpuTimeNs(int runs, const std::function<void()>& fn)
{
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
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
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
    QCloseEvent e;
    QCoreApplication::sendEvent(w->windowHandle(), &e);
    return e.isAccepted();
}
