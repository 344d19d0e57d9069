#include "core/EventPump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

// Handles events for about ms (processEvents(flags, ms) does not wait when
// nothing is pending). Returns the loop's exit code: non-zero when the
// application was asked to quit before it began, and no loop runs then.
int RunEventsFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(int(qBound(qint64(0), ms, qint64(0x7fffffff))), &loop, &QEventLoop::quit);
    return loop.exec();
}

} // namespace

void DoEvents(qint64 ms)
{
    if (ms < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    RunEventsFor(ms);
}

bool DoEventsUntil(const std::function<bool()>& done, qint64 ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        if (RunEventsFor(qBound(qint64(1), deadline.remainingTime(), qint64(10))) != 0)
            break;
    }
    return done();
}

void SleepCurrentThread(qint64 ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}
