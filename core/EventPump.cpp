#include "core/EventPump.h"

#include <QCoreApplication>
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

void SleepCurrentThread(qint64 ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}
