#include "core/EventPump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

void DoEvents(qint64 ms)
{
    if (ms < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // processEvents(flags, ms) does not wait when nothing is pending.
    QEventLoop loop;
    QTimer::singleShot(int(qMin<qint64>(ms, 0x7fffffff)), &loop, &QEventLoop::quit);
    loop.exec();
}

bool DoEventsUntil(const std::function<bool()>& done, qint64 ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(int(qBound(qint64(1), deadline.remainingTime(), qint64(10))), &loop, &QEventLoop::quit);
        // A quit request ends every loop at once.
        if (loop.exec() != 0)
            break;
    }
    return done();
}

void SleepCurrentThread(qint64 ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}
